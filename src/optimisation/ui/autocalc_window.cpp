#include "optimisation/ui/autocalc_window.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "common/error_message.h"
#include "common/errors.h"
#include "common/language.h"
#include "common/number_text.h"
#include "common/processors.h"
#include "common/ui/grid_keys.h"
#include "common/ui/language_manager.h"
#include "common/ui/progress_job.h"
#include "common/ui/prompts.h"
#include "common/ui/spin_boxes.h"
#include "common/ui/text_room.h"
#include "common/ui/window_utils.h"
#include "optimisation/autocalc_db.h"
#include "optimisation/ui/stored_run_notes.h"
#include "common/ui/qt_number_text.h"
#include "common/ui/qt_tr.h"

namespace halvane::optimisation::ui {

using namespace autocalc;

AutoSearchDialog::AutoSearchDialog(QWidget* parent) : QDialog(parent), prompts(&Prompts::standard()) {
    setWindowTitle(QStringLiteral("翼型自動選定＋最大飛距離 探索(GA) — 非線形3DOF"));
    auto* layout = new QVBoxLayout(this);
    keep_layout_room(this, QSize(820, 460));
    fit_to_screen(this, 1150, 800);
    auto* intro = new QLabel(QStringLiteral(
        "翼根の翼型最大厚さを指定すると、翼型データベースから候補を自動で選び、XFOILで迎角範囲×レイノルズ範囲を事前解析してから、"
        "遺伝的アルゴリズムで4段平面形の翼型・取付角・コード長・上反角を振りながら滑空距離を並列計算し、飛距離順にランク付けします。\n"
        "パイロット体重と機体重量は決定済みの固定値として扱います。"));
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(_settings_panel());
    auto* right = new QWidget;
    auto* right_layout = new QVBoxLayout(right);
    right_layout->setContentsMargins(0, 0, 0, 0);
    ranking = new QTableWidget(0, 7);
    ranking->setHorizontalHeaderLabels({QStringLiteral("順位"), QStringLiteral("飛行距離 [m]"),
                                        QStringLiteral("滞空 [s]"), QStringLiteral("翼面積 [m²]"),
                                        QStringLiteral("AR"), QStringLiteral("取付角 主/尾 [°]"),
                                        QStringLiteral("4段の翼型")});
    ranking->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    keep_header_titles_whole(ranking->horizontalHeader());
    ranking->verticalHeader()->setVisible(false);
    // The ranking shows what the search flew and what the save stores; a
    // figure typed over it would be neither.
    ranking->setEditTriggers(QAbstractItemView::NoEditTriggers);
    take_grid_keys(ranking);
    right_layout->addWidget(ranking, 3);
    lower_tabs = new QTabWidget;
    log = new QPlainTextEdit;
    log->setReadOnly(true);
    // Each line is composed in the language on show as it is appended, the
    // airfoil names as stored: the manager's pass over a text written from
    // its start, run once the loop is back, would translate a name such as
    // "翼型Ａ" word by word when the later lines came first.
    LanguageManager::keep_user_text(log);
    log->setPlaceholderText(QStringLiteral("計算のログ(世代ごとの最良・平均飛距離など)"));
    lower_tabs->addTab(log, QStringLiteral("計算ログ"));
    lower_tabs->addTab(_saved_runs_page(), QStringLiteral("保存済み (autocalc.db)"));
    right_layout->addWidget(lower_tabs, 2);
    splitter->addWidget(right);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setChildrenCollapsible(false);
    splitter->setSizes({360, 790});
    layout->addWidget(splitter, 1);

    progress = new QProgressBar;
    progress->hide();
    layout->addWidget(progress);
    status = new QLabel(QStringLiteral("条件を決めて「探索を開始」を押してください。"));
    status->setWordWrap(true);
    layout->addWidget(status);

    auto* buttons = new QHBoxLayout;
    check_button = new QPushButton(QStringLiteral("候補翼型を確認"));
    run_button = new QPushButton(QStringLiteral("探索を開始"));
    run_button->setObjectName(QStringLiteral("primaryButton"));
    cancel_button = new QPushButton(QStringLiteral("停止"));
    cancel_button->setEnabled(false);
    save_button = new QPushButton(QStringLiteral("上位をデータベースへ保存"));
    save_button->setEnabled(false);
    delete_db_button = new QPushButton(QStringLiteral("保存済み自動計算を全削除"));
    vacuum_db_button = new QPushButton(QStringLiteral("VACUUM"));
    auto* close_button = new QPushButton(QStringLiteral("閉じる"));
    for (QPushButton* b : {check_button, run_button, cancel_button, save_button, delete_db_button, vacuum_db_button})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(close_button);
    layout->addLayout(buttons);

    connect(check_button, &QPushButton::clicked, this, [this] { _check_candidates(); });
    connect(run_button, &QPushButton::clicked, this, [this] { _start(); });
    connect(cancel_button, &QPushButton::clicked, this, [this] { _cancel(); });
    connect(save_button, &QPushButton::clicked, this, [this] { _save(); });
    connect(delete_db_button, &QPushButton::clicked, this, [this] { _delete_database_records(); });
    connect(vacuum_db_button, &QPushButton::clicked, this, [this] { _vacuum_database(); });
    connect(close_button, &QPushButton::clicked, this, &AutoSearchDialog::reject);
}

QScrollArea* AutoSearchDialog::_settings_panel() {
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);
    const auto group = [&](const QString& title) {
        auto* box = new QGroupBox(title);
        auto* form = new QFormLayout(box);
        return std::make_pair(box, form);
    };

