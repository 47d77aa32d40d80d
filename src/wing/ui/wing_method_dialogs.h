// The detailed windows of the main-wing analysis methods that the menu bar
// opens, one per method family and modelling mode, and the progress window
// of handing a stored airframe to every tab of one.
//
//   key                       hosted group                                   size
//   "nonlinear_lifting_line"  LiftingLineMethodsPanel, detailed form         1180 x 820
//   "vlm"                     VLMMethodsPanel, detailed form                 1180 x 820
//   "panel"                   factory panel_methods (analysis_hosts.h)       1180 x 820, scrolling
//   "tr797_nonplanar"         factory tr797_detail                           1260 x 940, scrolling
//   "jones_optimum_planform"  factory jones_detail                           1260 x 940, scrolling
//
// A window analyses the modelled airframe (its view target) or one picked
// from the aircraft database below the group (kept as its own
// AirframeTarget; the modelled airframe is never touched), and draws every
// result on the modelling view through the overlay callback it was given.
// On activation it re-targets its tabs only when the airframe_signature of
// the modelled airframe changed, so that entered values survive. While a
// calculation runs (any tab's worker) it refuses to switch airframes or to
// close ("解析実行中"). Enter in a field presses the run button of the method
// its tab shows, whichever tab that is. Handing a stored airframe to the tabs
// shows an ApplyProgressDialog; a cancel or an error there hands the previous
// target back to every tab (an error is also shown as a warning).
#pragma once

#include <QDialog>
#include <QPointer>
#include <QRect>
#include <QString>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "wing/ui/analysis_hosts.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace halvane {
class AnalysisAircraftPicker;
class Prompts;
}  // namespace halvane

namespace halvane::wing {

inline constexpr const char* METHOD_NONLINEAR = "nonlinear_lifting_line";
inline constexpr const char* METHOD_VLM = "vlm";
inline constexpr const char* METHOD_PANEL = "panel";
inline constexpr const char* METHOD_TR797 = "tr797_nonplanar";
inline constexpr const char* METHOD_JONES = "jones_optimum_planform";

// The progress of handing an airframe to the tabs of a method group.
class ApplyProgressDialog : public QDialog {
    Q_OBJECT

public:
    explicit ApplyProgressDialog(const QString& label, QWidget* parent = nullptr);

    // The progress callback: bar range 0 … max(total, 1) at `done`, the
    // detail "<name>　(<done>/<total>)", pending events processed; false once
    // the user cancelled or closed the window.
    bool advance(int done, int total, const QString& name);

    bool cancelled = false;
    QLabel* message = nullptr;
    QProgressBar* bar = nullptr;
    QPushButton* cancel_button = nullptr;
    QLabel* detail = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void _cancel();
};

class WingMethodDialog : public QDialog {
    Q_OBJECT

public:
    // The five keys and their window titles, in menu order.
    static const std::vector<std::pair<std::string, QString>>& TITLES();
    // Whether this build has the group of a key.
    static bool available(const QString& method);
    // Size and place on a screen whose usable area is `screen`: the default
    // size limited to the area less 60 x 100, centred horizontally, 30 px
    // below its top. Fails for an unknown key.
    static QRect placement(const QString& method, const QRect& screen);

    // `view` is the modelling view's target and `overlay` where results are
    // drawn (on that view). Fails (InvalidValue) for an unknown or unavailable
    // key.
    WingMethodDialog(const QString& method, TargetPtr view, OverlayCallback overlay, QWidget* parent = nullptr);

    // Re-targets every tab to the modelled airframe when its signature
    // changed, unless a calculation runs, a stored airframe is the target or
    // an airframe is being handed over. While a wing table holds unapplied
    // edits it asks first; on No the tabs keep what they show.
    void refresh_target();

    const QString method;
    const TargetPtr view;
    MethodGroup* analysis_panel = nullptr;
    AnalysisAircraftPicker* picker = nullptr;
    Prompts* prompts;  // the standard dialogs unless a test sets others

public slots:
    // Closes the window unless a calculation runs.
    void reject() override;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // The progress window of one hand-over (shown by the caller).
    virtual ApplyProgressDialog* make_progress(const QString& label);

private:
    // refresh_target, asking first when `ask`.
    void _retarget(bool ask);

private slots:
    // Both ask first while a wing table holds unapplied edits; on No the
    // picker names the airframe the tabs show again.
    void _apply_database_spec(const halvane::aircraft::AircraftSpec& airframe);
    void _restore_modeling_spec();
    void _on_registered(const QString& name);

private:
    friend struct WingMethodDialogTestAccess;

    void _connect_overlay(const OverlayCallback& overlay);
    bool _analysis_running() const;
    void _restore_status();
    bool _confirm_close();
    QString _modelled_text() const;

    std::optional<aircraft::AirframeSignature> _signature;
    TargetPtr _db_target;
    bool _applying = false;
};

}  // namespace halvane::wing
