// The airfoil analysis mode page: the catalogue window reused as a child
// widget of the main window, with its shortcuts and menu-bar letters moved
// off the main window's keys, a batch bar in its status bar and a parallel
// batch of every airfoil (parallel_batch.h) in place of the catalogue's
// modal one. The batch does
// not block the page: the user can switch modes while it runs, and the host
// follows it through batchProgress and batchFinished.
#pragma once

#include <QDialog>

#include <functional>
#include <map>

#include "airfoil/ui/airfoil_database_main.h"
#include "common/ui/job_guard.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace halvane::airfoil_view {

class ParallelBatchRunner;
struct BatchCatalogue;

// The worker count offered for a batch (max_workers() when loaded).
int default_workers();

// Whether the catalogue component is part of this build.
bool available();

// The confirmation of a parallel batch with its worker count.
class BatchWorkersDialog : public QDialog {
    Q_OBJECT

public:
    // `prompts` tells a count its box cannot read (the standard one when null).
    BatchWorkersDialog(const QString& title, const QString& message, int default_workers, QWidget* parent = nullptr,
                       Prompts* prompts = nullptr);
    int workers() const;
    // Starts only on a count the box can read; otherwise tells it and stays.
    void accept() override;

    QSpinBox* spin = nullptr;

private:
    Prompts* _prompts = nullptr;
};

class AirfoilAnalysisView : public airfoil_database_main::MainWindow, public BatchJobPage {
    Q_OBJECT

public:
    static constexpr const char* BATCH_TITLE = "翼型全解析バッチ作動中";

    explicit AirfoilAnalysisView(QWidget* parent = nullptr,
                                 std::filesystem::path db_path = airfoil_database_main::MainWindow::default_db_path());
    ~AirfoilAnalysisView() override;

    // Receives every notification text (the host's status bar).
    std::function<void(const QString&)> status_callback;

    bool batch_running() const override { return _runner != nullptr; }
    // The user's stop (the host's own stop button).
    void request_stop_batch() { _stop_batch(); }
    // The archive commands, for the host's own data menu.
    void export_archive() { _export_archive(); }
    void import_archive() { _import_archive(); }
    // For application exit: releases the batch at once, stops it and waits
    // a little for its workers.
    void stop_batch_for_exit();
    // Stops the batch and waits (events but user input served) until it is
    // over; false when it did not end in time.
    bool stop_batch_and_wait(int wait_ms = 60000);
    // "翼型: <name>    <stats>    解析エンジン: <engine>".
    QString status_text() const;
    QString solver_label() const;
    // Lists the catalogue again when the last listing could not read it
    // (held by another program, say); the host calls it at its mode's entry.
    void list_if_unlisted();
    const QString& batch_title() const { return _batch_title; }

    QWidget* batch_bar = nullptr;
    QLabel* batch_label = nullptr;
    QProgressBar* batch_progress = nullptr;
    QPushButton* batch_stop = nullptr;

    // The catalogue the batches use (the store and XFOIL; tests replace it).
    std::function<BatchCatalogue()> catalogue;

signals:
    void batchProgress(int done, int total, const QString& message);
    void batchFinished(const halvane::airfoil_database_main::BatchSummary& summary);

protected:
    void _load_results() override;
    void _start_batch() override;
    void _stop_batch() override;

private:
    friend struct AirfoilAnalysisViewTestAccess;

    void _fix_shortcut_conflicts();
    void _build_batch_bar();
    bool _resolve_search_conflict();
    void _batch_progress_changed(int done, int total, const QString& message);
    // The finish of the page's current runner.
    void _batch_finished(const airfoil_database_main::BatchSummary& summary);
    // The finish reported by `runner`, the current one or one released for exit.
    void _runner_finished(ParallelBatchRunner* runner, const airfoil_database_main::BatchSummary& summary);
    void _notify(const QString& text);
    void _set_batch_controls(bool enabled);

    ParallelBatchRunner* _runner = nullptr;
    bool _quiet_batch_finish = false;
    bool _unlisted = true;  // the last listing could not read the catalogue (or none was made)
    QString _batch_title;
};

}  // namespace halvane::airfoil_view