    auto [fixed_box, fixed_form] = group(QStringLiteral("固定条件(決定済み)"));
    fixed_form->addRow(QStringLiteral("パイロット体重"), pilot_mass = double_spin(65.0, 20.0, 150.0, 1, " kg"));
    fixed_form->addRow(QStringLiteral("機体重量"), airframe_mass = double_spin(30.0, 5.0, 200.0, 1, " kg"));
    layout->addWidget(fixed_box);

    auto [foil_box, foil_form] = group(QStringLiteral("翼型の自動選定"));
    foil_form->addRow(QStringLiteral("翼根の最大翼厚"), root_thickness = double_spin(12.0, 3.0, 30.0, 2, " %"));
    foil_form->addRow(QStringLiteral("許容幅 ±"), thickness_tolerance = double_spin(0.6, 0.05, 5.0, 2, " %"));
    foil_form->addRow(QStringLiteral("XFOILにかける上限数"), max_airfoils = int_spin(8, 2, 60));
    layout->addWidget(foil_box);

    auto [xfoil_box, xfoil_form] = group(QStringLiteral("XFOIL 事前解析(飛行前に1回)"));
    xfoil_form->addRow(QStringLiteral("迎角 開始"), alpha_start = double_spin(-6.0, -20.0, 0.0, 1, " °"));
    xfoil_form->addRow(QStringLiteral("迎角 終了"), alpha_end = double_spin(12.0, 2.0, 30.0, 1, " °"));
    xfoil_form->addRow(QStringLiteral("迎角 刻み"), alpha_step = double_spin(2.0, 0.5, 5.0, 2, " °"));
    reynolds_auto = new QCheckBox(QStringLiteral("翼弦長と滑空速度から自動算出する"));
    reynolds_auto->setChecked(true);
    reynolds_auto->setToolTip(QStringLiteral(
        "Re = V·c/ν。コード長は探索範囲から、滑空速度はつり合い V=√(2W/ρSC_L) と発進速度から求めます。"));
    xfoil_form->addRow(QStringLiteral("レイノルズ数"), reynolds_auto);
    xfoil_form->addRow(QStringLiteral("自動算出の点数"), reynolds_count = int_spin(3, 1, 6));
    reynolds_text = new QLineEdit;
    reynolds_text->setPlaceholderText(QStringLiteral("自動算出中(手動指定するときだけ入力)"));
    reynolds_text->setEnabled(false);
    keep_placeholder_whole(reynolds_text);
    xfoil_form->addRow(QStringLiteral("手動指定(カンマ区切り)"), reynolds_text);
    reynolds_note = new QLabel;
    reynolds_note->setWordWrap(true);
    reynolds_note->setStyleSheet(QStringLiteral("color:#41556b;"));
    xfoil_form->addRow(QString(), reynolds_note);
    xfoil_form->addRow(QStringLiteral("1件あたりの打ち切り"), xfoil_timeout = double_spin(90.0, 20.0, 600.0, 0, " s"));
    layout->addWidget(xfoil_box);
    connect(reynolds_auto, &QCheckBox::toggled, this, [this](bool on) { _reynolds_mode_changed(on); });

    auto [launch_box, launch_form] = group(QStringLiteral("発進・3DOF 条件"));
    launch_form->addRow(QStringLiteral("発進高さ"), launch_height = double_spin(10.0, 1.0, 50.0, 1, " m"));
    launch_form->addRow(QStringLiteral("初速"), launch_speed = double_spin(7.6, 1.0, 30.0, 2, " m/s"));
    launch_form->addRow(QStringLiteral("発進ピッチ角"), launch_pitch = double_spin(-5.0, -30.0, 30.0, 1, " °"));
    launch_form->addRow(QStringLiteral("翼幅(固定)"), span = double_spin(13.4, 3.0, 40.0, 2, " m"));
    launch_form->addRow(QStringLiteral("時間刻み Δt"), dt = double_spin(0.05, 0.005, 0.2, 3, " s"));
    launch_form->addRow(QStringLiteral("ストリップ数"), strips = int_spin(20, 12, 60));
    ground_effect = new QCheckBox(QStringLiteral("地面効果を考慮する"));
    ground_effect->setChecked(true);
    launch_form->addRow(QString(), ground_effect);
    layout->addWidget(launch_box);

    auto [ga_box, ga_form] = group(QStringLiteral("遺伝的アルゴリズム"));
    ga_form->addRow(QStringLiteral("個体数"), population = int_spin(16, 4, 200));
    ga_form->addRow(QStringLiteral("世代数"), generations = int_spin(6, 1, 100));
    ga_form->addRow(QStringLiteral("エリート数"), elite = int_spin(3, 1, 20));
    ga_form->addRow(QStringLiteral("突然変異率"), mutation = double_spin(0.25, 0.0, 1.0, 2));
    workers = int_spin(default_workers(), 1, 64);
    workers->setToolTip(QStringLiteral("同時に走らせる3DOF計算のプロセス数\n既定は %1 (論理プロセッサ %2 "
                                       "のうち、GUI と他モードのぶんを空けた数)\n探索だけに専念させたいときは増やしてください")
                            .arg(default_workers())
                            .arg(cpu_count()));
    ga_form->addRow(QStringLiteral("並列プロセス数"), workers);
    layout->addWidget(ga_box);

    for (QDoubleSpinBox* box : {pilot_mass, airframe_mass, launch_speed, span})
        connect(box, &QDoubleSpinBox::valueChanged, this, [this] { _refresh_reynolds(); });
    connect(reynolds_count, &QSpinBox::valueChanged, this, [this] { _refresh_reynolds(); });
    _refresh_reynolds();
    layout->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setWidget(panel);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // As wide as the fields and captions need, in either language: the
    // results beside it take the rest.
    keep_scrolled_width(scroll);
    scroll_fields_by_tab(scroll);
    return scroll;
}

