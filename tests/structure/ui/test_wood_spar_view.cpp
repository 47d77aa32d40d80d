#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>

#include "airfoil/catalogue_fixture.h"
#include "common/json_text.h"
#include "common/language.h"
#include "common/ui/qt_number_text.h"
#include "structure/ui/structural_analysis_view.h"
#include "structure/ui/wood_spar_view.h"
#include "support/test_support.h"
#include "support/ui/event_wait.h"
#include "support/ui/installed_language.h"
#include "support/ui/painted_texts.h"
#include "support/ui/scripted_prompts.h"
#include "support/ui/typing.h"

using namespace halvane;
using namespace halvane::structure;
using halvane::testing::type_over;

namespace {

struct Panel {
    WoodSparPanel panel;
    halvane::testing::ScriptedPrompts prompts;
    Panel() { panel.prompts = &prompts; }
};

wing::TargetPtr target(aircraft::AircraftSpec spec) { return std::make_shared<wing::AirframeTarget>(std::move(spec)); }

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(WoodSparPanel, StartsWithDefaultFormAndEmptyResults) {
    Panel p;
    auto& w = p.panel;
    EXPECT_EXACT(w.mass->value(), 100.0);
    EXPECT_EXACT(w.safety->value(), 2.5);
    EXPECT_EQ(w.stations->value(), 18);
    EXPECT_EXACT(w.web_modulus->value(), 350.0);
    EXPECT_EQ(w.web_modulus->decimals(), 0);
    EXPECT_EXACT(w.web_modulus->singleStep(), 25.0);
    EXPECT_EQ(w.flange_margin->suffix(), QString(" ×最低"));
    EXPECT_TRUE(w.cl_max->suffix().isEmpty());
    EXPECT_EQ(w.material_note->text(), QString("σt 6.61 / σc 3.30 / τ// 0.70 kgf/mm²\u3000E 970 kgf/mm²\u3000比重 0.41\n"
                                               "ANC-18。米国内での運用に適合"));
    w.material->setCurrentIndex(5);
    EXPECT_TRUE(w.material_note->text().startsWith("σt 5.00 / σc 3.20 / τ// 0.60 kgf/mm²\u3000E 880"));
    EXPECT_EQ(w.table->columnCount(), 18);
    EXPECT_EQ(w.table->horizontalHeaderItem(0)->text(), QString("WST [mm]"));
    EXPECT_FALSE(w.table->verticalHeader()->isVisibleTo(&w));
    EXPECT_FALSE(w.csv_button->isEnabled());
    EXPECT_EQ(w.run_button->objectName(), QString("primaryButton"));
    EXPECT_EQ(w.plot_envelope->x_label, QString("速度 V [m/s]"));
    EXPECT_EQ(w.plot_twist->x_label, QString("翼幅方向 WST [mm]"));
    // Written values are held at the limits and rounded to the decimals.
    w.mass->setValue(2500);
    EXPECT_EXACT(w.mass->value(), 2000.0);
    w.axis_position->setValue(0.1234);
    EXPECT_DOUBLE_EQ(w.axis_position->value(), 0.123);
}

TEST(WoodSparPanel, ImportsTheAircraft) {
    Panel p;
    auto& w = p.panel;
    w.fetch_button->click();  // no target: reported
    ASSERT_EQ(p.prompts.shown.size(), 1);
    EXPECT_EQ(p.prompts.shown[0], QString("木製ボックス桁|対象の機体がありません。"));
    w.fetch_from_aircraft(true);
    EXPECT_EQ(p.prompts.shown.size(), 1);

    w.set_target(target(aircraft::AircraftSpec{}));
    EXPECT_DOUBLE_EQ(w.wing_mass->value(), 9.5);
    EXPECT_DOUBLE_EQ(w.speed_cruise->value(), 11.0);
    EXPECT_DOUBLE_EQ(w.speed_dive->value(), 14.1);
    EXPECT_DOUBLE_EQ(w.cl_max->value(), 1.45);
    EXPECT_DOUBLE_EQ(w.thickness->value(), 0.12);
    EXPECT_TRUE(w.status->text().startsWith("「グライダー」の諸元を取り込みました。（翼幅 13.40 m / S "));

    struct Case {
        double mass, launch, wing_mass, cruise, dive;
    };
    for (const Case& c : {Case{12.5, 1.0, 1.2, 2.0, 2.0}, Case{5.0, 0.0, 1.0, 33.0, 44.0}}) {
        w.speed_cruise->setValue(33.0);
        w.speed_dive->setValue(44.0);
        aircraft::AircraftSpec spec;
        spec.flight_mass_kg = c.mass;
        spec.flight_launch_speed_mps = c.launch;
        w.set_target(target(spec));
        EXPECT_DOUBLE_EQ(w.wing_mass->value(), c.wing_mass) << c.mass;
        EXPECT_DOUBLE_EQ(w.speed_cruise->value(), c.cruise) << c.mass;
        EXPECT_DOUBLE_EQ(w.speed_dive->value(), c.dive) << c.mass;
    }

    // Figures beyond the form's ranges are taken as the airframe has them,
    // never held at a limit: the hang glider's 3.5 % section held at 5 %
    // sized a spar 57 % taller than its root can hold.
    aircraft::AircraftSpec beyond = aircraft::hang_glider_airframe();
    beyond.flight_mass_kg = 2500.0;
    beyond.flight_cl_max = 0.25;
    beyond.flight_launch_speed_mps = 50.0;  // VD 92.5 m/s, past the box's 80
    w.set_target(target(beyond));
    EXPECT_DOUBLE_EQ(w.thickness->value(), 0.035);
    EXPECT_DOUBLE_EQ(w.mass->value(), 2500.0);
    EXPECT_DOUBLE_EQ(w.cl_max->value(), 0.25);
    EXPECT_DOUBLE_EQ(w.speed_dive->value(), 92.5);
    const SparInputs in = w.settings();
    EXPECT_DOUBLE_EQ(in.thickness_ratio, 0.035);
    EXPECT_DOUBLE_EQ(in.mass_kg, 2500.0);
}

// Speeds out of the V-n diagram's order are named under the load conditions
// as soon as they are typed or imported, and the run refuses them; an
// imported airframe's speeds are shown as they come.
TEST(WoodSparPanel, EnvelopeSpeedsOutOfOrderAreNamedBeforeTheRun) {
    Panel p;
    auto& w = p.panel;
    EXPECT_FALSE(w.speed_check->isVisibleTo(&w));
    // The envelope's limits are stated beside its speeds: no gusts, and the
    // chordwise loads left to the rest of the wing.
    bool gust_note = false, chordwise_note = false;
    for (const QLabel* label : w.findChildren<QLabel*>()) {
        gust_note = gust_note || label->text().startsWith("突風荷重は含みません。");
        chordwise_note = chordwise_note || label->text().startsWith("翼弦方向 (抗力方向) の曲げとせん断は");
    }
    EXPECT_TRUE(gust_note);
    EXPECT_TRUE(chordwise_note);
    const QString below_stall =
        "巡航速度 VC が失速速度 Vs より低くなっています。運動包囲線図には Vs ≤ VC ≤ VD の速度が要ります。";
    w.speed_cruise->setValue(7.0);  // the stall speed is 7.48 m/s
    EXPECT_TRUE(w.speed_check->isVisibleTo(&w));
    EXPECT_EQ(w.speed_check->text(), below_stall);
    w.run_button->click();
    EXPECT_FALSE(w.result.has_value());
    ASSERT_FALSE(p.prompts.shown.isEmpty());
    EXPECT_EQ(p.prompts.shown.back(), "木製ボックス桁|InvalidValue: " + below_stall);
    w.speed_cruise->setValue(11.0);
    EXPECT_FALSE(w.speed_check->isVisibleTo(&w));
    w.speed_dive->setValue(10.8);
    EXPECT_TRUE(w.speed_check->text().startsWith("設計急降下速度 VD が巡航速度 VC より低くなっています。"));
    w.speed_dive->setValue(14.0);
    w.n1->setValue(4.0);  // VA = 2·Vs = 14.95 m/s
    EXPECT_TRUE(w.speed_check->text().startsWith("設計急降下速度 VD が運動速度 VA (= Vs·√n1) より低く"));
    w.n1->setValue(2.0);
    EXPECT_FALSE(w.speed_check->isVisibleTo(&w));

    aircraft::AircraftSpec spec;
    spec.flight_mass_kg = 100.0;
    spec.flight_launch_speed_mps = 4.0;
    w.set_target(target(spec));
    EXPECT_DOUBLE_EQ(w.speed_cruise->value(), 5.8);
    EXPECT_DOUBLE_EQ(w.speed_dive->value(), 7.4);
    EXPECT_TRUE(w.speed_check->isVisibleTo(&w));
    EXPECT_EQ(w.speed_check->text(), below_stall);
}

TEST(WoodSparPanel, SettingsChooseStationsAndPolar) {
    Panel p;
    auto& w = p.panel;
    SparInputs in = w.settings();
    ASSERT_EQ(in.stations.size(), 18u);
    EXPECT_DOUBLE_EQ(in.stations[1].first, 500.0);
    EXPECT_DOUBLE_EQ(in.stations.back().first, 8500.0);
    EXPECT_DOUBLE_EQ(in.stations.front().second, 1320.0);
    EXPECT_NEAR(in.stations[1].second, 1320.0 - 840.0 / 17.0, 1e-9);
    EXPECT_DOUBLE_EQ(in.stations.back().second, 480.0);
    EXPECT_EQ(w.polar_label, QString("簡易式（零揚力角 -3.0°）"));
    EXPECT_EXACT(in.box_shear_modulus, in.web_shear_modulus);

    halvane::testing::ScopedCatalogue catalogue;
    const int64_t id = catalogue.add_airfoil("DAE-11", (Eigen::MatrixX2d(4, 2) << 1, 0, 0, 0.05, 0, -0.02, 1, 0).finished());
    aircraft::AircraftSpec spec;
    spec.wing_airfoil_id = static_cast<int>(id);
    spec.flight_alpha0_deg = -3.0;
    w.set_target(target(spec));
    // No stored run: the simple polar at the zero-lift angle of the airfoil's
    // own outline, whose mean line is straight (0°), not the wing's
    // flight_alpha0_deg nor the built-in section's -2.86°.
    in = w.settings();
    EXPECT_EQ(w.polar_label, QString("簡易式（零揚力角 0.0°）"));
    EXPECT_NEAR(in.alpha_of_cl(0.0), 0.0, 1e-9);
    EXPECT_NEAR(in.stations.front().second, spec.chord_at(0.0) * 1000.0, 1e-9);
    catalogue.add_run(id, 300000, halvane::testing::linear_polar(-2, 0));  // three points
    airfoil_source::clear_airfoil_caches(id);
    in = w.settings();
    EXPECT_EQ(w.polar_label, QString("翼型DBの解析結果（DAE-11）"));
    EXPECT_NEAR(in.alpha_of_cl(0.1), -1.0, 1e-12);
}

// The spar is sized along the airframe's swept quarter-chord line and up
// its dihedral: the form hands the sizing the airframe's sweep, forward sweep
// too, and both stages of its dihedral; with no target the spar is straight
// and flat.
TEST(WoodSparPanel, SettingsCarryTheAirframesSweepAndDihedral) {
    for (const double sweep : {39.0, -20.0, 0.0}) {
        SCOPED_TRACE(sweep);
        Panel p;
        auto& w = p.panel;
        aircraft::AircraftSpec spec;
        spec.sweep_deg = sweep;
        spec.dihedral_deg = 0.1 * sweep;
        spec.dihedral_outer_deg = 0.3 * sweep;
        spec.dihedral_break = 0.6;
        w.set_target(target(spec));
        const SparInputs in = w.settings();
        EXPECT_NEAR(in.sweep_deg, sweep, 1e-12);
        EXPECT_NEAR(in.dihedral_deg, 0.1 * sweep, 1e-12);
        EXPECT_NEAR(in.dihedral_outer_deg, 0.3 * sweep, 1e-12);
        EXPECT_NEAR(in.dihedral_break, 0.6, 1e-12);
    }
    Panel p;
    const SparInputs in = p.panel.settings();
    EXPECT_NEAR(in.sweep_deg, 0.0, 1e-12);
    EXPECT_NEAR(in.dihedral_deg, 0.0, 1e-12);
    EXPECT_NEAR(in.dihedral_outer_deg, 0.0, 1e-12);
}

// A run on a number typed and not entered: "2,4" stations were read as 24,
// an emptied root flange width sized the spar with the width shown before.
// Each is told and nothing is sized; the numbers typed again, not entered,
// are the ones sized with.
TEST(WoodSparPanel, ARunOnANumberABoxCannotReadIsToldNotRun) {
    Panel p;
    auto& w = p.panel;
    type_over(w.stations, QStringLiteral("2,4"));
    w.run_button->click();
    ASSERT_EQ(p.prompts.shown.size(), 1);
    EXPECT_TRUE(p.prompts.shown[0].startsWith(QStringLiteral("入力した数値を読めません|「")) &&
                p.prompts.shown[0].contains(QStringLiteral("2,4")))
        << p.prompts.shown[0].toStdString();
    EXPECT_FALSE(w.result.has_value());
    type_over(w.stations, QStringLiteral("24"));
    type_over(w.flange_root, QString());
    w.run_button->click();
    ASSERT_EQ(p.prompts.shown.size(), 2);
    EXPECT_TRUE(p.prompts.shown[1].startsWith(QStringLiteral("入力した数値を読めません|数値が入力されていません。")))
        << p.prompts.shown[1].toStdString();
    EXPECT_FALSE(w.result.has_value());
    type_over(w.flange_root, QStringLiteral("40"));
    w.run_button->click();
    ASSERT_TRUE(w.result.has_value()) << p.prompts.shown.join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(p.prompts.shown.size(), 2);
    EXPECT_EQ(w.stations->value(), 24);
    EXPECT_NEAR(w.inputs->flange_width_root_mm, 40.0, 1e-12);
}

TEST(WoodSparPanel, CalculatesAndFillsEverything) {
    Panel p;
    auto& w = p.panel;
    w.run_button->click();
    ASSERT_TRUE(w.result.has_value());
    EXPECT_EQ(w.table->rowCount(), 18);
    EXPECT_EQ(w.table->item(0, 0)->text(), QString("0"));
    EXPECT_EQ(w.table->item(0, 17)->text(), QString("+0.00"));
    EXPECT_TRUE(w.csv_button->isEnabled());
    const QStringList lines = w.summary->text().split('\n');
    EXPECT_EQ(lines.size(), w.result->warnings.empty() ? 10 : 11);
    EXPECT_TRUE(lines[6].contains(" mm （1 G, 半スパンの "));
    // Which check sized each part: at the defaults the root flanges fill the
    // spar height and are widened, the tip flanges keep the smallest
    // thickness, case A's flows size the root web and the dive case's torque
    // the box web.
    EXPECT_TRUE(lines[3].startsWith("フランジの決定 (縁応力/許容応力 最大 1.00): 上 縁応力 σ=M·y/I ")) << lines[3].toStdString();
    EXPECT_TRUE(lines[3].contains("幅を拡大 ") && lines[3].contains("最小厚み "));
    EXPECT_TRUE(lines[4].startsWith("翼根の板厚: 桁ウェブ t1 ≥ ")) << lines[4].toStdString();
    EXPECT_TRUE(lines[4].contains(" mm (ケース A、捩りと剪断の流れ、終極) / ボックスウェブ t2 ≥ ") &&
                lines[4].endsWith(" mm (ケース Do、捩り、終極)"))
        << lines[4].toStdString();
    halvane::set_current_language(halvane::LANG_EN);
    const std::string english = halvane::tr(w.summary->text().toStdString());
    halvane::set_current_language(halvane::LANG_JA);
    EXPECT_FALSE(halvane::contains_japanese(english)) << english;
    // The tip deflection's share of the semi-span in English order.
    EXPECT_TRUE(QString::fromStdString(english).contains(QRegularExpression(" mm \\(1 G, \\d+\\.\\d% of the semi-span\\)\n")))
        << english;
    EXPECT_NE(english.find("Flanges sized by (largest extreme-fiber stress / allowable 1.00): upper extreme fiber"),
              std::string::npos)
        << english;
    EXPECT_TRUE(w.status->text().startsWith("計算しました。設計ケース "));

    const auto& vn = w.plot_envelope->series;
    ASSERT_EQ(vn.size(), 3u);
    EXPECT_EQ(vn[2].style, QString("points"));
    EXPECT_EQ(vn[2].x.size(), 7u);
    // The high-speed corner of the outline is a case of its own, and at the
    // defaults it designs the spar: at 14 m/s its lift lies nearer the
    // spar's normal axis than case A's at 10.6 m/s.
    EXPECT_EXACT(std::make_pair(vn[2].x.back(), vn[2].y.back()), std::make_pair(14.0, 2.0));
    EXPECT_TRUE(lines[0].startsWith("設計ケース Dn1 (VD, n1): V=14.0 m/s, n=2.0 G, CL=0.91")) << lines[0].toStdString();
    const auto& load = w.plot_load->series;
    ASSERT_EQ(load.size(), 14u);
    for (size_t i = 0; i < 7; ++i) EXPECT_TRUE(load[i].name.endsWith(" F") && load[i + 7].name.endsWith(" M"));
    EXPECT_EQ(load[6].name, QString("Dn1 F"));
    EXPECT_EQ(w.plot_twist->series.size(), 7u);
    EXPECT_EQ(w.plot_deflection->series[0].name, QString("1 G たわみ"));

    // A failing calculation (a planform with no tip chord) keeps the result.
    const QString before = w.summary->text();
    aircraft::AircraftSpec spec;
    spec.tip_chord_m = 0.0;
    w.set_target(target(spec));
    w.calculate();
    ASSERT_FALSE(p.prompts.shown.isEmpty());
    EXPECT_EQ(p.prompts.shown.back(), QString("木製ボックス桁|InvalidValue: コードは正の値にしてください"));
    EXPECT_EQ(w.summary->text(), before);
    EXPECT_TRUE(w.csv_button->isEnabled());
}

// The sized parts are shown rounded up: a spar built to the table's and the
// summary's figures is never thinner or narrower than the sizing asks (shown
// to the nearest tenth, t1 and the flanges came out up to 0.6 % and 5 % thin).
TEST(WoodSparPanel, SizedPartsAreShownRoundedUp) {
    Panel p;
    auto& w = p.panel;
    w.run_button->click();
    ASSERT_TRUE(w.result.has_value());
    const SparResult& r = *w.result;
    struct Column {
        int index;
        const Eigen::ArrayXd* values;
        double step;
    };
    const Column sized[] = {{3, &r.flange_width_mm, 0.1},        {7, &r.flange_upper_min, 0.1},
                            {8, &r.flange_lower_min, 0.1},       {9, &r.flange_upper, 0.1},
                            {10, &r.flange_lower, 0.1},          {11, &r.glue_required_mm, 0.01},
                            {12, &r.box_width_min, 0.1},         {13, &r.web_thickness_min, 0.01},
                            {14, &r.box_web_thickness_min, 0.01}};
    int rounded_up = 0;
    for (const Column& c : sized) {
        for (int i = 0; i < w.table->rowCount(); ++i) {
            const double value = (*c.values)[i];
            if (!std::isfinite(value)) continue;
            bool ok = false;
            const double shown = w.table->item(i, c.index)->text().toDouble(&ok);
            ASSERT_TRUE(ok) << "column " << c.index << " row " << i;
            EXPECT_GE(shown, value - 1e-9 * std::max(c.step, std::abs(value))) << "column " << c.index << " row " << i;
            EXPECT_LT(shown, value + c.step * 1.0001) << "column " << c.index << " row " << i;
            if (shown > value + 0.5 * c.step) ++rounded_up;
        }
    }
    // Rounding to the nearest figure would have shown these below the sizing.
    EXPECT_GT(rounded_up, 0);
    const QStringList lines = w.summary->text().split('\n');
    const QString t1 = fixed_text_up(r.web_thickness_min[0], 2);
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("翼根の板厚: 桁ウェブ t1 ≥ ") + t1 + " mm")) << lines[4].toStdString();
    // The spar web the sizing adopts: at the panel's defaults the 1 mm typed
    // is over three times too thin for case A's flows at the root, and the
    // summary says which thickness the spar has and why, in both languages;
    // the form keeps the thickness typed.
    EXPECT_GT(r.web_thickness_mm, 3.0 * w.web_thickness->value());
    const QString adopted = fixed_text_up(r.web_thickness_mm, 2);
    EXPECT_EQ(lines[5], QStringLiteral("桁ウェブ t1 採用 ") + adopted +
                            QStringLiteral(" mm（入力の 1.0 mm では終極の剪断と捩りの流れに薄すぎるため厚くしました）"));
    EXPECT_EQ(halvane::english_form(lines[5].toStdString()),
              "Spar web t1 adopted " + adopted.toStdString() +
                  " mm (the input's 1.0 mm is too thin for the ultimate shear and torsion flows, so it was thickened)");
    EXPECT_NEAR(w.web_thickness->value(), 1.0, 1e-12);
    EXPECT_EQ(std::count(r.warnings.begin(), r.warnings.end(), std::string("桁ウェブの板厚が足りない断面があります。")), 0);
    // A web typed thick enough is kept as typed.
    w.web_thickness->setValue(4.0);
    w.run_button->click();
    ASSERT_TRUE(w.result.has_value());
    EXPECT_EXACT(w.result->web_thickness_mm, 4.0);
    EXPECT_EQ(w.summary->text().split('\n')[5], QStringLiteral("桁ウェブ t1 採用 4.00 mm（入力のまま）"));
    EXPECT_EQ(halvane::english_form("桁ウェブ t1 採用 4.00 mm（入力のまま）"), "Spar web t1 adopted 4.00 mm (as input)");
    // A web the flows need thicker than typed, within the plywood grades, is
    // the grade one buys: at the safety factor 1.5 the root needs 1.31 mm,
    // and the summary gives the spar the 1.5 mm board, not a 1.31 mm one.
    w.web_thickness->setValue(1.0);
    w.safety->setValue(1.5);
    w.run_button->click();
    ASSERT_TRUE(w.result.has_value());
    const QStringList graded = w.summary->text().split('\n');
    EXPECT_TRUE(graded[4].startsWith(QStringLiteral("翼根の板厚: 桁ウェブ t1 ≥ 1.3"))) << graded[4].toStdString();
    EXPECT_EQ(graded[5], QStringLiteral("桁ウェブ t1 採用 1.50 mm（入力の 1.0 mm では終極の剪断と捩りの流れに薄すぎるため厚くしました）"));
    EXPECT_EXACT(w.result->web_thickness_mm, 1.5);
}

