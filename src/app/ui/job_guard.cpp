#include "app/ui/job_guard.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>

#include <algorithm>
#include <memory>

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
    for (const auto& w : snapshot()) {
        if (w && w->isRunning()) return w;
    }
    return nullptr;
}

void WorkerCollection::clear() { workers_.clear(); }

namespace {

// Made on first use by the owning module; read without making it.
std::unique_ptr<WorkerCollection>& search_slot() {
    static std::unique_ptr<WorkerCollection> slot;
    return slot;
}

std::unique_ptr<WorkerCollection>& optimization_slot() {
    static std::unique_ptr<WorkerCollection> slot;
    return slot;
}

}  // namespace

WorkerCollection& active_searches() {
    auto& slot = search_slot();
    if (!slot) slot = std::make_unique<WorkerCollection>();
    return *slot;
}

WorkerCollection* active_searches_if_used() { return search_slot().get(); }

QThread* running_search() {
    WorkerCollection* searches = active_searches_if_used();
    return searches ? searches->first_running() : nullptr;
}

WorkerCollection& active_optimization_runs() {
    auto& slot = optimization_slot();
    if (!slot) slot = std::make_unique<WorkerCollection>();
    return *slot;
}

WorkerCollection* active_optimization_runs_if_used() { return optimization_slot().get(); }

QThread* running_optimization() {
    WorkerCollection* runs = active_optimization_runs_if_used();
    return runs ? runs->first_running() : nullptr;
}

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