std::vector<double> AutoSearchDialog::_reynolds_list() const {
    if (reynolds_auto->isChecked()) return {};
    QString text = reynolds_text->text();
    text.replace(';', ',');
    std::set<double> values;
    for (const QString& raw : text.split(',')) {
        const QString piece = raw.trimmed();
        if (piece.isEmpty()) continue;
        const std::optional<double> value = parse_double(piece.toStdString());
        if (!value) throw InvalidValue("数値として読めません: " + piece.toStdString());
        // Not-a-number and infinity are no Reynolds numbers either.
        if (!std::isfinite(*value) || *value < 1000.0) throw InvalidValue("レイノルズ数は1,000以上で指定してください");
        // The batch analysis's bound too.
        if (*value > 1e9) throw InvalidValue("レイノルズ数は1,000,000,000以下で指定してください");
        values.insert(*value);
    }
    if (values.empty()) throw InvalidValue("レイノルズ数を1つ以上指定するか、「自動算出する」を有効にしてください");
    return {values.begin(), values.end()};
}

void AutoSearchDialog::_reynolds_mode_changed(bool auto_on) {
    reynolds_text->setEnabled(!auto_on);
    reynolds_count->setEnabled(auto_on);
    _refresh_reynolds();
}

void AutoSearchDialog::_refresh_reynolds() {
    try {
        reynolds_note->setText(QString::fromStdString(autocalc::reynolds_note(_spec())));
    } catch (const std::exception& e) {
        reynolds_note->setText(QStringLiteral("レイノルズ数を算出できません: ") + QString::fromStdString(error_message(e)));
    }
}

SearchSpec AutoSearchDialog::_spec() const {
    SearchSpec spec;
    spec.pilot_mass_kg = pilot_mass->value();
    spec.airframe_mass_kg = airframe_mass->value();
    spec.root_thickness = root_thickness->value() / 100.0;
    spec.thickness_tolerance = thickness_tolerance->value() / 100.0;
    spec.max_airfoils = max_airfoils->value();
    spec.alpha_start = alpha_start->value();
    spec.alpha_end = alpha_end->value();
    spec.alpha_step = alpha_step->value();
    spec.reynolds_list = _reynolds_list();
    spec.reynolds_count = reynolds_count->value();
    spec.xfoil_timeout_s = xfoil_timeout->value();
    spec.launch_height_m = launch_height->value();
    spec.launch_speed_mps = launch_speed->value();
    spec.launch_pitch_deg = launch_pitch->value();
    spec.span_m = span->value();
    spec.dt = dt->value();
    spec.strips = strips->value();
    spec.ground_effect = ground_effect->isChecked();
    spec.population = population->value();
    spec.generations = generations->value();
    spec.elite = elite->value();
    spec.mutation_rate = mutation->value();
    spec.workers = workers->value();
    return spec;
}

void AutoSearchDialog::_check_candidates() {
    // The candidates are listed for the numbers of the boxes: one a box
    // cannot read is told, not listed for with the value the box held
    // before the typing; one typed and not entered is taken in.
    if (tell_typed_numbers_refusal(this, *prompts, typed_numbers_refusal(this))) return;
    SearchSpec spec;
    Candidates found;
    try {
        spec = _spec();
        found = autocalc_engine().filter(spec);
    } catch (const std::exception& e) {
        prompts->warn(this, QStringLiteral("候補翼型"), QString::fromStdString(error_text(e)));
        return;
    }
    const std::vector<CandidateRow>& candidates = found.rows;
    // The airfoils of the band passed over for damage are named after the
    // candidates, as the preparation names those it drops.
    const QStringList left_out = left_out_lines(found.passed_over, true);
    if (candidates.empty()) {
        QStringList text{catalogue_is_empty(autocalc_engine())
                             ? empty_catalogue_text()
                             : QStringLiteral("該当する翼型がありません。許容幅を広げてください。")};
        _show_log((text + left_out).join('\n'));
        return;
    }
    try {
        const size_t reynolds = spec.effective_reynolds_list().size();
        QStringList lines;
        lines << QStringLiteral("翼厚 %1% ±%2% の候補 %3 翼型:")
                     .arg(fixed_text(spec.root_thickness * 100.0, 2), fixed_text(spec.thickness_tolerance * 100.0, 2))
                     .arg(candidates.size());
        for (const CandidateRow& row : candidates) {
            lines << QStringLiteral("  #%1  %2   t/c=%3%")
                         .arg(row.id, 5)
                         .arg(LanguageManager::user_part(QString::fromStdString(row.name)),
                              fixed_text(row.max_thickness * 100.0, 2));
        }
        lines << left_out;
        lines << QString() << QString::fromStdString(autocalc::reynolds_note(spec)) << QString();
        lines << QStringLiteral("XFOIL 実行回数の見込み: %1 翼型 × %2 レイノルズ数 = %3 件(1件あたり最大 %4 秒で打ち切り)")
                     .arg(candidates.size())
                     .arg(reynolds)
                     .arg(candidates.size() * reynolds)
                     .arg(fixed_text(spec.xfoil_timeout_s, 0));
        _show_log(lines.join('\n'));
    } catch (const std::exception& e) {
        // The Reynolds numbers of the settings could not be worked out.
        prompts->warn(this, QStringLiteral("候補翼型"), QString::fromStdString(error_text(e)));
    }
}

// ------------------------------------------------------------------ runs

