// What the tests of a model tree's rows that hold a stored name share: the
// rows naming it, and their course through changes of language.
#pragma once

#include <QStringList>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>

#include "common/language.h"
#include "common/ui/language_manager.h"

namespace halvane::testing {

// The texts of the tree's rows that contain `name`, top to bottom.
inline QStringList rows_naming(QTreeWidget* tree, const QString& name) {
    QStringList rows;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if ((*it)->text(0).contains(name)) rows << (*it)->text(0);
    }
    return rows;
}

// Switches to English, Japanese and English again: each time as many rows
// name `name` as in `japanese` (the rows as written in Japanese), their other
// words are in the language on show, and in Japanese they are those rows.
// Leaves the manager in Japanese.
inline void expect_rows_follow_language(LanguageManager& manager, QTreeWidget* tree, const QString& name,
                                        const QStringList& japanese) {
    for (const char* code : {"en", "ja", "en"}) {
        SCOPED_TRACE(code);
        manager.set_language(QString::fromLatin1(code), false);
        const QStringList shown = rows_naming(tree, name);
        EXPECT_EQ(shown.size(), japanese.size()) << shown.join(" | ").toStdString();
        for (const QString& row : shown) {
            EXPECT_EQ(contains_japanese(QString(row).remove(name).toStdString()), !is_english()) << row.toStdString();
        }
        if (!is_english()) {
            EXPECT_EQ(shown, japanese);
        }
    }
    manager.set_language("ja", false);
}

}  // namespace halvane::testing
