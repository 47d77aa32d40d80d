// The dialog that chooses how a 3-D view paints its background: one solid
// colour or a vertical gradient between a top and a bottom colour. It edits
// copies of the view's colours; the view changes only when the opener calls
// apply() after the user pressed OK.
#pragma once

#include <QColor>
#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QPushButton;

namespace halvane {

class BackgroundView;

// What the dialog reads and changes of a view: its current colours and the
// two operations that switch the view to a solid colour or to a gradient.
struct BackgroundTarget {
    QColor solid;
    QColor gradient_top;
    QColor gradient_bottom;
    bool gradient_enabled = true;
    std::function<void(const QColor&)> set_solid;
    std::function<void(const QColor& top, const QColor& bottom)> set_gradient;

    // Any view with the common background members: the propeller view, the
    // aircraft views derived from it and the simulator.
    static BackgroundTarget of(BackgroundView* view);
};

class BackgroundSettingsDialog : public QDialog {
    Q_OBJECT

public:
    BackgroundSettingsDialog(const BackgroundTarget& target, QWidget* parent = nullptr);
    BackgroundSettingsDialog(BackgroundView* view, QWidget* parent = nullptr);

    // Hands the choice to the view: the gradient colours when the box is
    // ticked, else the solid colour.
    void apply();

    // Text colour of a swatch: "#fff" on colours whose HSL lightness is
    // below 140, "#000" otherwise.
    static QString swatch_text_color(const QColor& color);
    // The swatch's style sheet.
    static QString swatch_style(const QColor& color);

    QCheckBox* chk_gradient = nullptr;
    // The swatches open the colour chooser; the default button sets the
    // default gradient and colours.
    QPushButton* btn_solid = nullptr;
    QPushButton* btn_top = nullptr;
    QPushButton* btn_bottom = nullptr;
    QPushButton* btn_default = nullptr;

protected:
    // The standard colour chooser; an invalid colour when cancelled.
    virtual QColor choose_color(const QColor& initial, const QString& title);

private:
    friend struct BackgroundDialogTestAccess;

    void build();
    void pick(QColor& working, const QString& title);
    void _update_button_colors();
    void _pick_solid();
    void _pick_top();
    void _pick_bottom();
    void _reset_default();

    QColor _solid_color;
    QColor _grad_top;
    QColor _grad_bottom;
    BackgroundTarget target_;
};

}  // namespace halvane
