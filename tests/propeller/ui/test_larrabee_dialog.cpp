// The Larrabee design dialog on a stand-in propeller: loading the condition,
// the three airfoil modes, calculating, applying and saving, and the
// failures that must leave everything as it was.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <numbers>
#include <optional>
#include <tuple>

#include "airfoil/catalogue_fixture.h"
#include "common/language.h"
#include "common/number_text.h"
#include "common/ui/language_manager.h"
#include "common/ui/plot_widget.h"
#include "common/ui/qt_tr.h"
#include "propeller/figure_text.h"
#include "propeller/propeller_db.h"
#include "propeller/propeller_fields.h"
#include "propeller/ui/design_test_support.h"
#include "propeller/ui/larrabee_dialog.h"
#include "propeller/ui/prop_planform_editor.h"
#include "propeller/ui/view_test_support.h"
#include "support/test_support.h"
#include "support/ui/image_checks.h"
#include "support/ui/refusal_text.h"
#include "support/ui/typing.h"

namespace halvane {
namespace {

using testing::FakeDesignPrompts;
using testing::FakeDesignTarget;
using testing::expect_blade_cut_asked;
using testing::select_and_type;
using testing::type_over;

struct Fixture {
    FakeDesignTarget* target = new FakeDesignTarget;
    FakeDesignPrompts prompts;
    std::unique_ptr<LarrabeeDialog> dialog;

