#include "airfoil_theory/ui/eppler_plotting.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <system_error>

#include "airfoil_theory/eppler_geometry.h"
#include "common/eigen_values.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/text.h"

namespace halvane::eppler::plotting {

const std::array<const char*, 8> CYCLE = {"#1f4e79", "#c0392b", "#1e8449", "#8e44ad",
                                          "#d68910", "#17a2b8", "#7f8c8d", "#2c3e50"};

namespace {

QColor cycle(size_t k) { return chart::color(CYCLE[k % CYCLE.size()]); }

// The figure a panel belongs to, or a new one of the given size with one panel.
std::pair<FigurePtr, chart::Axes*> figure_for(chart::Axes* ax, double w, double h) {
    if (ax) {
        chart::Figure* f = ax->figure();
        return {f ? f->shared_from_this() : nullptr, ax};
    }
    FigurePtr fig = chart::Figure::create(w, h);
    chart::Axes& a = fig->add_axes(1, 1, 0, 0);
    return {fig, &a};
}

chart::Series curve(std::vector<double> x, std::vector<double> y, QColor c, double width,
                    std::string label = {}) {
    chart::Series s;
    s.x = std::move(x);
    s.y = std::move(y);
    s.color = c;
    s.line_width = width;
    s.label = std::move(label);
    return s;
}

std::string title(const std::string& prefix, const std::string& name) {
    return strip(prefix + name);
}

// Results of the records grouped by Reynolds number, in record order.
struct Group {
    std::vector<double> cl, cd, cm, alpha, su, sl;
    std::vector<double> cdu, cdl, sau, sal;
};

OrderedMap<double, Group> group_by_re(const std::vector<BoundaryLayerRecord>& records) {
    OrderedMap<double, Group> groups;
    for (const BoundaryLayerRecord& rec : records) {
        for (const auto& [re, e] : rec.re) {
            Group& g = groups[re];
            g.cl.push_back(e.cl);
            g.cd.push_back(e.cd);
            g.cm.push_back(e.cm);
            g.alpha.push_back(rec.alpha);
            g.su.push_back(e.s_trans_upper);
            g.sl.push_back(e.s_trans_lower);
            g.cdu.push_back(e.cd_upper);
            g.cdl.push_back(e.cd_lower);
            g.sau.push_back(e.s_sep_upper);
            g.sal.push_back(e.s_sep_lower);
        }
    }
    return groups;
}

std::vector<double> ascending_keys(const OrderedMap<double, Group>& groups) {
    std::vector<double> keys = groups.keys();
    std::stable_sort(keys.begin(), keys.end());
    return keys;
}

std::vector<double> take(const std::vector<double>& v, const std::vector<size_t>& order) {
    std::vector<double> out;
    out.reserve(order.size());
    for (const size_t i : order) out.push_back(v[i]);
    return out;
}

chart::Series marked(std::vector<double> x, std::vector<double> y, QColor c, std::string label,
                     bool dashed_squares = false) {
    chart::Series s = curve(std::move(x), std::move(y), c, 1.1, std::move(label));
    s.marker = dashed_squares ? chart::Marker::Square : chart::Marker::Circle;
    s.style = dashed_squares ? chart::LineStyle::Dashed : chart::LineStyle::Solid;
    s.marker_size = 3.0;
    return s;
}

void legend(chart::Axes& ax, double font, int columns = 1, double opacity = 0.8) {
    ax.legend = true;
    ax.legend_font_size = font;
    ax.legend_columns = columns;
    ax.legend_opacity = opacity;
}

const Json& need(const Json& result, const char* key) {
    if (!result.is_object() || !result.contains(key)) {
        throw InvalidValue(std::string("設計結果に ") + key + " がありません");
    }
    return result.at(key);
}

std::vector<double> numbers(const Json& v) {
    std::vector<double> out;
    for (const Json& e : v) out.push_back(e.get<double>());
    return out;
}

}  // namespace

void style(chart::Axes& ax, const std::string& xlabel, const std::string& ylabel,
           const std::string& title_text) {
    ax.grid_major = true;
    ax.major_grid_width = 0.5;
    ax.major_grid_opacity = 0.35;
    ax.grid_minor = true;
    ax.minor_grid_width = 0.3;
    ax.minor_grid_opacity = 0.18;
    ax.minor_ticks = true;
    if (!xlabel.empty()) ax.xlabel = xlabel;
    if (!ylabel.empty()) ax.ylabel = ylabel;
    if (!title_text.empty()) ax.title = title_text;
}

std::string reynolds_label(double re, const std::string& prefix) {
    const std::string digits = format_fixed(round_half_even(re), 0);
    std::string sign, body = digits;
    if (!body.empty() && body[0] == '-') {
        sign = "-";
        body = body.substr(1);
    }
    std::string grouped;
    for (size_t i = 0; i < body.size(); ++i) {
        if (i > 0 && (body.size() - i) % 3 == 0) grouped += ' ';
        grouped += body[i];
    }
    return prefix + sign + grouped;
}

// ---------------------------------------------------------------------------
// Outline, velocity distribution, polars, boundary layer, H-R diagram

FigurePtr plot_airfoil(State& st, const AirfoilOptions& o) {
    const auto [x, y] = st.coords();
    auto [fig, ax] = figure_for(o.ax, 9.0, 3.2);
    std::vector<double> xs = to_vector(x), ys = to_vector(y);
    if (o.smooth && st.NQ > 3) {
        const auto [sx, sy] = smooth_polyline(st, st.X, st.Y, st.BETA, st.NQ);
        xs = to_vector(sx);
        ys = to_vector(sy);
    }
    std::string label = "airfoil";
    if (o.label && !o.label->empty()) {
        label = *o.label;
    } else if (!st.NAMP.empty()) {
        label = st.NAMP;
    }
    chart::Series outline =
        curve(std::move(xs), std::move(ys), chart::color(o.color.value_or(CYCLE[0])), 1.4, label);
    outline.style = o.line_style;
    ax->plot(std::move(outline));
    if (o.show_points) {
        chart::Series pts = curve(to_vector(x), to_vector(y), chart::color("#c0392b"), 1.0);
        pts.style = chart::LineStyle::None;
        pts.marker = chart::Marker::Point;
        pts.marker_size = 3.0;
        ax->plot(std::move(pts));
    }
    ax->equal_aspect = true;
    style(*ax, "x/c", "y/c", title("AIRFOIL ", st.NAMP));
    ax->hlines.push_back({0.0, Qt::black, chart::LineStyle::Solid, 0.4, 0.4});
    return fig;
}

FigurePtr plot_velocity_distribution(const VelocityDistribution& result, const VelocityOptions& o) {
    auto [fig, ax] = figure_for(o.ax, 8.0, 5.4);
    const double chord = result.x.size() > 0 && result.x[0] != 0.0 ? result.x[0] : 1.0;
    const std::vector<double> xs = to_vector(result.x / chord);
    for (Eigen::Index m = 0; m < result.alphas.size(); ++m) {
        const Eigen::VectorXd col = result.values.col(m);
        ax->plot(curve(xs, to_vector(col), cycle(static_cast<size_t>(m)), 1.2,
                       "α = " + format_fixed(result.alphas[m], 2) + "°"));
    }
    std::string ylabel;
    if (result.is_cp) {
        ax->invert_y = true;
        ylabel = "$c_p$";
    } else {
        ylabel = "$v/V_\\infty$";
        double vmax = -std::numeric_limits<double>::infinity();
        for (Eigen::Index i = 0; i < result.values.size(); ++i) {
            const double v = result.values.data()[i];
            if (!std::isnan(v)) vmax = std::max(vmax, v);
        }
        ax->ymin = 0.0;
        ax->ymax = std::isfinite(vmax) && 1.05 * vmax > 1.3 ? 1.05 * vmax : 1.3;
    }
    if (o.show_sonic) {
        ax->hlines.push_back({*o.show_sonic, Qt::black, chart::LineStyle::Dashed, 0.8, 1.0});
        chart::TextItem t;
        t.x = 0.02;
        t.y = *o.show_sonic;
        t.text = " sonic";
        t.anchor = Qt::AlignLeft | Qt::AlignBottom;
        t.font_size = 8.0;
        ax->texts.push_back(t);
    }
    style(*ax, "x/c", ylabel, title("VELOCITY DISTRIBUTION  ", result.name));
    if (o.annotate) {
        legend(*ax, 8.0, 2, 0.9);
        chart::TextItem box;
        box.x = 0.98;
        box.y = 0.02;
        box.panel_fraction = true;
        box.anchor = Qt::AlignRight | Qt::AlignBottom;
        box.font_size = 8.0;
        box.boxed = true;
        box.face = Qt::white;
        box.edge = chart::color("0.7");
        box.box_opacity = 0.85;
        box.text = "t/c = " + format_fixed(result.thickness_percent, 2) +
                   "%\nα₀ = " + format_fixed(result.alpha0_deg, 2) +
                   "°\nC$_{m0}$ = " + format_fixed(result.cm0, 4);
        ax->texts.push_back(box);
    }
    return fig;
}

FigurePtr plot_polar(const std::vector<BoundaryLayerRecord>& records, const PolarOptions& o) {
    if (records.empty()) throw InvalidValue("境界層計算の結果 (records) が空です");
    const OrderedMap<double, Group> groups = group_by_re(records);
    FigurePtr fig = o.fig;
    if (fig) {
        if (fig->axes_count() != 4) throw InvalidValue("ポーラー図には 4 つのパネルが必要です");
    } else {
        fig = chart::Figure::create_grid(10.5, 8.0, 2, 2);
    }
    const std::vector<chart::Axes*> ax = fig->axes();
    size_t k = 0;
    for (const double re : ascending_keys(groups)) {
        const Group& g = groups.at(re);
        const QColor c = cycle(k++);
        const std::string lab = reynolds_label(re);
        std::vector<size_t> order(g.cl.size());
        std::iota(order.begin(), order.end(), size_t{0});
        std::stable_sort(order.begin(), order.end(),
                         [&g](size_t a, size_t b) { return g.cl[a] < g.cl[b]; });
        ax[0]->plot(marked(take(g.cd, order), take(g.cl, order), c, lab));
        ax[1]->plot(marked(g.alpha, g.cl, c, lab));
        ax[2]->plot(marked(take(g.cm, order), take(g.cl, order), c, lab));
        ax[3]->plot(marked(g.su, g.cl, c, lab + " upper"));
        ax[3]->plot(marked(g.sl, g.cl, c, lab + " lower", true));
    }
    style(*ax[0], "$c_d$", "$c_l$", "DRAG POLAR");
    ax[0]->xmin = 0.0;
    if (o.cd_lim && *o.cd_lim != 0.0) ax[0]->xmax = *o.cd_lim;
    style(*ax[1], "α [deg]", "$c_l$", "LIFT CURVE");
    style(*ax[2], "$c_m$", "$c_l$", "MOMENT");
    style(*ax[3], "transition s", "$c_l$", "TRANSITION");
    for (chart::Axes* a : ax) legend(*a, 7.0, 1, 0.9);
    fig->suptitle = title("POLARS  ", o.name);
    return fig;
}

FigurePtr plot_boundary_layer(const std::vector<BoundaryLayerRecord>& records,
                              const BoundaryLayerOptions& o) {
    FigurePtr fig = o.fig;
    if (fig) {
        if (fig->axes_count() < 2) throw InvalidValue("境界層の図には 2 つのパネルが必要です");
    } else {
        fig = chart::Figure::create_grid(11.0, 4.4, 1, 2);
    }
    const std::vector<chart::Axes*> ax = fig->axes();
    const OrderedMap<double, Group> groups = group_by_re(records);
    size_t k = 0;
    for (const double re : ascending_keys(groups)) {
        const Group& g = groups.at(re);
        const QColor c = cycle(k++);
        const std::string lab = reynolds_label(re, "Re=");
        ax[0]->plot(marked(g.alpha, g.cdu, c, lab + " upper"));
        ax[0]->plot(marked(g.alpha, g.cdl, c, lab + " lower", true));
        ax[1]->plot(marked(g.alpha, g.sau, c, lab + " upper"));
        ax[1]->plot(marked(g.alpha, g.sal, c, lab + " lower", true));
    }
    style(*ax[0], "α [deg]", "$c_{d}$ (per surface)", "SURFACE DRAG");
    style(*ax[1], "α [deg]", "separation s", "SEPARATION");
    legend(*ax[0], 7.0);
    legend(*ax[1], 7.0);
    fig->suptitle = title("BOUNDARY LAYER  ", o.name);
    return fig;
}

FigurePtr plot_hr_diagram(const std::vector<HRCurve>& curves, chart::Axes* a) {
    auto [fig, ax] = figure_for(a, 6.4, 5.0);
    size_t k = 0;
    for (const HRCurve& c : curves) {
        ax->plot(curve(c.log_re_d2, c.h32, cycle(k++), 1.0, reynolds_label(c.re)));
    }
    ax->hlines.push_back({1.51509, Qt::black, chart::LineStyle::Dashed, 0.8, 1.0});
    chart::TextItem t;
    t.x = ax->x_range().lo;
    t.y = 1.51509;
    t.text = " H32 = 1.51509 (laminar separation)";
    t.anchor = Qt::AlignLeft | Qt::AlignBottom;
    t.font_size = 8.0;
    ax->texts.push_back(t);
    ax->hlines.push_back({1.46, chart::color("0.4"), chart::LineStyle::Dotted, 0.8, 1.0});
    style(*ax, "$\\log_{10}(Re\\,\\delta_2 u)$", "$H_{32}$", "H-R DIAGRAM");
    legend(*ax, 8.0);
    return fig;
}

// ---------------------------------------------------------------------------
// Templates and the inverse-design summary

FigurePtr plot_template(State& st, const std::vector<double>& chords, chart::Axes* a) {
    auto [fig, ax] = figure_for(a, 10.0, 4.0);
    const auto [xs, ys] = smooth_polyline(st, st.X, st.Y, st.BETA, st.NQ);
    const double height = ys.size() > 0 ? ys.maxCoeff() - ys.minCoeff() : 0.0;
    std::vector<double> sorted = chords;
    std::stable_sort(sorted.begin(), sorted.end(), std::greater<>());
    double offset = 0.0;
    size_t k = 0;
    for (const double c : sorted) {
        const Eigen::VectorXd cx = xs * c;
        const Eigen::VectorXd cy = (ys * c).array() + offset;
        ax->plot(curve(to_vector(cx), to_vector(cy), cycle(k), 1.0,
                       "chord = " + format_g(c, 6) + " mm"));
        ax->plot(curve({0.0, c}, {offset, offset}, chart::color("0.6"), 0.5));
        offset += 1.15 * c * height;
        ++k;
    }
    ax->equal_aspect = true;
    style(*ax, "x [mm]", "y [mm]", title("TEMPLATE  ", st.NAMP));
    legend(*ax, 8.0);
    st.results.templates.push_back(TemplateRecord{chords});
    return fig;
}

FigurePtr plot_inverse_summary(State& st, const Json& result, FigurePtr fig) {
    if (!fig) fig = chart::Figure::create(11.0, 7.2);
    const std::vector<double> ratios{1.0, 1.25};
    chart::Axes& top = fig->add_axes(2, 2, 0, 0, 1, 2, ratios);
    chart::Axes& tra1 = fig->add_axes(2, 2, 1, 0, 1, 1, ratios);
    chart::Axes& speed = fig->add_axes(2, 2, 1, 1, 1, 1, ratios);
    plot_airfoil(st, {.ax = &top});

    const std::vector<double> nu = numbers(need(result, "nu"));
    const std::vector<double> a = numbers(need(result, "alpha_star"));
    const long long jst = need(result, "jst").get<long long>();
    const size_t n = std::min(nu.size(), a.size());

    std::vector<double> sx{0.0}, sy;
    if (n > 0) sy.push_back(a[0]);
    for (size_t i = 0; i < n; ++i) {
        sx.push_back(nu[i]);
        sy.push_back(a[i]);
    }
    if (n > 0) {
        chart::Series steps = curve(sx, sy, cycle(0), 1.3);
        steps.step_post = true;
        tra1.plot(std::move(steps));
        chart::Series dots = curve({nu.begin(), nu.begin() + static_cast<long>(n)},
                                   {a.begin(), a.begin() + static_cast<long>(n)}, cycle(1), 1.0);
        dots.style = chart::LineStyle::None;
        dots.marker = chart::Marker::Circle;
        dots.marker_size = 4.0;
        tra1.plot(std::move(dots));
    }
    const bool jst_valid = jst >= 1 && static_cast<size_t>(jst) <= n;
    if (jst_valid) {
        const double at = nu[static_cast<size_t>(jst - 1)];
        tra1.vlines.push_back({at, chart::color("0.5"), chart::LineStyle::Dashed, 0.9, 1.0});
        chart::TextItem t;
        t.x = at;
        t.y = tra1.y_range().hi;
        t.text = " JST";
        t.anchor = Qt::AlignLeft | Qt::AlignTop;
        t.font_size = 8.0;
        tra1.texts.push_back(t);
    }
    style(tra1, "$\\nu$ (segment end)", "$\\alpha^*$ [deg]", "TRA1 INPUT (design spec)");

    const std::vector<double> x = numbers(need(result, "x"));
    const std::vector<double> vf = numbers(need(result, "vf"));
    const long long nq = need(result, "nq").get<long long>();
    if (nq < 5 || x.size() < static_cast<size_t>(nq) || vf.size() < static_cast<size_t>(nq)) {
        throw InvalidValue("設計結果の輪郭点が少なすぎます (5 点以上が必要です)");
    }
    std::vector<double> angles{0.0};
    const double candidates[3] = {n > 0 ? a[0] : 0.0,
                                  jst_valid ? a[static_cast<size_t>(jst - 1)] : 0.0,
                                  n > 0 ? a[n - 1] : 0.0};
    for (const double c : candidates) {
        bool fresh = true;
        for (const double e : angles) fresh = fresh && std::fabs(c - e) > 1e-09;
        if (fresh) angles.push_back(c);
    }
    double vmax = 0.0;
    for (size_t k = 0; k < angles.size(); ++k) {
        std::vector<double> v(static_cast<size_t>(nq));
        for (long long i = 0; i < nq; ++i) {
            const double phi = 180.0 * static_cast<double>(i) / static_cast<double>(nq - 1);
            v[static_cast<size_t>(i)] =
                std::fabs(vf[static_cast<size_t>(i)] * std::cos((phi - angles[k]) * M_PI / 180.0));
        }
        for (long long i = 2; i <= nq - 3; ++i) vmax = std::max(vmax, v[static_cast<size_t>(i)]);
        speed.plot(curve({x.begin(), x.begin() + nq}, std::move(v), cycle(k), 1.2,
                         "α = " + format_fixed(angles[k], 2) + "°"));
    }
    speed.ymin = 0.0;
    speed.ymax = 1.15 * vmax;
    style(speed, "x/c", "$v/V_\\infty$", "DESIGN VELOCITY DISTRIBUTION");
    legend(speed, 8.0);

    const std::string name =
        result.contains("name") ? result.at("name").get<std::string>() : std::string();
    fig->suptitle = "INVERSE DESIGN  " + name +
                    "  t/c=" + format_fixed(need(result, "thickness_percent").get<double>(), 2) +
                    "%  α₀=" + format_fixed(need(result, "alpha0_deg").get<double>(), 2) +
                    "°  Cm0=" + format_fixed(need(result, "cm0").get<double>(), 4) +
                    "  K+H=" + format_fixed(need(result, "K_plus_H").get<double>(), 5);
    return fig;
}

std::vector<std::filesystem::path> save_all(const OrderedMap<std::string, FigurePtr>& figures,
                                            const std::filesystem::path& directory, double dpi) {
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    if (ec) throw FileNotFound("フォルダを作成できません: " + directory.string());
    std::vector<std::filesystem::path> paths;
    for (const auto& [name, fig] : figures) {
        const std::filesystem::path path = directory / (name + ".png");
        if (!fig) throw FileNotFound("PNG ファイルを書き込めません: " + path.string());
        fig->save_png(path, dpi);
        paths.push_back(path);
    }
    return paths;
}

// ---------------------------------------------------------------------------
// Requests of an Eppler object

FigurePtr plot_airfoil(Eppler& e, const AirfoilOptions& o) { return plot_airfoil(e.st, o); }

FigurePtr plot_velocity_distribution(Eppler& e, int index, const VelocityOptions& o) {
    const auto& list = e.results().velocity;
    const long long n = static_cast<long long>(list.size());
    const long long i = index < 0 ? n + index : index;
    if (i < 0 || i >= n) throw IndexOutOfRange(index, n - 1);
    return plot_velocity_distribution(list[static_cast<size_t>(i)], o);
}

FigurePtr plot_polar(Eppler& e, const PolarOptions& o) {
    PolarOptions named = o;
    named.name = e.st.NAMP;
    return plot_polar(e.results().boundary_layer, named);
}

FigurePtr plot_boundary_layer(Eppler& e, const BoundaryLayerOptions& o) {
    BoundaryLayerOptions named = o;
    named.name = e.st.NAMP;
    return plot_boundary_layer(e.results().boundary_layer, named);
}

FigurePtr plot_hr_diagram(Eppler& e, chart::Axes* ax) {
    return plot_hr_diagram(e.results().hr_curves, ax);
}

FigurePtr plot_template(Eppler& e, const std::vector<double>& chords, chart::Axes* ax) {
    return plot_template(e.st, chords, ax);
}

FigurePtr plot_inverse_summary(Eppler& e, FigurePtr fig) {
    if (!e.results().inverse) throw Error("design() を先に実行してください");
    return plot_inverse_summary(e.st, *e.results().inverse, std::move(fig));
}

}  // namespace halvane::eppler::plotting
