#include "airfoil_theory/eppler_api.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include "airfoil_theory/eppler_bl.h"
#include "airfoil_theory/eppler_geometry.h"
#include "airfoil_theory/eppler_panel.h"
#include "airfoil_theory/eppler_trapro.h"
#include "common/atomic_file.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/text.h"

namespace halvane::eppler {

namespace {

// The name in quotes with backslashes and unprintable characters escaped:
// single quotes, or double quotes when the name holds a single quote and no
// double quote.
std::string quoted_name(const std::string& name) {
    const bool has_single = name.find('\'') != std::string::npos;
    const bool has_double = name.find('"') != std::string::npos;
    const char quote = has_single && !has_double ? '"' : '\'';
    std::string out(1, quote);
    for (const char32_t c : utf8_decode(name)) {
        if (c == U'\\') {
            out += "\\\\";
        } else if (c == static_cast<char32_t>(quote)) {
            out += '\\';
            out += quote;
        } else if (c == U'\n') {
            out += "\\n";
        } else if (c == U'\r') {
            out += "\\r";
        } else if (c == U'\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            out += cformat("\\x%02x", static_cast<unsigned>(c));
        } else if ((c >= 0x80 && c < 0xa0) || c == 0xad) {
            out += cformat("\\x%02x", static_cast<unsigned>(c));
        } else {
            out += utf8_encode(c);
        }
    }
    out += quote;
    return out;
}

// Lines of a text ending at LF, CR LF or a lone CR.
std::vector<std::string> text_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string current;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n' || c == '\r') {
            lines.push_back(current);
            current.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            current += c;
        }
    }
    if (!current.empty()) lines.push_back(current);
    return lines;
}

std::optional<double> finite_number(const std::string& token) {
    const std::optional<double> v = parse_double(token);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

// The tangent angles of the contour when they are stale, and a copy of the
// contour with its angles in XF, YF, BETAF(1..NQ).
void copy_contour(State& st) {
    if (st.MSPLI == 0) splitz(st, st.X, st.Y, st.NQ, st.BETA);
    for (int N = 1; N <= st.NQ; ++N) {
        st.XF(N) = st.X(N);
        st.YF(N) = st.Y(N);
        st.BETAF(N) = st.BETA(N);
    }
}

}  // namespace

Eppler::Eppler() : Eppler(Options{}) {}

Eppler::Eppler(const Options& o) : st(o.echo) {
    st.FCT1 = 1.0;
    st.ABFA = o.absz_factor;
    st.AGAM(2) = static_cast<double>(o.verbose_design);
    st.AGAM(3) = static_cast<double>(o.verbose_bl + 1);
    st.AGAM(4) = static_cast<double>(o.hr_plot_re_index);
    st.AGAM(5) = static_cast<double>(o.verbose_panel);
    st.NAMP = o.name;
    st.NUPRO = o.number;
    st.IZZ = 1;
}

// ---------------------------------------------------------------------------
// Coordinate cards

void Eppler::load_coordinates(std::span<const double> x, std::span<const double> y,
                              const std::optional<std::string>& name) {
    if (name) st.NAMP = *name;
    st.set_coords(x, y);
    st.ITP = 0;
    st.FMACH = 0.0;
    st.BEMACH = 1.0;
    trailing_edge_slopes(st);
}

void Eppler::load_coordinates(const Eigen::VectorXd& x, const Eigen::VectorXd& y,
                              const std::optional<std::string>& name) {
    load_coordinates(std::span<const double>(x.data(), static_cast<size_t>(x.size())),
                     std::span<const double>(y.data(), static_cast<size_t>(y.size())), name);
}

