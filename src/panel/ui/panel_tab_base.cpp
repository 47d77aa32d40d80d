#include "panel/ui/panel_tab_base.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "aircraft/aircraft_geometry.h"
#include "common/ui/language_manager.h"
#include "common/atomic_file.h"
#include "common/error_message.h"
#include "common/ui/file_dialogs.h"
#include "common/ui/grid_keys.h"
#include "common/ui/prompts.h"
#include "common/ui/qt_tr.h"
#include "common/ui/spin_boxes.h"
#include "common/ui/window_utils.h"
#include "panel/ui/panel_model_preview.h"
#include "wing/ui/analysis_window_helpers.h"
#include "wing/ui/span_loading_method_kit.h"

namespace halvane::panel_ui {

PanelTargetPtr panel_target(wing::TargetPtr target) {
    if (!target) return nullptr;
    struct Built {
        std::optional<aircraft::AircraftSpec> airframe;
        PartMeshMap parts;
    };
    auto built = std::make_shared<Built>();
    auto t = std::make_shared<PanelTarget>();
    t->airframe = [target] { return target->airframe(); };
    t->parts = [target, built]() -> const PartMeshMap* {
        const aircraft::AircraftSpec* airframe = target->airframe();
        if (!airframe) return nullptr;
        if (const PartMeshMap* own = target->parts()) return own;
        if (!built->airframe || !(*built->airframe == *airframe)) {
            built->airframe.reset();
            built->parts = aircraft::build_aircraft(*airframe);
            built->airframe = *airframe;
        }
        return &built->parts;
    };
    return t;
}

PanelTabBase::PanelTabBase(QWidget* parent, Texts texts, int wake_value, int wake_minimum, int wake_maximum,
                           const panel_method::PanelLoft& finest, const QStringList& table_headers)
    : QWidget(parent), texts_(texts) {
    // The application's save dialog: "result" becomes "result.csv" before it
    // asks about replacing a file, so the question is about the file written.
    choose_save_path = [](QWidget* p, const QString& caption, const QString& proposed, const QString& filter) {
        return ask_save_file_name(p, caption, proposed, filter);
    };
    warn = [this](const QString& title, const QString& text) { show_message(this, QMessageBox::Warning, title, text); };

    alpha = wing::double_box(4.0, -12.0, 20.0, QStringLiteral(" °"), 1, 0.5);
    sideslip = wing::double_box(0.0, -15.0, 15.0, QStringLiteral(" °"), 1, 0.5);
    speed = wing::double_box(12.0, 1.0, 80.0, QStringLiteral(" m/s"), 1, 1.0);
    rho = wing::double_box(1.225, 0.5, 1.5, QStringLiteral(" kg/m³"), 3, 0.005);
    wake_stations = wing::integer_box(wake_value, wake_minimum, wake_maximum, 1);
    const panel_method::PanelLoft defaults = panel_method::default_loft();
    chord_points = wing::integer_box(defaults.chord_points, 8, finest.chord_points, 2);
    chord_points->setToolTip(
        QStringLiteral("主翼・尾翼の上面と下面それぞれの点数（前縁と後縁に集めた余弦分布）"));
    span_panels = wing::integer_box(defaults.span_panels, 4, finest.span_panels, 1);
    span_panels->setToolTip(QStringLiteral(
        "主翼片翼のパネル数（翼根と翼端に集めた余弦分布）。尾翼と垂直尾翼は同じくらいの幅のパネルになります"));
    include_body = new QCheckBox(QStringLiteral("胴体"));
    include_tail = new QCheckBox(QStringLiteral("水平尾翼"));
    include_fin = new QCheckBox(QStringLiteral("垂直尾翼"));
    include_canopy = new QCheckBox(QStringLiteral("キャノピー"));
    include_canopy->setToolTip(QStringLiteral("胴体と重なる装飾面のため通常は除外します"));
    airframe_label = wing::airframe_line_label();
    run_button = new QPushButton;
    cancel_button = new QPushButton(QStringLiteral("停止"));
    cancel_button->setEnabled(false);
    export_button = new QPushButton;
    export_button->setEnabled(false);
    progress_label = new QLabel(QStringLiteral("解析待機中 — 主翼と尾翼はこのタブの分割数で張り直します"));
    progress_label->setWordWrap(true);
    progress_bar = new QProgressBar;
    progress_bar->setRange(0, 100);
    progress_bar->setMinimumWidth(150);
    result_text = new QPlainTextEdit;
    result_text->setReadOnly(true);
    result_text->setStyleSheet(QStringLiteral("font-family:Consolas,monospace;"));
    patch_table = new QTableWidget(0, static_cast<int>(table_headers.size()));
    patch_table->setHorizontalHeaderLabels(table_headers);
    patch_table->verticalHeader()->setVisible(false);
    patch_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    patch_table->setMaximumHeight(155);
    take_grid_keys(patch_table);
    // Every column, the parts' names too, as wide as its title and cells: in
    // a dock the table scrolls sideways instead of cutting the names.
    patch_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    preview_watcher_ = new QFutureWatcher<PreviewBuilt>(this);
    connect(preview_watcher_, &QFutureWatcherBase::finished, this, &PanelTabBase::preview_built);
}

void PanelTabBase::connect_inputs() {
    for (QCheckBox* box : {include_body, include_tail, include_fin, include_canopy}) {
        connect(box, &QCheckBox::toggled, this, [this] { refresh_preview(); });
    }
    for (QSpinBox* box : {wake_stations, chord_points, span_panels}) {
        connect(box, &QSpinBox::valueChanged, this, [this] { refresh_preview(); });
    }
    connect(run_button, &QPushButton::clicked, this, [this] { run_analysis(); });
    connect(cancel_button, &QPushButton::clicked, this, [this] { cancel_analysis(); });
    connect(export_button, &QPushButton::clicked, this, [this] { export_results(); });
}

panel_method::PanelLoft PanelTabBase::loft() const {
    return panel_method::PanelLoft{chord_points->value(), span_panels->value()};
}

void PanelTabBase::add_loft_rows(QFormLayout* form) {
    form->addRow(QStringLiteral("翼弦方向の点数:"), chord_points);
    form->addRow(QStringLiteral("翼幅方向のパネル数:"), span_panels);
}

QHBoxLayout* PanelTabBase::parts_row() {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("解析部品: 主翼 +")));
    for (QCheckBox* box : {include_body, include_tail, include_fin, include_canopy}) row->addWidget(box);
    row->addStretch(1);
    return row;
}

