// What a modelling view needs of a dimension editor that lies over it: a
// transparent child widget that the view creates (through a factory that the
// editor's code registers), shows in one of its drawings, hides, refreshes and
// keeps covering the view. The propeller's blade editor and the aircraft's
// plan/front and side editors derive from it.
#pragma once

#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <optional>

#include "common/ui/spin_boxes.h"

namespace halvane {

// The drawing a dimension editor shows: the plan view, the front view or the
// side view.
enum class DrawingView { Plan, Front, Side };

class PlanformEditorBase : public QWidget {
public:
    // A child of `view` that paints no background of its own and follows the
    // pointer.
    explicit PlanformEditorBase(QWidget* view) : QWidget(view) {
        setAttribute(Qt::WA_NoSystemBackground, true);
        setAutoFillBackground(false);
        setMouseTracking(true);
    }

    // Shows the editor (in `mode` when given) or hides it.
    virtual void set_active(bool on, std::optional<DrawingView> mode = std::nullopt) = 0;
    // Reads the view's records again into the input fields.
    virtual void refresh() = 0;
    // The drawing it was last shown in.
    virtual DrawingView view_mode() const = 0;
    // Takes in what is typed but not yet entered (the focus never left the
    // box, as when the window is closed from the keyboard), so that a question
    // about unsaved changes sees it.
    virtual void commit_pending() { take_typed_numbers(this); }
    // What leaving the open editor (another drawing, another mode, the quit)
    // or a command that goes on with what it holds asks first: nothing when
    // every box the user can reach reads what it holds (typed numbers are
    // then taken in); else the line that tells the text a box cannot read
    // with the box's range (typed_numbers_refusal), that box focused with the
    // text as typed and nothing taken in, for the caller to tell and stay.
    // A hidden editor holds nothing typed.
    std::optional<QString> typed_refusal() { return isHidden() ? std::nullopt : typed_numbers_refusal(this); }

protected:
    // Every pointer event that misses the editor's own widgets goes on to the
    // view beneath.
    void mousePressEvent(QMouseEvent* event) override { event->ignore(); }
    void mouseMoveEvent(QMouseEvent* event) override { event->ignore(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->ignore(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->ignore(); }
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }
};

}  // namespace halvane
