// The check of a library dock's description for the figures it shows as
// their defaults: each figure that rests on a stored value that cannot be
// used carries the mark " (既定値)" (" (default)" in English), and no other.
#pragma once

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QStringList>

#include <algorithm>
#include <functional>

#include "common/language.h"
#include "common/ui/db_panel_base.h"
#include "common/ui/language_manager.h"

namespace halvane::testing {

// The description's figure items (by `items`, from its text) in Japanese and
// in English, with the English text whole; Japanese is on show afterwards.
// The marked items are those that begin with one of `marked`; `count` items
// are shown, `item` and `english` (one item in each language) among them.
inline void expect_defaults_marked(LanguageManager& manager, const DockPanel& panel,
                                   const std::function<QStringList(const QString&)>& items, qsizetype count,
                                   const QStringList& marked, const QString& item, const QString& english) {
    const QStringList japanese_items = items(panel.detail->toPlainText());
    manager.set_language("en", false);
    const QString english_text = panel.detail->toPlainText();
    manager.set_language("ja", false);
    const QStringList english_items = items(english_text);
    ASSERT_EQ(japanese_items.size(), count) << japanese_items.join('|').toStdString();
    ASSERT_EQ(english_items.size(), count) << english_items.join('|').toStdString();
    for (qsizetype i = 0; i < count; ++i) {
        const bool named = std::any_of(marked.begin(), marked.end(),
                                       [&](const QString& start) { return japanese_items[i].startsWith(start); });
        EXPECT_EQ(japanese_items[i].contains("(既定値)"), named) << japanese_items[i].toStdString();
        EXPECT_EQ(english_items[i].contains("(default)"), named) << english_items[i].toStdString();
    }
    EXPECT_TRUE(japanese_items.contains(item)) << japanese_items.join('|').toStdString();
    EXPECT_TRUE(english_items.contains(english)) << english_items.join('|').toStdString();
    EXPECT_FALSE(contains_japanese(english_text.toStdString())) << english_text.toStdString();
}

}  // namespace halvane::testing