    // A human-powered-aircraft propeller unless `setup` says otherwise.
    explicit Fixture(const std::function<void(FakeDesignTarget&)>& setup = {}) {
        target->the_spec.diameter_mm = 3200.0;
        target->the_spec.hub_radius_mm = 100.0;
        target->the_rpm = 120.0;
        if (setup) setup(*target);
        dialog = std::make_unique<LarrabeeDialog>(std::unique_ptr<DesignTarget>(target), nullptr, &prompts);
    }
};

Eigen::MatrixX2d diamond() {
    Eigen::MatrixX2d p(5, 2);
    p << 1.0, 0.0, 0.5, 0.05, 0.0, 0.0, 0.5, -0.05, 1.0, 0.0;
    return p;
}

void click(QWidget& parent, const QString& text) {
    for (QPushButton* b : parent.findChildren<QPushButton*>())
        if (b->text() == text) return b->click();
    ADD_FAILURE() << "no button " << text.toStdString();
}

void write_text(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
}

// A small XFLR5 polar of a linear lift curve with a parabolic drag.
std::string xflr_polar_text() {
    std::string text = "xflr5\n\n alpha CL CD CDp Cm Top_Xtr Bot_Xtr\n ------\n";
    for (double a = -4.0; a <= 10.0; a += 1.0) {
        const double cl = 0.1 * (a + 2.0);
        text += std::to_string(a) + " " + std::to_string(cl) + " " + std::to_string(0.008 + 0.01 * cl * cl) +
                " 0.005 -0.05 0.5 0.9\n";
    }
    return text;
}

TEST(LarrabeeDialog, OpensWithTheModelsConditionAndNoResult) {
    Fixture f([](FakeDesignTarget& t) {
        t.the_spec.n_blades = 12;
        t.the_spec.diameter_mm = 254.0;
        t.the_spec.hub_radius_mm = 2.0;
        t.the_rpm = 0.0;
    });
    LarrabeeDialog& d = *f.dialog;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Larrabee設計 — 誘導損失最小プロペラ"));
    EXPECT_EQ(d.in_blades->value(), 8);
    EXPECT_EQ(d.in_ndiv->value(), 100);
    EXPECT_DOUBLE_EQ(d.in_diameter->value(), 0.254);
    EXPECT_DOUBLE_EQ(d.in_rstart->value(), 0.005);  // 2 % of 0.254 m, three decimals
    EXPECT_DOUBLE_EQ(d.in_rpm->value(), 1.0);
    EXPECT_EQ(d.in_nu->text(), QStringLiteral("15.400×10⁻⁶ m²/s"));
    EXPECT_DOUBLE_EQ(d.condition().nu, 15.4 * 1e-6);
    EXPECT_FALSE(d.result());
    for (QPushButton* b : {d.btn_apply, d.btn_save_txt, d.btn_save_csv, d.btn_save_cad}) EXPECT_FALSE(b->isEnabled());
    EXPECT_EQ(d.lbl_summary->text(), QStringLiteral("設計条件を入力して「計算実行」を押してください。"));
    EXPECT_EQ(d.cmb_foil_mode->currentIndex(), 0);
    EXPECT_EQ(d.ed_foil_dir->text(), default_polar_folder());
    EXPECT_TRUE(f.target->statuses.isEmpty());
}

// The kinematic viscosity reads as a figure with its power of ten and unit,
// the same in either language and in either of the design dialogs (it read
// "15.400 e-6 m^2/s", an exponent standing apart from its number).
TEST(LarrabeeDialog, TheViscosityReadsAsAFigureWithItsUnitInEitherLanguage) {
    Fixture f([](FakeDesignTarget&) {});
    LarrabeeDialog& d = *f.dialog;
    LanguageManager* manager = LanguageManager::install(qApp);
    QStringList shown;
    for (const char* language : {"en", "ja"}) {
        manager->set_language(language, false);
        shown << d.in_nu->text();
    }
    delete manager;
    EXPECT_EQ(shown, (QStringList{QStringLiteral("15.400×10⁻⁶ m²/s"), QStringLiteral("15.400×10⁻⁶ m²/s")}));
    EXPECT_DOUBLE_EQ(d.condition().nu, 15.4e-6);
}

TEST(LarrabeeDialog, LoadRulesKeepSpeedAndThrust) {
    Fixture f([](FakeDesignTarget& t) {
        t.the_spec.diameter_mm = 30000.0;
        t.the_spec.hub_radius_mm = 15.0;
        t.the_rpm = 987.6;
    });
    LarrabeeDialog& d = *f.dialog;
    EXPECT_DOUBLE_EQ(d.in_diameter->value(), 20.0);
    EXPECT_DOUBLE_EQ(d.in_rpm->value(), 988.0);
    EXPECT_DOUBLE_EQ(d.in_rstart->value(), 0.6);  // 2 % of 30 m beats the 15 mm hub

    d.in_velocity->setValue(9.5);
    d.in_thrust->setValue(40.0);
    d.in_ndiv->setValue(300);
    d.in_rho->setValue(1.0);
    d.in_cl_tip->setValue(0.3);
    f.target->the_spec.diameter_mm = 254.0;
    click(d, QStringLiteral("現在の3Dモデルから"));
    EXPECT_DOUBLE_EQ(d.in_rstart->value(), 0.015);
    EXPECT_EQ(d.in_ndiv->value(), 100);
    EXPECT_DOUBLE_EQ(d.in_rho->value(), 1.184);
    EXPECT_DOUBLE_EQ(d.in_cl_tip->value(), 0.6);
    EXPECT_DOUBLE_EQ(d.in_velocity->value(), 9.5);
    EXPECT_DOUBLE_EQ(d.in_thrust->value(), 40.0);

    // The reference example: Cd and angle too, whatever the mode.
    d.cmb_foil_mode->setCurrentIndex(1);
    d.in_cd->setValue(0.05);
    d.in_alpha->setValue(-3.0);
    click(d, QStringLiteral("既定値 (Larrabee_input)"));
    EXPECT_DOUBLE_EQ(d.in_diameter->value(), 3.2);
    EXPECT_DOUBLE_EQ(d.in_cd->value(), 0.01);
    EXPECT_DOUBLE_EQ(d.in_alpha->value(), 4.0);
    EXPECT_EQ(d.cmb_foil_mode->currentIndex(), 1);
    EXPECT_EQ(f.target->last_status(), QStringLiteral("Larrabee_input の既定値を読み込みました"));
}

// The load from the model keeps the speed and thrust as they are: one its
// box could not read (emptied, grouped) was written back as the value the
// box held before the typing, the text lost without a word. It is told with
// the box's range and nothing is loaded; once mended the load keeps it.
TEST(LarrabeeDialog, TheLoadFromTheModelOnASpeedOrThrustItsBoxCannotReadTellsIt) {
    struct Case {
        const char* name;
        bool speed;
        const char* typed;
    };
    for (const Case& c : {Case{"speed emptied", true, ""}, Case{"thrust grouped", false, "1,500"}}) {
        SCOPED_TRACE(c.name);
        Fixture f;
        LarrabeeDialog& d = *f.dialog;
        d.in_ndiv->setValue(300);
        QDoubleSpinBox* box = c.speed ? d.in_velocity : d.in_thrust;
        box->setLocale(QLocale::c());
        type_over(box, QString::fromLatin1(c.typed));
        const QString shown = box->text();
        f.prompts.shown.clear();
        click(d, QStringLiteral("現在の3Dモデルから"));
        ASSERT_EQ(f.prompts.shown.size(), 1);
        EXPECT_TRUE(halvane::testing::is_unreadable_refusal(f.prompts.shown[0]))
            << f.prompts.shown[0].toStdString();
        EXPECT_EQ(box->text(), shown);
        EXPECT_EQ(d.in_ndiv->value(), 300);  // nothing loaded

        select_and_type(box, QStringLiteral("9.5"));
        click(d, QStringLiteral("現在の3Dモデルから"));
        EXPECT_EQ(f.prompts.shown.size(), 1);
        EXPECT_EQ(d.in_ndiv->value(), 100);
        EXPECT_NEAR(box->value(), 9.5, 1e-12);
    }
}

TEST(LarrabeeDialog, CalculatesShowsAndAppliesKeepingTheDiameter) {
    Fixture f;
    LarrabeeDialog& d = *f.dialog;
    click(d, QStringLiteral("既定値 (Larrabee_input)"));
    d.calculate();
    ASSERT_TRUE(d.result()) << f.prompts.shown.join("\n").toStdString();
    const larrabee::DesignResult first = *d.result();
    for (QPushButton* b : {d.btn_apply, d.btn_save_txt, d.btn_save_csv, d.btn_save_cad}) EXPECT_TRUE(b->isEnabled());
    EXPECT_TRUE(f.target->last_status().startsWith(QStringLiteral("Larrabee設計を計算しました (η = ")));
    const QString summary = d.lbl_summary->text();
    // The blade's thrust with its hub loss, the required 26 N, leads; the
    // theory's, asked the more, follows.
    ASSERT_TRUE(first.theory.has_value());
    EXPECT_TRUE(summary.startsWith(QStringLiteral("<b>推力 T = ") +
                                   QString::fromStdString(propeller::figure_text(first.thrust, 2)) +
                                   QStringLiteral(" N</b>\u3000<b>トルク Q = ")))
        << summary.toStdString();
    EXPECT_NEAR(first.thrust, 26.0, 26.0 * larrabee::HUB_THRUST_TOLERANCE);
    EXPECT_GT(first.theory->thrust, 26.0 * (1.0 + 10.0 * larrabee::HUB_THRUST_TOLERANCE));
    EXPECT_TRUE(summary.section(QStringLiteral("<br>"), 1, 1)
                    .startsWith(QString::fromUtf8(larrabee::DESIGN_THEORY_FIGURES) + QStringLiteral(": T = ") +
                                QString::fromStdString(propeller::figure_text(first.theory->thrust, 2)) +
                                QStringLiteral(" N")))
        << summary.toStdString();
    EXPECT_TRUE(summary.section(QStringLiteral("<br>"), 2, 2).endsWith(QStringLiteral(" 回")));
    EXPECT_TRUE(summary.contains(QStringLiteral("(P/D = ")));
    EXPECT_EQ(d.plot_thrust->series.size(), 2u);
    EXPECT_EQ(d.plot_thrust->series[1].label, QStringLiteral("Torque [Nm/m]"));
    EXPECT_EQ(d.plot_chord->series.size(), 1u);
    EXPECT_FALSE(d.txt_result->toPlainText().isEmpty());

    // Only the two-series plot draws a legend: its second colour shows up.
    d.plot_thrust->resize(420, 300);
    d.plot_re->resize(420, 300);
    const QImage two = d.plot_thrust->grab().toImage();
    const QImage one = d.plot_re->grab().toImage();
    EXPECT_GT(testing::colour_hits(two, PLOT_COLORS[1], 30).count, 20);
    EXPECT_EQ(testing::colour_hits(one, PLOT_COLORS[1], 30).count, 0);
    EXPECT_GT(testing::colour_hits(one, PLOT_COLORS[0], 30).count, 20);

    d.btn_apply->click();
    const geometry::PropellerSpec& spec = f.target->the_spec;
    EXPECT_NEAR(spec.diameter_mm, 3200.0, 1e-9);
    EXPECT_EQ(spec.n_blades, 2);
    EXPECT_DOUBLE_EQ(f.target->the_rpm, 120.0);
    EXPECT_EQ(f.target->resets, 1);
    EXPECT_EQ(f.target->last_status(), QStringLiteral("Larrabee設計を3Dモデルへ適用しました (D = 3200 mm / 2枚)"));
    ASSERT_TRUE(spec.design);
    EXPECT_DOUBLE_EQ(spec.design->chord_m[spec.design->chord_m.size() - 1], 0.0);

    // Designing again from the applied model gives the same blade, however
    // often it is repeated.
    for (int round = 0; round < 2; ++round) {
        click(d, QStringLiteral("現在の3Dモデルから"));
        d.calculate();
        ASSERT_TRUE(d.result());
        EXPECT_EQ(d.result()->r.size(), first.r.size());
        EXPECT_LT((d.result()->chord - first.chord).cwiseAbs().maxCoeff(), 1e-12);
        EXPECT_LT((d.result()->beta - first.beta).cwiseAbs().maxCoeff(), 1e-12);
        d.btn_apply->click();
        EXPECT_NEAR(f.target->the_spec.diameter_mm, 3200.0, 1e-9);
    }
}

// Applied to a view whose dimension editor is open, the design reaches the
// editor's boxes: left on the blade before it, the next edit would write the
// old chords and angles over the design.
TEST(LarrabeeDialog, ApplyingRefreshesTheOpenDimensionEditor) {
    testing::FactoryGuard factories;
    register_prop_planform_editor();
    std::unique_ptr<PropellerGLWidget> view(PropellerGLWidget::create());
    view->resize(1000, 760);
    view->set_frame_timer(false);
    view->spec.diameter_mm = 3200.0;
    view->spec.hub_radius_mm = 100.0;
    view->rpm = 120.0;
    view->setAttribute(Qt::WA_DontShowOnScreen);  // never painted: no OpenGL here
    view->setUpdatesEnabled(false);
    view->show();
    view->set_planform_mode(true, DrawingView::Front, false, false);
    auto* editor = dynamic_cast<PropPlanformEditor*>(view->planform_editor());
    ASSERT_NE(editor, nullptr);

    FakeDesignPrompts prompts;
    LarrabeeDialog d(view_design_target(view.get()), nullptr, &prompts);
    click(d, QStringLiteral("既定値 (Larrabee_input)"));
    d.calculate();
    ASSERT_TRUE(d.result()) << prompts.shown.join("\n").toStdString();
    d.btn_apply->click();
    ASSERT_TRUE(view->spec.design);
    const geometry::BladeTable applied = view->spec.blade_table();
    ASSERT_EQ(editor->station_rows.size(), applied.size());
    // As the boxes show them: to their decimals, within their ranges.
    auto shown = [](const QDoubleSpinBox* box, double value) {
        return std::clamp(value, box->minimum(), box->maximum());
    };
    for (size_t i = 0; i < applied.size(); ++i) {
        const auto& row = editor->station_rows[i];
        EXPECT_NEAR(row.chord->value(), shown(row.chord, applied[i].chord_mm), 0.051) << i;
        EXPECT_NEAR(row.beta->value(), shown(row.beta, applied[i].angle_deg), 0.0051) << i;
    }

    editor->blades_box->setValue(3);
    EXPECT_EQ(view->spec.n_blades, 3);
    const geometry::BladeTable after = view->spec.blade_table();
    ASSERT_EQ(after.size(), applied.size());
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_NEAR(after[i].chord_mm, applied[i].chord_mm, 1e-9) << i;
        EXPECT_NEAR(after[i].angle_deg, applied[i].angle_deg, 1e-9) << i;
    }
}

// The applied blade is closed at the tip and reads back from the propeller
// store, which keeps radii to the micrometre: with 2000 divisions of a
// 3.013 m propeller from 58 mm the last station lies 0.25 µm short of the
// tip, and a closing station added beside it read back as a blade with two
// equal radii, which the store refused to save.
TEST(LarrabeeDialog, TheAppliedBladeIsClosedAtTheTipAndReadsBackFromTheStore) {
    struct Case {
        double diameter_m, r_start_m;
        int n_div;
        Eigen::Index added;  // stations the applied blade has beyond the design's
    };
    for (const Case& c : {Case{3.2, 0.1, 100, 1}, Case{3.013, 0.058, 2000, 0}}) {
        SCOPED_TRACE(c.n_div);
        Fixture f;
        LarrabeeDialog& d = *f.dialog;
        click(d, QStringLiteral("既定値 (Larrabee_input)"));
        d.in_diameter->setValue(c.diameter_m);
        d.in_rstart->setValue(c.r_start_m);
        d.in_ndiv->setValue(c.n_div);
        d.calculate();
        ASSERT_TRUE(d.result()) << f.prompts.shown.join("\n").toStdString();
        d.btn_apply->click();
        const geometry::PropellerSpec& spec = f.target->the_spec;
        ASSERT_TRUE(spec.design);
        EXPECT_EQ(spec.design->r_m.size(), d.result()->r.size() + c.added);
        EXPECT_NEAR(spec.diameter_mm, c.diameter_m * 1000.0, 1e-9);
        EXPECT_DOUBLE_EQ(spec.design->chord_m[spec.design->chord_m.size() - 1], 0.0);
        EXPECT_NO_THROW(propeller_db::check_bounds(spec));
        const auto stored = propeller_db::PropellerDB::stored_form(spec).design;
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->r_m.size(), spec.design->r_m.size());
    }
}