// Sizings whose strengthening rounds run out with a panel still over its
// allowable between the stations (a planform whose chord falls and rises from
// station to station, at large positive and negative load factors; the
// excess grows from round to round): the panel names the unconverged state
// in its own words, and no number of such a spar reaches the results,
// whether the panel held no result before or the converged one of other
// inputs.
TEST(WoodSparPanel, AnUnconvergedSizingIsReportedAndNeverShownAsASizedSpar) {
    struct Form {
        double mass, area, span, cl_max, wing_mass, n1, n2, cruise, dive, safety, cm_ac, axis, angle, thickness, margin,
            flange_root, flange_tip, flange_margin, flange_min, box_root, box_tip, zero_lift;
        std::vector<double> chords_m;  // at the stations, evenly along the half span
    };
    const Form forms[] = {
        {575.1, 32.75, 22.56, 0.84, 4.7, 7.66, -2.87, 25.4, 71.6, 2.97, -0.348, 0.180, 16.0, 0.278, 36.6, 188.6, 39.6, 1.02,
         4.4, 266.3, 112.6, -4.1, {1.5906, 1.6829, 1.2946, 1.3751, 1.6116, 1.1516, 1.4717}},
        {618.6, 34.30, 22.44, 0.84, 4.7, 7.52, -2.75, 25.4, 71.6, 3.14, -0.331, 0.179, 15.8, 0.270, 35.9, 187.8, 39.7, 1.02,
         4.6, 281.2, 121.4, -4.1, {1.5645, 1.6778, 1.3535, 1.3644, 1.6575, 1.1587, 1.3979}},
    };
    const QString unconverged = "木製ボックス桁|収束しませんでした (反復 51 回、残差 ";
    const QString reason = " — ステーション間で許容応力を超えるパネルが残っています";
    for (const bool earlier_result : {false, true}) {
        for (const Form& f : forms) {
            SCOPED_TRACE(std::string(earlier_result ? "after a converged run, " : "first run, ") + std::to_string(f.mass) + " kg");
            Panel p;
            auto& w = p.panel;
            if (earlier_result) w.calculate();  // the default form converges
            ASSERT_EQ(w.result.has_value(), earlier_result);
            const QString summary = w.summary->text();
            const int rows = w.table->rowCount();
            const size_t flange_lines = w.plot_flange->series.size();

            aircraft::AircraftSpec spec;
            spec.camber = -f.zero_lift * std::numbers::pi / 360.0;  // sections at f.zero_lift
            // Straight and flat: the forms were found to leave a panel over
            // its allowables on a wing without sweep, whose couples bend
            // nothing, and without dihedral.
            spec.sweep_deg = 0.0;
            spec.dihedral_deg = spec.dihedral_outer_deg = 0.0;
            Json planform = Json::array();
            const auto n = static_cast<int>(f.chords_m.size());
            for (int i = 0; i < n; ++i) planform.push_back(Json::array({static_cast<double>(i) / (n - 1), f.chords_m[i], 0}));
            spec.planform_json = dump_json(planform);
            w.set_target(target(spec));
            w.stations->setValue(n);
            w.mass->setValue(f.mass);
            w.area->setValue(f.area);
            w.span->setValue(f.span);
            w.cl_max->setValue(f.cl_max);
            w.wing_mass->setValue(f.wing_mass);
            w.n1->setValue(f.n1);
            w.n2->setValue(f.n2);
            w.speed_cruise->setValue(f.cruise);
            w.speed_dive->setValue(f.dive);
            w.safety->setValue(f.safety);
            w.cm_ac->setValue(f.cm_ac);
            w.axis_position->setValue(f.axis);
            w.axis_angle->setValue(f.angle);
            w.thickness->setValue(f.thickness);
            w.height_margin->setValue(f.margin);
            w.flange_root->setValue(f.flange_root);
            w.flange_tip->setValue(f.flange_tip);
            w.flange_margin->setValue(f.flange_margin);
            w.flange_min->setValue(f.flange_min);
            w.box_root->setValue(f.box_root);
            w.box_tip->setValue(f.box_tip);
            // The form as the run reads it does not converge.
            ASSERT_FALSE(solve_spar(w.settings()).convergence.converged());

            p.prompts.shown.clear();
            w.run_button->click();
            ASSERT_EQ(p.prompts.shown.size(), 1);
            EXPECT_TRUE(p.prompts.shown[0].startsWith(unconverged) && p.prompts.shown[0].endsWith(reason))
                << p.prompts.shown[0].toStdString();
            // Nothing of the unconverged spar is kept or shown.
            EXPECT_EQ(w.result.has_value(), earlier_result);
            if (w.result) {
                EXPECT_TRUE(w.result->convergence.converged());
            }
            EXPECT_EQ(w.csv_button->isEnabled(), earlier_result);
            EXPECT_EQ(w.table->rowCount(), rows);
            EXPECT_EQ(w.plot_flange->series.size(), flange_lines);
            EXPECT_EQ(w.summary->text(), summary);
            EXPECT_FALSE(w.status->text().startsWith("計算しました")) << w.status->text().toStdString();
        }
    }
}

