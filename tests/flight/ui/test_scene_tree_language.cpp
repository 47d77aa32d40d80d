// The simulator's scene tree across a change of language: its rows are
// re-texted in place (check states, selection and expansion kept), and only a
// check box that changed reaches the view — a new text does not ask for a
// platform or a layout, which would build the scene again and reset the flight.
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "aircraft/aircraft_spec.h"
#include "common/language.h"
#include "common/number_text.h"
#include "common/ui/language_manager.h"
#include "flight/sim_view_test_support.h"
#include "support/ui/flight_sim_widget_access.h"
#include "support/ui/installed_language.h"

namespace halvane::flight {
namespace {

using SimAccess = FlightSimWidgetTestAccess;

QTreeWidgetItem* row_of(SceneTreeWidget& tree, const QString& key) {
    for (QTreeWidgetItemIterator it(&tree); *it; ++it) {
        if ((*it)->data(0, Qt::UserRole).toString() == key) return *it;
    }
    return nullptr;
}

std::string text_of(const QTreeWidgetItem* item) { return item->text(0).toStdString(); }

class SceneTreeLanguage : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::use_temp_tree_icon_dir(); }

    // The view on screen, as in the application: the language manager
    // treats what is shown.
    void open_view() {
        view = std::make_unique<FlightSimWidget>();
        view->resize(1280, 800);
        view->show();
        ASSERT_TRUE(view->scene_tree->isVisible());
    }
    SceneTreeWidget& tree() { return *view->scene_tree; }

    // The Japanese text of every row that the tree writes from fixed texts
    // and the scene's own labels.
    std::map<QTreeWidgetItem*, std::string> japanese_rows() {
        std::map<QTreeWidgetItem*, std::string> rows;
        QTreeWidgetItem* root = tree().topLevelItem(0);
        rows[root] = "湖畔水泳場_滑空競技場 (高台 " + format_fixed(view->cfg().deck_height_m(), 1) + " m)";
        rows[root->child(0)] = "自然環境";
        rows[root->child(1)] = "構造物";
        rows[root->child(2)] = "競技設備";
        const std::map<QString, std::string> fixed{
            {"sky", "空"},
            {"water", "湖面 (湖畔沖)"},
            {"track", "飛行経路1 (赤い線)"},
            {"track_drops", "飛行経路2 (湖面への垂線)"},
            {"optimized_track", "最適化経路 (オレンジ線)"},
            {"platform_merivon", "第2形態: 大会規約のプラットホーム (12x20 m・扇形の前縁)"},
            {"platform_merivon3", "第4形態: 第3形態と同じ意匠・飛び込み台を青にしたもの"},
        };
        for (const auto& [key, text] : fixed) rows[row_of(tree(), key)] = text;
        for (const char* part : {"terrain", "trees", "pier", "pier_rails", "velmar_bridge"})
            rows[row_of(tree(), QString::fromLatin1(part))] = view->parts.at(part).label;
        return rows;
    }

    std::map<QString, Qt::CheckState> check_states() {
        std::map<QString, Qt::CheckState> states;
        for (QTreeWidgetItemIterator it(&tree()); *it; ++it) {
            const QString key = (*it)->data(0, Qt::UserRole).toString();
            if (!key.isEmpty()) states[key] = (*it)->checkState(0);
        }
        return states;
    }

    halvane::testing::InstalledLanguage language;
    std::unique_ptr<FlightSimWidget> view;
};

TEST_F(SceneTreeLanguage, RowsFollowASwitchInPlace) {
    language.manager->set_language(QStringLiteral("en"), false);
    open_view();
    const std::map<QTreeWidgetItem*, std::string> rows = japanese_rows();
    for (const auto& [item, japanese] : rows) {
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(text_of(item), english_form(japanese));
    }
    // What the user did with the tree: a part hidden, a row selected, a
    // group folded.
    row_of(tree(), QStringLiteral("trees"))->setCheckState(0, Qt::Unchecked);
    ASSERT_FALSE(view->parts.at("trees").visible);
    tree().setCurrentItem(row_of(tree(), QStringLiteral("pier")));
    QTreeWidgetItem* nature = tree().topLevelItem(0)->child(0);
    nature->setExpanded(false);
    const std::map<QString, Qt::CheckState> states = check_states();

    for (const char* code : {"ja", "en"}) {
        SCOPED_TRACE(code);
        language.manager->set_language(QString::fromLatin1(code), false);
        for (const auto& [item, japanese] : rows) {
            EXPECT_EQ(text_of(item), is_english() ? english_form(japanese) : japanese);
        }
        EXPECT_EQ(check_states(), states);
        ASSERT_NE(tree().currentItem(), nullptr);
        EXPECT_EQ(tree().currentItem()->data(0, Qt::UserRole).toString(), QStringLiteral("pier"));
        EXPECT_FALSE(nature->isExpanded());
        EXPECT_TRUE(tree().topLevelItem(0)->child(1)->isExpanded());
        EXPECT_FALSE(view->parts.at("trees").visible);
        EXPECT_FALSE(SimAccess::pending_platform(*view).has_value());
    }

    // The check boxes still work after the switches.
    language.manager->set_language(QStringLiteral("ja"), false);
    row_of(tree(), QStringLiteral("trees"))->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(view->parts.at("trees").visible);
    row_of(tree(), QStringLiteral("trees"))->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(view->parts.at("trees").visible);
    row_of(tree(), QStringLiteral("platform_merivon2"))->setCheckState(0, Qt::Checked);
    EXPECT_EQ(SimAccess::pending_platform(*view), "merivon2");
}

