// The Moriya analysis dialog and its texts: model defaults, the sweep, the
// summary, the result CSV and the failures that keep the previous result.
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "common/ui/plot_widget.h"
#include "propeller/moriya_report.h"
#include "propeller/ui/design_test_support.h"
#include "propeller/ui/moriya_propeller_dialog.h"
#include "support/test_support.h"

namespace halvane {
namespace {

using testing::FakeDesignPrompts;
using testing::FakeDesignTarget;

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void click(QWidget& parent, const QString& text) {
    for (QPushButton* b : parent.findChildren<QPushButton*>())
        if (b->text() == text) return b->click();
    ADD_FAILURE() << "no button " << text.toStdString();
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
    target->the_spec.pitch_mm = 0.0;
    d.velocity->setValue(15.0);
    click(d, QStringLiteral("3Dモデルの諸元を再読込"));
    EXPECT_DOUBLE_EQ(d.rpm->value(), 100000.0);
    EXPECT_TRUE(d.model_info->text().contains(QStringLiteral("ピッチ 0.000 m")));
}

TEST(MoriyaPropellerDialog, CalculatesSavesAndKeepsResultsOnFailure) {
    FakeDesignPrompts prompts;
    auto* target = new FakeDesignTarget;
    MoriyaPropellerDialog d(std::unique_ptr<DesignTarget>(target), nullptr, &prompts);
    d.calculate();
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
    d.calculate();
    ASSERT_EQ(prompts.shown.size(), 2);
    EXPECT_TRUE(prompts.shown[1].startsWith(QStringLiteral("守屋解プロペラ解析|計算できませんでした。\n")));
    EXPECT_EQ(d.status->text(), QStringLiteral("計算エラー"));
    EXPECT_DOUBLE_EQ(d.result()->thrust_n, thrust);
    EXPECT_EQ(d.summary->toPlainText(), summary);
    EXPECT_EQ(d.performance_results().size(), 22u);
}

}  // namespace
}  // namespace halvane
