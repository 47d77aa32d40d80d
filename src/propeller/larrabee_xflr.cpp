// GCC 12 warns about its own <regex> internals at -O2 (a false
// maybe-uninitialized inside std::function); nothing of ours is concerned.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "propeller/larrabee_xflr.h"

#include <algorithm>
#include <cmath>
#include <regex>

#include "airfoil/airfoil_coordinates.h"
#include "common/eigen_values.h"
#include "common/language.h"
#include "common/number_text.h"
#include "common/text.h"

namespace halvane::larrabee {

namespace fs = std::filesystem;
using airfoil_polar::PolarCurve;
using Eigen::Index;
using Eigen::VectorXd;

namespace {

// "<foil>_T1_Re<re>_M<mach>_N<ncrit>.txt"; groups 1 foil, 2 Reynolds number
// in millions.
const std::regex& file_pattern() {
    static const std::regex pattern(R"(^(.+)_T1_Re([0-9.]+)_M([0-9.]+)_N([0-9.]+)\.txt$)",
                                    std::regex::ECMAScript | std::regex::icase);
    return pattern;
}

bool has_txt_extension(const std::string& name) {
    return name.size() >= 4 && to_lower_ascii(name.substr(name.size() - 4)) == ".txt";
}

}  // namespace

XflrPolarSet::XflrPolarSet(std::string foil_name, VectorXd re_list, std::vector<PolarCurve> polars)
    : foil_name_(std::move(foil_name)) {
    const bool ascending = std::is_sorted(re_list.data(), re_list.data() + re_list.size());
    bool shapes = re_list.size() > 0 && static_cast<size_t>(re_list.size()) == polars.size();
    for (const PolarCurve& p : polars) {
        shapes = shapes && p.cl.size() >= 2 && p.cd.size() == p.cl.size() && p.alpha_deg.size() == p.cl.size();
    }
    if (!ascending || !shapes) throw InvalidValue("XFLR5ポーラの並びが不正です。");
    curves_.re_list = std::move(re_list);
    curves_.polars = std::move(polars);
}

std::map<std::string, XflrPolarSet::FileList> XflrPolarSet::scan_directory(const fs::path& dir_path) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(dir_path, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        if (has_txt_extension(path.filename().string()) && it->is_regular_file(ec)) files.push_back(path);
    }
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });

    std::map<std::string, FileList> out;
    for (const fs::path& path : files) {
        const std::string name = airfoil_coordinates::file_name_text(path);
        std::smatch m;
        if (!std::regex_match(name, m, file_pattern())) continue;
        const auto millions = parse_double(m[2].str());
        // A Reynolds field such as "1.0.0" or "." names no polar.
        if (!millions || !(*millions > 0.0) || !std::isfinite(*millions)) continue;
        out[m[1].str()].emplace_back(*millions * 1e6, path);
    }
    for (auto& [name, list] : out) {
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    return out;
}

XflrPolarSet XflrPolarSet::from_directory(const fs::path& dir_path, const std::optional<std::string>& foil_name) {
    const auto found = scan_directory(dir_path);
    if (found.empty()) {
        throw LarrabeeError("XFLR5のポーラファイルが見つかりません:\n" + dir_path.string() +
                            "\n'<翼型名>_T1_Re0.050_M0.00_N9.0.txt' 形式のファイルが必要です。");
    }
    const std::string name = foil_name && !foil_name->empty() ? *foil_name : found.begin()->first;
    const auto it = found.find(name);
    if (it == found.end()) throw LarrabeeError("翼型 '" + name + "' のポーラが見つかりません。");
    std::vector<double> re_list;
    std::vector<PolarCurve> polars;
    for (const auto& [re, path] : it->second) {
        auto polar = _read_polar(path);
        if (!polar) continue;
        re_list.push_back(re);
        polars.push_back(std::move(*polar));
    }
    if (polars.empty()) throw LarrabeeError("翼型 '" + name + "' のポーラを読み込めませんでした。");
    return XflrPolarSet(name, eigen_view(re_list), std::move(polars));
}

std::optional<PolarCurve> XflrPolarSet::_read_polar(const fs::path& path) {
    std::vector<double> alpha, cl, cd;
    for (const std::string& line : split_lines(airfoil_coordinates::read_text(path))) {
        const auto fields = split_whitespace(line);
        if (fields.size() < 7) continue;
        double values[7];
        bool numbers = true;
        for (size_t k = 0; k < 7 && numbers; ++k) {
            const auto v = parse_double(fields[k]);
            numbers = v && std::isfinite(*v);
            if (numbers) values[k] = *v;
        }
        if (!numbers) continue;
        alpha.push_back(values[0]);
        cl.push_back(values[1]);
        cd.push_back(values[2]);
    }
    if (cl.size() < 3) return std::nullopt;
    return airfoil_polar::detail::monotonic(eigen_view(cl), eigen_view(cd), eigen_view(alpha));
}

VectorXd XflrPolarSet::initial_re(Index n) const { return airfoil_polar::mean_reynolds(curves_, n); }

std::pair<VectorXd, VectorXd> XflrPolarSet::coefficients(const VectorXd& re, const VectorXd& cl) const {
    return airfoil_polar::interpolate_curves(curves_, re, cl);
}

std::pair<VectorXd, VectorXd> XflrPolarSet::lift_reach(const VectorXd& re, Index n) const {
    return airfoil_polar::lift_reach_of_curves(curves_, re, n);
}

std::string XflrPolarSet::describe_with(bool mark_names) const {
    return "XFLR5ポーラ  翼型 = " + (mark_names ? user_part(foil_name_) : foil_name_) + "   Re = " + cformat("%.0f", re_list().minCoeff()) + " 〜 " +
           cformat("%.0f", re_list().maxCoeff()) + " (" + std::to_string(re_list().size()) + "点)";
}

}  // namespace halvane::larrabee