// At the far corner of the dialog's ranges (200 m/s at 120 rpm on 3.2 m)
// the blade's nominal pitch is about 2 km, past the 1 km the propeller store
// keeps: applied, the model took it and only its save was refused. Applying
// refuses it in words and leaves the model as it was.
TEST(LarrabeeDialog, ADesignTheStoreCannotKeepIsNotApplied) {
    Fixture f;
    LarrabeeDialog& d = *f.dialog;
    click(d, QStringLiteral("既定値 (Larrabee_input)"));
    d.in_velocity->setValue(200.0);
    d.calculate();
    ASSERT_TRUE(d.result()) << f.prompts.shown.join("\n").toStdString();
    ASSERT_GT(d.result()->pitch_at(0.75), 1000.0);
    const geometry::PropellerSpec before = f.target->the_spec;
    const QStringList statuses = f.target->statuses;
    f.prompts.shown.clear();
    d.btn_apply->click();
    ASSERT_EQ(f.prompts.shown.size(), 1);
    const QString lead = QStringLiteral("適用できません|") + QString::fromUtf8(DESIGN_NOT_STORABLE) +
                         QStringLiteral("\nプロペラ諸元の pitch_mm の値 ");
    EXPECT_TRUE(f.prompts.shown[0].startsWith(lead)) << f.prompts.shown[0].toStdString();
    EXPECT_FALSE(f.target->the_spec.design);
    EXPECT_EQ(geometry::propeller_snapshot(f.target->the_spec), geometry::propeller_snapshot(before));
    EXPECT_EQ(f.target->resets, 0);
    EXPECT_EQ(f.target->statuses, statuses);
    // In English in full.
    const std::string text = f.prompts.shown[0].section(QLatin1Char('|'), 1).toStdString();
    EXPECT_FALSE(contains_japanese(english_form(text))) << english_form(text);
    EXPECT_EQ(english_form(DESIGN_NOT_STORABLE),
              "The designed propeller lies outside what the propeller store keeps, so it is not applied to the 3D "
              "model.");
}

