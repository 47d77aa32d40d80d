// The Moriya analysis dialog and its texts: model defaults, the sweep, the
// summary, the result CSV and the failures that keep the previous result.
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QProgressDialog>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/language.h"
#include "common/number_text.h"
#include "common/text.h"
#include "common/ui/plot_widget.h"
#include "common/ui/qt_tr.h"
#include "propeller/moriya_report.h"
#include "propeller/ui/design_test_support.h"
#include "propeller/ui/moriya_propeller_dialog.h"
#include "support/test_support.h"
#include "support/ui/chart_prompts.h"
#include "support/ui/installed_language.h"
#include "support/ui/refusal_text.h"
#include "support/ui/typing.h"

namespace halvane {
namespace {

using testing::FakeDesignPrompts;
using testing::FakeDesignTarget;
using testing::select_and_type;
using testing::type_over;

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

QPushButton* button(QWidget& parent, const QString& text) {
    for (QPushButton* b : parent.findChildren<QPushButton*>())
        if (b->text() == text) return b;
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

void click(QWidget& parent, const QString& text) {
    if (QPushButton* b = button(parent, text)) b->click();
}

// Starts the calculation and waits for its end.
void calculate_and_wait(MoriyaPropellerDialog& d) {
    auto* runner = d.findChild<DesignRunner*>();
    ASSERT_NE(runner, nullptr);
    QSignalSpy finished(runner, &DesignRunner::finished);
    d.calculate();
    ASSERT_TRUE(finished.wait(120000));
}

TEST(MoriyaReport, SweepSpeeds) {
    const std::vector<double> s = moriya::sweep_rpms(7000.0);
    ASSERT_EQ(s.size(), 22u);
    EXPECT_DOUBLE_EQ(s.front(), 4200.0);
    EXPECT_DOUBLE_EQ(s.back(), 10150.0);
    EXPECT_NEAR(s[1] - s[0], 283.0 + 1.0 / 3.0, 1e-9);
    const std::vector<double> low = moriya::sweep_rpms(10.0);
    EXPECT_DOUBLE_EQ(low.front(), 20.0);
    EXPECT_DOUBLE_EQ(low.back(), 14.5);
    EXPECT_LT(low[1], low[0]);
}

TEST(MoriyaReport, SummaryAndCsvBytes) {
    geometry::PropellerSpec spec;
    const Eigen::VectorXd r = Eigen::VectorXd::LinSpaced(5, 0.02, 0.127);
    geometry::apply_blade_design(spec, r, Eigen::VectorXd::Constant(5, 0.02), Eigen::VectorXd::Constant(5, 0.3),
                                 "A,B");
    moriya::MoriyaSettings s;
    s.rpm = 10124.0;
    moriya::MoriyaResult m = moriya::analyze(spec, s);
    const std::string summary = moriya::summary_text(m);
    EXPECT_EQ(summary.rfind("守屋解（プロペラ揚力線理論）\n" + std::string(40, '-') + "\n前進率 J        : ", 0), 0u);
    EXPECT_NE(summary.find("\nA01 = "), std::string::npos);
    EXPECT_NE(summary.find("\nA10 = "), std::string::npos);
    EXPECT_NE(summary.find("\n理想効率 ηi     : "), std::string::npos);
    EXPECT_NE(summary.back(), '\n');

    m.condition_number = std::numeric_limits<double>::infinity();
    const std::string csv = moriya::result_csv(spec, s, m, {{4200.0, m}});
    EXPECT_EQ(csv.rfind("\xEF\xBB\xBF守屋解（プロペラ揚力線理論）計算結果\r\n項目,値,単位\r\n", 0), 0u);
    EXPECT_NE(csv.find("\r\nプロペラ,\"" + spec.label() + "\",\r\n"), std::string::npos) << csv.substr(0, 300);
    EXPECT_NE(csv.find("\r\n回転数,10124.0,rpm\r\n"), std::string::npos);
    EXPECT_NE(csv.find("\r\n行列条件数,inf,\r\n"), std::string::npos);
    EXPECT_NE(csv.find("\r\n\r\n性能曲線\r\nrpm,J,CT,CQ,eta,thrust_N,torque_Nm,power_W\r\n4200,"), std::string::npos);
    EXPECT_NE(csv.find("\r\n循環係数\r\nn,A_n\r\n1,+"), std::string::npos);
    EXPECT_EQ(csv.find('\n'), csv.find("\r\n") + 1);
    EXPECT_EQ(csv.substr(csv.size() - 2), "\r\n");
}

// Without profile drag the lifting line stays below the actuator disc, and
// its summary has no warning; a figure above the bound is flagged.
TEST(MoriyaReport, EfficiencyAboveTheIdealIsFlagged) {
    moriya::MoriyaSettings s;
    s.rpm = 10124.0;
    s.cd0 = 0.0;
    moriya::MoriyaResult free = moriya::analyze(geometry::PropellerSpec{}, s);
    const double ideal = moriya::ideal_efficiency(free.thrust_coefficient, free.advance_ratio);
    EXPECT_LT(free.efficiency, ideal);
    EXPECT_EQ(moriya::summary_text(free).find("注意:"), std::string::npos);
    free.efficiency = ideal + 0.01;
    EXPECT_NE(moriya::summary_text(free).find("\n注意: 効率が運動量理論の理想効率 ηi を超えています。"), std::string::npos);
}

// A lightly loaded blade just above its ideal efficiency near 100 %: the
// two read differently (both read "99.xx %" beside the warning); a model
// propeller's thrust, torque and power in three figures (the torque of
// 0.000955 N·m read "0.0010 N·m").
TEST(MoriyaReport, AnEfficiencyJustAboveTheIdealAndSmallFiguresReadAsTheyAre) {
    moriya::MoriyaSettings s;
    s.rpm = 10124.0;
    moriya::MoriyaResult r = moriya::analyze(geometry::PropellerSpec{}, s);
    const double ideal = moriya::ideal_efficiency(r.thrust_coefficient, r.advance_ratio);
    r.efficiency = ideal + 2e-7;
    r.thrust_n = 0.012345;
    r.torque_nm = 0.000955;
    r.power_w = 0.1;
    const std::vector<std::string> lines = split(moriya::summary_text(r), "\n");
    const auto line = [&](const std::string& start) {
        for (const std::string& l : lines)
            if (l.rfind(start, 0) == 0) return l.substr(start.size());
        return std::string();
    };
    const auto padded = [](const std::string& label, size_t spaces) { return label + std::string(spaces, ' ') + ": "; };
    const std::string efficiency = line(padded("プロペラ効率 η", 2)), ideal_shown = line(padded("理想効率 ηi", 5));
    EXPECT_NE(efficiency, ideal_shown);
    const std::optional<double> a = parse_double(efficiency.substr(0, efficiency.size() - 2));
    const std::optional<double> b = parse_double(ideal_shown.substr(0, ideal_shown.size() - 2));
    ASSERT_TRUE(a && b) << efficiency << " / " << ideal_shown;
    EXPECT_GT(*a, *b);
    EXPECT_EQ(line(padded("推力", 13)), "0.0123 N");
    EXPECT_EQ(line(padded("トルク", 11)), "0.000955 N·m");
    EXPECT_EQ(line(padded("軸動力", 11)), "0.100 W");
    EXPECT_NE(moriya::summary_text(r).find("\n注意: 効率が運動量理論の理想効率 ηi を超えています。"), std::string::npos);
}

// A blade that the air drives round, or one whose thrust is turned against
// its way while the shaft drives it, is said to be so in the summary.
TEST(MoriyaReport, AWindmillingOrBrakingBladeIsNamed) {
    moriya::MoriyaSettings s;
    s.rpm = 10124.0;
    const moriya::MoriyaResult propelling = moriya::analyze(geometry::PropellerSpec{}, s);
    ASSERT_GT(propelling.thrust_coefficient, 0.0);
    ASSERT_GT(propelling.torque_coefficient, 0.0);
    struct Case {
        double ct, cq;
        const char* line;
    };
    const Case cases[] = {
        {propelling.thrust_coefficient, propelling.torque_coefficient, nullptr},
        {-0.01, 0.002, "\n注意: 推力が負です(プロペラが機体を減速させるブレーキ状態です)。推進効率はありません"},
        {-0.02, -0.003, "\n注意: 風車状態です(気流がプロペラを回し、軸動力が負です)。推進効率はありません"},
    };
    for (const Case& c : cases) {
        moriya::MoriyaResult r = propelling;
        r.thrust_coefficient = c.ct;
        r.torque_coefficient = c.cq;
        const std::string summary = moriya::summary_text(r);
        if (c.line == nullptr) {
            EXPECT_EQ(summary.find("注意:"), std::string::npos) << summary;
        } else {
            EXPECT_NE(summary.find(c.line), std::string::npos) << summary;
        }
    }
}

// The empty charts name this window's run button ("守屋解で計算"), not a
// "計算実行" it does not have.
TEST(MoriyaPropellerDialog, TheEmptyChartsNameItsRunButton) {
    FakeDesignPrompts prompts;
    MoriyaPropellerDialog d(std::unique_ptr<DesignTarget>(new FakeDesignTarget), nullptr, &prompts);
    halvane::testing::expect_charts_name_a_button_of(d);
}

TEST(MoriyaPropellerDialog, ModelDefaults) {
    FakeDesignPrompts prompts;
    auto* target = new FakeDesignTarget;
    MoriyaPropellerDialog d(std::unique_ptr<DesignTarget>(target), nullptr, &prompts);
    EXPECT_EQ(d.rpm->text(), QStringLiteral("10,124 rpm"));
    EXPECT_TRUE(d.model_info->text().contains(QStringLiteral("直径 0.254 m / ピッチ 0.127 m / 2枚")));
    EXPECT_FALSE(d.csv_button->isEnabled());
    struct Case {
        double speed, rpm;
    };
    for (const Case& c : {Case{30.0, 20247.0}, Case{0.1, 100.0}, Case{150.0, 100000.0}}) {
        d.velocity->setValue(c.speed);
        click(d, QStringLiteral("3Dモデルの諸元を再読込"));
        EXPECT_DOUBLE_EQ(d.rpm->value(), c.rpm) << c.speed;
    }
    // A propeller without pitch has no rotation to propose (see
    // ARotationIsProposedOnlyFromAPitch): the rotation stays.
    target->the_spec.pitch_mm = 0.0;
    d.velocity->setValue(15.0);
    d.rpm->setValue(9000.0);
    click(d, QStringLiteral("3Dモデルの諸元を再読込"));
    EXPECT_DOUBLE_EQ(d.rpm->value(), 9000.0);
    EXPECT_TRUE(d.model_info->text().contains(QStringLiteral("ピッチ 0.000 m")));
}

// A propeller of no pitch, a reversed one or one of a pitch near none was
// proposed the box's 100,000 rpm (the division by the pitch running off),
// which the calculation then told past the speed of sound. Nothing is
// proposed: the rotation stays as it was, and the model text says why, in
// either language; the pitch shown is the propeller's own. A propeller of
// pitch again is proposed its rotation, and the note goes.
TEST(MoriyaPropellerDialog, ARotationIsProposedOnlyFromAPitch) {
    const QString note = QStringLiteral("ピッチが 0.1 mm 未満のため、回転数は提案しません");
    struct Case {
        const char* name;
        double pitch_mm;
        const char* shown;
    };
    for (const Case& c : {Case{"no pitch", 0.0, "ピッチ 0.000 m"}, Case{"reversed", -50.0, "ピッチ -0.050 m"},
                          Case{"near none", 0.05, "ピッチ 0.000 m"}}) {
        SCOPED_TRACE(c.name);
        testing::InstalledLanguage language;
        FakeDesignPrompts prompts;
        auto* target = new FakeDesignTarget;
        target->the_spec.pitch_mm = c.pitch_mm;
        MoriyaPropellerDialog d(std::unique_ptr<DesignTarget>(target), nullptr, &prompts);
        d.show();
        // Opened on it: the rotation keeps its own default of 7,000 rpm.
        EXPECT_NEAR(d.rpm->value(), 7000.0, 1e-9);
        EXPECT_TRUE(d.model_info->text().contains(note)) << d.model_info->text().toStdString();
        EXPECT_TRUE(d.model_info->text().contains(QString::fromUtf8(c.shown))) << d.model_info->text().toStdString();
        d.rpm->setValue(5000.0);
        click(d, QStringLiteral("3Dモデルの諸元を再読込"));
        EXPECT_NEAR(d.rpm->value(), 5000.0, 1e-9);
        EXPECT_TRUE(d.model_info->text().contains(note));
        EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join("\n").toStdString();

        language.manager->set_language("en", false);
        const QString english = d.model_info->text();
        EXPECT_FALSE(contains_japanese(english.toStdString())) << english.toStdString();
        EXPECT_TRUE(english.contains(QStringLiteral("no rotational speed is proposed"))) << english.toStdString();
        language.manager->set_language("ja", false);

        // 15 m/s at 0.7 of a 127 mm pitch: 10,124 rpm, the note gone.
        target->the_spec.pitch_mm = 127.0;
        click(d, QStringLiteral("3Dモデルの諸元を再読込"));
        EXPECT_NEAR(d.rpm->value(), 10124.0, 1e-9);
        EXPECT_FALSE(d.model_info->text().contains(note));
    }
}

// A condition its box cannot read (an emptied speed) was calculated with the
// speed shown before the typing. It is told and nothing is calculated; the
// speed typed again, and not entered, calculates (and the rotation shown
// with its group separator, "10,124 rpm", is read as it is shown).
TEST(MoriyaPropellerDialog, ACalculationOnAConditionItsBoxCannotReadIsToldNotRun) {
    FakeDesignPrompts prompts;
    MoriyaPropellerDialog d(std::unique_ptr<DesignTarget>(new FakeDesignTarget), nullptr, &prompts);
    type_over(d.velocity, QString());
    d.calculate();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].startsWith(QStringLiteral("入力した数値を読めません|数値が入力されていません。")))
        << prompts.shown[0].toStdString();
    EXPECT_FALSE(d.findChild<DesignRunner*>()->busy());
    EXPECT_FALSE(d.result());
    QTest::keyClicks(d.velocity, QStringLiteral("20"));
    ASSERT_TRUE(d.rpm->hasAcceptableInput()) << d.rpm->text().toStdString();
    calculate_and_wait(d);
    ASSERT_TRUE(d.result()) << prompts.shown.join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(prompts.shown.size(), 1);
    EXPECT_NEAR(d.velocity->value(), 20.0, 1e-12);
    EXPECT_NEAR(d.rpm->value(), 10124.0, 1e-9);
}

// The reload set the rotation from a speed box emptied or holding a number
// it cannot read, with the speed the box held before the typing. It is told
// with the box's range and the rotation stays; a speed typed and not
// entered is the one the rotation follows.
TEST(MoriyaPropellerDialog, TheReloadFromASpeedItsBoxCannotReadIsToldNotSet) {
    for (const char* typed : {"", "1,500"}) {
        SCOPED_TRACE(typed);
        FakeDesignPrompts prompts;
        MoriyaPropellerDialog d(std::unique_ptr<DesignTarget>(new FakeDesignTarget), nullptr, &prompts);
        d.velocity->setLocale(QLocale::c());
        const double rpm = d.rpm->value();
        type_over(d.velocity, QString::fromLatin1(typed));
        const QString shown = d.velocity->text();
        click(d, QStringLiteral("3Dモデルの諸元を再読込"));
        ASSERT_EQ(prompts.shown.size(), 1);
        EXPECT_TRUE(halvane::testing::is_unreadable_refusal(prompts.shown[0]))
            << prompts.shown[0].toStdString();
        EXPECT_EQ(d.velocity->text(), shown);
        EXPECT_DOUBLE_EQ(d.rpm->value(), rpm);

        // 30 m/s at 0.7 of the 0.127 m pitch: 20,247 rpm.
        select_and_type(d.velocity, QStringLiteral("30"));
        click(d, QStringLiteral("3Dモデルの諸元を再読込"));
        EXPECT_EQ(prompts.shown.size(), 1);
        EXPECT_NEAR(d.rpm->value(), 20247.0, 0.5);
    }
}

TEST(MoriyaPropellerDialog, CalculatesSavesAndKeepsResultsOnFailure) {
    FakeDesignPrompts prompts;
    auto* target = new FakeDesignTarget;
    MoriyaPropellerDialog d(std::unique_ptr<DesignTarget>(target), nullptr, &prompts);
    calculate_and_wait(d);
    ASSERT_TRUE(d.result()) << prompts.shown.join("\n").toStdString();
    EXPECT_TRUE(d.csv_button->isEnabled());
    EXPECT_EQ(d.performance_results().size(), 22u);
    EXPECT_EQ(d.plot_angles->series.size(), 3u);
    EXPECT_EQ(d.plot_curve->series[1].label, QStringLiteral("10×CQ"));
    EXPECT_TRUE(d.summary->toPlainText().startsWith(QStringLiteral("守屋解（プロペラ揚力線理論）")));
    const double thrust = d.result()->thrust_n;

    // The CSV carries the conditions of the calculation, not of the boxes now.
    d.velocity->setValue(20.0);
    testing::TempDir dir;
    prompts.paths.push_back(QString::fromStdString((dir / "m.csv").string()));
    d.csv_button->click();
    const std::string csv = read_file(dir / "m.csv");
    EXPECT_NE(csv.find("\r\n飛行速度 V,15.0,m/s\r\n"), std::string::npos);
    EXPECT_TRUE(d.status->text().startsWith(QStringLiteral("守屋解の計算結果を保存しました: ")));

    // An unwritable path: a message, and the file elsewhere stays as it was.
    prompts.paths.push_back(QString::fromStdString((dir / "missing" / "m.csv").string()));
    d.csv_button->click();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].startsWith(QStringLiteral("CSV保存|保存できませんでした。\n")));

    // A propeller that cannot be solved: the first results stay.
    const QString summary = d.summary->toPlainText();
    target->the_spec.pitch_mm = std::numeric_limits<double>::quiet_NaN();
    calculate_and_wait(d);
    ASSERT_EQ(prompts.shown.size(), 2);
    EXPECT_TRUE(prompts.shown[1].startsWith(QStringLiteral("守屋解プロペラ解析|計算できませんでした。\n")));
    EXPECT_EQ(d.status->text(), QStringLiteral("計算エラー"));
    EXPECT_DOUBLE_EQ(d.result()->thrust_n, thrust);
    EXPECT_EQ(d.summary->toPlainText(), summary);
    EXPECT_EQ(d.performance_results().size(), 22u);
    // Made for what the boxes held before, they are not saved as this
    // calculation's: the CSV button, off from its start, stays off (it was
    // turned on again for the first results).
    EXPECT_FALSE(d.csv_button->isEnabled());
}

