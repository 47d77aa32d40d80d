#include "wing/ui/wing_method_dialogs.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <memory>

#include "aircraft/aircraft_kinds.h"
#include "common/error_message.h"
#include "common/errors.h"
#include "common/ui/language_manager.h"
#include "common/ui/prompts.h"
#include "common/ui/text_room.h"
#include "wing/ui/analysis_db_picker.h"
#include "wing/ui/lifting_line_methods_panel.h"
#include "wing/ui/span_loading_tab.h"
#include "wing/ui/vlm_methods_panel.h"
#include "wing/ui/wing_analysis_geometry.h"

namespace halvane::wing {

namespace {

const QString BUSY_TITLE = QStringLiteral("解析実行中");

bool large_window(const QString& method) { return method == METHOD_TR797 || method == METHOD_JONES; }

// The factory of a group that comes from elsewhere; empty for the two built here.
const MethodGroupFactory* external_factory(const QString& method) {
    const AnalysisHostFactories& f = analysis_host_factories();
    if (method == METHOD_PANEL) return &f.panel_methods;
    if (method == METHOD_TR797) return &f.tr797_detail;
    if (method == METHOD_JONES) return &f.jones_detail;
    return nullptr;
}

QScrollArea* scrolled(QWidget* widget) {
    auto* area = new QScrollArea();
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_fields_by_tab(area);
    area->setWidget(widget);
    return area;
}

// The first box or choice Tab reaches in `window` on the pages it shows, or
// null.
QWidget* first_field(QWidget* window) {
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        if (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(window) || !w->isEnabled()) continue;
        if (qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w)) return w;
    }
    return nullptr;
}

// The run button of the method `group` shows: the first auto-default push
// button Tab reaches on its shown pages (the wing table's and the figures'
// buttons are not auto-default ones; a second run beside it, such as the
// XFOIL run that also writes the airfoil database, comes after it), or null.
QPushButton* shown_run_button(QWidget* window, QWidget* group) {
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        auto* button = qobject_cast<QPushButton*>(w);
        if (button && button->autoDefault() && group->isAncestorOf(button) && button->isVisibleTo(window)) return button;
    }
    return nullptr;
}

}  // namespace

// --------------------------------------------------------- progress window

ApplyProgressDialog::ApplyProgressDialog(const QString& label, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("機体を解析に適用"));
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(420);
    auto* layout = new QVBoxLayout(this);
    message = new QLabel(this);
    message->setWordWrap(true);
    // The airframe's name as the user typed it, in either language.
    LanguageManager::show_composed(
        message, QStringLiteral("「%1」を各解析へ適用しています…").arg(LanguageManager::user_part(label)));
    layout->addWidget(message);
    auto* row = new QHBoxLayout();
    bar = new QProgressBar(this);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setFormat(QStringLiteral("%p %"));
    row->addWidget(bar, 1);
    cancel_button = new QPushButton(QStringLiteral("キャンセル"), this);
    connect(cancel_button, &QPushButton::clicked, this, &ApplyProgressDialog::_cancel);
    row->addWidget(cancel_button, 0);
    layout->addLayout(row);
    detail = new QLabel(QStringLiteral(" "), this);
    detail->setStyleSheet(QStringLiteral("color:#556; font-size:11px;"));
    layout->addWidget(detail);
}

bool ApplyProgressDialog::advance(int done, int total, const QString& name) {
    bar->setRange(0, std::max(total, 1));
    bar->setValue(done);
    detail->setText(name + QChar(0x3000) + QStringLiteral("(%1/%2)").arg(done).arg(total));
    QApplication::processEvents();
    return !cancelled;
}

void ApplyProgressDialog::_cancel() {
    cancelled = true;
    cancel_button->setEnabled(false);
    LanguageManager::show_composed(message, QStringLiteral("取り消しています…"));
}

void ApplyProgressDialog::closeEvent(QCloseEvent* event) {
    cancelled = true;
    QDialog::closeEvent(event);
}

// ------------------------------------------------------------- the window

const std::vector<std::pair<std::string, QString>>& WingMethodDialog::TITLES() {
    static const std::vector<std::pair<std::string, QString>> titles = {
        {METHOD_NONLINEAR, QStringLiteral("拡張線形＆拡張非線形揚力線理論 — 詳細解析")},
        {METHOD_VLM, QStringLiteral("渦格子法・VLM — 詳細解析")},
        {METHOD_PANEL, QStringLiteral("パネル法（SUSCAP・Katz）— 詳細解析")},
        {METHOD_TR797, QStringLiteral("TR-797 非平面翼の最適設計 地面効果（鏡像法）対応")},
        {METHOD_JONES, QStringLiteral("構造重量を制約条件とする誘導抵抗最小翼平面形の解析解")},
    };
    return titles;
}

