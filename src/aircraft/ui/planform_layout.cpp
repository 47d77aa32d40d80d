#include "aircraft/ui/planform_layout.h"

#include <algorithm>
#include <cmath>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/aircraft_spec.h"
#include "aircraft/dimension_points.h"
#include "common/number_text.h"
#include "common/numeric.h"

namespace halvane {

namespace {

using Vec = Eigen::Vector3d;

// Screen arithmetic is integer; halves round toward minus infinity.
int mid(int a, int b) { return static_cast<int>(floor_div(static_cast<long long>(a) + b, 2)); }

class Builder {
public:
    explicit Builder(OverlayLayout& out) : out_(out) {}

    void dim(QPoint a, QPoint b) { out_.lines.push_back({a, b, overlay::OverlayLine::Dim}); }
    void leader(QPoint a, QPoint b) { out_.lines.push_back({a, b, overlay::OverlayLine::Leader}); }
    void place(EditorWidget widget, double x, double y, bool visible = true) {
        out_.placements.push_back({widget, -1, QPointF(x, y), visible, {}});
    }
    void place_row(EditorWidget widget, int row, double x, double y, bool visible = true, const QString& text = {}) {
        out_.placements.push_back({widget, row, QPointF(x, y), visible, text});
    }
    void hide_row(EditorWidget widget, int row) { out_.placements.push_back({widget, row, QPointF(), false, {}}); }

private:
    OverlayLayout& out_;
};

}  // namespace

const WidgetPlacement* OverlayLayout::find(EditorWidget widget, int row) const {
    for (auto it = placements.rbegin(); it != placements.rend(); ++it) {
        if (it->widget == widget && it->row == row) return &*it;
    }
    return nullptr;
}

int fuse_box_y(const Projection& project, const aircraft::AircraftSpec& spec, QPoint nose, QPoint tail) {
    const int middle = mid(nose.y(), tail.y());
    std::vector<int> fronts;
    for (const aircraft::PlanformSection& section : spec.planform_sections()) {
        for (double sign : {-1.0, 1.0}) {
            if (std::optional<QPoint> p = project(aircraft::wing_points(spec, section.s * sign).first)) {
                fronts.push_back(p->y());
            }
        }
    }
    if (fronts.empty()) return middle;
    const int y = nose.y() >= tail.y() ? *std::max_element(fronts.begin(), fronts.end()) + 38
                                       : *std::min_element(fronts.begin(), fronts.end()) - 30;
    const int lo = std::min(nose.y(), tail.y()) + 44;
    const int hi = std::max(nose.y(), tail.y()) - 19;
    return lo <= hi ? std::clamp(y, lo, hi) : middle;
}

OverlayLayout layout_plan(const Projection& project, const aircraft::AircraftSpec& spec, QSize overlay, int rows) {
    OverlayLayout out;
    Builder b(out);
    // The span and the fuselage length lie in the plane of the loft's wing
    // root: the tips level with it, the nose and the tail end in line with it.
    const double half = spec.span_m * 0.5;
    const Vec root = aircraft::wing_origin(spec);
    const std::optional<QPoint> tip_a = project(root + Vec(-half, 0.0, 0.0));
    const std::optional<QPoint> tip_b = project(root + Vec(half, 0.0, 0.0));
    const std::optional<QPoint> nose = project(Vec(root.x(), root.y(), spec.nose_z()));
    const std::optional<QPoint> tail = project(Vec(root.x(), root.y(), spec.tail_z()));
    if (!tip_a || !tip_b || !nose || !tail) return out;

    const double side = tip_b->x() >= tip_a->x() ? 1.0 : -1.0;
    const int iside = side > 0 ? 1 : -1;
    const int x_left = std::min(tip_a->x(), tip_b->x());
    const int x_right = std::max(tip_a->x(), tip_b->x());
    const int y_top = std::min(nose->y(), tail->y());
    const int y_bottom = std::max(nose->y(), tail->y());
    const int span_y = std::min(y_bottom + 60, overlay.height() - 60);

    // Span.
    b.dim({x_left, span_y}, {x_right, span_y});
    const int span_mid = mid(x_left, x_right);
    b.place(EditorWidget::SpanBox, span_mid, span_y + 18);
    b.place(EditorWidget::SpanLabel, span_mid, span_y - 18);

    // Fuselage length.
    const int fuse_x = std::max(x_left - 70, 60);
    b.dim({fuse_x, nose->y()}, {fuse_x, tail->y()});
    const int fuse_y = fuse_box_y(project, spec, *nose, *tail);
    b.place(EditorWidget::FuseBox, fuse_x, fuse_y);
    b.place(EditorWidget::FuseLabel, fuse_x, fuse_y - 34);

    // Planform stages: alternate wings, above and below, near and far.
    const std::vector<aircraft::PlanformSection> sections = spec.planform_sections();
    const int n = static_cast<int>(sections.size());
    for (int i = 0; i < rows && i < n; ++i) {
        const double row_side = i % 2 == 0 ? side : -side;
        const auto [le, te] = aircraft::wing_points(spec, sections[static_cast<size_t>(i)].s * row_side);
        const std::optional<QPoint> p_le = project(le);
        const std::optional<QPoint> p_te = project(te);
        if (!p_le || !p_te) continue;
        b.dim(*p_le, *p_te);
        const int mid_y = mid(p_le->y(), p_te->y());
        const bool up = i % 4 < 2;
        const int offset = 46 + 34 * (i % 2);
        const int box_y = up ? mid_y - offset : mid_y + offset;
        b.leader({p_le->x(), mid_y}, {p_le->x(), box_y});
        const bool inner = 0 < i && i < n - 1;
        b.place_row(EditorWidget::RowChord, i, p_le->x(), box_y);
        b.place_row(EditorWidget::RowPct, i, p_le->x() - 124, box_y);
        b.place_row(EditorWidget::RowDel, i, p_le->x() + 88, box_y, inner);
        for (EditorWidget hidden : {EditorWidget::RowDist, EditorWidget::RowMinus, EditorWidget::RowPlus,
                                    EditorWidget::RowChordLabel}) {
            b.hide_row(hidden, i);
        }
        const int foil_y = up ? box_y - 40 : box_y + 40;
        const bool has_panel = i < n - 1;
        b.place_row(EditorWidget::RowFoil, i, p_le->x(), foil_y, has_panel);
        b.place_row(EditorWidget::RowFoilLabel, i, overlay::label_x(p_le->x(), overlay.width()), foil_y, has_panel);
    }

    // Stage button and blending width near the right-hand tip.
    b.place(EditorWidget::AddButton, x_right - 60, span_y - 60);
    b.place(EditorWidget::BlendBox, x_right - 60, span_y + 10);
    b.place(EditorWidget::BlendLabel, x_right - 60, span_y - 24);

    // Sweep.
    b.place(EditorWidget::SweepBox, x_left + 90, y_top + 44);
    b.place(EditorWidget::SweepLabel, x_left + 90, y_top + 12);

    // Horizontal tail, on the planform the airframe lofts: the span above it
    // level with the root's leading edge, the root chord at the right-hand tip.
    const aircraft::TailPlanform tail_plan = aircraft::h_tail_planform(spec);
    const double t_half = tail_plan.span_m * 0.5;
    const Vec t_le = tail_plan.root_quarter_chord - Vec(0.0, 0.0, 0.25 * tail_plan.root_chord_m);
    const std::optional<QPoint> p_t1 = project(t_le + Vec(-t_half, 0.0, 0.0));
    const std::optional<QPoint> p_t2 = project(t_le + Vec(t_half, 0.0, 0.0));
    const std::optional<QPoint> p_tside = project(t_le + Vec(t_half * side, 0.0, 0.0));
    const std::optional<QPoint> p_tc = project(t_le + Vec(t_half * side, 0.0, tail_plan.root_chord_m));
    if (p_t1 && p_t2 && p_tside && p_tc) {
        const int tail_y = std::min(p_t1->y(), p_t2->y()) - 34;
        b.dim({p_t1->x(), tail_y}, {p_t2->x(), tail_y});
        const int mid_x = mid(p_t1->x(), p_t2->x());
        b.place(EditorWidget::TailSpanBox, mid_x, tail_y - 26);
        b.place(EditorWidget::TailSpanLabel, mid_x, tail_y - 62);
        b.dim(*p_tside, *p_tc);
        const int cy = mid(p_tside->y(), p_tc->y());
        const int cx = p_tside->x() + 70 * iside;
        const int box_y = tail_y - 104;
        b.leader({p_tside->x(), cy}, {cx, cy});
        b.leader({cx, cy}, {cx, box_y});
        b.place(EditorWidget::TailChordBox, cx + 46 * iside, box_y);
        b.place(EditorWidget::TailChordLabel, cx + 46 * iside, box_y - 32);
    }

    // Root airfoil selector, led from the root's mid-chord point.
    const auto [root_le, root_te] = aircraft::wing_points(spec, 0.0);
    const std::optional<QPoint> anchor = project((root_le + root_te) * 0.5);
    if (!anchor) return out;
    const int center_x = mid(x_left, x_right);
    const int box_x = std::max(std::min(x_left + 112, center_x - 250), 150);
    const int box_y = std::min(span_y - 76, overlay.height() - 30);
    b.leader(*anchor, {box_x, box_y});
    b.place(EditorWidget::AirfoilCombo, box_x + 120, box_y);
    b.place(EditorWidget::AirfoilLabel, box_x + 40, box_y - 26);
    return out;
}

OverlayLayout layout_front(const Projection& project, const aircraft::AircraftSpec& spec, QSize overlay, int rows,
                           const OverlapTest& overlaps) {
    OverlayLayout out;
    Builder b(out);
    const int width = overlay.width();
    const int height = overlay.height();
    const std::optional<QPoint> root = project(aircraft::wing_front(spec, 0.0));
    const std::optional<QPoint> tip_a = project(aircraft::wing_front(spec, -1.0));
    const std::optional<QPoint> tip_b = project(aircraft::wing_front(spec, 1.0));
    if (!root || !tip_a || !tip_b) return out;

    // Span.
    const double side = tip_b->x() >= tip_a->x() ? 1.0 : -1.0;
    const int iside = side > 0 ? 1 : -1;
    const int x_left = std::min(tip_a->x(), tip_b->x());
    const int x_right = std::max(tip_a->x(), tip_b->x());
    const int span_y = std::min(std::max({tip_a->y(), tip_b->y(), root->y()}) + 120, height - 50);
    b.dim({x_left, span_y}, {x_right, span_y});
    b.place(EditorWidget::SpanBox, mid(x_left, x_right), span_y + 18);
    b.place(EditorWidget::SpanLabel, mid(x_left, x_right), span_y - 18);

    // Dihedral break and the two dihedral angles, on the right-hand wing.
    const double brk = std::min(std::max(spec.dihedral_break, 0.02), 1.0);
    const std::optional<QPoint> p_brk = project(aircraft::wing_front(spec, brk * side));
    const std::optional<QPoint> p_mid_in = project(aircraft::wing_front(spec, brk * 0.5 * side));
    const std::optional<QPoint> p_mid_out = project(aircraft::wing_front(spec, (brk + 1.0) * 0.5 * side));
    if (p_brk && p_mid_in && p_mid_out) {
        b.leader(*p_brk, {p_brk->x(), p_brk->y() - 74});
        b.place(EditorWidget::BreakBox, p_brk->x(), p_brk->y() - 88);
        b.place(EditorWidget::BreakLabel, p_brk->x(), p_brk->y() - 120);
        b.leader(*p_mid_in, {p_mid_in->x(), p_mid_in->y() + 46});
        b.place(EditorWidget::DihedralBox, p_mid_in->x(), p_mid_in->y() + 60);
        b.place(EditorWidget::DihedralLabel, p_mid_in->x(), p_mid_in->y() + 28);
        const int out_x = std::min(std::max(p_mid_out->x() + 132 * iside, 90), std::max(width - 90, 90));
        const int out_y = std::max(p_mid_out->y() - 74, 60);
        b.leader(*p_mid_out, {out_x, out_y + 20});
        b.place(EditorWidget::DihedralOutBox, out_x, out_y);
        b.place(EditorWidget::DihedralOutLabel, out_x, out_y - 34);
    }

    // Each break's distance from the centre line, alternating wings.
    const std::vector<aircraft::PlanformSection> sections = spec.planform_sections();
    const int n = static_cast<int>(sections.size());
    for (int i = 0; i < rows && i < n; ++i) {
        const double row_side = i % 2 == 0 ? side : -side;
        const std::optional<QPoint> p = project(aircraft::wing_front(spec, sections[static_cast<size_t>(i)].s * row_side));
        if (!p) continue;
        const bool inner = 0 < i && i < n - 1;
        const int base_y = span_y - 40;
        b.dim({root->x(), base_y}, {p->x(), base_y});
        b.leader(*p, {p->x(), base_y});
        const int box_y = base_y - 24 - (i % 2) * 78;
        b.place_row(EditorWidget::RowDist, i, p->x(), box_y);
        b.place_row(EditorWidget::RowDel, i, p->x() + 84, box_y, inner);
        for (EditorWidget hidden : {EditorWidget::RowChord, EditorWidget::RowPct, EditorWidget::RowMinus,
                                    EditorWidget::RowPlus, EditorWidget::RowChordLabel}) {
            b.hide_row(hidden, i);
        }
        const bool has_panel = i < n - 1;
        b.place_row(EditorWidget::RowFoil, i, p->x(), box_y - 40, has_panel);
        b.place_row(EditorWidget::RowFoilLabel, i, overlay::label_x(p->x(), width), box_y - 40, has_panel);
    }

    // Stage button and blending width.
    b.place(EditorWidget::AddButton, x_left + 80, span_y + 14);
    b.place(EditorWidget::BlendBox, x_left + 80, span_y + 74);
    b.place(EditorWidget::BlendLabel, x_left + 80, span_y + 44);

    // Fin height, from the root to the tip of the fin's quarter-chord line:
    // the line on one side of the centre line, the box on the other.
    const aircraft::TailPlanform fin_plan = aircraft::fin_planform(spec);
    const Vec fin_root = fin_plan.root_quarter_chord;
    const std::optional<QPoint> fin_top = project(
        fin_root + Vec(0.0, fin_plan.span_m, fin_plan.span_m * std::tan(radians(fin_plan.sweep_deg))));
    const std::optional<QPoint> fin_base = project(fin_root);
    if (fin_top && fin_base) {
        const int fx = root->x() + 80 * iside;
        b.dim({fx, fin_base->y()}, {fx, fin_top->y()});
        const int fin_x = std::min(std::max(fx - 160 * iside, 120), std::max(width - 120, 120));
        const int fin_y = std::max(fin_top->y() - 78, 60);
        b.leader({fx, fin_top->y()}, {fin_x, fin_y + 22});
        b.place(EditorWidget::FinBox, fin_x, fin_y);
        b.place(EditorWidget::FinLabel, fin_x, fin_y - 32);
    }

    // Horizontal-tail span, below the tail: its root quarter chord moved out
    // to the tips, level with the root.
    const aircraft::TailPlanform tail_plan = aircraft::h_tail_planform(spec);
    const double t_half = tail_plan.span_m * 0.5;
    const std::optional<QPoint> p_t1 = project(tail_plan.root_quarter_chord + Vec(-t_half, 0.0, 0.0));
    const std::optional<QPoint> p_t2 = project(tail_plan.root_quarter_chord + Vec(t_half, 0.0, 0.0));
    if (p_t1 && p_t2) {
        const int ty = std::max(p_t1->y(), p_t2->y()) + 40;
        b.dim({p_t1->x(), ty}, {p_t2->x(), ty});
        b.place(EditorWidget::TailSpanBox2, mid(p_t1->x(), p_t2->x()), ty + 16);
        b.place(EditorWidget::TailSpanLabel2, mid(p_t1->x(), p_t2->x()), ty + 48);
    }

    // Root airfoil selector: above the span line, else below it.
    const std::optional<QPoint> anchor = project(aircraft::wing_front(spec, 0.86 * side));
    if (!anchor) return out;
    const QPoint candidates[] = {{anchor->x() - 24, span_y - 72}, {anchor->x() - 60, span_y + 52}};
    QPoint chosen;
    for (const QPoint& candidate : candidates) {
        chosen = QPoint(std::min(std::max(candidate.x(), 130), width - 260), std::min(candidate.y(), height - 26));
        const QPointF combo(chosen.x() + 110, chosen.y());
        const QPointF label(chosen.x() + 40, chosen.y() - 24);
        const bool taken = overlaps && overlaps(out, combo, label);
        b.place(EditorWidget::AirfoilCombo, combo.x(), combo.y());
        b.place(EditorWidget::AirfoilLabel, label.x(), label.y());
        if (!taken) break;
    }
    b.leader(*anchor, chosen);
    return out;
}

OverlayLayout layout_hang_plan(const Projection& project, const aircraft::AircraftSpec& spec, QSize overlay,
                               int rows) {
    OverlayLayout out;
    Builder b(out);
    const double width = overlay.width();
    const int height = overlay.height();
    const std::vector<aircraft::PlanformSection> stations = spec.planform_sections();
    const std::optional<QPoint> left_tip = project(aircraft::wing_points(spec, -1.0).first);
    const std::optional<QPoint> right_tip = project(aircraft::wing_points(spec, 1.0).first);
    const auto [root_le_point, root_te_point] = aircraft::wing_points(spec, 0.0);
    const std::optional<QPoint> root_le = project(root_le_point);
    const std::optional<QPoint> root_te = project(root_te_point);
    if (!left_tip || !right_tip || !root_le || !root_te) return out;

    const double right_sign = right_tip->x() >= left_tip->x() ? 1.0 : -1.0;
    const int x_left = std::min(left_tip->x(), right_tip->x());
    const int x_right = std::max(left_tip->x(), right_tip->x());
    const int span_y = std::min(std::max(root_le->y(), root_te->y()) + 150, height - 58);
    b.dim({x_left, span_y}, {x_right, span_y});
    b.place(EditorWidget::SpanBox, mid(x_left, x_right), span_y + 18);
    b.place(EditorWidget::SpanLabel, mid(x_left, x_right), span_y - 18);

    // Chords on the right-hand wing, their boxes in a column beside it.
    const int n = static_cast<int>(stations.size());
    for (int i = 0; i < n && i < rows; ++i) {
        const auto [le, te] = aircraft::wing_points(spec, stations[static_cast<size_t>(i)].s * right_sign);
        const std::optional<QPoint> p_le = project(le);
        const std::optional<QPoint> p_te = project(te);
        if (!p_le || !p_te) continue;
        b.dim(*p_le, *p_te);
        const QPoint anchor(mid(p_le->x(), p_te->x()), mid(p_le->y(), p_te->y()));
        const double box_x = std::min(std::max(x_right + 118.0, 0.72 * width), width - 150.0);
        const int box_y = std::min(92 + 112 * i, height - 76);
        b.leader(anchor, {static_cast<int>(box_x), box_y});
        b.place_row(EditorWidget::RowMinus, i, box_x - 84, box_y);
        b.place_row(EditorWidget::RowChord, i, box_x, box_y);
        b.place_row(EditorWidget::RowPlus, i, box_x + 84, box_y);
        b.place_row(EditorWidget::RowChordLabel, i, box_x, box_y - 34);
    }

    // Panel airfoils on the left-hand wing, in a column beside that.
    const int panels = std::max(n - 1, 0);
    for (int j = 0; j < panels && j < rows; ++j) {
        const double position =
            (stations[static_cast<size_t>(j)].s + stations[static_cast<size_t>(j) + 1].s) * 0.5;
        const auto [le, te] = aircraft::wing_points(spec, -position * right_sign);
        const std::optional<QPoint> anchor = project((le + te) * 0.5);
        if (!anchor) continue;
        const double box_x = std::max(std::min(x_left - 118.0, 0.28 * width), 132.0);
        const int box_y = std::min(104 + 128 * j, height - 54);
        b.leader(*anchor, {static_cast<int>(box_x), box_y});
        b.place_row(EditorWidget::RowFoil, j, box_x, box_y);
        b.place_row(EditorWidget::RowFoilLabel, j, box_x, box_y - 28, true,
                    QStringLiteral("左翼 %1 区間の翼型").arg(j + 1));
    }
    return out;
}

}  // namespace halvane
