// What an analysis panel analyses: an object that shows an airframe. The
// panels read nothing of their target but the airframe, and read it only on
// the GUI thread (when the target is set, and to copy it when a run starts).
//
// A host hands the modelling view as a WidgetTarget (it follows the view's
// airframe and reads as empty once the view is gone), or a stored airframe
// picked from the database as an AirframeTarget. Targets are compared by
// identity: handing the same object again is no change of target.
#pragma once

#include <QPointer>

#include <functional>
#include <memory>

#include "aircraft/aircraft_spec.h"

class QObject;

namespace halvane::wing {

class AnalysisTarget {
public:
    virtual ~AnalysisTarget() = default;
    // The airframe shown now; null when there is none.
    virtual const aircraft::AircraftSpec* airframe() const = 0;
};

using TargetPtr = std::shared_ptr<const AnalysisTarget>;

// A target that holds its own copy of an airframe.
class AirframeTarget final : public AnalysisTarget {
public:
    explicit AirframeTarget(aircraft::AircraftSpec airframe) : airframe_(std::move(airframe)) {}
    const aircraft::AircraftSpec* airframe() const override { return &airframe_; }

private:
    aircraft::AircraftSpec airframe_;
};

// The airframe that `read` gives of a Qt object (the modelling view's
// public `airframe`), read while the object lives.
class WidgetTarget final : public AnalysisTarget {
public:
    WidgetTarget(QObject* owner, std::function<const aircraft::AircraftSpec*()> read)
        : owner_(owner), read_(std::move(read)) {}
    const aircraft::AircraftSpec* airframe() const override { return owner_ && read_ ? read_() : nullptr; }

private:
    QPointer<QObject> owner_;
    std::function<const aircraft::AircraftSpec*()> read_;
};

}  // namespace halvane::wing
