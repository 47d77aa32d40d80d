#include "propeller/ui/design_support.h"

#include <QDialog>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QFileDialog>
#include <QLocale>
#include <QMessageBox>
#include <QProgressDialog>
#include <QSpinBox>
#include <QTabWidget>

#include <algorithm>
#include <cmath>
#include <optional>

#include "airfoil/ui/airfoil_picker.h"
#include "common/error_message.h"
#include "common/number_text.h"
#include "common/ui/command_buttons.h"
#include "common/ui/plot_widget.h"
#include "common/ui/language_manager.h"
#include "common/ui/spin_boxes.h"
#include "common/ui/text_room.h"
#include "common/ui/progress_job.h"
#include "common/ui/qt_tr.h"
#include "propeller/propeller_db.h"
#include "propeller/ui/propeller_view.h"

namespace halvane {

namespace {

// The propeller with every length multiplied by k: the blade the aircraft
// view draws from a record of another size (its meshes are the record's
// scaled by k). Ratios and angles stay.
geometry::PropellerSpec scaled_propeller(const geometry::PropellerSpec& spec, double k) {
    geometry::PropellerSpec out = spec;
    for (double* length : {&out.diameter_mm, &out.pitch_mm, &out.hub_radius_mm, &out.spinner_len_mm,
                           &out.backplate_len_mm, &out.root_chord_mm, &out.max_chord_mm, &out.tip_chord_mm}) {
        *length *= k;
    }
    geometry::BladeTable table = spec.blade_table();
    if (!table.empty()) {
        for (geometry::BladeRow& row : table) row.chord_mm *= k;
        out.set_blade_table(table);
    }
    if (out.design) {
        out.design->r_m *= k;
        out.design->chord_m *= k;
    }
    return out;
}

class ViewDesignTarget final : public DesignTarget {
public:
    // A propeller drawn at another size than its record's (the aircraft
    // view's nose propeller) is designed and analysed as drawn: the dialogs
    // work on a copy at that size until a design is applied.
    explicit ViewDesignTarget(PropellerGLWidget* view) : _view(view) {
        const double k = view->drawn_length_scale();
        if (std::isfinite(k) && k > 0.0 && std::fabs(k - 1.0) > 1e-12) _drawn = scaled_propeller(view->spec, k);
    }
    geometry::PropellerSpec& spec() override { return _drawn ? *_drawn : _view->spec; }
    double rpm() const override { return _view->rpm; }
    void set_rpm(double rpm) override { _view->rpm = rpm; }
    void show_status(const QString& text) override {
        if (_view->status_callback) _view->status_callback(text);
    }
    // An open dimension editor reads the changed blade as well: left on the
    // old one, its next edit would write the old stations back. A copy at
    // the drawn size becomes the view's record; drawn at its own size
    // afterwards, it needs no copy.
    void reset_geometry() override {
        if (_drawn) {
            _view->spec = std::move(*_drawn);
            _drawn.reset();
        }
        _view->reset_geometry();
        _view->refresh_planform();
    }

private:
    PropellerGLWidget* _view;
    std::optional<geometry::PropellerSpec> _drawn;
};

}  // namespace

std::unique_ptr<DesignTarget> view_design_target(PropellerGLWidget* view) {
    return std::make_unique<ViewDesignTarget>(view);
}

void DesignPrompts::critical(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::critical(parent, title, text);
}

QString DesignPrompts::ask_folder(QWidget* parent, const QString& title, const QString& folder) {
    return QFileDialog::getExistingDirectory(parent, title, folder);
}

std::optional<int64_t> DesignPrompts::pick_airfoil(QWidget* parent, const QString& title, int64_t current_id) {
    const std::optional<PickedAirfoil> picked = halvane::pick_airfoil(parent, title, current_id, false);
    if (!picked) return std::nullopt;
    return picked->id;
}

DesignPrompts& DesignPrompts::standard() {
    static DesignPrompts prompts;
    return prompts;
}

QDoubleSpinBox* design_spin(double value, double lo, double hi, const QString& suffix, int decimals, double step) {
    auto* box = new_number_box();
    box->setLocale(QLocale::c());
    box->setRange(lo, hi);
    box->setDecimals(decimals);
    box->setSingleStep(step);
    if (!suffix.isEmpty()) box->setSuffix(suffix);
    box->setValue(value);
    return box;
}

QSpinBox* design_int_spin(int lo, int hi, int step, const QString& suffix) {
    QSpinBox* box = new_whole_number_box();
    box->setLocale(QLocale::c());
    box->setRange(lo, hi);
    box->setSingleStep(step);
    if (!suffix.isEmpty()) box->setSuffix(suffix);
    return box;
}

QHBoxLayout* dialog_frame(QDialog* dialog, QWidget* inputs, QWidget* outputs) {
    auto* root = new QVBoxLayout(dialog);
    keep_layout_room(dialog);
    auto* body = new QHBoxLayout;
    body->addWidget(inputs, 0);
    body->addWidget(outputs, 1);
    root->addLayout(body, 1);
    auto* bottom = new QHBoxLayout;
    root->addLayout(bottom);
    return bottom;
}

QPushButton* plain_button(const QString& text, bool enabled) {
    auto* button = new QPushButton(text);
    take_own_enter_only(button);
    button->setEnabled(enabled);
    return button;
}

QPushButton* close_button(QDialog* dialog, bool accept) {
    QPushButton* button = plain_button(QStringLiteral("閉じる"));
    QObject::connect(button, &QPushButton::clicked, dialog, accept ? &QDialog::accept : &QDialog::reject);
    return button;
}

void add_design_actions(QVBoxLayout* layout, QObject* owner, const std::function<void()>& calculate,
                        const QString& defaults_text, const std::function<void()>& load_defaults,
                        const std::function<void()>& load_from_model, bool then_stretch) {
    auto* calc = new QPushButton(QStringLiteral("計算実行"));
    calc->setDefault(true);
    QObject::connect(calc, &QPushButton::clicked, owner, calculate);
    layout->addWidget(calc);
    auto* loads = new QHBoxLayout;
    QPushButton* defaults = plain_button(defaults_text);
    QPushButton* from_model = plain_button(QStringLiteral("現在の3Dモデルから"));
    QObject::connect(defaults, &QPushButton::clicked, owner, load_defaults);
    QObject::connect(from_model, &QPushButton::clicked, owner, load_from_model);
    loads->addWidget(defaults);
    loads->addWidget(from_model);
    layout->addLayout(loads);
    if (then_stretch) layout->addStretch(1);
}

QLabel* summary_label(const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("background:#eef1f8; border:1px solid #ccd; border-radius:4px; padding:6px;"));
    return label;
}