void Eppler::load_selig(const std::filesystem::path& path, const std::optional<std::string>& name) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw FileNotFound("ファイルを開けません: " + path.string());
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw FileNotFound("ファイルを読めません: " + path.string());
    // Invalid UTF-8 becomes U+FFFD and reading goes on.
    const std::string text = utf8_encode(utf8_decode(bytes));

    std::optional<std::string> title;
    std::vector<double> xs, ys;
    for (const std::string& line : text_lines(text)) {
        const std::vector<std::string> tokens = split_whitespace(line);
        if (tokens.size() < 2) {
            if (!title && !tokens.empty()) title = strip(line);
            continue;
        }
        const std::optional<double> x = finite_number(tokens[0]);
        const std::optional<double> y = finite_number(tokens[1]);
        if (!x || !y) {
            if (!title) title = strip(line);
            continue;
        }
        if (std::fabs(*x) > 1.5 || std::fabs(*y) > 1.5) continue;
        xs.push_back(*x);
        ys.push_back(*y);
    }
    const std::string chosen = name && !name->empty() ? *name : title.value_or(std::string());
    load_coordinates(xs, ys, chosen);
}

std::pair<Eigen::VectorXd, Eigen::VectorXd> Eppler::coordinates() const { return st.coords(); }

void Eppler::write_coordinates(const std::filesystem::path& path) const {
    if (st.NQ == 0) throw InvalidValue("翼型座標がありません");
    const auto [x, y] = st.coords();
    Eigen::Index le = 0;
    for (Eigen::Index i = 1; i < x.size(); ++i) {
        if (x[i] < x[le]) le = i;
    }
    std::ostringstream out;
    out << "OUTPUT FROM SUBROUTINE PUDECK\n";
    out << st.NAMP << "\n";
    out << cformat("%5lld%5lld", static_cast<long long>(le + 1),
                   static_cast<long long>(x.size() - le))
        << "\n";
    auto block = [&out](const std::vector<double>& values) {
        for (size_t i = 0; i < values.size(); i += 8) {
            std::string line;
            for (size_t k = i; k < values.size() && k < i + 8; ++k) {
                if (k > i) line += ' ';
                line += cformat("%9.7f", values[k]);
            }
            out << line << "\n";
        }
    };
    std::vector<double> ux, uy, lx, ly;
    for (Eigen::Index i = le; i >= 0; --i) {
        ux.push_back(x[i]);
        uy.push_back(y[i]);
    }
    for (Eigen::Index i = le; i < x.size(); ++i) {
        lx.push_back(x[i]);
        ly.push_back(y[i]);
    }
    block(ux);
    block(uy);
    block(lx);
    block(ly);
    save_file(path, out.str());
}

std::string Eppler::repr() const {
    return "<Eppler name=" + quoted_name(st.NAMP) + " nq=" + std::to_string(st.NQ) +
           cformat(" alpha0=%.3f cm0=%.4f>", st.ALN, st.CM);
}

// ---------------------------------------------------------------------------
// Compressibility and panel solution

void Eppler::set_mach(double mach) {
    if (!(std::fabs(mach) < 1.0)) {
        throw InvalidValue("Mach 数は絶対値が 1 未満になるように指定してください");
    }
    const bool changed = mach != st.FMACH;
    st.FMACH = mach;
    st.BEMACH = std::sqrt(1.0 - st.FMACH * st.FMACH);
    copy_contour(st);
    // The compressible pass (the velocities of the stretched contour) is
    // part of the panel solution: a panel solution made for another Mach
    // number is solved again by the next angle card.
    if (changed && st.ITP == 2) st.ITP = 0;
}

PanelResult Eppler::panel_method() {
    copy_contour(st);
    PanelResult r = panel(st, st.X, st.Y, st.BETA, 0, st.NQ - 1);
    st.DARG = st.ALN;
    return r;
}

// ---------------------------------------------------------------------------
// Angle of attack

VelocityDistribution Eppler::analyze(const AngleList& alphas, bool as_cp, bool relative_to_chord,
                                     bool print_table, bool moments) {
    st.MOMAG = moments ? 1 : 0;
    if (st.ITP == 0) panel_method();
    return velocity_distribution(st, alphas, as_cp, relative_to_chord, print_table);
}

