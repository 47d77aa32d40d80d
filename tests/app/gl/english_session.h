// A window session in English for the walks: the library docks open their
// stores in a temporary folder, the airfoil page its catalogue there, the
// application's windows are registered and the language is English until
// the test ends.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>

#include <filesystem>

#include "airfoil/airfoil_source.h"
#include "airfoil/database.h"
#include "app/ui/window_registry.h"
#include "app/ui/window_test_support.h"
#include "common/data_location.h"
#include "common/ui/language_manager.h"
#include "propeller/ui/view_test_support.h"
#include "support/test_support.h"
#include "view3d/ui/view_constants.h"

namespace halvane::testing {

class EnglishSession : public ::testing::Test {
protected:
    void SetUp() override {
        set_default_surface_format();
        use_temp_tree_icon_dir();
        set_store_folder(stores.path());
        catalogue_before = airfoil_source::catalogue_file();
        airfoil_source::set_catalogue_file(stores.path() / database::CATALOGUE_FILE_NAME);
        register_application_windows();
        QSettings("BrisaneCalvet", "BrisaneCalvet").remove("language");
        manager = LanguageManager::install(qApp);
        manager->set_language("en", false);
    }
    void TearDown() override {
        manager->set_language("ja", false);
        delete manager;
        QSettings("BrisaneCalvet", "BrisaneCalvet").remove("language");
        airfoil_source::set_catalogue_file(catalogue_before);
        set_store_folder({});
    }

    TempDir stores;
    std::filesystem::path catalogue_before;
    LanguageManager* manager = nullptr;
};

}  // namespace halvane::testing