QHBoxLayout* PanelTabBase::progress_row() {
    auto* row = new QHBoxLayout;
    row->addWidget(progress_label, 1);
    row->addWidget(progress_bar);
    return row;
}

PanelTabBase::~PanelTabBase() {
    // A preview build under way ends on its own copies; nothing waits for
    // its result.
    preview_watcher_->disconnect(this);
    // A run's result has nowhere to go; a run inside a phase that does not
    // ask for the stop (the loft of a fine model takes seconds) is not
    // waited for (see hand_over_running_worker).
    hand_over_running_worker(worker_, this);
}

void PanelTabBase::set_target(PanelTargetPtr target) {
    target_ = std::move(target);
    const aircraft::AircraftSpec* airframe = target_airframe();
    run_button->setEnabled(airframe != nullptr && worker_ == nullptr);
    if (!airframe) {
        wing::show_airframe_line(airframe_label);
        refresh_preview();
        return;
    }
    const bool canopy = airframe->has_canopy;
    include_canopy->setEnabled(canopy);
    if (!canopy) {
        include_canopy->setChecked(false);
        include_canopy->setToolTip(QStringLiteral("この機体にはキャノピーがありません"));
    } else {
        include_canopy->setToolTip(QStringLiteral("胴体と重なる装飾面のため通常は除外します"));
    }
    // The kind, unless the airframe's name already says it (the default "グライダー").
    const std::string kind = airframe->has_propeller ? "人力飛行機" : "グライダー";
    const bool named_by_kind = halvane::tr(airframe->label) == halvane::tr(kind);
    // A name that is the kind itself reads as the kind: fixed text.
    wing::show_airframe_line(airframe_label, wing::airframe_line(*airframe),
                             named_by_kind ? std::string() : airframe->label,
                             named_by_kind ? std::string() : kind + "  ");
    refresh_preview();
}

