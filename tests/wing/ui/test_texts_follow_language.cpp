// Texts that the wing analysis pages write on their own follow a change of
// language made while they are on screen, both ways.
#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "aircraft/aircraft_spec.h"
#include "common/language.h"
#include "common/ui/qt_tr.h"
#include "support/ui/event_wait.h"
#include "support/ui/installed_language.h"
#include "wing/ui/lifting_line_view.h"
#include "wing/ui/span_loading_host.h"
#include "wing/ui/span_loading_methods.h"

namespace halvane::wing {
namespace {

using halvane::testing::InstalledLanguage;
using halvane::testing::settle;

void switch_to(InstalledLanguage& language, const char* code) {
    language.manager->set_language(QString::fromLatin1(code), false);
    settle();
}

// A page with an airframe line, and the way to give it a target.
struct Page {
    const char* name;
    std::function<std::unique_ptr<QWidget>()> make;
    std::function<QLabel*(QWidget*)> line;
    std::function<void(QWidget*, TargetPtr)> target;
};

// The airframe line written in either language reads in the language on
// show after a switch; the airframe's name stays as the user typed it.
TEST(WingPageTexts, TheAirframeLineFollowsTheLanguage) {
    InstalledLanguage language;
    const Page pages[] = {
        {"lifting line", [] { return std::make_unique<LiftingLinePanel>(); },
         [](QWidget* w) { return static_cast<LiftingLinePanel*>(w)->airframe_label; },
         [](QWidget* w, TargetPtr t) { static_cast<LiftingLinePanel*>(w)->set_target(std::move(t)); }},
        {"span loading", [] { return std::make_unique<span_loading_host::HostedTab>(SPAN_LOADING_METHOD_KEYS.front()); },
         [](QWidget* w) { return static_cast<SpanLoadingTab*>(w)->airframe_label; },
         [](QWidget* w, TargetPtr t) { static_cast<SpanLoadingTab*>(w)->set_target(std::move(t)); }},
    };
    aircraft::AircraftSpec airframe = aircraft::glider_airframe();
    airframe.label = "練習機";  // a word of the tables: typed, it is a name
    for (const Page& page : pages) {
        SCOPED_TRACE(page.name);
        switch_to(language, "ja");
        std::unique_ptr<QWidget> widget = page.make();
        QLabel* line = page.line(widget.get());
        widget->show();
        page.target(widget.get(), span_loading_host::target_of(airframe));
        settle();
        const QString japanese = line->text();
        ASSERT_TRUE(japanese.startsWith(QStringLiteral("練習機  b="))) << japanese.toStdString();

        switch_to(language, "en");
        EXPECT_TRUE(line->text().startsWith(QStringLiteral("練習機"))) << line->text().toStdString();
        page.target(widget.get(), nullptr);
        settle();
        const QString none_english = line->text();
        EXPECT_EQ(none_english, halvane::tr(QStringLiteral("機体未選択")));
        switch_to(language, "ja");
        EXPECT_EQ(line->text(), QStringLiteral("機体未選択"));

        switch_to(language, "en");
        page.target(widget.get(), span_loading_host::target_of(airframe));
        settle();
        switch_to(language, "ja");
        EXPECT_EQ(line->text(), japanese);
        page.target(widget.get(), nullptr);
    }
}

}  // namespace
}  // namespace halvane::wing
