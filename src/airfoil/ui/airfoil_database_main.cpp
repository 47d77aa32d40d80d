#include "airfoil/ui/airfoil_database_main.h"
#include "common/ui/progress_job.h"

#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <tuple>

#include "airfoil/airfoil_source.h"
#include "airfoil/ui/airfoil_repair_dialog.h"
#include "airfoil/ui/catalogue_dialogs.h"
#include "airfoil/ui/catalogue_panels.h"
#include "airfoil/ui/catalogue_plots.h"
#include "airfoil/ui/inverse_design_page.h"
#include "airfoil/ui/solver_polar_page.h"
#include "airfoil/solver_registry.h"
#include "airfoil_theory/eppler_analysis.h"
#include "airfoil_theory/theory_engines.h"
#include "common/csv.h"
#include "common/data_location.h"
#include "common/error_message.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/text.h"
#include "common/ui/db_panel_base.h"
#include "common/ui/grid_keys.h"
#include "common/ui/language_manager.h"
#include "common/ui/prompts.h"
#include "common/ui/qt_tr.h"
#include "common/ui/text_room.h"
#include "common/ui/window_utils.h"

namespace halvane::airfoil_database_main {

namespace {

QString qtext(const std::string& s) { return QString::fromStdString(s); }
std::string T(const char* s) { return halvane::tr(s); }

// Half of the last digit the result table shows of a thickness or camber
// (hundredths of a percent of the chord). A bound is widened by it so that it
// takes in every airfoil the table lists at the bound's value, whatever
// further digits the stored figure has.
constexpr double LISTED_HALF_STEP = 0.5e-4;

// The search count the status bar shows, kept on its label.
constexpr const char* LISTED_COUNT_PROPERTY = "_halvane_listed_count";

// The airfoils the list of results shows however low the window is: the
// tabs' pane below it scrolls instead.
constexpr int LEAST_LISTED_ROWS = 4;

std::optional<double> widened(std::optional<double> bound, double by) {
    if (!bound) return std::nullopt;
    return *bound + by;
}

std::filesystem::path path_of(const QString& text) { return std::filesystem::path(text.toStdString()); }

bool viscous(const database::RunRecord& run) {
    return run.solver_name == xfoil::SOLVER_NAME || run.solver_name == eppler_analysis::SOLVER_NAME;
}

// A stored figure with its sign ("+4.00"), or a dash for none or for no
// finite number.
std::string signed_figure(std::optional<double> value, int decimals) {
    if (!value || !std::isfinite(*value)) return NO_NUMBER_TEXT;
    return format_real(*value, decimals, 'f', true);
}

// A stored run condition in %g form, or a dash when the file holds no finite
// number there (written by another program).
std::string condition_g(double value, int precision) {
    return std::isfinite(value) ? format_g(value, precision) : std::string(NO_NUMBER_TEXT);
}

// A stored count or whole-number setting, or a dash when the file holds no
// whole number there (text another program wrote), never the 0 SQLite reads.
std::string count_text(const std::optional<int64_t>& value) {
    return value ? std::to_string(*value) : std::string(NO_NUMBER_TEXT);
}

// An import or a repair of the whole catalogue the user stopped.
class UserCancelled : public Error {
public:
    UserCancelled() : Error("ユーザーにより中止されました") {}
};

QProgressDialog* progress_dialog(QWidget* parent, const QString& label, int maximum) {
    auto* dialog = new QProgressDialog(label, QStringLiteral("キャンセル"), 0, maximum, parent);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setMinimumDuration(0);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setValue(0);
    dialog->show();
    return dialog;
}


// One line of the import's error list, "<file name>: <message>", with the
// file name, and every path into the chosen folder that the message names,
// marked as the user's. The names end in ".dat" (the import takes no other).
QString marked_import_error(const QString& line, const QString& folder) {
    const qsizetype colon = line.indexOf(QStringLiteral(".dat: "), 0, Qt::CaseInsensitive);
    if (colon < 0) return LanguageManager::with_user_path(line, folder);
    const QString name = line.left(colon + 4);
    const QString message = line.mid(colon + 6);
    QString marked;
    qsizetype from = 0;
    while (true) {
        const qsizetype start = folder.isEmpty() ? -1 : message.indexOf(folder, from);
        if (start < 0) break;
        const qsizetype found = message.indexOf(name, start + folder.size());
        const qsizetype end = found < 0 ? start + folder.size() : found + name.size();
        marked += LanguageManager::with_user_part(message.mid(from, start - from), name) +
                  LanguageManager::user_part(message.mid(start, end - start));
        from = end;
    }
    marked += LanguageManager::with_user_part(message.mid(from), name);
    return LanguageManager::user_part(name) + QStringLiteral(": ") + marked;
}

// Why the catalogue file cannot be opened, with its path marked as the
// user's where the text names it: the file the user has to restore or set
// aside is named as it is on disk in either language.
QString marked_store_problem(const QString& problem, const std::filesystem::path& db_path) {
    return LanguageManager::with_user_path(problem, QString::fromStdString(db_path.string()));
}

// The same for a message box, which is composed in the language on show
// once: a Japanese one shows the text as it is.
QString store_problem_message(const QString& problem, const std::filesystem::path& db_path) {
    return is_english() ? marked_store_problem(problem, db_path) : problem;
}

}  // namespace

const char* const STYLE_SHEET = R"(QMainWindow, QWidget { background: #eef2f7; color: #172033; }
QMenuBar, QMenu, QToolBar, QStatusBar { background: #24344d; color: #ffffff; }
QMenuBar::item { background: transparent; color: #ffffff; padding: 5px 9px; }
QMenuBar::item:selected, QMenu::item:selected { background: #4269a8; color: #ffffff; }
QMenu::item { color: #ffffff; padding: 5px 24px; }
QToolBar QLabel, QStatusBar QLabel { background: transparent; color: #ffffff; }
QFrame, QGroupBox { color: #172033; }
QGroupBox { background: #ffffff; border: 1px solid #b8c3d3; border-radius: 7px; margin-top: 10px; padding-top: 9px; font-weight: 600; }
QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0 5px; }
QLabel { background: transparent; color: #172033; }
QCheckBox, QRadioButton { background: transparent; color: #172033; spacing: 7px; }
QCheckBox::indicator, QRadioButton::indicator { width: 15px; height: 15px; border: 1px solid #8798b0; background: #ffffff; }
QCheckBox::indicator { border-radius: 3px; }
QRadioButton::indicator { border-radius: 8px; }
QCheckBox::indicator:hover, QRadioButton::indicator:hover { border-color: #2563a8; }
QCheckBox::indicator:checked, QRadioButton::indicator:checked { background: #2563a8; border-color: #174d88; }
QCheckBox::indicator:checked:hover, QRadioButton::indicator:checked:hover { background: #1f5695; }
QCheckBox::indicator:disabled, QRadioButton::indicator:disabled { background: #e4e9f0; border-color: #b7c0cd; }
QCheckBox::indicator:checked:disabled, QRadioButton::indicator:checked:disabled { background: #9fb4cd; border-color: #8798b0; }
QLineEdit, QDoubleSpinBox, QSpinBox, QComboBox, QTextEdit, QTableWidget, QTableView { background: #ffffff; color: #111827; border: 1px solid #8798b0; border-radius: 4px; selection-background-color: #3267a8; selection-color: #ffffff; }
QDoubleSpinBox#airfoilSearchSpin { min-height: 34px; }
QToolButton#airfoilSpinUp, QToolButton#airfoilSpinDown { background: #e2e8f0; color: #172033; border: 0; border-left: 1px solid #8798b0; padding: 0; margin: 0; font-size: 9px; font-weight: 700; }
QToolButton#airfoilSpinUp { border-bottom: 1px solid #aeb9c8; }
QToolButton#airfoilSpinUp:hover, QToolButton#airfoilSpinDown:hover { background: #c8d7e8; color: #0b3e76; }
QToolButton#airfoilSpinUp:pressed, QToolButton#airfoilSpinDown:pressed { background: #aebfd3; }
QLineEdit:disabled, QDoubleSpinBox:disabled, QSpinBox:disabled, QComboBox:disabled { background: #e4e9f0; color: #687386; }
QComboBox QAbstractItemView { background: #ffffff; color: #111827; selection-background-color: #3267a8; selection-color: #ffffff; }
QTableWidget, QTableView { gridline-color: #c4cedb; alternate-background-color: #edf3fa; }
QTableWidget::item, QTableView::item { color: #111827; background: #ffffff; }
QTableWidget::item:alternate, QTableView::item:alternate { background: #edf3fa; }
QTableWidget::item:selected, QTableView::item:selected { background: #3267a8; color: #ffffff; }
QHeaderView::section { background: #344b6b; color: #ffffff; padding: 5px; border: 0; }
QPushButton { background: #e2e8f0; color: #172033; border: 1px solid #8798b0; border-radius: 5px; padding: 6px 10px; }
QPushButton:hover { background: #d4deeb; }
QPushButton:disabled { color: #8993a2; background: #edf0f4; }
QPushButton#primaryButton { background: #2563a8; color: #ffffff; border-color: #174d88; }
QPushButton#primaryButton:disabled { background: #b9c7d8; color: #eef2f7; border-color: #9fb0c6; }
QLabel#solverDescription { color: #526176; }
QLabel#solverStatus[available="true"] { color: #137a42; font-weight: 700; }
QLabel#solverStatus[available="false"] { color: #9a6400; font-weight: 700; }
QTabWidget::pane { background: #ffffff; border: 1px solid #aebacc; }
QTabBar::tab { background: #dbe3ee; color: #172033; padding: 7px 14px; }
QTabBar::tab:selected { background: #3267a8; color: #ffffff; }
QProgressDialog { background: #eef2f7; color: #172033; }
)";

// ------------------------------------------------------------ table model

AirfoilTableModel::AirfoilTableModel(QObject* parent) : QAbstractTableModel(parent) {
    // Header texts are painted from headerData: a language switch repaints them.
    if (auto* manager = LanguageManager::of_application()) {
        connect(manager, &LanguageManager::language_changed, this,
                [this] { emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1); });
    }
}

void AirfoilTableModel::set_rows(std::vector<database::SearchRecord> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

std::optional<int> AirfoilTableModel::row_of(int64_t airfoil_id) const {
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].id == airfoil_id) return static_cast<int>(i);
    }
    return std::nullopt;
}

int AirfoilTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int AirfoilTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 5; }

QVariant AirfoilTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
    const database::SearchRecord& r = rows_[static_cast<size_t>(index.row())];
    if (role == Qt::UserRole) return QVariant::fromValue<qlonglong>(r.id);
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
        case 0:
            return qtext(r.name);
        case 1:
            return qtext(r.filename);
        case 2:
            return qtext(count_text(r.point_count));
        case 3:
            return qtext(MainWindow::percent_text(r.max_thickness));
        case 4:
            return qtext(MainWindow::percent_text(r.max_camber ? std::optional<double>(std::fabs(*r.max_camber)) : std::nullopt));
        default:
            return {};
    }
}

QVariant AirfoilTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
    static const char* const HEADERS[] = {"翼型名", "ファイル", "点数", "翼厚 [%]", "キャンバー [%]"};
    if (section < 0 || section >= 5) return {};
    return halvane::tr(QString::fromUtf8(HEADERS[section]));
}

// ------------------------------------------------------------ construction

std::filesystem::path MainWindow::default_db_path() { return airfoil_source::catalogue_file(); }

std::filesystem::path MainWindow::default_data_dir() { return executable_folder() / "coord_seligFmt"; }

MainWindow::MainWindow(std::filesystem::path db_path_, QWidget* parent)
    : QMainWindow(parent), db_path(std::move(db_path_)) {
    _construct();
    _first_load();
}

MainWindow::MainWindow(std::filesystem::path db_path_, DeferLoad, QWidget* parent)
    : QMainWindow(parent), db_path(std::move(db_path_)) {
    // A page given its host is a widget inside it before anything is built
    // in it: turned into one afterwards, every widget of the page would take
    // its style again from the new parent chain.
    if (parent != nullptr) setWindowFlags(Qt::Widget);
    _construct();
}

void MainWindow::_first_load() {
    // A catalogue held by another program at the opening has been told of
    // already: the list stays empty until the next listing, which is not
    // kept waiting on the same lock once more here.
    if (!_held_at_opening) _load_results();
    warning_deferred_ = false;
    // Told once the window is on screen, after the start's splash; nothing
    // waits for the answer.
    if (!store_problem.isEmpty()) {
        after_the_splash(this, [this] {
            prompts->warn(this, QStringLiteral("翼型データベースを開けません"), store_problem_message(store_problem, db_path));
        });
    }
}

void MainWindow::_construct() {
    setWindowTitle(QStringLiteral("2D翼型データベース"));
    setWindowIcon(make_icon());
    resize(1280, 800);
    prompts = &Prompts::standard();
    // Whatever the building meets is told once the window is on screen.
    warning_deferred_ = true;
    try {
        database::initialize(db_path);
    } catch (const std::exception& e) {
        // A file held by another program is no refusal: the user is told,
        // and the next listing opens it.
        _held_at_opening = _tell_busy_store(e);
        if (!_held_at_opening) {
            store_problem = store_problem_text(db_path, e);
            log_store_problem(store_problem);
        }
    }
    current_id.reset();
    current_row.reset();
    current_coords = std::make_shared<const Eigen::MatrixX2d>(0, 2);
    _apply_theme();
    _build_ui();
    _build_menus();
    _build_toolbar();
    _disable_unavailable_commands();
    if (!store_problem.isEmpty()) _disable_store_commands();
}

void MainWindow::_disable_store_commands() {
    // Without its catalogue the window offers nothing but its help and the
    // way out; the file stays as it is.
    centralWidget()->setEnabled(false);
    for (QAction* action : findChildren<QAction*>()) {
        if (action->menu() != nullptr) continue;
        const QString text = action->text();
        if (text.startsWith(QStringLiteral("終了")) || text.startsWith(QStringLiteral("このアプリについて"))) continue;
        action->setEnabled(false);
    }
    auto* label = new QLabel(this);
    LanguageManager::show_composed(label, marked_store_problem(store_problem, db_path));
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: #9b1c1c;"));
    statusBar()->addWidget(label, 1);
}

void MainWindow::_apply_theme() { setStyleSheet(QString::fromUtf8(STYLE_SHEET)); }

void MainWindow::_build_ui() {
    auto* outer = new QSplitter(Qt::Horizontal);

    filters = new FilterPanel;
    // 220 to 290 pixels, but never narrower than its labels and fields need.
    const int filter_width = std::clamp(filters->minimumSizeHint().width(), 220, 290);
    filters->setMinimumWidth(filter_width);
    filters->setMaximumWidth(290);
    connect(filters, &FilterPanel::changed, this, [this] { _load_results(); });
    outer->addWidget(filters);

    auto* middle = new QSplitter(Qt::Vertical);
    results_model = new AirfoilTableModel(this);
    results = new QTableView;
    results->setModel(results_model);
    results->setSelectionBehavior(QAbstractItemView::SelectRows);
    results->setEditTriggers(QAbstractItemView::NoEditTriggers);
    results->setAlternatingRowColors(true);
    take_grid_keys(results);
    results->verticalHeader()->hide();
    results->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    results->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    connect(results->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!reloading_) _selection_changed();
    });
    middle->addWidget(results);

    plot_tabs = new QTabWidget;
    plot = new AirfoilPlot;
    plot_tabs->addTab(plot, QStringLiteral("翼型形状"));
    inverse_design = make_inverse_design_page(db_path);
    plot_tabs->addTab(inverse_design, QStringLiteral("逆翼型設計"));
    connect(inverse_design, &InverseDesignPage::databaseChanged, this,
            [this](qint64 id) { _inverse_design_saved(id); });
    for (const SolverSpec& spec : SOLVERS) {
        const std::string stored = theory_engines::solver_db_name(spec.key);
        if (!spec.available || stored.empty()) continue;
        auto* page = new SolverPolarPage(db_path);
        solver_polars.emplace_back(stored, page);
        plot_tabs->addTab(page, qtext(spec.name));
    }
    // A window too low for the tabs' plots and design page (a small
    // laptop's screen under the interface font) scrolls them up and down
    // instead of holding the window taller than the screen; the tabs keep
    // their width and fill the pane whenever it is high enough.
    auto* tabs_scroll = new QScrollArea;
    tabs_scroll->setWidgetResizable(true);
    tabs_scroll->setFrameShape(QFrame::NoFrame);
    tabs_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tabs_scroll->setWidget(plot_tabs);
    keep_scrolled_width(tabs_scroll);
    middle->addWidget(tabs_scroll);
    // The list of results takes any height the window gains or loses, down
    // to its few rows; below that the tabs' pane gives way and scrolls.
    middle->setStretchFactor(0, 1);
    middle->setStretchFactor(1, 0);
    outer->addWidget(middle);

    auto* side = new QWidget;
    auto* side_layout = new QVBoxLayout(side);
    solver_panel = new SolverPanel;
    connect(solver_panel, &SolverPanel::singleRequested, this, [this] { _start_analysis(); });
    connect(solver_panel, &SolverPanel::batchRequested, this, [this] { _start_batch(); });
    side_layout->addWidget(solver_panel);
    auto* heading = new QLabel(QStringLiteral("翼型情報"));
    QFont heading_font = heading->font();
    heading_font.setBold(true);
    heading_font.setPointSize(12);
    heading->setFont(heading_font);
    side_layout->addWidget(heading);
    info = new QLabel(QStringLiteral("翼型を選択してください"));
    info->setTextInteractionFlags(Qt::TextSelectableByMouse);
    info->setWordWrap(true);
    info->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A long description (the coordinate repairs) scrolls instead of being cut.
    auto* info_scroll = new QScrollArea;
    info_scroll->setWidgetResizable(true);
    info_scroll->setFrameShape(QFrame::NoFrame);
    info_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    info_scroll->setWidget(info);
    side_layout->addWidget(info_scroll, 1);

    detail_tabs = new QTabWidget;
    auto* coords_page = new QWidget;
    auto* coords_layout = new QVBoxLayout(coords_page);
    coords_table = new QTableWidget(0, 3);
    coords_table->setHorizontalHeaderLabels({QStringLiteral("No."), QStringLiteral("x/c"), QStringLiteral("y/c")});
    coords_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    coords_table->verticalHeader()->hide();
    coords_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    take_grid_keys(coords_table);
    coords_layout->addWidget(coords_table);
    detail_tabs->addTab(coords_page, QStringLiteral("座標"));

    auto* runs_page = new QWidget;
    auto* runs_layout = new QVBoxLayout(runs_page);
    auto* run_buttons = new QGridLayout;
    const auto button = [](const char* label, const char* tip, bool enabled) {
        auto* b = new QPushButton(QString::fromUtf8(label));
        b->setToolTip(QString::fromUtf8(tip));
        b->setEnabled(enabled);
        return b;
    };
    run_button = button("選択エンジンで解析…",
                        "現在選択している解析エンジンで、この翼型を解析します。\n解析条件は実行前の画面で指定できます。", true);
    connect(run_button, &QPushButton::clicked, this, [this] { _start_analysis(); });
    export_csv_button = button("解析データをCSV出力…",
                               "選んだ解析結果を CSV に書き出します\n(ポーラ・Cp分布・境界層を XFOIL と同じ内容で)", false);
    connect(export_csv_button, &QPushButton::clicked, this, [this] { _export_selected_run_csv(); });
    delete_run_button = button("選択した解析結果を削除",
                               "解析履歴で選択した1件だけをデータベースから削除します。\n削除前に確認画面を表示します。",
                               false);
    connect(delete_run_button, &QPushButton::clicked, this, [this] { _delete_selected_run(); });
    delete_all_runs_button = button("この翼型の解析結果を全削除",
                                    "現在の翼型に保存されている解析結果をすべて削除します。\n削除前に確認画面を表示します。",
                                    false);
    connect(delete_all_runs_button, &QPushButton::clicked, this, [this] { _delete_all_runs_for_airfoil(); });
    // One above another, so that the captions keep their room in the side
    // pane: side by side, the English ones held the pane, and with it the
    // catalogue page, wider than a 1280-pixel screen.
    run_buttons->addWidget(run_button, 0, 0);
    run_buttons->addWidget(export_csv_button, 1, 0);
    run_buttons->addWidget(delete_run_button, 2, 0);
    run_buttons->addWidget(delete_all_runs_button, 3, 0);
    runs_layout->addLayout(run_buttons);
    runs_table = new QTableWidget(0, 4);
    runs_table->setHorizontalHeaderLabels(
        {QStringLiteral("ID"), QStringLiteral("解析エンジン"), QStringLiteral("条件"), QStringLiteral("計算点")});
    runs_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    runs_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    runs_table->verticalHeader()->hide();
    runs_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    keep_header_titles_whole(runs_table->horizontalHeader());
    take_grid_keys(runs_table);
    connect(runs_table, &QTableWidget::itemSelectionChanged, this, [this] { _run_selected(); });
    runs_layout->addWidget(runs_table);
    run_log = new QTextEdit;
    run_log->setReadOnly(true);
    run_log->setPlaceholderText(QStringLiteral("解析ログ"));
    run_log->setProperty(LanguageManager::KEEP_TEXT_PROPERTY, true);
    runs_layout->addWidget(run_log);
    detail_tabs->addTab(runs_page, QStringLiteral("解析履歴"));
    side_layout->addWidget(detail_tabs, 2);
    // A window too low for the side pane scrolls it instead of squeezing
    // its captions; it keeps the width they need.
    auto* side_scroll = new QScrollArea;
    side_scroll->setWidgetResizable(true);
    side_scroll->setFrameShape(QFrame::NoFrame);
    side_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    side_scroll->setWidget(side);
    keep_scrolled_width(side_scroll);
    outer->addWidget(side_scroll);
    outer->setSizes({std::max(230, filter_width), 680, 370});
    setCentralWidget(outer);
    // At the windows' first sizes (the page 1280×800 or more) the tabs get
    // their whole least height, as the window's style and font give it, so
    // the shape plot shows its foot (the chord caption, the tick labels)
    // without scrolling; the list of results takes the rest.
    plot_tabs->ensurePolished();
    middle->setSizes({190, std::max(510, plot_tabs->minimumSizeHint().height())});
    // Its header and frame as the window's style sheet draws them.
    results->ensurePolished();
    results->horizontalHeader()->ensurePolished();
    results->setMinimumHeight(results->horizontalHeader()->sizeHint().height() +
                              LEAST_LISTED_ROWS * results->verticalHeader()->defaultSectionSize() +
                              2 * results->frameWidth());

    stats = new QLabel;
    // Written again in the language on show after a change of language.
    LanguageManager::follow_language(stats, [this] {
        const QVariant count = stats->property(LISTED_COUNT_PROPERTY);
        if (count.isValid()) _show_stats(count.toLongLong());
    });
    statusBar()->addPermanentWidget(stats);
    statusBar()->showMessage(halvane::tr(QStringLiteral("準備完了")), 3000);
}

void MainWindow::_build_menus() {
    QMenuBar* bar = menuBar();
    const auto add = [this](QMenu* menu, const char* label, auto handler, const char* shortcut = nullptr,
                            const char* tip = nullptr) {
        auto* action = new QAction(QString::fromUtf8(label), this);
        if (shortcut != nullptr) action->setShortcut(QKeySequence(QString::fromUtf8(shortcut)));
        if (tip != nullptr) action->setToolTip(QString::fromUtf8(tip));
        connect(action, &QAction::triggered, this, handler);
        menu->addAction(action);
        return action;
    };

    QMenu* file = bar->addMenu(QStringLiteral("ファイル(&F)"));
    add(file, "UIUC DATフォルダを取り込む…", [this] { _import(); }, "Ctrl+I");
    add(file, "選択翼型をDATで保存…", [this] { _export_dat(); }, "Ctrl+S");
    add(file, "選択翼型をCSVで保存…", [this] { _export_csv(); });
    file->addSeparator();
    repair_action = add(file, "翼型座標を自動修正…（NORM/DERO/PANE）", [this] { _repair_airfoil(); }, "Ctrl+R",
                        "XFOIL の NORM（翼弦長を1に）・DERO（迎え角を0に）・PANE（曲率の大きい所へ節点を寄せる）と同じ手当てを"
                        "掛けて保存します");
    add(file, "登録済みの全翼型の座標を一括修正…", [this] { _repair_all_airfoils(); }, nullptr,
        "自動修正を入れる前に登録した翼型を、まとめて直します");
    file->addSeparator();
    add(file, "選択翼型をデータベースから削除…", [this] { _delete_selected_airfoil(); });
    file->addSeparator();
    archive_export_action = add(file, "データを一括保存…（*.b2c）", [this] { _export_archive(); }, nullptr,
                                "解析結果・翼型・機体・プロペラ・飛行記録を、まとめて 1 つのファイルに保存します");
    archive_import_action = add(file, "データを一括読み込み…（*.b2c）", [this] { _import_archive(); }, nullptr,
                                "一括保存したファイルから、まだ無いものだけを取り込みます");
    file->addSeparator();
    add(file, "終了", [this] { close(); }, "Ctrl+Q");

    QMenu* view = bar->addMenu(QStringLiteral("表示(&V)"));
    point_action = new QAction(QStringLiteral("座標点を表示"), this);
    point_action->setCheckable(true);
    connect(point_action, &QAction::triggered, this, [this](bool checked) { _toggle_points(checked); });
    view->addAction(point_action);

    QMenu* analysis = bar->addMenu(QStringLiteral("解析(&A)"));
    add(analysis, "選択エンジンで単一翼型を解析…", [this] { _start_analysis(); }, "Ctrl+X");
    analysis->addSeparator();
    batch_action = add(analysis, "選択エンジンで全翼型をバッチ解析…", [this] { _start_batch(); });
    analysis->addSeparator();
    add(analysis, "データベース管理（解析結果の削除・容量圧縮）…", [this] { _open_database_cleanup(); });

    QMenu* design = bar->addMenu(QStringLiteral("設計(&D)"));
    add(design, "逆翼型設計タブを開く…", [this] { _open_inverse_design(); });
    design->addSeparator();
    qspec_action = add(design, "Qspec逆設計（カーソル編集）…", [this] { _open_qspec_design(); }, "Ctrl+D",
                       "速度分布をカーソルで書き換えて翼型を作る（XFOIL の MDES 相当）");

    QMenu* settings = bar->addMenu(QStringLiteral("設定(&S)"));
    auto_repair_action = new QAction(QStringLiteral("読み込み時に座標を自動修正する（NORM/DERO/PANE）"), this);
    auto_repair_action->setCheckable(true);
    auto_repair_action->setToolTip(QStringLiteral("DATフォルダの取り込みで、翼弦長・迎え角・節点の配り方を直してから登録します。"
                                                  "元のファイルの中身はそのまま残ります"));
    // A held catalogue is not waited for again: the setting's default shows.
    auto_repair_action->setChecked(store_problem.isEmpty() &&
                                   (_held_at_opening || database::auto_repair_enabled(db_path)));
    connect(auto_repair_action, &QAction::toggled, this, [this](bool checked) { _toggle_auto_repair(checked); });
    settings->addAction(auto_repair_action);
    settings->addSeparator();
    add(settings, "xfoil.exeの場所を指定…", [this] { _choose_xfoil(); });
    add(settings, "XFOILの検出状況…", [this] { _show_xfoil_status(); });

    QMenu* help = bar->addMenu(QStringLiteral("ヘルプ(&H)"));
    add(help, "このアプリについて…", [this] { _about(); });
}

void MainWindow::_build_toolbar() {
    auto* bar = new QToolBar(QStringLiteral("データ操作"), this);
    bar->setMovable(false);
    bar->setFloatable(false);
    addToolBar(Qt::BottomToolBarArea, bar);
    const auto own = [this, bar](const char* label, auto handler) {
        auto* action = new QAction(QString::fromUtf8(label), this);
        connect(action, &QAction::triggered, this, handler);
        bar->addAction(action);
        return action;
    };
    own("データ取込", [this] { _import(); });
    own("DAT出力", [this] { _export_dat(); });
    bar->addSeparator();
    bar->addAction(point_action);
    own("選択翼型削除", [this] { _delete_selected_airfoil(); });
    bar->addSeparator();
    bar->addAction(repair_action);
    bar->addSeparator();
    own("単一解析", [this] { _start_analysis(); });
    bar->addAction(batch_action);
    bar->addSeparator();
    bar->addAction(qspec_action);
    bar->addSeparator();
    own("一括保存", [this] { _export_archive(); })->setToolTip(archive_export_action->toolTip());
    own("一括読込", [this] { _import_archive(); })->setToolTip(archive_import_action->toolTip());
}

// ------------------------------------------------------------ table and selection

std::string MainWindow::percent_text(std::optional<double> value) {
    if (!value) return "—";
    // A stored figure beyond the range of doubles once in percent (another
    // program's) has no number to show either.
    const double percent = *value * 100.0;
    return std::isfinite(percent) ? format_fixed(percent, 2) : std::string("—");
}

void MainWindow::_load_results() { _list_results(); }

bool MainWindow::_list_results() {
    if (!store_problem.isEmpty()) return false;
    const FilterValues v = filters->values();
    std::vector<database::SearchRecord> rows;
    try {
        rows = database::search(db_path, v.query, widened(v.min_thickness, -LISTED_HALF_STEP),
                                widened(v.max_thickness, LISTED_HALF_STEP), widened(v.min_camber, -LISTED_HALF_STEP),
                                widened(v.max_camber, LISTED_HALF_STEP));
    } catch (const std::exception& e) {
        // A file replaced since the window opened it (by a newer program, or
        // a damaged copy) is refused as at the start: nothing of it is
        // listed, and the window offers only its help and the way out. One
        // that another program holds is told, and the list kept as it was.
        if (!_refuse_store(e) && !_tell_busy_store(e)) throw;
        return false;
    }
    const long long count = static_cast<long long>(rows.size());
    // The selection stays on the airfoil on display when it is still listed
    // and goes otherwise; the side panel keeps showing that airfoil.
    reloading_ = true;
    results_model->set_rows(std::move(rows));
    results->selectionModel()->clearSelection();
    if (current_id) {
        if (auto row = results_model->row_of(*current_id)) results->selectRow(*row);
    }
    reloading_ = false;
    _show_stats(count);
    return true;
}

bool MainWindow::_tell_busy_store(const std::exception& error) {
    const auto* db_error = dynamic_cast<const sqlite::DatabaseError*>(&error);
    if (db_error == nullptr || (db_error->code() != SQLITE_BUSY && db_error->code() != SQLITE_LOCKED)) return false;
    // A passing lock: the catalogue stays open, and the next read tries it
    // again.
    const QString text = store_problem_text(db_path, error);
    log_store_problem(text);
    const auto tell = [this, text] {
        prompts->warn(this, QStringLiteral("翼型データベースを読めませんでした"), store_problem_message(text, db_path));
    };
    if (warning_deferred_) {
        after_the_splash(this, tell);
    } else {
        tell();
    }
    return true;
}

bool MainWindow::_refuse_store(const std::exception& error) {
    // A file that can no longer be opened at all (a folder put in its place)
    // is refused as it is at the start.
    const auto* db_error = dynamic_cast<const sqlite::DatabaseError*>(&error);
    if (dynamic_cast<const sqlite::StoreDamaged*>(&error) == nullptr &&
        dynamic_cast<const sqlite::SchemaTooNew*>(&error) == nullptr &&
        (db_error == nullptr || db_error->code() != SQLITE_CANTOPEN))
        return false;
    if (!store_problem.isEmpty()) return true;  // refused already: told once
    store_problem = store_problem_text(db_path, error);
    log_store_problem(store_problem);
    // Nothing read from the file before stays on show as if it were sound.
    reloading_ = true;
    results_model->set_rows({});
    reloading_ = false;
    current_id.reset();
    current_row.reset();
    current_coords = std::make_shared<const Eigen::MatrixX2d>(0, 2);
    plot->set_airfoil("", current_coords);
    info->clear();
    coords_table->setRowCount(0);
    runs_table->setRowCount(0);
    run_log->clear();
    for (const auto& [name, page] : solver_polars) page->clear();
    _disable_store_commands();
    if (!warning_deferred_) {
        prompts->warn(this, QStringLiteral("翼型データベースを開けません"), store_problem_message(store_problem, db_path));
    }
    return true;
}

void MainWindow::_show_stats(long long count) {
    stats->setText(qtext(T("検索結果: ") + group_thousands(count) + T(" 件    DB: ") + db_path.filename().string()));
    stats->setProperty(LISTED_COUNT_PROPERTY, count);
}

void MainWindow::_selection_changed() {
    const QModelIndexList selected = results->selectionModel()->selectedRows();
    if (selected.isEmpty()) return;
    const int64_t id = selected.front().data(Qt::UserRole).toLongLong();
    if (_show_airfoil(id)) {
        statusBar()->showMessage(qtext(current_row->name) + halvane::tr(QStringLiteral(" を表示")), 2500);
    }
}

bool MainWindow::_show_airfoil(int64_t id) {
    std::optional<database::AirfoilRecord> row;
    Eigen::MatrixX2d coords;
    try {
        std::tie(row, coords) = database::get_airfoil(db_path, id);
    } catch (const std::exception& e) {
        // Damaged since the window listed it: refused as at the start; held
        // by another program: told, the airfoil on display kept.
        if (!_refuse_store(e) && !_tell_busy_store(e)) throw;
        return false;
    }
    if (!row) {
        // Removed meanwhile: nothing of another airfoil is shown.
        statusBar()->showMessage(qtext(T("翼型が見つかりません: id=") + std::to_string(id)), 4000);
        return false;
    }
    current_id = id;
    current_row = std::move(*row);
    current_coords = std::make_shared<const Eigen::MatrixX2d>(std::move(coords));
    plot->set_airfoil(current_row->name, current_coords);
    // Composed in the language on show, and again after a change of
    // language: the name and file name stay as typed.
    LanguageManager::write_composed(info, _info_html(*current_row));

    const Eigen::MatrixX2d& c = *current_coords;
    coords_table->setRowCount(static_cast<int>(c.rows()));
    for (int i = 0; i < static_cast<int>(c.rows()); ++i) {
        coords_table->setItem(i, 0, new QTableWidgetItem(QString::number(i + 1)));
        coords_table->setItem(i, 1, new QTableWidgetItem(qtext(format_finite_shown(c(i, 0), 7))));
        coords_table->setItem(i, 2, new QTableWidgetItem(qtext(format_finite_shown(c(i, 1), 7))));
    }
    _load_runs();
    // A file the run list found damaged is refused, and nothing of it shown.
    return current_row.has_value();
}

QString MainWindow::_info_html(const database::AirfoilRecord& r) const {
    const auto esc = [](const std::string& s) { return qtext(s).toHtmlEscaped(); };
    // What the user named is marked as the user's; the program's words
    // around it (and its own notes) are left for the composition to put in
    // the language on show. "12.00%（x/c=0.295）".
    const auto user = [&esc](const std::string& s) { return LanguageManager::user_part(esc(s)); };
    const auto position = [](const std::optional<double>& x) {
        return qtext("（x/c=" + (x ? format_fixed(*x, 3) : std::string("—")) + "）");
    };
    QString note;
    const std::string repair = strip(r.repair_note);
    if (!repair.empty()) {
        QStringList parts;
        for (const std::string& part : split(repair, " / ")) parts << esc(part);
        note = QStringLiteral("<br><br>座標の自動修正: ") + parts.join(QStringLiteral("<br>\u3000"));
    }
    return QStringLiteral("<b>") + user(r.name) + QStringLiteral("</b><br>ファイル: ") + user(r.filename) +
           QStringLiteral("<br>形式: ") + esc(r.source_format) + QStringLiteral("<br>座標点: ") +
           qtext(count_text(r.point_count)) + QStringLiteral("<br><br>最大翼厚: ") + qtext(percent_text(r.max_thickness)) +
           QStringLiteral("%") + position(r.max_thickness_x) + QStringLiteral("<br>最大キャンバー: ") +
           qtext(percent_text(r.max_camber)) + QStringLiteral("%") + position(r.max_camber_x) +
           QStringLiteral("<br><br>出典: ") + esc(r.source) + note;
}

bool MainWindow::_select_airfoil(int64_t airfoil_id) {
    const auto row = results_model->row_of(airfoil_id);
    if (!row) return false;
    reloading_ = true;
    results->selectionModel()->clearSelection();
    reloading_ = false;
    results->selectRow(*row);
    results->scrollTo(results_model->index(*row, 0));
    return true;
}

// ------------------------------------------------------------ runs

std::string MainWindow::_polar_title(const database::RunRecord& run) const {
    const std::string name = current_row ? current_row->name : "";
    // In Japanese: the plot paints it in the language on show.
    const std::string condition = viscous(run)
                                      ? "Re=" + condition_g(run.reynolds, 4) + "  M=" + format_finite_shown(run.mach, 3)
                                      : "非粘性・Re非適用";
    return name + "  " + run.solver_name + " " + run.solver_version + "  " + condition;
}

SolverPolarPage* MainWindow::solver_page(const std::string& solver_name) const {
    for (const auto& [name, page] : solver_polars) {
        if (name == solver_name) return page;
    }
    return nullptr;
}

void MainWindow::_load_runs() {
    try {
        _fill_runs();
    } catch (const std::exception& e) {
        // Damaged since the window opened it: refused as at the start.
        if (!_refuse_store(e)) throw;
    }
}

void MainWindow::_fill_runs() {
    std::vector<database::RunRecord> runs;
    if (current_id && *current_id != 0) runs = database::list_analysis_runs(db_path, *current_id);
    runs_table->setRowCount(0);
    runs_table->setRowCount(static_cast<int>(runs.size()));
    for (int i = 0; i < static_cast<int>(runs.size()); ++i) {
        const database::RunRecord& run = runs[static_cast<size_t>(i)];
        // In Japanese: the language manager shows the item in the language
        // on show, and again after a change of language.
        const std::string condition = viscous(run) ? "Re=" + condition_g(run.reynolds, 3) + ", M=" + condition_g(run.mach, 2)
                                                   : "非粘性・Re非適用";
        const std::string cells[] = {std::to_string(run.id), run.solver_name + " " + run.solver_version, condition,
                                     count_text(run.converged_count) + "/" + count_text(run.requested_count)};
        for (int c = 0; c < 4; ++c) {
            auto* item = new QTableWidgetItem(qtext(cells[c]));
            item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(run.id));
            item->setData(RUN_AIRFOIL_ROLE, QVariant::fromValue<qlonglong>(run.airfoil_id));
            item->setData(RUN_STORED_AT_ROLE, QByteArray::fromStdString(run.created_at));
            runs_table->setItem(i, c, item);
        }
    }
    for (const auto& [name, page] : solver_polars) page->clear();
    std::vector<std::string> loaded;
    std::optional<ReadSummary> newest;
    for (const database::RunRecord& run : runs) {
        SolverPolarPage* page = solver_page(run.solver_name);
        if (page == nullptr || std::find(loaded.begin(), loaded.end(), run.solver_name) != loaded.end()) continue;
        loaded.push_back(run.solver_name);
        ReadSummary summary{run.id, database::get_analysis_run_summary(db_path, run.id)};
        const auto& [record, points] = summary.summary;
        if (record) page->set_data(_polar_title(*record), points, record, current_coords);
        if (run.id == runs.front().id) newest = std::move(summary);
    }
    delete_all_runs_button->setEnabled(!runs.empty());
    if (!runs.empty()) {
        // The selection of the newest row shows the summary just read
        // instead of reading it again.
        _newest_summary = std::move(newest);
        runs_table->selectRow(0);
        _newest_summary.reset();
    } else {
        run_log->clear();
        delete_run_button->setEnabled(false);
        export_csv_button->setEnabled(false);
    }
}

void MainWindow::_run_selected() {
    const QList<QTableWidgetItem*> selected = runs_table->selectedItems();
    delete_run_button->setEnabled(!selected.isEmpty());
    export_csv_button->setEnabled(!selected.isEmpty());
    if (selected.isEmpty()) return;
    const int64_t run_id = selected.front()->data(Qt::UserRole).toLongLong();
    std::optional<database::RunRecord> run;
    std::vector<database::PointSummary> points;
    if (auto handed = std::exchange(_newest_summary, std::nullopt); handed && handed->run_id == run_id) {
        std::tie(run, points) = std::move(handed->summary);
    } else {
        try {
            std::tie(run, points) = database::get_analysis_run_summary(db_path, run_id);
        } catch (const std::exception& e) {
            if (!_refuse_store(e)) throw;
            return;
        }
    }
    if (!run) return;
    const std::string heading = _polar_title(*run);
    std::string log = run->log.empty() ? run->error_message : run->log;
    if (run->solver_name == theory_engines::solver_db_name("mizuno_bem")) {
        std::vector<std::string> lines;
        for (const auto& p : points) {
            if (!p.solver_data_json || p.solver_data_json->empty()) continue;
            const Json data = try_parse_json(*p.solver_data_json);
            if (!data.is_object() || !data.contains("circulation") || !data.contains("gamma")) continue;
            const auto& circulation = data.at("circulation");
            const auto& gamma = data.at("gamma");
            if (!circulation.is_number() || !gamma.is_array()) continue;
            lines.push_back("α=" + signed_figure(p.alpha, 2) + "°  CL=" + signed_figure(p.cl, 6) + "  Γ=" +
                            signed_figure(circulation.get<double>(), 8) + "  " + T("γ節点") +
                            cformat("=%zu", gamma.size()));
        }
        if (!lines.empty()) {
            log += "\n\n" + T("保存された循環・渦強度データ:");
            for (const std::string& line : lines) log += "\n" + line;
        }
    }
    if (SolverPolarPage* page = solver_page(run->solver_name)) {
        page->set_data(heading, points, run, current_coords);
        plot_tabs->setCurrentWidget(page);
    }
    run_log->setPlainText(qtext(log));
}

// ------------------------------------------------------------ file commands

void MainWindow::_import() {
    const QString folder =
        prompts->ask_folder(this, QStringLiteral("Selig形式DATフォルダを選択"), qtext(default_data_dir().string()));
    if (folder.isEmpty()) return;
    const std::filesystem::path dir = path_of(folder);
    int files = 0;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec); !ec && it != std::filesystem::end(it);
         it.increment(ec)) {
        if (it->is_regular_file(ec) && to_lower_ascii(it->path().extension().string()) == ".dat") ++files;
    }
    if (files == 0) {
        prompts->warn(this, QStringLiteral("取込"), QStringLiteral("DATファイルが見つかりません。"));
        return;
    }
    // A file of a stored airfoil's name replaces that airfoil (a repair of it
    // too) and, when its points differ, deletes the airfoil's runs: the user
    // is asked before anything is stored.
    database::ImportOverlap overlap;
    try {
        overlap = database::import_overlap(db_path, dir);
    } catch (const std::exception& e) {
        prompts->warn(this, QStringLiteral("取込"), LanguageManager::with_user_path(qtext(error_message(e)), folder));
        return;
    }
    if (overlap.airfoils > 0 &&
        !prompts->ask_yes_no(
            this, QStringLiteral("取込"),
            qtext(T("このフォルダには、登録済みの翼型と同じファイル名のDATファイルがあります。") + "\n" +
                  T("取り込むと、それらの翼型はファイルの内容で置き換わり（座標を直した翼型も同じです）、"
                    "座標が変わった翼型の解析結果は削除されます。") +
                  "\n" + T("置き換わる登録済みの翼型: ") + group_thousands(overlap.airfoils) + "\n" +
                  T("削除されうる解析結果: ") + group_thousands(overlap.runs) + "\n" + T("取り込みますか？")))) {
        return;
    }
    std::unique_ptr<QProgressDialog> dialog(progress_dialog(this, QStringLiteral("DATファイルを読み込み中…"), files));
    ProgressJob job(*dialog);
    database::ImportResult result;
    try {
        job.run([&](const ProgressJob::Report& report, const ProgressJob& self) {
            result = database::import_directory(db_path, dir, [&](int i, int n, const std::string& name) {
                report(i, halvane::user_part(name) + T(" を読み込み中… (") + std::to_string(i) + "/" + std::to_string(n) + ")");
                if (self.cancelled()) throw UserCancelled();
            });
        });
    } catch (const UserCancelled& e) {
        dialog->setValue(dialog->maximum());
        dialog.reset();
        prompts->inform(this, QStringLiteral("取込中止"), halvane::tr(qtext(e.what())));
        return;
    } catch (const std::exception& e) {
        // The store refused the import: nothing of it was kept.
        dialog.reset();
        _load_results();
        prompts->warn(this, QStringLiteral("取込"), LanguageManager::with_user_path(qtext(error_message(e)), folder));
        return;
    }
    dialog->setValue(dialog->maximum());
    dialog.reset();
    _load_results();
    // A file of the airfoil on display replaced its stored points (and the
    // runs made on them): the side panel shows it again, so that neither the
    // old coordinates nor the removed runs stay on show or reach an analysis.
    if (current_id) _show_airfoil(*current_id);
    const std::string note = database::auto_repair_enabled(db_path)
                                 ? T("座標は読み込み時に自動修正しました（NORM/DERO/PANE）。")
                                 : T("座標の自動修正は切ってあるので、ファイルのまま登録しました。");
    QString summary = qtext(halvane::tr(group_thousands(result.imported) + "件を取り込みました。") + "\n" + note);
    if (!result.errors.empty()) {
        summary += qtext("\n" + T("エラー: ") + std::to_string(result.errors.size()) + T("件") + "\n");
        for (size_t i = 0; i < result.errors.size() && i < 10; ++i) {
            if (i > 0) summary += QStringLiteral("\n");
            summary += marked_import_error(qtext(result.errors[i]), folder);
        }
    }
    prompts->inform(this, QStringLiteral("取込完了"), summary);
}

void MainWindow::export_dat_to(const std::filesystem::path& path) const {
    save_file(path, current_row ? current_row->raw_text : std::string());
}

void MainWindow::export_csv_to(const std::filesystem::path& path) const {
    CsvWriter csv(path, true);
    csv.write_record({"sequence", "x/c", "y/c"});
    const Eigen::MatrixX2d& c = *current_coords;
    for (Eigen::Index i = 0; i < c.rows(); ++i) {
        csv.write_record({std::to_string(i + 1), format_repr(c(i, 0)), format_repr(c(i, 1))});
    }
    csv.close();
}

void MainWindow::_export_dat() {
    if (!current_row) {
        prompts->inform(this, QStringLiteral("DAT出力"), QStringLiteral("翼型を選択してください。"));
        return;
    }
    const QString path = prompts->ask_save_path(this, QStringLiteral("DATを保存"), qtext(current_row->filename),
                                                QStringLiteral("DAT (*.dat)"));
    if (path.isEmpty()) return;
    try {
        export_dat_to(path_of(path));
    } catch (const std::exception& e) {
        prompts->warn(this, QStringLiteral("DAT出力"),
                      QStringLiteral("保存できませんでした: ") + LanguageManager::with_user_path(qtext(error_message(e)), path));
        return;
    }
    statusBar()->showMessage(halvane::tr(QStringLiteral("保存しました: ")) + path, 4000);
}

void MainWindow::_export_csv() {
    if (!current_row) {
        prompts->inform(this, QStringLiteral("CSV出力"), QStringLiteral("翼型を選択してください。"));
        return;
    }
    const std::string proposed = std::filesystem::path(current_row->filename).replace_extension(".csv").string();
    const QString path = prompts->ask_save_path(this, QStringLiteral("CSVを保存"), qtext(proposed),
                                                QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty()) return;
    try {
        export_csv_to(path_of(path));
    } catch (const std::exception& e) {
        prompts->warn(this, QStringLiteral("CSV出力"),
                      QStringLiteral("保存できませんでした: ") + LanguageManager::with_user_path(qtext(error_message(e)), path));
        return;
    }
    statusBar()->showMessage(halvane::tr(QStringLiteral("保存しました: ")) + path, 4000);
}

std::string MainWindow::skipped_entries_block(const std::vector<std::pair<std::string, std::string>>& skipped) {
    if (skipped.empty()) return "";
    std::string out = "\n\n" + T("この版に実装されていないものは取り込みません:") + "\n";
    for (size_t i = 0; i < skipped.size() && i < 6; ++i) {
        if (i > 0) out += "\n";
        out += "・" + skipped[i].first + "（" + skipped[i].second + "）";
    }
    return out;
}

std::string MainWindow::skipped_sections_block(const std::vector<std::string>& sections) {
    if (sections.empty()) return "";
    std::string out = "\n\n" + T("この版に実装されていないので飛ばしました:") + "\n";
    for (size_t i = 0; i < sections.size() && i < 6; ++i) {
        if (i > 0) out += "\n";
        out += "・" + sections[i];
    }
    return out;
}

bool MainWindow::archive_has_data(const std::map<std::string, long long>& counts) {
    for (const char* key : {"runs", "own_airfoils", "aircraft", "propellers", "flights", "autocalc"}) {
        const auto it = counts.find(key);
        if (it != counts.end() && it->second != 0) return true;
    }
    return false;
}

// ------------------------------------------------------------ view and repair

void MainWindow::_toggle_points(bool checked) {
    plot->show_points = checked;
    plot->update();
}

void MainWindow::_toggle_auto_repair(bool checked) {
    try {
        database::set_auto_repair(db_path, checked);
    } catch (const std::exception& e) {
        // Refused by the store (held by another program): the switch shows
        // what is stored.
        {
            const QSignalBlocker block(auto_repair_action);
            auto_repair_action->setChecked(!checked);
        }
        prompts->warn(this, QStringLiteral("設定"),
                      QStringLiteral("設定を保存できませんでした: ") +
                          LanguageManager::with_user_path(qtext(error_message(e)), qtext(db_path.string())));
        return;
    }
    statusBar()->showMessage(qtext(T("読み込み時の座標の自動修正を") + T(checked ? "入にしました" : "切にしました")),
                             4000);
}

void MainWindow::_repair_airfoil() {
    if (!current_row || !current_id) {
        prompts->inform(this, QStringLiteral("座標の自動修正"), QStringLiteral("翼型を選択してください。"));
        return;
    }
    if (_outline_refused(QStringLiteral("座標の自動修正"))) return;
    const int64_t id = *current_id;
    AirfoilRepairDialog dialog(db_path, id, current_row->name, *current_coords, this);
    dialog.prompts = prompts;
    const int result = prompts->run_dialog(dialog);
    auto_repair_action->setChecked(database::auto_repair_enabled(db_path));
    if (result != QDialog::Accepted) return;
    _load_results();
    // The side panel shows the stored coordinates even when the repaired
    // airfoil has left the filtered list: analyses run on what it shows.
    if (!_select_airfoil(id)) _show_airfoil(id);
    statusBar()->showMessage(halvane::tr(QStringLiteral("座標を直しました")), 5000);
}

void MainWindow::_repair_all_airfoils() {
    const QString title = QStringLiteral("一括修正");
    const auto airfoils = database::search(db_path, "", std::nullopt, std::nullopt, std::nullopt, std::nullopt, 100000);
    if (airfoils.empty()) {
        prompts->inform(this, title, QStringLiteral("翼型が登録されていません。"));
        return;
    }
    const int n = static_cast<int>(airfoils.size());
    if (!prompts->ask_yes_no(
            this, title,
            qtext(halvane::tr("登録済みの " + group_thousands(n) + " 件すべてに、XFOIL の NORM/DERO/PANE 相当の修正を掛けます。") +
                  "\n" + T("座標と DAT 出力の中身が書き換わります（これまでの解析結果はそのまま残ります）。") + "\n" +
                  T("よろしいですか？")))) {
        return;
    }
    std::unique_ptr<QProgressDialog> dialog(progress_dialog(this, QStringLiteral("翼型座標を直しています…"), n));
    ProgressJob job(*dialog);
    int processed = 0, changed = 0, untouched = 0, failed = 0;
    QStringList errors;  // "<name>: <message>", the name marked as the user's
    job.run([&](const ProgressJob::Report& report, const ProgressJob& self) {
        for (int i = 1; i <= n; ++i) {
            const database::SearchRecord& a = airfoils[static_cast<size_t>(i - 1)];
            report(i, halvane::user_part(a.name) + T(" を直しています… (") + std::to_string(i) + "/" + std::to_string(n) + ")");
            if (self.cancelled()) break;
            try {
                const auto [points, rep] = database::repair_airfoil(db_path, a.id);
                ++processed;
                if (rep.multi_element || rep.not_an_airfoil) {
                    ++untouched;
                } else if (rep.changed()) {
                    ++changed;
                }
            } catch (const std::exception& e) {
                ++failed;
                if (errors.size() < 10) {
                    errors << LanguageManager::user_part(qtext(a.name)) + QStringLiteral(": ") +
                                  qtext(error_message(e));
                }
            }
        }
    });
    dialog->setValue(dialog->maximum());
    dialog.reset();
    _load_results();
    // The airfoil on display was rewritten too: its old coordinates must not
    // stay on show, nor be handed to the next analysis.
    if (current_id) _show_airfoil(*current_id);
    QString summary = qtext(halvane::tr(group_thousands(processed) + " 件を処理しました。") + "\n\u3000" + T("直した翼型: ") +
                            group_thousands(changed) + T(" 件") + "\n\u3000" +
                            T("手を付けなかった翼型（多要素翼・閉じていない輪郭）: ") + group_thousands(untouched) + T(" 件"));
    if (failed > 0) {
        summary += qtext("\n\u3000" + T("失敗: ") + group_thousands(failed) + T(" 件") + "\n") +
                   errors.join(QLatin1Char('\n'));
    }
    prompts->inform(this, title, summary);
}

// ------------------------------------------------------------ inverse design

void MainWindow::_open_inverse_design(const std::optional<std::string>& solver_key) {
    plot_tabs->setCurrentWidget(inverse_design);
    if (!solver_key) return;
    static const std::map<std::string, const char*> METHODS = {
        {"sato", METHOD_SATO_JP}, {"sato_eng", METHOD_SATO_ENG}, {"lighthill", METHOD_LIGHTHILL}};
    const auto it = METHODS.find(*solver_key);
    if (it == METHODS.end()) return;
    QComboBox* combo = inverse_design->method_combo();
    const int index = combo->findData(QString::fromUtf8(it->second));
    if (index >= 0) combo->setCurrentIndex(index);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!settle_unsaved_design(*inverse_design, *prompts, this)) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void MainWindow::_inverse_design_saved(int64_t airfoil_id) {
    _load_results();
    _select_airfoil(airfoil_id);
    statusBar()->showMessage(halvane::tr(QStringLiteral("逆設計翼型をデータベースへ登録しました")), 5000);
}

}  // namespace halvane::airfoil_database_main
