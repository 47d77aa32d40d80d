#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

#include "airfoil_theory/theodorsen_analysis.h"
#include "airfoil_theory/theodorsen_naca.h"
#include "airfoil_theory/theodorsen_solver.h"
#include "common/number_text.h"
#include "common/text.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::theodorsen_analysis;
namespace th = halvane::theodorsen;

namespace {

constexpr double kPi = std::numbers::pi;
const std::string kPremise = "前提: 非粘性・非圧縮のポテンシャル流。CD=0、Reynolds数は非適用。";
const std::string kClosing = "Theodorsen解析結果を整理しています…";

Eigen::MatrixX2d coordinates(const th::Contour& c) {
    Eigen::MatrixX2d m(c.x.size(), 2);
    m.col(0) = c.x.matrix();
    m.col(1) = c.y.matrix();
    return m;
}

Json sweep(double start, double end, double step) {
    Json s = Json::object();
    s["alpha_start"] = start;
    s["alpha_end"] = end;
    s["alpha_step"] = step;
    s["resolution"] = 256;
    return s;
}

struct Progress {
    std::vector<std::tuple<int, int, std::string>> calls;
    ProgressFn fn() {
        return [this](int i, int total, const std::string& text) { calls.emplace_back(i, total, text); };
    }
};

// The coordinate rows of a Selig file: the name line, then x y pairs.
Eigen::MatrixX2d read_selig(const std::filesystem::path& path) {
    std::vector<std::string> lines = split_lines(halvane::testing::read_file(path));
    std::vector<double> xs, ys;
    for (size_t i = 1; i < lines.size(); ++i) {
        const auto parts = split_whitespace(lines[i]);
        if (parts.size() < 2) continue;
        const auto x = parse_double(parts[0]), y = parse_double(parts[1]);
        if (!x || !y) continue;
        xs.push_back(*x);
        ys.push_back(*y);
    }
    Eigen::MatrixX2d m(static_cast<Eigen::Index>(xs.size()), 2);
    for (size_t i = 0; i < xs.size(); ++i) {
        m(static_cast<Eigen::Index>(i), 0) = xs[i];
        m(static_cast<Eigen::Index>(i), 1) = ys[i];
    }
    return m;
}

}  // namespace

TEST(TheodorsenAnalysis, SweepOfNacaSection) {
    const th::Contour naca = th::naca4("2412", 121);
    const std::unique_ptr<TheoryEngine> engine = std::make_unique<TheodorsenEngine>();
    EXPECT_EQ(engine->solver_name(), "Theodorsen-Garrick");
    EXPECT_EQ(engine->solver_version(), "NACA TR-452");
    EXPECT_TRUE(engine->available());
    Progress progress;
    const TheoryRun run = engine->run_airfoil("NACA 2412", coordinates(naca), sweep(-2, 2, 2), progress.fn());

    // The section the run used, solved directly with the same settings.
    th::SolveOptions o;
    o.n = 256;
    o.tol = 1e-10;
    const th::WingSection s = th::solve_airfoil(naca.x, naca.y, o);

    ASSERT_EQ(run.result.points.size(), 3u);
    EXPECT_FALSE(run.result.aborted);
    EXPECT_EQ(run.result.converged_points().size(), 3u);
    const double angles[] = {-2, 0, 2};
    for (size_t i = 0; i < 3; ++i) {
        const TheoryPoint& p = run.result.points[i];
        EXPECT_EXACT(p.request, angles[i]);
        EXPECT_TRUE(p.converged);
        std::vector<std::string> keys;
        for (const auto& [k, v] : p.values) keys.push_back(k);
        EXPECT_EQ(keys, (std::vector<std::string>{"alpha", "CL", "CD", "CDp", "CM", "Top_Xtr", "Bot_Xtr"}));
        const double a = angles[i] * kPi / 180;
        EXPECT_EXACT(*p.values.at("alpha"), angles[i]);
        EXPECT_EXACT(*p.values.at("CL"), s.cl(a));
        EXPECT_EXACT(*p.values.at("CM"), s.cm(a));
        EXPECT_EXACT(*p.values.at("CD"), 0.0);
        EXPECT_EXACT(*p.values.at("CDp"), 0.0);
        EXPECT_FALSE(p.values.at("Top_Xtr").has_value());
        EXPECT_FALSE(p.values.at("Bot_Xtr").has_value());
        ASSERT_TRUE(p.cp.has_value());
        ASSERT_EQ(p.cp->rows(), 256);
        ASSERT_EQ(p.cp->cols(), 3);
        const th::Samples cp = s.pressure_coefficient(a);
        const th::Contour surface = s.surface();
        for (Eigen::Index r = 0; r < 256; r += 51) {
            EXPECT_EXACT((*p.cp)(r, 0), surface.x[r]);
            EXPECT_EXACT((*p.cp)(r, 1), surface.y[r]);
            EXPECT_EXACT((*p.cp)(r, 2), cp[r]);
        }
        EXPECT_FALSE(p.bl || p.extra);
    }
    // Lift rises with the angle at the section's slope.
    EXPECT_NEAR(*run.result.points[2].values.at("CL") - *run.result.points[0].values.at("CL"),
                s.cl_slope() * 2 * std::sin(2 * kPi / 180) * std::cos(s.beta), 1e-12);

    ASSERT_TRUE(run.config.has_value());
    EXPECT_EQ(run.config->axis, "report");
    EXPECT_EQ(run.config->airfoil_label, "NACA 2412");
    EXPECT_EQ(run.config->n_panel, 256);
    EXPECT_EQ(run.config->iter_limit, 60);
    EXPECT_EXACT(run.settings.reynolds, 0.0);
    EXPECT_EXACT(run.settings.mach, 0.0);
    EXPECT_EXACT(run.settings.ncrit, 0.0);
    EXPECT_EXACT(run.settings.xtr_top, 1.0);
    EXPECT_EXACT(run.settings.xtr_bot, 1.0);
    EXPECT_EXACT(run.settings.start, -2.0);
    EXPECT_EXACT(run.settings.end, 2.0);
    EXPECT_EXACT(run.settings.step, 2.0);
    EXPECT_EQ(run.settings.n_panel, 256);
    EXPECT_EQ(run.engine_file, engine->engine_file());
    EXPECT_TRUE(run.engine_file.ends_with("theodorsen"));

    const std::vector<std::tuple<int, int, std::string>> expected = {
        {0, 3, "α=-2° を理論解析中…"}, {1, 3, "α=0° を理論解析中…"}, {2, 3, "α=2° を理論解析中…"}, {3, 3, kClosing}};
    EXPECT_EQ(progress.calls, expected);

    EXPECT_EQ(run.result.log, s.summary() + "\n\n" + kPremise);
}

