// The search thread of the automatic calculation: candidate airfoils, their
// XFOIL polar library, the genetic search and its ranking, reported only by
// queued signals. Every started worker is held by the process's collection
// of searches (active_searches) until its thread has ended and its clean-up
// (finish_detached) has run; a search whose window was closed stores its
// best designs there itself and reports in the main window's status bar.
//
// Workers have no parent object and are never terminated: a stop is the
// thread's interruption request, which every engine polls.
#pragma once

#include <QMetaType>
#include <QPointer>
#include <QStringList>
#include <QThread>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/ui/job_guard.h"
#include "optimisation/autocalc_genetic.h"
#include "optimisation/autocalc_search.h"

class QMainWindow;
class QObject;

namespace halvane::optimisation::ui {

using RankingPtr = std::shared_ptr<const std::vector<autocalc::EvaluationRecord>>;
using LibraryPtr = std::shared_ptr<const autocalc::PolarLibrary>;
using GenerationPtr = std::shared_ptr<const autocalc::GenerationRecord>;

// The engine steps a search and its window use; tests put stand-ins here.
struct AutocalcEngine {
    // The candidates, and the airfoils of the band passed over for damage.
    std::function<autocalc::Candidates(const autocalc::SearchSpec&)> filter;
    std::function<autocalc::PolarLibrary(const autocalc::SearchSpec&, const std::vector<autocalc::CandidateRow>&,
                                         const autocalc::ProgressFn&, const autocalc::CancelFn&)>
        build_library;
    // Runs the genetic search and returns its ranking (at most 50 records).
    std::function<std::vector<autocalc::EvaluationRecord>(const autocalc::SearchSpec&, const autocalc::PolarLibrary&,
                                                          const autocalc::ProgressFn&, const autocalc::CancelFn&,
                                                          const autocalc::GenerationFn&, const autocalc::PoolFactory&)>
        search;
    // Worker processes of the evaluations (none: every evaluation on the
    // search thread); the application sets it.
    autocalc::PoolFactory pool_factory;
    // Flies the records again and stores them; returns the new run ids.
    std::function<std::vector<int64_t>(const autocalc::SearchSpec&, const autocalc::PolarLibrary&,
                                       const std::vector<autocalc::EvaluationRecord>&, const std::string& label,
                                       const std::filesystem::path& db)>
        save;
    // How many airfoils the catalogue holds (none set: not asked).
    std::function<int64_t()> catalogue_size;
    // The result database (empty: the store folder's autocalc.db).
    std::filesystem::path db_path;

    // The real engine: the catalogue, XFOIL, worker processes and autocalc.db.
    static AutocalcEngine standard();
};

// The engine of new workers and windows (the standard one unless a test set
// another).
AutocalcEngine& autocalc_engine();

// Whether `engine`'s catalogue is known to hold no airfoil at all (a new
// user's): a failure to read it leaves that unknown.
bool catalogue_is_empty(const AutocalcEngine& engine);

// Why a search has no candidates when the catalogue is empty, and how to add
// airfoils to it.
QString empty_catalogue_text();

// The log lines of airfoils left out of a search with their reasons:
// "除外 N 翼型:" and one "  ✗ name: reason" each, the names marked as the
// user's when `mark_names` (for a text that is composed); none for none left
// out.
QStringList left_out_lines(const std::vector<std::pair<std::string, std::string>>& left_out, bool mark_names);

class AutoSearchWorker : public SearchWorker {
    Q_OBJECT
public:
    explicit AutoSearchWorker(autocalc::SearchSpec spec, QObject* parent = nullptr);

    const autocalc::SearchSpec spec;
    // True while no window handles the worker (GUI thread only).
    bool detached = false;

    // Set by the thread only when the search completes, or is stopped after
    // whole generations were scored; read after it ended (or on its
    // completed signal).
    RankingPtr ranked() const { return ranked_; }
    // The generations scored when a stop ended the search with a ranking of
    // them; none for a search that ran to its end.
    std::optional<int> stopped_after() const { return stopped_after_; }
    // The stop's own text then ("探索を停止しました").
    QString stop_text() const { return stop_text_; }
    LibraryPtr library() const { return library_; }
    std::optional<double> best_distance_m() const override;
    std::optional<QString> failure() const override { return failure_; }

signals:
    void completed(halvane::optimisation::ui::RankingPtr ranked, halvane::optimisation::ui::LibraryPtr library);
    void failed(const QString& message);
    void generation(halvane::optimisation::ui::GenerationPtr record);
    void library_ready(halvane::optimisation::ui::LibraryPtr library);

protected:
    void run() override;

private:
    const AutocalcEngine engine_;
    RankingPtr ranked_;
    LibraryPtr library_;
    std::optional<QString> failure_;
    std::optional<int> stopped_after_;
    QString stop_text_;
};

// The first running search of the collection; null when none runs.
AutoSearchWorker* running_auto_search();
// The first visible top-level QMainWindow; null when there is none.
QMainWindow* autocalc_main_window();
// Clean-up after a search thread has ended: leaves the collection, and a
// detached search with a ranking stores its best ten (off the GUI thread)
// and reports in the main window's status bar.
void finish_detached(AutoSearchWorker* worker);
// Worker processes of a search by default: the heavy-job rule, at least 1.
int default_workers();

// The label of the stores made when no window handles the search.
inline constexpr const char* BACKGROUND_LABEL = "GA自動探索(バックグラウンド)";
// Added to the label of the stores of a search stopped before its end.
inline constexpr const char* STOPPED_LABEL_SUFFIX = "(途中停止)";

// Runs `work` on a thread of its own and then `done` on the GUI thread
// (in `context`'s thread; dropped when context is gone).
void run_off_gui_thread(std::function<void()> work, QObject* context, std::function<void()> done);

}  // namespace halvane::optimisation::ui

Q_DECLARE_METATYPE(halvane::optimisation::ui::RankingPtr)
Q_DECLARE_METATYPE(halvane::optimisation::ui::LibraryPtr)
Q_DECLARE_METATYPE(halvane::optimisation::ui::GenerationPtr)
