// The window of the automatic calculation: a settings form (fixed masses,
// airfoil preselection by root thickness, XFOIL sweep and Reynolds numbers
// with their live note, launch and glide conditions, genetic settings), the
// candidate check, the run control of one search with its progress, log and
// ranking, storing the best ten in autocalc.db, and the page of stored runs.
//
// Closing the window never stops or waits for a search: the window lets go
// of its worker and the main window's status bar takes it over; a later
// window can connect to it again. A completed ranking whose best ten are not
// stored yet is not dropped unasked: closing, or starting a new search over
// it, asks to store it first.
#pragma once

#include <QDialog>
#include <QPointer>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/ui/close_questions.h"
#include "optimisation/ui/autocalc_window_worker.h"

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QTabWidget;
class QTableWidget;

namespace halvane {
class Prompts;
}

namespace halvane::optimisation::ui {

class AutoSearchDialog : public QDialog, public CloseQuestions {
    Q_OBJECT
public:
    explicit AutoSearchDialog(QWidget* parent = nullptr);

    // The boxes and questions of the window (tests answer in place of the user).
    Prompts* prompts;

    // Reloads the stored-runs table and its summary.
    void refresh_saved_runs();

    // Headers of the stored-runs table with the run-list column each shows
    // (empty for the two composed columns).
    static const std::vector<std::pair<QString, std::string>>& saved_columns();

    QTableWidget* ranking = nullptr;
    QPlainTextEdit* log = nullptr;
    QTabWidget* lower_tabs = nullptr;
    QProgressBar* progress = nullptr;
    QLabel* status = nullptr;
    QPushButton* check_button = nullptr;
    QPushButton* run_button = nullptr;
    QPushButton* cancel_button = nullptr;
    QPushButton* save_button = nullptr;
    QPushButton* delete_db_button = nullptr;
    QPushButton* vacuum_db_button = nullptr;
    QLabel* saved_summary = nullptr;
    QTableWidget* saved_table = nullptr;

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class AutoSearchDialogTestAccess;

    // A byte count as "1.5 KB".
    static QString _human_bytes(double size);

    QScrollArea* _settings_panel();
    std::vector<double> _reynolds_list() const;
    void _reynolds_mode_changed(bool auto_on);
    void _refresh_reynolds();
    autocalc::SearchSpec _spec() const;
    void _check_candidates();

    void _start();
    void _attach(AutoSearchWorker* worker);
    static BatchJobPage* _airfoil_batch_view();
    bool _resolve_batch_conflict();
    void _cancel();
    // A handler of `worker`'s signal that calls `slot` only while the window
    // shows that search.
    template <class... Args>
    auto _heard_from(AutoSearchWorker* worker, void (AutoSearchDialog::*slot)(Args...));
    void _connect_handlers(AutoSearchWorker* worker);
    void _advanced(int done, int total, const QString& message);
    void _library_ready(LibraryPtr library);
    void _generation(GenerationPtr record);
    void _completed(RankingPtr ranked, LibraryPtr library);
    void _failed(const QString& message);
    // Appends a line to the log in the language on show (the log keeps its
    // lines as written); `marked` holds the stored names as user parts.
    void _append_log(const QString& marked);
    // The log emptied and `marked` written as its first lines, as
    // _append_log writes them.
    void _show_log(const QString& marked);
    void _finished();
    void _save();
    // A completed ranking whose best ten are not all stored yet.
    bool _holds_unsaved_ranking() const;
    // What the window does once the store asked for, or one under way, has
    // succeeded: nothing more, close, or start the search asked for.
    enum class AfterStore { Stay, Close, Search };
    // Whether the shown ranking may go now for `next` (closing the window or
    // starting a new search): true when nothing is left unstored or the user
    // agrees to drop it; otherwise false, the ranking staying (cancelled, or
    // `next` done once the store asked for, or one under way, has succeeded).
    bool _may_drop_ranking(AfterStore next);
    bool _may_close() { return _may_drop_ranking(AfterStore::Close); }
    bool _ask_before_closing() override { return _may_close(); }
    // While a store runs that a new search waits for: the status says so.
    void _tell_search_awaits_store();
    void _detach_running_worker();
    static void _notify_background();

    QWidget* _saved_runs_page();
    void _delete_database_records();
    void _vacuum_database();

    QPointer<AutoSearchWorker> worker;
    RankingPtr ranked;
    LibraryPtr library;
    // The settings the shown ranking was searched with, and how many of its
    // best ten are stored already.
    std::optional<autocalc::SearchSpec> ranked_spec_;
    // The generations scored when a stop ended the search of the shown
    // ranking; none for one that ran to its end.
    std::optional<int> ranked_stopped_after_;
    size_t stored_count_ = 0;
    bool saving_ = false;
    // What follows once the store under way has succeeded.
    AfterStore after_save_ = AfterStore::Stay;
    // The status tells that a search waits for the store under way.
    bool search_awaits_store_ = false;
    // The close under way has been agreed to (the close event passes
    // through reject).
    bool close_agreed_ = false;
    std::vector<QMetaObject::Connection> connections_;

    QDoubleSpinBox* pilot_mass = nullptr;
    QDoubleSpinBox* airframe_mass = nullptr;
    QDoubleSpinBox* root_thickness = nullptr;
    QDoubleSpinBox* thickness_tolerance = nullptr;
    QSpinBox* max_airfoils = nullptr;
    QDoubleSpinBox* alpha_start = nullptr;
    QDoubleSpinBox* alpha_end = nullptr;
    QDoubleSpinBox* alpha_step = nullptr;
    QCheckBox* reynolds_auto = nullptr;
    QSpinBox* reynolds_count = nullptr;
    QLineEdit* reynolds_text = nullptr;
    QLabel* reynolds_note = nullptr;
    QDoubleSpinBox* xfoil_timeout = nullptr;
    QDoubleSpinBox* launch_height = nullptr;
    QDoubleSpinBox* launch_speed = nullptr;
    QDoubleSpinBox* launch_pitch = nullptr;
    QDoubleSpinBox* span = nullptr;
    QDoubleSpinBox* dt = nullptr;
    QSpinBox* strips = nullptr;
    QCheckBox* ground_effect = nullptr;
    QSpinBox* population = nullptr;
    QSpinBox* generations = nullptr;
    QSpinBox* elite = nullptr;
    QDoubleSpinBox* mutation = nullptr;
    QSpinBox* workers = nullptr;
};

}  // namespace halvane::optimisation::ui
