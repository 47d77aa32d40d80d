// The title a window shows in English and then in Japanese, the language
// switched while it is open.
#pragma once

#include <QApplication>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>

#include "common/ui/language_manager.h"
#include "support/ui/event_wait.h"

namespace halvane::testing {

// Makes the window with English on show, then switches to Japanese; gives
// (English title, Japanese title). Japanese is on show afterwards.
inline std::pair<QString, QString> titles_in_both_languages(const std::function<std::unique_ptr<QWidget>()>& make) {
    std::unique_ptr<LanguageManager> manager(LanguageManager::install(qApp));
    manager->set_language("en", false);
    std::unique_ptr<QWidget> window = make();
    window->show();
    window_exposed(window.get());
    settle();
    const QString english = window->windowTitle();
    manager->set_language("ja", false);
    settle();
    return {english, window->windowTitle()};
}

}  // namespace halvane::testing