double Eppler::surface_velocity(double alpha, int point) {
    if (point < 1 || point > st.NQ) {
        throw InvalidValue("点番号は 1.." + std::to_string(st.NQ) + " の範囲で指定してください");
    }
    if (st.ITP == 0) {
        throw InvalidValue(
            "この輪郭の流れの解がありません。先に panel_method() か analyze() を実行してください");
    }
    st.ALV(1) = alpha;
    st.NAL = std::max(st.NAL, 1);
    return vpr(st, point, 1);
}

// ---------------------------------------------------------------------------
// Boundary layer

std::vector<BoundaryLayerRecord> Eppler::boundary_layer(const std::vector<double>& reynolds) {
    return boundary_layer(reynolds, BoundaryLayerOptions{});
}

std::vector<BoundaryLayerRecord> Eppler::boundary_layer(const std::vector<double>& reynolds,
                                                        const BoundaryLayerOptions& o) {
    if (o.alphas) {
        analyze(*o.alphas, false, o.relative_to_chord);
    } else if (st.NAL > 0 && st.ITP == 0) {
        throw InvalidValue(
            "輪郭が変わったあと流れを解いていません。先に analyze() で迎角を設定してください");
    }
    if (st.NAL == 0) throw InvalidValue("先に analyze() で迎角を設定してください");
    if (reynolds.empty() || reynolds.size() > 5) throw InvalidValue("Reynolds 数は 1..5 個");
    for (const double re : reynolds) {
        if (!(re > 0.0) || !std::isfinite(re)) {
            throw InvalidValue("Reynolds 数は正の値で指定してください");
        }
    }
    std::vector<int> mu;
    if (const int* one = std::get_if<int>(&o.mu)) {
        mu.assign(reynolds.size(), *one);
    } else {
        mu = std::get<std::vector<int>>(o.mu);
        if (mu.size() < reynolds.size()) {
            throw InvalidValue("遷移条件 mu は Reynolds 数と同じ個数だけ指定してください");
        }
    }
    if (o.single_alpha && (*o.single_alpha < 0 || *o.single_alpha > st.NAL)) {
        throw InvalidValue("single_alpha は 0.." + std::to_string(st.NAL) +
                           " の範囲で指定してください");
    }

    RealArray RE = z(5);
    IntArray MU = zi(5);
    for (size_t j = 0; j < reynolds.size(); ++j) {
        RE(static_cast<long long>(j + 1)) = reynolds[j];
        MU(static_cast<long long>(j + 1)) = mu[j];
    }
    st.RE = RE;
    st.MUJ = MU;
    st.JR = static_cast<int>(reynolds.size());
    st.XTRI.fill(0.0);
    st.XSTPI.fill(0.0);
    st.STHI.fill(0.0);
    if (o.x_transition) {
        const size_t n = std::min<size_t>(4, o.x_transition->size());
        for (size_t k = 0; k < n; ++k)
            st.XTRI(static_cast<long long>(k + 1)) = (*o.x_transition)[k];
    }
    const int NAX = o.single_alpha ? -*o.single_alpha : st.NAL;
    std::vector<BoundaryLayerRecord> records = grp(st, NAX, st.RE, st.MUJ, st.JR, st.ISTIFT);
    st.MSPLI = 0;
    st.JP = st.JR;
    return records;
}

void Eppler::displacement_iteration(int alpha_index, int iterations, int diagram,
                                    std::optional<double> camber_limit) {
    const long long code = static_cast<long long>(alpha_index) * 100 +
                           (static_cast<long long>(diagram) + 1) * 10 + iterations;
    for (int k = 1; k <= 5; ++k) st.NAIT(k) = code;
    if (camber_limit) {
        st.NAIT(5) = -static_cast<std::int64_t>(round_half_even(*camber_limit / 0.0001));
    }
}

// ---------------------------------------------------------------------------
// Geometry

void Eppler::require_contour() const {
    if (st.NQ <= 0) throw InvalidValue("翼型座標がありません。先に座標を読み込んでください");
}

