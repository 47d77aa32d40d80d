// Texts that the wing analysis pages write on their own follow a change of
// language made while they are on screen, both ways.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "aircraft/aircraft_kinds.h"
#include "aircraft/aircraft_spec.h"
#include "common/language.h"
#include "common/ui/qt_tr.h"
#include "support/ui/event_wait.h"
#include "support/ui/installed_language.h"
#include "wing/ui/analysis_target.h"
#include "wing/ui/analysis_window_helpers.h"
#include "wing/ui/lifting_line_view.h"
#include "wing/ui/local_circulation_panel.h"
#include "wing/ui/span_loading_host.h"
#include "wing/ui/span_loading_methods.h"
#include "wing/ui/wing_analysis_dialog.h"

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


// A result page with nothing but its result text.
class ResultPage : public QWidget, public AnalysisPanel {
public:
    ResultPage() {
        result->setReadOnly(true);
        (new QVBoxLayout(this))->addWidget(result);
    }
    AnalysisPanelMembers analysis_members() override { return {result, nullptr, {}, {}, nullptr}; }
    QPlainTextEdit* result = new QPlainTextEdit(this);
};

// A text that names the airframe and what the window shows it on.
struct Named {
    const char* name;
    std::function<std::unique_ptr<QWidget>(const TargetPtr&)> make;
    std::function<QString(QWidget*)> text;
};

// The windows that name the airframe being analysed show its name as the
// user typed it in English (also a word of the tables), the fixed words
// around it translated, whichever language they opened in and after later
// switches both ways.
TEST(WingPageTexts, TheAirframesNameStaysAsTyped) {
    InstalledLanguage language;
    aircraft::set_stored_aircraft_source([](const std::string&) { return std::vector<aircraft::StoredAircraft>{}; });
    const Named windows[] = {
        {"main wing window title",
         [](const TargetPtr& t) { return std::make_unique<WingAnalysisDialog>(t); },
         [](QWidget* w) { return w->windowTitle(); }},
        {"main wing report",
         [](const TargetPtr& t) {
             auto dialog = std::make_unique<WingAnalysisDialog>(t);
             dialog->btn_run->click();
             return dialog;
         },
         [](QWidget* w) { return static_cast<WingAnalysisDialog*>(w)->text->toPlainText().section(QLatin1Char('\n'), 0, 2); }},
        {"local circulation airframe",
         [](const TargetPtr& t) {
             auto panel = std::make_unique<LocalCirculationPanel>();
             panel->set_target(t);
             return panel;
         },
         [](QWidget* w) { return static_cast<LocalCirculationPanel*>(w)->aircraft_info->text(); }},
        {"result text told of the new airframe",
         [](const TargetPtr& t) {
             auto page = std::make_unique<ResultPage>();
             page->result->setPlainText(QStringLiteral("計算結果"));
             clear_analysis_results(*page, target_changed_marked(t.get()));
             return page;
         },
         [](QWidget* w) { return static_cast<ResultPage*>(w)->result->toPlainText(); }},
    };
    for (const Named& window : windows) {
        for (const char* name : {"練習機", "主翼テスト"}) {
            aircraft::AircraftSpec airframe = aircraft::glider_airframe();
            airframe.label = name;
            const TargetPtr target = std::make_shared<AirframeTarget>(airframe);
            for (const char* first : {"ja", "en"}) {
                SCOPED_TRACE(std::string(window.name) + " " + name + " " + first);
                switch_to(language, first);
                std::unique_ptr<QWidget> widget = window.make(target);
                widget->show();
                settle();
                for (const char* code : {"en", "ja", "en"}) {
                    switch_to(language, code);
                    const QString text = window.text(widget.get());
                    EXPECT_TRUE(text.contains(QString::fromUtf8(name))) << code << ": " << text.toStdString();
                    QString rest = text;
                    rest.remove(QString::fromUtf8(name));
                    EXPECT_EQ(contains_japanese(rest.toStdString()), !is_english()) << code << ": " << text.toStdString();
                }
            }
        }
    }
    aircraft::set_stored_aircraft_source(nullptr);
}

// The note of a new airframe holds until the next result, which is
// translated as any result is and is left as written by later switches.
TEST(WingPageTexts, TheResultAfterTheNewAirframesNoteIsTranslated) {
    InstalledLanguage language;
    aircraft::AircraftSpec airframe = aircraft::glider_airframe();
    airframe.label = "練習機";
    const auto target = std::make_shared<AirframeTarget>(airframe);
    const QString result = QStringLiteral("解析する機体が変わりました。もう一度計算してください。");
    for (const char* first : {"ja", "en"}) {
        SCOPED_TRACE(first);
        switch_to(language, first);
        ResultPage page;
        page.result->setPlainText(QStringLiteral("計算結果"));
        page.show();
        settle();
        clear_analysis_results(page, target_changed_marked(target.get()));
        settle();
        EXPECT_TRUE(page.result->toPlainText().contains(QStringLiteral("練習機")))
            << page.result->toPlainText().toStdString();
        page.result->setPlainText(result);
        settle();
        EXPECT_EQ(page.result->toPlainText(), halvane::tr(result));
        for (const char* code : {"en", "ja", "en"}) {
            switch_to(language, code);
            EXPECT_EQ(page.result->toPlainText(), is_english() ? halvane::tr(result) : result) << code;
        }
    }
}

}  // namespace
}  // namespace halvane::wing