void PanelTabBase::refresh_preview() {
    const long number = ++preview_request_;
    preview_waiting_.reset();
    PanelModelPreview* preview = preview_widget();
    try {
        const aircraft::AircraftSpec* airframe = target_airframe();
        const PartMeshMap* parts = target_parts();
        if (!airframe || !parts) {
            preview->clear(QStringLiteral("機体を選ぶと表示します"));
            return;
        }
        preview_waiting_ = PreviewRequest{*parts, *airframe, loft(), preview_job(), number};
    } catch (const std::exception& e) {
        preview->clear(QStringLiteral("表示モデルを作れません: ") + QString::fromStdString(error_message(e)));
        return;
    }
    preview->set_note(QString::fromUtf8(BUILDING_NOTE));
    if (!preview_running_) start_preview_build();
}

void PanelTabBase::drop_preview_build() {
    ++preview_request_;
    preview_waiting_.reset();
}

void PanelTabBase::start_preview_build() {
    PreviewRequest request = std::move(*preview_waiting_);
    preview_waiting_.reset();
    preview_running_ = true;
    preview_watcher_->setFuture(QtConcurrent::run([request = std::move(request), hold = preview_hold_] {
        PreviewBuilt built;
        built.number = request.number;
        built.built_on = QThread::currentThread();
        try {
            if (hold) hold();
            built.show = request.job(panel_method::panel_loft(request.parts, request.airframe, request.loft),
                                     request.airframe);
        } catch (const std::exception& e) {
            built.error = QString::fromStdString(error_message(e));
        } catch (...) {
            built.error = QStringLiteral("予期しないエラー");
        }
        return built;
    }));
}

void PanelTabBase::preview_built() {
    preview_running_ = false;
    const PreviewBuilt built = preview_watcher_->result();
    if (built.number == preview_request_) {
        if (built.show) {
            built.show();
            preview_built_on_ = built.built_on;
        } else {
            preview_widget()->clear(QStringLiteral("表示モデルを作れません: ") + built.error);
        }
        emit preview_ready();
    }
    if (preview_waiting_) start_preview_build();
}

void PanelTabBase::run_analysis() {
    const aircraft::AircraftSpec* airframe = target_airframe();
    if (!airframe || worker_) return;
    // A setting a box cannot read is told, not run with the value the box
    // held before the typing; one typed and not entered is taken in.
    if (tell_typed_numbers_refusal(this, typed_numbers_refusal(this), warn)) return;
    const PartMeshMap* parts = nullptr;
    try {
        parts = target_parts();
    } catch (const std::exception& e) {
        show_failure(QString::fromStdString(error_message(e)));
        return;
    }
    if (!parts) return;
    drop_result();
    worker_ = make_worker(*parts, *airframe);
    export_button->setEnabled(false);
    patch_table->setRowCount(0);
    result_text->setPlainText(QString::fromUtf8(texts_.starting));
    run_button->setEnabled(false);
    cancel_button->setEnabled(true);
    progress_bar->setValue(1);
    progress_bar->setFormat(QStringLiteral("%p %"));
    run_airframe_.take(*airframe);
    connect(worker_, &QThread::finished, this, &PanelTabBase::finished);
    worker_->start();
}

void PanelTabBase::cancel_analysis() {
    if (!worker_) return;
    worker_->requestInterruption();
    cancel_button->setEnabled(false);
    progress_label->setText(QStringLiteral("停止要求済み — 現在の行列演算終了後に停止します…"));
}

wing::AnalysisPanelMembers PanelTabBase::analysis_members() {
    wing::AnalysisPanelMembers members;
    members.result_text = result_text;
    members.table = patch_table;
    members.results.push_back({nullptr, [this] { drop_result(); }});
    members.export_button = export_button;
    return members;
}

bool PanelTabBase::result_is_current() const {
    return run_airframe_.holds(target_airframe());
}

void PanelTabBase::show_result_text(std::function<QString()> compose) {
    const bool first = !result_compose_;
    result_compose_ = std::move(compose);
    result_stale_ = !result_is_current();
    write_result_text();
    if (first) {
        LanguageManager::follow_language(this, [this] {
            if (result_compose_ && result_text->toPlainText() == result_written_) write_result_text();
        });
    }
}