bool WingMethodDialog::available(const QString& method) {
    if (method == METHOD_NONLINEAR || method == METHOD_VLM) return true;
    const MethodGroupFactory* factory = external_factory(method);
    return factory && *factory;
}

QRect WingMethodDialog::placement(const QString& method, const QRect& screen) {
    const auto& titles = TITLES();
    if (std::none_of(titles.begin(), titles.end(), [&](const auto& t) { return method == QString::fromStdString(t.first); }))
        throw InvalidValue("unknown analysis method " + method.toStdString());
    const int width = large_window(method) ? 1260 : 1180, height = large_window(method) ? 940 : 820;
    const int w = std::min(width, screen.width() - 60), h = std::min(height, screen.height() - 100);
    return QRect(screen.x() + std::max((screen.width() - w) / 2, 0), screen.y() + 30, w, h);
}

WingMethodDialog::WingMethodDialog(const QString& method_, TargetPtr view_, OverlayCallback overlay, QWidget* parent)
    : QDialog(parent), method(method_), view(std::move(view_)), prompts(&Prompts::standard()) {
    const aircraft::AircraftSpec* airframe = view ? view->airframe() : nullptr;
    _signature = aircraft::airframe_signature(airframe);
    const QRect fallback = placement(method, QRect(0, 0, 1e5, 1e5));  // the default size
    if (!available(method)) throw InvalidValue("analysis method not available: " + method.toStdString());
    for (const auto& [key, title] : TITLES())
        if (method == QString::fromStdString(key)) setWindowTitle(title);
    setWindowModality(Qt::NonModal);
    setAttribute(Qt::WA_DeleteOnClose);

    QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        setGeometry(placement(method, screen->availableGeometry()));
    } else {
        resize(fallback.size());
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    QWidget* shown = nullptr;
    if (method == METHOD_NONLINEAR) {
        auto* panel = new LiftingLineMethodsPanel(this, true);
        analysis_panel = panel;
        shown = panel;
    } else if (method == METHOD_VLM) {
        auto* panel = new VLMMethodsPanel(this, true);
        panel->qvlm->run_button->setText(QStringLiteral("QVLM解析を実行"));
        analysis_panel = panel;
        shown = panel;
    } else {
        analysis_panel = (*external_factory(method))(this);
        if (!analysis_panel) throw InvalidValue("analysis method not available: " + method.toStdString());
        analysis_panel->use_window_captions();
        shown = scrolled(analysis_panel->group_widget());
    }
    analysis_panel->set_target(view);
    layout->addWidget(shown, 1);

    picker = new AnalysisAircraftPicker(airframe && airframe->has_propeller ? aircraft::KIND_HPA : aircraft::KIND_GLIDER,
                                        this);
    connect(picker, &AnalysisAircraftPicker::applied, this, &WingMethodDialog::_apply_database_spec);
    connect(picker, &AnalysisAircraftPicker::restored, this, &WingMethodDialog::_restore_modeling_spec);
    picker->set_status(_modelled_text(), false);
    // The lifting-line and lattice tabs each have a wing table of their own.
    if (method == METHOD_NONLINEAR || method == METHOD_VLM) follow_applied_geometry(analysis_panel->pages(), this);
    for (const MethodPage& page : analysis_panel->pages()) {
        if (!page.first) continue;
        connect(page.first, &WingAnalysisGeometryEditor::airframe_registered, this, &WingMethodDialog::_on_registered);
        // Every tab has taken the applied wing: it is no change of target.
        connect(page.first, &WingAnalysisGeometryEditor::geometry_applied, this, [this] {
            if (!_db_target && view) _signature = aircraft::airframe_signature(view->airframe());
        });
    }
    layout->addWidget(picker, 0);

    _connect_overlay(overlay);

    auto* bottom = new QHBoxLayout();
    bottom->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("閉じる"), this);
    connect(close, &QPushButton::clicked, this, &WingMethodDialog::reject);
    bottom->addWidget(close);
    layout->addLayout(bottom);
    // The window opens in the first field of the method shown, not on the
    // tabs of the methods above it (a Tab stop before it; Ctrl+Tab turns them).
    if (QWidget* field = first_field(this)) field->setFocus();
    // Enter in a field runs the method shown, whichever tab shows it: each
    // run has its stop button and its progress beside it. Left to Qt, the
    // default was the first button after the focus when the window opened, a
    // hidden one once another method's tab was chosen.
    QWidget* group = analysis_panel->group_widget();
    const auto name_default = [this, group] {
        if (QPushButton* run = shown_run_button(this, group)) run->setDefault(true);
    };
    for (QTabWidget* tabs : group->findChildren<QTabWidget*>()) connect(tabs, &QTabWidget::currentChanged, this, name_default);
    name_default();
}

void WingMethodDialog::_connect_overlay(const OverlayCallback& overlay) {
    if (overlay) analysis_panel->set_overlay_callback(overlay);
}