void Eppler::deflect_flap(double flap_chord_percent, double hinge_y, double arc_upper,
                          double arc_lower, double deflection_deg) {
    require_contour();
    copy_contour(st);
    const int n = st.NQ;
    const double old_dlt = st.DLT, old_dltu = st.DLTU;
    const double old_flch = st.FLCH, old_xda = st.XDA, old_yda = st.YDA, old_deflg = st.DEFLG;
    const double c = st.XF(1);
    st.FLCH = flap_chord_percent;
    st.XDA = (1.0 - 0.01 * st.FLCH) * c;
    st.YDA = hinge_y * c;
    const double arcu = arc_upper * c;
    const double arcl = arc_lower * c;
    st.DEFLG = deflection_deg;
    st.DLT = old_dlt + st.DEFLG;
    st.DLTU = old_dltu - st.DEFLG;
    const double d = st.DEFLG * st.BOGEN;
    st.MSPLI = 1;
    try {
        st.NQ = flap(st, st.XF, st.YF, st.BETAF, n, st.XDA, st.YDA, arcu, arcl, d, st.X, st.Y, st.BETA);
    } catch (...) {
        // A refused flap leaves the contour as it was, and with it the
        // hinge and the trailing-edge angles the later cards read.
        st.FLCH = old_flch;
        st.XDA = old_xda;
        st.YDA = old_yda;
        st.DEFLG = old_deflg;
        st.DLT = old_dlt;
        st.DLTU = old_dltu;
        throw;
    }
    st.ITP = 0;
}

void Eppler::set_hinge_moment_reference(int second_hinge) { set_hinge(st, second_hinge); }

void Eppler::scale_thickness(double thickness_percent) {
    require_contour();
    eppler::scale_thickness(st, thickness_percent);
    st.ITP = 0;
}

void Eppler::symmetrize() {
    require_contour();
    eppler::symmetrize(st);
    st.ITP = 0;
}

void Eppler::insert_points(const std::vector<PointInsertion>& positions) {
    require_contour();
    splitz(st, st.X, st.Y, st.NQ, st.BETA);
    for (const PointInsertion& p : positions) {
        if (p.MEI < 0 || p.MEI > st.NQ - 1) {
            throw InvalidValue("挿入位置の点番号は 0.." + std::to_string(st.NQ - 1) +
                               " の範囲で指定してください");
        }
        if (p.MEI >= 1 && p.KEI < 1)
            throw InvalidValue("挿入する点の数は 1 以上で指定してください");
        const int added = p.MEI == 0 ? 1 : p.KEI;
        if (st.NQ + added > NMAX) {
            throw InvalidValue("点を挿入すると点数が最大 " + std::to_string(NMAX) + " を超えます");
        }
        st.NQ = padd(st, st.X, st.Y, st.BETA, st.NQ, p.MEI, p.KEI, p.x);
    }
    st.ITP = 0;
}

void Eppler::delete_points(const std::vector<PointDeletion>& specs) {
    for (const PointDeletion& d : specs) {
        if (d.count < 1 || d.start < 1 || d.start > st.NQ || d.count > st.NQ - d.start + 1) {
            throw InvalidValue("削除する点の範囲が輪郭の点番号 1.." + std::to_string(st.NQ) +
                               " を外れています");
        }
        st.NQ -= d.count;
        for (int i = d.start; i <= st.NQ; ++i) {
            st.X(i) = st.X(i + d.count);
            st.Y(i) = st.Y(i + d.count);
        }
    }
    st.MSPLI = 0;
    st.ITP = 0;
}

double Eppler::thickness() const {
    require_contour();
    return fdiv(dia(st.X, st.Y, st.NQ), st.X(1));
}

// ---------------------------------------------------------------------------
// Inverse design