void PanelTabBase::write_result_text() {
    const QString text = result_compose_();
    result_written_ = result_stale_ ? halvane::tr(QString::fromUtf8(STALE_NOTE)) + QStringLiteral("\n") + text : text;
    result_text->setPlainText(result_written_);
}

namespace {

// Character cells a text takes in a monospaced font: a wide (CJK or
// full-width) character takes two.
int text_cells(const QString& text) {
    int cells = 0;
    for (const char32_t c : text.toUcs4()) {
        const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
                          (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                          (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
        cells += wide ? 2 : 1;
    }
    return cells;
}

}  // namespace

std::string PanelTabBase::result_line(const std::string& japanese) {
    return halvane::tr(QString::fromStdString(japanese)).toStdString();
}

std::string PanelTabBase::result_rows(const std::vector<ResultRow>& rows) {
    std::string out;
    if (!is_english()) {
        for (const ResultRow& row : rows) {
            for (const ResultCell& cell : row) out += cell.label + cell.figure;
            out += '\n';
        }
        return out;
    }
    std::vector<std::vector<QString>> labels(rows.size());
    std::vector<std::vector<QString>> figures(rows.size());
    std::vector<int> widest;
    std::vector<int> widest_figure;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            const QString label = halvane::tr(QString::fromStdString(rows[r][c].label)).trimmed();
            labels[r].push_back(label);
            figures[r].push_back(halvane::tr(QString::fromStdString(rows[r][c].figure)));
            if (widest.size() <= c) {
                widest.push_back(0);
                widest_figure.push_back(0);
            }
            widest[c] = std::max(widest[c], text_cells(label));
            // The last figure of a row is followed by nothing.
            if (c + 1 < rows[r].size()) widest_figure[c] = std::max(widest_figure[c], text_cells(figures[r][c]));
        }
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
        QString line;
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            if (c > 0) {
                const QString& before = figures[r][c - 1];
                line += QString(widest_figure[c - 1] - text_cells(before) + 3, QLatin1Char(' '));
            }
            line += labels[r][c] + QString(widest[c] - text_cells(labels[r][c]) + 1, QLatin1Char(' ')) + figures[r][c];
        }
        out += line.toStdString() + '\n';
    }
    return out;
}

void PanelTabBase::show_completed(const QString& label) {
    export_button->setEnabled(true);
    progress_bar->setValue(100);
    LanguageManager::show_state(progress_bar, QStringLiteral("完了 100 %"));
    progress_label->setText(label);
}

void PanelTabBase::show_progress(int percent, const QString& message) {
    progress_bar->setValue(percent);
    progress_label->setText(message);
}

void PanelTabBase::show_failure(const QString& message) {
    result_text->setPlainText(QString::fromUtf8(texts_.failure_heading) + QStringLiteral("\n") + message);
    LanguageManager::show_state(progress_bar, QStringLiteral("停止 / エラー"));
    progress_label->setText(QString::fromUtf8(texts_.failure_label));
}

void PanelTabBase::finished() {
    if (worker_) worker_->deleteLater();
    worker_ = nullptr;
    run_airframe_.reset();
    run_button->setEnabled(target_airframe() != nullptr);
    cancel_button->setEnabled(false);
}

void PanelTabBase::save_csv(const QString& caption, const QString& proposed,
                            const std::function<std::string()>& content, const QString& saved_prefix) {
    const QString path = choose_save_path(this, caption, proposed, QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty()) return;
    try {
        save_file(std::filesystem::path(path.toStdString()), content());
    } catch (const std::exception& e) {
        warn(QStringLiteral("CSV出力エラー"),
             QStringLiteral("CSVファイルを保存できませんでした。\n%1\n%2")
                 .arg(LanguageManager::user_part(path),
                      LanguageManager::with_user_path(QString::fromStdString(error_message(e)), path)));
        return;
    }
    LanguageManager::write_composed(progress_label, saved_prefix + LanguageManager::user_part(path));
}

}  // namespace halvane::panel_ui
