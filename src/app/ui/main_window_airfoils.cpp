// The airfoil menu: which parts of the model on screen take a catalogue
// airfoil in each mode, reading and writing one part's airfoil in the view's
// description, the reset to the built-in section, the summary box, the
// take-over of the airfoil selected in the airfoil mode, and the choice
// dialogs for the tail, the wing (root and one airfoil per planform section)
// and the blade (whole propeller and one airfoil per station interval).
#include <QAction>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>

#include <algorithm>

#include "app/mode_entries.h"
#include "app/ui/halvane_main_window.h"
#include "common/number_text.h"
#include "common/ui/language_manager.h"
#include "common/ui/qt_tr.h"
#include "propeller/ui/propeller_view.h"

namespace halvane {

namespace {

const QString BUILTIN = QStringLiteral("内蔵翼型");
const QString SCALE_TO_SPEC = QStringLiteral("翼厚・キャンバーを諸元の値に合わせる");

QString part_name(const std::string& key) {
    if (key == "prop") return QStringLiteral("プロペラのブレード");
    if (key == "wing") return QStringLiteral("主翼");
    return QStringLiteral("尾翼");
}

QString two_decimals(double value) { return QString::fromStdString(format_fixed(value, 2)); }

// "Section k  a–b<unit>" / "第k区間  a～b<unit>" of a section or interval;
// `prefix` stands before the values ("r/R " for the blade).
QString section_label(size_t k, double start, double end, const QString& prefix, const QString& unit) {
    if (is_english()) {
        return QStringLiteral("Section %1  %2%3–%4%5").arg(k).arg(prefix, two_decimals(start), two_decimals(end), unit);
    }
    return QStringLiteral("第%1区間  %2%3～%4%5").arg(k).arg(prefix, two_decimals(start), two_decimals(end), unit);
}

}  // namespace

HalvaneMainWindow::AirfoilTargets HalvaneMainWindow::_airfoil_targets() const {
    switch (mode) {
        case AppMode::Propeller:
            return {{"prop", glwidget}};
        case AppMode::GliderModel:
            return {{"wing", glider_model}, {"tail", glider_model}};
        case AppMode::HpaModel:
            return {{"wing", hpa_model}, {"tail", hpa_model}, {"prop", hpa_model}};
        default:
            return {};
    }
}

aircraft::AircraftSpec* HalvaneMainWindow::_airframe_of(PropellerGLWidget& view) const {
    const auto& airframe = registry_.aircraft_view_operations.airframe;
    return airframe ? airframe(view) : nullptr;
}

void HalvaneMainWindow::_update_airfoil_menu(AppMode /*for_mode*/) {
    if (_airfoil_actions.empty()) return;
    const AirfoilTargets targets = _airfoil_targets();
    auto has = [&targets](const std::string& key) {
        return std::any_of(targets.begin(), targets.end(), [&key](const auto& target) { return target.first == key; });
    };
    for (const char* key : {"prop", "wing", "tail"}) _airfoil_actions.at(key)->setEnabled(has(key));
    const AirfoilPickers& pickers = registry_.airfoil_pickers;
    _airfoil_actions.at("use")->setEnabled(!targets.empty() && pickers.available && pickers.available() &&
                                           _mode_widgets->contains(AppMode::Airfoil));
    _airfoil_actions.at("reset")->setEnabled(!targets.empty());
    if (menu_airfoil) menu_airfoil->menuAction()->setEnabled(mode_entries(mode).airfoil_menu);
}

std::optional<std::pair<int64_t, bool>> HalvaneMainWindow::_airfoil_current(const std::string& key,
                                                                           PropellerGLWidget& view) const {
    if (key == "prop") return std::make_pair(int64_t{view.spec.airfoil_id}, view.spec.airfoil_scale);
    const aircraft::AircraftSpec* airframe = _airframe_of(view);
    if (!airframe) return std::nullopt;
    const int id = key == "wing" ? airframe->wing_airfoil_id : airframe->tail_airfoil_id;
    return std::make_pair(int64_t{id}, airframe->airfoil_scale);
}

void HalvaneMainWindow::_airfoil_apply(const std::string& key, PropellerGLWidget& view, int64_t id, const QString& name,
                                       bool scale) {
    const std::string text = name.toStdString();
    if (key == "prop") {
        view.spec.airfoil_id = static_cast<int>(id);
        view.spec.airfoil_name = text;
        view.spec.airfoil_scale = scale;
    } else if (aircraft::AircraftSpec* airframe = _airframe_of(view)) {
        // The wing and the tail share one scale flag.
        (key == "wing" ? airframe->wing_airfoil_id : airframe->tail_airfoil_id) = static_cast<int>(id);
        (key == "wing" ? airframe->wing_airfoil_name : airframe->tail_airfoil_name) = text;
        airframe->airfoil_scale = scale;
    } else {
        return;
    }
    view.rebuild_model();
    // An open dimension editor shows the airfoil as set, not the one before.
    view.refresh_planform();
    _refresh_ui_state();
    // A catalogue name is shown as stored; the built-in section's is ours.
    _show_status_message(part_name(key) + QStringLiteral("の翼型を「") +
                         (id != 0 ? LanguageManager::user_part(name) : BUILTIN) +
                         QStringLiteral("」にしました"));
}

void HalvaneMainWindow::_reset_airfoil() {
    // The open editor is written anew: a number typed there and not yet
    // entered is taken in first, and one its box cannot read is told.
    for (const auto& [key, view] : _airfoil_targets()) {
        if (!_typed_numbers_read({view})) return;
    }
    // The per-section airfoils of a multi-stage wing or a station table stay.
    for (const auto& [key, view] : _airfoil_targets()) _airfoil_apply(key, *view, 0, QString(), false);
}

std::vector<HalvaneMainWindow::AirfoilRow> HalvaneMainWindow::_airfoil_summary() const {
    const auto& name_of = registry_.airfoil_pickers.name_of;
    auto name = [&name_of](int64_t id) { return name_of ? name_of(id, BUILTIN) : (id != 0 ? QString::number(id) : BUILTIN); };
    std::vector<AirfoilRow> rows;
    if (mode == AppMode::Propeller) {
        const auto& spec = glwidget->spec;
        rows.push_back({QStringLiteral("ブレード"), name(spec.airfoil_id), spec.airfoil_scale && spec.airfoil_id != 0});
        return rows;
    }
    PropellerGLWidget* view = _aircraft_model_view(mode);
    const aircraft::AircraftSpec* airframe = view ? _airframe_of(*view) : nullptr;
    if (!airframe) return rows;
    rows.push_back({QStringLiteral("主翼"), name(airframe->wing_airfoil_id),
                    airframe->airfoil_scale && airframe->wing_airfoil_id != 0});
    rows.push_back({QStringLiteral("尾翼"), name(airframe->tail_airfoil_id),
                    airframe->airfoil_scale && airframe->tail_airfoil_id != 0});
    if (mode == AppMode::HpaModel) {
        const auto& spec = view->spec;
        rows.push_back(
            {QStringLiteral("機首プロペラ"), name(spec.airfoil_id), spec.airfoil_scale && spec.airfoil_id != 0});
    }
    return rows;
}

void HalvaneMainWindow::_show_airfoil_info() {
    QStringList lines;
    for (const AirfoilRow& row : _airfoil_summary()) {
        // A catalogue name is shown as stored; the built-in section's is ours.
        const QString name = row.name == BUILTIN ? row.name : LanguageManager::user_part(row.name);
        lines << row.label + QStringLiteral(": ") + name + (row.scaled ? QStringLiteral("  (諸元に合わせる)") : QString());
    }
    _inform(QStringLiteral("いま使っている翼型"),
            lines.isEmpty() ? QStringLiteral("翼型を差し替えられるモードではありません。") : lines.join(QLatin1Char('\n')));
}

std::optional<QString> HalvaneMainWindow::_ask_item(const QString& title, const QString& label,
                                                    const QStringList& items) {
    // The question comes composed in the language on screen with the
    // catalogue's name as stored ("Where should "翼型  八号" be used?"):
    // translated again, the name's Japanese would read "Details".
    QInputDialog dialog(this);
    dialog.setWindowTitle(halvane::tr(title));
    dialog.setLabelText(label);
    dialog.setComboBoxItems(items);
    dialog.setComboBoxEditable(false);
    for (QLabel* text : dialog.findChildren<QLabel*>()) LanguageManager::keep_user_text(text);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.textValue();
}

void HalvaneMainWindow::_apply_selected_airfoil() {
    const AirfoilTargets targets = _airfoil_targets();
    const std::optional<CatalogueAirfoil> selected =
        airfoil_page.selected_airfoil ? airfoil_page.selected_airfoil() : std::nullopt;
    if (targets.empty() || !airfoil_page.widget || !selected) {
        _inform(QStringLiteral("翼型の適用"), QStringLiteral("airfoil解析モード(Ctrl+1)で翼型を選んでから実行してください。"));
        return;
    }
    // The candidates in the order wing, tail, blade.
    std::vector<std::pair<std::string, PropellerGLWidget*>> candidates;
    for (const char* key : {"wing", "tail", "prop"}) {
        for (const auto& [target, view] : targets) {
            if (target == key) candidates.emplace_back(target, view);
        }
    }
    size_t index = 0;
    if (candidates.size() > 1) {
        QStringList names;
        for (const auto& candidate : candidates) names << halvane::tr(part_name(candidate.first));
        // The question in the language on screen; the name is data.
        const QString question = is_english() ? QStringLiteral("Where should \"%1\" be used?").arg(selected->name)
                                              : QStringLiteral("「%1」をどこに使いますか?").arg(selected->name);
        const std::optional<QString> chosen = _ask_item(QStringLiteral("翼型の適用"), question, names);
        if (!chosen) return;
        index = static_cast<size_t>(std::max<qsizetype>(0, names.indexOf(*chosen)));
    }
    const auto& [key, view] = candidates[index];
    if (!_typed_numbers_read({view})) return;  // as for the wing's stations
    const auto current = _airfoil_current(key, *view);
    _airfoil_apply(key, *view, selected->id, selected->name, current ? current->second : false);
}

void HalvaneMainWindow::_choose_airfoil(const std::string& key) {
    PropellerGLWidget* view = nullptr;
    for (const auto& [target, target_view] : _airfoil_targets()) {
        if (target == key) view = target_view;
    }
    if (!view) return;
    const AirfoilPickers& pickers = registry_.airfoil_pickers;
    if (!pickers.available || !pickers.available()) {
        _inform(QStringLiteral("翼型データベース"), QStringLiteral("翼型データベース(airfoil_database)が見つかりません。"));
        return;
    }
    const auto current = _airfoil_current(key, *view);
    if (!current) return;
    const auto [id, scale] = *current;
    if (key == "wing") {
        _choose_wing_airfoils(*view, scale);
    } else if (key == "prop") {
        _choose_propeller_airfoils(*view, QStringLiteral("プロペラ ブレードの翼型"), scale,
                                   QStringLiteral("翼厚・キャンバーを諸元の分布(根元→翼端)に合わせる"));
    } else {
        if (!pickers.pick_one) return;
        if (!_typed_numbers_read({view})) return;  // as for the wing's stations
        const auto picked = pickers.pick_one(this, QStringLiteral("尾翼の翼型"), id, scale, SCALE_TO_SPEC);
        if (!picked) return;
        _airfoil_apply(key, *view, picked->first.id, picked->first.name, picked->second);
    }
}

QString HalvaneMainWindow::_section_airfoil_name(int64_t id) const {
    const auto& name_of = registry_.airfoil_pickers.name_of;
    return name_of ? name_of(id, QString()) : QString();
}

void HalvaneMainWindow::_choose_wing_airfoils(PropellerGLWidget& view, bool scale) {
    aircraft::AircraftSpec* airframe = _airframe_of(view);
    const auto& pick = registry_.airfoil_pickers.pick_sections;
    if (!airframe || !pick) return;
    // The stations below are copied before the choice and written back with
    // it, and the open editor is written anew: a number typed there and not
    // yet entered is taken in first, and one its box cannot read is told.
    if (!_typed_numbers_read({&view})) return;
    std::vector<aircraft::PlanformStation> stations = airframe->planform_stations();
    const double half_span = std::max(airframe->span_m * 0.5, 1e-06);
    std::vector<AirfoilTab> tabs{{is_english() ? QStringLiteral("Wing Root") : QStringLiteral("翼根（基準翼型）"),
                                  airframe->wing_airfoil_id, QString::fromStdString(airframe->wing_airfoil_name)}};
    for (size_t k = 1; k < stations.size(); ++k) {
        const int64_t id = stations[k - 1].airfoil_id;
        tabs.push_back({section_label(k, stations[k - 1].s * half_span, stations[k].s * half_span, QString(),
                                      QStringLiteral(" m")),
                        id, _section_airfoil_name(id)});
    }
    const auto picked = pick(this, QStringLiteral("主翼・多段平面形の翼型"), tabs, scale, SCALE_TO_SPEC, std::nullopt);
    if (!picked) return;
    const auto& [choices, new_scale] = *picked;
    if (choices.empty()) return;
    airframe->wing_airfoil_id = static_cast<int>(choices[0].id);
    airframe->wing_airfoil_name = choices[0].name.toStdString();
    for (size_t i = 1; i < choices.size() && i <= stations.size(); ++i) {
        stations[i - 1].airfoil_id = static_cast<int>(choices[i].id);
    }
    airframe->set_planform_sections(stations);
    airframe->airfoil_scale = new_scale;
    view.rebuild_model();
    view.refresh_planform();
    _refresh_ui_state();
    _show_status_message(QStringLiteral("主翼の翼根と%1区間の翼型を更新しました").arg(choices.size() - 1));
}

void HalvaneMainWindow::_choose_propeller_airfoils(PropellerGLWidget& view, const QString& title, bool scale,
                                                   const QString& scale_label) {
    const auto& pick = registry_.airfoil_pickers.pick_sections;
    if (!pick) return;
    if (!_typed_numbers_read({&view})) return;  // as for the wing's stations
    geometry::PropellerSpec& spec = view.spec;
    const bool had_table = !spec.blade_table().empty();
    // The stations of the present blade, seeded on a copy: the description
    // on screen changes only when the user confirms.
    geometry::PropellerSpec copy = spec;
    const geometry::BladeTable rows = geometry::seed_blade_table(copy);
    std::vector<AirfoilTab> tabs{{is_english() ? QStringLiteral("Whole Propeller") : QStringLiteral("プロペラ全体（基準翼型）"),
                                  spec.airfoil_id, QString::fromStdString(spec.airfoil_name)}};
    for (size_t k = 1; k < rows.size(); ++k) {
        const int64_t id = rows[k - 1].airfoil_id;
        tabs.push_back({section_label(k, rows[k - 1].rr, rows[k].rr, QStringLiteral("r/R "), QString()), id,
                        _section_airfoil_name(id)});
    }
    const auto picked = pick(this, title, tabs, scale, scale_label,
                             std::make_pair(QStringLiteral("プロペラ全体の翼型に従う"),
                                            QStringLiteral("Follow Whole-Propeller Airfoil")));
    if (!picked) return;
    const auto& [choices, new_scale] = *picked;
    if (choices.empty()) return;
    spec.airfoil_id = static_cast<int>(choices[0].id);
    spec.airfoil_name = choices[0].name.toStdString();
    spec.airfoil_scale = new_scale;
    const bool any_section = std::any_of(choices.begin() + 1, choices.end(), [](const auto& c) { return c.id != 0; });
    if (had_table || any_section) {
        geometry::BladeTable table = rows;
        for (size_t i = 1; i < choices.size() && i <= table.size(); ++i) {
            table[i - 1].airfoil_id = static_cast<int>(choices[i].id);
        }
        spec.set_blade_table(table);
    }
    view.rebuild_model();
    view.refresh_planform();
    _refresh_ui_state();
    _show_status_message(QStringLiteral("プロペラ全体と%1区間の翼型を更新しました").arg(choices.size() - 1));
}

}  // namespace halvane