void AutoSearchDialog::_start() {
    if (worker) return;
    // A number a box cannot read is told, not searched with the value the box
    // held before the typing; one typed and not entered is taken in.
    if (tell_typed_numbers_refusal(this, *prompts, typed_numbers_refusal(this))) return;
    std::vector<AutoSearchWorker*> running;
    for (const QPointer<QThread>& w : active_searches().snapshot()) {
        if (auto* search = qobject_cast<AutoSearchWorker*>(w.data()); search && search->isRunning())
            running.push_back(search);
    }
    if (!running.empty()) {
        // The question runs the event loop: the search may end while it is
        // open, its clean-up then storing its results and releasing it.
        const QPointer<AutoSearchWorker> first = running.front();
        if (prompts->ask_yes_no(this, QStringLiteral("探索が実行中です"),
                                QStringLiteral("前回の探索がバックグラウンドで走っています。\n"
                                               "「はい」でその探索の進捗に接続し直します。\n"
                                               "「いいえ」なら何もしません(同時に走らせると重くなります)。")) &&
            first && first->isRunning())
            _attach(first);
        return;
    }
    if (refuse_if_busy(this, SEARCH, std::set<JobKind>{OPTIMIZATION})) return;
    SearchSpec spec;
    try {
        spec = _spec();
    } catch (const std::exception& e) {
        prompts->warn(this, QStringLiteral("入力エラー"), QString::fromStdString(error_message(e)));
        return;
    }
    // Elites fill their places before any child: as many as the population
    // leave none, and every generation repeats the first.
    if (spec.elite >= spec.population) {
        prompts->warn(this, QStringLiteral("入力エラー"), QStringLiteral("エリート数は個体数より少なくしてください。"));
        return;
    }
    // The ranking on show goes only as the user agrees: dropped, or stored
    // first (this search then starts once the store has succeeded). Asked
    // before a batch analysis is stopped for a search that may not start.
    if (!_may_drop_ranking(AfterStore::Search)) return;
    if (!_resolve_batch_conflict()) return;

    ranked.reset();
    library.reset();
    ranked_spec_ = spec;
    ranked_stopped_after_.reset();
    stored_count_ = 0;
    save_button->setEnabled(false);
    run_button->setEnabled(false);
    check_button->setEnabled(false);
    cancel_button->setEnabled(true);
    progress->setRange(0, 0);
    progress->show();
    ranking->setRowCount(0);
    _show_log(QStringLiteral("探索を開始しました。\n"));

    auto* search = new AutoSearchWorker(spec);
    worker = search;
    active_searches().add(search);
    install_shutdown_guard();
    _connect_handlers(search);
    // The clean-up goes with the worker, whichever window shows it.
    connect(search, &QThread::finished, qApp, [search] { finish_detached(search); });
    search->start();
}

// A signal queued before the window let its search go (a disconnect does not
// take it back) is dropped: only the search shown is heard.
template <class... Args>
auto AutoSearchDialog::_heard_from(AutoSearchWorker* w, void (AutoSearchDialog::*slot)(Args...)) {
    return [this, w, slot](Args... args) {
        if (worker == w) (this->*slot)(std::forward<Args>(args)...);
    };
}

void AutoSearchDialog::_connect_handlers(AutoSearchWorker* w) {
    connections_ = {
        connect(w, &AutoSearchWorker::advanced, this, _heard_from(w, &AutoSearchDialog::_advanced)),
        connect(w, &AutoSearchWorker::generation, this, _heard_from(w, &AutoSearchDialog::_generation)),
        connect(w, &AutoSearchWorker::library_ready, this, _heard_from(w, &AutoSearchDialog::_library_ready)),
        connect(w, &AutoSearchWorker::completed, this, _heard_from(w, &AutoSearchDialog::_completed)),
        connect(w, &AutoSearchWorker::failed, this, _heard_from(w, &AutoSearchDialog::_failed)),
        connect(w, &QThread::finished, this, _heard_from(w, &AutoSearchDialog::_finished)),
    };
}

void AutoSearchDialog::_attach(AutoSearchWorker* w) {
    // Connected first, then asked: a search whose run ended before the
    // connection sends nothing more here, and is left to its clean-up (which
    // stores its ranking) as if it had ended before the question.
    _connect_handlers(w);
    if (w->ended()) {
        for (const QMetaObject::Connection& c : connections_) QObject::disconnect(c);
        connections_.clear();
        return;
    }
    w->detached = false;
    worker = w;
    // The ranking shown stays with the settings it was searched with; the
    // attached search's settings go with its own ranking when it completes.
    if (auto* host = dynamic_cast<SearchStatusHost*>(autocalc_main_window())) host->detach_autocalc_search();
    run_button->setEnabled(false);
    check_button->setEnabled(false);
    cancel_button->setEnabled(true);
    progress->setRange(0, 0);
    progress->show();
    status->setText(QStringLiteral("実行中の探索に接続しました。"));
    _append_log(QStringLiteral("実行中の探索に接続し直しました。"));
}

