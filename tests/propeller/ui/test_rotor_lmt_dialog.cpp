// The rotor analysis dialog and its model side: loading the propeller, the
// TR-657 example, hover and forward flight, the report's ideal power and
// figure of merit, negative thrust, the chord and pitch of the four
// geometry/airfoil choices, and the distribution CSV.
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <fstream>
#include <functional>
#include <numbers>
#include <optional>
#include <tuple>
#include <sstream>

#include "airfoil/airfoil_polar.h"
#include "airfoil/catalogue_fixture.h"
#include "common/language.h"
#include "common/number_text.h"
#include "common/ui/language_manager.h"
#include "common/ui/plot_widget.h"
#include "propeller/rotor_analysis.h"
#include "propeller/ui/design_test_support.h"
#include "propeller/ui/rotor_lmt_dialog.h"
#include "support/test_support.h"
#include "support/ui/chart_prompts.h"
#include "support/ui/typing.h"

namespace halvane {
namespace {

using testing::FakeDesignPrompts;
using testing::FakeDesignTarget;
using testing::type_over;
constexpr double PI = std::numbers::pi;

void click(QWidget& parent, const QString& text) {
    for (QPushButton* b : parent.findChildren<QPushButton*>())
        if (b->text() == text) return b->click();
    ADD_FAILURE() << "no button " << text.toStdString();
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The report and the status line of a calculation, the status in both
// languages.
struct Shown {
    QString report, japanese, english;
};

struct Fixture {
    FakeDesignTarget* target = new FakeDesignTarget;
    FakeDesignPrompts prompts;
    std::unique_ptr<RotorLMTDialog> dialog;
    Fixture() { dialog = std::make_unique<RotorLMTDialog>(std::unique_ptr<DesignTarget>(target), nullptr, &prompts); }

    // The TR-657 example changed by `set` and calculated in Japanese; the
    // status read again in English (which must hold no Japanese).
    Shown example_in_both_languages(const std::function<void(RotorLMTDialog&)>& set) {
        RotorLMTDialog& d = *dialog;
        std::unique_ptr<LanguageManager> manager(LanguageManager::install(qApp));
        manager->set_language("ja", false);
        click(d, QStringLiteral("TR-657 の例題条件を入れる"));
        set(d);
        d.calculate();
        EXPECT_TRUE(d.dist()) << prompts.shown.join("\n").toStdString();
        Shown out{d.text->toPlainText(), d.status->text(), QString()};
        manager->set_language("en", false);
        out.english = d.status->text();
        EXPECT_FALSE(contains_japanese(out.english.toStdString())) << out.english.toStdString();
        manager->set_language("ja", false);
        return out;
    }
};

// A model propeller of 0.15 m hovering at 6000 rpm: its torque of 0.0011 N·m
// read "0.001 N·m" and its power of 0.690 W "0.7 W". Thrust, torque and
// power read within 1 % in the status line (in either language) and in the
// report.
TEST(RotorLMTDialog, AModelPropellersSmallFiguresKeepTheirDigits) {
    Fixture f;
    const Shown shown = f.example_in_both_languages([](RotorLMTDialog& d) {
        d.radius->setValue(0.075);
        d.blades->setValue(2);
        d.rpm->setValue(6000.0);
        d.chord->setValue(0.012);
        d.pitch->setValue(6.0);
    });
    ASSERT_TRUE(f.dialog->dist());
    const rotor_analysis::RotorOutcome& o = *f.dialog->dist();
    const double power = o.torque * 6000.0 * 2.0 * PI / 60.0;
    ASSERT_LT(o.torque, 0.005);
    ASSERT_GT(o.torque, 0.0);
    const auto figure = [](const QString& all, const QString& caption, const QString& unit) {
        const qsizetype from = all.indexOf(caption);
        if (from < 0) return std::optional<double>();
        const qsizetype start = from + caption.size();
        return parse_double(all.mid(start, all.indexOf(unit, start) - start).toStdString());
    };
    for (const QString& status : {shown.japanese, shown.english}) {
        for (const auto& [caption, unit, value] : {std::tuple{QStringLiteral("T = "), QStringLiteral(" N /"), o.thrust},
                                                   std::tuple{QStringLiteral("Q = "), QStringLiteral(" N·m"), o.torque},
                                                   std::tuple{QStringLiteral("P = "), QStringLiteral(" W"), power}}) {
            const std::optional<double> read = figure(status, caption, unit);
            ASSERT_TRUE(read) << caption.toStdString() << " in " << status.toStdString();
            EXPECT_NEAR(*read, value, 0.01 * value) << status.toStdString();
        }
    }
    for (const auto& [caption, unit, value] :
         {std::tuple{QStringLiteral("推力 T    : "), QStringLiteral(" N"), o.thrust},
          std::tuple{QStringLiteral("トルク Q  : "), QStringLiteral(" N·m"), o.torque},
          std::tuple{QStringLiteral("パワー P  : "), QStringLiteral(" W"), power}}) {
        const std::optional<double> read = figure(shown.report, caption, unit);
        ASSERT_TRUE(read) << caption.toStdString();
        EXPECT_NEAR(*read, value, 0.01 * value) << caption.toStdString();
    }
}

// The empty charts name this window's run button ("計算する").
TEST(RotorLMTDialog, TheEmptyChartsNameItsRunButton) {
    Fixture f;
    halvane::testing::expect_charts_name_a_button_of(*f.dialog);
}

TEST(RotorLMTDialog, LoadsTheModelAndSwitchesModes) {
    Fixture f;
    RotorLMTDialog& d = *f.dialog;
    EXPECT_DOUBLE_EQ(d.radius->value(), 0.127);
    EXPECT_EQ(d.blades->value(), 2);
    EXPECT_DOUBLE_EQ(d.cutout->value(), 0.094);
    EXPECT_DOUBLE_EQ(d.rpm->value(), 1200.0);
    const QStringList lines = d.info->text().split('\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[1], QStringLiteral("半径 127 mm / ブレード 2 枚 / 根元 12 mm"));
    EXPECT_EQ(lines[3], QStringLiteral("設計データなし(パラメトリック形状)"));
    EXPECT_FALSE(d.btn_csv->isEnabled());
    EXPECT_FALSE(d.azimuth->isEnabled());
    EXPECT_TRUE(d.decay->isEnabled());
    d.mode->setCurrentIndex(1);
    EXPECT_TRUE(d.azimuth->isEnabled());
    EXPECT_FALSE(d.decay->isEnabled());
    click(d, QStringLiteral("TR-657 の例題条件を入れる"));
    EXPECT_EQ(d.mode->currentIndex(), 0);
    EXPECT_FALSE(d.azimuth->isEnabled());
}

TEST(RotorLMTDialog, TheChordBoxIsClosedWhileTheModelsChordsAreUsed) {
    // The representative chord enters the rotor only without the model's
    // chord distribution: there a second chord changes the thrust.
    Fixture f;
    RotorLMTDialog& d = *f.dialog;
    for (const bool from_model : {true, false}) {
        d.use_model->setCurrentIndex(d.use_model->findData(from_model));
        d.use_foil->setCurrentIndex(d.use_foil->findData(false));
        EXPECT_EQ(d.chord->isEnabled(), !from_model);
        EXPECT_EQ(d.chord->toolTip().contains(QStringLiteral("この値は使いません")), from_model);
        double ct[2] = {};
        for (int k = 0; k < 2; ++k) {
            d.chord->setValue(k == 0 ? 0.02 : 0.04);
            d.calculate();
            ASSERT_TRUE(d.dist()) << f.prompts.shown.join("\n").toStdString();
            ct[k] = d.dist()->ct;
        }
        EXPECT_EQ(std::fabs(ct[1] / ct[0] - 1.0) > 1e-6, !from_model) << ct[0] << " / " << ct[1];
    }
}

// A condition its box cannot read (an emptied radius) was calculated with the
// radius shown before the typing. It is told and nothing is calculated; the
// radius typed again, and not entered, calculates.
TEST(RotorLMTDialog, ACalculationOnAConditionItsBoxCannotReadIsToldNotRun) {
    Fixture f;
    RotorLMTDialog& d = *f.dialog;
    click(d, QStringLiteral("TR-657 の例題条件を入れる"));
    const QString radius = d.radius->cleanText();
    type_over(d.radius, QString());
    d.calculate();
    ASSERT_EQ(f.prompts.shown.size(), 1);
    EXPECT_TRUE(f.prompts.shown[0].startsWith(QStringLiteral("入力した数値を読めません|数値が入力されていません。")))
        << f.prompts.shown[0].toStdString();
    EXPECT_FALSE(d.dist());
    QTest::keyClicks(d.radius, radius);
    d.calculate();
    EXPECT_TRUE(d.dist()) << f.prompts.shown.join(QStringLiteral("\n")).toStdString();
}

// Blade-element and momentum theory take the air as incompressible. A 0.5 m
// rotor at 8000 rpm has its tip at 0.5 x 837.8 = 418.9 m/s, Mach 1.23, and
// came back as figures in hover and in forward flight. Both are refused in
// words, with nothing shown; at 5000 rpm (262 m/s) both still run. Forward
// flight is edgewise (U = V sin psi + Omega r): the advancing tip meets the
// air at Omega R + V. At 6000 rpm and 40 m/s that is 314.2 + 40 = 354.2 m/s,
// Mach 1.04, which was run because sqrt((Omega R)^2 + V^2) is only 316.7 m/s;
// at 20 m/s (334.2 m/s) it runs, and so does hover at 6000 rpm.
TEST(RotorLMTDialog, ATipPastTheSpeedOfSoundIsRefused) {
    struct Case {
        bool forward;
        double rpm, velocity;
    };
    const Case cases[] = {{false, 8000.0, 0.0}, {false, 5000.0, 0.0}, {false, 6000.0, 0.0}, {true, 8000.0, 20.0},
                          {true, 5000.0, 20.0}, {true, 6000.0, 40.0},  {true, 6000.0, 20.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.forward ? "forward " : "hover ") + std::to_string(c.rpm) + " rpm, " +
                     std::to_string(c.velocity) + " m/s");
        Fixture f;
        RotorLMTDialog& d = *f.dialog;
        d.mode->setCurrentIndex(c.forward ? 1 : 0);
        d.radius->setValue(0.5);
        d.rpm->setValue(c.rpm);
        if (c.forward) d.forward_speed->setValue(c.velocity);
        const double tip = 0.5 * c.rpm * std::numbers::pi / 30.0 + (c.forward ? c.velocity : 0.0);
        d.calculate();
        if (tip < 340.0) {
            EXPECT_TRUE(f.prompts.shown.isEmpty()) << f.prompts.shown.join("\n").toStdString();
            EXPECT_TRUE(d.dist());
            continue;
        }
        ASSERT_EQ(f.prompts.shown.size(), 1);
        EXPECT_TRUE(f.prompts.shown[0].startsWith(QStringLiteral("計算できません|")));
        EXPECT_TRUE(f.prompts.shown[0].contains(QStringLiteral("翼端の対気速度 ") +
                                                QString::fromStdString(format_fixed(tip, 1)) + " m/s"))
            << f.prompts.shown[0].toStdString();
        EXPECT_FALSE(d.dist());
    }
}

TEST(RotorLMTDialog, TheValidationExampleAndItsCsv) {
    Fixture f;
    RotorLMTDialog& d = *f.dialog;
    click(d, QStringLiteral("TR-657 の例題条件を入れる"));
    d.calculate();
    ASSERT_TRUE(d.dist()) << f.prompts.shown.join("\n").toStdString();
    // The report's CT 0.008269 came from a wake below momentum theory's;
    // held up to it the example meets hover momentum theory (CT 0.0064).
    EXPECT_NEAR(d.dist()->ct, 0.0060, 0.0003);
    EXPECT_TRUE(d.status->text().startsWith(QStringLiteral("T = ")));
    EXPECT_TRUE(d.status->text().contains(QStringLiteral(" / CT = 0.00")));
    const QString report = d.text->toPlainText();
    EXPECT_TRUE(report.startsWith(QStringLiteral("回転翼の局所運動量理論(NAL TR-657) — ホバリング\n") +
                                  QString(56, '=') + "\n"));
    EXPECT_TRUE(report.contains(QStringLiteral("\n収束      : した (")));
    EXPECT_TRUE(report.contains(QStringLiteral("\n理想誘導パワー T^1.5/√(2ρA) = ")));
    // Momentum theory bounds the induced power: no figure of merit above 1,
    // and the report tells where it held the wake up.
    EXPECT_TRUE(report.contains(QStringLiteral("\nフィギュア・オブ・メリット FM = 0.")));
    EXPECT_FALSE(report.contains(QStringLiteral("\n注意: FM が 1 を超えています")));
    EXPECT_TRUE(report.contains(QStringLiteral("\n運動量理論で保った後流の要素数: ")));
    EXPECT_TRUE(report.contains(QStringLiteral("\n翼型抗力のパワー: ")));
    EXPECT_TRUE(report.endsWith('\n'));
    EXPECT_EQ(d.plot_v->series.size(), 2u);

    testing::TempDir dir;
    f.prompts.paths.push_back(QString::fromStdString((dir / "d.csv").string()));
    d.btn_csv->click();
    const std::string csv = read_file(dir / "d.csv");
    EXPECT_EQ(csv.rfind("\xEF\xBB\xBFr_over_R,lift_per_span_N_per_m,self_downwash_m_per_s,prior_wake_m_per_s\r\n0.22,",
                        0),
              0u);
    size_t lines = 0;
    for (size_t p = csv.find("\r\n"); p != std::string::npos; p = csv.find("\r\n", p + 2)) ++lines;
    EXPECT_EQ(lines, 21u);
    EXPECT_EQ(csv.substr(csv.size() - 2), "\r\n");

    // An unwritable path warns (the export used to fail silently).
    f.prompts.paths.push_back(QString::fromStdString((dir / "missing" / "d.csv").string()));
    d.btn_csv->click();
    ASSERT_EQ(f.prompts.shown.size(), 1);
    EXPECT_TRUE(f.prompts.shown[0].startsWith(QStringLiteral("CSV保存|保存できませんでした。\n")));
}

// After a save the status line read "CSV を保存しました: <path>"; a switch of
// language then put the calculation's line back over it (the saved line was
// written past the composing that follows the language). The saved line
// stays, in the new language, the path as typed.
TEST(RotorLMTDialog, TheSavedLineOutlastsASwitchOfLanguage) {
    Fixture f;
    RotorLMTDialog& d = *f.dialog;
    std::unique_ptr<LanguageManager> manager(LanguageManager::install(qApp));
    manager->set_language("ja", false);
    click(d, QStringLiteral("TR-657 の例題条件を入れる"));
    d.calculate();
    ASSERT_TRUE(d.dist()) << f.prompts.shown.join("\n").toStdString();
    testing::TempDir dir;
    const QString path = QString::fromStdString((dir / "分布.csv").string());
    f.prompts.paths.push_back(path);
    d.btn_csv->click();
    ASSERT_TRUE(std::filesystem::exists(dir / "分布.csv")) << f.prompts.shown.join("\n").toStdString();
    const QString saved = QStringLiteral("CSV を保存しました: ");
    EXPECT_EQ(d.status->text(), saved + path);
    manager->set_language("en", false);
    EXPECT_EQ(d.status->text(), QStringLiteral("CSV saved: ") + path);
    manager->set_language("ja", false);
    EXPECT_EQ(d.status->text(), saved + path);
}

TEST(RotorLMTDialog, NegativeThrustAndForwardFlight) {
    Fixture f;
    RotorLMTDialog& d = *f.dialog;
    click(d, QStringLiteral("TR-657 の例題条件を入れる"));
    d.pitch->setValue(-8.0);
    d.calculate();
    ASSERT_TRUE(d.dist()) << f.prompts.shown.join("\n").toStdString();
    EXPECT_LT(d.dist()->thrust, 0.0);
    EXPECT_TRUE(d.text->toPlainText().contains(QStringLiteral("\n平均誘導速度 = — m/s\n")));

    d.pitch->setValue(8.0);
    d.mode->setCurrentIndex(1);
    d.blades->setValue(3);
    d.prior_wake->setValue(1.5);
    d.calculate();
    ASSERT_TRUE(d.dist());
    EXPECT_TRUE((d.dist()->v_prior.array() == 1.5).all());
    EXPECT_TRUE(d.text->toPlainText().endsWith(
        QStringLiteral("(1 方位角ぶんの翼素計算です。ブレード枚数を掛けて全体の推力・トルクにしています)\n")));
}

Eigen::MatrixX2d diamond() {
    Eigen::MatrixX2d p(5, 2);
    p << 1.0, 0.0, 0.5, 0.05, 0.0, 0.0, 0.5, -0.05, 1.0, 0.0;
    return p;
}

// The chord and pitch of the four choices, against the propeller's own
// distributions and the airfoil's lift line.
TEST(RotorAnalysis, ChordAndPitchOfTheFourChoices) {
    testing::ScopedCatalogue cat;
    const int64_t foil = cat.add_airfoil("Alpha", diamond());
    cat.add_run(foil, 100000.0, testing::linear_polar(-4, 8));  // cl = 0.1 (alpha + 2)
    geometry::PropellerSpec spec;
    spec.set_blade_table(geometry::BladeTable{{0.2, 20.0, 30.0, static_cast<int>(foil)}, {1.0, 10.0, 10.0, 0}});

    const auto curve = rotor_analysis::foil_curve(spec, 1200.0 * 2.0 * PI / 60.0);
    ASSERT_TRUE(curve);
    EXPECT_NEAR(curve->a[0], 0.1 * 180.0 / PI, 1e-6);
    EXPECT_NEAR(curve->alpha0[0], -2.0 * PI / 180.0, 1e-9);
    const std::string info = rotor_analysis::foil_info_text(curve);
    EXPECT_EQ(info.rfind("翼型DBから:\n  r/R 0.20  Alpha: a = 5.73/rad, α0L = -2.00°, Cd = 0.0080, Clmax = 1.00", 0), 0u)
        << info;
    // The least lift, at which the analysis holds a section too, is listed
    // beside the largest, and the report names both.
    EXPECT_NE(info.find("Clmax = 1.00, Clmin = -0.20"), std::string::npos) << info;
    rotor_analysis::ReportConditions shown;
    shown.foil_slope = curve->a[0];
    const std::string report = rotor_analysis::report_text(rotor_analysis::RotorOutcome{}, shown);
    const size_t at = report.find("翼型      : ");
    ASSERT_NE(at, std::string::npos) << report;
    const std::string line = report.substr(at, report.find('\n', at) - at);
    EXPECT_NE(line.find("a・α0L・Cd・Clmax・Clmin は半径ごとに反映"), std::string::npos) << line;
    EXPECT_FALSE(contains_japanese(english_form(line))) << english_form(line);

    const Eigen::VectorXd x = Eigen::VectorXd::LinSpaced(4, 0.3, 0.9);
    const double R = spec.radius_mm() * geometry::MM;
    const double a0 = curve->alpha0[0];
    {
        const auto [c, p] = rotor_analysis::radial_inputs(spec, false, R, 0.02, 10.0, std::nullopt);
        EXPECT_TRUE(c.at(x).isApprox(Eigen::VectorXd::Constant(4, 0.02)));
        EXPECT_TRUE(p.at(x).isApprox(Eigen::VectorXd::Constant(4, 10.0 * PI / 180.0)));
    }
    {
        const auto [c, p] = rotor_analysis::radial_inputs(spec, false, R, 0.02, 10.0, curve);
        EXPECT_TRUE(p.at(x).isApprox(Eigen::VectorXd::Constant(4, 10.0 * PI / 180.0 - a0)));
    }
    // The model's own pitch at 0.75 R reproduces its distribution.
    const double r_root = geometry::blade_root_radius_m(spec);
    const double s75 = (0.75 * R - r_root) / (R - r_root);
    const double beta75 = geometry::blade_stations(spec, s75).beta;
    const Eigen::VectorXd s = ((x.array() * R - r_root) / (R - r_root)).matrix();
    const geometry::BladeStations own = geometry::blade_stations(spec, s);
    {
        const auto [c, p] = rotor_analysis::radial_inputs(spec, true, R, 0.02, beta75 * 180.0 / PI, std::nullopt);
        EXPECT_TRUE(c.at(x).isApprox(own.chord));
        EXPECT_LT((p.at(x) - own.beta).cwiseAbs().maxCoeff(), 1e-12);
    }
    {
        const auto [c, p] = rotor_analysis::radial_inputs(spec, true, R, 0.02, beta75 * 180.0 / PI + 2.0, curve);
        EXPECT_LT((p.at(x) - (own.beta.array() + 2.0 * PI / 180.0 - a0).matrix()).cwiseAbs().maxCoeff(), 1e-12);
    }
}

// A hover march that does not settle within its passages shows the reason in
// the status line in place of its numbers (the report keeps them beside its
// verdict), in both languages; a settled one shows its numbers. Typed ends of the boxes:
// a blade from the hub (no cutout) and the model's blade on the smallest
// rotor do not settle.
TEST(RotorLMTDialog, TheStatusTellsAMarchThatDidNotSettle) {
    struct Case {
        const char* name;
        std::function<void(RotorLMTDialog&)> set;
        bool settles;
    };
    const std::vector<Case> cases = {
        {"the example", [](RotorLMTDialog&) {}, true},
        // The innermost element's wake of a blade reaching the axis swung for
        // ever; it settles now.
        {"no root cutout", [](RotorLMTDialog& d) { d.cutout->setValue(d.cutout->minimum()); }, true},
        {"smallest radius, the model's blade",
         [](RotorLMTDialog& d) {
             d.use_model->setCurrentIndex(0);
             d.radius->setValue(d.radius->minimum());
         },
         false},
    };
    Fixture f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Shown shown = f.example_in_both_languages(c.set);
        const bool settled = shown.report.contains(QStringLiteral("\n収束      : した ("));
        EXPECT_EQ(settled, c.settles) << shown.report.toStdString();
        EXPECT_EQ(shown.japanese.startsWith(QStringLiteral("T = ")), settled) << shown.japanese.toStdString();
        EXPECT_EQ(shown.japanese.startsWith(QStringLiteral("収束しませんでした (反復 ")), !settled)
            << shown.japanese.toStdString();
        EXPECT_EQ(shown.english.startsWith(QStringLiteral("Did not converge (")), !settled)
            << shown.english.toStdString();
    }
}

// A forward-flight passage outside its range shows why in the status line in
// place of its figures, in both languages, and the report says so before its
// note; an ordinary passage shows its figures. Outside: a thrust coefficient
// that momentum theory gives only with an induced velocity beyond the tip
// speed (the smallest rotor at the default 20 m/s, advance ratio 24, read
// CT 311 and a figure beside it), or an inflow at the tip speed.
TEST(RotorLMTDialog, TheStatusTellsAForwardPassageOutsideItsRange) {
    struct Case {
        const char* name;
        std::function<void(RotorLMTDialog&)> set;
        const char* japanese;  // the start of the status, "T = " where the figures stand
        const char* english;
    };
    const char* thrust_ja = "運動量理論の範囲外です: 推力係数の大きさ |CT| = ";
    const char* thrust_en = "Outside momentum theory: the size of the thrust coefficient |CT| = ";
    const std::vector<Case> cases = {
        {"the example at 20 m/s", [](RotorLMTDialog&) {}, "T = ", "T = "},
        {"smallest radius, the model's blade",
         [](RotorLMTDialog& d) {
             d.use_model->setCurrentIndex(0);
             d.radius->setValue(d.radius->minimum());
         },
         thrust_ja, thrust_en},
        {"smallest radius, negative pitch",
         [](RotorLMTDialog& d) {
             d.radius->setValue(d.radius->minimum());
             d.pitch->setValue(-8.0);
         },
         thrust_ja, thrust_en},
        {"slowest, no flight speed, a wake of 1 m/s",
         [](RotorLMTDialog& d) {
             d.rpm->setValue(d.rpm->minimum());
             d.forward_speed->setValue(0.0);
             d.prior_wake->setValue(1.0);
         },
         "翼素理論の範囲外です: 流入比の大きさ |λ| = ", "Outside blade-element theory: the size of the inflow ratio |λ| = "},
    };
    Fixture f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Shown shown = f.example_in_both_languages([&c](RotorLMTDialog& d) {
            d.mode->setCurrentIndex(1);
            c.set(d);
        });
        EXPECT_TRUE(shown.japanese.startsWith(QString::fromUtf8(c.japanese))) << shown.japanese.toStdString();
        EXPECT_TRUE(shown.english.startsWith(QString::fromUtf8(c.english))) << shown.english.toStdString();
        const bool stands = shown.japanese.startsWith(QStringLiteral("T = "));
        EXPECT_EQ(shown.report.contains(QStringLiteral("\n注意: ") + shown.japanese + "\n"), !stands)
            << shown.report.toStdString();
        EXPECT_TRUE(shown.report.endsWith(
            QStringLiteral("(1 方位角ぶんの翼素計算です。ブレード枚数を掛けて全体の推力・トルクにしています)\n")));
    }
}

// A passage whose figures are not finite (a blade's pitch that is not a
// number) says so instead of showing them.
TEST(RotorAnalysis, AForwardPassageThatIsNotFiniteSaysSo) {
    const rotor_lmt::RotorLMT lmt(rotor_lmt::RotorGeometry(5.0, 4, 40.0, 0.3, std::nan(""), 5.73, 0.2));
    const rotor_analysis::RotorOutcome o = rotor_analysis::forward(lmt, 90.0, 20.0, 3.0, 0.0);
    EXPECT_EQ(o.unsettled, "推力・トルクが有限の数値になりませんでした");
    EXPECT_EQ(rotor_analysis::status_text(o, 40.0), o.unsettled);
}

// A hover whose wake settles beside a torque of NaN or infinity (a section
// drag that is no number) showed "Q = nan N·m" as its figures.
TEST(RotorAnalysis, AHoverThatIsNotFiniteSaysSo) {
    for (double drag : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        const rotor_lmt::RotorLMT lmt(rotor_lmt::RotorGeometry(5.0, 4, 40.0, 0.3, 0.17, 5.73, 0.2, 20, 1.225, drag));
        const rotor_analysis::RotorOutcome o = rotor_analysis::hover(lmt, 0.5);
        EXPECT_EQ(o.unsettled, "推力・トルクが有限の数値になりませんでした") << drag;
        EXPECT_EQ(rotor_analysis::status_text(o, 40.0), o.unsettled) << drag;
    }
}

// With the airfoil data in use the lift slope and drag boxes are not read:
// closed with the reason while the catalogue has the polars, and where the
// polars come only after the boxes were set, the calculation closes them and
// its status says the values came from the airfoil data. The typed slope is
// kept for the calculations without the data.
TEST(RotorLMTDialog, TheSlopeAndDragBoxesAreClosedWhileTheAirfoilDataAreUsed) {
    testing::ScopedCatalogue cat;
    const int64_t foil = cat.add_airfoil("Alpha", diamond());
    Fixture f;
    f.target->the_spec.set_blade_table(
        geometry::BladeTable{{0.2, 20.0, 30.0, static_cast<int>(foil)}, {1.0, 10.0, 10.0, 0}});
    RotorLMTDialog& d = *f.dialog;
    std::unique_ptr<LanguageManager> manager(LanguageManager::install(qApp));
    manager->set_language("ja", false);
    d.slope->setValue(6.0);
    d.use_foil->setCurrentIndex(d.use_foil->findData(false));
    d.use_foil->setCurrentIndex(d.use_foil->findData(true));
    // No polars yet: the boxes are what the rotor reads.
    EXPECT_TRUE(d.slope->isEnabled());
    EXPECT_TRUE(d.profile_drag->isEnabled());
    cat.add_run(foil, 100000.0, testing::linear_polar(-4, 8));
    airfoil_polar::clear_cache(foil);  // as the analysis that stores a polar does
    d.calculate();
    ASSERT_TRUE(d.dist()) << f.prompts.shown.join("\n").toStdString();
    for (QDoubleSpinBox* box : {d.slope, d.profile_drag}) {
        EXPECT_FALSE(box->isEnabled());
        EXPECT_EQ(box->toolTip(), QStringLiteral("翼型DBの解析結果を使うので、この値は使いません"));
    }
    EXPECT_NEAR(d.slope->value(), 6.0, 1e-9);
    EXPECT_TRUE(d.status->text().contains(QStringLiteral("揚力傾斜 a・抗力 Cd は翼型DBの解析結果"))) << d.status->text().toStdString();
    manager->set_language("en", false);
    const QString english = d.status->text();
    EXPECT_TRUE(english.contains(QStringLiteral("from the airfoil database results"))) << english.toStdString();
    EXPECT_FALSE(contains_japanese(english.toStdString())) << english.toStdString();
    manager->set_language("ja", false);
    // Without the data the boxes are read again, the typed slope with them.
    d.use_foil->setCurrentIndex(d.use_foil->findData(false));
    EXPECT_TRUE(d.slope->isEnabled());
    EXPECT_TRUE(d.slope->toolTip().isEmpty());
    d.calculate();
    ASSERT_TRUE(d.dist());
    EXPECT_FALSE(d.status->text().contains(QStringLiteral("翼型DB")));
}

TEST(RotorLMTDialog, InEnglishTheAirfoilLabelKeepsTheUsersAirfoilName) {
    // An airfoil the user named 主翼 (also the fixed label of the main wing):
    // the label keeps the name as typed, the rest is in English.
    testing::ScopedCatalogue cat;
    const int64_t foil = cat.add_airfoil("主翼", diamond());
    cat.add_run(foil, 100000.0, testing::linear_polar(-4, 8));
    Fixture f;
    f.target->the_spec.set_blade_table(
        geometry::BladeTable{{0.2, 20.0, 30.0, static_cast<int>(foil)}, {1.0, 10.0, 10.0, 0}});
    RotorLMTDialog& d = *f.dialog;
    LanguageManager* manager = LanguageManager::install(qApp);
    manager->set_language("en", false);
    d.show();
    d.use_foil->setCurrentIndex(1);
    d.use_foil->setCurrentIndex(0);
    QCoreApplication::processEvents();
    const QString english = d.foil_info->text();
    manager->set_language("ja", false);
    const QString japanese = d.foil_info->text();
    delete manager;
    EXPECT_TRUE(english.contains(QStringLiteral("0.20 主翼: a = "))) << english.toStdString();
    EXPECT_FALSE(contains_japanese(QString(english).remove(QStringLiteral("主翼")).toStdString())) << english.toStdString();
    EXPECT_TRUE(japanese.startsWith(QStringLiteral("翼型DBから:\n  r/R 0.20  主翼: a = "))) << japanese.toStdString();
}

}  // namespace
}  // namespace halvane

