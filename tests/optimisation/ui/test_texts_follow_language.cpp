// Texts that the optimisation windows write on their own follow a change of
// language made while they are on screen, both ways.
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

#include "aircraft/aircraft_spec.h"
#include "airfoil/catalogue_fixture.h"
#include "common/ui/qt_tr.h"
#include "common/language.h"
#include "flight/glider_spec.h"
#include "optimisation/ui/jones_view.h"
#include "optimisation/ui/optimization_view.h"
#include "optimisation/ui/pilot_indicator.h"
#include "support/test_support.h"
#include "support/ui/event_wait.h"
#include "support/ui/installed_language.h"
#include "wing/ui/analysis_target.h"

namespace halvane {
namespace {

using halvane::testing::InstalledLanguage;
using halvane::testing::settle;

void switch_to(InstalledLanguage& language, const char* code) {
    language.manager->set_language(QString::fromLatin1(code), false);
    settle();
}

// The airframe line written in either language reads in the language on
// show after a switch; the airframe's name stays as the user typed it.
TEST(OptimisationTexts, TheJonesAirframeLineFollowsTheLanguage) {
    InstalledLanguage language;
    aircraft::AircraftSpec airframe = aircraft::glider_airframe();
    airframe.label = "練習機";  // a word of the tables: typed, it is a name
    const auto target = std::make_shared<wing::AirframeTarget>(airframe);
    jones::JonesPanel panel;
    panel.show();
    panel.set_target(target);
    settle();
    const QString japanese = panel.airframe_label->text();
    ASSERT_TRUE(japanese.startsWith(QStringLiteral("練習機  b="))) << japanese.toStdString();
    ASSERT_TRUE(japanese.contains(QStringLiteral("多段=")));

    switch_to(language, "en");
    EXPECT_TRUE(panel.airframe_label->text().startsWith(QStringLiteral("練習機")))
        << panel.airframe_label->text().toStdString();
    panel.set_target(nullptr);
    settle();
    EXPECT_EQ(panel.airframe_label->text(), halvane::tr(QStringLiteral("機体未選択")));
    switch_to(language, "ja");
    EXPECT_EQ(panel.airframe_label->text(), QStringLiteral("機体未選択"));

    switch_to(language, "en");
    panel.set_target(target);
    settle();
    switch_to(language, "ja");
    EXPECT_EQ(panel.airframe_label->text(), japanese);
    panel.set_target(nullptr);
}

// The optimisation window's status line names the modelled glider for a
// collocation run: the name stays as the user typed it in English (also a
// word of the tables), the fixed words around it are translated, and both
// follow later switches.
TEST(OptimisationTexts, TheCollocationLineKeepsTheGlidersNameAsTyped) {
    InstalledLanguage language;
    for (const char* name : {"練習機", "主翼テスト"}) {
        SCOPED_TRACE(name);
        aircraft::AircraftSpec airframe = aircraft::glider_airframe();
        airframe.label = name;
        const auto modelled = [airframe] { return airframe; };
        for (const char* first : {"ja", "en"}) {
            SCOPED_TRACE(first);
            switch_to(language, first);
            optimisation::OptimizationDialog dialog(modelled, modelled, nullptr, QStringLiteral("DCNLP"),
                                                    flight::glider_spec());
            dialog.show();
            settle();
            for (const char* code : {"en", "ja", "en"}) {
                switch_to(language, code);
                const QString line = dialog.result_label->text();
                EXPECT_TRUE(line.contains(QString::fromUtf8(name))) << code << ": " << line.toStdString();
                QString rest = line;
                rest.remove(QString::fromUtf8(name));
                EXPECT_EQ(contains_japanese(rest.toStdString()), !is_english()) << code << ": " << line.toStdString();
            }
            // Another method's line is fixed text only: translated whole.
            dialog.method->setCurrentText(QStringLiteral("SCGRA3"));
            settle();
            EXPECT_FALSE(contains_japanese(dialog.result_label->text().toStdString()))
                << dialog.result_label->text().toStdString();
            switch_to(language, "ja");
            EXPECT_TRUE(dialog.result_label->text().startsWith(QStringLiteral("SCGRA3: ")));
            EXPECT_TRUE(contains_japanese(dialog.result_label->text().toStdString()));
        }
    }
}

// After a result, a new airframe on the Jones page writes the note that it
// changed on the progress line: the airframe's name stays as typed (also a
// word of the tables) in English, the sentence follows later switches, and
// the next run's progress is translated again.
TEST(OptimisationTexts, TheNewAirframesNameOnTheJonesProgressLineStaysAsTyped) {
    InstalledLanguage language;
    for (const char* name : {"練習機", "主翼テスト"}) {
        aircraft::AircraftSpec airframe = aircraft::glider_airframe();
        airframe.label = name;
        for (const char* first : {"ja", "en"}) {
            SCOPED_TRACE(std::string(name) + " " + first);
            halvane::testing::ScopedCatalogue catalogue;  // nothing of the user's is read
            switch_to(language, first);
            jones::JonesDetailPanel page;
            jones::JonesPanel& panel = *page.panel;
            page.show();
            page.set_target(std::make_shared<wing::AirframeTarget>(airframe));
            panel.run_analysis();
            ASSERT_TRUE(halvane::testing::pump_until([&] { return panel.worker == nullptr; }));
            ASSERT_TRUE(panel.last_result);
            page.set_target(std::make_shared<wing::AirframeTarget>(airframe));
            settle();
            for (const char* code : {"en", "ja", "en"}) {
                switch_to(language, code);
                const QString text = panel.progress_label->text();
                EXPECT_TRUE(text.contains(QString::fromUtf8(name))) << code << ": " << text.toStdString();
                QString rest = text;
                rest.remove(QString::fromUtf8(name));
                EXPECT_EQ(contains_japanese(rest.toStdString()), !is_english()) << code << ": " << text.toStdString();
            }
            panel.run_analysis();
            ASSERT_TRUE(halvane::testing::pump_until([&] { return panel.worker == nullptr; }));
            settle();
            EXPECT_FALSE(contains_japanese(panel.progress_label->text().toStdString()))
                << panel.progress_label->text().toStdString();
        }
    }
}

// The run indicator in the status bar, built while English is on show,
// reads Japanese after a switch.
TEST(OptimisationTexts, TheRunIndicatorFollowsTheLanguage) {
    InstalledLanguage language;
    switch_to(language, "en");
    QMainWindow window;
    auto* indicator = new pilot_ga::StatusIndicator(&window);
    window.show();
    indicator->show();
    settle();
    const QString text = QStringLiteral("停止");
    const QString tip = QStringLiteral("実行中の GA最適化を止めます");
    EXPECT_EQ(indicator->stop_button->text(), halvane::tr(text));
    EXPECT_EQ(indicator->stop_button->toolTip(), halvane::tr(tip));
    switch_to(language, "ja");
    EXPECT_EQ(indicator->stop_button->text(), text);
    EXPECT_EQ(indicator->stop_button->toolTip(), tip);
}

}  // namespace
}  // namespace halvane
