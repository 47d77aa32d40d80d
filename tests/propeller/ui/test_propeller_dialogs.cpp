// The specification and rotation dialogs, the blade-count dialog and the
// propeller menu, run through the view's commands.
#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QMessageBox>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

#include "propeller/ui/propeller_dialogs.h"
#include "common/errors.h"
#include "common/language.h"
#include "common/ui/language_manager.h"
#include "propeller/propeller_fields.h"
#include "propeller/ui/view_test_support.h"
#include "support/ui/closing_asks.h"
#include "support/ui/scripted_prompts.h"
#include "support/ui/refusal_text.h"
#include "support/ui/typing.h"

namespace halvane {
namespace {

using testing::StatusLog;
using testing::when_modal_opens;
using testing::Focus;
using testing::select_and_type;
using testing::type_over;

const std::vector<std::string> kFields = {
    "n_blades",       "diameter_mm",    "pitch_mm",      "hub_radius_mm", "spinner_len_mm", "backplate_len_mm",
    "root_chord_mm",  "max_chord_mm",   "tip_chord_mm",  "thickness_root", "thickness_tip", "camber_root",
    "camber_tip",     "rake_deg",       "skew_deg",      "pitch_offset_deg"};

TEST(PropellerDialog, DefaultSpecSummary) {
    PropellerDialog dialog(geometry::default_propeller_spec());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("プロペラ諸元を編集"));
    EXPECT_EQ(dialog.info_label->text(),
              QStringLiteral("= 10.0 x 5.0 inch   P/D = 0.50   ピッチ角: 根元 59.3° → 翼端 9.0°"));
    EXPECT_EQ(dialog.values().keys(), kFields);
    EXPECT_TRUE(dialog.changed_values().empty());
    EXPECT_EQ(dialog.info_label->styleSheet(), QStringLiteral("color: #445; padding: 2px;"));

