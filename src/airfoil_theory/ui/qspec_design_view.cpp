#include "airfoil_theory/ui/qspec_design_view.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEventLoop>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QPainter>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

#include "common/error_message.h"
#include "common/errors.h"
#include "common/ui/prompts.h"

namespace halvane::qspec_design_view {

using namespace qspec_design;

namespace {

const QString TITLE = QStringLiteral("Qspec逆設計");

QString qs(const std::string& s) { return QString::fromStdString(s); }

// "Kind: message" of a caught error; nothing for a stop the user asked for.
QString error_line(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const CalculationCancelled&) {
        return {};
    } catch (const std::exception& e) {
        return qs(error_text(e));
    } catch (...) {
        return QStringLiteral("Error: ") + qs(error_message(std::current_exception()));
    }
}

}  // namespace

// ------------------------------------------------------------------ canvas

QspecCanvas::QspecCanvas(QspecDesignDialog* owner) : QWidget(owner), owner_(owner) {
    setMinimumSize(620, 460);
    setMouseTracking(true);
}

void QspecCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), BACKGROUND);
}

// ------------------------------------------------------------------ dialog

QspecDesignDialog::QspecDesignDialog(const QString& name, Opening opening, const QString& db_path,
                                     QWidget* parent, Prompts* prompts, Engines engines)
    : QDialog(parent), prompts_(prompts ? prompts : &Prompts::standard()) {
    setWindowTitle(QStringLiteral("Qspec逆設計 — %1").arg(name));
    resize(1120, 760);
    state_ = std::make_unique<QspecDesignState>(name.toStdString(), std::move(opening),
                                                db_path.toStdString(), std::move(engines));
    _build_ui();
    refresh();
}

QspecDesignDialog::~QspecDesignDialog() {
    if (watcher_) {
        cancel_->store(true);
        watcher_->waitForFinished();
    }
}