TEST(WoodSparPanel, SuggestsFlangeWidthsFromTheTrialSizing) {
    Panel p;
    auto& w = p.panel;
    const SparResult trial = solve_spar(w.settings());
    const double sigma = FLANGE_MATERIALS[0].compress;
    // The flanges lie within the spar height less the box webs at its top and bottom.
    const auto need = [&](int i) {
        const double depth = trial.height_mm[i] - 2.0 * w.box_web_thickness->value();
        return trial.ultimate_moment[i] * 1000.0 / (sigma * depth * depth * 0.15);
    };
    double inner = 0.0;
    for (int i = 1; i < 9; ++i) inner = std::max(inner, need(i));  // 18 stations: 1 to 8
    w.suggest_button->click();
    const double root = std::ceil(need(0));
    EXPECT_DOUBLE_EQ(w.flange_root->value(), std::min(root, 200.0));
    EXPECT_DOUBLE_EQ(w.flange_tip->value(), std::max(std::min(0.3 * root, std::ceil(inner)), 5.0));
    EXPECT_FALSE(w.result.has_value());  // nothing stored by a suggestion

    w.mass->setValue(2000.0);  // stalls at 33.4 m/s
    w.speed_cruise->setValue(40.0);
    w.speed_dive->setValue(50.0);
    w.suggest_flange_width();
    EXPECT_DOUBLE_EQ(w.flange_root->value(), 200.0);
    EXPECT_TRUE(w.status->text().contains("翼根 200 mm"));
}

