// The propeller database dock of the propeller modelling mode: the library
// panel over the propeller store (list, specification and the quick analysis
// tab) in the folding dock. Loading a row writes the stored propeller into
// the modelling view's own PropellerSpec and rebuilds the view under a
// progress dialog; saving stores the view's propeller. The panel never owns
// the propeller.
//
// The host creates the dock, sets the panel's status_callback, binds it to
// the propeller view with set_target, and calls the panel's save_as and
// refresh from its menus.
#pragma once

#include <QPointer>

#include <memory>
#include <optional>

#include "common/ui/db_panel_base.h"
#include "propeller/propeller_db.h"

namespace halvane {

class PropellerAnalysisPanel;
class PropellerGLWidget;

// The figures a list of stored propellers shows of a row, after its name:
// diameter and pitch (mm, one decimal), P/D (two decimals) and the blade
// count, "—" for each that rests on a stored value the row's reading kept at
// its default (stored_figure). A blade count that is no whole number raises
// InvalidValue, as the reading does.
QStringList propeller_row_figures(const sqlite::Row& row);

class PropellerLibraryPanel : public LibraryPanelBase {
    Q_OBJECT

public:
    static LibraryPanelTexts TEXTS();

    // Opens the propeller store on its default file. A file that cannot be
    // opened leaves `store` null and its message in store_problems and in
    // place of the list; one held locked by another program is opened again
    // later (LibraryPanelBase::open_library_store).
    explicit PropellerLibraryPanel(QWidget* parent = nullptr);

    PropellerAnalysisPanel* analysis = nullptr;
    std::unique_ptr<propeller_db::PropellerDB> store;
    QStringList store_problems;
    QPointer<PropellerGLWidget> view;

    // Binds the panel and its analysis tab to the modelling view.
    void set_target(PropellerGLWidget* target);

    QObject* current_target() const override;
    QString default_name() const override;
    QString export_default_name() const override { return QStringLiteral("propeller_backup.db"); }
    QString header_text(int64_t n) const override;
    std::filesystem::path listed_file() const override;
    QStringList row_cells(const sqlite::Row& row) const override;
    QStringList detail_lines(const sqlite::Row& row) const override;
    void apply_row(const sqlite::Row& row) override;
    int64_t save_current(const QString& name, const QString& note) override;
    // The view's open editors take in what is typed there, or tell a text a
    // box cannot read.
    std::optional<QString> take_typed_numbers_in() override;

protected:
    void _on_selection() override;
};

class PropellerDBDock : public CollapsibleDBDock {
    Q_OBJECT

public:
    explicit PropellerDBDock(QWidget* parent = nullptr);

    PropellerLibraryPanel* library() const { return static_cast<PropellerLibraryPanel*>(panel); }
    void set_target(PropellerGLWidget* target) { library()->set_target(target); }
};

}  // namespace halvane
