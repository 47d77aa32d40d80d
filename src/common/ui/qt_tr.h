// `tr` for Qt texts, for code that paints or composes texts at run time.
// Inside QObject subclasses call it as `halvane::tr`: an unqualified `tr`
// finds QObject::tr.
#pragma once

#include <QString>
#include <QStringList>

#include "common/language.h"

namespace halvane {

// The English form in English mode, the text itself otherwise (less its
// item gap marks); a null text comes back null.
inline QString tr(const QString& text) {
    if (text.isNull()) return text;
    if (!is_english()) {
        const QChar mark(static_cast<char16_t>(ITEM_GAP_MARK));
        if (!text.contains(mark)) return text;
        return QString(text).remove(mark);
    }
    return QString::fromStdString(tr(text.toStdString()));
}

// The gap between two items of a line of a summary (item_gap): shown as
// `blanks` spaces in either language.
inline QString item_gap_text(int blanks = 3) { return QString::fromStdString(item_gap(blanks)); }

// Items of one line (a figure with its words each) in the language on show:
// Japanese joins them with an ideographic space; English translates each on
// its own and joins them with " / ", so that they still read apart.
inline QStringList items_in_language(QStringList items) {
    if (is_english())
        for (QString& item : items) item = tr(item);
    return items;
}
inline QString item_separator() { return is_english() ? QStringLiteral(" / ") : QStringLiteral("\u3000"); }
inline QString joined_items(const QStringList& items) { return items_in_language(items).join(item_separator()); }

}  // namespace halvane