TEST(WoodSparPanel, WritesTheStoredResultAsCsv) {
    Panel p;
    auto& w = p.panel;
    halvane::testing::TempDir dir;
    const auto file = dir / "wood_spar.csv";
    w.export_csv();  // no result: nothing asked
    EXPECT_TRUE(p.prompts.shown.isEmpty());
    w.calculate();
    const QString status = w.status->text();
    w.csv_button->click();  // cancelled
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(w.status->text(), status);

    p.prompts.paths.push_back(QString::fromStdString(file.string()));
    w.export_csv();
    const std::string text = read_file(file);
    EXPECT_EQ(text.rfind("\xEF\xBB\xBFWST [mm],コード [mm],", 0), 0u);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 19);
    EXPECT_NE(text.find("\r\n0.0,1320.0,"), std::string::npos);
    EXPECT_EQ(w.status->text(), "CSV を保存しました: " + QString::fromStdString(file.string()));

    // A write that fails warns and leaves the earlier file alone.
    p.prompts.paths.push_back(QString::fromStdString((dir / "missing" / "x.csv").string()));
    w.export_csv();
    EXPECT_TRUE(p.prompts.shown.back().startsWith("木製ボックス桁|CSV を保存できませんでした"));
    EXPECT_EQ(read_file(file), text);
}