namespace halvane {
namespace {

// With the airfoil data in use a section pressed down past the polar's
// smallest lift coefficient holds it, as one past its largest holds that:
// the TR-657 blade at -8 degrees of pitch on an airfoil whose polar runs
// from cl -0.2 to 1.0. The data's floor was left out, and the inboard
// sections went on to cl -0.6 and below.
TEST(RotorLMTDialog, TheAirfoilDataHoldASectionAtItsNegativeStall) {
    testing::ScopedCatalogue cat;
    const int64_t foil = cat.add_airfoil("Alpha", diamond());
    cat.add_run(foil, 100000.0, testing::linear_polar(-4, 8));  // cl = 0.1 (alpha + 2), -0.2 to 1.0
    Fixture f;
    f.target->the_spec.set_blade_table(
        geometry::BladeTable{{0.2, 20.0, 30.0, static_cast<int>(foil)}, {1.0, 10.0, 10.0, 0}});
    const auto curve = rotor_analysis::foil_curve(f.target->the_spec, 400.0 * 2.0 * PI / 60.0);
    ASSERT_TRUE(curve);
    EXPECT_NEAR(curve->lift_floor(Eigen::VectorXd::Constant(1, 0.5))[0], -0.2, 1e-9);
    EXPECT_NEAR(curve->lift_limit(Eigen::VectorXd::Constant(1, 0.5))[0], 1.0, 1e-9);

    RotorLMTDialog& d = *f.dialog;
    click(d, QStringLiteral("TR-657 の例題条件を入れる"));
    d.use_foil->setCurrentIndex(d.use_foil->findData(true));
    d.pitch->setValue(-8.0);
    d.calculate();
    ASSERT_TRUE(d.dist()) << f.prompts.shown.join("\n").toStdString();
    const rotor_analysis::RotorOutcome& o = *d.dist();
    const double omega = d.rpm->value() * 2.0 * PI / 60.0, radius = d.radius->value(), chord = d.chord->value();
    int held = 0;
    for (Eigen::Index j = 0; j < o.x.size(); ++j) {
        const double u = omega * radius * o.x[j];
        const double floor = -0.2 * 0.5 * d.density->value() * u * u * chord;
        EXPECT_GE(o.lift[j], floor * (1.0 + 1e-9)) << j;
        if (std::abs(o.lift[j] - floor) <= 1e-6 * std::abs(floor)) ++held;
    }
    EXPECT_GT(held, 0);
}

}  // namespace
}  // namespace halvane