    PropellerDialog nose(geometry::default_propeller_spec(), nullptr, QStringLiteral("機首プロペラの諸元を編集"));
    EXPECT_EQ(nose.windowTitle(), QStringLiteral("機首プロペラの諸元を編集"));
}

// In English the summary's three items stand apart as in Japanese ("= 10.0 x
// 5.0 inch P/D = 0.50 Pitch Angle: ..." ran together before), and follow a
// change of the inputs and of the language.
TEST(PropellerDialog, TheSummaryKeepsItsGapsInEnglish) {
    set_current_language(LANG_JA);
    auto manager = std::make_unique<LanguageManager>(qApp);
    manager->set_language("en", false);
    PropellerDialog dialog(geometry::default_propeller_spec());
    EXPECT_EQ(dialog.info_label->text().toStdString(), "= 10.0 x 5.0 inch   P/D = 0.50   Pitch Angle: Root 59.3° → Tip 9.0°");
    dialog.pitch->setValue(254.0);
    EXPECT_TRUE(dialog.info_label->text().startsWith(QStringLiteral("= 10.0 x 10.0 inch   P/D = 1.00   Pitch Angle: ")))
        << dialog.info_label->text().toStdString();
    manager->set_language("ja", false);
    EXPECT_TRUE(dialog.info_label->text().startsWith(QStringLiteral("= 10.0 x 10.0 inch   P/D = 1.00   ピッチ角: 根元 ")))
        << dialog.info_label->text().toStdString();
}

TEST(PropellerDialog, SummaryFollowsOnlyTheFourInputsThatShapeIt) {
    PropellerDialog dialog(geometry::default_propeller_spec());
    const QString before = dialog.info_label->text();
    dialog.root_chord->setValue(30.0);
    dialog.rake->setValue(5.0);
    dialog.blades->setValue(5);
    EXPECT_EQ(dialog.info_label->text(), before);
    dialog.pitch->setValue(-254.0);
    EXPECT_TRUE(dialog.info_label->text().contains(QStringLiteral("P/D = -1.00"))) << dialog.info_label->text().toStdString();
    dialog.pitch->setValue(127.0);
    dialog.hub_radius->setValue(2.0);  // root station 1.6 mm
    // atan(127 / (2 pi 1.6)) is 85.5 degrees, limited to 80.
    EXPECT_TRUE(dialog.info_label->text().contains(QStringLiteral("根元 80.0°")))
        << dialog.info_label->text().toStdString();
}

TEST(PropellerDialog, InputsClampAndRoundWhatTheyShow) {
    geometry::PropellerSpec spec;
    spec.root_chord_mm = 15.1234;
    spec.diameter_mm = 25000.0;
    spec.thickness_root = 0.5;
    spec.n_blades = 12;
    PropellerDialog dialog(spec);
    const SpecValues values = dialog.values();
    EXPECT_EXACT(values.at("root_chord_mm"), 15.12);
    EXPECT_EXACT(values.at("diameter_mm"), geometry::MAX_DIAMETER_MM);
    EXPECT_EXACT(values.at("thickness_root"), 0.4);
    // The count reaches the most blades the store takes.
    EXPECT_EXACT(values.at("n_blades"), 12.0);
    // Nothing was touched, so nothing is written back.
    EXPECT_TRUE(dialog.changed_values().empty());

    // A human-powered aircraft's propeller (the built-in one is 3 m across)
    // shows as it is.
    spec.diameter_mm = 3000.0;
    spec.pitch_mm = 3200.0;
    PropellerDialog large(spec);
    EXPECT_EXACT(large.values().at("diameter_mm"), 3000.0);
    EXPECT_EXACT(large.values().at("pitch_mm"), 3200.0);

    dialog.pitch->setValue(200.0);
    const SpecValues changed = dialog.changed_values();
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EXACT(changed.at("pitch_mm"), 200.0);
}

TEST(PropellerDialog, ValuesAreWrittenByFieldName) {
    geometry::PropellerSpec spec;
    SpecValues values;
    values.insert_or_assign("n_blades", 3.0);
    values.insert_or_assign("skew_deg", -5.0);
    apply_spec_values(spec, values);
    EXPECT_EQ(spec.n_blades, 3);
    EXPECT_EXACT(spec.skew_deg, -5.0);

    values.insert_or_assign("no_such_field", 1.0);
    values.insert_or_assign("n_blades", 5.0);
    EXPECT_THROW(apply_spec_values(spec, values), InvalidValue);
    EXPECT_EQ(spec.n_blades, 3) << "nothing written on failure";
}

// OK refuses, in words and with the dialog left open, a hub radius that is
// not below the tip radius of the values it would write: typed over the hub,
// or a diameter cut below the stored hub. The blade root was held at 0.9 of
// the tip radius unsaid. A hub inside the tip closes the dialog.
TEST(PropellerDialog, OkRefusesAHubPastTheTip) {
    struct Case {
        const char* name;
        double hub_typed;       // 0: left alone
        double diameter_typed;  // 0: left alone
        double length_scale;
        bool refused;
    };
    const Case cases[] = {
        {"hub typed past the tip", 200.0, 0.0, 1.0, true},
        {"hub typed on the tip", 127.0, 0.0, 1.0, true},
        {"diameter cut below the hub", 0.0, 25.0, 1.0, true},
        {"nose propeller drawn at twice its size", 260.0, 0.0, 2.0, true},
        {"hub inside the tip", 100.0, 0.0, 1.0, false},
        {"nose propeller inside its tip", 240.0, 0.0, 2.0, false},
        {"nothing typed", 0.0, 0.0, 1.0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        testing::ScriptedPrompts prompts;
        PropellerDialog dialog(geometry::default_propeller_spec(), nullptr, QStringLiteral("プロペラ諸元を編集"),
                               k.length_scale, &prompts);
        if (k.hub_typed > 0.0) dialog.hub_radius->setValue(k.hub_typed);
        if (k.diameter_typed > 0.0) dialog.diameter->setValue(k.diameter_typed);
        dialog.accept();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, !k.refused);
        ASSERT_EQ(prompts.shown.size(), k.refused ? 1 : 0) << prompts.shown.join(QStringLiteral(" | ")).toStdString();
        if (k.refused) {
            EXPECT_TRUE(prompts.shown[0].contains(QStringLiteral("翼端半径"))) << prompts.shown[0].toStdString();
            set_current_language(LANG_EN);
            prompts.shown.clear();
            dialog.accept();
            set_current_language(LANG_JA);
            ASSERT_EQ(prompts.shown.size(), 1);
            // The standard boxes put the title into English themselves.
            const QString text = prompts.shown[0].section(QLatin1Char('|'), 1);
            EXPECT_FALSE(contains_japanese(text.toStdString())) << text.toStdString();
        }
    }
}

// OK clicked on a diameter the box cannot read (emptied, or below the 20 mm
// it allows) closed the dialog on the stored diameter, the click's focus
// change having turned the text back first. It is told with the range and
// the dialog stays open on the text; a diameter typed then is taken.
TEST(PropellerDialog, OkOnANumberABoxCannotReadTellsIt) {
    for (const char* typed : {"", "5"}) {
        SCOPED_TRACE(typed);
        testing::ScriptedPrompts prompts;
        PropellerDialog dialog(geometry::default_propeller_spec(), nullptr, QStringLiteral("プロペラ諸元を編集"), 1.0,
                               &prompts);
        dialog.diameter->setLocale(QLocale::c());
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        QPushButton* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        type_over(dialog.diameter, QString::fromLatin1(typed), Focus::first);
        QTest::mouseClick(ok, Qt::LeftButton);
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(dialog.isVisible());
        ASSERT_EQ(prompts.shown.size(), 1);
        EXPECT_TRUE(halvane::testing::is_unreadable_refusal(prompts.shown[0])) << prompts.shown[0].toStdString();
        EXPECT_EQ(dialog.diameter->text(), QString::fromLatin1(typed) + dialog.diameter->suffix());

        select_and_type(dialog.diameter, QStringLiteral("300"));
        QTest::mouseClick(ok, Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_NEAR(dialog.diameter->value(), 300.0, 1e-9);
    }
}

class DialogViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::use_temp_tree_icon_dir(); }
    void SetUp() override {
        view.reset(PropellerGLWidget::create());
        log.attach(*view);
    }
    std::unique_ptr<PropellerGLWidget> view;
    StatusLog log;
};

