#include "app/ui/base_main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDateTime>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QOpenGLContext>
#include <QSizePolicy>
#include <QSplashScreen>
#include <QStatusBar>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <Eigen/Core>

#include "app/halvane_main.h"
#include "app/ui/application.h"
#include "app/ui/manual_dialog.h"
#include "app/ui/menu_text.h"
#include "app/ui/reference_dialog.h"
#include "app/ui/splash.h"
#include "app/window_texts.h"
#include "common/error_message.h"
#include "common/ui/file_dialogs.h"
#include "common/ui/image_file.h"
#include "common/ui/interface_font.h"
#include "common/ui/language_manager.h"
#include "common/ui/logging.h"
#include "common/ui/prompts.h"
#include "common/ui/qt_tr.h"
#include "common/ui/text_room.h"
#include "common/ui/window_utils.h"
#include "propeller/ui/emblem.h"
#include "propeller/ui/prop_planform_editor.h"
#include "propeller/ui/propeller_view.h"
#include "view3d/ui/background_dialog.h"
#include "view3d/ui/model_tree_base.h"
#include "view3d/ui/view_constants.h"

namespace halvane::propeller_viewer {

MainWindow::MainWindow() : QMainWindow(nullptr) {
    setWindowTitle(QStringLiteral("Dovovuviz 3A Zorazo (Quaternion Trackball)"));
    setWindowIcon(make_app_icon());
    resize(1000, 760);

    glwidget = PropellerGLWidget::create(this);
    glwidget->status_callback = [this](const QString& text) { _show_status_message(text); };
    setCentralWidget(glwidget);

    _build_menus();
    _build_toolbar();
    _build_status_bar();

    _ui_timer = new QTimer(this);
    connect(_ui_timer, &QTimer::timeout, this, [this] { _refresh_ui_state(); });
    _ui_timer->start(400);

    // Runs this class's own refresh: a derived window's members do not
    // exist yet.
    MainWindow::_refresh_ui_state();
}

MainWindow::~MainWindow() = default;

void MainWindow::_show_status_message(const QString& text, int timeout) {
    // Parts marked as the user's (a file path) are shown as they are.
    statusBar()->showMessage(LanguageManager::compose(text), timeout);
}

void MainWindow::_build_menus() {
    QMenuBar* bar = menuBar();

    // File
    file_menu = make_menu(QStringLiteral("ファイル(&F)"), this);
    bar->addMenu(file_menu);
    QAction* shot = make_action(QStringLiteral("スクリーンショットを保存..."), this);
    shot->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    connect(shot, &QAction::triggered, this, [this] { _save_screenshot(); });
    file_menu->addAction(shot);
    file_menu->addSeparator();
    QAction* quit = make_action(QStringLiteral("終了"), this);
    quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    connect(quit, &QAction::triggered, this, [this] { close(); });
    file_menu->addAction(quit);

    // Edit
    QMenu* edit = make_menu(QStringLiteral("編集(&E)"), this);
    bar->addMenu(edit);
    QAction* edit_spec = make_action(QStringLiteral("プロペラ諸元を編集..."), this);
    edit_spec->setShortcut(QKeySequence(QStringLiteral("Ctrl+E")));
    connect(edit_spec, &QAction::triggered, this, [this] { glwidget->edit_spec(); });
    edit->addAction(edit_spec);
    QMenu* blades = make_menu(QStringLiteral("ブレード枚数"), this);
    edit->addMenu(blades);
    for (int n = 2; n <= 6; ++n) {
        QAction* entry = make_action(QString::number(n) + QStringLiteral(" 枚"), this);
        connect(entry, &QAction::triggered, this, [this, n] { _set_blade_count(n); });
        blades->addAction(entry);
    }
    QAction* custom = make_action(QStringLiteral("枚数を指定..."), this);
    connect(custom, &QAction::triggered, this, [this] { glwidget->edit_blade_count(); });
    blades->addAction(custom);
    edit->addSeparator();
    QAction* reset_spec = make_action(QStringLiteral("既定のプロペラ諸元に戻す"), this);
    connect(reset_spec, &QAction::triggered, this, [this] { _reset_spec(); });
    edit->addAction(reset_spec);

    // View
    QMenu* view = make_menu(QStringLiteral("表示(&V)"), this);
    bar->addMenu(view);
    QAction* reset_view = make_action(QStringLiteral("視点をリセット"), this);
    reset_view->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
    connect(reset_view, &QAction::triggered, this, [this] { _reset_view(); });
    view->addAction(reset_view);

    mode_action_group = new QActionGroup(this);
    mode_action_group->setExclusive(true);
    act_solid = make_action(QStringLiteral("ソリッド表示"), this);
    act_solid->setCheckable(true);
    act_solid->setChecked(true);
    connect(act_solid, &QAction::triggered, this, [this] { _set_solid_mode(); });
    act_wireframe = make_action(QStringLiteral("ワイヤーサーフェス表示"), this);
    act_wireframe->setCheckable(true);
    act_wireframe->setChecked(false);
    act_wireframe->setShortcut(QKeySequence(QStringLiteral("Ctrl+W")));
    connect(act_wireframe, &QAction::triggered, this, [this] { _set_wireframe_mode(); });
    mode_action_group->addAction(act_solid);
    mode_action_group->addAction(act_wireframe);
    view->addAction(act_solid);
    view->addAction(act_wireframe);
    view->addSeparator();
    act_spin = make_action(QStringLiteral("回転アニメーション"), this);
    act_spin->setCheckable(true);
    act_spin->setChecked(false);
    act_spin->setShortcut(QKeySequence(QStringLiteral("Ctrl+Space")));
    connect(act_spin, &QAction::triggered, this, [this] { _toggle_spin(); });
    view->addAction(act_spin);
    view->addSeparator();
    QMenu* standard = make_menu(QStringLiteral("標準ビュー"), this);
    view->addMenu(standard);
    struct Snap {
        const char* text;
        const char* axis;
        double sign;
    };
    static const Snap snaps[] = {{"+X (後方から)", "x", 1.0}, {"-X (前方から)", "x", -1.0}, {"+Y", "y", 1.0},
                                 {"-Y", "y", -1.0},           {"+Z (真横)", "z", 1.0},      {"-Z", "z", -1.0}};
    for (const Snap& snap : snaps) {
        QAction* entry = make_action(QString::fromUtf8(snap.text), this);
        const QString axis = QString::fromLatin1(snap.axis);
        const double sign = snap.sign;
        connect(entry, &QAction::triggered, this, [this, axis, sign] { _snap_view(axis, sign); });
        standard->addAction(entry);
    }

    // Settings
    QMenu* settings = make_menu(QStringLiteral("設定(&S)"), this);
    bar->addMenu(settings);
    QAction* rotation = make_action(QStringLiteral("回転設定(回転数・向き)..."), this);
    connect(rotation, &QAction::triggered, this, [this] { _open_rotation_settings(); });
    settings->addAction(rotation);
    QAction* background = make_action(QStringLiteral("背景設定(色・グラデーション)..."), this);
    connect(background, &QAction::triggered, this, [this] { _open_background_settings(); });
    settings->addAction(background);
    act_statusbar = make_action(QStringLiteral("ステータスバーを表示"), this);
    act_statusbar->setCheckable(true);
    act_statusbar->setChecked(true);
    connect(act_statusbar, &QAction::triggered, this, [this](bool checked) { _toggle_statusbar(checked); });
    settings->addAction(act_statusbar);
    settings->addSeparator();
    QAction* spec_info = make_action(QStringLiteral("現在の諸元情報を表示..."), this);
    connect(spec_info, &QAction::triggered, this, [this] { _show_spec_info(); });
    settings->addAction(spec_info);
    QAction* versions = make_action(QStringLiteral("ライブラリのバージョン情報..."), this);
    connect(versions, &QAction::triggered, this, [this] { _show_library_versions(); });
    settings->addAction(versions);

    // Help
    QMenu* help = make_menu(QStringLiteral("ヘルプ(&H)"), this);
    bar->addMenu(help);
    QAction* controls = make_action(QStringLiteral("操作方法..."), this);
    connect(controls, &QAction::triggered, this, [this] { _show_controls_help(); });
    help->addAction(controls);
    act_references = make_action(QStringLiteral("参考文献..."), this);
    connect(act_references, &QAction::triggered, this, [this] { _show_references(); });
    help->addAction(act_references);
    act_manual = make_action(QStringLiteral("取扱説明書..."), this);
    act_manual->setShortcut(QKeySequence(QStringLiteral("F1")));
    connect(act_manual, &QAction::triggered, this, [this] { _show_manual(); });
    help->addAction(act_manual);
    help->addSeparator();
    QAction* about = make_action(QStringLiteral("Dovovuviz 3A Zorazoについて..."), this);
    connect(about, &QAction::triggered, this, [this] { _show_about(); });
    help->addAction(about);
}

void MainWindow::_build_toolbar() {
    auto* toolbar = new QToolBar(QStringLiteral("表示モード"), this);
    toolbar->setObjectName(QString::fromLatin1(DISPLAY_TOOLBAR_NAME));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    auto* spacer = new QWidget(toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);
    toolbar->addAction(act_solid);
    toolbar->addAction(act_wireframe);
    toolbar->addSeparator();
    toolbar->addAction(act_spin);
    addToolBar(Qt::BottomToolBarArea, toolbar);
}

void MainWindow::_build_status_bar() {
    // An ordinary (not permanent) field: the status bar hides it while a
    // temporary message shows, so the message has the whole width.
    // A live data line: in a narrow window it is cut with an ellipsis, whole in its tool tip.
    stats_label = new ElidedLabel(this);
    stats_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    add_status_field(statusBar(), stats_label, 1);
    // Every writer of the line composes it in the language on show with the
    // user's names (an airfoil, an airframe) marked as theirs, so the
    // language manager leaves it alone: its own pass over the composed line
    // translated those names again (an airfoil named "我的翼型" showed as
    // "DetailsAirfoil"). A change of language composes it anew at once.
    LanguageManager::keep_user_text(stats_label);
    LanguageManager::follow_language(stats_label, [this] { _refresh_ui_state(); });
    statusBar()->showMessage(halvane::tr(QStringLiteral("準備完了")), 3000);
}

void MainWindow::_refresh_ui_state() { _refresh_from_view(*glwidget); }

void MainWindow::_refresh_from_view(const PropellerGLWidget& view) {
    const auto& spec = view.spec;
    const QString airfoil = marked_catalogue_airfoil_label(spec.airfoil_id);
    // Rewritten every 400 ms, so it is composed here rather than by the
    // language manager; the airfoil's name stays as stored.
    stats_label->setText(LanguageManager::compose(
        qstring(stats_summary_text(spec, view.wireframe, view.spin_enabled, view.rpm, airfoil.toStdString()))));
    act_wireframe->setChecked(view.wireframe);
    act_solid->setChecked(!view.wireframe);
    act_spin->setChecked(view.spin_enabled);
}

// ------------------------------------------------------------------ prompts

QString MainWindow::_ask_save_path(const QString& title, const QString& proposed, const QString& filter) {
    return ask_save_file_name(this, title, proposed, filter);
}

void MainWindow::_inform(const QString& title, const QString& text) {
    show_message(this, QMessageBox::Information, title, text);
}

void MainWindow::_warn(const QString& title, const QString& text) { show_message(this, QMessageBox::Warning, title, text); }

// As Prompts::ask_yes_no: "Yes" stops or discards, so Enter answers "No".
QMessageBox::StandardButton MainWindow::_ask_yes_no(const QString& title, const QString& text) {
    return ask_question(this, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
}

QMessageBox::StandardButton MainWindow::_ask_save_discard_cancel(const QString& title, const QString& text) {
    return ask_question(this, title, text, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                        QMessageBox::Save);
}

void MainWindow::_about_box(const QString& title, const QString& text) {
    show_message(this, QMessageBox::NoIcon, title, text);
}

int MainWindow::_exec_dialog(QDialog& dialog) { return dialog.exec(); }

void MainWindow::_save_screenshot_image(const QImage& image, const QString& path) {
    try {
        save_image(image, path.toStdString(), nullptr);
    } catch (const std::exception& e) {
        qCWarning(lc_app).noquote() << QString::fromUtf8(e.what());
        _warn(QStringLiteral("保存に失敗"),
              QStringLiteral("スクリーンショットの保存に失敗しました。") + QLatin1Char('\n') +
                  LanguageManager::with_user_path(QString::fromStdString(error_message(e)), path));
        return;
    }
    _show_status_message(QStringLiteral("スクリーンショットを保存しました: ") + LanguageManager::user_part(path));
}

// ------------------------------------------------------------------ commands

void MainWindow::_save_screenshot() {
    const QString path = _ask_save_path(QStringLiteral("スクリーンショットを保存"), QStringLiteral("propeller_view.png"),
                                        QStringLiteral("PNG画像 (*.png)"));
    if (path.isEmpty()) return;
    _save_screenshot_image(glwidget->grabFramebuffer(), path);
}

PropellerGLWidget* MainWindow::_command_view() const { return glwidget; }

void MainWindow::_set_blade_count(int n) {
    if (PropellerGLWidget* view = _command_view()) view->set_blade_count(n);
    _refresh_ui_state();
}

void MainWindow::_reset_spec() {
    if (PropellerGLWidget* view = _command_view()) view->reset_spec();
    _refresh_ui_state();
}

void MainWindow::_reset_view() {
    if (PropellerGLWidget* view = _command_view()) view->reset_view();
}

void MainWindow::_set_solid_mode() {
    if (PropellerGLWidget* view = _command_view()) {
        view->wireframe = false;
        view->resume_frames();
    }
    _show_status_message(QStringLiteral("表示モード: ソリッド"));
    _refresh_ui_state();
}

void MainWindow::_set_wireframe_mode() {
    if (PropellerGLWidget* view = _command_view()) {
        view->wireframe = true;
        view->resume_frames();
    }
    _show_status_message(QStringLiteral("表示モード: ワイヤーサーフェス"));
    _refresh_ui_state();
}

void MainWindow::_toggle_spin() {
    if (PropellerGLWidget* view = _command_view()) view->toggle_spin();
    _refresh_ui_state();
}

void MainWindow::_snap_view(const QString& axis, double sign) {
    PropellerGLWidget* view = _command_view();
    if (!view) return;
    view->snap_view(axis, sign);
    _show_status_message(qstring(snap_view_message(axis.toStdString(), sign)));
}

void MainWindow::_open_rotation_settings() {
    glwidget->edit_rotation();
    _refresh_ui_state();
}

void MainWindow::_open_background_settings() {
    BackgroundSettingsDialog dialog(glwidget, this);
    if (_exec_dialog(dialog) != QDialog::Accepted) return;
    dialog.apply();
    _show_status_message(QStringLiteral("背景設定を変更しました"));
}

void MainWindow::_toggle_statusbar(bool checked) { statusBar()->setVisible(checked); }

// ------------------------------------------------------- information dialogs

void MainWindow::_show_spec_info() {
    _inform(QStringLiteral("現在の諸元情報"), qstring(spec_info_text(glwidget->spec, glwidget->rpm)));
}

QString MainWindow::library_versions_text() const {
    QString gl = QStringLiteral("不明");
    if (glwidget && glwidget->context() && glwidget->context()->isValid()) {
        const QSurfaceFormat format = glwidget->context()->format();
        gl = QStringLiteral("%1.%2").arg(format.majorVersion()).arg(format.minorVersion());
    }
    const QString eigen =
        QStringLiteral("%1.%2.%3").arg(EIGEN_WORLD_VERSION).arg(EIGEN_MAJOR_VERSION).arg(EIGEN_MINOR_VERSION);
    return QStringList{QStringLiteral("Qt (QtWidgets): ") + QString::fromLatin1(qVersion()),
                       QStringLiteral("OpenGL (QOpenGLWidget): ") + gl,
                       QStringLiteral("Eigen (数値配列): ") + eigen,
                       QStringLiteral("Eigen Geometry (クォータニオン): ") + eigen}
        .join(QLatin1Char('\n'));
}

void MainWindow::_show_library_versions() {
    _inform(QStringLiteral("ライブラリのバージョン情報"), library_versions_text());
}

void MainWindow::_show_controls_help() { _inform(QStringLiteral("操作方法"), qstring(viewer_description_text())); }

void MainWindow::_show_references() {
    ReferenceDialog dialog(this);
    _exec_dialog(dialog);
}

void MainWindow::_show_manual() {
    if (!_manual_dialog) _manual_dialog = new ManualDialog(this);
    _manual_dialog->show();
    _manual_dialog->raise();
    _manual_dialog->activateWindow();
}

void MainWindow::_show_about() {
    _about_box(QStringLiteral("Dovovuviz 3A Zorazoについて"), qstring(viewer_about_text()));
}

// ------------------------------------------------------- standalone viewer

int run_propeller_viewer(int argc, char** argv) {
    set_default_surface_format();
    HalvaneApplication app(argc, argv);
    return run_propeller_viewer_in(app);
}

int run_propeller_viewer_in(QApplication& app) {
    // The viewer is Japanese alone: Qt's buttons, file dialogs and menus too.
    const QtJapaneseTexts qt_texts;
    forward_model_log();
    apply_interface_font(&app);
    QApplication::setWindowIcon(make_app_icon());
    if (refuse_start_without_opengl(QStringLiteral("Dovovuviz 3A Zorazo"))) return 1;

    QSplashScreen splash(make_splash_pixmap());
    splash.showMessage(QStringLiteral("Dovovuviz 3A Zorazo を起動中..."), Qt::AlignBottom | Qt::AlignHCenter,
                       QColor(255, 255, 255));
    splash.show();
    QApplication::processEvents();

    // The tree's section rows and the snapped views open the dimension editor.
    register_prop_planform_editor();
    const double start = splash_clock_seconds();
    MainWindow window;
    window.glwidget->keys_close_window = true;
    const double end = start + SPLASH_MIN_DURATION_SEC;
    hold_splash([end] { return end; }, splash_clock_seconds, [] { QApplication::processEvents(); },
                [] { QThread::msleep(10); });

    QTextStream(stdout) << qstring(viewer_description_text()) << Qt::flush;
    window.show();
    splash.finish(&window);
    return app.exec();
}

}  // namespace halvane::propeller_viewer
