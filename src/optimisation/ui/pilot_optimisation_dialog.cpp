// The window's layout, the aircraft list with its information line and
// stored parameters, and the estimate of a run's size.
#include "optimisation/ui/pilot_optimisation_dialog.h"

#include <QCheckBox>
#include <QComboBox>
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
#include <cmath>

#include "common/error_message.h"
#include "common/number_text.h"
#include "common/ui/db_panel_base.h"
#include "common/ui/grid_keys.h"
#include "common/ui/language_manager.h"
#include "common/ui/prompts.h"
#include "common/ui/qt_tr.h"
#include "common/ui/text_room.h"
#include "common/ui/window_utils.h"
#include "flight/flight_model.h"
#include "optimisation/ui/pilot_convergence_plot.h"
#include "common/ui/spin_boxes.h"

namespace halvane::pilot_ga {

using aircraft_db::AircraftDB;
using aircraft_db::KIND_GLIDER;
using aircraft_db::KINDS;
using ziri6_ga::GENOME_SIZE;

namespace {

QString t(const char* text) { return halvane::tr(QString::fromUtf8(text)); }

constexpr const char* CHOOSE_HINT = "機体を選んで「最適化を開始」を押してください。";
constexpr const char* GENOME_UNREADABLE_NOTE =
    "この機体に保存された操縦パラメータ (ziri6_genome_json) が読めません。出発点はすべて 0 です。";

bool is_kind(const std::string& kind) { return std::find(KINDS.begin(), KINDS.end(), kind) != KINDS.end(); }

std::string_view engine_kind(const std::string& kind) { return kind == aircraft_db::KIND_HPA ? "prop" : "glider"; }

QLabel* note_label() {
    auto* label = new QLabel(QStringLiteral("-"));
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color:#445; font-size:11px;"));
    return label;
}

}  // namespace

PilotOptimisationDialog::PilotOptimisationDialog(QWidget* parent, const std::string& kind,
                                                 std::optional<aircraft::AircraftSpec> airframe,
                                                 std::optional<flight::GliderSpec> flight_spec, Prompts* prompts,
                                                 std::string simulator_aircraft)
    : QDialog(parent),
      _prompts(prompts ? *prompts : Prompts::standard()),
      _flight_spec(std::move(flight_spec)),
      _simulator_aircraft(std::move(simulator_aircraft)),
      _kind(is_kind(kind) ? kind : KIND_GLIDER),
      _gui_airframe(std::move(airframe)) {
    setWindowTitle(t("GA最適化 — 滑空距離を最大化"));
    setWindowFlag(Qt::WindowMinMaxButtonsHint, true);
    for (std::string_view k : KINDS) _dbs[std::string(k)] = std::make_unique<AircraftDB>(k);

    auto* layout = new QVBoxLayout(this);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(_settings_panel());
    splitter->addWidget(_result_panel());
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setChildrenCollapsible(false);
    splitter->setSizes({430, 640});
    layout->addWidget(splitter, 1);

    progress = new QProgressBar(this);
    progress->setRange(0, 1);
    auto* progress_row = new QHBoxLayout;
    progress_row->addWidget(progress, 1);
    layout->addLayout(progress_row);
    status = new QLabel(this);
    // The line names the run's aircraft as the user typed it: composed here
    // rather than translated whole by the language manager.
    LanguageManager::keep_user_text(status);
    LanguageManager::follow_language(status, [this] { _show_status(_status_marked); });
    _show_status({QString::fromUtf8(CHOOSE_HINT)});
    status->setWordWrap(true);
    layout->addWidget(status);

    start_button = new QPushButton(t("最適化を開始"), this);
    stop_button = new QPushButton(t("停止"), this);
    stop_button->setEnabled(false);
    save_button = new QPushButton(t("この操縦を機体データベースへ保存"), this);
    save_button->setEnabled(false);
    close_button = new QPushButton(t("閉じる"), this);
    close_button->setToolTip(QStringLiteral("計算中に閉じても計算は止まりません。\n"
                                            "進捗と停止ボタンはメインウィンドウの下のステータスバーに出ます。"));
    connect(start_button, &QPushButton::clicked, this, &PilotOptimisationDialog::_start);
    connect(stop_button, &QPushButton::clicked, this, &PilotOptimisationDialog::_cancel);
    connect(save_button, &QPushButton::clicked, this, &PilotOptimisationDialog::_save_to_db);
    connect(close_button, &QPushButton::clicked, this, &PilotOptimisationDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(start_button);
    buttons->addWidget(stop_button);
    buttons->addWidget(save_button);
    buttons->addStretch(1);
    buttons->addWidget(close_button);
    layout->addLayout(buttons);

    _reload_aircraft();
    fit_to_screen(this, 1120, 760);

    if (OptimizeWorker* pending = pending_run()) {
        _reattach(pending);
    } else if (last_result()) {
        _restore_last_result();
    }
}

PilotOptimisationDialog::~PilotOptimisationDialog() = default;

QDoubleSpinBox* PilotOptimisationDialog::spin(double value, double low, double high, int decimals,
                                              const QString& suffix) {
    return double_spin(value, low, high, decimals, suffix, decimals != 0 ? std::pow(10.0, -decimals) : 1.0);
}

QWidget* PilotOptimisationDialog::_settings_panel() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    const auto group = [&](const char* title) {
        auto* box = new QGroupBox(t(title), content);
        column->addWidget(box);
        return new QFormLayout(box);
    };

    QFormLayout* aircraft = group("機体(機体データベースから)");
    kind_box = new QComboBox;
    for (std::string_view k : KINDS) {
        kind_box->addItem(QString::fromStdString(aircraft_db::kind_label(k)), QString::fromUtf8(k.data(), k.size()));
    }
    kind_box->setCurrentIndex(std::max(0, static_cast<int>(std::find(KINDS.begin(), KINDS.end(), _kind) - KINDS.begin())));
    connect(kind_box, &QComboBox::currentIndexChanged, this, &PilotOptimisationDialog::_reload_aircraft);
    aircraft_box = new QComboBox;
    connect(aircraft_box, &QComboBox::currentIndexChanged, this, &PilotOptimisationDialog::_on_aircraft_changed);
    aircraft_info = note_label();
    simulator_settings = new QCheckBox(t("フライトシミュレータの飛行設定で飛ばす"));
    simulator_settings->setToolTip(t("フライトシミュレータがいま飛ばしている機体の質量・抗力・揚力です。\n"
                                     "モデリング中の機体のものとは限りません。"));
    if (!_simulator_aircraft.empty()) {
        // Whose settings they are, the name as the simulator gives it.
        const QString marked = QStringLiteral("フライトシミュレータが飛ばしている「") +
                               LanguageManager::user_part(QString::fromStdString(_simulator_aircraft)) +
                               QStringLiteral("」の飛行設定で飛ばす");
        LanguageManager::keep_user_text(simulator_settings);
        LanguageManager::follow_language(simulator_settings,
                                         [box = simulator_settings, marked] { box->setText(LanguageManager::compose(marked)); });
        simulator_settings->setText(LanguageManager::compose(marked));
    }
    simulator_settings->setVisible(false);
    connect(simulator_settings, &QCheckBox::toggled, this, &PilotOptimisationDialog::_on_aircraft_changed);
    aircraft->addRow(t("種別"), kind_box);
    aircraft->addRow(t("機体"), aircraft_box);
    aircraft->addRow(aircraft_info);
    aircraft->addRow(simulator_settings);

    QFormLayout* flight = group("飛行条件");
    launch_height = spin(10.0, 1.0, 60.0, 1, QStringLiteral(" m"));
    time_max = spin(60.0, 5.0, 300.0, 0, QStringLiteral(" s"));
    time_step = spin(0.02, FINEST_TIME_STEP_S, 0.1, 3, QStringLiteral(" s"));
    wind = spin(0.0, -10.0, 10.0, 1, QStringLiteral(" m/s"));
    flight->addRow(t("発進高度"), launch_height);
    flight->addRow(t("打ち切り時間"), time_max);
    flight->addRow(t("計算刻み"), time_step);
    flight->addRow(t("向かい風"), wind);

    QFormLayout* genes = group("探索する操縦パラメータ");
    gene_mode = new QComboBox;
    gene_mode->addItem(t("21 個すべて"), QStringLiteral("full21"));
    gene_mode->addItem(t("17 個(初期ロール・ヨーとバンク横PIDのI・Dを固定)"), QStringLiteral("blog17"));
    use_db_baseline = new QCheckBox(t("機体データベースに入っている操縦を出発点にする"));
    use_db_baseline->setChecked(true);
    use_db_baseline->setToolTip(t("保存済みの操縦パラメータを初期集団へ入れます。\n"
                                  "入れておくと、探索結果が出発点より悪くなることがありません。"));
    genes->addRow(t("対象"), gene_mode);
    genes->addRow(use_db_baseline);

    QFormLayout* ga = group("GA の設定(既定は公開設定)");
    population = int_spin(90, 4, 400);
    elite = int_spin(30, 1, 399);
    generations = int_spin(90, 1, 500);
    mutation_individual = spin(0.05, 0.0, 1.0, 3);
    mutation_gene = spin(0.02, 0.0, 1.0, 3);
    crossover = new QComboBox;
    crossover->addItem(t("2点交叉"), QStringLiteral("two_point"));
    crossover->addItem(t("一様交叉"), QStringLiteral("uniform"));
    workers = int_spin(default_workers(), 1, 64);
    workers->setToolTip(QStringLiteral("同時に飛ばすプロセス数。\n既定は GUI と他モードのぶんを空けた数です。"));
    estimate = note_label();
    for (QSpinBox* box : {population, elite, generations, workers}) {
        connect(box, &QSpinBox::valueChanged, this, &PilotOptimisationDialog::_update_estimate);
    }
    ga->addRow(t("個体数"), population);
    ga->addRow(t("エリート数"), elite);
    ga->addRow(t("世代数"), generations);
    ga->addRow(t("個体突然変異率"), mutation_individual);
    ga->addRow(t("遺伝子突然変異率"), mutation_gene);
    ga->addRow(t("交叉"), crossover);
    ga->addRow(t("並列プロセス数"), workers);
    ga->addRow(estimate);
    column->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    scroll_fields_by_tab(scroll);
    // As wide as the fields and captions need, in either language: the
    // results beside it take the rest.
    keep_scrolled_width(scroll);
    return scroll;
}

QWidget* PilotOptimisationDialog::_result_panel() {
    auto* side = new QWidget;
    auto* column = new QVBoxLayout(side);
    plot = new ConvergencePlot;
    table = new QTableWidget(GENOME_SIZE, 3);
    table->setHorizontalHeaderLabels({t("パラメータ"), t("出発点"), t("最良")});
    table->verticalHeader()->hide();
    // The table only shows: the save button stores the best genome the run
    // returned, so a value typed into a cell would be lost without a word.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    take_grid_keys(table);
    for (int i = 0; i < GENOME_SIZE; ++i) {
        const auto label = ziri6_ga::GENOME_LABELS[static_cast<size_t>(i)];
        table->setItem(i, 0, new QTableWidgetItem(QString::fromUtf8(label.data(), static_cast<int>(label.size()))));
        table->setItem(i, 1, new QTableWidgetItem(QStringLiteral("-")));
        table->setItem(i, 2, new QTableWidgetItem(QStringLiteral("-")));
    }
    column->addWidget(new QLabel(t("世代ごとの最良飛距離")));
    column->addWidget(plot, 1);
    column->addWidget(new QLabel(t("見つかった操縦パラメータ")));
    column->addWidget(table, 1);
    return side;
}

void PilotOptimisationDialog::_reload_aircraft() {
    const QString chosen = kind_box->currentData().toString();
    _kind = chosen.isEmpty() ? std::string(KIND_GLIDER) : chosen.toStdString();
    aircraft_box->blockSignals(true);
    aircraft_box->clear();
    std::vector<sqlite::Row> rows;
    try {
        rows = _dbs.at(_kind)->list();
    } catch (const std::exception& e) {
        // The store's path (the user's folders) is shown as it is.
        _show_status({QStringLiteral("機体データベースを開けません: "),
                      LanguageManager::with_store_paths(QString::fromStdString(error_message(e)))});
    }
    for (const sqlite::Row& row : rows) {
        aircraft_box->addItem(QString::fromStdString(row.text("name")),
                              QVariant::fromValue<qlonglong>(row.integer("id").value_or(0)));
        // The stored name is the user's: listed as typed in both languages.
        LanguageManager::keep_user_text(aircraft_box, aircraft_box->count() - 1);
    }
    aircraft_box->blockSignals(false);
    _on_aircraft_changed();
}

void PilotOptimisationDialog::_select_record(const std::string& kind, std::optional<std::int64_t> record_id) {
    if (is_kind(kind)) {
        const int index = kind_box->findData(QString::fromStdString(kind));
        if (index >= 0 && index != kind_box->currentIndex()) kind_box->setCurrentIndex(index);
    }
    if (!record_id) return;
    const int index = aircraft_box->findData(QVariant::fromValue<qlonglong>(*record_id));
    if (index >= 0) aircraft_box->setCurrentIndex(index);
}

std::optional<sqlite::Row> PilotOptimisationDialog::_current_record() const {
    const QVariant id = aircraft_box->currentData();
    if (!id.isValid()) return std::nullopt;
    // A store that cannot be read now throws: taken as no row, the run would
    // fly the modelled airframe in place of the chosen one without a word.
    return _dbs.at(_kind)->get(id.toLongLong());
}

PilotOptimisationDialog::Flight PilotOptimisationDialog::_row_flight(const sqlite::Row& row, const std::string& kind) {
    std::vector<std::string> defaults_used;
    aircraft::AircraftSpec frame = AircraftDB::to_spec(row, defaults_used);
    flight::GliderSpec spec = flight::airframe_flight_spec(frame, engine_kind(kind));
    return Flight{std::move(frame), std::move(spec), false, std::nullopt, {}, std::move(defaults_used)};
}

bool PilotOptimisationDialog::_simulator_settings_differ() const {
    if (!_gui_airframe || !_flight_spec) return false;
    const flight::GliderSpec own = flight::airframe_flight_spec(*_gui_airframe, engine_kind(_kind));
    return !(_flown_params(*_gui_airframe, *_flight_spec) == _flown_params(*_gui_airframe, own));
}

std::optional<flight::ZIRI6DOFParams> PilotOptimisationDialog::_flown_params(const aircraft::AircraftSpec& airframe,
                                                                             const flight::GliderSpec& spec,
                                                                             std::optional<double> launch_height_m) {
    try {
        return FlightCondition::from_airframe(airframe, spec, {.launch_height_m = launch_height_m}).params;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<PilotOptimisationDialog::Flight> PilotOptimisationDialog::_current_flight() const {
    // A stored aircraft is flown as stored: the simulator's settings belong
    // to whatever it flies now, and a 60 kg row flew at their 95 kg.
    if (const auto row = _current_record()) return _row_flight(*row, _kind);
    if (!_gui_airframe) return std::nullopt;
    Flight own{*_gui_airframe, flight::airframe_flight_spec(*_gui_airframe, engine_kind(_kind)), false, std::nullopt, {}, {}};
    if (!_flight_spec) return own;
    // The simulator's settings fly the modelled airframe only where they fly
    // it as its own data do, or where the user chooses them: they may be
    // those of a stored aircraft the simulator loaded, and a 60 kg airframe
    // flew at their 95 kg under its own name.
    if (!_simulator_settings_differ() || simulator_settings->isChecked()) {
        return Flight{*_gui_airframe, *_flight_spec, true, std::nullopt, _simulator_aircraft, {}};
    }
    own.simulator_unused = _flight_spec;
    own.simulator_aircraft = _simulator_aircraft;
    return own;
}

std::string PilotOptimisationDialog::_flight_line(const Flight& flown) {
    const aircraft::AircraftSpec& a = flown.airframe;
    std::string line = "翼幅 " + format_fixed(a.span_m, 2) + " m / 主翼面積 " + format_fixed(a.wing_area(), 2) +
                       " m² / AR " + format_fixed(a.aspect_ratio(), 1) + " / 飛行質量 " +
                       format_fixed(flown.spec.mass_kg, 1) + " kg";
    // The aircraft the simulator's settings are made for, where it is not
    // the one flown: a stored aircraft's 95 kg is not taken for its own.
    const std::string whose =
        flown.simulator_aircraft.empty() ? std::string() : "機体「" + user_part(flown.simulator_aircraft) + "」 / ";
    if (flown.simulator_settings) {
        const flight::GliderSpec& s = flown.spec;
        line += "\nフライトシミュレータの飛行設定で飛ばします: " + whose + "CD0 " + format_fixed(s.cd0, 3) + " / e " +
                format_fixed(s.oswald, 2) + " / CLtrim " + format_fixed(s.cl_trim, 2) + " / CLmax " +
                format_fixed(s.cl_max, 2);
    } else if (const auto& s = flown.simulator_unused) {
        line += "\nこの機体のデータで飛ばします。フライトシミュレータの飛行設定は違います: " + whose + "飛行質量 " +
                format_fixed(s->mass_kg, 1) + " kg / CD0 " + format_fixed(s->cd0, 3) + " / e " +
                format_fixed(s->oswald, 2) + " / CLtrim " + format_fixed(s->cl_trim, 2) + " / CLmax " +
                format_fixed(s->cl_max, 2);
    }
    const QStringList defaults = defaults_shown_lines(flown.defaults_used);
    if (!defaults.isEmpty()) line += "\n" + defaults.join(QLatin1Char('\n')).toStdString();
    return line;
}

void PilotOptimisationDialog::_show_flight_line(const std::string& line) {
    LanguageManager::write_composed(aircraft_info, QString::fromStdString(line));
}

void PilotOptimisationDialog::_tell_defaults_used(const sqlite::Row& row, const Flight& flown) {
    if (flown.defaults_used.empty()) return;
    std::string key = _kind + '\n' + std::to_string(row.integer("id").value_or(0));
    for (const std::string& problem : flown.defaults_used) key += '\n' + problem;
    if (!_defaults_told.insert(key).second) return;
    QMetaObject::invokeMethod(
        this,
        [this, name = QString::fromStdString(row.text("name")), problems = flown.defaults_used] {
            warn_defaults_used(this, _prompts, name, problems);
        },
        Qt::QueuedConnection);
}

Genome PilotOptimisationDialog::_db_genome() const {
    if (const auto row = _current_record()) {
        if (auto genome = AircraftDB::to_ziri6_genome(*row)) return *genome;
    }
    return Genome(GENOME_SIZE, 0.0);
}

void PilotOptimisationDialog::_set_column(int column, const std::vector<double>& values) {
    for (int i = 0; i < GENOME_SIZE; ++i) {
        table->item(i, column)->setText(QString::fromStdString(format_fixed(values[static_cast<size_t>(i)], 4)));
    }
}

void PilotOptimisationDialog::_on_aircraft_changed() {
    std::optional<Flight> flown;
    std::optional<sqlite::Row> row;
    Genome genome;
    try {
        flown = _current_flight();
        row = _current_record();
        genome = _db_genome();
    } catch (const std::exception& e) {
        // The store's path (the user's folders) is shown as it is.
        const QStringList unreadable{QStringLiteral("機体データベースを開けません: "),
                                     LanguageManager::with_store_paths(QString::fromStdString(error_message(e)))};
        LanguageManager::write_composed(aircraft_info, unreadable.join(QString()));
        _show_status(unreadable);
        return;
    }
    simulator_settings->setVisible(!row && _simulator_settings_differ());
    if (!flown) {
        aircraft_info->setText(t("機体がありません。"));
        return;
    }
    _show_flight_line(_flight_line(*flown));
    if (row) _tell_defaults_used(*row, *flown);
    _set_column(1, genome);
    // Stored parameters that cannot be read would otherwise vanish into a
    // start from zeros without a word.
    const QStringList unreadable{QString::fromUtf8(GENOME_UNREADABLE_NOTE)};
    if (row && AircraftDB::genome_unreadable(*row)) _show_status(unreadable);
    else if (_status_marked == unreadable) _show_status({QString::fromUtf8(CHOOSE_HINT)});
    for (int i = 0; i < GENOME_SIZE; ++i) {
        QTableWidgetItem* item = table->item(i, 2);
        item->setText(QStringLiteral("-"));
        item->setForeground(QColor(0, 0, 0));
    }
    _update_estimate();
}

void PilotOptimisationDialog::_update_estimate() {
    const long long n = evaluation_count(population->value(), elite->value(), generations->value());
    const int w = std::max(1, workers->value());
    estimate->setText(QString::fromStdString("評価回数 " + group_thousands(n) + " 回(エリートは再評価しない) / " +
                                             std::to_string(w) + " 並列。1 本 5 秒なら 約 " +
                                             duration_text(static_cast<double>(n) * 5.0 / w) +
                                             "。開始すると実測から残り時間を表示します。"));
}

}  // namespace halvane::pilot_ga

namespace halvane::pilot_ga {

void run_pilot_optimisation(QWidget* parent, const std::string& kind, const aircraft::AircraftSpec* airframe,
                            const flight::GliderSpec* flight_spec, const std::string& simulator_aircraft) {
    PilotOptimisationDialog* dialog = nullptr;
    try {
        dialog = new PilotOptimisationDialog(parent, kind, airframe ? std::optional(*airframe) : std::nullopt,
                                             flight_spec ? std::optional(*flight_spec) : std::nullopt, nullptr,
                                             simulator_aircraft);
    } catch (const std::exception& e) {
        Prompts::standard().warn(parent, halvane::tr(QStringLiteral("GA最適化")),
                                 LanguageManager::with_store_paths(QString::fromStdString(error_message(e))));
        return;
    }
    dialog->exec();
    dialog->deleteLater();
}

}  // namespace halvane::pilot_ga