// OK leaves a field the user did not touch exactly as it came, also where the
// input would have clamped or rounded it.
TEST_F(DialogViewTest, EditSpecWritesBackOnlyChangedFields) {
    view->spec.root_chord_mm = 15.1234;
    view->spec.diameter_mm = 25000.0;
    view->spec.hub_radius_mm = 15.0;
    when_modal_opens([](QWidget* widget) {
        auto* dialog = qobject_cast<PropellerDialog*>(widget);
        ASSERT_NE(dialog, nullptr);
        dialog->hub_radius->setValue(18.0);
        dialog->accept();
    });
    view->edit_spec();
    EXPECT_EXACT(view->spec.root_chord_mm, 15.1234);
    EXPECT_EXACT(view->spec.diameter_mm, 25000.0);
    EXPECT_EXACT(view->spec.hub_radius_mm, 18.0);
    EXPECT_EQ(log.last(), QStringLiteral("プロペラ諸元を更新しました (") +
                              QString::fromStdString(view->spec.label()) + QStringLiteral(")"));
    // The meshes follow the new spec: the blades reach 12,500 mm.
    const MeshVertices& blade = view->parts.at("blade_1").vertices;
    EXPECT_NEAR(blade.rightCols(2).rowwise().norm().maxCoeff(), 12.5, 0.1);
}

// Cancelling an edit asks whether to drop it; agreeing leaves the spec as it
// was.
TEST_F(DialogViewTest, CancelledSpecEditChangesNothing) {
    const std::string before = view->spec.label();
    bool asked = false;
    when_modal_opens([&asked](QWidget* widget) {
        auto* dialog = qobject_cast<PropellerDialog*>(widget);
        ASSERT_NE(dialog, nullptr);
        dialog->diameter->setValue(500.0);
        when_modal_opens([&asked](QWidget* box) {
            auto* question = qobject_cast<QMessageBox*>(box);
            ASSERT_NE(question, nullptr);
            asked = true;
            question->button(QMessageBox::Yes)->click();
        });
        dialog->reject();
    });
    view->edit_spec();
    EXPECT_TRUE(asked);
    EXPECT_EXACT(view->spec.diameter_mm, 254.0);
    EXPECT_TRUE(log.texts.empty());
}

// Cancel, Escape and the window's close button drop changed values only
// after the user agrees; an unchanged form closes without a question.
TEST(PropellerDialog, ClosingWithChangedValuesAsksFirst) {
    testing::expect_closing_asks_before_dropping<PropellerDialog>(
        [](Prompts& prompts) {
            return std::make_unique<PropellerDialog>(geometry::default_propeller_spec(), nullptr,
                                                     QStringLiteral("プロペラ諸元を編集"), 1.0, &prompts);
        },
        [](PropellerDialog& d) { d.pitch->setValue(d.pitch->value() + 10.0); }, 1);
}

TEST_F(DialogViewTest, RotationDialogShowsTipSpeedAndAppliesOnOk) {
    {
        RotationDialog dialog(view.get());
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("回転設定"));
        EXPECT_EQ(dialog.info->text(), QStringLiteral("翼端周速: 16.0 m/s  (音速比 M 0.05)"));
        dialog.rpm->setValue(0.0);
        EXPECT_EQ(dialog.info->text(), QStringLiteral("翼端周速: 0.0 m/s  (音速比 M 0.00)"));
        EXPECT_FALSE(dialog.chk_reverse->isChecked());
    }
    view->spin_direction = -1.0;
    RotationDialog reversed(view.get());
    EXPECT_TRUE(reversed.chk_reverse->isChecked());

    when_modal_opens([](QWidget* widget) {
        auto* dialog = qobject_cast<RotationDialog*>(widget);
        ASSERT_NE(dialog, nullptr);
        dialog->rpm->setValue(2345.6);
        dialog->chk_reverse->setChecked(false);
        dialog->chk_spin->setChecked(true);
        dialog->accept();
    });
    view->edit_rotation();
    EXPECT_EXACT(view->rpm, 2346.0);
    EXPECT_EXACT(view->spin_direction, 1.0);
    EXPECT_TRUE(view->spin_enabled);
    EXPECT_EQ(log.last(), QStringLiteral("回転設定を更新しました (2346 rpm / 回転中)"));
}

