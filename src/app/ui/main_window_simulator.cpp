// The main window's side of the flight simulator: the flight-engine
// selector, loading airframes and propellers into the simulator, storing
// every finished flight in the flight-record store of its kind, the
// ranking lists, clearing the records and replaying a stored flight.
//
// The simulator flies its own copies of the airframe and the propeller: what
// is loaded into it from the dock never changes the modelling views, and the
// modelling views' airframes and propeller reach it only when a flight mode
// is entered or the modelled aircraft is loaded again.
#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

#include "app/halvane_main.h"
#include "app/ui/halvane_main_window.h"
#include "common/error_message.h"
#include "common/log.h"
#include "common/number_text.h"
#include "common/ui/db_panel_base.h"
#include "common/ui/language_manager.h"
#include "common/ui/load_progress.h"
#include "common/ui/logging.h"
#include "common/ui/qt_tr.h"
#include "flight/flight_record.h"
#include "flight/ui/flight_sim_widget.h"
#include "flight/ui/simulation_db_view.h"
#include "propeller/geometry.h"
#include "propeller/ui/propeller_view.h"
#include "common/ui/qt_number_text.h"
#include "common/ui/spin_boxes.h"

namespace halvane {

namespace {


struct EngineButton {
    std::string_view key;
    const char* caption;
    const char* object_name;
    const char* tooltip;
};

// The selector's buttons, left to right.
const EngineButton ENGINE_BUTTONS[] = {
    {flight::FlightModel::ENGINE_GAME6DOF, "6DOFGame", "game6DOFButton", "PhysicsforGameDevelopersクォータニオン"},
    {flight::FlightModel::ENGINE_ZIRI6DOF, "6DOFNLFS", "ziri6DOFButton",
     "6DOFNLFS（ZIRI6 v2.0.0）\n地面効果・風速勾配・横滑り・舵角速度を含む14状態量6自由度モデル"},
    {flight::FlightModel::ENGINE_NONLINEAR_6DOF, "非線形6DOF", "nonlinear6DOFButton",
     "非線形6DOF（非線形weissinger法\\XFOIL）\n多段平面形の各断面を局所Reynolds数でXFOIL事前解析し、"
     "非線形循環反復・断面揚抗力を6自由度剛体へ積分"},
    {flight::FlightModel::ENGINE_6DOF, "6DOF", "zephrim6DOFButton",
     "6DOF（Duvedで解く機械系の運動力学）\n6自由度剛体・主翼/尾翼空力・横滑り・3舵手動操作・4次Runge-Kutta積分"},
    {flight::FlightModel::ENGINE_ZEPHRIM, "3DOF", "zephrim3DOFButton",
     "Zephrim3DOF（Duvedで解く機械系の運動力学）\n縦3自由度剛体・主翼/尾翼空力・下降流遅れ・手動尾翼操作・4次Runge-Kutta積分"},
    {flight::FlightModel::ENGINE_POINT_MASS, "3DOF質点", "flightEngineButton",
     "3DOF質点・準定常空力・サブステップEuler積分\nバンク旋回対応3DOF質点モデル／姿勢指定型3DOFモデル"},
};

constexpr const char* SELECTOR_STYLE =
    "QPushButton { padding: 2px 10px; font-weight: bold; }QPushButton:checked { background: #285f9e; color: white; "
    "border: 1px solid #174a80; border-radius: 3px; }";

constexpr const char* REPLAY_TITLE = "記録再生";

// A stored propeller whose design stands past the axis flies as stored,
// under the label of a reversed blade: the load's status line says so, and
// so does the log under the store's name.
QString told_past_the_axis(const geometry::PropellerSpec& propeller, std::string_view store,
                           const QString& source_name) {
    const std::optional<std::string> past = geometry::stored_design_past_the_axis(propeller);
    if (!past) return QString();
    log_message(LogLevel::warning, store, source_name.toStdString() + ": " + *past);
    return QStringLiteral("  ") + QString::fromStdString(*past);
}

}  // namespace

// ------------------------------------------------------------ engine selector

void HalvaneMainWindow::_build_flight_engine_status() {
    flight::FlightSimWidget* sim = sim_widget.simulator;
    QToolBar* display_toolbar = nullptr;
    for (QToolBar* toolbar : findChildren<QToolBar*>()) {
        if (toolbar->objectName() == QLatin1String(DISPLAY_TOOLBAR_NAME)) {
            display_toolbar = toolbar;
            break;
        }
    }
    if (!sim || !display_toolbar || !act_solid) return;

    // Its texts are written in Japanese: the language manager shows them in
    // English and puts them back, which a text translated here would lose.
    flight_engine_status = new QWidget(this);
    auto* rows = new QVBoxLayout(flight_engine_status);
    rows->setContentsMargins(2, 0, 2, 0);
    rows->setSpacing(1);
    auto* engine_row = new QHBoxLayout();
    auto* weight_row = new QHBoxLayout();
    for (QHBoxLayout* row : {engine_row, weight_row}) {
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        rows->addLayout(row);
    }
    flight_engine_group = new QButtonGroup(this);
    flight_engine_group->setExclusive(true);
    for (const EngineButton& entry : ENGINE_BUTTONS) {
        auto* button = new QPushButton(QString::fromUtf8(entry.caption), flight_engine_status);
        button->setObjectName(QString::fromLatin1(entry.object_name));
        button->setCheckable(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setToolTip(QString::fromUtf8(entry.tooltip));
        button->setStyleSheet(QString::fromLatin1(SELECTOR_STYLE));
        button->setChecked(entry.key == flight::FlightModel::ENGINE_POINT_MASS);
        flight_engine_group->addButton(button);
        const std::string key(entry.key);
        connect(button, &QPushButton::clicked, this, [sim, key] { sim->set_flight_engine(key); });
        engine_row->addWidget(button);
        flight_engine_buttons[key] = button;
    }

    const QString speed_tip = QStringLiteral("発進台を離れるときの初速。次の発進から適用します");
    initial_speed_label = new QLabel(QStringLiteral("初速"), flight_engine_status);
    initial_speed_label->setObjectName(QStringLiteral("flightInitialSpeedLabel"));
    initial_speed_label->setToolTip(speed_tip);
    initial_speed_spin = new_number_box(flight_engine_status);
    initial_speed_spin->setObjectName(QStringLiteral("flightInitialSpeedSpin"));
    initial_speed_spin->setRange(2.0, 8.0);
    initial_speed_spin->setDecimals(1);
    initial_speed_spin->setSingleStep(0.5);
    initial_speed_spin->setSuffix(QStringLiteral(" m/s"));
    initial_speed_spin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    initial_speed_spin->setAccelerated(true);
    initial_speed_spin->setKeyboardTracking(false);
    initial_speed_spin->setFixedWidth(92);
    initial_speed_spin->setToolTip(speed_tip);
    initial_speed_spin->setValue(sim->model.spec.launch_speed);
    connect(initial_speed_spin, &QDoubleSpinBox::valueChanged, this,
            [sim](double value) { sim->set_launch_speed(value); });
    engine_row->addWidget(initial_speed_label);
    engine_row->addWidget(initial_speed_spin);

    weight_shift_button = new QPushButton(QStringLiteral("重心移動"), flight_engine_status);
    weight_shift_button->setObjectName(QStringLiteral("hangGliderWeightShiftButton"));
    weight_shift_button->setCheckable(true);
    weight_shift_button->setFocusPolicy(Qt::NoFocus);
    weight_shift_button->setStyleSheet(QString::fromLatin1(SELECTOR_STYLE));
    weight_shift_button->setToolTip(
        QStringLiteral("グライダー重心移動操縦（水平尾翼OFF・垂直尾翼有効）\n↑: パイロット前方移動・プルダウン（増速）\n"
                       "↓: パイロット後方移動・プルアップ（引き起こし）\n←→: 左右重心移動（6DOF系ではロールモーメントへ換算）"));
    connect(weight_shift_button, &QPushButton::clicked, this, [sim](bool on) { sim->set_weight_shift_mode(on); });
    weight_row->addWidget(weight_shift_button);
    _weight_shift_caption = new QLabel(
        QStringLiteral("グライダー: 重心移動操縦（flight dynamics of the hang glider 式18–25・水平尾翼OFF・垂直尾翼ON）"),
        flight_engine_status);
    weight_row->addWidget(_weight_shift_caption);
    weight_row->addStretch(1);

    connect(sim, &flight::FlightSimWidget::flight_engine_changed, this, [this] { _refresh_ui_state(); });
    connect(sim, &flight::FlightSimWidget::weight_shift_changed, this, [this] { _refresh_ui_state(); });

    flight_engine_toolbar_action = display_toolbar->insertWidget(act_solid, flight_engine_status);
    flight_engine_toolbar_action->setVisible(false);
}

void HalvaneMainWindow::_sync_flight_engine_status() {
    flight::FlightSimWidget* sim = sim_widget.simulator;
    if (!sim || !flight_engine_toolbar_action) return;
    const bool flight = mode_in(mode, SIM_MODES);
    flight_engine_toolbar_action->setVisible(flight);
    const std::string shown = sim->pending_flight_engine().value_or(sim->model.engine_kind);
    for (const auto& [key, button] : flight_engine_buttons) {
        if (key == shown && !button->isChecked()) {
            const QSignalBlocker quiet(button);
            button->setChecked(true);
        }
    }
    if (std::abs(initial_speed_spin->value() - sim->model.spec.launch_speed) > 1e-9) {
        const QSignalBlocker quiet(initial_speed_spin);
        initial_speed_spin->setValue(sim->model.spec.launch_speed);
    }
    const bool weight_shift = flight && sim->can_weight_shift();
    const QSignalBlocker quiet(weight_shift_button);
    weight_shift_button->setEnabled(weight_shift);
    // The caption tells of the glider's weight-shift control: shown only where it applies.
    _weight_shift_caption->setVisible(weight_shift);
    weight_shift_button->setChecked(weight_shift && sim->model.weight_shift_enabled);
}

// ------------------------------------------------------- loading aircraft

void HalvaneMainWindow::_reload_airframe() {
    flight::FlightSimWidget* sim = sim_widget.simulator;
    if (!sim) return;
    if (!mode_in(mode, SIM_MODES)) {
        _show_status_message(QStringLiteral("機体の読み込みはフライトシミュレータのモードで行えます"));
        return;
    }
    const bool hpa = mode == AppMode::Hpa;
    PropellerGLWidget* view = hpa ? hpa_model : glider_model;
    const auto& airframe_of = registry_.aircraft_view_operations.airframe;
    const aircraft::AircraftSpec* airframe = view && airframe_of ? airframe_of(*view) : nullptr;
    if (!airframe) return;
    sim->set_aircraft(hpa ? "prop" : "glider", hpa ? _hpa_flight_propeller() : glwidget->spec, *airframe);
    if (sim_db_dock.flight_records) sim_db_dock.flight_records->refresh_analysis_target();
    // The airframe's name as the user gave it (a default name is the
    // program's wording and is translated).
    _show_status_message(LanguageManager::user_part(QString::fromStdString(airframe->label)) +
                         QStringLiteral("を読み込みました (翼幅 ") +
                         fixed_text(airframe->span_m, 1) + QStringLiteral(" m / S=") + fixed_text(airframe->wing_area(), 1) +
                         QStringLiteral(" m² / AR=") + fixed_text(airframe->aspect_ratio(), 1) +
                         QStringLiteral(" / 最良滑空比 ") +
                         QString::fromStdString(format_finite_shown(sim->model.spec.best_glide_ratio(), 1)) +
                         QStringLiteral(")"));
    _refresh_ui_state();
}

void HalvaneMainWindow::_apply_sim_aircraft_from_db(const QString& kind, const aircraft::AircraftSpec& airframe,
                                                    const std::optional<geometry::PropellerSpec>& propeller,
                                                    const QString& source_name,
                                                    const std::function<void(double, const QString&)>& progress) {
    flight::FlightSimWidget* sim = sim_widget.simulator;
    const QString current = mode == AppMode::Hpa ? QStringLiteral("hpa") : QStringLiteral("glider");
    if (!sim || !mode_in(mode, SIM_MODES) || kind != current) return;
    auto report = [&progress](double percent, const QString& message) {
        if (progress) progress(percent, message);
    };
    report(10, QStringLiteral("機体をフライトシミュレータへ読み込んでいます…"));
    // Only the simulator takes the stored aircraft; a row without a
    // propeller keeps the one it flies.
    sim->set_aircraft(kind == QLatin1String("hpa") ? "prop" : "glider", propeller, airframe);
    report(90, QStringLiteral("解析タブの対象機体を更新しています…"));
    if (sim_db_dock.flight_records) sim_db_dock.flight_records->refresh_analysis_target();
    QString told = QStringLiteral("機体DB「") + LanguageManager::user_part(source_name) +
                   QStringLiteral("」をフライトシムへ読み込みました (翼幅 ") + fixed_text(airframe.span_m, 2) +
                   QStringLiteral(" m / AR ") + fixed_text(airframe.aspect_ratio(), 1) + QStringLiteral(")");
    // The nose propeller stored with the airframe flies as stored.
    if (propeller && kind == QLatin1String("hpa")) told += told_past_the_axis(*propeller, "aircraft_db", source_name);
    _show_status_message(told);
    _refresh_ui_state();
    sim->setFocus(Qt::OtherFocusReason);
    report(100, QStringLiteral("読み込み完了"));
}

void HalvaneMainWindow::_apply_sim_propeller_from_db(const geometry::PropellerSpec& propeller,
                                                     const QString& source_name) {
    flight::FlightSimWidget* sim = sim_widget.simulator;
    if (!sim || mode != AppMode::Hpa) return;
    sim->set_aircraft("prop", propeller, sim->airframe);
    QString told = QStringLiteral("プロペラDB「") + LanguageManager::user_part(source_name) +
                   QStringLiteral("」を人力機シムへ読み込みました (") + QString::fromStdString(propeller.label()) +
                   QStringLiteral(")");
    told += told_past_the_axis(propeller, "propeller_db", source_name);
    _show_status_message(told);
    _refresh_ui_state();
    sim->setFocus(Qt::OtherFocusReason);
}

// ------------------------------------------------------------ flight records

void HalvaneMainWindow::_connect_flight_records() {
    SimulationLibraryPanel* panel = sim_db_dock.flight_records;
    flight::FlightSimWidget* sim = sim_widget.simulator;
    if (!panel || !sim) return;
    panel->set_sim_view([sim] { return &sim->airframe; });
    panel->records_changed = [this] { _sync_sim_records(); };
    panel->aircraft_apply_callback = [this](const QString& kind, const aircraft::AircraftSpec& airframe,
                                            const std::optional<geometry::PropellerSpec>& propeller,
                                            const QString& source,
                                            const std::function<void(double, const QString&)>& progress) {
        _apply_sim_aircraft_from_db(kind, airframe, propeller, source, progress);
    };
    panel->propeller_apply_callback = [this](const geometry::PropellerSpec& propeller, const QString& source) {
        _apply_sim_propeller_from_db(propeller, source);
    };
    panel->replay_callback = [this](const QString& kind, int64_t rec_id) { _replay_sim_record(kind, rec_id); };
    _sync_sim_records();
}

QString HalvaneMainWindow::_simulation_db_kind() const {
    const flight::FlightSimWidget* sim = sim_widget.simulator;
    return sim && sim->aircraft == "prop" ? QStringLiteral("hpa") : QStringLiteral("glider");
}

std::optional<int> HalvaneMainWindow::_store_sim_flight(const QString& attempt_name) {
    flight::FlightSimWidget* sim = sim_widget.simulator;
    SimulationLibraryPanel* panel = sim_db_dock.flight_records;
    if (!sim || !panel) return std::nullopt;
    const QString kind = _simulation_db_kind();
    // The flight is held by the panel until its store takes it, after the
    // flights held before it: a store that cannot be opened now (another
    // program holds the file, say) keeps the flight for a later landing.
    panel->held_flights[kind].push_back(
        {attempt_name.toStdString(), flight::flight_outcome(sim->model), sim->airframe,
         kind == QLatin1String("hpa") ? sim->prop_spec : std::nullopt, sim->cfg(), sim->flight_samples()});
    const SimulationLibraryPanel::HeldStored done = panel->store_held_flights(kind);
    const auto held = panel->held_flights.find(kind);
    const size_t still_held = held == panel->held_flights.end() ? 0 : held->second.size();
    // A flight the store refuses for itself is no longer held (it held back
    // the flights after it): the user is told which and why. The store's
    // path in a cause (the user's folders) is shown as it is.
    const QString refused = LanguageManager::with_store_paths(done.refused.join(QStringLiteral(" / ")));
    if (still_held > 0) {
        qCWarning(lc_app).noquote() << done.failure;
        // Said with its cause (a lock, a full disk, a read-only folder), after
        // the landing's own line that follows this call, and kept until the
        // next line: shown at once, it was replaced by the landing's result.
        QString text =
            halvane::tr(QStringLiteral("飛行記録のデータベースに保存できないため、まだ保存していない飛行 %1 件を保持しています。"
                                       "次の着水で改めて保存します"))
                .arg(still_held);
        if (!done.failure.isEmpty()) text += QStringLiteral(" — ") + LanguageManager::with_store_paths(done.failure);
        if (!refused.isEmpty()) text += QStringLiteral(" / ") + refused;
        QTimer::singleShot(0, this, [this, text] { _show_status_message(text); });
    } else if (!refused.isEmpty()) {
        QTimer::singleShot(0, this, [this, refused] { _show_status_message(refused, 15000); });
    } else if (done.ids.size() > 1) {
        _show_status_message(halvane::tr(QStringLiteral("保持していた飛行 %1 件も保存しました")).arg(done.ids.size() - 1), 8000);
    }
    if (done.ids.empty()) return std::nullopt;
    simulation_db::SimulationDB& store = *panel->dbs.at(kind);
    const std::vector<std::string>& notices = done.notices;
    // A source store that could not be read: the flight is stored, but its
    // source name could not be checked, and the user is told so.
    if (!notices.empty()) {
        QStringList texts;
        for (const std::string& notice : notices) texts << QString::fromStdString(notice);
        _show_status_message(texts.join(QStringLiteral(" ")), 8000);
    }
    const int64_t id = done.ids.back();
    // The flight is stored from here on: a list or a ranking that cannot be
    // read back is told as such, never as a failed save.
    const auto unlisted = [this](const std::exception& e) {
        const QString opening = QStringLiteral("飛行は保存しましたが、記録一覧を更新できませんでした: ");
        const QString error = QString::fromStdString(error_message(e));
        qCWarning(lc_app).noquote() << opening + error;
        _show_status_message(opening + LanguageManager::with_store_paths(error), 8000);
    };
    try {
        panel->set_kind(kind);
        panel->record_added(id);
        _sync_sim_records();
    } catch (const std::exception& e) {
        unlisted(e);
    }
    std::optional<int64_t> rank;
    try {
        rank = store.rank_of(id);
    } catch (const std::exception& e) {
        unlisted(e);
    }
    // This flight is still held (an earlier one was stored), or refused (the
    // last id stored is an older one's): no rank for it.
    if (!rank || still_held > 0 || done.newest_refused) return std::nullopt;
    return static_cast<int>(*rank);
}

void HalvaneMainWindow::_sync_sim_records() {
    flight::FlightSimWidget* sim = sim_widget.simulator;
    SimulationLibraryPanel* panel = sim_db_dock.flight_records;
    if (!sim || !panel) return;
    const QString kind = _simulation_db_kind();
    if (panel->kind != kind) panel->set_kind(kind);
    sim->records_by_kind[sim->aircraft] = panel->top_records(12);
    sim->selected_record = -1;
    sim->update_hud_labels();
    sim->update();
}

void HalvaneMainWindow::_clear_records() {
    flight::FlightSimWidget* sim = sim_widget.simulator;
    SimulationLibraryPanel* panel = sim_db_dock.flight_records;
    if (!sim || !panel || !mode_in(mode, SIM_MODES)) return;
    panel->set_kind(mode == AppMode::Hpa ? QStringLiteral("hpa") : QStringLiteral("glider"));
    if (!panel->clear_all()) return;
    _sync_sim_records();
    sim->flight_no = 0;
    _show_status_message(QString::fromStdString(panel->db->filename()) + QStringLiteral(" の飛行記録をクリアしました"));
}

void HalvaneMainWindow::_replay_sim_record(const QString& kind, int64_t rec_id) {
    flight::FlightSimWidget* sim = sim_widget.simulator;
    SimulationLibraryPanel* panel = sim_db_dock.flight_records;
    if (!sim || !panel) return;
    const QString title = QString::fromUtf8(REPLAY_TITLE);
    const auto store_it = panel->dbs.find(kind);
    // A store damaged or replaced since it was opened is told with its path,
    // as the record list tells it.
    const auto unreadable = [&](const std::exception& e) {
        _warn(title, LanguageManager::with_store_paths(store_problem_text(store_it->second->path(), e)));
    };
    std::optional<sqlite::Row> record;
    try {
        if (store_it != panel->dbs.end()) record = store_it->second->get(rec_id);
    } catch (const std::exception& e) {
        unreadable(e);
        return;
    }
    if (!record) {
        _warn(title, QStringLiteral("選択した飛行記録を読み込めませんでした。"));
        return;
    }
    const int64_t sample_count = record->integer("sample_count").value_or(0);
    if (sample_count == 0) {
        _inform(title, QStringLiteral("この記録には再生用の時系列データがありません。\n"
                                      "version-0.05で保存した新しい試技を選んでください。"));
        return;
    }
    const QString attempt = QString::fromStdString(record->text("attempt_name"));
    // Closed whenever the preparation ends, also by a failure.
    std::optional<LoadProgressDialog> progress;
    progress.emplace(this, QStringLiteral("飛行記録の再生準備"),
                     QStringLiteral("「") + LanguageManager::user_part(attempt) + QStringLiteral("」の飛行記録を読み込んでいます…"));
    auto report = [&progress](double percent, const QString& message) {
        progress->show_percent(static_cast<int>(std::clamp(round_half_even(percent), 0.0, 100.0)), message);
    };
    report(5, QStringLiteral("時系列データを読み込んでいます…"));
    std::vector<simulation_db::FlightSample> samples;
    try {
        samples = store_it->second->get_samples(rec_id);
    } catch (const std::exception& e) {
        progress.reset();
        unreadable(e);
        return;
    }
    if (samples.empty()) {
        progress.reset();
        _inform(title, QStringLiteral("再生用時系列データを読み込めませんでした。"));
        return;
    }
    const bool hpa = kind == QLatin1String("hpa");
    report(15, QStringLiteral("シミュレータ画面を準備しています…"));
    set_mode(hpa ? AppMode::Hpa : AppMode::Glider);

    report(30, QStringLiteral("記録時点の機体諸元を復元しています…"));
    const aircraft::AircraftSpec airframe = flight::restore_airframe(
        record->optional_text("aircraft_json"), hpa ? aircraft::human_powered_airframe() : aircraft::glider_airframe());
    std::optional<geometry::PropellerSpec> propeller;
    const std::optional<std::string> propeller_json = record->optional_text("propeller_json");
    if (hpa && propeller_json && !propeller_json->empty())
        propeller = flight::restore_propeller(propeller_json, geometry::default_propeller_spec());
    report(45, QStringLiteral("機体の3D形状を構築しています…"));
    sim->set_aircraft(hpa ? "prop" : "glider", propeller, airframe);

    report(72, QStringLiteral("記録時点の会場条件を復元しています…"));
    flight::FlightSimWidget::FlightConditions recorded;
    recorded.cfg = flight::restore_scene(record->optional_text("scene_json"));
    // A damaged wind (text, an infinity) is not replayed: the present one stays.
    const auto finite_or = [&](const char* column, double present) {
        const std::optional<double> stored = record->real(column);
        return stored && std::isfinite(*stored) ? *stored : present;
    };
    recorded.wind_speed = finite_or("wind_speed_mps", sim->model.wind_speed);
    recorded.wind_dir_deg = finite_or("wind_dir_deg", sim->model.wind_dir_deg);
    const std::string engine = record->optional_text("calculation_engine").value_or("");
    recorded.engine_kind = engine.empty() ? std::string(flight::FlightModel::ENGINE_POINT_MASS) : engine;

    report(88, QStringLiteral("リプレイ時系列を準備しています…"));
    if (!sim->start_recorded_replay(samples, attempt, recorded, record->real("distance_m"))) {
        progress.reset();
        _warn(title, QStringLiteral("飛行記録の再生を開始できませんでした。"));
        return;
    }
    report(95, QStringLiteral("飛行記録一覧を更新しています…"));
    panel->set_kind(kind);
    panel->refresh(rec_id);
    _sim_dock_hidden_by_user = false;
    sim_db_dock.dock->show();
    // What plays: the samples read, and the stored rate while it is a rate
    // (an infinity, text or a rate of zero or less that another program left
    // shows as no number).
    const std::optional<double> rate = record->real("sample_rate_hz");
    const QString rate_text = rate && std::isfinite(*rate) && *rate > 0.0 ? fixed_text(*rate, 1)
                                                                          : QString::fromUtf8(NO_NUMBER_TEXT);
    _show_status_message(panel->header->text() + QStringLiteral(" — 「") + LanguageManager::user_part(attempt) +
                         QStringLiteral("」を再生中 (") + QString::number(samples.size()) + QStringLiteral("サンプル / ") +
                         rate_text + QStringLiteral(" Hz)"));
    _refresh_ui_state();
    sim->setFocus(Qt::OtherFocusReason);
    report(100, QStringLiteral("再生を開始します"));
}

}  // namespace halvane