namespace {

// The summary's notes can run to a paragraph each (the tip-loss and loading
// warnings): the summary scrolls in its own pane, as high as its wrapped
// lines while the window has room and down to a few lines when it has not,
// instead of pushing the window past a small screen.
class SummaryPane : public QScrollArea {
public:
    explicit SummaryPane(QLabel* summary) {
        setWidget(summary);
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    }
    QSize sizeHint() const override {
        const int width = viewport()->width() > 1 ? viewport()->width() : widget()->sizeHint().width();
        return {QScrollArea::sizeHint().width(), widget()->heightForWidth(width) + 2 * frameWidth()};
    }
    QSize minimumSizeHint() const override {
        const int few_lines = 5 * fontMetrics().lineSpacing();
        return {QScrollArea::minimumSizeHint().width(), std::min(sizeHint().height(), few_lines)};
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A new text or width changes the height the lines want (the area
        // filters its widget's events from setWidget on).
        if (watched == widget() && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize)) {
            updateGeometry();
        }
        return QScrollArea::eventFilter(watched, event);
    }
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        if (event->size().width() != event->oldSize().width()) updateGeometry();
    }
};

}  // namespace

namespace {

// The least width of a plot of a design.
constexpr int DESIGN_PLOT_LEAST_WIDTH = 240;

}  // namespace

QWidget* design_output_panel(QLabel* summary, QTabWidget* tabs, QPlainTextEdit* text) {
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SummaryPane(summary));
    // Every plot of the design wide enough for its tick labels, axis titles
    // and legend apart whatever the figures: squeezed beside the inputs at
    // the window's least width, Larrabee's thrust plot laid its legend over
    // its ticks and the aerodynamic design's plots (105 px) cut "position [m]".
    for (PlotWidget* plot : tabs->findChildren<PlotWidget*>()) plot->setMinimumWidth(DESIGN_PLOT_LEAST_WIDTH);
    text->setReadOnly(true);
    text->setStyleSheet(QStringLiteral("font-family: Consolas, monospace; font-size: 12px;"));
    tabs->addTab(text, QStringLiteral("結果テキスト"));
    layout->addWidget(tabs, 1);
    return panel;
}


namespace {

constexpr const char* SUMMARY_LINES = "_halvane_summary_lines";

QString summary_text(const QVariantList& lines) {
    QStringList shown;
    for (const QVariant& line : lines) shown << joined_items(line.toStringList());
    return shown.join(QStringLiteral("<br>"));
}

}  // namespace

void show_summary(QLabel* label, const std::vector<QStringList>& lines) {
    if (!label) return;
    QVariantList kept;
    for (const QStringList& line : lines) kept << QVariant(line);
    const bool first = !label->property(SUMMARY_LINES).isValid();
    label->setProperty(SUMMARY_LINES, kept);
    if (first) {
        // The label holds its texts in both languages itself.
        LanguageManager::keep_user_text(label);
        QPointer<QLabel> guarded(label);
        LanguageManager::follow_language(label, [guarded] {
            if (guarded) guarded->setText(summary_text(guarded->property(SUMMARY_LINES).toList()));
        });
    }
    label->setText(summary_text(kept));
}

bool guarded_action(DesignPrompts& prompts, QWidget* parent, const QString& title,
                    const std::function<void()>& action, const QStringList& paths) {
    try {
        action();
        return true;
    } catch (const std::exception& e) {
        prompts.warn(parent, title, LanguageManager::with_user_paths(QString::fromStdString(error_message(e)), paths));
        return false;
    }
}