bool WingMethodDialog::_analysis_running() const {
    QThread* worker = analysis_panel ? analysis_panel->running_worker() : nullptr;
    return worker && worker->isRunning();
}

QString WingMethodDialog::_modelled_text() const {
    const aircraft::AircraftSpec* airframe = view ? view->airframe() : nullptr;
    if (!airframe || airframe->label.empty()) return QStringLiteral("モデリング中の機体");
    return QStringLiteral("モデリング中の機体（%1）").arg(LanguageManager::user_part(QString::fromStdString(airframe->label)));
}

void WingMethodDialog::_restore_status() {
    if (!picker) return;
    const aircraft::AircraftSpec* stored = _db_target ? _db_target->airframe() : nullptr;
    if (stored) {
        picker->set_status(LanguageManager::user_part(QString::fromStdString(stored->label)) +
                               QStringLiteral("（データベース）"),
                           true);
    } else {
        picker->set_status(_modelled_text(), false);
    }
}

void WingMethodDialog::refresh_target() { _retarget(true); }

void WingMethodDialog::_retarget(bool ask) {
    if (!view || !analysis_panel || _applying) return;
    if (_analysis_running() || _db_target) return;
    const auto signature = aircraft::airframe_signature(view->airframe());
    if (signature == _signature) return;
    // Taken before asking, so that the activation after the question does
    // not ask again; on No the tables keep what they show.
    _signature = signature;
    if (ask && !may_drop_unapplied_tables(this, *prompts, TableDrop::Reloading)) return;
    analysis_panel->set_target(view);
    if (picker) picker->set_status(_modelled_text(), false);
}

ApplyProgressDialog* WingMethodDialog::make_progress(const QString& label) { return new ApplyProgressDialog(label, this); }

void WingMethodDialog::_apply_database_spec(const aircraft::AircraftSpec& airframe) {
    if (!analysis_panel || _applying) return;
    if (_analysis_running()) {
        prompts->inform(this, BUSY_TITLE, QStringLiteral("解析の停止ボタンを押し、停止完了後に機体を切り替えてください。"));
        _restore_status();
        return;
    }
    if (!may_drop_unapplied_tables(this, *prompts, TableDrop::Reloading)) {
        _restore_status();
        return;
    }
    const TargetPtr previous = _db_target;
    const TargetPtr target = AirframeTarget::from_store(airframe);
    std::unique_ptr<ApplyProgressDialog> progress(make_progress(QString::fromStdString(airframe.label)));
    QPointer<ApplyProgressDialog> guard(progress.get());
    progress->show();
    QApplication::processEvents();
    QPointer<WingMethodDialog> self(this);
    _applying = true;
    bool ok = false;
    QString failure;
    try {
        ok = analysis_panel->set_target(target, [guard](int done, int total, const QString& name) {
            return guard && guard->advance(done, total, name);
        });
    } catch (const std::exception& e) {
        failure = QString::fromStdString(error_text(e));
    }
    if (guard) guard->close();
    progress.reset();
    if (!self) return;
    _applying = false;
    if (ok) {
        _db_target = target;
        return;
    }
    // Cancelled or failed: every tab back on the previous target.
    _db_target = previous;
    try {
        if (previous) {
            analysis_panel->set_target(previous);
        } else {
            _signature.reset();
            _retarget(false);
        }
    } catch (const std::exception& e) {
        if (failure.isEmpty()) failure = QString::fromStdString(error_text(e));
    }
    _restore_status();
    if (!failure.isEmpty())
        prompts->warn(this, QStringLiteral("機体を解析に適用"), QStringLiteral("適用できませんでした:\n") + failure);
}

void WingMethodDialog::_restore_modeling_spec() {
    if (!may_drop_unapplied_tables(this, *prompts, TableDrop::Reloading)) {
        _restore_status();
        return;
    }
    _db_target.reset();
    _signature.reset();
    _retarget(false);
}

void WingMethodDialog::_on_registered(const QString&) {
    if (picker) picker->refresh();
}

bool WingMethodDialog::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate) {
        refresh_target();
        if (picker) picker->refresh();
    }
    return QDialog::event(e);
}

bool WingMethodDialog::_confirm_close() {
    if (_analysis_running()) {
        prompts->inform(this, BUSY_TITLE, QStringLiteral("解析の停止ボタンを押し、停止完了後にウインドウを閉じてください。"));
        return false;
    }
    return may_drop_unapplied_tables(this, *prompts);
}

void WingMethodDialog::reject() {
    if (_applying) return;
    if (_confirm_close()) QDialog::reject();
}

void WingMethodDialog::closeEvent(QCloseEvent* e) {
    if (_applying) {
        e->ignore();
        return;
    }
    // The dialog's own close goes through reject(), which asks once; the
    // window stays when it did not close.
    QDialog::closeEvent(e);
}

}  // namespace halvane::wing
