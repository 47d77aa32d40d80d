#include "propeller/ui/prop_planform_layout.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "common/number_text.h"
#include "view3d/ui/view_constants.h"
#include "propeller/geometry.h"
#include "common/ui/qt_number_text.h"

namespace halvane::prop_planform {

namespace {

using geometry::MM;
using Vec = Eigen::Vector3d;

QString qt(const std::string& text) { return QString::fromStdString(text); }
double radians(double deg) { return deg * std::numbers::pi / 180.0; }
int trunc_int(double value) { return static_cast<int>(value); }

// Span fraction of radius r: 0 at the blade root, 1 at the tip.
double span_fraction(const geometry::PropellerSpec& spec, double r) {
    const double tip = std::max(spec.radius_mm() * MM, 1e-9);
    const double root = geometry::blade_root_radius_m(spec);
    return std::clamp((std::abs(r) - root) / std::max(tip - root, 1e-9), 0.0, 1.0);
}

// Even stations are marked on blade 0, odd ones on blade 1 (when there is one).
int marked_blade(const geometry::PropellerSpec& spec, int station) {
    return station % 2 == 0 ? 0 : std::min(1, spec.n_blades - 1);
}

// The projected edges and middle of every station whose two edges project.
struct Anchor {
    QPoint le;
    QPoint te;
    QPoint mid;
};
std::map<int, Anchor> station_anchors(const Projection& project, const geometry::PropellerSpec& spec,
                                      const std::vector<Station>& stations) {
    std::map<int, Anchor> anchors;
    for (int i = 0; i < static_cast<int>(stations.size()); ++i) {
        const Station& s = stations[static_cast<size_t>(i)];
        const auto [le, te] = chord_points(spec, s.r, s.chord, s.beta, marked_blade(spec, i));
        const std::optional<QPoint> a = project(le);
        const std::optional<QPoint> b = project(te);
        if (!a || !b) continue;
        anchors[i] = {*a, *b, overlay::floor_mid(*a, *b)};
    }
    return anchors;
}

// Station indices sorted (stably) by their anchor's y or x.
std::vector<int> screen_order(const std::map<int, Anchor>& anchors, const std::vector<int>& indices, bool vertical) {
    std::vector<int> order = indices;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const QPoint& pa = anchors.at(a).mid;
        const QPoint& pb = anchors.at(b).mid;
        return vertical ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    return order;
}

int position_in(const std::vector<int>& group, int index) {
    return static_cast<int>(std::find(group.begin(), group.end(), index) - group.begin());
}

struct Builder {
    Layout out;
    void place(Widget widget, int cx, int cy, bool visible = true, int row = -1) {
        out.placements.push_back({widget, row, QPoint(cx, cy), visible});
    }
    void hide(Widget widget, int row = -1) { out.placements.push_back({widget, row, QPoint(), false}); }
    void dim(QPoint a, QPoint b) { out.lines.push_back({a, b, overlay::OverlayLine::Dim}); }
    void leader(QPoint a, QPoint b) { out.lines.push_back({a, b, overlay::OverlayLine::Leader}); }
    void text(QPoint pos, const QString& text) { out.texts.push_back({pos, text}); }
};

}  // namespace

const Placement* Layout::find(Widget widget, int row) const {
    for (auto it = placements.rbegin(); it != placements.rend(); ++it) {
        if (it->widget == widget && it->row == row) return &*it;
    }
    return nullptr;
}

std::vector<Station> station_geometry(const geometry::PropellerSpec& spec) {
    const double tip = spec.radius_mm() * MM;
    std::vector<Station> stations;
    for (const geometry::BladeRow& row : spec.blade_table()) {
        stations.push_back({row.rr * tip, row.chord_mm * MM, radians(row.angle_deg + spec.pitch_offset_deg)});
    }
    return stations;
}

double largest_station_chord(const std::vector<Station>& stations) {
    if (stations.empty()) return 0.001;
    double largest = stations.front().chord;
    for (const Station& s : stations) largest = std::max(largest, s.chord);
    return largest;
}

Eigen::MatrixX3d rotate_x(const Eigen::MatrixX3d& points, double angle_rad) {
    const double c = std::cos(angle_rad);
    const double s = std::sin(angle_rad);
    Eigen::MatrixX3d out = points;
    out.col(1) = points.col(1) * c - points.col(2) * s;
    out.col(2) = points.col(1) * s + points.col(2) * c;
    return out;
}

std::pair<Vec, Vec> chord_points(const geometry::PropellerSpec& spec, double r, double chord_m, double beta_rad,
                                 int blade) {
    const Vec e = geometry::chord_direction(beta_rad);
    const Vec q(0.0, std::abs(r), 0.0);
    Eigen::MatrixX3d ends(2, 3);
    ends.row(0) = (q - 0.25 * chord_m * e).transpose();
    ends.row(1) = (q + 0.75 * chord_m * e).transpose();
    ends.col(0).array() += std::abs(r) * std::tan(radians(spec.rake_deg));
    const double s = span_fraction(spec, r);
    const double skew = geometry::skew_turn(spec, s);
    const int n = std::max(spec.n_blades, 1);
    const int k = ((blade % n) + n) % n;
    const double azimuth = 2.0 * std::numbers::pi * k / n;
    const Eigen::MatrixX3d turned = rotate_x(ends, skew + azimuth);
    return {turned.row(0).transpose(), turned.row(1).transpose()};
}

namespace {

// The outline with a section function made once for a whole layout pass.
QPolygonF outline(const geometry::PropellerSpec& spec, const geometry::SectionFunction& section_at, double r,
                  double chord_m, double beta_rad, double px_per_m, QPointF at) {
    const double tip = std::max(spec.radius_mm() * MM, 1e-9);
    const double s = span_fraction(spec, r);
    const double thickness = spec.thickness_root + (spec.thickness_tip - spec.thickness_root) * s;
    const double camber = spec.camber_root + (spec.camber_tip - spec.camber_root) * s;
    const geometry::SectionLoop loop = section_at(std::abs(r) / tip, chord_m, 40, thickness, camber);
    const double cb = std::cos(beta_rad);
    const double sb = std::sin(beta_rad);
    QPolygonF polygon;
    polygon.reserve(loop.rows());
    for (Eigen::Index j = 0; j < loop.rows(); ++j) {
        const double u = loop(j, 0) - 0.25 * chord_m;
        const double v = loop(j, 1);
        polygon << QPointF(at.x() + (u * cb + v * sb) * px_per_m, at.y() + (u * sb - v * cb) * px_per_m);
    }
    return polygon;
}

}  // namespace

QPolygonF section_polygon(const geometry::PropellerSpec& spec, double r, double chord_m, double beta_rad,
                          double px_per_m, QPointF at) {
    return outline(spec, geometry::blade_section_at(spec), r, chord_m, beta_rad, px_per_m, at);
}

std::vector<std::pair<Widget, int>> all_widgets(int rows) {
    std::vector<std::pair<Widget, int>> widgets;
    for (Widget w : {Widget::DiaBox, Widget::HubBox, Widget::BladesBox, Widget::BlendBox, Widget::AddButton,
                     Widget::AirfoilCombo, Widget::AirfoilLabel, Widget::DiaLabel, Widget::HubLabel,
                     Widget::BladesLabel, Widget::BlendLabel, Widget::TitleLabel}) {
        widgets.emplace_back(w, -1);
    }
    for (int row = 0; row < rows; ++row) {
        for (Widget w : {Widget::RowPos, Widget::RowChord, Widget::RowBeta, Widget::RowDel, Widget::RowFoil,
                         Widget::RowFoilLabel}) {
            widgets.emplace_back(w, row);
        }
    }
    return widgets;
}

// ------------------------------------------------------------------ side view

Layout layout_side(const Projection& project, const geometry::PropellerSpec& spec, QSize overlay, int rows,
                   const NameOf& name_of) {
    Builder b;
    const int width = overlay.width();
    const int height = overlay.height();
    for (const auto& [widget, row] : all_widgets(rows)) {
        if (widget != Widget::RowFoil) b.hide(widget, row);
    }
    b.out.title = QStringLiteral("プロペラ側面図 — 翼型断面と翼型選択");
    b.place(Widget::HideButton, 104, height - 66);
    b.place(Widget::TitleLabel, trunc_int(std::floor(width / 2.0)), 22);

    const std::vector<Station> stations = station_geometry(spec);
    if (stations.empty()) return std::move(b.out);
    const geometry::BladeTable table = spec.blade_table();
    const double tip = std::max(spec.radius_mm() * MM, 1e-9);
    const double px_per_m = 150.0 / std::max(largest_station_chord(stations), 1e-6);
    const geometry::SectionFunction section_at = geometry::blade_section_at(spec);

    const std::map<int, Anchor> anchors = station_anchors(project, spec, stations);
    if (anchors.empty()) return std::move(b.out);
    int min_x = anchors.begin()->second.mid.x(), max_x = min_x;
    int min_y = anchors.begin()->second.mid.y(), max_y = min_y;
    long long sum_x = 0, sum_y = 0;
    std::vector<int> indices;
    for (const auto& [i, anchor] : anchors) {
        min_x = std::min(min_x, anchor.mid.x());
        max_x = std::max(max_x, anchor.mid.x());
        min_y = std::min(min_y, anchor.mid.y());
        max_y = std::max(max_y, anchor.mid.y());
        sum_x += anchor.mid.x();
        sum_y += anchor.mid.y();
        indices.push_back(i);
    }
    const bool vertical = (max_y - min_y) >= (max_x - min_x);
    const long long count = static_cast<long long>(anchors.size());
    const int cx = static_cast<int>(floor_div(sum_x, count));
    const int cy = static_cast<int>(floor_div(sum_y, count));
    const std::vector<int> order = screen_order(anchors, indices, vertical);
    std::vector<int> lefts, rights;
    for (size_t k = 0; k < order.size(); ++k) (k % 2 == 0 ? lefts : rights).push_back(order[k]);

    // The airfoil each station is named after: its own, else the nearest
    // inner station's, else the propeller's.
    std::vector<int> foils;
    int running = spec.airfoil_id;
    for (const geometry::BladeRow& row : table) {
        if (row.airfoil_id != 0) running = row.airfoil_id;
        foils.push_back(running);
    }

    for (int i : order) {
        const Station& s = stations[static_cast<size_t>(i)];
        const bool left = std::find(lefts.begin(), lefts.end(), i) != lefts.end();
        const std::vector<int>& group = left ? lefts : rights;
        const int k = position_in(group, i);
        const double sign = left ? -1.0 : 1.0;
        const int n = static_cast<int>(group.size());
        int x = 0, y = 0;
        if (vertical) {
            x = trunc_int(cx + sign * 260.0);
            y = overlay::slot(k, n, 150, height - 150);
        } else {
            x = overlay::slot(k, n, 220, width - 220);
            y = trunc_int(cy + sign * 210.0);
        }
        x = std::min(std::max(x, 190), width - 190);
        y = std::min(std::max(y, 120), height - 160);
        const QPoint at(x, y);
        b.out.shapes.push_back(outline(spec, section_at, s.r, s.chord, s.beta, px_per_m, at));
        b.leader(anchors.at(i).mid, at);
        const int id = i < static_cast<int>(foils.size()) ? foils[static_cast<size_t>(i)] : 0;
        const QString name = id == 0 ? QStringLiteral("内蔵翼型") : qt(name_of(id));
        b.text(QPoint(x - 78, y + 64), QStringLiteral("r/R ") + fixed_text(std::abs(s.r) / tip, 2) +
                                           QStringLiteral("   ") + name);
        b.text(QPoint(x - 78, y + 80), QStringLiteral("コード ") + fixed_text(s.chord / MM, 1) +
                                           QStringLiteral(" mm   ピッチ角 ") +
                                           fixed_text(s.beta * 180.0 / std::numbers::pi, 1) + QStringLiteral("°"));
        if (i < rows) b.place(Widget::RowFoil, x, y + 108, true, i);
    }
    return std::move(b.out);
}

// ----------------------------------------------------------------- front view

Layout layout_front(const Projection& project, const geometry::PropellerSpec& spec, QSize overlay, int rows) {
    Builder b;
    const int width = overlay.width();
    const int height = overlay.height();
    const double tip_r = spec.radius_mm() * MM;
    const std::optional<QPoint> tip_a = project(Vec(0.0, tip_r, 0.0));
    const std::optional<QPoint> tip_b = project(Vec(0.0, -tip_r, 0.0));
    const std::optional<QPoint> hub = project(Vec(0.0, spec.hub_radius_mm * MM, 0.0));
    const std::optional<QPoint> center = project(Vec::Zero());
    if (!tip_a || !tip_b || !hub || !center) return std::move(b.out);

    const double side = tip_a->x() >= tip_b->x() ? 1.0 : -1.0;
    const int x_left = std::min(tip_a->x(), tip_b->x());
    const int x_right = std::max(tip_a->x(), tip_b->x());
    const bool vertical = std::abs(tip_a->y() - tip_b->y()) > std::abs(tip_a->x() - tip_b->x());

    // Diameter.
    if (vertical) {
        const int dim_x = std::min(std::max(x_right + 110, 110), width - 120);
        b.dim(QPoint(dim_x, tip_a->y()), QPoint(dim_x, tip_b->y()));
        const int cy = overlay::floor_mid(*tip_a, *tip_b).y();
        b.place(Widget::DiaBox, dim_x + 74, cy);
        b.place(Widget::DiaLabel, dim_x + 74, cy - 30);
    } else {
        const int dim_y = height - 54;
        b.dim(QPoint(x_left, dim_y), QPoint(x_right, dim_y));
        const int cx = overlay::floor_mid(QPoint(x_left, 0), QPoint(x_right, 0)).x();
        b.place(Widget::DiaBox, cx, dim_y - 24);
        b.place(Widget::DiaLabel, cx - 100, dim_y - 24);
    }

    // Hub radius.
    b.dim(*center, *hub);
    const int hx = std::min(std::max(center->x() - 190, 150), width - 150);
    const int hy = std::min(std::max(center->y() + 86, 120), height - 120);
    b.leader(*center, QPoint(hx, hy));
    b.place(Widget::HubBox, hx, hy);
    b.place(Widget::HubLabel, hx, hy - 28);

    // The left column.
    const int base = height - 250;
    b.place(Widget::BladesLabel, 104, base - 26);
    b.place(Widget::BladesBox, 104, base);
    b.place(Widget::AddButton, 104, base + 44);
    b.place(Widget::BlendBox, 104, base + 96);
    b.place(Widget::BlendLabel, 104, base + 124);
    b.place(Widget::HideButton, 104, base + 164);

    b.out.title = QStringLiteral("プロペラ正面図 — 寸法と翼型");
    b.place(Widget::TitleLabel, trunc_int(std::floor(width / 2.0)), 22);

    // Stations: even ones on one side of the centre, odd ones on the other.
    const std::vector<Station> stations = station_geometry(spec);
    const int n = static_cast<int>(stations.size());
    const std::map<int, Anchor> anchors = station_anchors(project, spec, stations);
    std::vector<int> evens, odds;
    for (const auto& [i, anchor] : anchors) (i % 2 == 0 ? evens : odds).push_back(i);
    const std::vector<int> ups = screen_order(anchors, evens, vertical);
    const std::vector<int> downs = screen_order(anchors, odds, vertical);
    const double tip = std::max(tip_r, 1e-9);
    for (int i = 0; i < std::min(n, rows); ++i) {
        const auto found = anchors.find(i);
        if (found == anchors.end()) continue;
        const Anchor& anchor = found->second;
        const double row_side = i % 2 == 0 ? 1.0 : -1.0;
        const std::vector<int>& group = row_side > 0 ? ups : downs;
        const int k = position_in(group, i);
        const int count = static_cast<int>(group.size());
        const bool inner = 0 < i && i < n - 1;
        const bool has_panel = i < n - 1;
        b.dim(anchor.le, anchor.te);
        int box_x = 0, box_y = 0;
        if (vertical) {
            box_x = trunc_int(center->x() + (row_side > 0 ? side : -side) * 260.0);
            box_y = overlay::slot(k, count, 190, height - 190);
        } else {
            box_x = overlay::slot(k, count, 360, width - 300);
            box_y = trunc_int(center->y() - row_side * 210.0);
        }
        box_x = std::min(std::max(box_x, 190), width - 180);
        box_y = std::min(std::max(box_y, 160), height - 160);
        const int y_label = box_y - 58;
        const int y_foil = box_y - 34;
        b.leader(anchor.mid, QPoint(box_x, has_panel ? y_foil : box_y));
        b.place(Widget::RowFoilLabel, box_x, y_label, has_panel, i);
        b.place(Widget::RowFoil, box_x, y_foil, has_panel, i);
        b.place(Widget::RowChord, box_x, box_y, true, i);
        b.place(Widget::RowBeta, box_x, box_y + 40, true, i);
        b.place(Widget::RowPos, box_x - 110, box_y + 20, inner, i);
        b.place(Widget::RowDel, box_x + 78, box_y + 20, inner, i);
        if (!inner) {
            const QString text = i == 0 ? QStringLiteral("翼根 (r/R ") + fixed_text(stations[0].r / tip, 2) +
                                              QStringLiteral(")")
                                        : QStringLiteral("翼端 (r/R 1.00)");
            b.text(QPoint(box_x - 56, box_y + 74), text);
        }
    }

    // The propeller-wide airfoil, from the middle station.
    if (!stations.empty()) {
        const Station& s = stations[static_cast<size_t>(n / 2)];
        const auto [le, te] = chord_points(spec, s.r, s.chord, s.beta, 0);
        if (const std::optional<QPoint> anchor = project((le + te) * 0.5)) {
            const int bx = width - 240;
            const int by = height - 52;
            b.leader(*anchor, QPoint(bx, by));
            b.place(Widget::AirfoilCombo, bx, by);
            b.place(Widget::AirfoilLabel, bx, by - 26);
        }
    }
    return std::move(b.out);
}

}  // namespace halvane::prop_planform
