// The catalogue window with a designed airfoil on its inverse-design page:
// ending the window asks before a design that is neither registered nor
// written to a file goes, and honours the answer; a kept design, a method
// switch and another airfoil shown ask nothing. Without an engine chosen the
// engine panel offers nothing to run and the run commands say so.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "airfoil/database.h"
#include "airfoil/naca_coordinates.h"
#include "airfoil/ui/airfoil_database_main.h"
#include "airfoil/ui/catalogue_panels.h"
#include "airfoil/ui/inverse_design_page.h"
#include "common/language.h"
#include "common/ui/language_manager.h"
#include "support/test_support.h"
#include "support/ui/inverse_design_widget_access.h"
#include "support/ui/scripted_prompts.h"

namespace halvane::airfoil_database_main {
namespace {

using inverse_design_view::InverseDesignWidget;
using inverse_design_view::InverseDesignWidgetAccess;
using halvane::testing::ScriptedPrompts;

const QString QUESTION = QStringLiteral(
    "終了の確認|逆翼型設計で計算した翼型をまだ保存していません。\n終了する前に翼型データベースへ登録しますか?\n"
    "「はい」で登録して終了します。「いいえ」では登録せずに終了します。「キャンセル」では終了しません。");
const QString REGISTERED = QStringLiteral("DB登録|逆設計翼型を翼型データベースへ登録しました。");

lighthill_design::DesignResult lighthill_run() {
    return lighthill_design::run_design(Json{
        {"harmonics", Json::array({Json::array({2, -0.1, 0.0}), Json::array({3, 0.0, -0.025}),
                                   Json::array({4, 0.015, 0.0})})},
        {"n_grid", 720},
        {"enforce_closure", false},
        {"alpha_deg", 5.0},
        {"alpha_start", -4.0},
        {"alpha_end", 12.0},
        {"alpha_step", 2.0}});
}

// A catalogue window whose design page and window both answer through
// `prompts`.
class UnsavedDesign : public ::testing::Test {
protected:
    UnsavedDesign() {
        database::initialize(db);
        database::set_auto_repair(db, false);
        previous_ = set_inverse_design_factory(
            [this](const std::filesystem::path& path) { return new InverseDesignWidget(path, nullptr, &prompts); });
    }
    ~UnsavedDesign() override { set_inverse_design_factory(std::move(previous_)); }

    std::unique_ptr<MainWindow> window() {
        auto w = std::make_unique<MainWindow>(db);
        w->prompts = &prompts;
        w->show();
        return w;
    }
    static InverseDesignWidget& page(MainWindow& w) {
        auto* design = qobject_cast<InverseDesignWidget*>(w.inverse_design);
        EXPECT_NE(design, nullptr);
        return *design;
    }
    static void design(MainWindow& w) {
        InverseDesignWidgetAccess::show_lighthill(page(w), lighthill_run());
        page(w).filename->setText(QStringLiteral("designed.dat"));
    }
    size_t stored() const { return database::all_airfoils(db).size(); }

    halvane::testing::TempDir dir;
    std::filesystem::path db = dir / "airfoils.sqlite3";
    ScriptedPrompts prompts;

private:
    InverseDesignFactory previous_;
};

QAction* quit_action(MainWindow& w) {
    for (QAction* a : w.findChildren<QAction*>()) {
        if (a->text() == QStringLiteral("終了")) return a;
    }
    return nullptr;
}

// Each way of ending the window, each answer: Cancel keeps the window and
// the design, No ends it and stores nothing, Yes registers the design first.
TEST_F(UnsavedDesign, EndingTheWindowAsksAndHonoursTheAnswer) {
    const std::vector<std::pair<const char*, std::function<void(MainWindow&)>>> ways = {
        {"close", [](MainWindow& w) { w.close(); }},
        {"終了 (Ctrl+Q)", [](MainWindow& w) { quit_action(w)->trigger(); }},
    };
    for (const auto& [name, end] : ways) {
        SCOPED_TRACE(name);
        const auto w = window();
        design(*w);
        const Eigen::MatrixX2d designed = page(*w).coordinates;
        const size_t before = stored();

        prompts.shown.clear();
        prompts.answers = {QMessageBox::Cancel};
        end(*w);
        EXPECT_TRUE(w->isVisible()) << "kept open";
        EXPECT_EQ(prompts.shown, QStringList{QUESTION});
        EXPECT_TRUE(page(*w).holds_unsaved_design());
        EXPECT_TRUE(page(*w).coordinates.isApprox(designed));
        EXPECT_TRUE(page(*w).save_db->isEnabled());
        EXPECT_EQ(stored(), before);

        prompts.answers = {QMessageBox::No};
        end(*w);
        EXPECT_FALSE(w->isVisible()) << "discarded";
        EXPECT_EQ(prompts.shown.size(), 2);
        EXPECT_EQ(stored(), before);
    }

    // Yes: registered, then closed.
    const auto w = window();
    design(*w);
    prompts.shown.clear();
    prompts.answers = {QMessageBox::Yes};
    EXPECT_TRUE(w->close());
    EXPECT_EQ(prompts.shown, (QStringList{QUESTION, REGISTERED}));
    const auto listed = database::all_airfoils(db);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].filename, "designed.dat");
}