// The status line was written in the language of the moment: after a switch
// from English back to Japanese it kept "Solved Moriya's equation (471) ..."
// and "Saved the Moriya solution results: ..." in English (and the other
// way round in Japanese). It follows every switch, the saved path as typed.
TEST(MoriyaPropellerDialog, TheStatusLineFollowsASwitchOfLanguage) {
    testing::InstalledLanguage language;
    FakeDesignPrompts prompts;
    MoriyaPropellerDialog d(std::make_unique<FakeDesignTarget>(), nullptr, &prompts);
    d.show();
    language.manager->set_language("en", false);
    calculate_and_wait(d);
    ASSERT_TRUE(d.result()) << prompts.shown.join("\n").toStdString();
    const QString solved = QStringLiteral("守屋式(471)を解き、翼素力を半径方向に積分しました");
    EXPECT_EQ(d.status->text(), halvane::tr(solved));
    language.manager->set_language("ja", false);
    EXPECT_EQ(d.status->text(), solved);

    testing::TempDir dir;
    const QString path = QString::fromStdString((dir / "守屋_result.csv").string());
    prompts.paths.push_back(path);
    language.manager->set_language("en", false);
    d.csv_button->click();
    ASSERT_TRUE(std::filesystem::exists(dir / "守屋_result.csv")) << prompts.shown.join("\n").toStdString();
    const QString saved = QStringLiteral("守屋解の計算結果を保存しました: ");
    EXPECT_EQ(d.status->text(), halvane::tr(saved) + path);
    language.manager->set_language("ja", false);
    EXPECT_EQ(d.status->text(), saved + path);
}

