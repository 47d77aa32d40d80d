#include "common/ui/job_guard.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>

#include <algorithm>
#include <memory>

#include "common/ui/window_utils.h"

namespace halvane {

void WorkerCollection::add(QThread* worker) {
    if (!worker || contains(worker)) return;
    workers_.emplace_back(worker);
}

void WorkerCollection::remove(QThread* worker) {
    workers_.erase(std::remove_if(workers_.begin(), workers_.end(),
                                  [&](const QPointer<QThread>& w) { return w == worker; }),
                   workers_.end());
}

bool WorkerCollection::contains(const QThread* worker) const {
    return std::any_of(workers_.begin(), workers_.end(),
                       [&](const QPointer<QThread>& w) { return w && w == worker; });
}

std::vector<QPointer<QThread>> WorkerCollection::snapshot() const { return workers_; }

QThread* WorkerCollection::first_running() const {
    for (const auto& w : workers_) {
        if (w && w->isRunning()) return w;
    }
    return nullptr;
}

void WorkerCollection::clear() { workers_.clear(); }

namespace {

// A collection made on first use by its owning module and read without
// making it.
class LazyCollection {
public:
    WorkerCollection& get() {
        if (!collection_) collection_ = std::make_unique<WorkerCollection>();
        return *collection_;
    }
    WorkerCollection* if_used() const { return collection_.get(); }
    QThread* running() const { return collection_ ? collection_->first_running() : nullptr; }

private:
    std::unique_ptr<WorkerCollection> collection_;
};

LazyCollection& searches() {
    static LazyCollection c;
    return c;
}

LazyCollection& optimization_runs() {
    static LazyCollection c;
    return c;
}

}  // namespace

WorkerCollection& active_searches() { return searches().get(); }
WorkerCollection* active_searches_if_used() { return searches().if_used(); }
QThread* running_search() { return searches().running(); }

bool stop_running_search(int wait_ms, SearchStatusHost* host) {
    QPointer<QThread> worker = running_search();
    if (!worker) return true;
    worker->setProperty(STOPPED_FOR_OTHER_WORK, true);
    worker->requestInterruption();
    if (!wait_for_thread(worker, wait_ms)) return false;
    if (!host) host = dynamic_cast<SearchStatusHost*>(job_main_window());
    if (host) host->detach_autocalc_search();
    return true;
}

WorkerCollection& active_optimization_runs() { return optimization_runs().get(); }
WorkerCollection* active_optimization_runs_if_used() { return optimization_runs().if_used(); }
QThread* running_optimization() { return optimization_runs().running(); }

QString job_label(JobKind kind) {
    switch (kind) {
        case JobKind::Batch:
            return QStringLiteral("翼型の全翼型バッチ解析");
        case JobKind::Search:
            return QStringLiteral("翼型自動選定＋最大飛距離 探索(GA探索)");
        case JobKind::Optimization:
            return QStringLiteral("GA最適化(滑空距離最大化)");
    }
    return {};
}

QMainWindow* job_main_window() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<QMainWindow*>(top);
        if (window && dynamic_cast<HeavyJobHost*>(window)) return window;
    }
    return nullptr;
}

std::vector<JobKind> running_jobs() {
    std::vector<JobKind> kinds;
    QPointer<QMainWindow> window = job_main_window();
    HeavyJobHost* host = window ? dynamic_cast<HeavyJobHost*>(window.data()) : nullptr;

    if (host) {
        if (BatchJobPage* page = host->airfoil_view(); page && page->batch_running()) {
            kinds.push_back(JobKind::Batch);
        }
    }
    // A module that has not been used in this run cannot be running a job.
    if (active_searches_if_used()) {
        const bool busy = (host && window) ? host->search_running() : running_search() != nullptr;
        if (busy) kinds.push_back(JobKind::Search);
    }
    if (active_optimization_runs_if_used() && running_optimization()) {
        kinds.push_back(JobKind::Optimization);
    }
    return kinds;
}

QString refusal_text(JobKind running, JobKind starting) {
    return QStringLiteral("「") + job_label(running) +
           QStringLiteral("」が実行中です。\n重い並列計算は同時に 1 つだけ動かします。\n\n"
                          "終わるのを待つか、ステータスバー(またはその画面)の「停止」で止めてから、「") +
           job_label(starting) + QStringLiteral("」を始めてください。");
}

bool refuse_if_busy(QWidget* parent, JobKind starting, const std::optional<std::set<JobKind>>& only) {
    std::vector<JobKind> others;
    for (JobKind kind : running_jobs()) {
        if (kind == starting) continue;
        if (only && !only->count(kind)) continue;
        others.push_back(kind);
    }
    if (others.empty()) return false;
    QMessageBox::information(parent, QStringLiteral("ほかの計算が実行中です"),
                             refusal_text(others.front(), starting));
    return true;
}

}  // namespace halvane
