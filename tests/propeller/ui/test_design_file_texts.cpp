// The design and analysis windows' file failures, told in English, keep the
// chosen path as the user's folders have it: Larrabee's CAD sections (whose
// failure names either the airfoil file read or the file written), Moriya's
// result CSV and the rotor analysis's distribution CSV, in a folder whose
// name the translation would otherwise touch ("保存" and "翼型" are words of
// the English table, "%1" a placeholder).
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "common/language.h"
#include "common/ui/language_manager.h"
#include "common/ui/qt_tr.h"
#include "propeller/ui/design_support.h"
#include "propeller/ui/design_test_support.h"
#include "propeller/ui/larrabee_dialog.h"
#include "propeller/ui/moriya_propeller_dialog.h"
#include "propeller/ui/rotor_lmt_dialog.h"
#include "support/test_support.h"
#include "support/ui/installed_language.h"

namespace halvane {
namespace {

namespace fs = std::filesystem;
using testing::FakeDesignPrompts;
using testing::FakeDesignTarget;

// Clicks the button whose caption is `text` in the language on show.
void click(QWidget& parent, const QString& text) {
    for (QPushButton* b : parent.findChildren<QPushButton*>())
        if (b->text() == halvane::tr(text)) return b->click();
    ADD_FAILURE() << "no button " << text.toStdString();
}

void write_text(const fs::path& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
}

QString q(const fs::path& path) { return QString::fromStdString(path.string()); }

// Larrabee's default design for a human-powered aircraft's propeller, its CAD
// sections saved.
void save_larrabee_cad(FakeDesignPrompts& prompts) {
    auto target = std::make_unique<FakeDesignTarget>();
    target->the_spec.diameter_mm = 3200.0;
    target->the_spec.hub_radius_mm = 100.0;
    target->the_rpm = 120.0;
    LarrabeeDialog d(std::move(target), nullptr, &prompts);
    d.show();
    click(d, QStringLiteral("既定値 (Larrabee_input)"));
    d.calculate();
    ASSERT_TRUE(d.result()) << prompts.shown.join("\n").toStdString();
    d.btn_save_cad->click();
}

TEST(DesignFileTexts, TheChosenPathInAFailureIsShownAsTypedInEnglish) {
    testing::InstalledLanguage language;
    language.manager->set_language("en", false);
    testing::TempDir dir;
    const fs::path folder = dir / "保存:%1";
    fs::create_directory(folder);
    write_text(folder / "diamond.dat", "DIAMOND\n1.0 0.0\n0.5 0.05\n0.0 0.0\n0.5 -0.05\n1.0 0.0\n");
    write_text(folder / "翼型.dat", "nothing here\n");
    // In a folder that is not there, which the failure names.
    const fs::path missing = folder / "翼型";
    const fs::path unwritable = missing / "out.csv";

    // Each window, shown with a result, saves through `prompts` (answered
    // with the chosen paths) when `save` runs.
    struct Case {
        const char* name;
        // The fixed words the text starts with.
        const char* opening;
        QStringList chosen;
        // The path the failure names.
        fs::path named;
        std::function<void(FakeDesignPrompts& prompts)> save;
    };
    const Case cases[] = {
        {"Larrabee's CAD sections, the airfoil unreadable", "Could not read the airfoil data: ",
         {q(folder / "翼型.dat"), q(folder / "cad.csv")}, folder / "翼型.dat",
         save_larrabee_cad},
        {"Larrabee's CAD sections, the target unwritable", "The folder to save in does not exist: ",
         {q(folder / "diamond.dat"), q(unwritable)}, missing,
         save_larrabee_cad},
        {"Moriya's result CSV", "Could not save.\nThe folder to save in does not exist: ", {q(unwritable)}, missing,
         [](FakeDesignPrompts& prompts) {
             MoriyaPropellerDialog d(std::make_unique<FakeDesignTarget>(), nullptr, &prompts);
             d.show();
             auto* runner = d.findChild<DesignRunner*>();
             ASSERT_NE(runner, nullptr);
             QSignalSpy finished(runner, &DesignRunner::finished);
             d.calculate();
             ASSERT_TRUE(finished.wait(120000));
             ASSERT_TRUE(d.result()) << prompts.shown.join("\n").toStdString();
             d.csv_button->click();
         }},
        {"the rotor analysis's distribution CSV", "Could not save.\nThe folder to save in does not exist: ",
         {q(unwritable)}, missing,
         [](FakeDesignPrompts& prompts) {
             RotorLMTDialog d(std::make_unique<FakeDesignTarget>(), nullptr, &prompts);
             d.show();
             click(d, QStringLiteral("TR-657 の例題条件を入れる"));
             d.calculate();
             ASSERT_TRUE(d.dist()) << prompts.shown.join("\n").toStdString();
             d.btn_csv->click();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDesignPrompts prompts;
        for (const QString& path : c.chosen) prompts.paths.push_back(path);
        c.save(prompts);
        ASSERT_FALSE(prompts.shown.isEmpty());
        const QString text = LanguageManager::compose(prompts.shown.back().section(QLatin1Char('|'), 1));
        const QString path = q(c.named);
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.opening) + path)) << text.toStdString();
        // Everything but the path is in English.
        EXPECT_FALSE(contains_japanese(QString(text).remove(path).toStdString())) << text.toStdString();
    }
    EXPECT_FALSE(fs::exists(folder / "cad.csv"));
}

// A design window's apply or file write that runs out of memory is told in
// the user's words in either language, not as the library's "std::bad_alloc".
TEST(DesignFileTexts, AFailedAllocationIsToldInTheUsersWords) {
    testing::InstalledLanguage language;
    const std::pair<const char*, const char*> cases[] = {{"ja", "メモリが足りません"}, {"en", "Out of memory"}};
    for (const auto& [code, expected] : cases) {
        SCOPED_TRACE(code);
        language.manager->set_language(QString::fromLatin1(code), false);
        FakeDesignPrompts prompts;
        EXPECT_FALSE(guarded_action(prompts, nullptr, QStringLiteral("出力できません"), [] { throw std::bad_alloc(); },
                                    {QStringLiteral("/tmp/out.csv")}));
        ASSERT_EQ(prompts.shown.size(), 1);
        EXPECT_EQ(LanguageManager::compose(prompts.shown.back().section(QLatin1Char('|'), 1)).toStdString(),
                  expected);
    }
}

}  // namespace
}  // namespace halvane