// The load plot's fourteen entries (F and M of the seven cases) stay inside
// the plot, each label whole, in the structural analysis window at its
// smallest size and on a 1280×720 screen.
TEST(WoodSparPanel, TheLoadLegendStaysInsideItsPlot) {
    StructuralAnalysisDialog dialog(target(aircraft::AircraftSpec{}));
    ASSERT_TRUE(dialog.wood_panel);
    WoodSparPanel& w = *dialog.wood_panel;
    dialog.tabs->setCurrentWidget(&w);
    w.tabs->setCurrentWidget(w.plot_load);
    w.run_button->click();
    ASSERT_EQ(w.plot_load->series.size(), 14u);
    dialog.show();
    ASSERT_TRUE(halvane::testing::window_exposed(&dialog));
    const QSize smallest = dialog.minimumSize().isEmpty() ? dialog.minimumSizeHint() : dialog.minimumSize();
    for (const QSize size : {smallest, QSize(1280, 720).expandedTo(smallest)}) {
        dialog.resize(size);
        ASSERT_TRUE(halvane::testing::eventually([&] {
            halvane::testing::settle();
            return dialog.size() == size;
        }));
        const SideLegend legend = w.plot_load->legend();
        EXPECT_EQ(legend.entries, 14);
        EXPECT_TRUE(QRectF(w.plot_load->rect()).contains(legend.bounds()))
            << size.width() << "×" << size.height() << ": legend to " << legend.bounds().bottom() << ", plot "
            << w.plot_load->height() << " high";
        const QFontMetricsF metrics(w.plot_load->font());
        for (int k = 0; k < 14; ++k)
            EXPECT_LE(metrics.horizontalAdvance(w.plot_load->series[k].name), legend.label_room(k).width()) << k;
    }
}

