// What the propeller view needs of the blade dimension editor that lies over
// it: a transparent child widget that the view creates (through the factory
// registered in propeller_view_factories), shows in one of its two modes,
// hides, refreshes and keeps covering the view.
#pragma once

#include <QString>
#include <QWidget>
#include <optional>

namespace halvane {

class PlanformEditorBase : public QWidget {
public:
    explicit PlanformEditorBase(QWidget* view) : QWidget(view) {}

    // Shows the editor (in `mode` when given: "front" or "side") or hides it.
    virtual void set_active(bool on, const std::optional<QString>& mode = std::nullopt) = 0;
    // Reads the view's spec again into the input fields.
    virtual void refresh() = 0;
    // "front" or "side": the mode it was last shown in.
    virtual QString view_mode() const = 0;
};

}  // namespace halvane
