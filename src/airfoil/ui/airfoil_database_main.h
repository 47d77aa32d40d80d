// The airfoil catalogue window ("2D翼型データベース"): the search column,
// the table of matching airfoils above the tabs of the selected airfoil's
// outline, the inverse-design page and one result page per analysis engine,
// and a side column with the engine panel, the airfoil's description, its
// coordinates and its stored analysis runs; six menus, a tool bar at the
// bottom edge and a status bar with the search summary.
//
// The window runs stand-alone or as the base of the airfoil analysis mode
// page. A derived page replaces _load_results, _start_batch and _stop_batch;
// every connection of the window reaches its variants. Its constructor
// passes DeferLoad and calls _first_load itself once it is built (the
// window's own constructor ends with the first search).
#pragma once

#include <QAbstractTableModel>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <Eigen/Core>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "airfoil/analysis_workers.h"
#include "airfoil/database.h"
#include "common/json_text.h"

class QAction;
class QLabel;
class QProgressDialog;
class QTabWidget;
class QTableView;
class QTableWidget;
class QTextEdit;
class QPushButton;

class QApplication;

namespace halvane {
class Prompts;
}

namespace halvane::airfoil_database_main {

class AirfoilPlot;
class FilterPanel;
class InverseDesignPage;
class SolverPanel;
class SolverPolarPage;

// What a command that needs an airfoil says while the catalogue holds none.
inline constexpr const char* EMPTY_CATALOGUE_TEXT =
    "翼型データベースに翼型がありません。「データ取込」か「ファイル」→「UIUC DATフォルダを取り込む…」で、"
    "翼型の座標ファイル（.dat）のフォルダを取り込んでください。";

// Every cell of the runs table carries its run's id under Qt::UserRole, and
// the run's airfoil and time of storing under these roles: the three name the
// run a deletion asks for (database::delete_listed_runs). The time is kept as
// the bytes stored, which another program may have written as no UTF-8 text.
inline constexpr int RUN_AIRFOIL_ROLE = Qt::UserRole + 1;
inline constexpr int RUN_STORED_AT_ROLE = Qt::UserRole + 2;

// The rows of the airfoil table: name, file, point count, thickness and
// |camber| in percent; every cell carries the airfoil id under Qt::UserRole.
class AirfoilTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit AirfoilTableModel(QObject* parent = nullptr);

    void set_rows(std::vector<database::SearchRecord> rows);
    const std::vector<database::SearchRecord>& rows() const { return rows_; }
    // The row of an airfoil; absent when it is not listed.
    std::optional<int> row_of(int64_t airfoil_id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<database::SearchRecord> rows_;
};

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // Opens (and prepares) the catalogue file and shows the unfiltered
    // search. A file that cannot be opened (damaged, of a newer program,
    // unreadable) is left as it is: the window then lists nothing, offers
    // only its help and the way out, shows store_problem in its status bar
    // and, once it is on screen, in a warning.
    explicit MainWindow(std::filesystem::path db_path = default_db_path(), QWidget* parent = nullptr);
    ~MainWindow() override;

    // The catalogue file of the process ("airfoils.sqlite3" in the program
    // folder unless the application chose another).
    static std::filesystem::path default_db_path();
    // The folder the DAT folder import offers first: "coord_seligFmt" in the
    // program folder.
    static std::filesystem::path default_data_dir();
    // value x 100 with two decimals; "—" for none and for a value whose
    // percent is no finite number.
    static std::string percent_text(std::optional<double> value);

    const std::filesystem::path db_path;

    // The airfoil on display; all three change together.
    std::optional<int64_t> current_id;
    std::optional<database::AirfoilRecord> current_row;
    std::shared_ptr<const Eigen::MatrixX2d> current_coords;  // never null; no rows without an airfoil