TEST(TheodorsenAnalysis, SettingsVariants) {
    const th::Contour naca = th::naca4("0012", 81);
    TheodorsenEngine engine;

    Json single = sweep(3, 3, 1);
    single["want_cp"] = false;
    single["axis"] = "chord";
    single["max_iter"] = 30;
    Progress progress;
    const TheoryRun one = engine.run_airfoil("0012", coordinates(naca), single, progress.fn());
    ASSERT_EQ(one.result.points.size(), 1u);
    EXPECT_FALSE(one.result.points[0].cp.has_value());
    EXPECT_TRUE(one.result.points[0].converged);
    EXPECT_EQ(one.config->axis, "chord");
    EXPECT_EQ(one.settings.iter_limit, 30);
    ASSERT_EQ(progress.calls.size(), 2u);
    EXPECT_EQ(std::get<2>(progress.calls[0]), "α=3° を理論解析中…");

    Json fractional = sweep(0, 0.3, 0.1);
    fractional["want_cp"] = 0;
    Progress p2;
    const TheoryRun frac = engine.run_airfoil("0012", coordinates(naca), fractional, p2.fn());
    ASSERT_EQ(frac.result.points.size(), 4u);
    EXPECT_FALSE(frac.result.points[3].cp.has_value());
    EXPECT_EQ(std::get<2>(p2.calls[3]), "α=0.3° を理論解析中…");  // 0.30000000000000004 in six digits

    for (const char* key : {"alpha_start", "alpha_end", "alpha_step"}) {
        Json missing = sweep(0, 2, 1);
        missing.erase(key);
        EXPECT_THROW(engine.run_airfoil("0012", coordinates(naca), missing), InvalidValue) << key;
    }
    Json bad_axis = sweep(0, 2, 1);
    bad_axis["axis"] = "neither";
    EXPECT_THROW(engine.run_airfoil("0012", coordinates(naca), bad_axis), InvalidValue);
}

