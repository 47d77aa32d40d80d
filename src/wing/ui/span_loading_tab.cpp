#include "wing/ui/span_loading_tab.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <optional>

#include "aircraft/section_zero_lift.h"
#include "common/csv.h"
#include "common/error_message.h"
#include "common/number_text.h"
#include "common/ui/grid_keys.h"
#include "common/ui/language_manager.h"
#include "common/ui/logging.h"
#include "common/ui/prompts.h"
#include "common/ui/qt_tr.h"
#include "common/ui/spin_boxes.h"
#include "common/ui/window_utils.h"
#include "wing/ui/analysis_window_helpers.h"
#include "wing/ui/span_loading_method_kit.h"

namespace halvane::wing {

namespace {

QString qtext(const std::string& text) { return QString::fromStdString(text); }

// Equal counts of equal numbers, a NaN matching a NaN.
bool same_numbers(const std::vector<double>& a, const std::vector<double>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); });
}

// Runs a slot's body; an exception is logged and goes no further.
template <class F>
void guarded(const char* where, F&& body) {
    try {
        body();
    } catch (const std::exception& e) {
        qCWarning(lc_app) << where << e.what();
    } catch (...) {
        qCWarning(lc_app) << where << "unknown error";
    }
}

}  // namespace

// ------------------------------------------------------------------ worker

SpanLoadingWorker::SpanLoadingWorker(SpanLoadingJob job, QObject* parent) : QThread(parent), job_(std::move(job)) {}

void SpanLoadingWorker::report(double percent, const std::string& message) {
    auto* worker = qobject_cast<SpanLoadingWorker*>(QThread::currentThread());
    if (!worker) return;
    const double limited = percent < 100.0 ? percent : 100.0;  // NaN stays 100
    emit worker->advanced(static_cast<int>(limited > 0.0 ? limited : 0.0), QString::fromStdString(message));
}

bool SpanLoadingWorker::stop_requested() { return QThread::currentThread()->isInterruptionRequested(); }

void SpanLoadingWorker::run() {
    try {
        emit completed(job_());
    } catch (const std::exception& e) {
        emit failed(QString::fromStdString(error_message(e)));
    } catch (...) {
        emit failed(QStringLiteral("予期しないエラー"));
    }
}

// --------------------------------------------------------------------- tab

SpanLoadingTab::SpanLoadingTab(std::unique_ptr<SpanLoadingMethod> method, QWidget* parent)
    : QWidget(parent), method_(std::move(method)) {
    qRegisterMetaType<OutcomePtr>();
    const SpanLoadingTexts& texts = method_->texts();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 6, 5, 5);
    layout->setSpacing(6);

    description = new QLabel(qtext(texts.description), this);
    description->setWordWrap(true);
    layout->addWidget(description);

    conditions = new QGroupBox(QStringLiteral("解析条件"), this);
    form = new QFormLayout(conditions);
    alpha = method_->build_conditions(*this, *form);
    layout->addWidget(conditions);

    layout->addLayout(analysis_run_row(qtext(texts.run_caption), QStringLiteral("CSV出力"), airframe_label, run_button,
                                       cancel_button, export_button));
    run_button->setEnabled(false);
    connect(run_button, &QPushButton::clicked, this, &SpanLoadingTab::run_analysis);
    connect(cancel_button, &QPushButton::clicked, this, &SpanLoadingTab::cancel_analysis);
    connect(export_button, &QPushButton::clicked, this, &SpanLoadingTab::export_csv);

    if (method_->notice(nullptr)) {
        notice = new QLabel(this);
        notice->setWordWrap(true);
        notice->setStyleSheet(QStringLiteral("color:#8a5700; background:#fff4d6; padding:4px;"));
        layout->addWidget(notice);
    }

    if (!texts.table_headers.empty()) {
        table = new QTableWidget(0, static_cast<int>(texts.table_headers.size()), this);
        QStringList headers;
        for (const std::string& h : texts.table_headers) headers << qtext(h);
        table->setHorizontalHeaderLabels(headers);
        table->verticalHeader()->setVisible(false);
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setMaximumHeight(126);
        take_grid_keys(table);
        table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        layout->addWidget(table);
    }

    result_text = new QPlainTextEdit(this);
    result_text->setReadOnly(true);
    result_text->setMaximumHeight(texts.result_height);
    result_text->setStyleSheet(QStringLiteral("font-family:Consolas,monospace;"));
    layout->addWidget(result_text);

    result_tabs = new QTabWidget(this);
    for (const PlotPage& page : method_->pages()) {
        auto* plot = new SpanLoadingPlot(page.key, page.title, page.look);
        plots.insert_or_assign(page.key, plot);
        result_tabs->addTab(plot, qtext(page.caption));
    }
    layout->addWidget(result_tabs, 1);
    update_notice();
}