// At 60 m/s on the default 3.2 m and 120 rpm with a section at 20 deg the
// blade stands past the axis at 0.75 R (the flow there at 76 deg or more):
// applied, the model took a pitch of -68 m, which the store keeps. Applying
// refuses it with the radius and the angle and leaves the model as it was.
TEST(LarrabeeDialog, ABladePastTheAxisIsNotApplied) {
    Fixture f;
    LarrabeeDialog& d = *f.dialog;
    click(d, QStringLiteral("既定値 (Larrabee_input)"));
    d.in_velocity->setValue(60.0);
    d.in_alpha->setValue(20.0);
    d.calculate();
    ASSERT_TRUE(d.result()) << f.prompts.shown.join("\n").toStdString();
    ASSERT_LT(d.result()->pitch_at(0.75), 0.0);
    const geometry::PropellerSpec before = f.target->the_spec;
    f.prompts.shown.clear();
    d.btn_apply->click();
    ASSERT_EQ(f.prompts.shown.size(), 1);
    EXPECT_TRUE(f.prompts.shown[0].startsWith(QStringLiteral("適用できません|設計したブレードは基準半径 r = ")))
        << f.prompts.shown[0].toStdString();
    EXPECT_TRUE(f.prompts.shown[0].endsWith(QString::fromUtf8(geometry::BLADE_PAST_THE_AXIS)))
        << f.prompts.shown[0].toStdString();
    EXPECT_EQ(geometry::propeller_snapshot(f.target->the_spec), geometry::propeller_snapshot(before));
    EXPECT_EQ(f.target->resets, 0);
}

// Opened on a model propeller of another size and speed, the design point
// is one it can reach: the first calculation succeeds with the reference's
// advance ratio and thrust coefficient.
TEST(LarrabeeDialog, OpensWithADesignPointTheModelCanReach) {
    struct Case {
        double diameter_mm, rpm;
    };
    const larrabee::DesignCondition reference;
    for (const Case c : {Case{254.0, 1200.0}, Case{3200.0, 120.0}, Case{1800.0, 300.0}}) {
        Fixture f([&c](FakeDesignTarget& t) {
            t.the_spec.diameter_mm = c.diameter_mm;
            t.the_spec.hub_radius_mm = 0.05 * c.diameter_mm;
            t.the_rpm = c.rpm;
        });
        LarrabeeDialog& d = *f.dialog;
        const larrabee::DesignCondition opened = d.condition();
        const double n = c.rpm / 60.0;
        // The speed box rounds to 0.01 m/s, the thrust box to 0.01 N.
        EXPECT_NEAR(opened.velocity_ms / (n * opened.diameter_m),
                    reference.velocity_ms / (reference.rpm / 60.0 * reference.diameter_m), 0.01 / (n * opened.diameter_m))
            << c.diameter_mm;
        EXPECT_NEAR(opened.thrust_coefficient(), reference.thrust_coefficient(), 0.06 * reference.thrust_coefficient())
            << c.diameter_mm;
        d.calculate();
        EXPECT_TRUE(f.prompts.shown.isEmpty()) << f.prompts.shown.join('\n').toStdString();
        EXPECT_TRUE(d.result().has_value()) << c.diameter_mm;
    }
}

// A condition its box cannot read (an emptied thrust) was designed for with
// the thrust shown before the typing. It is told and nothing is designed; the
// thrust typed again designs.
TEST(LarrabeeDialog, ACalculationOnAConditionItsBoxCannotReadIsToldNotRun) {
    Fixture f;
    LarrabeeDialog& d = *f.dialog;
    const QString thrust = d.in_thrust->cleanText();
    type_over(d.in_thrust, QString());
    d.calculate();
    ASSERT_EQ(f.prompts.shown.size(), 1);
    EXPECT_TRUE(f.prompts.shown[0].startsWith(QStringLiteral("入力した数値を読めません|数値が入力されていません。")))
        << f.prompts.shown[0].toStdString();
    EXPECT_FALSE(d.result());
    QTest::keyClicks(d.in_thrust, thrust);
    d.calculate();
    EXPECT_TRUE(d.result()) << f.prompts.shown.join(QStringLiteral("\n")).toStdString();
}

// The design takes the air as incompressible. The 3.2 m blade at 3000 rpm
// and 7 m/s has its tip at sqrt((1.6 x 314.16)^2 + 7^2) = 502.7 m/s, Mach
// 1.48, and was designed there without a word. It is refused in words.
TEST(LarrabeeDialog, ATipPastTheSpeedOfSoundIsRefused) {
    Fixture f;
    LarrabeeDialog& d = *f.dialog;
    d.in_diameter->setValue(3.2);
    d.in_velocity->setValue(7.0);
    d.in_rpm->setValue(3000.0);
    d.calculate();
    const double tip = std::hypot(1.6 * 3000.0 * std::numbers::pi / 30.0, 7.0);
    ASSERT_EQ(f.prompts.shown.size(), 1);
    EXPECT_TRUE(f.prompts.shown[0].startsWith(QStringLiteral("計算できません|翼端の対気速度 ") +
                                              QString::fromStdString(format_fixed(tip, 1)) + " m/s"))
        << f.prompts.shown[0].toStdString();
    EXPECT_FALSE(d.result());
}

TEST(LarrabeeDialog, FailedCalculationKeepsThePreviousResult) {
    Fixture f;
    LarrabeeDialog& d = *f.dialog;
    d.calculate();
    ASSERT_TRUE(d.result());
    const QString summary = d.lbl_summary->text();
    const double thrust = d.result()->thrust;

    d.in_thrust->setValue(100000.0);  // beyond reach
    d.calculate();
    ASSERT_EQ(f.prompts.shown.size(), 1);
    EXPECT_TRUE(f.prompts.shown[0].startsWith(QStringLiteral("計算できません|")));
    EXPECT_DOUBLE_EQ(d.result()->thrust, thrust);
    EXPECT_EQ(d.lbl_summary->text(), summary);
    EXPECT_TRUE(d.btn_apply->isEnabled());
}

