// The engine's own entry points: the NACA test contour, the coordinate-file
// reader and the run of every method on one contour.
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "airfoil_theory/moriya_airfoil_all_methods.h"
#include "airfoil_theory/naca4.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/text.h"

namespace halvane::moriya_airfoil {

std::pair<Array, Array> naca4(double m, double p, double t, int n) {
    if (n < 1) throw InvalidValue("naca4 の点数 n は1以上にしてください。");
    if (m != 0.0 && p >= 1.0) throw InvalidValue("naca4 の最大キャンバー位置 p は1未満にしてください。");
    // A negative position gives the symmetric section, as a zero one does.
    const auto s = ::halvane::naca4::surfaces({m, p > 0.0 ? p : 0.0, t}, n, false);
    Array x(2 * n - 1), y(2 * n - 1);
    for (int i = 0; i < n; ++i) x[i] = s.xu[n - 1 - i], y[i] = s.yu[n - 1 - i];
    for (int i = 1; i < n; ++i) x[n - 1 + i] = s.xl[i], y[n - 1 + i] = s.yl[i];
    return {x, y};
}

std::pair<Array, Array> load_selig_dat(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) throw FileNotFound("ファイルが見つかりません: " + path.string());
    std::ifstream in(path, std::ios::binary);
    if (!in || std::filesystem::is_directory(path, ec)) throw Error("ファイルを読み込めません: " + path.string());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw Error("ファイルを読み込めません: " + path.string());
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    // Dropping the bytes would join the digits on either side of them.
    if (!is_valid_utf8(text)) throw InvalidValue("UTF-8 として読めないバイトを含むファイルです: " + path.string());
    std::vector<double> xs, ys;
    for (const std::string& line : split_lines(text)) {
        std::string fields = strip(line);
        for (char& c : fields)
            if (c == ',') c = ' ';
        const std::vector<std::string> tokens = split_whitespace(fields);
        if (tokens.size() < 2) continue;
        const std::optional<double> x = parse_double(tokens[0]), y = parse_double(tokens[1]);
        // A pair that is no finite number ("nan", "inf", an exponent past a
        // double) is no point: the mapping's interpolation would read past
        // its tables on it.
        if (!x || !y || !std::isfinite(*x) || !std::isfinite(*y)) continue;
        xs.push_back(*x);
        ys.push_back(*y);
    }
    if (xs.size() < 8) throw InvalidValue("有効な翼型座標を十分に読み取れませんでした。");
    return {Eigen::Map<const Array>(xs.data(), static_cast<Eigen::Index>(xs.size())),
            Eigen::Map<const Array>(ys.data(), static_cast<Eigen::Index>(ys.size()))};
}

MoriyaResult solve_selig_dat(const std::filesystem::path& path, const MoriyaOptions& options,
                             const MappingProgress& progress) {
    const auto [x, y] = load_selig_dat(path);
    return solve_moriya(x, y, options, progress);
}

AllMethodsResult solve_all_moriya_methods(const Array& x, const Array& y, const AllMethodsOptions& o) {
    AllMethodsResult r;
    r.moriya_1938 = solve_moriya_1938(x, y, {.n_theta = o.n_theta, .n_modes = o.n_modes, .chord_mode = o.chord_mode});
    r.moriya_1941 = solve_moriya(x, y,
                                 {.n_theta = o.n_theta,
                                  .n_modes = o.n_modes,
                                  .max_iter = o.max_iter,
                                  .tol = o.tol,
                                  .relaxation = o.relaxation,
                                  .chord_mode = o.chord_mode});
    r.moriya_1937 = solve_prager_moriya_1937(Contour{x, y}, {.alpha_deg = o.alpha_deg, .V = o.V, .n_points = o.prager_points});
    r.pressure.insert_or_assign("1937_prager", r.moriya_1937.cp);
    r.pressure.insert_or_assign("1938_eq14_1942_eq16", r.moriya_1938.pressure_coefficient_corrected(o.alpha_deg));
    r.pressure.insert_or_assign("1941_mapping", r.moriya_1941.cp(o.alpha_deg));
    r.pressure.insert_or_assign("1942_legacy_eq18_not_recommended",
                                r.moriya_1938.pressure_coefficient_legacy_mixed(o.alpha_deg));
    return r;
}

}  // namespace halvane::moriya_airfoil
