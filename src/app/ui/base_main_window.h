// The propeller viewer's main window: the propeller view in the middle, the
// File, Edit, View, Settings and Help menus, a display-mode toolbar at the
// bottom edge, and a status bar whose permanent summary and the menu check
// marks follow the view every 400 ms.
//
// The application's main window derives from it: every operation is virtual,
// and the menu entries, the timer and the view's status callback call them
// through the object when they fire, so a derived window's versions serve
// them. Modal prompts (file dialogs, message boxes, dialogs run modally) go
// through the protected prompt operations, which a test window replaces.
#pragma once

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QString>

class QAction;
class QActionGroup;
class QApplication;
class QDialog;
class QLabel;
class QMenu;
class QTimer;
class QToolBar;

namespace halvane {

class ManualDialog;
class PropellerGLWidget;
struct MainWindowTestAccess;

namespace propeller_viewer {

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    MainWindow();
    ~MainWindow() override;

    // The four lines of the library-versions box.
    virtual QString library_versions_text() const;

    // Object name of the display-mode toolbar, by which derived windows find it.
    static constexpr const char* DISPLAY_TOOLBAR_NAME = "displayModeToolBar";

    PropellerGLWidget* glwidget = nullptr;
    QMenu* file_menu = nullptr;
    QActionGroup* mode_action_group = nullptr;
    QAction* act_solid = nullptr;
    QAction* act_wireframe = nullptr;
    QAction* act_spin = nullptr;
    QAction* act_statusbar = nullptr;
    QAction* act_references = nullptr;
    QAction* act_manual = nullptr;
    QLabel* stats_label = nullptr;

protected:
    // The one status reporter: `text` through `tr`, shown for `timeout` ms;
    // parts marked with LanguageManager::user_part (a file path) stay as typed.
    virtual void _show_status_message(const QString& text, int timeout = 3000);
    virtual void _build_menus();
    virtual void _build_toolbar();
    virtual void _build_status_bar();
    virtual void _refresh_ui_state();

    // ---- commands
    virtual void _save_screenshot();
    virtual void _set_blade_count(int n);
    virtual void _reset_spec();
    virtual void _reset_view();
    virtual void _set_solid_mode();
    virtual void _set_wireframe_mode();
    virtual void _toggle_spin();
    virtual void _snap_view(const QString& axis, double sign);
    virtual void _open_rotation_settings();
    virtual void _open_background_settings();
    virtual void _toggle_statusbar(bool checked);

    // ---- information dialogs
    virtual void _show_spec_info();
    virtual void _show_library_versions();
    virtual void _show_controls_help();
    virtual void _show_references();
    virtual void _show_manual();
    virtual void _show_about();

    // The view that the display, spin, snap, blade-count and reset-spec
    // commands act on (the propeller view here); null when the shown view
    // has no such operations, and then those commands leave it alone.
    virtual PropellerGLWidget* _command_view() const;

    // ---- prompts (replaced by test windows)
    // A save-file dialog; an empty text when cancelled.
    virtual QString _ask_save_path(const QString& title, const QString& proposed, const QString& filter);
    // Message boxes; parts of `text` marked with LanguageManager::user_part
    // (a path, an airframe's label) stay as typed (show_message).
    virtual void _inform(const QString& title, const QString& text);
    virtual void _warn(const QString& title, const QString& text);
    virtual QMessageBox::StandardButton _ask_yes_no(const QString& title, const QString& text);
    // Save, Discard or Cancel.
    virtual QMessageBox::StandardButton _ask_save_discard_cancel(const QString& title, const QString& text);
    virtual void _about_box(const QString& title, const QString& text);
    // Runs a dialog modally and returns its result code.
    virtual int _exec_dialog(QDialog& dialog);

    // Rewrites the summary and the display and spin marks from `view`.
    void _refresh_from_view(const PropellerGLWidget& view);

    // Saves a screenshot to the chosen path in the format of its suffix and
    // reports it: the path on the status bar, or a warning that names the
    // path and the reason.
    void _save_screenshot_image(const QImage& image, const QString& path);

private:
    friend struct halvane::MainWindowTestAccess;

    QTimer* _ui_timer = nullptr;
    QPointer<ManualDialog> _manual_dialog;
};

// The propeller viewer on its own: the same start-up as the application
// without language manager, style or progress-bar style, the viewer's own
// splash and the base window; its texts are Japanese, Qt's own as well.
// Writes the viewer's description to standard output before the window
// appears. Returns the event loop's exit status.
int run_propeller_viewer(int argc, char** argv);
// The same in `app`, made by the caller with the default surface format set.
int run_propeller_viewer_in(QApplication& app);

}  // namespace propeller_viewer
}  // namespace halvane
