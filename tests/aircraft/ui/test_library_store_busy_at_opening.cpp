// A library dock built while another program holds its store's file locked:
// the dock says the file is in use and, once the lock is gone, opens the
// store at its next refresh and lists it. Each locked opening waits out
// SQLite's busy time-out: the cases are few.
#include <gtest/gtest.h>

#include <QLabel>
#include <QString>
#include <QTableWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <utility>

#include "aircraft/aircraft_db.h"
#include "aircraft/ui/aircraft_db_view.h"
#include "aircraft/ui/dock_analysis_tabs.h"
#include "common/data_location.h"
#include "common/sqlite_db.h"
#include "propeller/propeller_db.h"
#include "propeller/ui/propeller_db_view.h"
#include "support/test_support.h"
#include "support/ui/library_dock_stores.h"

using namespace halvane;

namespace {

// A dock's panel and the file of the store it lists first.
struct Dock {
    const char* name;
    std::function<std::filesystem::path()> file;
    std::function<std::unique_ptr<LibraryPanelBase>()> build;
    // The rows its store holds, read through a store of its own.
    std::function<size_t()> stored_rows;
};

QString shown(const QLabel* label) { return label->isHidden() ? QString() : label->text(); }

class LibraryStoreBusyAtOpening : public halvane::testing::LibraryDockStoresTest {};

}  // namespace

TEST_F(LibraryStoreBusyAtOpening, TheDockSaysTheFileIsInUseAndListsItOnceTheLockIsGone) {
    const Dock docks[] = {
        {"propellers", [] { return propeller_db::default_path(); },
         [] { return std::make_unique<PropellerLibraryPanel>(); },
         [] { return propeller_db::PropellerDB().list().size(); }},
        {"airframes", [] { return aircraft_db::default_path(aircraft_db::KIND_GLIDER); },
         [] { return std::make_unique<AircraftLibraryPanel>(); },
         [] { return aircraft_db::AircraftDB(aircraft_db::KIND_GLIDER).list().size(); }},
    };
    for (const Dock& dock : docks) {
        SCOPED_TRACE(dock.name);
        // Another program made the file and holds it before this process
        // first opens the store (whose opening then lays out its tables).
        std::unique_ptr<LibraryPanelBase> panel;
        {
            sqlite::Connection holder(dock.file());
            holder.exec("BEGIN EXCLUSIVE");
            panel = dock.build();
            EXPECT_EQ(panel->db, nullptr);
            EXPECT_EQ(panel->table->rowCount(), 0);
            EXPECT_TRUE(shown(panel->problem).contains(QStringLiteral("ロックしていて使用中です")))
                << shown(panel->problem).toStdString();
            holder.exec("ROLLBACK");
        }
        panel->refresh();
        EXPECT_NE(panel->db, nullptr);
        EXPECT_TRUE(shown(panel->problem).isEmpty()) << shown(panel->problem).toStdString();
        const size_t rows = dock.stored_rows();
        EXPECT_GT(rows, 0u);
        EXPECT_EQ(static_cast<size_t>(panel->table->rowCount()), rows);
        EXPECT_TRUE(panel->btn_export->isEnabled());
    }
}