// The boxes' ends against momentum theory: a propeller's efficiency never
// passes that of the actuator disc of its thrust, 2 / (1 + sqrt(1 + 8 CT /
// (pi J^2))). At the slowest rotation the 15 m/s stream blows through the
// blade at J = 354 and the solution claimed 831 % against 91 %: refused as past
// the lifting line's range.
TEST(MoriyaPropellerDialog, AtTheBoxesEndsNoResultBeatsTheActuatorDisc) {
    struct Case {
        const char* name;
        double velocity, rpm;
        bool refused;
    };
    const Case cases[] = {
        {"slowest rotation", 15.0, 10.0, true},
        {"fastest rotation", 15.0, 100000.0, false},
        {"slowest flight", 0.1, 7000.0, false},
        {"fastest flight", 150.0, 7000.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDesignPrompts prompts;
        MoriyaPropellerDialog d(std::make_unique<FakeDesignTarget>(), nullptr, &prompts);
        d.velocity->setValue(c.velocity);
        d.rpm->setValue(c.rpm);
        calculate_and_wait(d);
        if (c.refused) {
            EXPECT_FALSE(d.result());
            ASSERT_EQ(prompts.shown.size(), 1);
            EXPECT_TRUE(prompts.shown[0].contains(QStringLiteral("揚力線理論の範囲を超えています"))) << prompts.shown[0].toStdString();
            continue;
        }
        ASSERT_TRUE(d.result()) << prompts.shown.join("\n").toStdString();
        const moriya::MoriyaResult& r = *d.result();
        if (r.thrust_coefficient <= 0.0) continue;
        const double J = r.advance_ratio;
        const double ideal = 2.0 / (1.0 + std::sqrt(1.0 + 8.0 * r.thrust_coefficient / (M_PI * J * J)));
        EXPECT_LE(r.efficiency, ideal + 1e-9) << "J " << J << " CT " << r.thrust_coefficient;
    }
}

// The lifting line takes the air as incompressible. The 10x5 at the box's
// 100,000 rpm has its tip at sqrt((0.127 x 10472)^2 + 15^2) = 1330 m/s,
// Mach 3.9, and its figures were told as a solution. The status line says
// that the tip has reached the speed of sound, in either language; at 7000
// rpm (93 m/s) it tells the solution.
TEST(MoriyaPropellerDialog, ATipPastTheSpeedOfSoundIsToldOnTheStatusLine) {
    for (const double speed : {100000.0, 7000.0}) {
        SCOPED_TRACE(speed);
        FakeDesignPrompts prompts;
        MoriyaPropellerDialog d(std::make_unique<FakeDesignTarget>(), nullptr, &prompts);
        d.velocity->setValue(15.0);
        d.rpm->setValue(speed);
        calculate_and_wait(d);
        ASSERT_TRUE(d.result()) << prompts.shown.join("\n").toStdString();
        const double tip = std::hypot(0.127 * speed * M_PI / 30.0, 15.0);
        const QString told = d.status->text();
        if (tip < 340.0) {
            EXPECT_EQ(told, QStringLiteral("守屋式(471)を解き、翼素力を半径方向に積分しました"));
            continue;
        }
        EXPECT_TRUE(told.startsWith(QStringLiteral("翼端の対気速度 ") + QString::fromStdString(format_fixed(tip, 1)) +
                                    " m/s"))
            << told.toStdString();
        set_current_language("en");
        const std::string english = halvane::tr(told.toStdString());
        set_current_language("ja");
        EXPECT_FALSE(contains_japanese(english)) << english;
    }
}

// At 24 terms the calculation takes a quarter of a second: the click returns
// at once with the button off and nothing shown, the event loop goes on (a
// zero timer fires while it runs) and the results come when the runner has
// finished; a cancelled run says so and shows nothing.
TEST(MoriyaPropellerDialog, CalculatesOffTheGuiThread) {
    FakeDesignPrompts prompts;
    MoriyaPropellerDialog d(std::make_unique<FakeDesignTarget>(), nullptr, &prompts);
    d.terms->setValue(24);
    auto* runner = d.findChild<DesignRunner*>();
    ASSERT_NE(runner, nullptr);
    QPushButton* calc = button(d, QStringLiteral("守屋解で計算"));
    ASSERT_NE(calc, nullptr);

    QSignalSpy finished(runner, &DesignRunner::finished);
    d.calculate();
    ASSERT_TRUE(runner->busy());
    ASSERT_NE(runner->progress_dialog(), nullptr);
    EXPECT_EQ(runner->progress_dialog()->windowModality(), Qt::WindowModal);
    emit runner->progress_dialog()->canceled();
    ASSERT_TRUE(finished.wait(120000));
    EXPECT_FALSE(d.result());
    EXPECT_EQ(d.status->text(), QStringLiteral("守屋解の計算をキャンセルしました"));
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join("\n").toStdString();
    EXPECT_TRUE(calc->isEnabled());

    bool timer_during_run = false;
    QTimer::singleShot(0, &d, [&] { timer_during_run = runner->busy(); });
    calc->click();
    EXPECT_FALSE(d.result());
    EXPECT_FALSE(calc->isEnabled());
    EXPECT_FALSE(d.csv_button->isEnabled());
    ASSERT_TRUE(finished.wait(120000));
    EXPECT_TRUE(timer_during_run);
    ASSERT_TRUE(d.result()) << prompts.shown.join("\n").toStdString();
    EXPECT_EQ(d.performance_results().size(), 22u);
    EXPECT_TRUE(d.csv_button->isEnabled());
    EXPECT_TRUE(calc->isEnabled());

    // Cancelled after a success: the first results stay on screen, and the
    // CSV button, off from the run's start, stays off (it was turned on
    // again for the first results).
    const double thrust = d.result()->thrust_n;
    const QString summary = d.summary->toPlainText();
    d.calculate();
    ASSERT_NE(runner->progress_dialog(), nullptr);
    emit runner->progress_dialog()->canceled();
    ASSERT_TRUE(finished.wait(120000));
    EXPECT_EQ(d.status->text(), QStringLiteral("守屋解の計算をキャンセルしました"));
    EXPECT_FALSE(d.csv_button->isEnabled());
    ASSERT_TRUE(d.result());
    EXPECT_DOUBLE_EQ(d.result()->thrust_n, thrust);
    EXPECT_EQ(d.summary->toPlainText(), summary);
}

}  // namespace
}  // namespace halvane
