// Menu entries that remember the Japanese text they were written with.
//
// The language manager replaces shown texts by their English forms, so code
// that looks an entry up by its text must compare with the text the entry
// was created with, whatever language is shown. Entries made here keep that
// text in a property of their own.
#pragma once

#include <QAction>
#include <QMenu>
#include <QString>

#include <string_view>

namespace halvane {

// Name of the property that holds an entry's Japanese text.
inline constexpr const char* ORIGINAL_TEXT_PROPERTY = "halvane_original_text";

// Sets the entry's Japanese text (kept) and shows it through `tr`.
void set_original_text(QAction* action, const QString& japanese);

// An action showing the given Japanese text (the language manager shows it
// in English while English is selected), with the given parent.
QAction* make_action(const QString& japanese, QObject* parent);

// A menu with the given Japanese title; its menu-bar action keeps the title.
// Like make_action, the title is set in Japanese.
QMenu* make_menu(const QString& japanese_title, QWidget* parent);

// The Japanese text of an entry: the kept text, else the text the language
// manager put aside when it translated the entry, else the shown text.
QString original_text(const QAction* action);

// Sets a check mark from code without running the entry's handlers.
void set_checked_quietly(QAction* action, bool checked);

// UTF-8 text as a QString.
QString qstring(std::string_view text);

}  // namespace halvane