    FilterPanel* filters = nullptr;
    QTableView* results = nullptr;
    AirfoilTableModel* results_model = nullptr;
    QTabWidget* plot_tabs = nullptr;
    AirfoilPlot* plot = nullptr;
    InverseDesignPage* inverse_design = nullptr;
    // One result page per engine, by stored solver name, in tab order.
    std::vector<std::pair<std::string, SolverPolarPage*>> solver_polars;
    SolverPanel* solver_panel = nullptr;
    QLabel* info = nullptr;
    QTabWidget* detail_tabs = nullptr;
    QTableWidget* coords_table = nullptr;
    QPushButton* run_button = nullptr;
    QPushButton* export_csv_button = nullptr;
    QPushButton* delete_run_button = nullptr;
    QPushButton* delete_all_runs_button = nullptr;
    QTableWidget* runs_table = nullptr;
    QTextEdit* run_log = nullptr;
    QLabel* stats = nullptr;

    QAction* repair_action = nullptr;
    QAction* archive_export_action = nullptr;
    QAction* archive_import_action = nullptr;
    QAction* point_action = nullptr;
    QAction* batch_action = nullptr;
    QAction* qspec_action = nullptr;
    QAction* auto_repair_action = nullptr;

    // The dialogs the window asks the user with (tests script them).
    Prompts* prompts = nullptr;
    // Why the catalogue file could not be opened (which file, what the user
    // can do); empty while it is open.
    QString store_problem;

    // The result page of a stored solver name; null when there is none.
    SolverPolarPage* solver_page(const std::string& solver_name) const;

    // The work of the file commands once the path is chosen.
    void export_dat_to(const std::filesystem::path& path) const;
    void export_csv_to(const std::filesystem::path& path) const;

    // The block that an archive import's confirmation ends with: at most six
    // (what, reason) pairs of content this version does not take; "" for none.
    static std::string skipped_entries_block(const std::vector<std::pair<std::string, std::string>>& skipped);
    // The block of sections an archive import skipped; "" for none.
    static std::string skipped_sections_block(const std::vector<std::string>& sections);
    // Whether an archive export has anything to write.
    static bool archive_has_data(const std::map<std::string, long long>& counts);

protected:
    struct DeferLoad {};
    // For a derived page: builds everything but runs no search, and does not
    // show store_problem itself. Given a parent, the page is a widget inside
    // it before anything is built in it.
    MainWindow(std::filesystem::path db_path, DeferLoad, QWidget* parent = nullptr);
    // The end of the building: the first search (none when the opening found
    // the catalogue held by another program, which has been told already),
    // and a refusal of the file told once the window is on screen. Until
    // then every warning of the window waits for that.
    void _first_load();

    // ------------------------------------------------ table and selection
    virtual void _load_results();
    // The work of the window's _load_results: searches the catalogue with the
    // filter values and fills the table. False, the table as it was, when the
    // catalogue cannot be read: refused (_refuse_store), or held by another
    // program (_tell_busy_store).
    bool _list_results();
    // "検索結果: <count> 件    DB: <file>" in the status bar, in the language on show.
    void _show_stats(long long count);
    void _selection_changed();
    // Reads the airfoil from the store and shows it in the side panel, its
    // coordinates and its runs; false (nothing changed) when it is gone.
    bool _show_airfoil(int64_t airfoil_id);
    // Selects the airfoil's row (showing it again) and scrolls to it; false
    // when it is not listed.
    bool _select_airfoil(int64_t airfoil_id);

    // Whether `error` refuses the catalogue file (StoreDamaged: a file
    // damaged, also one a read found damaged in place since the window
    // opened it; SchemaTooNew: a newer program's; SQLite's failure to open
    // it, a folder in its place, say). The window then lists and
    // shows nothing of it, offers only its help and the way out, shows the
    // text in its status bar and warns once; the file stays as it is. False
    // for any other failure, which the caller passes on.
    bool _refuse_store(const std::exception& error);
    // Whether `error` is the catalogue held locked by another program past the
    // busy time-out. The user is then told, in a warning naming the file,
    // that it is in use and can be tried again (once the window is on screen
    // while it is being built); the catalogue is not refused, and the next
    // read tries it again. False for any other failure.
    bool _tell_busy_store(const std::exception& error);

    // ------------------------------------------------ runs
    void _load_runs();
    // The work of _load_runs; a failure passes on.
    void _fill_runs();
    void _run_selected();