BatchJobPage* AutoSearchDialog::_airfoil_batch_view() {
    auto* host = dynamic_cast<HeavyJobHost*>(autocalc_main_window());
    BatchJobPage* page = host ? host->airfoil_view() : nullptr;
    try {
        return page && page->batch_running() ? page : nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
}

bool AutoSearchDialog::_resolve_batch_conflict() {
    BatchJobPage* page = _airfoil_batch_view();
    if (!page) return true;
    const bool stop_batch = prompts->ask_choice(
        this, QStringLiteral("翼型バッチ解析が実行中です"),
        QStringLiteral("翼型の全翼型バッチ解析が動いています。\n"
                       "GA探索も XFOIL と翼型データベースを使うので、同時に回すとCPUの取り合いとデータベースの書き込み衝突が起きます。\n"
                       "\nどちらを続けますか?"),
        QStringLiteral("バッチ解析を止めてGA探索を始める"), QStringLiteral("バッチ解析を続ける(GA探索はやめる)"));
    if (!stop_batch) {
        status->setText(QStringLiteral("バッチ解析を優先しました(GA探索は開始していません)。"));
        return false;
    }
    status->setText(QStringLiteral("バッチ解析を停止しています…(実行中のケースが終わるまで数秒かかります)"));
    QApplication::processEvents();
    bool stopped = false;
    try {
        stopped = page->stop_batch_and_wait();
    } catch (const std::exception& e) {
        prompts->warn(this, QStringLiteral("バッチ解析の停止"), QString::fromStdString(error_text(e)));
        return false;
    }
    if (!stopped) {
        status->setText(QStringLiteral("バッチ解析が止まりませんでした。"));
        prompts->warn(this, QStringLiteral("バッチ解析の停止"),
                      QStringLiteral("バッチ解析が時間内に止まりませんでした。\nしばらく待ってからもう一度お試しください。"));
        return false;
    }
    status->setText(QStringLiteral("バッチ解析を停止しました。GA探索を始めます。"));
    return true;
}

void AutoSearchDialog::_cancel() {
    if (!worker) return;
    worker->requestInterruption();
    status->setText(QStringLiteral("停止を要求しました…(実行中の1個体が終わるまで数秒かかります)"));
}

void AutoSearchDialog::_advanced(int done, int total, const QString& message) {
    if (total > 1) {
        progress->setRange(0, total);
        progress->setValue(done);
    } else {
        progress->setRange(0, 0);
    }
    status->setText(message);
}

void AutoSearchDialog::_library_ready(LibraryPtr lib) {
    library = lib;
    QStringList lines;
    lines << QStringLiteral("XFOIL事前解析 完了: 使用 %1 翼型").arg(lib->size());
    for (const int64_t id : lib->airfoil_ids()) {
        const auto name = lib->names.find(id);
        lines << QStringLiteral("  #%1 %2").arg(id).arg(LanguageManager::user_part(
                     name == lib->names.end() ? QString() : QString::fromStdString(name->second)));
    }
    lines << left_out_lines(lib->skipped, true);
    _append_log(lines.join('\n') + '\n');
}

void AutoSearchDialog::_generation(GenerationPtr record) {
    // A generation whose fittest design failed has no glide to show: its
    // figures would read as a distance of 0 m.
    if (!record->best.ok) {
        _append_log(QStringLiteral("第%1世代: 有効な個体がありません — %2")
                        .arg(record->generation)
                        .arg(QString::fromStdString(record->best.error)));
        return;
    }
    _append_log(QStringLiteral("第%1世代: 最良 %2 m / 平均 %3 m")
                    .arg(record->generation)
                    .arg(fixed_text(record->best_distance, 2), fixed_text(record->mean_distance, 2)));
}

void AutoSearchDialog::_completed(RankingPtr records, LibraryPtr lib) {
    ranked = records;
    library = lib;
    if (worker) {
        ranked_spec_ = worker->spec;
        ranked_stopped_after_ = worker->stopped_after();
        stored_count_ = 0;
    }
    ranking->setRowCount(static_cast<int>(records->size()));
    QStringList contradicted;
    for (int r = 0; r < static_cast<int>(records->size()); ++r) {
        const EvaluationRecord& rec = (*records)[r];
        const FlightSummary flight = rec.flight.value_or(FlightSummary{});
        QStringList foils;
        for (const int64_t id : rec.genome.airfoil_ids) foils << QString::fromStdString(lib->name_of(id));
        // A distance its half-step flight contradicts is ranked by the
        // smaller of the two and marked; the log gives both figures.
        QString distance = fixed_text(flight.ranked_distance_m(), 2);
        if (flight.half_step_distance_m) {
            distance += QStringLiteral(" ⚠");
            if (ranked_spec_)
                contradicted << QStringLiteral("⚠ 順位 %1: ").arg(r + 1) +
                                    QString::fromStdString(optimisation::step_contradiction_text(
                                        ranked_spec_->dt, flight.distance_m, *flight.half_step_distance_m)) +
                                    QStringLiteral("小さい方の距離で順位を付けています。");
        }
        const QStringList cells{QString::number(r + 1),
                                distance,
                                fixed_text(flight.duration_s, 2),
                                fixed_text(flight.wing_area_m2, 2),
                                fixed_text(flight.aspect_ratio, 1),
                                fixed_text(rec.genome.wsetang_deg, 1) + " / " + fixed_text(rec.genome.tsetang_deg, 1),
                                foils.join(QStringLiteral(" / "))};
        for (int c = 0; c < cells.size(); ++c) ranking->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    if (!contradicted.isEmpty()) _append_log(contradicted.join(QLatin1Char('\n')));
    if (records->empty()) {
        status->setText(QStringLiteral("有効な個体が得られませんでした。"));
        return;
    }
    const EvaluationRecord& best = records->front();
    if (ranked_stopped_after_) {
        // Stopped, not finished: the designs of the generations scored by then.
        const QString stopped = QStringLiteral("探索を停止しました。第 %1 世代までの最良 %2 m  (%3)")
                                    .arg(*ranked_stopped_after_)
                                    .arg(fixed_text(best.distance_or_zero(), 2),
                                         QString::fromStdString(best.genome.describe(*lib)));
        status->setText(stopped);
        _append_log(stopped);
    } else {
        status->setText(QStringLiteral("探索完了: 最良 %1 m  (%2)")
                            .arg(fixed_text(best.distance_or_zero(), 2),
                                 QString::fromStdString(best.genome.describe(*lib))));
    }
    save_button->setEnabled(true);
}

void AutoSearchDialog::_failed(const QString& message) {
    progress->hide();
    status->setText(message);
    _append_log(QStringLiteral("✗ ") + message);
    prompts->warn(this, QStringLiteral("探索"), message);
}

void AutoSearchDialog::_show_log(const QString& marked) {
    log->clear();
    _append_log(marked);
}

void AutoSearchDialog::_append_log(const QString& marked) {
    // Line by line, each with its indent, as the phrase tables know the
    // lines of this log: after a line feed ("\n第" is "\nGeneration ").
    QStringList lines = marked.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        if (!is_english()) {
            line = LanguageManager::compose(line);
            continue;
        }
        qsizetype indent = 0;
        while (indent < line.size() && line.at(indent) == QLatin1Char(' ')) ++indent;
        QString shown = LanguageManager::compose(QStringLiteral("\n") + line.mid(indent));
        if (shown.startsWith(QLatin1Char('\n'))) shown.remove(0, 1);  // a line that had nothing to translate
        line = line.left(indent) + shown;
    }
    log->appendPlainText(lines.join(QLatin1Char('\n')));
}

void AutoSearchDialog::_finished() {
    worker = nullptr;
    connections_.clear();
    run_button->setEnabled(true);
    check_button->setEnabled(true);
    cancel_button->setEnabled(false);
    progress->hide();
}

void AutoSearchDialog::_save() {
    if (!ranked || ranked->empty() || !library || !ranked_spec_ || saving_) return;
    const size_t last = std::min<size_t>(10, ranked->size());
    if (stored_count_ >= last) return;
    // Designs stored by an earlier, partly failed press are not stored again.
    const std::vector<EvaluationRecord> records(ranked->begin() + static_cast<long>(stored_count_),
                                                ranked->begin() + static_cast<long>(last));
    struct Outcome {
        std::vector<int64_t> ids;
        std::string error;
        std::optional<int64_t> total;
    };
    auto outcome = std::make_shared<Outcome>();
    const AutocalcEngine& engine = autocalc_engine();
    saving_ = true;
    save_button->setEnabled(false);
    run_off_gui_thread(
        [outcome, save = engine.save, db = engine.db_path, spec = *ranked_spec_, lib = library, records,
         label = std::string("GA自動探索") + (ranked_stopped_after_ ? STOPPED_LABEL_SUFFIX : "")] {
            try {
                outcome->ids = save(spec, *lib, records, label, db);
                outcome->total = autocalc_db::run_count(db);
            } catch (const PartialSave& e) {
                outcome->ids = e.stored;
                outcome->error = error_text(e);
            } catch (const std::exception& e) {
                outcome->error = error_text(e);
            }
        },
        this, [this, outcome, stored = ranked] {
            saving_ = false;
            const AfterStore next = std::exchange(after_save_, AfterStore::Stay);
            // The status said that a search waited for this store.
            const bool search_waited = std::exchange(search_awaits_store_, false);
            // The window may show another search's ranking by now.
            const bool same = ranked == stored;
            if (same) stored_count_ += outcome->ids.size();
            if (!outcome->ids.empty()) {
                QString line = QStringLiteral("\nautocalc.db に上位 %1 件を保存しました (run_id=%2〜%3")
                                   .arg(outcome->ids.size())
                                   .arg(outcome->ids.front())
                                   .arg(outcome->ids.back());
                if (outcome->total) line += QStringLiteral(" / 総件数 %1").arg(*outcome->total);
                _append_log(line + ")");
                refresh_saved_runs();
            }
            if (!outcome->error.empty()) {
                if (same) save_button->setEnabled(true);
                if (search_waited)
                    status->setText(QStringLiteral("上位の設計を保存できなかったため、新しい探索は始めていません。"));
                prompts->warn(this, QStringLiteral("データベース保存"), QString::fromStdString(outcome->error));
                return;
            }
            if (search_waited) status->setText(QStringLiteral("上位の設計を autocalc.db へ保存しました。"));
            if (next == AfterStore::Search && same) {
                _start();
                return;
            }
            lower_tabs->setCurrentIndex(1);
            if (next == AfterStore::Close && same) reject();
        });
}

bool AutoSearchDialog::_holds_unsaved_ranking() const {
    return ranked && !ranked->empty() && library && ranked_spec_ &&
           stored_count_ < std::min<size_t>(10, ranked->size());
}

bool AutoSearchDialog::_may_drop_ranking(AfterStore next) {
    const bool closing = next == AfterStore::Close;
    if (closing && close_agreed_) return true;
    for (;;) {
        // A store under way finishes first: a failure is told in the open
        // window, with the designs it left still there to store. A close
        // asked for meanwhile stays asked for.
        if (saving_) {
            if (after_save_ != AfterStore::Close) after_save_ = next;
            _tell_search_awaits_store();
            return false;
        }
        if (!_holds_unsaved_ranking()) return true;
        const RankingPtr asked = ranked;
        const QString unsaved = QStringLiteral("探索で得た上位の設計をまだ autocalc.db へ保存していません。") + QLatin1Char('\n');
        const QMessageBox::StandardButton answer =
            closing ? prompts->ask_yes_no_cancel(
                          this, QStringLiteral("終了の確認"),
                          unsaved + QStringLiteral("閉じる前に保存しますか?") + QLatin1Char('\n') +
                              QStringLiteral("「はい」で保存してから閉じます。「いいえ」では保存せずに閉じます。"
                                             "「キャンセル」では閉じません。"))
                    : prompts->ask_yes_no_cancel(
                          this, QStringLiteral("新しい探索の確認"),
                          unsaved + QStringLiteral("新しい探索を始める前に保存しますか?") + QLatin1Char('\n') +
                              QStringLiteral("「はい」で保存してから探索を始めます。「いいえ」では保存せずに始めます。"
                                             "「キャンセル」では始めません。"));
        if (answer == QMessageBox::Cancel) return false;
        // A search shown here completed while the question was open: the
        // answer was about the ranking before it.
        if (ranked != asked) continue;
        if (answer == QMessageBox::No) return true;
        if (answer != QMessageBox::Yes) return false;
        after_save_ = next;
        _save();
        _tell_search_awaits_store();
        return false;
    }
}

void AutoSearchDialog::_tell_search_awaits_store() {
    // The search asked for starts only once the store has succeeded: until
    // then nothing else on screen tells that anything is to follow.
    if (!saving_ || after_save_ != AfterStore::Search) return;
    search_awaits_store_ = true;
    status->setText(QStringLiteral("上位の設計を autocalc.db へ保存しています…保存が済みしだい新しい探索を始めます。"));
}

void AutoSearchDialog::reject() {
    if (!agrees_to_close()) return;
    _detach_running_worker();
    QDialog::reject();
}

void AutoSearchDialog::closeEvent(QCloseEvent* event) {
    if (!agrees_to_close()) {
        event->ignore();
        return;
    }
    // QDialog's close handling rejects the window: not asked twice.
    close_agreed_ = true;
    _detach_running_worker();
    QDialog::closeEvent(event);
    close_agreed_ = false;
}

void AutoSearchDialog::_detach_running_worker() {
    if (!worker) return;
    AutoSearchWorker* w = worker;
    const bool running = w->isRunning();
    // A search whose thread has just ended has its last signals still on the
    // way: a ranking this window has not received yet is stored by the
    // clean-up, as a running search's would be.
    if (!running && (!w->ranked() || w->ranked() == ranked)) return;
    w->detached = true;
    for (const QMetaObject::Connection& c : connections_) QObject::disconnect(c);
    connections_.clear();
    worker = nullptr;
    if (!running) return;
    if (auto* host = dynamic_cast<SearchStatusHost*>(autocalc_main_window()))
        host->attach_autocalc_search(w);
    else
        _notify_background();
}

void AutoSearchDialog::_notify_background() {
    if (QMainWindow* main = autocalc_main_window())
        main->statusBar()->showMessage(halvane::tr(
            QStringLiteral("翼型自動選定＋GA探索はバックグラウンドで計算を続けます(終わり次第 autocalc.db へ保存します)")),
            12000);
}

// ------------------------------------------------------------ stored runs

const std::vector<std::pair<QString, std::string>>& AutoSearchDialog::saved_columns() {
    static const std::vector<std::pair<QString, std::string>> columns{
        {QStringLiteral("順位"), ""},
        {QStringLiteral("ID"), "id"},
        {QStringLiteral("日時"), "created_at"},
        {QStringLiteral("飛行距離 [m]"), "distance_m"},
        {QStringLiteral("滞空 [s]"), "duration_s"},
        {QStringLiteral("総重量 [kg]"), "total_mass_kg"},
        {QStringLiteral("翼幅 [m]"), "span_m"},
        {QStringLiteral("翼面積 [m²]"), "wing_area_m2"},
        {QStringLiteral("AR"), "aspect_ratio"},
        {QStringLiteral("取付角 主/尾 [°]"), ""},
        {QStringLiteral("翼根厚"), "root_thickness"},
        {QStringLiteral("4段の翼型"), "airfoils"},
        {QStringLiteral("ラベル"), "label"},
    };
    return columns;
}

QWidget* AutoSearchDialog::_saved_runs_page() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 4, 0, 4);
    auto* row = new QHBoxLayout;
    saved_summary = new QLabel;
    saved_summary->setStyleSheet(QStringLiteral("color:#40556c;"));
    row->addWidget(saved_summary, 1);
    auto* reload = new QPushButton(QStringLiteral("再読み込み"));
    connect(reload, &QPushButton::clicked, this, [this] { refresh_saved_runs(); });
    row->addWidget(reload);
    layout->addLayout(row);

    const auto& columns = saved_columns();
    saved_table = new QTableWidget(0, static_cast<int>(columns.size()));
    QStringList headers;
    for (const auto& column : columns) headers << column.first;
    saved_table->setHorizontalHeaderLabels(headers);
    saved_table->verticalHeader()->setVisible(false);
    saved_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    saved_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    saved_table->setAlternatingRowColors(true);
    saved_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    saved_table->horizontalHeader()->setStretchLastSection(true);
    take_grid_keys(saved_table);
    layout->addWidget(saved_table, 1);
    refresh_saved_runs();
    return page;
}