TEST(LarrabeeDialog, PolarFolderScanAndModel) {
    Fixture f;
    LarrabeeDialog& d = *f.dialog;
    testing::TempDir dir;
    write_text(dir / "a_T1_Re0.100_M0.00_N9.0.txt", xflr_polar_text());
    write_text(dir / "a_T1_Re0.050_M0.00_N9.0.txt", xflr_polar_text());
    write_text(dir / "b_T1_Re0.200_M0.00_N9.0.txt", xflr_polar_text());
    write_text(dir / "polar.txt", xflr_polar_text());

    // The preset folder has no polars.
    d.cmb_foil_mode->setCurrentIndex(1);
    EXPECT_EQ(d.foil_stack->currentIndex(), 1);
    EXPECT_EQ(d.cmb_foil_name->count(), 0);
    EXPECT_EQ(d.lbl_foil_info->text(),
              QStringLiteral("'<翼型名>_T1_Re0.050_M0.00_N9.0.txt' 形式のファイルが見つかりません。"));

    f.prompts.paths.push_back(QString::fromStdString(dir.path().string()));
    click(d, QStringLiteral("参照..."));
    ASSERT_EQ(d.cmb_foil_name->count(), 2);
    EXPECT_EQ(d.cmb_foil_name->itemText(0), QStringLiteral("a"));
    EXPECT_EQ(d.cmb_foil_name->itemData(0).toInt(), 2);
    EXPECT_EQ(d.cmb_foil_name->itemData(1).toInt(), 1);
    EXPECT_EQ(d.lbl_foil_info->text(), QStringLiteral("2種類の翼型 / 'a' は 2 個のRe条件を検出しました。"));
    d.calculate();
    ASSERT_TRUE(d.result()) << f.prompts.shown.join("\n").toStdString();
    EXPECT_NE(d.result()->airfoil_label.find("XFLR5"), std::string::npos);

    // A missing folder: a clear message, nothing changed.
    const double thrust = d.result()->thrust;
    d.ed_foil_dir->setText(QString::fromStdString((dir / "gone").string()));
    d.calculate();
    ASSERT_EQ(f.prompts.shown.size(), 1);
    EXPECT_TRUE(f.prompts.shown[0].startsWith(QStringLiteral("計算できません|XFLR5のポーラファイルが見つかりません:")));
    EXPECT_DOUBLE_EQ(d.result()->thrust, thrust);
    f.prompts.paths.push_back(QString::fromStdString((dir / "gone").string()));
    click(d, QStringLiteral("参照..."));
    EXPECT_EQ(d.lbl_foil_info->text(), QStringLiteral("フォルダが見つかりません。"));
    EXPECT_EQ(d.cmb_foil_name->count(), 0);
}

TEST(LarrabeeDialog, InEnglishPolarSetsNamedInJapaneseAreListedAndUsedAsNamed) {
    // The airfoil name of a polar file is the user's: it is listed as named
    // (also one the phrase tables hold whole), and the calculation finds the
    // files of the set chosen.
    Fixture f;
    LarrabeeDialog& d = *f.dialog;
    testing::TempDir dir;
    write_text(dir / "主翼_T1_Re0.100_M0.00_N9.0.txt", xflr_polar_text());
    write_text(dir / "主翼改_T1_Re0.100_M0.00_N9.0.txt", xflr_polar_text());
    QPushButton* browse = nullptr;
    for (QPushButton* b : d.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("参照...")) browse = b;
    ASSERT_NE(browse, nullptr);
    LanguageManager* manager = LanguageManager::install(qApp);
    manager->set_language("en", false);
    d.show();
    d.cmb_foil_mode->setCurrentIndex(1);
    f.prompts.paths.push_back(QString::fromStdString(dir.path().string()));
    browse->click();
    QCoreApplication::processEvents();
    QStringList listed;
    for (int i = 0; i < d.cmb_foil_name->count(); ++i) listed << d.cmb_foil_name->itemText(i);
    const QString info = d.lbl_foil_info->text();
    d.cmb_foil_name->setCurrentIndex(0);
    d.calculate();
    const bool calculated = d.result().has_value();
    manager->set_language("ja", false);
    delete manager;
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0], QStringLiteral("主翼"));
    EXPECT_EQ(listed[1], QStringLiteral("主翼改"));
    EXPECT_TRUE(info.contains(QStringLiteral("'主翼'"))) << info.toStdString();
    EXPECT_FALSE(contains_japanese(QString(info).remove(QStringLiteral("主翼")).toStdString())) << info.toStdString();
    EXPECT_TRUE(calculated) << f.prompts.shown.join("\n").toStdString();
}

// The summary's items: joined by an ideographic space in Japanese, by " / "
// in English (where a plain space ran "N</b> <b>Torque" together), and
// shown again in the other language after a switch.
TEST(LarrabeeDialog, TheSummaryReadsAsSeparateItemsInEitherLanguage) {
    Fixture f;
    LarrabeeDialog& d = *f.dialog;
    click(d, QStringLiteral("既定値 (Larrabee_input)"));
    LanguageManager* manager = LanguageManager::install(qApp);
    d.show();
    d.calculate();
    ASSERT_TRUE(d.result()) << f.prompts.shown.join("\n").toStdString();
    const QString japanese = d.lbl_summary->text();
    manager->set_language("en", false);
    const QString english = d.lbl_summary->text();
    manager->set_language("ja", false);
    const QString japanese_again = d.lbl_summary->text();
    manager->set_language("en", false);
    d.calculate();
    const QString calculated_in_english = d.lbl_summary->text();
    manager->set_language("ja", false);
    delete manager;

    EXPECT_EQ(japanese_again, japanese);
    const std::vector<QStringList> items = testing::summary_items(japanese, english, {4, 4, 6, 1});
    ASSERT_FALSE(HasFailure());
    const QStringList& first = items[0];
    const QStringList& second = items[2];
    EXPECT_EQ(first[0], QStringLiteral("<b>Thrust T = ") +
                            QString::fromStdString(propeller::figure_text(d.result()->thrust, 2)) +
                            QStringLiteral(" N</b>"));
    EXPECT_EQ(items[1][0], QStringLiteral("Design theory's figures (no hub loss): T = ") +
                               QString::fromStdString(propeller::figure_text(d.result()->theory.value().thrust, 2)) +
                               QStringLiteral(" N"));
    EXPECT_TRUE(first[1].startsWith(QStringLiteral("<b>Torque Q = "))) << first[1].toStdString();
    EXPECT_TRUE(second[1].startsWith(QStringLiteral("λ = "))) << second[1].toStdString();
    EXPECT_TRUE(second[2].startsWith(QStringLiteral("Tc = "))) << second[2].toStdString();
    EXPECT_EQ(second[5], QStringLiteral("Re iterations = ") + QString::number(d.result()->iterations));
    EXPECT_FALSE(contains_japanese(english.toStdString())) << english.toStdString();
    EXPECT_FALSE(english.contains(QChar(0x3000)));
    EXPECT_EQ(calculated_in_english, english);
}

