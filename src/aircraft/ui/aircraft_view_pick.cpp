// Part picking and hover of the aircraft view, and its part and propeller
// menus with the part colour chooser.
#include <QColorDialog>
#include <QMenu>
#include <cmath>
#include <limits>

#include "aircraft/ui/aircraft_view.h"
#include "common/ui/language_manager.h"
#include "geometry3d/view_math.h"

namespace halvane {

namespace {

// The entry that opens the airframe's dialog: the label is the user's, the
// words after it follow the language.
QAction* airframe_edit_action(QMenu& menu, const std::string& label) {
    QAction* action =
        menu.addAction(LanguageManager::user_text_then(QString::fromStdString(label), QStringLiteral("の諸元を編集...")));
    LanguageManager::keep_user_text(action);
    return action;
}

}  // namespace

// ---------------------------------------------------------------- picking

const OrderedMap<std::string, PickFaces>& AircraftGLWidget::_pick_faces_of_parts() const {
    if (_pick_faces_serial == _panel_serial) return _pick_faces;
    OrderedMap<std::string, PickFaces> table;
    const std::vector<std::string>& skip = PICK_SKIP_PARTS();
    for (const auto& [name, part] : parts) {
        if (std::find(skip.begin(), skip.end(), name) != skip.end()) continue;
        const Eigen::Index n_quads = static_cast<Eigen::Index>(part.quads.size());
        const Eigen::Index n_tris = static_cast<Eigen::Index>(part.tris.size());
        if (n_quads == 0 && n_tris == 0) continue;
        PickFaces faces;
        faces.vertices = part.vertices;
        faces.triangles.resize(2 * n_quads + n_tris, 3);
        // Every quad (a, b, c, d) as (a, b, c) and (a, c, d): first halves,
        // then second halves, then the part's own triangles.
        for (Eigen::Index q = 0; q < n_quads; ++q) {
            const Quad& quad = part.quads[static_cast<size_t>(q)];
            faces.triangles.row(q) << quad[0], quad[1], quad[2];
            faces.triangles.row(n_quads + q) << quad[0], quad[2], quad[3];
        }
        for (Eigen::Index t = 0; t < n_tris; ++t) {
            const Tri& tri = part.tris[static_cast<size_t>(t)];
            faces.triangles.row(2 * n_quads + t) << tri[0], tri[1], tri[2];
        }
        table.insert_or_assign(name, std::move(faces));
    }
    _pick_faces = std::move(table);
    _pick_faces_serial = _panel_serial;
    return _pick_faces;
}

std::optional<double> AircraftGLWidget::_ray_faces_distance(const Eigen::Vector3d& origin,
                                                            const Eigen::Vector3d& direction, const PickFaces& faces) {
    std::optional<double> best;
    const Eigen::Index n_vertices = faces.vertices.rows();
    for (Eigen::Index i = 0; i < faces.triangles.rows(); ++i) {
        const std::int64_t i0 = faces.triangles(i, 0), i1 = faces.triangles(i, 1), i2 = faces.triangles(i, 2);
        if (i0 < 0 || i1 < 0 || i2 < 0 || i0 >= n_vertices || i1 >= n_vertices || i2 >= n_vertices) continue;
        const Eigen::Vector3d p0 = faces.vertices.row(i0).transpose();
        const Eigen::Vector3d e1 = faces.vertices.row(i1).transpose() - p0;
        const Eigen::Vector3d e2 = faces.vertices.row(i2).transpose() - p0;
        const Eigen::Vector3d p = direction.cross(e2);
        const double det = e1.dot(p);
        if (!(std::abs(det) > 1e-12)) continue;
        const double inv = 1.0 / det;
        const Eigen::Vector3d s = origin - p0;
        const double u = s.dot(p) * inv;
        const Eigen::Vector3d q = s.cross(e1);
        const double v = direction.dot(q) * inv;
        const double t = e2.dot(q) * inv;
        if (u >= 0.0 && u <= 1.0 && v >= 0.0 && u + v <= 1.0 && t > 0.0 && std::isfinite(t)) {
            if (!best || t < *best) best = t;
        }
    }
    return best;
}

std::optional<double> AircraftGLWidget::_ray_triangle_distance(const Eigen::Vector3d& origin,
                                                               const Eigen::Vector3d& direction,
                                                               const Eigen::Vector3d& first,
                                                               const Eigen::Vector3d& second,
                                                               const Eigen::Vector3d& third) {
    const Eigen::Vector3d e1 = second - first;
    const Eigen::Vector3d e2 = third - first;
    const Eigen::Vector3d h = direction.cross(e2);
    const double a = e1.dot(h);
    if (std::abs(a) < 1e-10) return std::nullopt;
    const double f = 1.0 / a;
    const Eigen::Vector3d s = origin - first;
    const double u = f * s.dot(h);
    if (u < 0.0 || u > 1.0) return std::nullopt;
    const Eigen::Vector3d q = s.cross(e1);
    const double v = f * direction.dot(q);
    if (v < 0.0 || u + v > 1.0) return std::nullopt;
    const double t = f * e2.dot(q);
    if (t > 0.0) return t;
    return std::nullopt;
}

std::optional<std::string> AircraftGLWidget::_pick_part_at(double mx, double my) const {
    const PickRay ray = _unspun_pick_ray(mx, my);
    const OrderedMap<std::string, PickFaces>& table = _pick_faces_of_parts();
    std::optional<std::string> best;
    double best_t = 0.0;
    for (const auto& [name, faces] : table) {
        if (hidden_parts.count(name)) continue;
        auto bounds = part_bounds.find(name);
        if (bounds != part_bounds.end() &&
            !ray_intersects_aabb(ray.origin, ray.direction, bounds->second.min, bounds->second.max)) {
            continue;
        }
        const std::optional<double> t = _ray_faces_distance(ray.origin, ray.direction, faces);
        if (t && (!best || *t < best_t)) {
            best = name;
            best_t = *t;
        }
    }
    return best;
}

std::optional<PickResult> AircraftGLWidget::_pick_blade(double mx, double my) const {
    const std::optional<std::string> name = _pick_part_at(mx, my);
    if (!name) return std::nullopt;
    return PickResult{*name, 0.0};
}

void AircraftGLWidget::_update_hover_part(double mx, double my) {
    const std::optional<std::string> candidate = planform_active() ? std::nullopt : _pick_part_at(mx, my);
    if (candidate == hover_part) return;
    hover_part = candidate;
    if (candidate) report_status(part_label(*candidate) + QStringLiteral("（右クリックで色・表示を調整）"));
    update();
}

// ------------------------------------------------------------------ menus

void AircraftGLWidget::show_part_menu(double mx, double my, const QPoint& global_pos) {
    const std::optional<std::string> picked = _pick_part_at(mx, my);
    if (!picked) {
        show_propeller_menu(global_pos);
        return;
    }
    const std::string name = *picked;
    hover_part = name;
    update();
    const QString label = part_label(name);
    const bool panel_mode = panel_display;
    const QString target = panel_mode ? QStringLiteral("線") : QStringLiteral("色");

    QMenu menu(this);
    QAction* title = menu.addAction(label);
    title->setEnabled(false);
    menu.addSeparator();
    std::vector<std::pair<QAction*, std::pair<QString, Rgb>>> presets;
    QAction* act_other = nullptr;
    QAction* act_colour = nullptr;
    if (panel_mode) {
        QMenu* lines = menu.addMenu(QStringLiteral("線の色"));
        for (const auto& preset : PANEL_LINE_PRESETS()) presets.push_back({lines->addAction(preset.first), preset});
        lines->addSeparator();
        act_other = lines->addAction(QStringLiteral("その他の色..."));
    } else {
        act_colour = menu.addAction(QStringLiteral("色を変更..."));
    }
    QAction* act_reset = menu.addAction(target + QStringLiteral("の色を既定に戻す"));
    act_reset->setEnabled(panel_mode ? panel_line_colors.contains(name) : part_colors.contains(name));
    menu.addSeparator();
    QAction* act_dimension = nullptr;
    DrawingView dimension_mode = DrawingView::Plan;
    for (const auto& [part, entry] : PART_EDIT_MODES()) {
        if (part == name && supports_dimension_mode(entry.first)) {
            act_dimension = menu.addAction(entry.second);
            dimension_mode = entry.first;
        }
    }
    QAction* act_propeller = nullptr;
    if (airframe.has_propeller && std::find(_prop_names.begin(), _prop_names.end(), name) != _prop_names.end()) {
        act_propeller = menu.addAction(QStringLiteral("プロペラ諸元を編集..."));
    }
    QAction* act_airframe = airframe_edit_action(menu, airframe.label);
    menu.addSeparator();
    QAction* act_hide = menu.addAction(label + QStringLiteral("を隠す"));
    QAction* act_show_all = menu.addAction(QStringLiteral("隠したパートをすべて表示"));
    act_show_all->setEnabled(!hidden_parts.empty());

    QAction* chosen = menu.exec(global_pos);
    if (!chosen) return;
    for (const auto& [action, preset] : presets) {
        if (chosen == action) {
            set_panel_line_color(name, preset.second);
            report_status(label + QStringLiteral("の網目の線を") + preset.first + QStringLiteral("にしました"));
            return;
        }
    }
    if (chosen == act_other || chosen == act_colour) {
        _choose_part_color(name);
    } else if (chosen == act_reset) {
        if (panel_mode) {
            set_panel_line_color(name, std::nullopt);
        } else {
            set_part_color(name, std::nullopt);
        }
        report_status(label + QStringLiteral("の") + target + QStringLiteral("の色を既定に戻しました"));
    } else if (chosen == act_dimension) {
        apply_planform_mode(true, dimension_mode);
    } else if (chosen == act_propeller) {
        edit_propeller_spec();
    } else if (chosen == act_airframe) {
        edit_airframe();
    } else if (chosen == act_hide) {
        set_part_hidden(name, true);
        hover_part.reset();
        report_status(label + QStringLiteral("を隠しました（右クリック →「隠したパートをすべて表示」で戻ります）"));
    } else if (chosen == act_show_all) {
        hidden_parts.clear();
        update();
        report_status(QStringLiteral("隠したパートをすべて表示しました"));
    }
}

void AircraftGLWidget::_choose_part_color(const std::string& name) {
    const bool panel_mode = panel_display;
    Rgb current;
    QString object;
    if (panel_mode) {
        auto it = panel_line_colors.find(name);
        current = it != panel_line_colors.end() ? it->second : PANEL_LINE_COLOR;
        object = QStringLiteral("網目の線");
    } else {
        auto it = parts.find(name);
        if (it == parts.end()) return;
        current = it->second.color;
        object = QStringLiteral("面");
    }
    auto clamp01 = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; };
    const QColor initial = QColor::fromRgbF(static_cast<float>(clamp01(current[0])),
                                            static_cast<float>(clamp01(current[1])),
                                            static_cast<float>(clamp01(current[2])));
    const QColor chosen =
        QColorDialog::getColor(initial, this, part_label(name) + QStringLiteral("の") + object + QStringLiteral("の色"));
    if (!chosen.isValid()) return;
    const Rgb rgb{chosen.redF(), chosen.greenF(), chosen.blueF()};
    if (panel_mode) {
        set_panel_line_color(name, rgb);
    } else {
        set_part_color(name, rgb);
    }
    const QString hex = QStringLiteral("#%1%2%3")
                            .arg(chosen.red(), 2, 16, QLatin1Char('0'))
                            .arg(chosen.green(), 2, 16, QLatin1Char('0'))
                            .arg(chosen.blue(), 2, 16, QLatin1Char('0'))
                            .toUpper();
    report_status(part_label(name) + QStringLiteral("の") + object + QStringLiteral("の色を ") + hex +
                  QStringLiteral(" にしました"));
}

void AircraftGLWidget::show_propeller_menu(const QPoint& global_pos) {
    QMenu menu(this);
    QAction* act_airframe = airframe_edit_action(menu, airframe.label);
    QAction* act_propeller = nullptr;
    if (airframe.has_propeller) act_propeller = menu.addAction(QStringLiteral("プロペラ諸元を編集..."));
    menu.addSeparator();
    QAction* act_spin = nullptr;
    if (airframe.has_propeller) {
        act_spin = menu.addAction(spin_enabled ? QStringLiteral("プロペラの回転を停止") : QStringLiteral("プロペラを回す"));
    }
    QAction* act_reset = menu.addAction(QStringLiteral("既定の諸元に戻す"));
    QAction* chosen = menu.exec(global_pos);
    if (!chosen) return;
    if (chosen == act_airframe) {
        edit_airframe();
    } else if (chosen == act_propeller) {
        edit_propeller_spec();
    } else if (chosen == act_spin) {
        toggle_spin();
    } else if (chosen == act_reset) {
        reset_spec();
    }
}

}  // namespace halvane