void AutoSearchDialog::refresh_saved_runs() {
    const std::filesystem::path db = autocalc_engine().db_path;
    std::vector<sqlite::Row> runs;
    int64_t total = 0;
    int64_t orphaned = 0;
    try {
        runs = autocalc_db::ranking_with_airfoils(500, db);
        total = autocalc_db::run_count(db);
        orphaned = autocalc_db::orphaned_runs(db);
    } catch (const std::exception& e) {
        saved_table->setRowCount(0);
        // The store's path (the user's folders) is shown as it is.
        LanguageManager::write_composed(saved_summary,
                                        QStringLiteral("autocalc.db を読み込めません: ") +
                                            with_store_path(QString::fromStdString(error_message(e)), db));
        return;
    }
    // A value no writer of this program stores (text or an infinity for a
    // number, a negative span, a missing column) shows as a blank cell, never
    // as a number, and its run says which ones in its tool tip.
    std::vector<std::string> damaged;
    const auto is_damaged = [&damaged](const std::string& key) {
        return std::find(damaged.begin(), damaged.end(), key) != damaged.end();
    };
    const auto text = [&is_damaged](const sqlite::Row& run, const std::string& key, int digits) {
        const std::optional<double> value = is_damaged(key) ? std::nullopt : run.real(key);
        return value ? fixed_text(*value, digits) : QString();
    };
    int damaged_runs = 0;
    static const std::map<std::string, int> digits{{"distance_m", 2},   {"duration_s", 2},   {"total_mass_kg", 1},
                                                   {"span_m", 2},       {"wing_area_m2", 2}, {"aspect_ratio", 1},
                                                   {"root_thickness", 3}};
    static const std::set<int> right_aligned{0, 1, 3, 4, 5, 6, 7, 8, 10};
    const auto& columns = saved_columns();
    saved_table->setRowCount(static_cast<int>(runs.size()));
    for (int i = 0; i < static_cast<int>(runs.size()); ++i) {
        const sqlite::Row& run = runs[i];
        damaged = autocalc_db::damaged_columns(run, autocalc_db::Table::Runs);
        // A panel's damaged airfoil name shows "?" among the names.
        if (run.integer("damaged_airfoil_names").value_or(0) > 0) damaged.emplace_back("airfoil_name");
        for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
            const auto& [header, key] = columns[c];
            QString cell;
            if (c == 0) {
                cell = QString::number(i + 1);
            } else if (key.empty()) {
                cell = text(run, "wing_setting_deg", 1) + " / " + text(run, "tail_setting_deg", 1);
            } else if (is_damaged(key)) {
                // Left blank.
            } else if (const auto d = digits.find(key); d != digits.end()) {
                cell = text(run, key, d->second);
            } else if (key == "created_at") {
                cell = QString::fromStdString(run.text(key)).left(16).replace('T', ' ');
            } else {
                cell = QString::fromStdString(run.text(key));
            }
            auto* item = new QTableWidgetItem(cell);
            if (right_aligned.count(c)) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            saved_table->setItem(i, c, item);
        }
        if (!damaged.empty()) ++damaged_runs;
        mark_noted_run(*saved_table, i, 3, stored_run_notes(run, damaged));
    }
    QString summary;
    if (total > static_cast<int64_t>(runs.size()))
        summary = halvane::tr(QStringLiteral("上位 %1 件を表示 / ")).arg(grouped_text(static_cast<long long>(runs.size())));
    summary += halvane::tr(QStringLiteral("autocalc.db の保存済み計算 %1 件")).arg(grouped_text(total));
    if (damaged_runs > 0)
        summary += QStringLiteral(" / ") + damaged_runs_text(damaged_runs);
    if (orphaned > 0) summary += QStringLiteral(" / ") + orphaned_runs_text(orphaned);
    saved_summary->setText(summary);
}