// A run's result has nowhere to go once the tab is gone; a solver that does
// not ask for the stop is not waited for (see hand_over_running_worker).
SpanLoadingTab::~SpanLoadingTab() { hand_over_running_worker(worker_, this); }

const aircraft::AircraftSpec* SpanLoadingTab::target_airframe() const {
    return target_ ? target_->airframe() : nullptr;
}

void SpanLoadingTab::set_target(TargetPtr target) {
    guarded("set_target", [&] {
        target_ = std::move(target);
        const aircraft::AircraftSpec* airframe = target_airframe();
        run_button->setEnabled(airframe && !worker_);
        if (!airframe) {
            show_airframe_line(airframe_label);
        } else {
            const std::string tail = method_->take_target(*airframe);
            show_airframe_line(airframe_label, airframe_line(*airframe) + tail, airframe->label);
        }
        taken_zero_lift_deg_.reset();
        if (airframe) taken_zero_lift_deg_ = aircraft::sections_zero_lift_deg(*airframe);
        update_notice();
    });
}

void SpanLoadingTab::follow_airframe() {
    guarded("follow_airframe", [&] {
        const aircraft::AircraftSpec* airframe = target_airframe();
        if (!airframe || !taken_zero_lift_deg_) return;
        const double now = aircraft::sections_zero_lift_deg(*airframe);
        const double taken = *taken_zero_lift_deg_;
        if (now == taken || (std::isnan(now) && std::isnan(taken))) return;
        set_target(target_);
    });
}

void SpanLoadingTab::update_notice() {
    if (!notice) return;
    notice->setText(qtext(method_->notice(target_airframe()).value_or(std::string())));
}

AnalysisPanelMembers SpanLoadingTab::analysis_members() {
    AnalysisPanelMembers members;
    members.result_text = result_text;
    members.table = table;
    for (const auto& [key, plot] : plots) members.plots.push_back(plot);
    members.results.push_back({nullptr, [this] { last_result_.reset(); }});
    members.export_button = export_button;
    return members;
}

void SpanLoadingTab::run_analysis() {
    guarded("run_analysis", [&] {
        const aircraft::AircraftSpec* airframe = target_airframe();
        if (!airframe || worker_) return;
        // A condition a box cannot read is told, not run with the value the
        // box held before the typing; one typed and not entered is taken in.
        if (tell_typed_numbers_refusal(this, typed_numbers_refusal(this),
                                       [this](const QString& title, const QString& text) { warn(title, text); }))
            return;
        SpanLoadingJob job = method_->prepare(*airframe);
        run_target_ = target_;
        run_signature_ = aircraft::airframe_signature(*airframe);
        run_other_inputs_ = method_->other_inputs(*airframe);
        run_conditions_ = condition_values();
        run_button->setEnabled(false);
        cancel_button->setEnabled(true);
        result_text->setPlainText(qtext(method_->texts().running_text));
        worker_ = new SpanLoadingWorker(std::move(job), this);
        connect(worker_, &SpanLoadingWorker::advanced, this, &SpanLoadingTab::_progress, Qt::QueuedConnection);
        connect(worker_, &SpanLoadingWorker::completed, this, &SpanLoadingTab::_completed, Qt::QueuedConnection);
        connect(worker_, &SpanLoadingWorker::failed, this, &SpanLoadingTab::_failed, Qt::QueuedConnection);
        connect(worker_, &QThread::finished, this, &SpanLoadingTab::_finished, Qt::QueuedConnection);
        worker_->start();
    });
}

void SpanLoadingTab::cancel_analysis() {
    if (!worker_) return;
    worker_->requestInterruption();
    result_text->setPlainText(QStringLiteral("停止要求を送信しました…"));
}

bool SpanLoadingTab::is_current_run() const {
    const aircraft::AircraftSpec* airframe = target_airframe();
    if (!target_ || target_ != run_target_ || !airframe || !run_signature_) return false;
    const aircraft::AirframeSignature now = aircraft::airframe_signature(*airframe);
    // A value that is not a number equals nothing, itself included: the
    // signatures of an airframe holding one cannot tell a change, and the
    // same target that held one before and after is taken as unchanged.
    const bool unchanged = now == *run_signature_ || (!(now == now) && !(*run_signature_ == *run_signature_));
    return unchanged && same_numbers(method_->other_inputs(*airframe), run_other_inputs_);
}

std::optional<SpanLoadingTab::Staleness> SpanLoadingTab::run_staleness() const {
    if (!is_current_run()) return Staleness::target;
    if (run_conditions_ && *run_conditions_ != condition_values()) return Staleness::conditions;
    return std::nullopt;
}

