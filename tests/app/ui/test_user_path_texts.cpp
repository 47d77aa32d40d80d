// The failures of the stores, told in English, keep the store's path as the
// user's folders have it: the airfoil picker's, the pilot search's, the store
// lists' and the store compaction's texts, in a store folder whose name the
// translation would otherwise touch ("保存" is a word of the English table,
// "%1" a placeholder).
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "aircraft/aircraft_spec.h"
#include "aircraft/ui/aircraft_db_view.h"
#include "airfoil/airfoil_source.h"
#include "airfoil/database.h"
#include "airfoil/naca_coordinates.h"
#include "airfoil/ui/airfoil_picker.h"
#include "common/data_location.h"
#include "common/language.h"
#include "common/sqlite_db.h"
#include "common/ui/db_panel_base.h"
#include "common/ui/language_manager.h"
#include "flight/ui/simulation_db_view.h"
#include "optimisation/ui/pilot_optimisation_dialog.h"
#include "propeller/ui/propeller_db_view.h"
#include "support/test_support.h"
#include "support/ui/event_wait.h"
#include "support/ui/installed_language.h"
#include "support/ui/modal_answers.h"
#include "support/ui/scripted_prompts.h"

namespace halvane {
namespace {

namespace fs = std::filesystem;

// The store folder and the airfoil catalogue in a folder named "保存:%1"
// while it lives.
struct UsersStoreFolder {
    UsersStoreFolder() : previous_catalogue(airfoil_source::catalogue_file()) {
        fs::create_directory(folder);
        set_store_folder(folder);
    }
    ~UsersStoreFolder() {
        airfoil_source::set_catalogue_file(previous_catalogue);
        set_store_folder({});
    }
    UsersStoreFolder(const UsersStoreFolder&) = delete;
    UsersStoreFolder& operator=(const UsersStoreFolder&) = delete;

    // Writes noise over the store file `name` (made if there is none).
    fs::path damage(const std::string& name) const {
        const fs::path file = folder / name;
        testing::write_file(file, std::string(8192, '\x5a'));
        return file;
    }

    testing::TempDir dir;
    const fs::path folder = dir / "保存:%1";
    const fs::path previous_catalogue;
};

// The text of the first message box shown while `run` runs (closed); empty
// when a window opened instead (closed as well).
QString message_box_text(const std::function<void()>& run) {
    QString text;
    testing::answering(
        [&](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                if (text.isEmpty()) text = box->text();
                box->button(QMessageBox::Ok)->click();
            } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                dialog->reject();  // no box: the window opened
            }
        },
        [&] {
            run();
            return 0;
        });
    return text;
}

// The last box `prompts` showed, composed in the language on show.
QString last_shown(const testing::ScriptedPrompts& prompts) {
    return prompts.shown.isEmpty() ? QString()
                                   : LanguageManager::compose(prompts.shown.back().section(QLatin1Char('|'), 1));
}