// A model propeller's torque of a few thousandths of a newton metre shows
// its figures in the summary, not "0.00 Nm"; it is the shaft power over
// the angular speed.
TEST(LarrabeeDialog, ASmallTorqueShowsItsFigures) {
    Fixture f([](FakeDesignTarget& t) {
        t.the_spec.diameter_mm = 254.0;
        t.the_spec.hub_radius_mm = 15.0;
        t.the_rpm = 1200.0;
    });
    LarrabeeDialog& d = *f.dialog;
    d.in_thrust->setValue(0.10);
    d.calculate();
    ASSERT_TRUE(d.result()) << f.prompts.shown.join("\n").toStdString();
    const double torque = d.result()->torque;
    const double omega = 1200.0 * 2.0 * std::numbers::pi / 60.0;
    ASSERT_GT(torque, 0.0);
    ASSERT_LT(torque, 0.01);
    EXPECT_NEAR(torque, d.result()->power / omega, 1e-3 * torque);
    const QString shown =
        d.lbl_summary->text().section(QStringLiteral("トルク Q = "), 1).section(QStringLiteral(" Nm"), 0, 0);
    bool number = false;
    EXPECT_NEAR(shown.toDouble(&number), torque, 0.01 * torque) << shown.toStdString();
    EXPECT_TRUE(number) << shown.toStdString();

    // The result text's torque read "0.00 Nm"; its power and the summary's
    // are within 1 % too.
    const QString text = d.txt_result->toPlainText();
    const auto figure = [&](const QString& all, const QString& caption, const QString& unit) {
        const qsizetype from = all.indexOf(caption);
        if (from < 0) return std::optional<double>();
        const qsizetype start = from + caption.size();
        return parse_double(all.mid(start, all.indexOf(unit, start) - start).toStdString());
    };
    const double power = d.result()->power;
    for (const auto& [all, caption, unit, value] :
         {std::tuple{text, QStringLiteral("トルクQ\t\t= "), QStringLiteral(" [Nm]"), torque},
          std::tuple{text, QStringLiteral("必要パワーW\t= "), QStringLiteral(" [W]"), power},
          std::tuple{d.lbl_summary->text(), QStringLiteral("必要パワー W = "), QStringLiteral(" W</b>"), power}}) {
        const std::optional<double> read = figure(all, caption, unit);
        ASSERT_TRUE(read) << caption.toStdString() << "\n" << all.toStdString();
        EXPECT_NEAR(*read, value, 0.01 * value) << caption.toStdString();
    }
}

// A thrust that the light-loading theory no longer carries (negative thrust
// at the root): the design is shown with the note, not as a finished one.
TEST(LarrabeeDialog, ADesignBeyondTheLightLoadingTheorySaysSo) {
    Fixture f;
    LarrabeeDialog& d = *f.dialog;
    click(d, QStringLiteral("既定値 (Larrabee_input)"));
    d.in_thrust->setValue(420.0);
    d.calculate();
    ASSERT_TRUE(d.result()) << f.prompts.shown.join("\n").toStdString();
    ASSERT_LT(d.result()->dTdr[0], 0.0);
    const QString note = halvane::tr(QString::fromUtf8(larrabee::BEYOND_LIGHT_LOADING));
    EXPECT_EQ(f.target->last_status(), note);
    EXPECT_TRUE(d.lbl_summary->text().contains(note));
    EXPECT_TRUE(d.txt_result->toPlainText().contains(QString::fromUtf8(larrabee::BEYOND_LIGHT_LOADING)));
}

// One or two blades: the summary and the report say that Prandtl's tip
// factor overstates the design's thrust; three blades have no such word.
TEST(LarrabeeDialog, ATwoBladeDesignSaysItsThrustIsOverstated) {
    Fixture f;
    LarrabeeDialog& d = *f.dialog;
    click(d, QStringLiteral("既定値 (Larrabee_input)"));
    const QString note = QString::fromUtf8(larrabee::FEW_BLADES_TIP_FACTOR);
    for (int blades : {2, 3}) {
        d.in_blades->setValue(blades);
        d.calculate();
        ASSERT_TRUE(d.result()) << f.prompts.shown.join("\n").toStdString();
        EXPECT_EQ(d.lbl_summary->text().contains(halvane::tr(note)), blades <= 2) << blades;
        EXPECT_EQ(d.txt_result->toPlainText().contains(note), blades <= 2) << blades;
    }
}

// Polars of one Reynolds number far above the blade's: the dialog's
// Reynolds loop stops unsettled, and neither the summary, the report nor
// the status line reads as a finished design.
TEST(LarrabeeDialog, AnUnsettledReynoldsLoopIsNoSuccess) {
    Fixture f;
    LarrabeeDialog& d = *f.dialog;
    testing::TempDir dir;
    write_text(dir / "a_T1_Re1000000.000_M0.00_N9.0.txt", xflr_polar_text());
    d.cmb_foil_mode->setCurrentIndex(1);
    f.prompts.paths.push_back(QString::fromStdString(dir.path().string()));
    click(d, QStringLiteral("参照..."));
    d.calculate();
    ASSERT_TRUE(d.result()) << f.prompts.shown.join("\n").toStdString();
    ASSERT_FALSE(d.result()->convergence.converged());
    const QString message = QString::fromStdString(d.result()->convergence.message());
    EXPECT_TRUE(d.lbl_summary->text().contains(message));
    EXPECT_TRUE(d.txt_result->toPlainText().contains(message));
    EXPECT_EQ(f.target->last_status(), halvane::tr(message));

    // Applying it asks first; No leaves the model as it was, Yes applies.
    const geometry::PropellerSpec before = f.target->the_spec;
    ASSERT_FALSE(before.design);
    const double rpm_before = f.target->the_rpm;
    ASSERT_TRUE(d.btn_apply->isEnabled());
    f.prompts.answers.push_back(false);
    d.btn_apply->click();
    ASSERT_EQ(f.prompts.questions.size(), 1);
    EXPECT_TRUE(f.prompts.questions.front().contains(message));
    EXPECT_EXACT(f.target->the_spec.diameter_mm, before.diameter_mm);
    EXPECT_FALSE(f.target->the_spec.design);
    EXPECT_EXACT(f.target->the_rpm, rpm_before);
    EXPECT_EQ(f.target->resets, 0);
    f.prompts.answers.push_back(true);
    d.btn_apply->click();
    EXPECT_EQ(f.prompts.questions.size(), 2);
    EXPECT_EQ(f.target->resets, 1);
    EXPECT_TRUE(f.target->the_spec.design);
}