// Yes with a registration the catalogue refuses (its file name is taken):
// the refusal is told and the window stays with the design.
TEST_F(UnsavedDesign, ARefusedRegistrationKeepsTheWindow) {
    database::save_airfoil(db, "NACA 2412", "designed.dat", halvane::testing::naca4(2, 4, 12, 30), "test");
    const auto w = window();
    design(*w);
    prompts.answers = {QMessageBox::Yes};
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(prompts.shown,
              (QStringList{QUESTION, QStringLiteral("DB登録|同じファイル名がすでに登録されています: ") +
                                         LanguageManager::user_part(QStringLiteral("designed.dat"))}));
    EXPECT_TRUE(page(*w).holds_unsaved_design());
    EXPECT_EQ(database::all_airfoils(db).size(), 1u);
    prompts.answers = {QMessageBox::No};
    EXPECT_TRUE(w->close());
}

// Nothing designed, a registered design and one written to a file close
// unasked; switching the method or showing another airfoil keeps the design
// and asks nothing, and the next design is unsaved again.
TEST_F(UnsavedDesign, AKeptDesignClosesWithoutAQuestion) {
    const int64_t shown = database::save_airfoil(db, "NACA 2412", "naca2412.dat",
                                                 halvane::testing::naca4(2, 4, 12, 30), "test");
    {
        const auto w = window();
        EXPECT_TRUE(w->close());
        EXPECT_TRUE(prompts.shown.isEmpty());
    }
    {
        const auto w = window();
        design(*w);
        page(*w).save_db->click();
        EXPECT_EQ(prompts.shown, QStringList{REGISTERED});
        EXPECT_TRUE(w->close());
        EXPECT_EQ(prompts.shown.size(), 1);
    }
    prompts.shown.clear();
    {
        const auto w = window();
        design(*w);
        const auto file = dir / "kept.dat";
        prompts.paths = {QString::fromStdString(file.string())};
        page(*w).save_dat->click();
        ASSERT_TRUE(std::filesystem::exists(file));
        EXPECT_TRUE(w->close());
        EXPECT_EQ(prompts.shown.size(), 1);  // the file question only
    }
    prompts.shown.clear();
    const auto w = window();
    design(*w);
    QComboBox* methods = w->inverse_design->method_combo();
    methods->setCurrentIndex(methods->findData(QString::fromLatin1(METHOD_SATO_JP)));
    const auto row = w->results_model->row_of(shown);
    ASSERT_TRUE(row);
    w->results->selectRow(*row);
    ASSERT_EQ(w->current_id, std::optional<int64_t>(shown));
    EXPECT_TRUE(prompts.shown.isEmpty());
    EXPECT_TRUE(page(*w).holds_unsaved_design());
    page(*w).filename->setText(QStringLiteral("second.dat"));
    page(*w).save_db->click();
    EXPECT_EQ(prompts.shown, QStringList{REGISTERED});
    EXPECT_FALSE(page(*w).holds_unsaved_design());
    design(*w);  // a new design replaces the stored one on the page
    prompts.shown.clear();
    prompts.answers = {QMessageBox::Cancel};
    EXPECT_FALSE(w->close());
    EXPECT_EQ(prompts.shown, QStringList{QUESTION});
    prompts.answers = {QMessageBox::No};
    EXPECT_TRUE(w->close());
}

// With no engine chosen the panel shows a plain state with nothing to run,
// and the run commands say what is missing instead of failing.
TEST_F(UnsavedDesign, NoEngineChosenOffersNothingToRun) {
    database::save_airfoil(db, "NACA 2412", "naca2412.dat", halvane::testing::naca4(2, 4, 12, 30), "test");
    const auto w = window();
    w->results->selectRow(0);
    ASSERT_TRUE(w->current_row);
    w->solver_panel->combo->setCurrentIndex(-1);
    EXPECT_EQ(w->solver_panel->solver(), nullptr);
    EXPECT_EQ(w->solver_panel->status->text(), QStringLiteral("○ 解析エンジンが選ばれていません"));
    EXPECT_FALSE(w->solver_panel->single->isEnabled());
    EXPECT_FALSE(w->solver_panel->batch->isEnabled());
    w->run_button->click();
    w->batch_action->trigger();
    const QString told = QStringLiteral("解析エンジン|解析エンジンを選択してください。");
    EXPECT_EQ(prompts.shown, (QStringList{told, told}));
    EXPECT_TRUE(w->run_button->isEnabled());

    w->solver_panel->combo->setCurrentIndex(0);  // an engine again: the panel offers it
    EXPECT_TRUE(w->solver_panel->single->isEnabled());
    EXPECT_NE(w->solver_panel->solver(), nullptr);
}

// The new texts read whole in English.
TEST(UnsavedDesignTexts, ReadInEnglish) {
    const std::vector<std::pair<QString, std::string>> cases = {
        {QUESTION.section('|', 1),
         "The airfoil designed on the inverse-design page has not been saved yet.\n"
         "Register it in the airfoil database before quitting?\n"
         "Yes registers it and quits. No quits without registering it. Cancel does not quit."},
        {QStringLiteral("○ 解析エンジンが選ばれていません"), "○ No analysis engine is chosen"},
        {QStringLiteral("解析エンジンを選択してください。"), "Please select an analysis engine."},
    };
    for (const auto& [japanese, english] : cases) EXPECT_EQ(english_form(japanese.toStdString()), english);
}

}  // namespace
}  // namespace halvane::airfoil_database_main