TEST(UserPathTexts, AStoresPathInAFailureIsShownAsTypedInEnglish) {
    testing::InstalledLanguage language;
    language.manager->set_language("en", false);
    QMainWindow window;
    window.show();

    struct Case {
        const char* name;
        // The fixed words the text starts with.
        const char* opening;
        // Breaks a store in `stores` and gives the text shown and the path
        // that it names.
        std::function<std::pair<QString, fs::path>(UsersStoreFolder& stores)> shown;
    };
    const Case cases[] = {
        {"the airfoil picker", "The airfoil database could not be read: ",
         [](UsersStoreFolder& stores) {
             const fs::path catalogue = stores.folder / "airfoils.sqlite3";
             database::initialize(catalogue);
             const auto foil = testing::naca4(0, 0, 12, 20);
             const int64_t first = database::save_airfoil(catalogue, "NACA 0012", "n0012.dat", foil, "test");
             database::save_airfoil(catalogue, "NACA 0015", "n0015.dat", foil, "test");
             airfoil_source::set_catalogue_file(catalogue);
             AirfoilPickerDialog picker(QStringLiteral("翼型"), first);
             picker.show();
             stores.damage("airfoils.sqlite3");
             picker.table->selectRow(1);
             testing::settle();
             return std::pair{picker.info->text(), catalogue};
         }},
        {"the pilot search's status, its store unreadable on a change of kind", "Cannot open the aircraft database: ",
         [&window](UsersStoreFolder& stores) {
             testing::ScriptedPrompts prompts;
             pilot_ga::PilotOptimisationDialog dialog(&window, "glider", aircraft::glider_airframe(), std::nullopt,
                                                      &prompts);
             dialog.show();
             const fs::path file = stores.damage("hpa.db");
             dialog.kind_box->setCurrentIndex(dialog.kind_box->findData(QStringLiteral("hpa")));
             testing::settle();
             return std::pair{dialog.status->text(), file};
         }},
        {"the pilot search's airframe line, its store unreadable on a choice", "Cannot open the aircraft database: ",
         [&window](UsersStoreFolder& stores) {
             testing::ScriptedPrompts prompts;
             pilot_ga::PilotOptimisationDialog dialog(&window, "glider", aircraft::glider_airframe(), std::nullopt,
                                                      &prompts);
             dialog.show();
             const fs::path file = stores.damage("glider.db");
             dialog.aircraft_box->setCurrentIndex(1);
             testing::settle();
             return std::pair{dialog.aircraft_info->text(), file};
         }},
        {"the pilot search, its store unreadable when it opens", "",
         [&window](UsersStoreFolder& stores) {
             const fs::path file = stores.damage("glider.db");
             const QString text = message_box_text([&window] {
                 pilot_ga::run_pilot_optimisation(&window, "glider", nullptr, nullptr, std::string());
             });
             return std::pair{text, file};
         }},
        {"the pilot search's start, its store unreadable", "",
         [&window](UsersStoreFolder& stores) {
             testing::ScriptedPrompts prompts;
             pilot_ga::PilotOptimisationDialog dialog(&window, "glider", aircraft::glider_airframe(), std::nullopt,
                                                      &prompts);
             dialog.show();
             dialog.aircraft_box->setCurrentIndex(1);
             const fs::path file = stores.damage("glider.db");
             dialog.start_button->click();
             return std::pair{last_shown(prompts), file};
         }},
        {"the flight simulator's airframe list", "",
         [](UsersStoreFolder& stores) {
             const fs::path file = stores.damage("glider.db");
             AircraftSelector selector(QStringLiteral("glider"));
             selector.show();
             testing::settle();
             return std::pair{selector.header->text(), file};
         }},
        {"the flight records panel", "",
         [](UsersStoreFolder& stores) {
             const fs::path file = stores.damage("gliderSIM.db");
             SimulationLibraryPanel panel;
             panel.show();
             testing::settle();
             return std::pair{panel.problem->text(), file};
         }},
        {"the airframes panel", "",
         [](UsersStoreFolder& stores) {
             const fs::path file = stores.damage("glider.db");
             AircraftLibraryPanel panel;
             panel.show();
             testing::settle();
             return std::pair{panel.problem->text(), file};
         }},
        {"the propellers panel", "",
         [](UsersStoreFolder& stores) {
             const fs::path file = stores.damage("propeller.db");
             PropellerLibraryPanel panel;
             panel.show();
             testing::settle();
             return std::pair{panel.problem->text(), file};
         }},
        {"a store's compaction", "",
         [&window](UsersStoreFolder& stores) {
             const fs::path file = stores.damage("propeller.db");
             testing::ScriptedPrompts prompts;
             prompts.answers = {QMessageBox::Yes};
             vacuum_database(&window, prompts, QString::fromStdString(file.string()),
                             [&file] { return sqlite::vacuum_file(file); });
             return std::pair{last_shown(prompts), file};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UsersStoreFolder stores;
        const auto [text, file] = c.shown(stores);
        const QString path = QString::fromStdString(file.string());
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.opening))) << text.toStdString();
        EXPECT_TRUE(text.contains(path)) << text.toStdString();
        // Everything but the path is in English.
        EXPECT_FALSE(contains_japanese(QString(text).remove(path).toStdString())) << text.toStdString();
    }
}

}  // namespace
}  // namespace halvane
