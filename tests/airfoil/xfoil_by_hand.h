// XFOIL driven by hand: the installed program fed a fixed list of command
// lines on its standard input, as one types them, with none of the driver's
// conversation in between. The references of the driver's validation rows and
// the by-hand side of the batch benchmark.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "airfoil/xfoil_display.h"
#include "airfoil/xfoil_interface.h"
#include "common/number_text.h"
#include "support/test_support.h"

// Ends the calling test when XFOIL or the X server it draws into is not
// installed: a failure under CI, a skip elsewhere.
#define HALVANE_NEED_XFOIL()                                                                  \
    do {                                                                                      \
        if (::halvane::xfoil::find_xfoil_exe() && !::halvane::xfoil::find_on_path("Xvfb").empty()) break; \
        const char* halvane_why_ = "xfoil or Xvfb is not installed (apt-get install xfoil xvfb)"; \
        if (::halvane::testing::under_ci()) FAIL() << halvane_why_;                           \
        GTEST_SKIP() << halvane_why_;                                                         \
    } while (false)

namespace halvane::testing {

// The lines that load `dat_file`, panel it with `npan` nodes and set a
// viscous flow (Mach 0, Ncrit `ncrit`, transition free or forced at
// `xtr_top` / `xtr_bot` x/c, `iter` iterations), then accumulate the polar
// file `polar` while `sequence` (ALFA, ASEQ, INIT, ... lines) runs, and quit.
inline std::vector<std::string> hand_polar_commands(const std::string& dat_file, int npan, double reynolds,
                                                    int iter, const std::vector<std::string>& sequence,
                                                    const std::string& polar = "hand_polar.txt",
                                                    double ncrit = 9.0, double xtr_top = 1.0,
                                                    double xtr_bot = 1.0) {
    std::vector<std::string> lines = {"LOAD " + dat_file, "PPAR", "N " + std::to_string(npan), "", "", "",
                                      "OPER", "VISC " + format_fixed(reynolds, 0), "MACH 0", "TYPE 1",
                                      "ITER " + std::to_string(iter), "VPAR", "N " + format_g(ncrit),
                                      "XTR " + format_g(xtr_top) + " " + format_g(xtr_bot), "", "PACC", polar, ""};
    lines.insert(lines.end(), sequence.begin(), sequence.end());
    lines.insert(lines.end(), {"PACC", "", "QUIT"});
    return lines;
}

// "ASEQ a b step" as typed.
inline std::string aseq(double first, double last, double step) {
    return "ASEQ " + format_g(first) + " " + format_g(last) + " " + format_g(step);
}

// Runs XFOIL in `folder` on the application's private display with `lines`
// on its standard input and returns the polar file it wrote there (no
// columns when it wrote none). The program is ended after `timeout`.
inline xfoil::PolarFile xfoil_by_hand(const std::filesystem::path& folder, const std::vector<std::string>& lines,
                                      const std::string& polar = "hand_polar.txt",
                                      std::chrono::milliseconds timeout = std::chrono::seconds(120)) {
    std::error_code ec;
    std::filesystem::remove(folder / polar, ec);
    QProcess xfoil;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", QString::fromStdString(xfoil::private_display()));
    xfoil.setProcessEnvironment(env);
    xfoil.setWorkingDirectory(QString::fromStdString(folder.string()));
    xfoil.setProcessChannelMode(QProcess::MergedChannels);
    xfoil.setStandardOutputFile(QProcess::nullDevice());
    xfoil.start(QString::fromStdString(*xfoil::find_xfoil_exe()), {});
    if (!xfoil.waitForStarted(10000)) return {};
    std::string input;
    for (const auto& line : lines) input += line + "\n";
    xfoil.write(input.data(), static_cast<qint64>(input.size()));
    xfoil.closeWriteChannel();
    if (!xfoil.waitForFinished(static_cast<int>(timeout.count()))) {
        xfoil.kill();
        xfoil.waitForFinished(3000);
    }
    return xfoil::parse_polar_file((folder / polar).string());
}

// The distinct angles of a polar's rows (XFOIL repeats a row on "!").
inline std::vector<double> polar_angles(const xfoil::PolarFile& polar) {
    std::vector<double> out;
    for (Eigen::Index r = 0; r < polar.table.rows(); ++r) {
        const double a = polar.table(r, 0);
        bool seen = false;
        for (double b : out) seen = seen || std::abs(a - b) < 1e-4;
        if (!seen) out.push_back(a);
    }
    return out;
}

}  // namespace halvane::testing