DesignSummary Eppler::design(const std::vector<std::pair<double, double>>& nu_alpha,
                             const std::vector<double>& upper, const std::vector<double>& lower,
                             int itmod, double target_kh, double tol, int izz,
                             const std::optional<std::string>& name,
                             const std::optional<int>& number) {
    if (name) st.NAMP = *name;
    if (number) st.NUPRO = *number;
    st.ANI.fill(0.0);
    st.ALFR.fill(0.0);
    int MTR = 0, JST = 0;
    for (const auto& [nu, alpha] : nu_alpha) {
        const double v = rund(nu * st.ABFA, 1000.0);
        if (v == 0.0) {
            if (JST != 0) break;
            JST = MTR + 1;
        }
        if (MTR >= 28) throw InvalidValue("TRA1 の区分は最大 28 個です");
        ++MTR;
        st.ANI(MTR) = v;
        st.ALFR(MTR) = alpha;
    }
    if (JST == 0) throw InvalidValue("nu_alpha に nu=0 の要素 (上面/下面の境界) が必要です");
    st.JAB = MTR;
    st.JST = JST;
    if (upper.size() != 5 || lower.size() != 5) {
        throw InvalidValue("upper / lower は 5 要素 (lambda*, lambda, ifr, p3, p4)");
    }
    const std::array<double, 13> values{upper[0],
                                        upper[1],
                                        upper[2],
                                        upper[3],
                                        upper[4],
                                        lower[0],
                                        lower[1],
                                        lower[2],
                                        lower[3],
                                        lower[4],
                                        static_cast<double>(itmod),
                                        target_kh,
                                        tol};
    for (int k = 1; k <= 13; ++k) st.PURES(k) = rund(values[static_cast<size_t>(k - 1)], 1000.0);
    // The recovery regions (lambda*, lambda) are counted in divisions of the
    // circle from the trailing edge along the surface (the card values times
    // the factor ABFA, as the segment ends are), and the recovery
    // function has values only over less than half the circle: at half its
    // terms divide by zero, beyond it their angles wrap round and describe a
    // region the surface does not have. lambda* also divides the
    // trailing-edge term, so it must be above 0; a lambda of 0 or less gives
    // the surface no recovery. A division count the cards refuse is left to
    // the design's own check.
    if (const std::optional<int> divisions = trapro_stages::circle_divisions(st.ANI(st.JAB))) {
        const double half = 0.5 * *divisions;
        for (const bool on_upper : {true, false}) {
            const double lambda_star = st.PURES(on_upper ? 1 : 6) * st.ABFA;
            const double lambda = st.PURES(on_upper ? 2 : 7) * st.ABFA;
            if (!(lambda_star > 0.0 && lambda_star < half)) {
                throw InvalidValue(on_upper ? "上面後縁回復の λ* は 0 より大きく、円の分割数 (最後の区間端 ν) の半分より小さくしてください"
                                            : "下面後縁回復の λ* は 0 より大きく、円の分割数 (最後の区間端 ν) の半分より小さくしてください");
            }
            if (!(lambda < half)) {
                throw InvalidValue(on_upper ? "上面後縁回復の λ は円の分割数 (最後の区間端 ν) の半分より小さくしてください (0 以下は回復なし)"
                                            : "下面後縁回復の λ は円の分割数 (最後の区間端 ν) の半分より小さくしてください (0 以下は回復なし)");
            }
        }
    }
    st.MSPLI = 0;
    st.ITP = 0;
    st.IZZ = izz;
    DesignSummary summary = trapro(st);
    st.XDA = 0.0;
    st.YDA = 0.0;
    st.DEFLG = 0.0;
    st.FLCH = 0.0;
    return summary;
}

// ---------------------------------------------------------------------------
// Templates

TemplateTable Eppler::template_table(const std::vector<double>& chords) {
    const auto [x, y] = st.coords();
    TemplateTable table;
    for (const double c : chords) table.insert_or_assign(c, {x * c, y * c});
    st.results.templates.push_back(TemplateRecord{chords});
    return table;
}

}  // namespace halvane::eppler
