// The aircraft library panel loading a human-powered airframe whose nose
// propeller carries a stored design: what the load says of that design.
#include <QApplication>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <memory>
#include <numbers>
#include <optional>
#include <string>

#include "aircraft/aircraft_db.h"
#include "aircraft/ui/aircraft_db_view.h"
#include "aircraft/ui/aircraft_view.h"
#include "aircraft_view_test_support.h"
#include "common/data_location.h"
#include "common/language.h"
#include "common/ui/language_manager.h"
#include "propeller/geometry.h"
#include "support/floating_compare.h"
#include "support/log_capture.h"
#include "support/sqlite_by_hand.h"
#include "support/test_support.h"
#include "support/ui/scripted_prompts.h"

using namespace halvane;

namespace {

// An analysis page that takes what it is handed and does nothing with it.
class IdleTab : public DockAnalysisTab {
public:
    explicit IdleTab(QWidget* parent) : widget_(new QLineEdit(parent)) {}
    QWidget* widget() const override { return widget_; }
    void set_overlay_callback(const wing::OverlayCallback&) override {}
    void set_target(const AnalysisTargetPtr&, const QString&, const TargetProgress&) override {}
    void apply_target(const AnalysisTargetPtr&, const QString&, QWidget*, const QString&) override {}

private:
    QLineEdit* widget_;
};

class AircraftPanelPropeller : public ::testing::Test {
protected:
    static void SetUpTestSuite() { halvane::testing::use_temp_tree_icon_dir(); }
    void SetUp() override {
        set_store_folder(dir.path());
        auto idle = [](QWidget* parent) { return std::unique_ptr<DockAnalysisTab>(std::make_unique<IdleTab>(parent)); };
        dock_analysis_factories() = {idle, idle, idle};
    }
    void TearDown() override {
        dock_analysis_factories() = {};
        set_store_folder({});
    }
    halvane::testing::TempDir dir;
    halvane::testing::StatusLog log;
};

}  // namespace

// A human-powered airframe stored with a nose propeller whose design stands
// past the axis at 0.75 R (96.29 deg there, saved before the design dialogs
// refused such a design) loaded into the modelling view without a word,
// under the label of a reversed blade. It is kept as stored, and the status
// line says so with the radius and the angle, in either language, as does
// the log; an airframe whose propeller is sound says nothing of it.
TEST_F(AircraftPanelPropeller, LoadingANosePropellerPastTheAxisSaysSoAndKeepsIt) {
    AircraftLibraryPanel panel;
    halvane::testing::ScriptedPrompts prompts;
    panel.prompts = &prompts;
    auto view = halvane::testing::make_view(aircraft::AircraftKind::Hpa, log);
    QStringList messages;
    panel.status_callback = [&](const QString& text) { messages << LanguageManager::compose(text); };
    panel.set_target(view.get(), "hpa");
    ASSERT_TRUE(view->airframe.has_propeller);
    geometry::PropellerSpec past = geometry::default_propeller_spec();
    geometry::apply_blade_design(past, Eigen::Vector4d(0.1, 0.8, 1.2, 1.6), Eigen::Vector4d(0.05, 0.12, 0.1, 0.02),
                                 Eigen::Vector4d(100.0, 100.0, 96.29, 30.0) * (std::numbers::pi / 180.0));
    ASSERT_LT(past.pitch_mm, 0.0);
    const int64_t id = panel.store().save("reversed", view->airframe, past);
    halvane::testing::LogCapture captured;
    for (const char* language : {"ja", "en"}) {
        SCOPED_TRACE(language);
        set_current_language(language);
        messages.clear();
        panel.refresh(id);
        panel.load_selected();
        set_current_language("ja");
        EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join('\n').toStdString();
        EXPECT_EXACT(view->spec.pitch_mm, past.pitch_mm);  // kept as stored
        ASSERT_FALSE(messages.isEmpty());
        const QString told = messages.back();
        EXPECT_TRUE(told.contains("r = 1.200 m")) << told.toStdString();
        EXPECT_TRUE(told.contains("96.29")) << told.toStdString();
        if (QString(language) == "ja") {
            EXPECT_TRUE(told.startsWith("「reversed」を読み込みました (翼幅 ")) << told.toStdString();
            EXPECT_TRUE(told.contains("90° 以上")) << told.toStdString();
        } else {
            EXPECT_TRUE(told.contains("90° or more")) << told.toStdString();
            EXPECT_FALSE(contains_japanese(told.toStdString())) << told.toStdString();
        }
        const std::string logged = captured.take();
        EXPECT_NE(logged.find("[aircraft_db] reversed: 読み込んだ設計データは基準半径 r = 1.200 m"), std::string::npos)
            << logged;
    }

    panel.refresh(panel.store().save("sound", view->airframe, geometry::default_propeller_spec()));
    messages.clear();
    panel.load_selected();
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_FALSE(messages.back().contains("90° 以上")) << messages.back().toStdString();
    const std::string logged = captured.take();
    EXPECT_EQ(logged.find("[aircraft_db]"), std::string::npos) << logged;
}

