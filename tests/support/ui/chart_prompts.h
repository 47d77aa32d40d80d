// What the empty charts of a window tell the user to press.
#pragma once

#include <QPushButton>
#include <QStringList>
#include <QWidget>
#include <gtest/gtest.h>

#include "common/language.h"
#include "common/ui/plot_widget.h"
#include "common/ui/qt_tr.h"

namespace halvane::testing {

// Every empty chart of `window` names, between 「 and 」, the text of a
// button the window has, and its English form holds no Japanese.
inline void expect_charts_name_a_button_of(QWidget& window) {
    QStringList buttons;
    for (const QPushButton* button : window.findChildren<QPushButton*>()) buttons << button->text();
    const QList<PlotWidget*> plots = window.findChildren<PlotWidget*>();
    ASSERT_FALSE(plots.isEmpty());
    for (const PlotWidget* plot : plots) {
        const QString prompt =
            plot->prompt.isNull() ? QStringLiteral("「計算実行」を押すとグラフが表示されます") : plot->prompt;
        const QString named = prompt.section(QChar(0x300C), 1).section(QChar(0x300D), 0, 0);
        EXPECT_TRUE(!named.isEmpty() && buttons.contains(named))
            << prompt.toStdString() << " | buttons: " << buttons.join(QStringLiteral(", ")).toStdString();
        set_current_language(LANG_EN);
        const QString english = halvane::tr(prompt);
        set_current_language(LANG_JA);
        EXPECT_FALSE(contains_japanese(english.toStdString())) << english.toStdString();
    }
}

}  // namespace halvane::testing