TEST(LinePlot, TheTurnedUnitCaptionKeepsClearOfTheTitle) {
    // The box chart's unit caption, turned along the y axis, is longer than
    // its plot area at 180 px in Japanese and at the panel's usual 264 px in
    // English. The chart is made in Japanese and then shown in each language
    // at its least height and at 264 px (or its least, where that is more).
    halvane::testing::InstalledLanguage language;
    Panel p;
    LinePlot* plot = p.panel.plot_box;
    std::vector<double> x, width, plate;
    for (int i = 0; i <= 18; ++i) {
        x.push_back(6700.0 * i / 18);
        width.push_back(40.0 - 1.2 * i);
        plate.push_back(1.0 + 0.05 * i);
    }
    plot->set_series({{"ボックス幅", x, width, {}}, {"ベニヤ厚", x, plate, {}}});
    for (const char* code : {"ja", "en"}) {
        language.manager->set_language(code, false);
        for (const int height : {0, 264}) {
            const QSize size(889, std::max(height, plot->minimumHeight()));
            SCOPED_TRACE(std::string(code) + " at " + std::to_string(size.height()) + " px");
            plot->resize(size);
            const auto texts = halvane::testing::painted_texts(plot);
            bool caption = false;
            for (const auto& t : texts) caption = caption || t.text == halvane::tr(plot->unit);
            EXPECT_TRUE(caption);
            const QStringList faults = halvane::testing::painted_text_faults(texts, size);
            EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
        }
    }
}