TEST(TheodorsenAnalysis, Cancellation) {
    const th::Contour naca = th::naca4("2412", 81);
    TheodorsenEngine engine;

    Progress at_once;
    const TheoryRun none = engine.run_airfoil("2412", coordinates(naca), sweep(-4, 4, 1), at_once.fn(),
                                              [] { return true; });
    EXPECT_TRUE(none.result.aborted);
    EXPECT_TRUE(none.result.points.empty());
    ASSERT_EQ(at_once.calls.size(), 1u);
    EXPECT_EQ(at_once.calls[0], std::make_tuple(9, 9, kClosing));
    EXPECT_EQ(none.result.log.rfind("NACA TR-452  Theodorsen-Garrick 変換\n", 0), 0u);
    EXPECT_TRUE(none.result.log.ends_with(kPremise));

    // Polled before every angle: the run stops after the angles already made.
    int polls = 0;
    Progress later;
    const TheoryRun part = engine.run_airfoil("2412", coordinates(naca), sweep(-4, 4, 1), later.fn(),
                                              [&polls] { return ++polls > 2; });
    EXPECT_TRUE(part.result.aborted);
    ASSERT_EQ(part.result.points.size(), 2u);
    EXPECT_EXACT(part.result.points[1].request, -3.0);
    EXPECT_EQ(polls, 3);
    ASSERT_EQ(later.calls.size(), 3u);
    EXPECT_EQ(later.calls.back(), std::make_tuple(9, 9, kClosing));
}

TEST(TheodorsenAnalysis, MapThatIsNotOneValuedGivesNoResults) {
    // Coordinates rounded to three decimals: the ripple breaks dε/dφ <= 1
    // with either axis choice.
    th::Contour c = th::naca4("4412", 161);
    for (Eigen::Index k = 0; k < c.y.size(); ++k) c.y[k] = std::round(c.y[k] * 1000.0) / 1000.0;
    TheodorsenEngine engine;
    const TheoryRun run = engine.run_airfoil("rough", coordinates(c), sweep(0, 2, 1));

    th::SolveOptions o;
    o.n = 256;
    o.tol = 1e-10;
    std::vector<std::string> first_warnings;
    o.warn = [&](const std::string& t) { first_warnings.push_back(t); };
    const th::WingSection first = th::solve_airfoil(c.x, c.y, o);
    ASSERT_FALSE(first.mapping_valid());

    ASSERT_EQ(run.result.points.size(), 3u);
    EXPECT_FALSE(run.result.aborted);
    EXPECT_TRUE(run.result.converged_points().empty());
    for (const TheoryPoint& p : run.result.points) {
        EXPECT_FALSE(p.converged);
        ASSERT_EQ(p.values.size(), 1u);
        EXPECT_EXACT(*p.values.at("alpha"), p.request);
        EXPECT_FALSE(p.cp.has_value());
    }
    EXPECT_EQ(run.config->axis, "report");
    std::string block = "\n\n警告:\n" + invalid_mapping_note(first.max_deps_dphi());
    for (const std::string& w : first_warnings) block += "\n" + w;
    EXPECT_EQ(run.result.log, first.summary() + "\n\n" + kPremise + block);
    EXPECT_NE(run.result.log.find("一価条件"), std::string::npos);
    EXPECT_NE(run.result.log.find("（最大 " + format_fixed(first.max_deps_dphi(), 2) + "）"), std::string::npos);
}

TEST(TheodorsenAnalysis, RetriesWithTheOtherAxis) {
    HALVANE_NEED_AIRFOIL_DATA("ua2-180sm.dat");
    const std::filesystem::path dir = halvane::testing::airfoil_data_dir();
    // A real section whose "report" map breaks one-valuedness but whose
    // "chord" map holds.
    const Eigen::MatrixX2d xy = read_selig(dir / "ua2-180sm.dat");
    TheodorsenEngine engine;
    Json settings = sweep(0, 4, 4);
    settings["resolution"] = 512;
    const TheoryRun run = engine.run_airfoil("ua2-180sm", xy, settings);
    EXPECT_EQ(run.config->axis, "chord");
    ASSERT_EQ(run.result.converged_points().size(), 2u);
    EXPECT_TRUE(run.result.points[0].cp.has_value());
    const size_t at = run.result.log.find("\n\n警告:\n");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(run.result.log.substr(at + std::string("\n\n警告:\n").size()).rfind(
                  "軸の取り方を chord に変えて写像が成立しました", 0),
              0u);
    EXPECT_EQ(run.result.log.find("一価条件"), std::string::npos);
}

TEST(TheodorsenAnalysis, MissingEngine) {
    struct Missing : TheodorsenEngine {
        bool available() const override { return false; }
    };
    const Missing engine;
    const th::Contour c = th::naca4("0012", 41);
    try {
        engine.run_airfoil("0012", coordinates(c), sweep(0, 1, 1));
        FAIL();
    } catch (const FileNotFound& e) {
        EXPECT_EQ(std::string(e.what()), "Theodorsenコードが見つかりません: " + engine.engine_file());
    }
}
