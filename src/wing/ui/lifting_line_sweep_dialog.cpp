#include "wing/ui/lifting_line_sweep_dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <optional>

#include "common/error_message.h"
#include "common/errors.h"
#include "common/ui/command_buttons.h"
#include "common/ui/grid_keys.h"
#include "common/ui/job_guard.h"
#include "common/ui/language_manager.h"
#include "common/ui/prompts.h"
#include "common/ui/qt_tr.h"
#include "common/ui/spin_boxes.h"
#include "common/ui/table_columns.h"
#include "common/ui/text_room.h"
#include "common/ui/window_utils.h"
#include "wing/ui/span_loading_method_kit.h"

namespace halvane::wing {

namespace {

const char* const NO_METHOD_TICKED = "計算する手法を1つ以上選んでください";
const char* const RUN_TITLE = "揚力線理論群 全計算";

QString qs(const std::string& s) { return QString::fromStdString(s); }

// A window text in the current language.
QString t(const char* text) { return halvane::tr(QString::fromUtf8(text)); }

}  // namespace

QString method_caption(const std::string& label) { return qs(label).replace(QLatin1Char('&'), QStringLiteral("&&")); }

void show_read_fields(const std::vector<std::string>& ticked, QDoubleSpinBox* slope, QSpinBox* samples) {
    bool slope_read = ticked.empty(), samples_read = ticked.empty();
    for (const std::string& key : ticked) {
        const MethodEntry* entry = standard_method(key);
        slope_read = slope_read || !entry || entry->takes_slope;
        samples_read = samples_read || !entry || entry->takes_samples;
    }
    // The language manager puts a tooltip into English as it is set.
    slope->setEnabled(slope_read);
    slope->setToolTip(slope_read ? QString() : QStringLiteral("選択したLLT手法はどれもこの値を使いません（薄翼の揚力傾斜 2π で計算します）"));
    samples->setEnabled(samples_read);
    samples->setToolTip(samples_read ? QString() : QStringLiteral("選択したLLT手法はどれもこの値を使いません（手法が自分で分布点を決めます）"));
}

WorkerCollection& lifting_line_sweeps() {
    static WorkerCollection collection;
    return collection;
}

SweepWorker::SweepWorker(const aircraft::AircraftSpec& airframe, SweepSettings settings, SweepRunner runner,
                         QObject* parent)
    : QThread(parent), airframe(airframe), settings(std::move(settings)), _runner(std::move(runner)) {
    if (!_runner)
        _runner = [](const aircraft::AircraftSpec& a, const SweepSettings& s, const SweepProgress& p,
                     const SweepCancelled& c) { return run_sweep(a, s, p, c); };
}

void SweepWorker::run() {
    try {
        auto progress = [this](int done, int total, const std::string& message) {
            emit advanced(done, std::max(total, 1), qs(message));
        };
        auto cancelled = [this] { return isInterruptionRequested(); };
        emit completed(std::make_shared<const SweepResult>(_runner(airframe, settings, progress, cancelled)));
    } catch (const std::exception& e) {
        emit failed(qs(error_text(e)));
    } catch (...) {
        emit failed(QStringLiteral("unknown: 不明なエラー"));
    }
}

LiftingLineSweepDialog::LiftingLineSweepDialog(const aircraft::AircraftSpec& airframe, QWidget* parent,
                                               Prompts* prompts)
    : QDialog(parent), _airframe(airframe), _prompts(prompts ? *prompts : Prompts::standard()) {
    setWindowTitle(t("揚力線理論群 全計算＋比較 — 揚力分布の重ね描き"));
    setMinimumSize(880, 480);
    fit_to_screen(this, 1240, 820);

    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(
        t("いまモデリング中の主翼について、実装済みの揚力線理論をまとめて回し、翼幅方向の揚力分布を重ねて比べます。"
           "零揚力角と2次元揚力傾斜は全手法へ同じ値を渡すので、分布の違いがそのまま手法の違いになります。"),
        this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    layout->addWidget(splitter, 1);
    splitter->addWidget(_settings_panel());
    auto* right = new QWidget(splitter);
    auto* right_layout = new QVBoxLayout(right);
    right_layout->setContentsMargins(0, 0, 0, 0);
    _tabs = new QTabWidget(right);
    _lift_plot = new ComparisonPlot("lift_per_length", QStringLiteral("揚力分布 dA/dx の比較"), QStringLiteral("dA/dx [N/m]"));
    _cl_plot = new ComparisonPlot("local_cl", QStringLiteral("局所揚力係数 C_l の比較"), QStringLiteral("局所揚力係数 C_l [-]"));
    _tabs->addTab(_lift_plot, t("揚力分布 dA/dx"));
    _tabs->addTab(_cl_plot, t("局所揚力係数 C_l"));
    right_layout->addWidget(_tabs, 3);
    _table = new QTableWidget(0, 7, right);
    QStringList headers;
    for (const char* h : {"手法", "C_L", "C_Di", "C_L / (CD0 + C_Di)", "C_l 最大", "秒", "備考"}) headers << t(h);
    _table->setHorizontalHeaderLabels(headers);
    _table->horizontalHeaderItem(3)->setToolTip(t("機体の有害抗力係数 CD0 を含む揚抗比 C_L / (CD0 + C_Di)"));
    // The method and its figures whole, the notes the rest of the width (a
    // cut note whole as a tooltip); a narrow window scrolls the table.
    _table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    _table->horizontalHeader()->setSectionResizeMode(6, QHeaderView::Stretch);
    new LibraryListColumns(_table);
    _table->verticalHeader()->setVisible(false);
    take_grid_keys(_table);
    right_layout->addWidget(_table, 2);
    splitter->addWidget(right);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    // The settings keep their width: dragging the handle never hides them.
    splitter->setChildrenCollapsible(false);
    splitter->setSizes({300, 940});

    _progress = new QProgressBar(this);
    _progress->hide();
    layout->addWidget(_progress);
    _summary = new QLabel(t("条件を決めて「全手法をまとめて計算」を押してください。"), this);
    _summary->setWordWrap(true);
    _summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(_summary);

    auto* buttons = new QHBoxLayout;
    _run_button = new QPushButton(t("全手法をまとめて計算"), this);
    _run_button->setObjectName(QStringLiteral("primaryButton"));
    // Enter in a field starts the run.
    _run_button->setDefault(true);
    _cancel_button = new QPushButton(t("停止"), this);
    _cancel_button->setEnabled(false);
    _csv_button = new QPushButton(t("比較をCSV出力…"), this);
    _csv_button->setEnabled(false);
    auto* close_button = new QPushButton(t("閉じる"), this);
    connect(_run_button, &QPushButton::clicked, this, [this] { _start(); });
    connect(_cancel_button, &QPushButton::clicked, this, [this] { _cancel(); });
    connect(_csv_button, &QPushButton::clicked, this, [this] { _export_csv(); });
    connect(close_button, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(_run_button);
    buttons->addWidget(_cancel_button);
    buttons->addWidget(_csv_button);
    buttons->addStretch(1);
    buttons->addWidget(close_button);
    layout->addLayout(buttons);
}

QScrollArea* LiftingLineSweepDialog::_settings_panel() {
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);
    auto* conditions = new QGroupBox(t("解析条件(全手法で共通)"), panel);
    auto* form = new QFormLayout(conditions);
    _alpha = double_spin(3.0, -20.0, 25.0, 2, QStringLiteral(" °"));
    _speed = double_spin(12.0, 1.0, 60.0, 2, QStringLiteral(" m/s"));
    _rho = double_spin(1.225, 0.5, 2.0, 3, QStringLiteral(" kg/m³"));
    _zero_lift = double_spin(0.0, -15.0, 10.0, 2, QStringLiteral(" °"));
    // Every method is handed the zero-lift angle of the airframe's sections,
    // as each method's own tab takes it (typed over, the typed one runs).
    take_zero_lift(*_zero_lift, _airframe);
    _slope = double_spin(6.283, 3.0, 8.0, 3, QStringLiteral(" /rad"));
    _samples = new_whole_number_box();
    _samples->setRange(MIN_SAMPLES, 1001);
    _samples->setSingleStep(20);
    _samples->setValue(181);
    form->addRow(t("胴体迎角"), _alpha);
    form->addRow(t("速度"), _speed);
    form->addRow(t("空気密度 ρ"), _rho);
    form->addRow(t("零揚力迎角"), _zero_lift);
    form->addRow(t("2次元揚力傾斜"), _slope);
    form->addRow(t("分布点数"), _samples);
    layout->addWidget(conditions);

    auto* methods = new QGroupBox(t("計算する手法 / グラフ表示"), panel);
    auto* list = new QVBoxLayout(methods);
    auto* hint = new QLabel(t("計算後にチェックを外すと、その手法をグラフから隠せます(計算はやり直しません)。"), methods);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color:#556; font-size:11px;"));
    list->addWidget(hint);
    for (const auto& [key, label] : available_methods()) {
        auto* box = new QCheckBox(method_caption(label), methods);
        box->setChecked(true);
        connect(box, &QCheckBox::toggled, this, [this] {
            _update_visibility();
            show_read_fields(_checked_keys(), _slope, _samples);
        });
        _method_boxes.insert_or_assign(key, box);
        list->addWidget(box);
    }
    auto* all_row = new QHBoxLayout;
    auto* all = new QPushButton(t("全選択"), methods);
    auto* none = new QPushButton(t("全解除"), methods);
    for (QPushButton* b : {all, none}) take_own_enter_only(b);
    connect(all, &QPushButton::clicked, this, [this] { _set_all(true); });
    connect(none, &QPushButton::clicked, this, [this] { _set_all(false); });
    all_row->addWidget(all);
    all_row->addWidget(none);
    list->addLayout(all_row);
    layout->addWidget(methods);
    layout->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(panel);
    // As wide as the fields and method names need, in either language: the
    // plots beside it take the rest.
    keep_scrolled_width(scroll);
    scroll_fields_by_tab(scroll);
    return scroll;
}

void LiftingLineSweepDialog::_set_all(bool checked) {
    for (auto& [key, box] : _method_boxes) box->setChecked(checked);
}

std::vector<std::string> LiftingLineSweepDialog::_checked_keys() const {
    std::vector<std::string> keys;
    for (const auto& [key, box] : _method_boxes)
        if (box->isChecked()) keys.push_back(key);
    return keys;
}

void LiftingLineSweepDialog::_update_visibility() {
    if (!_lift_plot || !_cl_plot) return;
    const std::vector<std::string> keys = _checked_keys();
    const std::set<std::string> visible(keys.begin(), keys.end());
    _lift_plot->set_visible_keys(visible);
    _cl_plot->set_visible_keys(visible);
    if (!_sweep) return;
    const QColor pale("#9aa5b5"), normal("#172033");
    for (int row = 0; row < _table->rowCount(); ++row) {
        QTableWidgetItem* first = _table->item(row, 0);
        if (!first) continue;
        const QVariant key = first->data(Qt::UserRole);
        const bool shown = !key.isValid() || visible.count(key.toString().toStdString());
        for (int column = 0; column < _table->columnCount(); ++column)
            if (QTableWidgetItem* item = _table->item(row, column)) item->setForeground(shown ? normal : pale);
    }
}

SweepSettings LiftingLineSweepDialog::_settings() const {
    std::vector<std::string> keys = _checked_keys();
    if (keys.empty()) throw InvalidValue(t(NO_METHOD_TICKED).toStdString());
    SweepSettings s;
    s.alpha_deg = _alpha->value();
    s.speed_mps = _speed->value();
    s.rho = _rho->value();
    s.zero_lift_deg = _zero_lift->value();
    s.slope_per_rad = _slope->value();
    s.samples = _samples->value();
    s.keys = std::move(keys);
    return s;
}

void LiftingLineSweepDialog::_start() {
    if (_worker) return;
    // A condition a box cannot read is told, not run with the value the box
    // held before the typing; one typed and not entered is taken in.
    if (tell_typed_numbers_refusal(this, _prompts, typed_numbers_refusal(this))) return;
    SweepSettings settings;
    try {
        settings = _settings();
    } catch (const std::exception& e) {
        _prompts.warn(this, t("入力エラー"), QString::fromStdString(error_message(e)));
        return;
    }
    _run_button->setEnabled(false);
    _cancel_button->setEnabled(true);
    _csv_button->setEnabled(false);
    _progress->show();
    _progress->setRange(0, 0);
    _summary->setText(t("計算を開始しました…"));
    _worker = new SweepWorker(_airframe, std::move(settings), _runner);
    // The worker has no parent: it lives until its thread has ended, then
    // goes; the quit handler asks it to stop.
    connect_while_shown(_worker, &SweepWorker::advanced, this, _worker, &LiftingLineSweepDialog::_advanced);
    connect_while_shown(_worker, &SweepWorker::completed, this, _worker, &LiftingLineSweepDialog::_completed);
    connect_while_shown(_worker, &SweepWorker::failed, this, _worker, &LiftingLineSweepDialog::_failed);
    connect_while_shown(_worker, &QThread::finished, this, _worker, &LiftingLineSweepDialog::_finished);
    hold_until_ended(_worker, lifting_line_sweeps());
    _worker->start();
}

void LiftingLineSweepDialog::_cancel() {
    if (!_worker) return;
    _worker->requestInterruption();
    _summary->setText(t("停止を要求しました…"));
}

void LiftingLineSweepDialog::_advanced(int done, int total, const QString& message) {
    _progress->setRange(0, std::max(total, 1));
    _progress->setValue(done);
    _summary->setText(message);
}

void LiftingLineSweepDialog::_completed(const SweepResultPtr& sweep) {
    _sweep = sweep;
    _lift_plot->set_sweep(sweep);
    _cl_plot->set_sweep(sweep);
    const std::vector<std::vector<std::string>> rows = comparison_table(*sweep);
    _table->setRowCount(static_cast<int>(rows.size()));
    for (size_t r = 0; r < rows.size() && r < sweep->methods.size(); ++r) {
        for (size_t c = 0; c < rows[r].size(); ++c) {
            auto* item = new QTableWidgetItem(qs(rows[r][c]));
            if (c == 0) item->setData(Qt::UserRole, qs(sweep->methods[r].key));
            _table->setItem(static_cast<int>(r), static_cast<int>(c), item);
        }
    }
    QStringList lines;
    for (const std::string& line : sweep->summary_lines()) lines << qs(line);
    _summary->setText(lines.join(QLatin1Char('\n')));
    _csv_button->setEnabled(!sweep->succeeded().empty());
    _update_visibility();
}

void LiftingLineSweepDialog::_failed(const QString& message) {
    _progress->hide();
    _summary->setText(message);
    _prompts.warn(this, t(RUN_TITLE), message);
}

void LiftingLineSweepDialog::_finished() {
    _worker = nullptr;
    _run_button->setEnabled(true);
    _cancel_button->setEnabled(false);
    _progress->hide();
}

void LiftingLineSweepDialog::_export_csv() {
    if (!_sweep) return;
    const QString path = _prompts.ask_save_path(this, t("揚力線理論の比較をCSV保存"),
                                                QStringLiteral("lifting_line_comparison.csv"), QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty()) return;
    int written = 0;
    try {
        written = export_csv(*_sweep, path.toStdString(), 201, _checked_keys());
    } catch (const std::exception& e) {
        _prompts.warn(this, t("CSV出力"), LanguageManager::with_user_path(qs(error_text(e)), path));
        return;
    }
    LanguageManager::write_composed(_summary, QString::number(written) + QStringLiteral(" 手法ぶんの分布を保存しました: ") +
                                                  LanguageManager::user_part(path));
}

void LiftingLineSweepDialog::reject() {
    let_go_of_running_worker(_worker, this);
    QDialog::reject();
}

void LiftingLineSweepDialog::closeEvent(QCloseEvent* event) {
    let_go_of_running_worker(_worker, this);
    QDialog::closeEvent(event);
}

}  // namespace halvane::wing
