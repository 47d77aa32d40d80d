#include "optimisation/ui/nonlinear3dof_dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "airfoil/airfoil_source.h"
#include "common/error_message.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/ui/grid_keys.h"
#include "common/ui/job_guard.h"
#include "common/ui/language_manager.h"
#include "common/ui/prompts.h"
#include "common/ui/spin_boxes.h"
#include "common/ui/text_room.h"
#include "common/ui/window_utils.h"
#include "optimisation/autocalc_db.h"
#include "optimisation/autocalc_search.h"
#include "optimisation/ui/glide_plots.h"
#include "optimisation/ui/stored_run_notes.h"
#include "wing/nonlinear_lifting_line.h"
#include "common/ui/qt_number_text.h"

namespace halvane::optimisation::ui {

namespace {


QString summary_text(const Nonlinear3DOFResult& result) {
    QStringList lines;
    for (const std::string& line : result.summary_lines()) lines << QString::fromStdString(line);
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

// ------------------------------------------------------------ worker

WorkerCollection& glide_workers() {
    static WorkerCollection workers;
    return workers;
}

GlideRunWorker::GlideRunWorker(aircraft::AircraftSpec airframe_, flight::GliderSpec flight_spec_,
                               GlideRunSettings settings_, QString kind_)
    : airframe(std::move(airframe_)),
      flight_spec(flight_spec_),
      settings(settings_),
      kind(std::move(kind_)) {
    qRegisterMetaType<GlideRunOutcome>();
}

void GlideRunWorker::relay(int done, int total, const std::string& message) {
    emit advanced(done, std::max(total, 1), QString::fromStdString(message));
}

GlideRunOutcome fly_prepared_glide(const aircraft::AircraftSpec& airframe, const flight::GliderSpec& flight_spec,
                                   const GlideRunSettings& s, const QString& kind,
                                   std::shared_ptr<std::vector<wing::SectionCase>> cases,
                                   const std::function<void(int, int, const std::string&)>& progress,
                                   const std::function<bool()>& is_cancelled) {
    const auto report = [&progress](const std::string& message) {
        if (progress) progress(0, 1, message);
    };
    const flight::EngineFlightSpec engine_spec = flight::engine_flight_spec(flight_spec);
    auto params = std::make_shared<flight::ZephrimParams>(
        flight::params_from_airframe(airframe, engine_spec, kind.toStdString()));
    params->vel0 = s.launch_speed;
    params->theta_deg0 = s.launch_pitch;
    report("非線形3DOF で滑空を計算しています…");
    GlideSettings glide;
    glide.launch_height_m = s.launch_height;
    glide.dt = s.dt;
    glide.max_time_s = s.max_time;
    glide.strips = s.strips;
    glide.ground_effect = s.ground_effect;
    glide.progress = progress;
    glide.is_cancelled = is_cancelled;
    // The airframe holds no tail setting, and the record's own (that of its
    // reference aircraft) need not balance this one at all: the glide flies
    // with the tail trimmed as the simulator's engines start.
    const TailSetting tail = balancing_tail_setting(*params, airframe, *cases, engine_spec.cl_trim, glide);
    params->tsetang = tail.tail_deg;
    auto result = std::make_shared<Nonlinear3DOFResult>(simulate(*params, airframe, *cases, glide));
    if (tail.note) result->notes.push_back(*tail.note);
    report("時間刻みを半分にして飛行距離を検算しています…");
    check_step(*params, airframe, *cases, glide, *result);
    return GlideRunOutcome{std::move(result), std::move(cases), std::move(params), s,
                           std::make_shared<const aircraft::AircraftSpec>(airframe)};
}

void GlideRunWorker::run() {
    if (body) {
        body(*this);
        return;
    }
    try {
        const GlideRunSettings& s = settings;
        const auto stop = [this] { return isInterruptionRequested(); };
        const auto progress = [this](int done, int total, const std::string& message) { relay(done, total, message); };
        auto cases = std::make_shared<std::vector<wing::SectionCase>>(
            wing::section_cases(airframe, s.reference_speed, s.viscosity));
        relay(0, 1, "XFOIL 断面ポーラを事前計算しています…");
        wing::prepare_xfoil_polars(*cases, s.reference_speed, s.alpha_start, s.alpha_end, s.alpha_step, progress, stop);
        if (isInterruptionRequested()) throw Cancelled("XFOIL 事前解析を停止しました");
        emit completed(fly_prepared_glide(airframe, flight_spec, s, kind, std::move(cases), progress, stop));
    } catch (const std::exception& e) {
        emit failed(QString::fromStdString(error_text(e)));
    }
}

// ------------------------------------------------------------ window

Nonlinear3DOFDialog::Nonlinear3DOFDialog(const aircraft::AircraftSpec& airframe_, flight::GliderSpec flight_spec_,
                                         QString kind_, QWidget* parent, std::filesystem::path db_path_)
    : QDialog(parent),
      airframe(airframe_),
      flight_spec(flight_spec_),
      kind(std::move(kind_)),
      db_path(std::move(db_path_)),
      prompts(&Prompts::standard()) {
    setWindowTitle(QStringLiteral("滑空機シム＋最大飛距離 翼型計算 — 非線形3DOF(多段平面形)"));
    setMinimumSize(820, 460);
    fit_to_screen(this, 1180, 780);

    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(QStringLiteral(
        "多段平面形の各区間に割り当てた翼型を XFOIL で事前解析し(区間ごとのレイノルズ数・指定した迎角範囲)、"
        "その断面ポーラを補間しながら非線形3DOF で高さ10 m からの滑空を計算します。"));
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(_settings_panel());
    auto* plots = new QWidget;
    auto* plot_row = new QHBoxLayout(plots);
    plot_row->setContentsMargins(0, 0, 0, 0);
    trajectory_plot = new TrajectoryPlot;
    pitch_plot = new PitchSpeedPlot;
    plot_row->addWidget(trajectory_plot, 1);
    plot_row->addWidget(pitch_plot, 1);
    splitter->addWidget(plots);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setChildrenCollapsible(false);
    splitter->setSizes({340, 840});
    layout->addWidget(splitter, 1);

    progress = new QProgressBar;
    progress->hide();
    layout->addWidget(progress);
    summary = new QLabel(QStringLiteral("翼型を確認して「XFOIL事前解析＋3DOF計算」を押してください。"));
    summary->setWordWrap(true);
    summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(summary);

    auto* buttons = new QHBoxLayout;
    run_button = new QPushButton(QStringLiteral("XFOIL事前解析＋3DOF計算"));
    run_button->setObjectName(QStringLiteral("primaryButton"));
    connect(run_button, &QPushButton::clicked, this, &Nonlinear3DOFDialog::_start);
    cancel_button = new QPushButton(QStringLiteral("停止"));
    cancel_button->setEnabled(false);
    connect(cancel_button, &QPushButton::clicked, this, &Nonlinear3DOFDialog::_cancel);
    save_button = new QPushButton(QStringLiteral("この結果をデータベースへ保存"));
    save_button->setEnabled(false);
    connect(save_button, &QPushButton::clicked, this, &Nonlinear3DOFDialog::_save);
    auto* close_button = new QPushButton(QStringLiteral("閉じる"));
    connect(close_button, &QPushButton::clicked, this, &Nonlinear3DOFDialog::reject);
    buttons->addWidget(run_button);
    buttons->addWidget(cancel_button);
    buttons->addWidget(save_button);
    buttons->addStretch(1);
    buttons->addWidget(close_button);
    layout->addLayout(buttons);

    ranking = new QTableWidget(0, 6);
    ranking->setHorizontalHeaderLabels({QStringLiteral("順位"), QStringLiteral("飛行距離 [m]"), QStringLiteral("滞空 [s]"),
                                        QStringLiteral("スパン [m]"), QStringLiteral("翼面積 [m²]"),
                                        QStringLiteral("断面翼型")});
    ranking->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    ranking->verticalHeader()->hide();
    ranking->setMaximumHeight(140);
    take_grid_keys(ranking);
    layout->addWidget(ranking);
    ranking_note = new QLabel;
    ranking_note->setWordWrap(true);
    ranking_note->hide();
    layout->addWidget(ranking_note);

    _reload_ranking();
    _refresh_reynolds();
}

QScrollArea* Nonlinear3DOFDialog::_settings_panel() {
    auto* panel = new QWidget;
    auto* column = new QVBoxLayout(panel);

    auto* sections = new QGroupBox(QStringLiteral("多段平面形の断面翼型"));
    auto* sections_layout = new QVBoxLayout(sections);
    section_label = new QLabel(_section_text());
    section_label->setWordWrap(true);
    sections_layout->addWidget(section_label);
    column->addWidget(sections);

    auto* launch = new QGroupBox(QStringLiteral("発進条件"));
    auto* launch_form = new QFormLayout(launch);
    launch_height = double_spin(10.0, 1.0, 50.0, 1, QStringLiteral(" m"));
    launch_speed = double_spin(7.6, 1.0, 30.0, 2, QStringLiteral(" m/s"));
    launch_pitch = double_spin(-5.0, -30.0, 30.0, 1, QStringLiteral(" °"));
    launch_form->addRow(QStringLiteral("発進高さ"), launch_height);
    launch_form->addRow(QStringLiteral("初速"), launch_speed);
    launch_form->addRow(QStringLiteral("発進ピッチ角"), launch_pitch);
    column->addWidget(launch);

    auto* polars = new QGroupBox(QStringLiteral("XFOIL 事前解析(飛行前に1回)"));
    auto* polar_form = new QFormLayout(polars);
    alpha_start = double_spin(-8.0, -20.0, 0.0, 1, QStringLiteral(" °"));
    alpha_end = double_spin(16.0, 2.0, 30.0, 1, QStringLiteral(" °"));
    alpha_step = double_spin(1.0, 0.25, 5.0, 2, QStringLiteral(" °"));
    speed_auto = new QCheckBox(QStringLiteral("翼面積と機体重量から自動算出する"));
    speed_auto->setChecked(true);
    speed_auto->setToolTip(QStringLiteral("つり合い滑空速度 V=√(2W/ρSC_L) を基準速度にします。各区間のレイノルズ数は "
                                          "Re=V·c で、その区間のコード長から決まります。"));
    reference_speed = double_spin(8.0, 1.0, 40.0, 2, QStringLiteral(" m/s"));
    reference_speed->setEnabled(false);
    viscosity = double_spin(1.5e-05, 1e-06, 0.0001, 8, QStringLiteral(" m²/s"));
    reynolds_note = new QLabel;
    reynolds_note->setWordWrap(true);
    reynolds_note->setStyleSheet(QStringLiteral("color:#41556b;"));
    polar_form->addRow(QStringLiteral("迎角 開始"), alpha_start);
    polar_form->addRow(QStringLiteral("迎角 終了"), alpha_end);
    polar_form->addRow(QStringLiteral("迎角 刻み"), alpha_step);
    polar_form->addRow(QStringLiteral("Re算出の基準速度"), speed_auto);
    polar_form->addRow(QStringLiteral("  手動指定"), reference_speed);
    polar_form->addRow(QStringLiteral("動粘性係数"), viscosity);
    polar_form->addRow(QString(), reynolds_note);
    column->addWidget(polars);

    auto* integration = new QGroupBox(QStringLiteral("3DOF 計算条件"));
    auto* integration_form = new QFormLayout(integration);
    dt = double_spin(0.02, 0.002, 0.1, 3, QStringLiteral(" s"));
    max_time = double_spin(40.0, 5.0, 180.0, 1, QStringLiteral(" s"));
    strips = new_whole_number_box();
    strips->setRange(12, 80);
    strips->setValue(28);
    ground_effect = new QCheckBox(QStringLiteral("地面効果を考慮する"));
    ground_effect->setChecked(true);
    integration_form->addRow(QStringLiteral("時間刻み Δt"), dt);
    integration_form->addRow(QStringLiteral("計算打ち切り時間"), max_time);
    integration_form->addRow(QStringLiteral("翼幅方向ストリップ数"), strips);
    integration_form->addRow(QString(), ground_effect);
    column->addWidget(integration);
    column->addStretch(1);

    connect(speed_auto, &QCheckBox::toggled, this, &Nonlinear3DOFDialog::_speed_mode_changed);
    connect(reference_speed, &QDoubleSpinBox::valueChanged, this, &Nonlinear3DOFDialog::_refresh_reynolds);
    connect(viscosity, &QDoubleSpinBox::valueChanged, this, &Nonlinear3DOFDialog::_refresh_reynolds);

    auto* scroll = new QScrollArea;
    scroll->setWidget(panel);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // As wide as the fields and captions need, in either language: the
    // plots beside it take the rest.
    keep_scrolled_width(scroll);
    scroll_fields_by_tab(scroll);
    return scroll;
}

QString Nonlinear3DOFDialog::_section_text() const {
    std::vector<aircraft::PlanformStation> stations;
    try {
        stations = airframe.planform_stations();
    } catch (...) {
        return QStringLiteral("平面形を取得できませんでした。");
    }
    const int fallback = airframe.wing_airfoil_id;
    QStringList lines{QString::number(static_cast<int>(stations.size()) - 1) + QStringLiteral(" 段の平面形:")};
    for (size_t i = 0; i + 1 < stations.size(); ++i) {
        const double eta0 = stations[i].s, eta1 = stations[i + 1].s;
        const int id = stations[i].airfoil_id != 0 ? stations[i].airfoil_id : fallback;
        const QString name = id != 0 ? QString::fromStdString(airfoil_source::name_of(id, "翼型 #" + std::to_string(id)))
                                     : QStringLiteral("⚠ 未選択");
        const double chord = airframe.chord_at(0.5 * (eta0 + eta1));
        lines << QStringLiteral("  第") + QString::number(i + 1) + QStringLiteral("区間 η=") + fixed_text(eta0, 2) +
                     QStringLiteral("〜") + fixed_text(eta1, 2) + QStringLiteral(" コード") + fixed_text(chord, 3) +
                     QStringLiteral(" m  ") + name;
    }
    return lines.join(QLatin1Char('\n'));
}

double Nonlinear3DOFDialog::_auto_reference_speed() const {
    return autocalc::trim_speed(flight_spec.mass_kg, airframe.wing_area(), flight_spec.cl_trim);
}

void Nonlinear3DOFDialog::_speed_mode_changed(bool auto_on) {
    reference_speed->setEnabled(!auto_on);
    _refresh_reynolds();
}

void Nonlinear3DOFDialog::_refresh_reynolds() {
    try {
        const bool automatic = speed_auto->isChecked();
        const double speed = automatic ? _auto_reference_speed() : reference_speed->value();
        const auto cases = wing::section_cases(airframe, speed, viscosity->value());
        QStringList lines{QStringLiteral("基準速度(") + (automatic ? QStringLiteral("自動") : QStringLiteral("手動")) +
                          QStringLiteral(") ") + fixed_text(speed, 2) + QStringLiteral(" m/s  →  Re = V·c/ν")};
        for (const auto& c : cases) {
            lines << QStringLiteral("  第") + QString::number(c.panel) + QStringLiteral("区間 c=") + fixed_text(c.chord_m, 3) +
                         QStringLiteral(" m → Re=") + QString::fromStdString(group_thousands(c.reynolds, 0));
        }
        reynolds_note->setText(lines.join(QLatin1Char('\n')));
    } catch (const std::exception& e) {
        reynolds_note->setText(QStringLiteral("レイノルズ数を算出できません: ") + QString::fromStdString(error_message(e)));
    }
}

GlideRunSettings Nonlinear3DOFDialog::_settings() const {
    GlideRunSettings s;
    s.launch_height = launch_height->value();
    s.launch_speed = launch_speed->value();
    s.launch_pitch = launch_pitch->value();
    s.alpha_start = alpha_start->value();
    s.alpha_end = alpha_end->value();
    s.alpha_step = alpha_step->value();
    s.reference_speed = speed_auto->isChecked() ? _auto_reference_speed() : reference_speed->value();
    s.viscosity = viscosity->value();
    s.dt = dt->value();
    s.max_time = max_time->value();
    s.strips = strips->value();
    s.ground_effect = ground_effect->isChecked();
    return s;
}

// ------------------------------------------------------------ run control

void Nonlinear3DOFDialog::_start() {
    if (worker) return;
    // A number a box cannot read is told, not flown with the value the box
    // held before the typing; one typed and not entered is taken in.
    if (tell_typed_numbers_refusal(this, *prompts, typed_numbers_refusal(this))) return;
    GlideRunSettings settings;
    try {
        section_label->setText(_section_text());
        settings = _settings();
    } catch (const std::exception& e) {
        // Shown like a failed run; the window stays idle.
        const QString message = QString::fromStdString(error_text(e));
        prompts->warn(this, QStringLiteral("非線形3DOF"), message);
        summary->setText(message);
        return;
    }
    result.reset();
    save_button->setEnabled(false);
    run_button->setEnabled(false);
    cancel_button->setEnabled(true);
    progress->show();
    progress->setRange(0, 0);
    summary->setText(QStringLiteral("計算を開始しました…"));

    auto* w = new GlideRunWorker(airframe, flight_spec, settings, kind);
    w->body = worker_body;
    worker = w;
    connect_while_shown(w, &GlideRunWorker::advanced, this, worker, &Nonlinear3DOFDialog::_advanced);
    connect_while_shown(w, &GlideRunWorker::completed, this, worker, &Nonlinear3DOFDialog::_completed);
    connect_while_shown(w, &GlideRunWorker::failed, this, worker, &Nonlinear3DOFDialog::_failed);
    connect_while_shown(w, &QThread::finished, this, worker, &Nonlinear3DOFDialog::_finished);
    hold_until_ended(w, glide_workers());
    w->start();
}

void Nonlinear3DOFDialog::_cancel() {
    if (!worker) return;
    worker->requestInterruption();
    summary->setText(QStringLiteral("停止を要求しました…"));
}

void Nonlinear3DOFDialog::_advanced(int done, int total, const QString& message) {
    if (total > 1) {
        progress->setRange(0, total);
        progress->setValue(done);
    } else {
        progress->setRange(0, 0);
    }
    summary->setText(message);
}

void Nonlinear3DOFDialog::_completed(const GlideRunOutcome& outcome) {
    result = outcome;
    // A run is stored with the airframe it flew, not with whatever the
    // modelling view holds by the time Save is pressed.
    if (!result->airframe) {
        if (const auto* w = qobject_cast<const GlideRunWorker*>(sender()))
            result->airframe = std::make_shared<const aircraft::AircraftSpec>(w->airframe);
    }
    trajectory_plot->set_result(outcome.result);
    pitch_plot->set_result(outcome.result);
    summary->setText(summary_text(*outcome.result));
    save_button->setEnabled(true);
}

void Nonlinear3DOFDialog::_failed(const QString& message) {
    progress->hide();
    prompts->warn(this, QStringLiteral("非線形3DOF"), message);
    summary->setText(message);
}

void Nonlinear3DOFDialog::_finished() {
    worker = nullptr;
    run_button->setEnabled(true);
    cancel_button->setEnabled(false);
    progress->hide();
}

void Nonlinear3DOFDialog::reject() {
    let_go_of_running_worker(worker, this);
    QDialog::reject();
}

void Nonlinear3DOFDialog::closeEvent(QCloseEvent* event) {
    let_go_of_running_worker(worker, this);
    QDialog::closeEvent(event);
}

// ------------------------------------------------------------ saving and ranking

void Nonlinear3DOFDialog::_save() {
    if (!result) return;
    // The run is stored with the settings it was computed with.
    const GlideRunSettings& s = result->settings;
    autocalc_db::SaveOptions options;
    options.path = db_path;
    options.kind = kind.toStdString();
    options.launch_height_m = s.launch_height;
    options.ground_effect = s.ground_effect;
    options.dt_s = s.dt;
    options.strips = s.strips;
    options.alpha_range = {s.alpha_start, s.alpha_end, s.alpha_step};
    options.label = kind.toStdString() + " 手動計算";
    int64_t run_id = 0;
    try {
        const aircraft::AircraftSpec& flown = result->airframe ? *result->airframe : airframe;
        run_id = autocalc_db::save_run(*result->result, *result->params, flown, *result->cases, options);
    } catch (const std::exception& e) {
        prompts->warn(this, QStringLiteral("データベース保存"),
                      with_store_path(QString::fromStdString(error_text(e)), db_path));
        return;
    }
    _reload_ranking();
    summary->setText(QStringLiteral("autocalc.db に保存しました (run_id=") + QString::number(run_id) +
                     QStringLiteral(")\n") + summary_text(*result->result));
}

void Nonlinear3DOFDialog::_reload_ranking() {
    // The note under the table, line by line in the program's own words,
    // composed as one text so that the store's path in it (the user's
    // folders) is shown as it is in either language.
    QStringList said;
    const auto show_note = [this, &said] {
        said.removeDuplicates();
        if (said.isEmpty()) {
            ranking_note->clear();
            ranking_note->hide();
            return;
        }
        LanguageManager::write_composed(ranking_note, said.join(QLatin1Char('\n')));
        ranking_note->show();
    };
    // A store that cannot be read (damaged, of a newer program, a folder in
    // its place) is said under the table, not shown as a store without runs.
    const auto unreadable = [this, &said](const std::exception& e) {
        said << QStringLiteral("autocalc.db を読み込めません: ") +
                    with_store_path(QString::fromStdString(error_message(e)), db_path);
    };
    std::vector<sqlite::Row> rows;
    try {
        rows = autocalc_db::ranking(50, "", db_path);
    } catch (const std::exception& e) {
        ranking->setRowCount(0);
        unreadable(e);
        show_note();
        return;
    }
    ranking->setRowCount(static_cast<int>(rows.size()));
    // A stored value no writer of this program puts there (text or an
    // infinity for a number, a negative span, a number for an airfoil name)
    // shows blank, never as a number: its run names it in its tool tip and
    // the note under the table counts such runs. The file is left as it is.
    std::vector<std::string> damaged;
    const auto is_damaged = [&damaged](const std::string& column) {
        return std::find(damaged.begin(), damaged.end(), column) != damaged.end();
    };
    const auto two = [&is_damaged](const sqlite::Row& row, const char* column) {
        if (is_damaged(column)) return QString();
        const auto value = row.real(column);
        return value ? fixed_text(*value, 2) : QStringLiteral("—");
    };
    long long damaged_runs = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const sqlite::Row& row = rows[i];
        const int64_t id = row.integer("id").value_or(0);
        damaged = autocalc_db::damaged_columns(row, autocalc_db::Table::Runs);
        QStringList names;
        try {
            for (const auto& section : autocalc_db::sections_of(id, db_path)) {
                const auto broken = autocalc_db::damaged_columns(section, autocalc_db::Table::Sections);
                const bool name_damaged = std::find(broken.begin(), broken.end(), "airfoil_name") != broken.end();
                names << (name_damaged ? QString() : QString::fromStdString(section.text("airfoil_name")));
                if (name_damaged && !is_damaged("airfoil_name")) damaged.emplace_back("airfoil_name");
            }
        } catch (const std::exception& e) {
            names.clear();
            unreadable(e);
        }
        const QStringList texts{QString::number(i + 1),    two(row, "distance_m"), two(row, "duration_s"),
                                two(row, "span_m"),        two(row, "wing_area_m2"), names.join(QStringLiteral(" / "))};
        for (int c = 0; c < 6; ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(id));
            ranking->setItem(static_cast<int>(i), c, item);
        }
        if (!damaged.empty()) ++damaged_runs;
        mark_noted_run(*ranking, static_cast<int>(i), 1, stored_run_notes(row, damaged));
    }
    if (damaged_runs > 0) said << damaged_runs_source(damaged_runs);
    try {
        if (const int64_t orphaned = autocalc_db::orphaned_runs(db_path); orphaned > 0)
            said << orphaned_runs_source(orphaned);
    } catch (const std::exception& e) {
        unreadable(e);
    }
    show_note();
}

}  // namespace halvane::optimisation::ui