    // ------------------------------------------------ file, view, repair, design
    void _import();
    void _export_dat();
    void _export_csv();
    void _toggle_points(bool checked);
    void _toggle_auto_repair(bool checked);
    void _repair_airfoil();
    void _repair_all_airfoils();
    // Whether the shown airfoil's stored points break the outline rules of a
    // coordinate file (a damaged store): then the user is warned under
    // `title`, and no analysis, repair or design takes them.
    bool _outline_refused(const QString& title);
    void _open_inverse_design(const std::optional<std::string>& solver_key = std::nullopt);
    void _inverse_design_saved(int64_t airfoil_id);
    // A close asks first about a designed airfoil not yet saved.
    void closeEvent(QCloseEvent* event) override;

    // ------------------------------------------------ single analysis
    // With no airfoil stored (`airfoils` 0) the user is told, under `title`,
    // how to bring airfoils in, and a command that needs one stops there.
    bool _refuse_empty_catalogue(const QString& title, long long airfoils);
    virtual void _start_analysis();
    void _analysis_progress_update(int i, int n, const QString& message);
    void _close_analysis_progress();
    void _analysis_completed(const std::shared_ptr<const AnalysisOutcome>& outcome);
    void _analysis_failed(const QString& message);

    // ------------------------------------------------ sequential batch
    virtual void _start_batch();
    virtual void _stop_batch();
    void _batch_progress_update(int done, int total, const QString& message);
    void _batch_case_error(const QString& message);
    void _batch_completed(const BatchSummary& summary);

    // ------------------------------------------------ engines and XFOIL
    // True when the selected engine can run; otherwise the user has been
    // told (a design-only engine opens the inverse-design tab).
    bool _solver_ready();
    // The XFOIL program, remembered once found; `interactive` asks the user
    // to locate it when nothing is found.
    std::optional<std::string> _resolve_xfoil(bool interactive = false);
    std::optional<std::string> _choose_xfoil();
    void _show_xfoil_status();

    // ------------------------------------------------ export, archive, upkeep
    virtual void _export_selected_run_csv();
    virtual void _export_archive();
    virtual void _import_archive();
    // The window-modal progress dialog, with "中止", of an archive or CSV job.
    QProgressDialog* _archive_progress(const QString& title, const QString& label);
    virtual void _delete_selected_run();
    virtual void _delete_selected_airfoil();
    virtual void _delete_all_runs_for_airfoil();
    virtual void _open_database_cleanup();
    virtual void _open_qspec_design();
    void _about();

    // Tells in the status bar that a command is not available yet.
    void _not_available_yet();
    // Disables the commands whose work this build does not have yet, with
    // the tool tip "まだ利用できません".
    void _disable_unavailable_commands();

    // The running work (none before the first start).
    Json _analysis_settings;
    QPointer<QProgressDialog> _analysis_progress;
    QPointer<SingleAnalysisWorker> _worker;
    QStringList _batch_errors;
    QPointer<QProgressDialog> _batch_progress;
    QPointer<SequentialBatchWorker> _batch_worker;

private:
    friend struct MainWindowTestAccess;

    // "<airfoil>  <solver> <version>  <conditions>".
    std::string _polar_title(const database::RunRecord& run) const;

    void _construct();
    void _disable_store_commands();
    void _apply_theme();
    void _build_ui();
    void _build_menus();
    void _build_toolbar();
    // The side panel's description in Japanese, the airfoil's name and file
    // name marked as the user's (LanguageManager::compose puts it in English).
    QString _info_html(const database::AirfoilRecord& row) const;

    // A run's summary as the store gave it.
    struct ReadSummary {
        int64_t run_id = 0;
        std::pair<std::optional<database::RunRecord>, std::vector<database::PointSummary>> summary;
    };
    // The newest run's summary, read by the run list's reload for its page,
    // while the reload selects its row.
    std::optional<ReadSummary> _newest_summary;

    bool reloading_ = false;  // the table is being refilled: selection changes are not the user's
    bool warning_deferred_ = false;  // being built: a refusal is told once the window is on screen
    bool _held_at_opening = false;  // the catalogue was held by another program when the window opened it
};

// The window's style sheet.
extern const char* const STYLE_SHEET;

// The catalogue run as an application of its own in `app`, which the caller
// makes (the program's application object, whose notify reports an error
// that escapes a handler instead of ending the program): splash screen,
// window, event loop; returns the loop's code.
int run_standalone(QApplication& app);

}  // namespace halvane::airfoil_database_main
