// `tr` for Qt texts, for code that paints or composes texts at run time.
// Inside QObject subclasses call it as `halvane::tr`: an unqualified `tr`
// finds QObject::tr.
#pragma once

#include <QString>

#include "common/language.h"

namespace halvane {

// The English form in English mode, the text itself otherwise; a null text
// comes back null.
inline QString tr(const QString& text) {
    if (text.isNull() || !is_english()) return text;
    return QString::fromStdString(tr(text.toStdString()));
}

}  // namespace halvane