void QspecDesignDialog::_build_ui() {
    auto* layout = new QHBoxLayout(this);
    canvas = new QspecCanvas(this);
    layout->addWidget(canvas, 1);
    auto* side = new QVBoxLayout;
    side->setSpacing(6);
    layout->addLayout(side, 0);

    mode_group = new QButtonGroup(this);
    mode_group->setExclusive(true);
    struct ModeRow {
        const char* key;
        QString text;
        QString tip;
    };
    const ModeRow modes[] = {
        {MODE_QSPEC, QStringLiteral("Qspec を編集"), QStringLiteral("上の速度分布をつまんで動かし「翼型を作る」を押す")},
        {MODE_SHAPE, QStringLiteral("形状を編集"), QStringLiteral("下の輪郭を直につまんで動かす")},
    };
    for (const ModeRow& m : modes) {
        auto* radio = new QRadioButton(m.text);
        radio->setToolTip(m.tip);
        radio->setChecked(state_->mode() == m.key);
        mode_group->addButton(radio);
        side->addWidget(radio);
        const QString key = QString::fromLatin1(m.key);
        connect(radio, &QRadioButton::toggled, this, [this, key](bool on) {
            if (on) _set_mode(key);
        });
    }
    side->addSpacing(6);
    side->addWidget(new QLabel(QStringLiteral("逆解法")));
    method_combo = new QComboBox;
    method_combo->addItem(QStringLiteral("混合逆解法（パネル法・QDES相当）"), QString::fromLatin1(METHOD_PANEL));
    method_combo->addItem(QStringLiteral("完全逆解法（Theodorsen写像・MDES相当）"),
                          QString::fromLatin1(METHOD_THEODORSEN));
    method_combo->setToolTip(QStringLiteral("混合: 書き換えたところのまわりだけ直す。翼型を選ばない。\n"
                                            "完全: 翼型全体を作り直す。薄くてキャンバの強い翼型は扱えない。"));
    side->addWidget(method_combo);

    auto* alpha_row = new QHBoxLayout;
    alpha_row->addWidget(new QLabel(QStringLiteral("設計迎角 α")));
    alpha_box = new QDoubleSpinBox;
    alpha_box->setRange(-15.0, 20.0);
    alpha_box->setSingleStep(0.5);
    alpha_box->setDecimals(2);
    alpha_box->setSuffix(QStringLiteral(" °"));
    alpha_box->setValue(state_->alpha());
    alpha_row->addWidget(alpha_box);
    side->addLayout(alpha_row);

    side->addWidget(new QLabel(QStringLiteral("なじませる幅")));
    width_slider = new QSlider(Qt::Horizontal);
    width_slider->setRange(3, 60);
    width_slider->setValue(18);
    width_slider->setToolTip(QStringLiteral("つまんだ点のまわりをどれだけ引きずるか"));
    side->addWidget(width_slider);
    side->addSpacing(8);

    struct ButtonRow {
        QString text;
        void (QspecDesignDialog::*slot)();
        QString tip;
    };
    const ButtonRow target_buttons[] = {
        {QStringLiteral("指定を現状に戻す (QSET)"), &QspecDesignDialog::_qset,
         QStringLiteral("指定 Qspec をいまの翼型のものに戻す")},
        {QStringLiteral("なめらかに (SMOO)"), &QspecDesignDialog::_smooth,
         QStringLiteral("指定 Qspec のギザギザをならす")},
        {QStringLiteral("高次を落とす (FILT)"), &QspecDesignDialog::_filter,
         QStringLiteral("指定 Qspec を低次のフーリエ成分だけにする")},
    };
    for (const ButtonRow& b : target_buttons) {
        auto* button = new QPushButton(b.text);
        button->setToolTip(b.tip);
        side->addWidget(button);
        connect(button, &QPushButton::clicked, this, b.slot);
    }
    exec_button = new QPushButton(QStringLiteral("翼型を作る (EXEC)"));
    exec_button->setToolTip(QStringLiteral("指定した Qspec にいちばん近い翼型を解く"));
    exec_button->setDefault(true);
    side->addWidget(exec_button);
    undo_button = new QPushButton(QStringLiteral("1 つ戻す"));
    side->addWidget(undo_button);
    retry_button = new QPushButton(QStringLiteral("速度分布を計算し直す"));
    retry_button->setToolTip(QStringLiteral("写像できなかった翼型を、いじったあとでもう一度試す"));
    side->addWidget(retry_button);

    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    side->addWidget(line);
    auto* hint = new QLabel(QStringLiteral("上の曲線をつまんで動かし\n「翼型を作る」を押します"));
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color:#5a6478;"));
    side->addWidget(hint);

    // While a job runs: what it is and a way to stop it.
    auto* busy_row = new QHBoxLayout;
    busy_label = new QLabel;
    cancel_button = new QPushButton(QStringLiteral("中止"));
    busy_row->addWidget(busy_label, 1);
    busy_row->addWidget(cancel_button);
    side->addLayout(busy_row);
    busy_label->hide();
    cancel_button->hide();
    connect(cancel_button, &QPushButton::clicked, this, [this] {
        if (cancel_) cancel_->store(true);
    });

    info = new QLabel;
    info->setTextFormat(Qt::PlainText);
    info->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    info->setWordWrap(true);
    info->setMinimumWidth(250);
    QFont mono(QStringLiteral("Consolas"));
    mono.setStyleHint(QFont::Monospace);
    mono.setFamilies({QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    mono.setPixelSize(12);
    info->setFont(mono);
    side->addWidget(info, 1);

    const ButtonRow closing[] = {
        {QStringLiteral("DATで保存…"), &QspecDesignDialog::_save_dat, {}},
        {QStringLiteral("データベースに登録…"), &QspecDesignDialog::_save_db, {}},
    };
    for (const ButtonRow& b : closing) {
        auto* button = new QPushButton(b.text);
        side->addWidget(button);
        connect(button, &QPushButton::clicked, this, b.slot);
    }
    auto* close = new QPushButton(QStringLiteral("閉じる"));
    side->addWidget(close);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    connect(method_combo, &QComboBox::currentIndexChanged, this, &QspecDesignDialog::_method_changed);
    connect(alpha_box, &QDoubleSpinBox::valueChanged, this, &QspecDesignDialog::_alpha_changed);
    connect(exec_button, &QPushButton::clicked, this, &QspecDesignDialog::_execute);
    connect(undo_button, &QPushButton::clicked, this, &QspecDesignDialog::_undo);
    connect(retry_button, &QPushButton::clicked, this, &QspecDesignDialog::_retry_map);
}

void QspecDesignDialog::done(int result) {
    if (watcher_) {
        cancel_->store(true);
        watcher_->waitForFinished();
        _job_finished();
    }
    QDialog::done(result);
}

void QspecDesignDialog::_show_error(std::exception_ptr error) {
    const QString text = error_line(error);
    if (!text.isEmpty()) prompts_->warn(this, TITLE, text);
}

bool QspecDesignDialog::_guarded(const std::function<void()>& step) {
    try {
        step();
        return true;
    } catch (...) {
        _show_error(std::current_exception());
        return false;
    }
}

void QspecDesignDialog::_set_mode(const QString& mode) {
    state_->set_mode(mode.toStdString());
    canvas->update();
}

void QspecDesignDialog::_method_changed(int) {
    if (guard_method_) return;
    const std::string method = method_combo->currentData().toString().toStdString();
    _guarded([&] { state_->set_method(method); });
    refresh();
}

void QspecDesignDialog::_alpha_changed(double value) {
    _guarded([&] { state_->set_alpha(value); });
    if (state_->alpha() != value) {
        const QSignalBlocker block(alpha_box);
        alpha_box->setValue(state_->alpha());
    }
    refresh();
}

void QspecDesignDialog::_undo() {
    _guarded([&] { state_->undo(); });
    refresh();
}

void QspecDesignDialog::_qset() {
    _guarded([&] { state_->qset(); });
    refresh();
}

void QspecDesignDialog::_smooth() {
    _guarded([&] { state_->smooth(); });
    refresh();
}

void QspecDesignDialog::_filter() {
    if (!state_->filter_available()) {
        prompts_->inform(this, TITLE,
                         QStringLiteral("高次を落とすのは完全逆解法（Theodorsen写像）のときだけです。\n"
                                        "混合逆解法では「なめらかに」を使ってください。"));
        return;
    }
    bool ok = false;
    const int order = QInputDialog::getInt(this, QStringLiteral("高次を落とす"), QStringLiteral("残すフーリエ次数"), 40,
                                           4, 200, 1, &ok);
    if (!ok) return;
    _guarded([&] { state_->filter(order); });
    refresh();
}

void QspecDesignDialog::_apply_rebuild(const RebuildResult& result) {
    if (state_->apply_rebuild(result)) _show_mixed_method();
}

void QspecDesignDialog::_show_mixed_method() {
    // The state already did what a method change does: the combo only follows.
    guard_method_ = true;
    method_combo->setCurrentIndex(0);
    guard_method_ = false;
}

void QspecDesignDialog::_retry_map() {
    if (busy()) return;
    const Contour coords = state_->coords();
    const double alpha = state_->alpha();
    const std::string name = state_->name();
    const Engines engines = state_->engines();
    _start_job(
        QStringLiteral("速度分布を計算しています…"),
        [=, this](const CancelTest& cancel) -> Apply {
            auto result = compute_rebuild(coords, alpha, name, true, engines, cancel);
            return [this, result] { _apply_rebuild(result); };
        },
        [this](std::exception_ptr e) { _show_error(e); });
}

void QspecDesignDialog::_execute() {
    if (busy()) return;
    const auto input = state_->run_input();
    if (!input) {
        prompts_->inform(this, TITLE,
                         QStringLiteral("速度分布が書き換えられていません。\n上の曲線をつまんで動かしてください。"));
        return;
    }
    state_->push_undo();
    const Engines engines = state_->engines();
    const RunInput in = *input;
    _start_job(
        QStringLiteral("翼型を解いています…"),
        [=, this](const CancelTest& cancel) -> Apply {
            auto result = std::make_shared<RunResult>(compute_run(in, engines, cancel));
            return [this, result] {
                if (state_->apply_run(std::move(*result))) _show_mixed_method();
            };
        },
        [this](std::exception_ptr e) { _show_error(e); });
}

void QspecDesignDialog::_start_job(const QString& label, Work work,
                                   std::function<void(std::exception_ptr)> failed) {
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    auto cancel_flag = cancel_;
    failed_ = std::move(failed);
    watcher_ = new QFutureWatcher<Outcome>(this);
    connect(watcher_, &QFutureWatcher<Outcome>::finished, this, &QspecDesignDialog::_job_finished);
    _set_busy(true, label);
    watcher_->setFuture(QtConcurrent::run([work = std::move(work), cancel_flag]() {
        Outcome out;
        try {
            out.apply = work([cancel_flag] { return cancel_flag->load(); });
        } catch (...) {
            out.error = std::current_exception();
        }
        return out;
    }));
}

void QspecDesignDialog::wait_for_job() {
    if (!watcher_) return;
    watcher_->waitForFinished();
    _job_finished();
}

void QspecDesignDialog::_job_finished() {
    if (!watcher_) return;
    Outcome out = watcher_->result();
    watcher_->deleteLater();
    watcher_ = nullptr;
    _set_busy(false);
    auto failed = std::move(failed_);
    if (out.error) {
        if (failed) failed(out.error);
    } else {
        try {
            if (out.apply) out.apply();
        } catch (...) {
            _show_error(std::current_exception());
        }
    }
    refresh();
}

void QspecDesignDialog::_set_busy(bool on, const QString& label) {
    busy_label->setText(label);
    busy_label->setVisible(on);
    cancel_button->setVisible(on);
    canvas->setEnabled(!on);
    const auto buttons = findChildren<QPushButton*>();
    for (QPushButton* b : buttons)
        if (b != cancel_button) b->setEnabled(!on);
    method_combo->setEnabled(!on);
    alpha_box->setEnabled(!on);
    for (QAbstractButton* b : mode_group->buttons()) b->setEnabled(!on);
    if (on) setCursor(Qt::BusyCursor);
    else unsetCursor();
}

void QspecDesignDialog::_save_dat() {
    const QString path = prompts_->ask_save_path(this, QStringLiteral("DATを保存"), qs(state_->default_dat_name()),
                                                 QStringLiteral("DAT (*.dat)"));
    if (path.isEmpty()) return;
    try {
        state_->save_dat(path.toStdString());
    } catch (...) {
        _show_error(std::current_exception());
        return;
    }
    prompts_->inform(this, TITLE, QStringLiteral("保存しました。\n") + path);
}

void QspecDesignDialog::_save_db() {
    if (state_->db_path().empty()) {
        prompts_->inform(this, TITLE, QStringLiteral("データベースがありません。"));
        return;
    }
    const auto entered = prompts_->ask_text(this, QStringLiteral("データベースに登録"), QStringLiteral("翼型名"),
                                            qs(state_->output_name()));
    if (!entered || entered->trimmed().isEmpty()) return;
    try {
        state_->save_db(entered->toStdString());
    } catch (...) {
        _show_error(std::current_exception());
        return;
    }
    prompts_->inform(this, TITLE, QStringLiteral("データベースに登録しました。\n") + entered->trimmed());
}

void QspecDesignDialog::refresh() {
    try {
        info->setText(qs(state_->report_text()));
    } catch (...) {
        info->setText(error_line(std::current_exception()));
    }
    retry_button->setVisible(state_->retry_visible());
    if (!busy()) exec_button->setEnabled(state_->exec_enabled());
    canvas->update();
}

// ------------------------------------------------------------------ opener

bool open_qspec_design(QWidget* parent, const QString& name, const Eigen::MatrixX2d& points,
                       const QString& db_path, Prompts& prompts) {
    if (points.rows() < 8) {
        prompts.inform(parent, TITLE, QStringLiteral("翼型を選択してください。"));
        return false;
    }
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    const std::string key = name.toStdString();
    QFutureWatcher<std::shared_ptr<Opening>> watcher;
    std::exception_ptr error;
    QProgressDialog progress(QStringLiteral("速度分布を計算しています…"), QStringLiteral("中止"), 0, 0, parent);
    progress.setWindowTitle(TITLE);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    QObject::connect(&progress, &QProgressDialog::canceled, &progress, [cancel] { cancel->store(true); });
    watcher.setFuture(QtConcurrent::run([points, key, cancel, &error]() -> std::shared_ptr<Opening> {
        try {
            return std::make_shared<Opening>(
                prepare_opening(points, key, Engines::standard(), [cancel] { return cancel->load(); }));
        } catch (...) {
            error = std::current_exception();
            return nullptr;
        }
    }));
    if (!watcher.isFinished()) loop.exec();
    watcher.waitForFinished();
    progress.reset();
    const auto opening = watcher.result();
    if (!opening) {
        const QString text = error_line(error);
        if (!text.isEmpty()) prompts.warn(parent, TITLE, text);
        return false;
    }
    QspecDesignDialog dialog(name, std::move(*opening), db_path, parent, &prompts);
    prompts.run_dialog(dialog);
    return true;
}

}  // namespace halvane::qspec_design_view