// The glider row names the airframe on screen: a name that the user typed
// stays as typed in English, even one made of words the tables hold, while
// the fixed words around it ("機体", "翼幅") are translated; a name that the
// program stored itself is its own wording and is translated.
TEST_F(SceneTreeLanguage, TheGliderRowKeepsTheAirframeNameAsTyped) {
    open_view();
    struct Case {
        const char* name;
        bool typed;
    };
    const Case cases[] = {
        {"練習機", true},       // a word of the tables
        {"主翼テスト", true},   // a word of the tables and a katakana word
        {"機体", true},         // a word of the row's own fixed text
        {"練習機 22 m", false}, // a stored example's name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        language.manager->set_language(QStringLiteral("ja"), false);
        aircraft::AircraftSpec airframe = aircraft::glider_airframe();
        airframe.label = c.name;
        view->set_aircraft("glider", std::nullopt, airframe);
        tree().rebuild();
        QTreeWidgetItem* glider = row_of(tree(), QStringLiteral("glider"));
        ASSERT_NE(glider, nullptr);
        const std::string japanese = view->glider_part.label;
        ASSERT_NE(japanese.find(c.name), std::string::npos);
        EXPECT_EQ(text_of(glider), japanese);

        // Switched in place, and built again in English.
        for (bool rebuilt : {false, true}) {
            SCOPED_TRACE(rebuilt ? "rebuilt" : "switched");
            language.manager->set_language(QStringLiteral("en"), false);
            if (rebuilt) tree().rebuild();
            glider = row_of(tree(), QStringLiteral("glider"));
            const QString shown = glider->text(0);
            if (c.typed) {
                EXPECT_TRUE(shown.contains(QString::fromUtf8(c.name))) << shown.toStdString();
                QString rest = shown;
                rest.remove(QString::fromUtf8(c.name));
                EXPECT_FALSE(contains_japanese(rest.toStdString())) << shown.toStdString();
            } else {
                EXPECT_EQ(shown.toStdString(), english_form(japanese));
            }
            language.manager->set_language(QStringLiteral("ja"), false);
            EXPECT_EQ(text_of(row_of(tree(), QStringLiteral("glider"))), japanese);
        }
    }
}

// The user's platform (the third form) on screen: an unticked platform row
// that reached the view would ask for the default platform, and the unticked
// layout row for the compact layout.
class SceneTreeOnAChosenPlatform : public SceneTreeLanguage {
protected:
    void SetUp() override {
        open_view();
        view->set_platform_style("merivon2");
        ASSERT_TRUE(view->take_built_scene(true));
        ASSERT_EQ(row_of(tree(), QStringLiteral("platform_merivon2"))->checkState(0), Qt::Checked);
        ASSERT_EQ(row_of(tree(), QStringLiteral("platform_merivon"))->checkState(0), Qt::Unchecked);
        ASSERT_FALSE(SimAccess::pending_platform(*view).has_value());
    }
};

TEST_F(SceneTreeOnAChosenPlatform, ALanguageSwitchDoesNotReachTheView) {
    for (const char* code : {"en", "ja", "en"}) {
        SCOPED_TRACE(code);
        language.manager->set_language(QString::fromLatin1(code), false);
        EXPECT_FALSE(SimAccess::pending_platform(*view).has_value()) << *SimAccess::pending_platform(*view);
        EXPECT_EQ(view->cfg().platform_style(), "merivon2");
        EXPECT_EQ(row_of(tree(), QStringLiteral("platform_merivon2"))->checkState(0), Qt::Checked);
    }
    // The next frames (a layout, then a platform request would each take
    // one) keep the user's platform.
    for (int frame = 0; frame < 2; ++frame) view->tick(SimAccess::last_time(*view) + 0.016);
    EXPECT_EQ(view->cfg().platform_style(), "merivon2");
}

TEST_F(SceneTreeOnAChosenPlatform, OnlyAChangedCheckBoxReachesTheView) {
    // Item changes with the signals live that leave the check box as it is.
    QTreeWidgetItem* second_form = row_of(tree(), QStringLiteral("platform_merivon"));
    second_form->setText(0, QStringLiteral("第2形態"));
    second_form->setToolTip(0, QStringLiteral("規約のプラットホーム"));
    row_of(tree(), QStringLiteral("platform_merivon2"))->setText(0, QStringLiteral("第3形態"));
    EXPECT_FALSE(SimAccess::pending_platform(*view).has_value()) << *SimAccess::pending_platform(*view);
    // Ticking, then unticking, still asks.
    second_form->setCheckState(0, Qt::Checked);
    EXPECT_EQ(SimAccess::pending_platform(*view), "merivon");
    second_form->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(SimAccess::pending_platform(*view), "default");
}

}  // namespace
}  // namespace halvane::flight
