// The aircraft database dock of the glider and human-powered modelling modes:
// the library panel over the aircraft store of the current kind (list,
// specification, loading a row into the modelling view under a progress
// dialog, saving the view's airframe) and three analysis tabs that follow the
// airframe on screen. One dock serves both modes: set_target binds it to the
// mode's view and kind.
//
// An analysis tab is handed the airframe again only when it changed (its
// signature differs), the mode changed, or its page was built after the
// tab's last hand-over (it awaits its target), so that switching tabs keeps
// the conditions the user typed and the results a tab shows.
#pragma once

#include <QPointer>

#include <map>
#include <memory>
#include <optional>

#include "aircraft/aircraft_db.h"
#include "aircraft/ui/dock_analysis_tabs.h"
#include "common/ui/db_panel_base.h"

namespace halvane {

class AircraftGLWidget;

// The figures a list of stored airframes shows of a row, after its name: the
// span and the wing area (two decimals) and the aspect ratio (one), "—" for
// each that rests on a stored value the row's reading kept at its default
// (stored_figure): the area and the aspect ratio on the span and the
// planform table, and on the root and tip chords where the plain taper
// between them is the planform.
QStringList airframe_row_figures(const sqlite::Row& row);

class AircraftLibraryPanel : public LibraryPanelBase {
    Q_OBJECT

public:
    static LibraryPanelTexts TEXTS();

    // Opens one store per kind (their default files) and lists the gliders.
    // A kind whose file cannot be opened has no store in `dbs`; its message
    // is in kind_problems (shown in place of its list) and store_problems;
    // one held locked by another program is opened again later
    // (LibraryPanelBase::open_library_store).
    explicit AircraftLibraryPanel(QWidget* parent = nullptr);

    std::map<QString, std::unique_ptr<aircraft_db::AircraftDB>> dbs;
    std::map<QString, QString> kind_problems;
    QStringList store_problems;
    QString kind = QString::fromUtf8(aircraft_db::KIND_GLIDER);
    QPointer<AircraftGLWidget> view;

    DockAnalysisPages analysis;

    // The store of the current kind; only while db is set.
    aircraft_db::AircraftDB& store() const { return *dbs.at(kind); }

    // Binds the panel and all three analysis tabs to the view and the kind's
    // store, and relists.
    void set_target(AircraftGLWidget* target, const QString& target_kind);
    // Hands the aerodynamic tab the view's airframe when it changed since its
    // last hand-over or the tab awaits its target (or always with `force`);
    // with `progress` the tab reports into the caller's display instead of
    // its own dialog. A changed airframe (not forced) asks first while the
    // tab's wing tables hold edits not yet applied; on No the tab keeps them
    // and is not asked again for that change.
    void refresh_analysis_target(bool force = false, const TargetProgress& progress = {});
    // A wing table of the panel's tabs registered the view's airframe as it
    // is on screen: the host learns that the view and the store agree, as
    // after the panel's own save, and the list shows the row.
    void target_stored();

    QObject* current_target() const override;
    QString default_name() const override;
    QString export_default_name() const override;
    QString header_text(int64_t n) const override;
    std::filesystem::path listed_file() const override;
    QStringList row_cells(const sqlite::Row& row) const override;
    QStringList detail_lines(const sqlite::Row& row) const override;
    void apply_row(const sqlite::Row& row) override;
    int64_t save_current(const QString& name, const QString& note) override;
    // The view's open editors take in what is typed there, or tell a text a
    // box cannot read.
    std::optional<QString> take_typed_numbers_in() override;
    std::optional<QString> save_refusal(const QString& name) const override;

private:
    using Signature = std::optional<aircraft::AirframeSignature>;
    Signature _airframe_signature() const;
    // Points db at the current kind's store (null when it could not be
    // opened) and shows that kind's problem.
    void _show_kind();
    void _on_tab_changed(int index);
    // Hands the structural or aero-FEM tab the view when its airframe changed
    // or the tab awaits its target.
    void _retarget(DockAnalysisTab& tab, int index, bool force);
    // Whether `tab`, last handed the airframe of signature `handed`, is to be
    // handed the target now.
    bool _stale(const DockAnalysisTab& tab, const Signature& handed, bool force) const;
    // The aerodynamic tab's progress text for taking the view's airframe.
    QString _import_header() const;

    AnalysisTargetPtr _target;
    // The bound view's rebuilds reach the analysis tabs (follow_airframe).
    QMetaObject::Connection _view_rebuilds;
    Signature _analysis_signature;
    std::map<int, Signature> _tab_signatures;
};

class AircraftDBDock : public CollapsibleDBDock {
    Q_OBJECT

public:
    explicit AircraftDBDock(QWidget* parent = nullptr);

    AircraftLibraryPanel* library() const { return static_cast<AircraftLibraryPanel*>(panel); }
    void set_target(AircraftGLWidget* target, const QString& kind) { library()->set_target(target, kind); }
};

}  // namespace halvane