// The dialog's box ends at 8 blades and loads a 12-blade propeller as 8:
// applying that design would cut the propeller's own count, so it asks
// first, naming both counts. An 8-blade propeller, which the box reaches,
// takes a 3-blade design without a question.
TEST(LarrabeeDialog, ADesignWithFewerBladesThanTheBoxCanShowAsksFirst) {
    for (const int blades : {8, 12}) {
        SCOPED_TRACE(blades);
        Fixture f([blades](FakeDesignTarget& t) { t.the_spec.n_blades = blades; });
        LarrabeeDialog& d = *f.dialog;
        ASSERT_EQ(d.in_blades->value(), 8);
        d.in_blades->setValue(3);
        d.calculate();
        ASSERT_TRUE(d.result()) << f.prompts.shown.join("\n").toStdString();
        ASSERT_TRUE(d.result()->convergence.converged());
        expect_blade_cut_asked(*f.target, f.prompts, d.btn_apply, blades, 3);
    }
}

TEST(LarrabeeDialog, CatalogueModes) {
    testing::ScopedCatalogue cat;
    const int64_t with_polar = cat.add_airfoil("Alpha", diamond());
    const int64_t without = cat.add_airfoil("Beta", diamond());
    cat.add_run(with_polar, 100000.0, testing::linear_polar(-4, 10));
    cat.add_run(with_polar, 200000.0, testing::linear_polar(-4, 10));

    Fixture f;
    LarrabeeDialog& d = *f.dialog;
    d.cmb_foil_mode->setCurrentIndex(2);
    ASSERT_EQ(d.cmb_db_foil->count(), 2);
    EXPECT_EQ(d.cmb_db_foil->itemText(0), QStringLiteral("Alpha  [Alpha.dat]"));
    EXPECT_TRUE(d.cmb_db_foil->isEnabled());  // no table: nothing assigned
    EXPECT_TRUE(d.lbl_db_info->text().startsWith(QStringLiteral("r/R ごとの翼型がまだ割り当てられていません。\n")));

    // Single airfoil without polars: the catalogue's error, as a critical box.
    d.cmb_db_mode->setCurrentIndex(1);
    d.cmb_db_foil->setCurrentIndex(d.cmb_db_foil->findData(QVariant::fromValue<qlonglong>(without)));
    EXPECT_TRUE(d.lbl_db_info->text().contains(QStringLiteral("解析結果なし")));
    d.calculate();
    ASSERT_EQ(f.prompts.shown.size(), 1);
    EXPECT_TRUE(f.prompts.shown[0].startsWith(QStringLiteral("計算エラー|InvalidValue: ")));
    EXPECT_FALSE(d.result());

    d.cmb_db_foil->setCurrentIndex(d.cmb_db_foil->findData(QVariant::fromValue<qlonglong>(with_polar)));
    d.calculate();
    ASSERT_TRUE(d.result()) << f.prompts.shown.join("\n").toStdString();

    // An assignment in force: the list is disabled, the label lists the
    // stations, and the model spreads the stations from the design's r0/R.
    f.target->the_spec.set_blade_table(geometry::BladeTable{{0.2, 20.0, 30.0, static_cast<int>(with_polar)}, {1.0, 10.0, 10.0, 0}});
    d.cmb_db_mode->setCurrentIndex(0);
    EXPECT_FALSE(d.cmb_db_foil->isEnabled());
    const QStringList lines = d.lbl_db_info->text().split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("r/R ごとの割り当て:"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("  r/R 0.20 … Alpha")));
    EXPECT_EQ(lines[2], QStringLiteral("  r/R 1.00 … (全体の翼型)"));
    const auto model = d.airfoil_model();
    const auto* radial = dynamic_cast<const airfoil_polar::RadialPolarSet*>(model.get());
    ASSERT_NE(radial, nullptr);
    EXPECT_DOUBLE_EQ(radial->x_root(), d.condition().r_start_m / d.condition().radius_m());
}

TEST(LarrabeeDialog, InEnglishACatalogueAirfoilNamedLikeAFixedTextKeepsItsName) {
    // A catalogue airfoil the user named 主翼 (the tree's label of the main
    // wing): its name stays as typed in every line that shows it, the fixed
    // texts around it are in English, and the result's columns stay apart.
    testing::ScopedCatalogue cat;
    const int64_t id = cat.add_airfoil("主翼", diamond());
    cat.add_run(id, 100000.0, testing::linear_polar(-4, 10));
    cat.add_run(id, 200000.0, testing::linear_polar(-4, 10));
    Fixture f;
    LarrabeeDialog& d = *f.dialog;
    LanguageManager* manager = LanguageManager::install(qApp);
    manager->set_language("en", false);
    d.show();
    d.cmb_foil_mode->setCurrentIndex(2);
    d.cmb_db_mode->setCurrentIndex(1);
    QCoreApplication::processEvents();
    const QString single = d.lbl_db_info->text();
    d.calculate();
    const QString result = d.txt_result->toPlainText();
    f.target->the_spec.set_blade_table(geometry::BladeTable{{0.2, 20.0, 30.0, static_cast<int>(id)}, {1.0, 10.0, 10.0, 0}});
    d.cmb_db_mode->setCurrentIndex(0);
    QCoreApplication::processEvents();
    const QString radial = d.lbl_db_info->text();
    manager->set_language("ja", false);
    const QString japanese_result = d.txt_result->toPlainText();
    delete manager;
    ASSERT_TRUE(d.result()) << f.prompts.shown.join("\n").toStdString();
    const QString name = QStringLiteral("主翼");
    for (const QString& text : {single, radial, result}) {
        EXPECT_TRUE(text.contains(name)) << text.toStdString();
        EXPECT_FALSE(contains_japanese(QString(text).remove(name).toStdString())) << text.toStdString();
    }
    EXPECT_TRUE(single.startsWith(QStringLiteral("主翼: Re 100000"))) << single.toStdString();
    EXPECT_TRUE(result.contains(QStringLiteral(" 主翼 Re = 100000"))) << result.toStdString();
    // The same lines in both languages, the table rows (no Japanese) alike.
    const QStringList en = result.split('\n'), ja = japanese_result.split('\n');
    ASSERT_EQ(en.size(), ja.size());
    for (qsizetype i = 0; i < ja.size(); ++i) {
        if (!contains_japanese(ja[i].toStdString())) {
            EXPECT_EQ(en[i], ja[i]) << i;
        }
    }
    EXPECT_TRUE(japanese_result.contains(QStringLiteral("翼型DB  主翼   Re = 100000"))) << japanese_result.toStdString();
}

