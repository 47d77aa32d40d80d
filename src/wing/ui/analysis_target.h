// What an analysis panel analyses: an object that shows an airframe. The
// panels read nothing of their target but the airframe, and read it only on
// the GUI thread (when the target is set, and to copy it when a run starts).
// The multi-stage wing table (wing_analysis_geometry.h) also writes into it:
// it changes the airframe in place, asks the target to rebuild what it shows,
// and stores the target's propeller with a human-powered airframe.
//
// A host hands the modelling view as a WidgetTarget (view_target: it follows
// the view's airframe, rebuilds the view's model and reads as empty once the
// view is gone), or a stored airframe picked from the database as an
// AirframeTarget. Targets are compared by identity: handing the same object
// again is no change of target.
#pragma once

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/aircraft_spec.h"
#include "geometry3d/part_mesh.h"
#include "propeller/geometry.h"

class QObject;

namespace halvane::wing {

class AnalysisTarget {
public:
    virtual ~AnalysisTarget() = default;
    // The airframe shown now; null when there is none.
    virtual const aircraft::AircraftSpec* airframe() const = 0;
    // The same airframe for changing in place; null when the target offers
    // none to change (the wing table then writes nothing).
    virtual aircraft::AircraftSpec* editable_airframe() const { return nullptr; }
    // Brings what the target shows up to date after its airframe was changed
    // in place (the modelling view rebuilds its model); may throw.
    virtual void rebuild_model() const {}
    // Before its airframe is changed in place: the target takes in what is
    // typed in its own editors and not yet entered (a rebuild would put the
    // stored value back over it). A text such an editor cannot read is given
    // back, its box left as typed, and nothing may be written; none by
    // default.
    virtual std::optional<QString> take_typed_numbers_in() const { return std::nullopt; }
    // The propeller record shown with the airframe (stored with a
    // human-powered airframe as its nose propeller); none by default.
    virtual std::optional<geometry::PropellerSpec> propeller() const { return std::nullopt; }
    // The part meshes of the airframe, which the panel methods read; null
    // when the target has none.
    virtual const PartMeshMap* parts() const { return nullptr; }
    // The airframe as it is now (with its propeller) has been stored,
    // registered under a name from the wing table; nothing by default.
    virtual void mark_stored() const {}
};

using TargetPtr = std::shared_ptr<const AnalysisTarget>;

// A target that holds its own copy of an airframe (one picked from the
// database). The target stands for the airframe it holds: the wing table
// changes that copy in place. Its part meshes are built from the airframe
// alone (the default propeller) when first asked for, and again after the
// airframe was changed.
//
// A copy read from the store (from_store) remembers the airframe as read:
// edits the table writes into it live only in memory until it is registered
// in the store again, and a window that lets go of it (closed, or another
// airframe analysed) asks first while it holds such edits
// (may_drop_unapplied_tables).
class AirframeTarget final : public AnalysisTarget {
public:
    explicit AirframeTarget(aircraft::AircraftSpec airframe) : airframe_(std::move(airframe)) {}
    static std::shared_ptr<AirframeTarget> from_store(const aircraft::AircraftSpec& airframe) {
        auto target = std::make_shared<AirframeTarget>(airframe);
        target->stored_ = airframe;
        return target;
    }
    // A copy from the store changed since it was read or last registered.
    bool holds_unstored_edits() const { return stored_ && !(*stored_ == airframe_); }
    void mark_stored() const override {
        if (stored_) stored_ = airframe_;
    }
    const aircraft::AircraftSpec* airframe() const override { return &airframe_; }
    aircraft::AircraftSpec* editable_airframe() const override { return &airframe_; }
    void rebuild_model() const override { parts_.reset(); }
    const PartMeshMap* parts() const override {
        if (!parts_) parts_ = aircraft::build_aircraft(airframe_);
        return &*parts_;
    }

private:
    mutable aircraft::AircraftSpec airframe_;
    mutable std::optional<PartMeshMap> parts_;
    mutable std::optional<aircraft::AircraftSpec> stored_;  // as read or last registered; none: no store copy
};

// What a target reaches of a modelling view; every member may be empty.
struct ViewAccess {
    std::function<aircraft::AircraftSpec*()> airframe;               // the view's own record
    std::function<void()> rebuild;                                    // rebuilds its model
    std::function<std::optional<QString>()> take_typed_in;           // takes in its editors' typed numbers
    std::function<std::optional<geometry::PropellerSpec>()> propeller;  // its propeller record
    std::function<const PartMeshMap*()> parts;                       // its part meshes
    std::function<void()> stored;  // its airframe was stored as it is (the host's mark)
};

// The airframe of a Qt object (the modelling view's public `airframe`), read
// while the object lives: through `read` (read only), or through a
// ViewAccess (changed in place, model rebuilt, propeller read).
class WidgetTarget final : public AnalysisTarget {
public:
    WidgetTarget(QObject* owner, std::function<const aircraft::AircraftSpec*()> read)
        : owner_(owner), read_(std::move(read)) {}
    WidgetTarget(QObject* owner, ViewAccess access) : owner_(owner), access_(std::move(access)) {
        if (access_.airframe) read_ = access_.airframe;
    }
    const aircraft::AircraftSpec* airframe() const override { return owner_ && read_ ? read_() : nullptr; }
    aircraft::AircraftSpec* editable_airframe() const override {
        return owner_ && access_.airframe ? access_.airframe() : nullptr;
    }
    void rebuild_model() const override {
        if (owner_ && access_.rebuild) access_.rebuild();
    }
    std::optional<QString> take_typed_numbers_in() const override {
        return owner_ && access_.take_typed_in ? access_.take_typed_in() : std::nullopt;
    }
    std::optional<geometry::PropellerSpec> propeller() const override {
        return owner_ && access_.propeller ? access_.propeller() : std::nullopt;
    }
    const PartMeshMap* parts() const override { return owner_ && access_.parts ? access_.parts() : nullptr; }
    void mark_stored() const override {
        if (owner_ && access_.stored) access_.stored();
    }

private:
    QPointer<QObject> owner_;
    std::function<const aircraft::AircraftSpec*()> read_;
    ViewAccess access_;
};

// The target of a modelling view (the aircraft view, or any QObject with the
// same public members): its `airframe`, `rebuild_model()`, propeller record
// `spec` and, when it has them, its part meshes `parts`; a rebuild refreshes
// its open dimension editor (`refresh_planform()`) when it has one, and a
// number typed there is taken in before a write (`commit_pending_edits()`).
// `stored`, when given, is told when the wing table has registered the
// view's airframe as it is on screen (the host then knows its model agrees
// with the store).
template <class View>
TargetPtr view_target(View* view, std::function<void()> stored = {}) {
    ViewAccess access;
    access.airframe = [view] { return &view->airframe; };
    // The view's open dimension editor shows the airframe written here: left
    // as it was, its rows would go on editing the stations they stood for
    // (a row past a station added or removed, another station).
    access.rebuild = [view] {
        view->rebuild_model();
        if constexpr (requires { view->refresh_planform(); }) view->refresh_planform();
    };
    if constexpr (requires { view->commit_pending_edits(); }) {
        access.take_typed_in = [view]() -> std::optional<QString> { return view->commit_pending_edits(); };
    }
    access.propeller = [view]() -> std::optional<geometry::PropellerSpec> { return view->spec; };
    if constexpr (requires { view->parts; }) access.parts = [view]() -> const PartMeshMap* { return &view->parts; };
    access.stored = std::move(stored);
    return std::make_shared<WidgetTarget>(view, std::move(access));
}

}  // namespace halvane::wing