void check_design_storable(const geometry::PropellerSpec& changed) {
    try {
        propeller_db::check_bounds(changed);
    } catch (const InvalidValue& e) {
        throw InvalidValue(std::string(DESIGN_NOT_STORABLE) + "\n" + e.what());
    }
    if (const std::optional<std::string> problem = geometry::design_past_the_axis(changed)) throw InvalidValue(*problem);
}

bool blade_cut_accepted(DesignPrompts& prompts, QWidget* parent, int propeller_blades, int designed_blades,
                        int box_maximum, const std::function<void(const QString&)>& show_status) {
    if (propeller_blades <= box_maximum || propeller_blades == designed_blades) return true;
    const QString question = QStringLiteral("このプロペラのブレード数は ") + QString::number(propeller_blades) +
                             QStringLiteral(" 枚ですが、設計条件で選べるのは ") + QString::number(box_maximum) +
                             QStringLiteral(" 枚までで、この設計は ") + QString::number(designed_blades) +
                             QStringLiteral(" 枚です。") + QStringLiteral("\n\n") +
                             QStringLiteral("ブレード数を減らして3Dモデルへ適用しますか?");
    if (prompts.ask_yes_no(parent, halvane::tr(QStringLiteral("ブレード数が減ります")), halvane::tr(question))) return true;
    if (show_status) show_status(halvane::tr(QStringLiteral("ブレード数を減らす設計は適用しませんでした")));
    return false;
}

bool may_drop_unkept_design(DesignPrompts& prompts, QWidget* parent) {
    return prompts.ask_yes_no(parent, QStringLiteral("変更の確認"), QString::fromUtf8(UNKEPT_DESIGN_QUESTION));
}

// ------------------------------------------------------------------ job

DesignJob::DesignJob(Task task, QObject* parent) : QThread(parent), _task(std::move(task)) {}

DesignJob::~DesignJob() {
    cancel();
    wait();
}

void DesignJob::run() {
    const quorvel::Progress progress = [this](int percent) {
        if (_cancel.load()) throw CalculationCancelled();
        emit progressed(percent);
    };
    try {
        if (_cancel.load()) throw CalculationCancelled();
        _result.emplace(_task(progress));
    } catch (...) {
        _result.reset();
        _error = std::current_exception();
    }
}

// --------------------------------------------------------------- runner

DesignRunner::DesignRunner(QWidget* owner) : QObject(owner), _owner(owner) {}

DesignRunner::~DesignRunner() { stop_and_wait(); }

bool DesignRunner::start(const QString& title, const QString& label, DesignJob::Task task, Done done) {
    if (_job) return false;
    _done = std::move(done);
    _progress = new QProgressDialog(label, QStringLiteral("キャンセル"), 0, 100, _owner);
    _progress->setWindowTitle(title);
    _progress->setWindowModality(Qt::WindowModal);
    _progress->setMinimumDuration(0);
    _progress->setAutoClose(false);
    _progress->setAutoReset(false);
    _progress->setValue(0);
    escape_cancels(*_progress);
    _job = new DesignJob(std::move(task), this);
    DesignJob* job = _job;
    connect(_progress, &QProgressDialog::canceled, job, &DesignJob::cancel);
    connect(job, &DesignJob::progressed, this, [this](int percent) {
        if (_progress) set_progress_value(*_progress, std::clamp(percent, 0, 100));
    });
    connect(job, &QThread::finished, this, [this, job] {
        if (job == _job) _on_job_finished();
    });
    _progress->show();
    job->start();
    return true;
}

bool DesignRunner::start_work(const QString& title, const QString& label, Work work, WorkDone done) {
    return start(
        title, label,
        [work = std::move(work)](const quorvel::Progress& progress) {
            work(progress);
            return quorvel::QuorvelResult(quorvel::QuorvelCondition{});
        },
        [done = std::move(done)](std::optional<quorvel::QuorvelResult>, std::exception_ptr error) {
            if (done) done(error);
        });
}

void DesignRunner::_close_progress() {
    if (!_progress) return;
    QProgressDialog* progress = _progress;
    _progress = nullptr;
    progress->disconnect();  // its close must not cancel anything
    progress->close();
    progress->deleteLater();
}

void DesignRunner::_on_job_finished() {
    DesignJob* job = _job;
    _job = nullptr;
    job->wait();
    _close_progress();
    std::optional<quorvel::QuorvelResult> result = std::move(job->result());
    std::exception_ptr error = job->error();
    job->deleteLater();
    Done done = std::move(_done);
    _done = nullptr;
    if (done) done(std::move(result), error);
    emit finished();
}

void DesignRunner::stop_and_wait() {
    if (!_job) return;
    DesignJob* job = _job;
    _job = nullptr;
    job->disconnect(this);
    job->cancel();
    job->wait();
    _close_progress();
    _done = nullptr;
    delete job;
}

}  // namespace halvane