// OK clicked on an emptied rpm closed the dialog on the rpm the view spun
// at, the click's focus change having turned the text back first. It is told
// with the range and the dialog stays open on the empty box; an rpm typed
// then is taken.
TEST_F(DialogViewTest, RotationOkOnAnEmptiedRpmTellsIt) {
    testing::ScriptedPrompts prompts;
    RotationDialog dialog(view.get(), nullptr, &prompts);
    dialog.rpm->setLocale(QLocale::c());
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QPushButton* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    type_over(dialog.rpm, QString(), Focus::first);
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(halvane::testing::is_unreadable_refusal(prompts.shown[0])) << prompts.shown[0].toStdString();
    EXPECT_EQ(dialog.rpm->text(), dialog.rpm->suffix());

    select_and_type(dialog.rpm, QStringLiteral("4500"));
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_NEAR(dialog.rpm->value(), 4500.0, 1e-9);
}

// A 12-blade propeller (the store and the dimension editor take 12) showed 8
// in the blade-count dialog, and an OK that changed nothing cut it to 8. It
// shows 12, an unchanged OK keeps 12, and 8 chosen there gives 8.
TEST_F(DialogViewTest, BladeCountDialogShowsAndKeepsTheStoredCount) {
    view->spec.n_blades = 12;
    auto run = [&](int choose) {
        when_modal_opens([choose](QWidget* widget) {
            auto* box = widget->findChild<QSpinBox*>();
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->value(), 12);
            EXPECT_EQ(box->maximum(), geometry::MAX_BLADES);
            EXPECT_EQ(box->suffix(), QStringLiteral(" 枚"));
            EXPECT_EQ(widget->windowTitle(), QStringLiteral("ブレード枚数を変更"));
            if (choose > 0) box->setValue(choose);
            widget->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        view->edit_blade_count();
    };
    run(0);
    EXPECT_EQ(view->spec.n_blades, 12);
    EXPECT_EQ(log.last(), QStringLiteral("ブレード枚数を 12 枚に変更しました"));
    view->spec.n_blades = 12;
    run(8);
    EXPECT_EQ(view->spec.n_blades, 8);
    EXPECT_EQ(log.last(), QStringLiteral("ブレード枚数を 8 枚に変更しました"));
}

// The specification dialog showed a 12-blade propeller as 8 and wrote only
// what changed: an OK kept 12 under the 8 shown, and 8 chosen in the box was
// no change, so the propeller kept its 12 blades. It shows the stored 12; an
// unchanged OK keeps 12, and 8 chosen gives 8.
TEST_F(DialogViewTest, ASpecEditShowsAndKeepsTheStoredBladeCount) {
    view->spec.n_blades = 12;
    auto run = [&](int choose) {
        when_modal_opens([choose](QWidget* widget) {
            auto* dialog = qobject_cast<PropellerDialog*>(widget);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->blades->value(), 12);
            EXPECT_EQ(dialog->blades->text(), QStringLiteral("12 枚"));
            EXPECT_EQ(dialog->blades->maximum(), geometry::MAX_BLADES);
            if (choose > 0) dialog->blades->setValue(choose);
            dialog->accept();
        });
        view->edit_spec();
    };
    run(0);
    EXPECT_EQ(view->spec.n_blades, 12);
    run(8);
    EXPECT_EQ(view->spec.n_blades, 8);
}

TEST_F(DialogViewTest, PropellerMenuRunsTheChosenEntry) {
    QStringList entries;
    when_modal_opens([&](QWidget* widget) {
        auto* menu = qobject_cast<QMenu*>(widget);
        ASSERT_NE(menu, nullptr);
        QAction* start = nullptr;
        for (QAction* action : menu->actions()) {
            entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
            if (action->text() == QStringLiteral("回転を開始")) start = action;
        }
        ASSERT_NE(start, nullptr);
        menu->setActiveAction(start);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(menu, &enter);
    });
    view->show_propeller_menu(QPoint(100, 100));
    EXPECT_EQ(entries, (QStringList{QStringLiteral("プロペラ諸元を編集..."), QStringLiteral("ブレード枚数を変更..."),
                                    QStringLiteral("-"), QStringLiteral("回転を開始"), QStringLiteral("回転設定...")}));
    EXPECT_TRUE(view->spin_enabled);
    EXPECT_EQ(log.last(), QStringLiteral("アニメーション: 回転中 (1200 rpm)"));

    // A menu closed without a choice does nothing.
    when_modal_opens([](QWidget* widget) { widget->close(); });
    view->show_propeller_menu(QPoint(100, 100));
    EXPECT_TRUE(view->spin_enabled);
}

}  // namespace
}  // namespace halvane