TEST(LarrabeeDialog, NoCatalogueAirfoilIsAWarning) {
    testing::ScopedCatalogue cat;  // empty
    Fixture f;
    LarrabeeDialog& d = *f.dialog;
    d.cmb_foil_mode->setCurrentIndex(2);
    EXPECT_EQ(d.cmb_db_foil->count(), 0);
    d.cmb_db_mode->setCurrentIndex(1);
    EXPECT_EQ(d.lbl_db_info->text(), QStringLiteral("翼型が指定されていません"));
    d.calculate();
    EXPECT_EQ(f.prompts.shown, QStringList{QStringLiteral("計算できません|翼型データベースの翼型を選んでください。")});
}

TEST(LarrabeeDialog, SavesWriteFilesAndFailuresWarn) {
    Fixture f;
    LarrabeeDialog& d = *f.dialog;
    d.calculate();
    ASSERT_TRUE(d.result());
    testing::TempDir dir;
    const auto txt = dir / "result.txt";
    f.prompts.paths.push_back(QString::fromStdString(txt.string()));
    d.btn_save_txt->click();
    EXPECT_TRUE(std::filesystem::exists(txt));
    EXPECT_EQ(f.target->last_status(), QStringLiteral("計算結果を保存しました: ") + LanguageManager::user_part(QString::fromStdString(txt.string())));

    // An unwritable path: a warning, no status, and the dialog goes on.
    const int statuses = f.target->statuses.size();
    f.prompts.paths.push_back(QString::fromStdString((dir / "no_such_folder" / "d.csv").string()));
    d.btn_save_csv->click();
    ASSERT_EQ(f.prompts.shown.size(), 1);
    EXPECT_TRUE(f.prompts.shown[0].startsWith(QStringLiteral("出力できません|")));
    EXPECT_EQ(f.target->statuses.size(), statuses);

    // An unreadable airfoil file for the CAD sections.
    write_text(dir / "bad.dat", "nothing here\n");
    f.prompts.paths.push_back(QString::fromStdString((dir / "bad.dat").string()));
    f.prompts.paths.push_back(QString::fromStdString((dir / "cad.csv").string()));
    d.btn_save_cad->click();
    ASSERT_EQ(f.prompts.shown.size(), 2);
    EXPECT_TRUE(f.prompts.shown[1].startsWith(QStringLiteral("出力できません|翼型データを読み込めませんでした: ")));
    EXPECT_FALSE(std::filesystem::exists(dir / "cad.csv"));

    // Cancelling the airfoil question asks nothing more.
    f.prompts.asked.clear();
    d.btn_save_cad->click();
    EXPECT_EQ(f.prompts.asked.size(), 1);
    EXPECT_TRUE(d.isEnabled());

    // The design and the CAD sections written where asked, and said so.
    const auto csv = dir / "design.csv";
    f.prompts.paths.push_back(QString::fromStdString(csv.string()));
    d.btn_save_csv->click();
    ASSERT_TRUE(std::filesystem::exists(csv));
    EXPECT_GT(std::filesystem::file_size(csv), 0u);
    EXPECT_EQ(f.target->last_status(), QStringLiteral("設計分布を保存しました: ") + LanguageManager::user_part(QString::fromStdString(csv.string())));
    write_text(dir / "diamond.dat", "DIAMOND\n1.0 0.0\n0.5 0.05\n0.0 0.0\n0.5 -0.05\n1.0 0.0\n");
    f.prompts.paths.push_back(QString::fromStdString((dir / "diamond.dat").string()));
    f.prompts.paths.push_back(QString::fromStdString((dir / "cad.csv").string()));
    d.btn_save_cad->click();
    ASSERT_TRUE(std::filesystem::exists(dir / "cad.csv"));
    EXPECT_EQ(f.target->last_status(),
              QStringLiteral("CAD用の断面座標を保存しました: ") + LanguageManager::user_part(QString::fromStdString((dir / "cad.csv").string())));
    EXPECT_EQ(f.prompts.shown.size(), 2);
}

// A design calculated and neither applied nor saved as its table or its
// sections goes with the window: whichever way the window is closed, it asks
// first, and No keeps the window and the design. Without a design, or with it
// applied or saved, the window closes unasked; the result text, a summary of
// eleven stations, keeps no design, and a new calculation asks again.
TEST(LarrabeeDialog, ClosingOnADesignNeitherAppliedNorSavedAsksFirst) {
    Fixture f;
    LarrabeeDialog& d = *f.dialog;
    const std::vector<testing::CloseWay> ways = testing::design_close_ways();
    const QStringList asked{testing::unkept_design_asked()};
    for (const testing::CloseWay& way : ways) {
        SCOPED_TRACE(way.name);
        EXPECT_TRUE(testing::closed_by(d, f.prompts, way, false)) << "no design yet";
        EXPECT_TRUE(f.prompts.questions.isEmpty());
    }

    d.calculate();
    ASSERT_TRUE(d.result());
    const Eigen::VectorXd chord = d.result()->chord;
    testing::expect_each_close_asks(d, f.prompts, chord);

    testing::TempDir dir;
    f.prompts.paths.push_back(QString::fromStdString((dir / "result.txt").string()));
    d.btn_save_txt->click();
    ASSERT_TRUE(std::filesystem::exists(dir / "result.txt"));
    EXPECT_FALSE(testing::closed_by(d, f.prompts, ways[0], false)) << "kept by the result text";
    EXPECT_EQ(f.prompts.questions, asked);

    // Each way of keeping the design, and a new calculation after it.
    write_text(dir / "diamond.dat", "DIAMOND\n1.0 0.0\n0.5 0.05\n0.0 0.0\n0.5 -0.05\n1.0 0.0\n");
    const std::vector<testing::KeepWay> keeps = {
        {"applied", [&] { d.btn_apply->click(); }},
        {"saved as the table",
         [&] {
             f.prompts.paths.push_back(QString::fromStdString((dir / "design.csv").string()));
             d.btn_save_csv->click();
         }},
        {"saved as the sections",
         [&] {
             f.prompts.paths.push_back(QString::fromStdString((dir / "diamond.dat").string()));
             f.prompts.paths.push_back(QString::fromStdString((dir / "cad.csv").string()));
             d.btn_save_cad->click();
         }},
    };
    testing::expect_kept_designs_close_unasked(d, *f.target, f.prompts, keeps, [&] { d.calculate(); });
    EXPECT_TRUE(f.target->the_spec.design);
    EXPECT_TRUE(f.prompts.shown.isEmpty()) << f.prompts.shown.join("\n").toStdString();
}

}  // namespace
}  // namespace halvane
