#include "optimisation/ui/pilot_indicator.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>

#include <algorithm>

#include "common/language.h"
#include "common/number_text.h"
#include "common/ui/language_manager.h"
#include "common/ui/logging.h"
#include "common/ui/qt_tr.h"
#include "common/ui/window_utils.h"

namespace halvane::pilot_ga {

QMainWindow* main_window() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<QMainWindow*>(top);
        if (window && window->isVisible()) return window;
    }
    return nullptr;
}

StatusIndicator* indicator(bool create) {
    QMainWindow* window = main_window();
    if (!window) return nullptr;
    auto* found = window->findChild<StatusIndicator*>(QString::fromLatin1(INDICATOR_NAME));
    if (!found && create) found = new StatusIndicator(window);
    return found;
}

StatusIndicator::StatusIndicator(QMainWindow* window) : QWidget(window), _window(window) {
    setObjectName(QString::fromLatin1(INDICATOR_NAME));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    label = new QLabel(this);
    // The progress names the run's aircraft as the user typed it: composed
    // here rather than translated whole by the language manager.
    label->setStyleSheet(QStringLiteral("color: #1a5fb4; font-weight: bold;"));
    bar = new QProgressBar(this);
    bar->setMaximumWidth(180);
    stop_button = new QPushButton(QStringLiteral("停止"), this);
    stop_button->setToolTip(QStringLiteral("実行中の GA最適化を止めます"));
    connect(stop_button, &QPushButton::clicked, this, &StatusIndicator::_stop);
    layout->addWidget(label);
    layout->addWidget(bar);
    layout->addWidget(stop_button);
    insert_first_permanent(window->statusBar(), this);
    hide();
}

void StatusIndicator::take(OptimizeWorker* worker) {
    _worker = worker;
    worker->set_owner(this);
    bar->setRange(0, std::max(1, worker->evaluations_total));
    bar->setValue(std::min(worker->evaluations_done(), worker->evaluations_total));
    stop_button->setEnabled(!worker->stop_requested());
    _refresh();
    show();
    _message(QStringLiteral("GA最適化はバックグラウンドで続けます。終わったら結果をお知らせします"), 8000);
}

void StatusIndicator::give_back(OptimizeWorker* worker) {
    if (_worker != worker) return;
    _worker = nullptr;
    hide();
}

void StatusIndicator::run_progress(OptimizeWorker*, int, int, double) { _refresh(); }

void StatusIndicator::run_evaluated(OptimizeWorker*, int done, int total) {
    bar->setRange(0, std::max(1, total));
    bar->setValue(done);
    _refresh();
}

void StatusIndicator::run_finished(OptimizeWorker* worker) {
    give_back(worker);
    if (const auto& result = worker->result()) {
        store_result(*worker);
        // A best whose distance the finer step contradicted is said so in
        // place of the distance.
        const std::string best = result->step_note.empty()
                                     ? "」 最良 " + format_fixed(result->distance, 2) + " m " +
                                           gain_text(result->distance, worker->context.baseline)
                                     : "」 " + result->step_note;
        // The modelled airframe has no row to save the pilot to.
        const std::string opening = result->stopped_after
                                        ? "GA最適化: " + stopped_search_text(*result->stopped_after, worker->context.generations) + "「"
                                        : std::string("GA最適化が完了しました: 「");
        const std::string text = opening + halvane::user_part(worker->context.name) + best +
                                 (worker->context.record_id ? " — GA最適化のウィンドウを開くと機体データベースへ保存できます" : "");
        _message(QString::fromStdString(text), 30000);
    } else if (worker->error() && !worker->error()->empty()) {
        _message(QStringLiteral("GA最適化: ") + QString::fromStdString(*worker->error()), 12000);
    }
}

void StatusIndicator::_refresh() {
    if (!_worker) return;
    if (_worker->stop_requested()) {
        LanguageManager::show_composed(label, QStringLiteral("GA最適化 — 停止処理中…"));
        return;
    }
    const std::string eta = eta_text(*_worker);
    std::string text = "GA最適化 — " + progress_text(_worker->progress_state(), _worker->context.name);
    if (!eta.empty()) text += "  " + eta;
    LanguageManager::show_composed(label, QString::fromStdString(text));
}

void StatusIndicator::_stop() {
    if (!_worker) {
        hide();
        return;
    }
    stop_button->setEnabled(false);
    _worker->request_stop();
    _refresh();
}

void StatusIndicator::_message(const QString& text, int timeout) {
    if (_window) {
        _window->statusBar()->showMessage(LanguageManager::compose(text), timeout);
    } else {
        qCInfo(lc_app).noquote() << LanguageManager::compose(text);
    }
}

}  // namespace halvane::pilot_ga
