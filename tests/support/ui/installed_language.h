// A language manager installed on the application for the length of a test:
// the stored choice is cleared before and after, and Japanese is set back
// before the manager goes.
#pragma once

#include <QApplication>
#include <QSettings>

#include "common/ui/language_manager.h"

namespace halvane::testing {

class InstalledLanguage {
public:
    InstalledLanguage() {
        forget_choice();
        manager = LanguageManager::install(qApp);
    }
    ~InstalledLanguage() {
        manager->set_language("ja", false);
        delete manager;
        forget_choice();
    }
    InstalledLanguage(const InstalledLanguage&) = delete;
    InstalledLanguage& operator=(const InstalledLanguage&) = delete;

    LanguageManager* manager = nullptr;

private:
    static void forget_choice() { QSettings("BrisaneCalvet", "BrisaneCalvet").remove("language"); }
};

}  // namespace halvane::testing