// A human-powered row whose nose propeller another program left damaged
// loaded without a word: the view kept the propeller it had (prop_json that
// is no propeller) or took the default's members (254 mm, 2 blades) as if
// stored. The load now says which value it could not use and what the view
// shows instead, in either language; the row stays as stored, and a sound
// propeller, or a glider's view that takes no propeller, says nothing.
TEST_F(AircraftPanelPropeller, ALoadSaysWhichStoredPropellerValueItCouldNotUse) {
    AircraftLibraryPanel panel;
    halvane::testing::ScriptedPrompts prompts;
    panel.prompts = &prompts;
    auto view = halvane::testing::make_view(aircraft::AircraftKind::Hpa, log);
    panel.set_target(view.get(), "hpa");
    ASSERT_TRUE(view->airframe.has_propeller);
    geometry::PropellerSpec before = geometry::default_propeller_spec();
    before.diameter_mm = 300.0;
    before.n_blades = 3;
    before.pitch_mm = 200.0;
    const geometry::PropellerSpec defaults = geometry::default_propeller_spec();
    const int64_t id = panel.store().save("damaged", view->airframe, defaults);
    const struct Case {
        const char* name;
        const char* stored;  // SQL value of prop_json; nullptr: saved with the default propeller
        std::vector<QString> told;  // empty: no warning
        bool kept;                  // the view keeps the propeller it had
        double pitch_mm;            // the view's pitch after the load
    } cases[] = {
        {"text that is no JSON", "'{bad'",
         {QStringLiteral("prop_json が読めるプロペラ諸元ではありません。プロペラは読み込む前のままです")}, true,
         before.pitch_mm},
        {"a number", "42", {QStringLiteral("prop_json が読めるプロペラ諸元ではありません。プロペラは読み込む前のままです")}, true,
         before.pitch_mm},
        {"members that do not fit", R"('{"diameter_mm": "x", "n_blades": 1e9, "pitch_mm": 1500}')",
         {QStringLiteral("プロペラ諸元の diameter_mm"), QStringLiteral("プロペラ諸元の n_blades")}, false, 1500.0},
        {"a sound propeller", nullptr, {}, false, defaults.pitch_mm},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored != nullptr) {
            halvane::testing::write_by_hand(panel.store().path(), std::string("UPDATE aircraft SET prop_json = ") +
                                                                      c.stored + " WHERE id = " + std::to_string(id));
        } else {
            ASSERT_EQ(panel.store().save("damaged", aircraft::human_powered_airframe(), defaults), id);
        }
        const sqlite::Value stored = *panel.store().get(id)->find("prop_json");
        for (const char* language : {"ja", "en"}) {
            SCOPED_TRACE(language);
            view->set_propeller_spec(before);
            prompts.shown.clear();
            set_current_language(language);
            panel.refresh(id);
            panel.load_selected();
            const QStringList shown = prompts.shown;
            set_current_language("ja");
            if (c.told.empty()) {
                EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
            } else {
                ASSERT_EQ(shown.size(), 1) << shown.join('\n').toStdString();
                const QString said = LanguageManager::compose(shown.front());
                if (QString(language) == "ja") {
                    EXPECT_TRUE(said.startsWith(QStringLiteral("使えない値を既定値にしました|「damaged」の次の値は")))
                        << said.toStdString();
                    for (const QString& part : c.told) {
                        EXPECT_TRUE(said.contains(part)) << said.toStdString();
                    }
                } else {
                    std::string english;
                    for (const QString& part : said.split('|')) english += english_form(part.toStdString()) + "|";
                    EXPECT_FALSE(contains_japanese(english)) << english;
                    if (c.kept) {
                        EXPECT_NE(english.find("The propeller stays as it was before the load"), std::string::npos)
                            << english;
                    }
                }
            }
            if (c.kept) {
                EXPECT_NEAR(view->spec.diameter_mm, before.diameter_mm, 1e-9);
                EXPECT_EQ(view->spec.n_blades, before.n_blades);
            } else {
                EXPECT_NEAR(view->spec.diameter_mm, defaults.diameter_mm, 1e-9);
                EXPECT_EQ(view->spec.n_blades, defaults.n_blades);
            }
            EXPECT_NEAR(view->spec.pitch_mm, c.pitch_mm, 1e-9);
            EXPECT_TRUE(*panel.store().get(id)->find("prop_json") == stored);  // left as stored
        }
    }

    // A glider's view takes no nose propeller: the damaged text is not its.
    auto glider = halvane::testing::make_view(aircraft::AircraftKind::Glider, log);
    panel.set_target(glider.get(), "glider");
    const int64_t glider_id = panel.store().save("glider with text", glider->airframe);
    halvane::testing::write_by_hand(panel.store().path(),
                                    "UPDATE aircraft SET prop_json = '{bad' WHERE id = " + std::to_string(glider_id));
    prompts.shown.clear();
    panel.refresh(glider_id);
    panel.load_selected();
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join('\n').toStdString();
}
