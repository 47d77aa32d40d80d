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