QString AutoSearchDialog::_human_bytes(double size) {
    double value = size;
    for (const char* unit : {"B", "KB", "MB", "GB"}) {
        if (value < 1024.0) return fixed_text(value, 1) + ' ' + unit;
        value /= 1024.0;
    }
    return fixed_text(value, 1) + " TB";
}

void AutoSearchDialog::_delete_database_records() {
    const std::filesystem::path db = autocalc_engine().db_path;
    int64_t count = 0;
    try {
        count = autocalc_db::run_count(db);
    } catch (const std::exception& e) {
        // A store that cannot be read is left as it is.
        prompts->warn(this, QStringLiteral("自動計算DBを全削除"), with_store_path(QString::fromStdString(error_text(e)), db));
        return;
    }
    if (count == 0) {
        prompts->inform(this, QStringLiteral("自動計算DB"), QStringLiteral("削除する記録がありません。"));
        return;
    }
    if (!prompts->ask_yes_no(this, QStringLiteral("自動計算DBを全削除"),
                             halvane::tr(QStringLiteral(
                                             "autocalc.db の保存済み計算 %1 件をすべて削除しますか?\nこの操作は元に戻せません。"))
                                 .arg(grouped_text(count))))
        return;
    try {
        // Every run takes its panels and track with it and the file is
        // compacted after: over a second on a store of thousands of runs, or
        // the whole lock wait while another program writes the store, so off
        // the window's thread.
        int64_t deleted = 0;
        run_store_job(this, QStringLiteral("自動計算DBを全削除"), QStringLiteral("保存済み自動計算を削除しています…"),
                      [&deleted, &db] { deleted = autocalc_db::delete_all(db); });
        status->setText(halvane::tr(QStringLiteral("autocalc.db から %1 件を削除しました。")).arg(grouped_text(deleted)));
    } catch (const std::exception& e) {
        // The deletion may have been committed before the compaction failed:
        // the table below shows what is left.
        prompts->warn(this, QStringLiteral("自動計算DBを全削除"), with_store_path(QString::fromStdString(error_text(e)), db));
    }
    refresh_saved_runs();
}

void AutoSearchDialog::_vacuum_database() {
    std::pair<uintmax_t, uintmax_t> sizes;
    const std::filesystem::path db = autocalc_engine().db_path;
    try {
        run_store_job(this, QStringLiteral("VACUUM"), QStringLiteral("データベースファイルを圧縮しています…"),
                      [&] { sizes = autocalc_db::vacuum(db); });
    } catch (const std::exception& e) {
        prompts->warn(this, QStringLiteral("VACUUMに失敗しました"),
                      with_store_path(QString::fromStdString(error_message(e)), db));
        return;
    }
    prompts->inform(this, QStringLiteral("VACUUM完了"),
                    QStringLiteral("autocalc.db: %1 → %2")
                        .arg(_human_bytes(static_cast<double>(sizes.first)),
                             _human_bytes(static_cast<double>(sizes.second))));
    refresh_saved_runs();
}

}  // namespace halvane::optimisation::ui