TEST(LinePlot, LayoutGridAndBrokenLines) {
    const QRectF area = LinePlot::plot_area(900, 300);
    EXPECT_EQ(area, QRectF(62, 26, 670, 230));
    EXPECT_EQ(LinePlot::grid_columns(area), 12);
    EXPECT_EXACT(LinePlot::plot_area(200, 100).width(), 60.0);

    LinePlot plot("T", "u");
    plot.resize(900, 300);
    plot.set_series({{"s", {0, 1, 2, 3, 4, 5}, {1, NAN, 2, 3, NAN, 4}, {}}});
    QImage image(900, 300, QImage::Format_RGB32);
    plot.render(&image);
    const QColor red(LinePlot::SERIES_COLORS[0]);
    const auto red_between = [&](double x0, double x1) {
        int count = 0;
        for (int x = static_cast<int>(area.left() + area.width() * x0 / 5) + 4;
             x < static_cast<int>(area.left() + area.width() * x1 / 5) - 4; ++x)
            for (int y = static_cast<int>(area.top()); y < static_cast<int>(area.bottom()); ++y) {
                const QColor c = image.pixelColor(x, y);
                if (std::abs(c.red() - red.red()) + std::abs(c.green() - red.green()) + std::abs(c.blue() - red.blue()) < 60)
                    ++count;
            }
        return count;
    };
    EXPECT_GT(red_between(2, 3), 0);    // the one segment with finite ends
    EXPECT_EQ(red_between(0, 2), 0);    // isolated points are not drawn
    EXPECT_EQ(red_between(3.1, 5), 0);
    // Grid lines at the twelve column positions, background between them.
    const int y = qRound(area.top() + 30);
    for (int j = 1; j < 12; ++j) {
        const double x = area.left() + area.width() * j / 12;
        int darkest = 255;
        for (int dx = -1; dx <= 1; ++dx) darkest = std::min(darkest, image.pixelColor(qRound(x) + dx, y).red());
        EXPECT_LT(darkest, LinePlot::BACKGROUND.red() - 8) << j;
        EXPECT_EQ(image.pixelColor(qRound(x + area.width() / 24), y), LinePlot::BACKGROUND) << j;
    }
}