QStringList SpanLoadingTab::condition_values() const {
    QStringList values;
    if (!conditions) return values;
    for (const QWidget* w : conditions->findChildren<QWidget*>()) {
        // Values, not texts: a change of language changes a box's suffix only.
        if (const auto* real = qobject_cast<const QDoubleSpinBox*>(w)) {
            values << QString::number(real->value(), 'g', 17);
        } else if (const auto* whole = qobject_cast<const QSpinBox*>(w)) {
            values << QString::number(whole->value());
        } else if (const auto* box = qobject_cast<const QAbstractSpinBox*>(w)) {
            values << box->text();
        } else if (const auto* combo = qobject_cast<const QComboBox*>(w)) {
            values << QString::number(combo->currentIndex());
        } else if (const auto* check = qobject_cast<const QCheckBox*>(w)) {
            values << QString::number(check->isChecked());
        }
    }
    return values;
}

void SpanLoadingTab::_progress(int, const QString& message) {
    if (worker_ && !message.isEmpty()) result_text->setPlainText(message);
}

void SpanLoadingTab::_completed(OutcomePtr outcome) {
    guarded("completed", [&] {
        if (!outcome) return;
        if (const std::optional<Staleness> stale = run_staleness()) {
            const char* note = *stale == Staleness::target ? STALE_NOTE : CONDITIONS_STALE_NOTE;
            result_text->setPlainText(QStringLiteral("%1\n%2").arg(QString::fromUtf8(note), qtext(outcome->summary)));
            return;
        }
        last_result_ = outcome;
        result_text->setPlainText(qtext(outcome->summary));
        for (const auto& [key, plot] : plots) {
            auto page = outcome->pages.find(key);
            plot->set_data(page != outcome->pages.end() ? page->second : nullptr);
        }
        if (table) {
            table->setRowCount(static_cast<int>(outcome->table_rows.size()));
            for (int r = 0; r < table->rowCount(); ++r) {
                const std::vector<std::string>& cells = outcome->table_rows[static_cast<size_t>(r)];
                for (int c = 0; c < table->columnCount() && c < static_cast<int>(cells.size()); ++c) {
                    table->setItem(r, c, new QTableWidgetItem(qtext(cells[static_cast<size_t>(c)])));
                }
            }
        }
        export_button->setEnabled(true);
        publish_overlay(overlay_callback, target_airframe(), outcome->overlay, outcome->overlay_label,
                        outcome->overlay_method, 0.0, outcome->overlay_summary, outcome->overlay_details);
    });
}

void SpanLoadingTab::_failed(const QString& message) {
    guarded("failed", [&] {
        const QString title = qtext(method_->texts().failure_title);
        const QString failure = title + QStringLiteral(":\n") + message;
        // The error of a wing or of conditions no longer on show is told as
        // theirs; a warning box would blame what is on show now.
        if (const std::optional<Staleness> stale = run_staleness()) {
            const char* note = *stale == Staleness::target ? STALE_FAILURE_NOTE : CONDITIONS_STALE_FAILURE_NOTE;
            result_text->setPlainText(QString::fromUtf8(note) + QStringLiteral("\n") + failure);
            return;
        }
        result_text->setPlainText(failure);
        if (method_->texts().failure_box) warn(title, message);
    });
}

void SpanLoadingTab::_finished() {
    if (worker_) worker_->deleteLater();
    worker_ = nullptr;
    run_target_.reset();
    run_signature_.reset();
    run_other_inputs_.clear();
    run_conditions_.reset();
    run_button->setEnabled(target_airframe() != nullptr);
    cancel_button->setEnabled(false);
}

void SpanLoadingTab::export_csv() {
    guarded("export_csv", [&] {
        if (!last_result_) return;
        const SpanLoadingTexts& texts = method_->texts();
        const QString path =
            ask_save_path(qtext(texts.save_title), qtext(texts.csv_name), QStringLiteral("CSV (*.csv)"));
        if (path.isEmpty()) return;
        try {
            CsvWriter writer{std::filesystem::path(path.toStdString())};
            for (const std::vector<std::string>& row : last_result_->csv_rows) writer.write_record(row);
            writer.close();
        } catch (const std::exception& e) {
            warn(QStringLiteral("CSV出力エラー"),
                 QStringLiteral("CSVファイルを保存できませんでした。\n%1\n%2")
                     .arg(LanguageManager::user_part(path),
                          LanguageManager::with_user_path(QString::fromStdString(error_message(e)), path)));
        }
    });
}

QString SpanLoadingTab::ask_save_path(const QString& caption, const QString& proposed, const QString& filter) {
    return wing::ask_save_path(this, caption, proposed, filter);
}

void SpanLoadingTab::warn(const QString& title, const QString& text) { show_message(this, QMessageBox::Warning, title, text); }

}  // namespace halvane::wing
