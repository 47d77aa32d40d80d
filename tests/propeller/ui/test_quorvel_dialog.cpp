// The three-method design dialog and the off-design analysis dialog on a
// stand-in propeller: inputs, the section table, the catalogue fit, the
// quick designs, the vortex design on its worker (finish, cancel, close),
// the off-design runs, and the design windows' summary figures in their units.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <new>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "airfoil/catalogue_fixture.h"
#include "common/errors.h"
#include "common/language.h"
#include "common/number_text.h"
#include "common/ui/language_manager.h"
#include "common/ui/plot_widget.h"
#include "common/ui/qt_tr.h"
#include "propeller/ui/design_test_support.h"
#include "propeller/ui/larrabee_dialog.h"
#include "propeller/ui/quorvel_dialog.h"
#include "propeller/ui/rotor_lmt_dialog.h"
#include "propeller/figure_text.h"
#include "propeller/larrabee.h"
#include "propeller/propeller_analysis.h"
#include "propeller/propeller_fields.h"
#include "support/test_support.h"
#include "support/ui/event_wait.h"
#include "support/ui/field_texts.h"
#include "support/ui/installed_language.h"
#include "support/ui/painted_texts.h"
#include "support/ui/small_screen.h"
#include "support/ui/refusal_text.h"
#include "support/ui/typing.h"

namespace halvane {
namespace {

using quorvel::QuorvelError;
using quorvel::QuorvelResult;
using testing::FakeDesignPrompts;
using testing::FakeDesignTarget;
using testing::expect_blade_cut_asked;
using testing::error_message;
using testing::Focus;
using testing::select_and_type;
using testing::type_over;

struct Fixture {
    FakeDesignTarget* target = new FakeDesignTarget;
    FakeDesignPrompts prompts;
    std::unique_ptr<QuorvelDialog> dialog;

    explicit Fixture(const std::function<void(FakeDesignTarget&)>& setup = {}) {
        if (setup) setup(*target);
        dialog = std::make_unique<QuorvelDialog>(std::unique_ptr<DesignTarget>(target), nullptr, &prompts);
    }
    // The dialog with a design of its second method at the defaults, the
    // base of the off-design analyses (its result absent if it failed).
    QuorvelDialog& designed() {
        dialog->cmb_method->setCurrentIndex(1);
        dialog->calculate();
        return *dialog;
    }
};

void click(QWidget& parent, const QString& text) {
    for (QPushButton* b : parent.findChildren<QPushButton*>())
        if (b->text() == text) return b->click();
    ADD_FAILURE() << "no button " << text.toStdString();
}

QStringList row_texts(const QuorvelDialog& d, int row) {
    QStringList out;
    for (int c = 0; c < d.table->columnCount(); ++c) {
        if (c == FOIL_COLUMN) {
            out << qobject_cast<QPushButton*>(d.table->cellWidget(row, c))->text();
        } else {
            out << d.table->item(row, c)->text();
        }
    }
    return out;
}

// Waits for the running job of `runner` to end (the dialog's outcome has
// been shown when this returns).
bool wait_for(DesignRunner& runner) {
    if (!runner.busy()) return true;
    QSignalSpy spy(&runner, &DesignRunner::finished);
    return spy.wait(120000);
}

Eigen::MatrixX2d diamond() {
    Eigen::MatrixX2d p(5, 2);
    p << 1.0, 0.0, 0.5, 0.05, 0.0, 0.0, 0.5, -0.05, 1.0, 0.0;
    return p;
}

TEST(QuorvelDialog, OpensWithDefaultsAndSwitchesMethods) {
    Fixture f;
    QuorvelDialog& d = *f.dialog;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("空力設計 — 渦法 / Larrabee / BEM"));
    EXPECT_EQ(d.method_key(), QStringLiteral("harada"));
    EXPECT_FALSE(d.in_thrust->isEnabled());
    EXPECT_TRUE(d.in_power->isEnabled());
    EXPECT_FALSE(d.box_harada->isHidden());
    EXPECT_EQ(d.in_nu->text(), QStringLiteral("14.600×10⁻⁶ m²/s"));
    EXPECT_EQ(d.cmb_error->currentText(), QStringLiteral("1e-4 (速い)"));
    EXPECT_DOUBLE_EQ(d.condition().error, 1e-4);
    EXPECT_DOUBLE_EQ(d.condition().nu, 14.6e-6);
    for (QPushButton* b : {d.btn_apply, d.btn_save_csv, d.btn_analysis}) EXPECT_FALSE(b->isEnabled());
    ASSERT_EQ(d.table->rowCount(), 2);
    EXPECT_EQ(row_texts(d, 0), (QStringList{"0.000", "(指定なし)", "0.600", "6.280", "0.00", "2.000", "-1.500",
                                            "0.0140", "0.500", "0.0040", "100000", "-0.40"}));
    EXPECT_EQ(d.table->item(1, 0)->text(), QStringLiteral("1.000"));

    d.in_w1->setValue(0.5);
    d.cmb_method->setCurrentIndex(2);
    EXPECT_EQ(d.method_key(), QStringLiteral("larrabee_thrust"));
    EXPECT_TRUE(d.in_thrust->isEnabled());
    EXPECT_FALSE(d.in_power->isEnabled());
    EXPECT_TRUE(d.box_harada->isHidden());
    d.cmb_method->setCurrentIndex(3);
    EXPECT_FALSE(d.in_thrust->isEnabled());
    EXPECT_TRUE(d.in_power->isEnabled());
    d.cmb_method->setCurrentIndex(0);
    EXPECT_FALSE(d.box_harada->isHidden());
    EXPECT_DOUBLE_EQ(d.in_w1->value(), 0.5);
}

// "From the 3D model" takes the blade count and the radii (the model's
// millimetres as metres) and a rotation of at least 1 rpm; "defaults" brings
// back every condition the dialog opened with and the two plain sections.
TEST(QuorvelDialog, TheLoadButtonsTakeTheModelsSizesAndTheOpeningValues) {
    Fixture f([](FakeDesignTarget& t) {
        t.the_spec.n_blades = 3;
        t.the_spec.diameter_mm = 1500.0;
        t.the_spec.hub_radius_mm = 60.0;
        t.the_rpm = 0.0;
    });
    QuorvelDialog& d = *f.dialog;
    const quorvel::QuorvelCondition opened = d.condition();
    click(d, QStringLiteral("現在の3Dモデルから"));
    quorvel::QuorvelCondition c = d.condition();
    EXPECT_EQ(c.n_blades, 3);
    EXPECT_NEAR(c.radius, 0.75, 1e-12);
    EXPECT_NEAR(c.radius_in, 0.06, 1e-12);
    EXPECT_NEAR(c.rpm, 1.0, 1e-12);
    EXPECT_NEAR(c.uinf, opened.uinf, 1e-12);

    d.in_uinf->setValue(20.0);
    d.in_power->setValue(900.0);
    d.in_w1->setValue(0.5);
    d.in_factor->setValue(0.2);
    d.in_nu->setValue(20.0);
    d.cmb_error->setCurrentIndex(2);
    click(d, QStringLiteral("断面を追加"));
    ASSERT_EQ(d.table->rowCount(), 3);
    click(d, QStringLiteral("既定値に戻す"));
    c = d.condition();
    EXPECT_EQ(c.n_blades, opened.n_blades);
    EXPECT_EQ(c.n_div, opened.n_div);
    const struct {
        const char* name;
        double got, want;
    } values[] = {{"uinf", c.uinf, opened.uinf},       {"rpm", c.rpm, opened.rpm},
                  {"radius", c.radius, opened.radius}, {"radius_in", c.radius_in, opened.radius_in},
                  {"power", c.power, opened.power},    {"thrust", c.thrust, opened.thrust},
                  {"rho", c.rho, opened.rho},          {"nu", c.nu, opened.nu},
                  {"w1", c.w1, opened.w1},             {"factor", c.factor, opened.factor},
                  {"error", c.error, opened.error}};
    for (const auto& v : values) EXPECT_NEAR(v.got, v.want, 1e-12 * std::max(1.0, std::fabs(v.want))) << v.name;
    EXPECT_EQ(d.table->rowCount(), 2);
    EXPECT_EQ(f.target->last_status(), QStringLiteral("空力設計の既定値を読み込みました"));
}

TEST(QuorvelDialog, SectionTableRowsAndParsing) {
    Fixture f;
    QuorvelDialog& d = *f.dialog;
    click(d, QStringLiteral("断面を追加"));
    click(d, QStringLiteral("断面を追加"));
    ASSERT_EQ(d.table->rowCount(), 4);
    EXPECT_EQ(d.table->item(3, 0)->text(), QStringLiteral("0.500"));

    // Blanks around a number are fine; letters and non-finite values name
    // the row and the header.
    d.table->item(1, 0)->setText(QStringLiteral("  1.0 "));
    d.table->item(2, QuorvelDialog::table_col(1))->setText(QStringLiteral("abc"));
    EXPECT_EQ(error_message<QuorvelError>([&] { d.sections(); }),
              "翼型断面テーブルの 3行目「Cl」が数値ではありません: 'abc'");
    d.table->item(2, QuorvelDialog::table_col(1))->setText(QStringLiteral("0.7"));
    d.table->item(3, QuorvelDialog::table_col(2))->setText(QStringLiteral("inf"));
    EXPECT_EQ(error_message<QuorvelError>([&] { d.sections(); }),
              "翼型断面テーブルの 4行目「dCl/dα\n[1/rad]」が数値ではありません: 'inf'");
    d.table->item(3, QuorvelDialog::table_col(2))->setText(QStringLiteral("6.0"));
    const auto sections = d.sections();
    ASSERT_EQ(sections.size(), 4u);
    EXPECT_DOUBLE_EQ(sections[1].position, 1.0);
    EXPECT_DOUBLE_EQ(sections[2].cl, 0.7);

    // Three of four rows selected: refused, nothing removed.
    for (int row : {0, 1, 2}) d.table->item(row, 0)->setSelected(true);
    click(d, QStringLiteral("削除"));
    EXPECT_EQ(f.prompts.shown, QStringList{QStringLiteral("削除できません|断面は最低2つ必要です。")});
    EXPECT_EQ(d.table->rowCount(), 4);
    d.table->clearSelection();
    d.table->item(2, 0)->setSelected(true);
    d.table->item(2, 3)->setSelected(true);
    click(d, QStringLiteral("削除"));
    EXPECT_EQ(d.table->rowCount(), 3);
}

// A section's airfoil button asks with the row's airfoil; a choice is kept
// for that row alone and a cancelled one changes nothing.
TEST(QuorvelDialog, TheFoilButtonChoosesTheRowsAirfoil) {
    Fixture f;
    QuorvelDialog& d = *f.dialog;
    auto* first = qobject_cast<QPushButton*>(d.table->cellWidget(0, FOIL_COLUMN));
    ASSERT_NE(first, nullptr);
    f.prompts.picks.push_back(42);
    first->click();
    EXPECT_EQ(d.row_foil(0), 42);
    EXPECT_EQ(d.row_foil(1), 0);
    EXPECT_NE(first->text(), QStringLiteral("(指定なし)"));
    first->click();  // cancelled
    EXPECT_EQ(d.row_foil(0), 42);
    EXPECT_EQ(f.prompts.asked, (QStringList{QStringLiteral("断面の翼型を選ぶ|0"), QStringLiteral("断面の翼型を選ぶ|42")}));
}

TEST(QuorvelDialog, SectionsFromTheModelsStations) {
    Fixture f([](FakeDesignTarget& t) {
        t.the_spec.diameter_mm = 3200.0;
        t.the_spec.hub_radius_mm = 400.0;  // blade root at 0.8 x 0.4 m = r/R 0.2
        t.the_spec.airfoil_id = 0;
    });
    QuorvelDialog& d = *f.dialog;
    click(d, QStringLiteral("3Dモデルの r/R 割り当てを読み込む"));
    EXPECT_EQ(f.prompts.shown,
              QStringList{QStringLiteral("割り当てがありません|プロペラ正面図(設計メニュー)で r/R ごとの翼型を選んでから使ってください。")});
    EXPECT_EQ(d.table->rowCount(), 2);

    f.target->the_spec.set_blade_table(
        geometry::BladeTable{{0.2, 200.0, 20.0, 0}, {0.6, 150.0, 10.0, 7}, {1.0, 50.0, 5.0, 0}});
    click(d, QStringLiteral("3Dモデルの r/R 割り当てを読み込む"));
    ASSERT_EQ(d.table->rowCount(), 3);
    const auto sections = d.sections();
    EXPECT_DOUBLE_EQ(sections[0].position, 0.0);
    EXPECT_NEAR(sections[1].position, 0.5, 1e-12);
    EXPECT_DOUBLE_EQ(sections[2].position, 1.0);
    for (int row = 0; row < 3; ++row) EXPECT_EQ(d.row_foil(row), 7);
    EXPECT_EQ(row_texts(d, 0)[FOIL_COLUMN], QStringLiteral("翼型 #7"));
    // No catalogue here: airfoil 7 has no polars, and its rows keep the
    // default coefficients.
    EXPECT_EQ(f.target->last_status(),
              QStringLiteral("3Dモデルの r/R 割り当てから断面 3 個を作りました (解析結果なし: 翼型 #7)"));
}

// Sections read from the model whose airfoil has no stored polars keep the
// default coefficients under that airfoil's name: the status says which,
// as the fit button's does, instead of reporting them made.
TEST(QuorvelDialog, SectionsFromTheModelNameTheirAirfoilsWithoutPolars) {
    testing::ScopedCatalogue cat;
    const int64_t a = cat.add_airfoil("Alpha", diamond());
    const int64_t b = cat.add_airfoil("Beta", diamond());
    for (double re : {50000.0, 100000.0, 200000.0}) cat.add_run(a, re, testing::linear_polar(-4, 10));
    struct Case {
        int64_t inner, outer;
        QString status;
    };
    const QString made = QStringLiteral("3Dモデルの r/R 割り当てから断面 3 個を作りました");
    for (const Case& c : {Case{a, a, made}, Case{a, b, made + QStringLiteral(" (解析結果なし: Beta)")}}) {
        Fixture f([&c](FakeDesignTarget& t) {
            t.the_spec.diameter_mm = 3200.0;
            t.the_spec.hub_radius_mm = 400.0;
            const int inner = static_cast<int>(c.inner), outer = static_cast<int>(c.outer);
            t.the_spec.set_blade_table(
                geometry::BladeTable{{0.2, 200.0, 20.0, inner}, {0.6, 150.0, 10.0, outer}, {1.0, 50.0, 5.0, 0}});
        });
        click(*f.dialog, QStringLiteral("3Dモデルの r/R 割り当てを読み込む"));
        EXPECT_EQ(f.target->last_status(), c.status);
    }
}

TEST(QuorvelDialog, CoefficientsFromTheCatalogue) {
    testing::ScopedCatalogue cat;
    const int64_t a = cat.add_airfoil("Alpha", diamond());
    const int64_t b = cat.add_airfoil("Beta", diamond());
    for (double re : {50000.0, 100000.0, 200000.0}) cat.add_run(a, re, testing::linear_polar(-4, 10));

    Fixture f;
    QuorvelDialog& d = *f.dialog;
    click(d, QStringLiteral("翼型DBの解析結果から係数を作る"));
    EXPECT_EQ(f.prompts.shown, QStringList{QStringLiteral(
                                   "翼型が選ばれていません|断面表の「翼型 (DB)」の列で翼型を選んでから押してください。")});

    d.set_sections({quorvel::SectionAirfoil{.position = 0.0, .cl = 0.8}, quorvel::SectionAirfoil{.position = 1.0},
                    quorvel::SectionAirfoil{.position = 0.5}},
                   {a, a, b});
    d.table->item(2, QuorvelDialog::table_col(2))->setText(QStringLiteral("5.5"));
    f.prompts.shown.clear();
    click(d, QStringLiteral("翼型DBの解析結果から係数を作る"));
    EXPECT_TRUE(f.prompts.shown.isEmpty());
    EXPECT_EQ(f.target->last_status(),
              QStringLiteral("2 断面の係数を翼型DBの解析結果から作りました (解析結果なし: Beta)"));
    const auto s = d.sections();
    EXPECT_DOUBLE_EQ(s[0].cl, 0.8);
    EXPECT_DOUBLE_EQ(s[0].position, 0.0);
    // cl = 0.1 (alpha + 2) per degree: slope 5.73 per radian, zero lift at -2 deg.
    EXPECT_NEAR(s[0].dcl_dalpha, 0.1 * 180.0 / M_PI, 0.01);
    EXPECT_NEAR(s[0].zero_lift_deg, -2.0, 0.01);
    // At the station's own Reynolds number, with the polars' lift limits.
    for (int row : {0, 1}) {
        const double re = d.station_reynolds(s[static_cast<size_t>(row)].position);
        EXPECT_NEAR(s[static_cast<size_t>(row)].re_ref, std::clamp(re, 50000.0, 200000.0), 0.5) << row;
        EXPECT_NEAR(s[static_cast<size_t>(row)].max_cl, 1.2, 1e-3) << row;
        EXPECT_NEAR(s[static_cast<size_t>(row)].min_cl, -0.2, 1e-3) << row;
    }
    EXPECT_DOUBLE_EQ(s[2].dcl_dalpha, 5.5);  // no polars: untouched
}

// The coefficients were fitted, by either button, at the Reynolds numbers of
// a condition box emptied or holding a number it cannot read, with the value
// the box held before the typing. It is told with the box's range and the
// table stays; a number typed and not entered is the one fitted at.
TEST(QuorvelDialog, CoefficientsAtAConditionABoxCannotReadAreToldNotFitted) {
    testing::ScopedCatalogue cat;
    const int64_t a = cat.add_airfoil("Alpha", diamond());
    for (double re : {50000.0, 100000.0, 200000.0}) cat.add_run(a, re, testing::linear_polar(-4, 10));
    struct Case {
        const char* name;
        const char* button;
        std::function<QDoubleSpinBox*(QuorvelDialog&)> box;
        const char* typed;
        const char* mended;
    };
    const char* fit = "翼型DBの解析結果から係数を作る";
    const char* from_model = "3Dモデルの r/R 割り当てを読み込む";
    const Case cases[] = {
        {"fit, speed emptied", fit, [](QuorvelDialog& d) { return d.in_uinf; }, "", "8"},
        {"fit, viscosity grouped", fit, [](QuorvelDialog& d) { return d.in_nu; }, "1,500", "14.6"},
        {"from the model, tip radius emptied", from_model, [](QuorvelDialog& d) { return d.in_radius; }, "", "1.6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f([a](FakeDesignTarget& t) {
            t.the_spec.diameter_mm = 3200.0;
            t.the_spec.hub_radius_mm = 400.0;
            const int id = static_cast<int>(a);
            t.the_spec.set_blade_table(geometry::BladeTable{{0.2, 200.0, 20.0, id}, {1.0, 50.0, 5.0, id}});
        });
        QuorvelDialog& d = *f.dialog;
        d.set_sections({quorvel::SectionAirfoil{.position = 0.0}, quorvel::SectionAirfoil{.position = 1.0}}, {a, a});
        const double untouched = d.sections()[0].re_ref;
        QDoubleSpinBox* box = c.box(d);
        box->setLocale(QLocale::c());
        type_over(box, QString::fromLatin1(c.typed));
        const QString shown = box->text();
        f.prompts.shown.clear();
        click(d, QString::fromUtf8(c.button));
        ASSERT_EQ(f.prompts.shown.size(), 1);
        EXPECT_TRUE(halvane::testing::is_unreadable_refusal(f.prompts.shown[0]))
            << f.prompts.shown[0].toStdString();
        EXPECT_EQ(box->text(), shown);
        EXPECT_EQ(d.table->rowCount(), 2);
        EXPECT_DOUBLE_EQ(d.sections()[0].re_ref, untouched);

        select_and_type(box, QString::fromLatin1(c.mended));
        click(d, QString::fromUtf8(c.button));
        EXPECT_EQ(f.prompts.shown.size(), 1);
        const double re = d.station_reynolds(0.0);
        EXPECT_NEAR(d.sections()[0].re_ref, std::clamp(re, 50000.0, 200000.0), 0.5);
    }
}

// The blade-count box ends at 8 blades while a stored propeller may have 12:
// applying a design to such a propeller would cut its own count, so the
// dialog asks first, naming both counts. An 8-blade propeller, which the box
// reaches, takes the 2-blade design without a question.
TEST(QuorvelDialog, ADesignWithFewerBladesThanTheBoxCanShowAsksFirst) {
    for (const int blades : {8, 12}) {
        SCOPED_TRACE(blades);
        Fixture f([blades](FakeDesignTarget& t) { t.the_spec.n_blades = blades; });
        QuorvelDialog& d = *f.dialog;
        d.cmb_method->setCurrentIndex(1);
        d.calculate();
        ASSERT_TRUE(d.result()) << f.prompts.shown.join("\n").toStdString();
        ASSERT_EQ(d.result()->condition.n_blades, 2);
        expect_blade_cut_asked(*f.target, f.prompts, d.btn_apply, blades, 2);
    }
}

TEST(QuorvelDialog, QuickDesignsApplyAndAnalyseOffDesign) {
    Fixture f;
    QuorvelDialog& d = *f.dialog;
    for (int method : {1, 3}) {
        d.cmb_method->setCurrentIndex(method);
        d.calculate();
        ASSERT_TRUE(d.result()) << f.prompts.shown.join("\n").toStdString();
        const QuorvelResult design = *d.result();
        EXPECT_TRUE(d.lbl_summary->text().startsWith(QStringLiteral("<b>") + QString::fromStdString(design.method) +
                                                     QStringLiteral("</b>\u3000<b>推力 T = ")));
        EXPECT_TRUE(f.target->last_status().startsWith(QStringLiteral("空力設計を計算しました (")));
        EXPECT_EQ(d.plot_re->series.size(), 1u);

        // Off-design at the design point.
        QuorvelAnalysisDialog a(d.prop(), design, nullptr, &f.prompts);
        EXPECT_EQ(a.plot_cl->series.size(), 1u);
        EXPECT_DOUBLE_EQ(a.in_drpm->minimum(), 1.0 - 120.0);
        EXPECT_NEAR(a.in_duinf->minimum(), -7.9, 1e-12);
        EXPECT_EQ(a.in_nu->text(), QStringLiteral("14.600×10⁻⁶ m²/s"));
        a.run_analysis();
        ASSERT_TRUE(wait_for(a.runner()));
        ASSERT_TRUE(a.analysis()) << f.prompts.shown.join("\n").toStdString();
        // The closed-form designs take Prandtl's tip factor for the helical
        // wake that the analysis resolves: a few per cent apart.
        EXPECT_NEAR(a.analysis()->thrust / design.thrust, 1.0, 0.05) << design.method;
        EXPECT_NEAR(a.analysis()->power / design.power, 1.0, 0.05) << design.method;
        EXPECT_EQ(a.plot_cl->series.size(), 2u);
        EXPECT_EQ(a.plot_gamma->series[1].label, QStringLiteral("Analysis"));
        EXPECT_TRUE(a.lbl_result->text().endsWith(QStringLiteral(" 回)")));
    }

    d.btn_apply->click();
    EXPECT_EQ(f.target->resets, 1);
    EXPECT_DOUBLE_EQ(f.target->the_rpm, 120.0);
    EXPECT_NEAR(f.target->the_spec.diameter_mm, 3200.0, 1e-6);
    EXPECT_TRUE(f.target->last_status().startsWith(QStringLiteral("空力設計(BEM(Adkins&Liebeck))を3Dモデルへ適用しました (D = 3200 mm / 2枚)")));

    // An unwritable CSV path warns and keeps the dialog usable.
    testing::TempDir dir;
    f.prompts.paths.push_back(QString::fromStdString((dir / "missing" / "p.csv").string()));
    d.btn_save_csv->click();
    ASSERT_FALSE(f.prompts.shown.isEmpty());
    EXPECT_TRUE(f.prompts.shown.back().startsWith(QStringLiteral("出力できません|")));
    f.prompts.paths.push_back(QString::fromStdString((dir / "p.csv").string()));
    d.btn_save_csv->click();
    EXPECT_TRUE(std::filesystem::exists(dir / "p.csv"));
}

// At a far corner of the ranges (a 10 m radius at 1 rpm and 7 m/s) the
// power-specified Larrabee blade's nominal pitch is kilometres, past what
// the propeller store keeps: applying refuses it in words and leaves the
// model as it was (it took the blade, and only its save was refused).
// A condition its box cannot read (an emptied rotational speed) was designed
// for with the speed shown before the typing. It is told and nothing is
// designed; the speed typed again designs.
TEST(QuorvelDialog, ACalculationOnAConditionItsBoxCannotReadIsToldNotRun) {
    Fixture f;
    QuorvelDialog& d = *f.dialog;
    d.cmb_method->setCurrentIndex(1);
    const QString rpm = d.in_rpm->cleanText();
    type_over(d.in_rpm, QString());
    d.calculate();
    ASSERT_EQ(f.prompts.shown.size(), 1);
    EXPECT_TRUE(f.prompts.shown[0].startsWith(QStringLiteral("入力した数値を読めません|数値が入力されていません。")))
        << f.prompts.shown[0].toStdString();
    EXPECT_FALSE(d.result());
    QTest::keyClicks(d.in_rpm, rpm);
    d.calculate();
    EXPECT_TRUE(d.result()) << f.prompts.shown.join(QStringLiteral("\n")).toStdString();
}

TEST(QuorvelDialog, ADesignTheStoreCannotKeepIsNotApplied) {
    Fixture f;
    QuorvelDialog& d = *f.dialog;
    d.cmb_method->setCurrentIndex(1);
    d.in_radius->setValue(10.0);
    d.in_rpm->setValue(1.0);
    d.in_uinf->setValue(7.0);
    d.calculate();
    ASSERT_TRUE(d.result()) << f.prompts.shown.join("\n").toStdString();
    const Json before = geometry::propeller_snapshot(f.target->the_spec);
    f.prompts.shown.clear();
    d.btn_apply->click();
    ASSERT_EQ(f.prompts.shown.size(), 1);
    EXPECT_TRUE(f.prompts.shown[0].startsWith(QStringLiteral("適用できません|") + QString::fromUtf8(DESIGN_NOT_STORABLE) +
                                              QStringLiteral("\nプロペラ諸元の pitch_mm の値 ")))
        << f.prompts.shown[0].toStdString();
    EXPECT_EQ(geometry::propeller_snapshot(f.target->the_spec), before);
    EXPECT_EQ(f.target->resets, 0);
}

// The thrust-specified Larrabee design is drawn for the thrust typed in the
// window (the power box is not its input).
TEST(QuorvelDialog, TheThrustSpecifiedDesignMeetsTheTypedThrust) {
    Fixture f;
    QuorvelDialog& d = *f.dialog;
    d.cmb_method->setCurrentIndex(2);
    d.in_thrust->setValue(32.0);
    d.calculate();
    ASSERT_TRUE(d.result()) << f.prompts.shown.join("\n").toStdString();
    EXPECT_EQ(d.result()->method, "Larrabee(推力指定)");
    EXPECT_NEAR(d.result()->thrust, 32.0, 32.0 * 1e-9);
    EXPECT_TRUE(d.btn_apply->isEnabled());
}

// The off-design analysis of a blade flown twice as fast as its design speed,
// where the air drives it round: the result says that it windmills.
TEST(QuorvelDialog, AnAnalysisOfAWindmillingBladeSaysSo) {
    Fixture f;
    QuorvelDialog& d = f.designed();
    ASSERT_TRUE(d.result()) << f.prompts.shown.join("\n").toStdString();
    QuorvelAnalysisDialog a(d.prop(), *d.result(), nullptr, &f.prompts);
    a.in_duinf->setValue(8.0);
    a.run_analysis();
    ASSERT_TRUE(wait_for(a.runner()));
    ASSERT_TRUE(a.analysis()) << f.prompts.shown.join("\n").toStdString();
    EXPECT_LT(a.analysis()->power, 0.0);
    EXPECT_TRUE(a.lbl_result->text().endsWith(QStringLiteral("<span style='color:#a51d20;'>") +
                                              halvane::tr(QString::fromUtf8(propeller_analysis::WINDMILLING)) +
                                              QStringLiteral("</span>")))
        << a.lbl_result->text().toStdString();
}

// The windmilling word of an analysis run in English stayed English after
// the interface was switched to Japanese (under 推力 and パワー): it was put
// into English as the summary was written. The whole summary follows each
// switch.
TEST(QuorvelDialog, AnAnalysisSummaryFollowsASwitchOfLanguage) {
    testing::InstalledLanguage language;
    Fixture f;
    QuorvelDialog& d = f.designed();
    ASSERT_TRUE(d.result()) << f.prompts.shown.join("\n").toStdString();
    QuorvelAnalysisDialog a(d.prop(), *d.result(), nullptr, &f.prompts);
    a.show();
    language.manager->set_language("en", false);
    const QString windmilling = QString::fromUtf8(propeller_analysis::WINDMILLING);
    const QString in_english = halvane::tr(windmilling);
    ASSERT_NE(in_english, windmilling);
    a.in_duinf->setValue(8.0);
    a.run_analysis();
    ASSERT_TRUE(wait_for(a.runner()));
    ASSERT_TRUE(a.analysis()) << f.prompts.shown.join("\n").toStdString();
    for (const char* shown : {"en", "ja", "en"}) {
        language.manager->set_language(shown, false);
        const QString text = a.lbl_result->text();
        SCOPED_TRACE(std::string(shown) + ": " + text.toStdString());
        const bool english = std::string_view(shown) == "en";
        EXPECT_EQ(text.contains(in_english), english);
        EXPECT_EQ(text.contains(windmilling), !english);
        EXPECT_EQ(text.startsWith(QStringLiteral("<b>推力 T = ")), !english);
    }
}

// The off-design analysis takes the air as incompressible too: the default
// 1.6 m design turned 3000 rpm faster (3120 rpm, its tip at 522.8 m/s, Mach
// 1.54) was analysed without a word. It is refused in words with nothing
// started; 300 rpm faster (70 m/s at the tip) still runs.
TEST(QuorvelDialog, AnAnalysisWithItsTipPastTheSpeedOfSoundIsRefused) {
    Fixture f;
    QuorvelDialog& d = f.designed();
    ASSERT_TRUE(d.result()) << f.prompts.shown.join("\n").toStdString();
    const quorvel::QuorvelCondition& c = d.prop()->cond();
    QuorvelAnalysisDialog a(d.prop(), *d.result(), nullptr, &f.prompts);
    a.in_drpm->setValue(3000.0);
    a.run_analysis();
    const double tip = std::hypot(c.radius * (c.rpm + 3000.0) * std::numbers::pi / 30.0, c.uinf);
    ASSERT_GT(tip, 340.0);
    ASSERT_EQ(f.prompts.shown.size(), 1);
    EXPECT_TRUE(f.prompts.shown[0].startsWith(QStringLiteral("解析できません|翼端の対気速度 ") +
                                              QString::fromStdString(format_fixed(tip, 1)) + " m/s"))
        << f.prompts.shown[0].toStdString();
    EXPECT_FALSE(a.busy());
    EXPECT_FALSE(a.analysis());
    a.in_drpm->setValue(300.0);
    a.run_analysis();
    ASSERT_TRUE(wait_for(a.runner()));
    EXPECT_TRUE(a.analysis()) << f.prompts.shown.join("\n").toStdString();
}

// An off-design change its box cannot read (an emptied Δθ, a Δrpm typed
// with a group separator) was analysed with the value the box held before the
// typing, and its figures shown as the analysis of what was typed. It is
// told, naming the box's range, and nothing is started; the last result
// stays. Typed again, the change is analysed.
TEST(QuorvelDialog, AnAnalysisOnAChangeItsBoxCannotReadIsToldNotRun) {
    Fixture f;
    QuorvelDialog& d = f.designed();
    ASSERT_TRUE(d.result()) << f.prompts.shown.join("\n").toStdString();
    QuorvelAnalysisDialog a(d.prop(), *d.result(), nullptr, &f.prompts);
    a.in_drpm->setValue(10.0);
    a.run_analysis();
    ASSERT_TRUE(wait_for(a.runner()));
    ASSERT_TRUE(a.analysis()) << f.prompts.shown.join("\n").toStdString();
    const double analysed_rpm = a.analysis()->condition.rpm;
    const QString summary = a.lbl_result->text();

    struct Case {
        QDoubleSpinBox* box;
        QString typed;
        QString told;
        QString mended;
    };
    for (const Case& c : {Case{a.in_dtheta, QString(), QStringLiteral("数値が入力されていません。"), QStringLiteral("0")},
                          Case{a.in_drpm, QStringLiteral("1,500"), QString(), QStringLiteral("20")}}) {
        f.prompts.shown.clear();
        type_over(c.box, c.typed, Focus::first);
        a.run_analysis();
        EXPECT_FALSE(a.busy());
        ASSERT_EQ(f.prompts.shown.size(), 1) << c.typed.toStdString();
        EXPECT_TRUE(testing::is_unreadable_refusal(f.prompts.shown[0])) << f.prompts.shown[0].toStdString();
        if (c.typed.isEmpty()) {
            EXPECT_TRUE(f.prompts.shown[0].contains(c.told)) << f.prompts.shown[0].toStdString();
        } else {
            EXPECT_TRUE(testing::tells_unreadable(f.prompts.shown[0], c.typed)) << f.prompts.shown[0].toStdString();
        }
        EXPECT_NEAR(a.analysis()->condition.rpm, analysed_rpm, 1e-9);
        EXPECT_EQ(a.lbl_result->text(), summary);
        type_over(c.box, c.mended);
    }
    f.prompts.shown.clear();
    a.run_analysis();
    ASSERT_TRUE(wait_for(a.runner()));
    ASSERT_TRUE(a.analysis()) << f.prompts.shown.join("\n").toStdString();
    EXPECT_NEAR(a.analysis()->condition.rpm, d.result()->condition.rpm + 20.0, 1e-9);
}

// The summary's items: joined by an ideographic space in Japanese, by " / "
// in English, and shown again in the other language after a switch.
TEST(QuorvelDialog, TheSummaryReadsAsSeparateItemsInEitherLanguage) {
    Fixture f;
    QuorvelDialog& d = *f.dialog;
    LanguageManager* manager = LanguageManager::install(qApp);
    d.show();
    d.cmb_method->setCurrentIndex(1);
    d.calculate();
    ASSERT_TRUE(d.result()) << f.prompts.shown.join("\n").toStdString();
    const QString japanese = d.lbl_summary->text();
    manager->set_language("en", false);
    const QString english = d.lbl_summary->text();
    manager->set_language("ja", false);
    const QString japanese_again = d.lbl_summary->text();
    delete manager;

    EXPECT_EQ(japanese_again, japanese);
    const std::vector<QStringList> items = testing::summary_items(japanese, english, {4, 3, 1});
    ASSERT_FALSE(HasFailure());
    const QStringList& first = items[0];
    const QStringList& second = items[1];
    EXPECT_TRUE(first[1].startsWith(QStringLiteral("<b>Thrust T = "))) << first[1].toStdString();
    EXPECT_TRUE(first[2].startsWith(QStringLiteral("<b>Power P = "))) << first[2].toStdString();
    EXPECT_TRUE(second[1].startsWith(QStringLiteral("ζ = "))) << second[1].toStdString();
    EXPECT_EQ(second[2], QStringLiteral("Iterations = ") + QString::number(d.result()->iterations));
    EXPECT_FALSE(contains_japanese(english.toStdString())) << english.toStdString();
    EXPECT_FALSE(english.contains(QChar(0x3000)));
}

// On a hub the closed-form designs show the figures their blade gives with
// the hub loss in bold, and the design theory's own on the next line, in
// either language.
TEST(QuorvelDialog, OnAHubTheSummaryShowsTheBladesFiguresAndTheTheorys) {
    Fixture f;
    QuorvelDialog& d = *f.dialog;
    LanguageManager* manager = LanguageManager::install(qApp);
    d.show();
    d.cmb_method->setCurrentIndex(1);
    d.in_radius_in->setValue(0.5 * d.in_radius->value());
    d.calculate();
    ASSERT_TRUE(d.result()) << f.prompts.shown.join("\n").toStdString();
    ASSERT_TRUE(d.result()->theory.has_value());
    const QString japanese = d.lbl_summary->text();
    manager->set_language("en", false);
    const QString english = d.lbl_summary->text();
    manager->set_language("ja", false);
    delete manager;

    const QuorvelResult& r = *d.result();
    EXPECT_LT(r.thrust, 0.95 * r.theory->thrust);
    EXPECT_TRUE(japanese.section(QStringLiteral("<br>"), 0, 0)
                    .contains(QStringLiteral("<b>推力 T = ") + QString::fromStdString(propeller::figure_text(r.thrust, 2)) +
                              QStringLiteral(" N</b>")))
        << japanese.toStdString();
    EXPECT_TRUE(japanese.section(QStringLiteral("<br>"), 2, 2)
                    .startsWith(QString::fromUtf8(larrabee::DESIGN_THEORY_FIGURES) + QStringLiteral(": T = ") +
                                QString::fromStdString(propeller::figure_text(r.theory->thrust, 2)) +
                                QStringLiteral(" N")))
        << japanese.toStdString();
    EXPECT_TRUE(english.contains(QStringLiteral("Design theory's figures (no hub loss): T = "))) << english.toStdString();
    EXPECT_FALSE(contains_japanese(english.toStdString())) << english.toStdString();
}

// The figure in `text` between `caption` and `unit`, read as a number.
std::optional<double> figure_between(const QString& text, const QString& caption, const QString& unit) {
    const qsizetype start = text.indexOf(caption);
    if (start < 0) return std::nullopt;
    const qsizetype from = start + caption.size();
    const qsizetype end = text.indexOf(unit, from);
    if (end < 0) return std::nullopt;
    return parse_double(text.mid(from, end - from).toStdString());
}

// A model propeller of 0.1 m for 0.1 W: its thrust of 0.0169 N read "0.02 N"
// (18 % off) and the off-design power of 0.145 W "0.1 W", the design power.
// Every figure reads within 1 % of the result, in either language.
TEST(QuorvelDialog, AModelPropellersSmallFiguresKeepTheirDigitsInEitherLanguage) {
    Fixture f;
    QuorvelDialog& d = *f.dialog;
    d.cmb_method->setCurrentIndex(1);
    d.in_radius->setValue(0.05);
    d.in_radius_in->setValue(0.005);
    d.in_rpm->setValue(8000.0);
    d.in_uinf->setValue(5.0);
    d.in_power->setValue(0.1);
    std::unique_ptr<LanguageManager> manager(LanguageManager::install(qApp));
    d.show();
    d.calculate();
    ASSERT_TRUE(d.result()) << f.prompts.shown.join("\n").toStdString();
    const QuorvelResult& r = *d.result();
    ASSERT_LT(r.thrust, 0.05);
    for (const char* language : {"en", "ja"}) {
        manager->set_language(language, false);
        const bool en = std::string_view(language) == "en";
        const QString summary = d.lbl_summary->text();
        SCOPED_TRACE(summary.toStdString());
        const auto thrust = figure_between(summary, en ? QStringLiteral("Thrust T = ") : QStringLiteral("推力 T = "),
                                           QStringLiteral(" N</b>"));
        const auto power = figure_between(summary, en ? QStringLiteral("Power P = ") : QStringLiteral("パワー P = "),
                                          QStringLiteral(" W</b>"));
        ASSERT_TRUE(thrust && power);
        EXPECT_NEAR(*thrust, r.thrust, 0.01 * r.thrust);
        EXPECT_NEAR(*power, r.power, 0.01 * r.power);
    }
    const auto text_thrust =
        figure_between(d.txt_result->toPlainText(), QStringLiteral("推力T\t\t= "), QStringLiteral(" [N]"));
    ASSERT_TRUE(text_thrust);
    EXPECT_NEAR(*text_thrust, r.thrust, 0.01 * r.thrust);

    QuorvelAnalysisDialog a(d.prop(), r, nullptr, &f.prompts);
    a.run_analysis();
    ASSERT_TRUE(wait_for(a.runner()));
    ASSERT_TRUE(a.analysis()) << f.prompts.shown.join("\n").toStdString();
    const QuorvelResult& off = *a.analysis();
    const QString shown = a.lbl_result->text();
    const auto thrust = figure_between(shown, QStringLiteral("推力 T = "), QStringLiteral(" N</b>"));
    const auto power = figure_between(shown, QStringLiteral("パワー P = "), QStringLiteral(" W</b>"));
    ASSERT_TRUE(thrust && power) << shown.toStdString();
    EXPECT_NEAR(*thrust, off.thrust, 0.01 * off.thrust) << shown.toStdString();
    EXPECT_NEAR(*power, off.power, 0.01 * off.power) << shown.toStdString();
}

TEST(QuorvelDialog, InEnglishTheResultTableKeepsItsColumns) {
    // The radial table's rows hold no Japanese: in English they read exactly
    // as written, where translating the text whole closed up every run of
    // blanks between the columns; the lines with Japanese are in English.
    Fixture f;
    QuorvelDialog& d = *f.dialog;
    LanguageManager* manager = LanguageManager::install(qApp);
    manager->set_language("en", false);
    d.show();
    d.cmb_method->setCurrentIndex(1);
    d.calculate();
    const QString english = d.txt_result->toPlainText();
    manager->set_language("ja", false);
    const QString japanese = d.txt_result->toPlainText();
    manager->set_language("en", false);
    const QString english_again = d.txt_result->toPlainText();
    manager->set_language("ja", false);
    delete manager;
    ASSERT_TRUE(d.result()) << f.prompts.shown.join("\n").toStdString();
    EXPECT_EQ(english_again, english);
    const QStringList en = english.split('\n'), ja = japanese.split('\n');
    ASSERT_EQ(en.size(), ja.size());
    int table_rows = 0;
    for (qsizetype i = 0; i < ja.size(); ++i) {
        EXPECT_FALSE(contains_japanese(en[i].toStdString())) << en[i].toStdString();
        if (!contains_japanese(ja[i].toStdString())) {
            EXPECT_EQ(en[i], ja[i]) << i;
            table_rows += ja[i].contains(QStringLiteral("   ")) ? 1 : 0;
        }
    }
    EXPECT_GT(table_rows, 5);
}

// A power that the light-loading theory no longer carries (negative thrust
// at the root): the design is shown with the note, not as a finished one.
TEST(QuorvelDialog, ADesignBeyondTheLightLoadingTheorySaysSo) {
    Fixture f;
    QuorvelDialog& d = *f.dialog;
    d.cmb_method->setCurrentIndex(1);
    ASSERT_EQ(d.method_key(), QStringLiteral("larrabee_power"));
    d.in_power->setValue(16000.0);
    d.calculate();
    ASSERT_TRUE(d.result()) << f.prompts.shown.join("\n").toStdString();
    ASSERT_TRUE(d.result()->beyond_light_loading);
    const QString note = halvane::tr(QString::fromUtf8(larrabee::BEYOND_LIGHT_LOADING));
    EXPECT_EQ(f.target->last_status(), note);
    EXPECT_TRUE(d.lbl_summary->text().contains(note));
}

// A two-blade design on Prandtl's tip factor says in its summary that the
// factor overstates its thrust; a three-blade one has no such word.
TEST(QuorvelDialog, ATwoBladeTipFactorDesignSaysItsThrustIsOverstated) {
    Fixture f;
    QuorvelDialog& d = *f.dialog;
    d.cmb_method->setCurrentIndex(1);
    ASSERT_EQ(d.method_key(), QStringLiteral("larrabee_power"));
    const QString note = halvane::tr(QString::fromUtf8(larrabee::FEW_BLADES_TIP_FACTOR));
    for (int blades : {2, 3}) {
        d.in_blades->setValue(blades);
        d.calculate();
        ASSERT_TRUE(d.result()) << f.prompts.shown.join("\n").toStdString();
        EXPECT_EQ(d.lbl_summary->text().contains(note), blades <= 2) << blades;
    }
}

TEST(QuorvelDialog, BadConditionWarnsAndKeepsTheResult) {
    Fixture f;
    QuorvelDialog& d = *f.dialog;
    d.cmb_method->setCurrentIndex(1);
    d.calculate();
    ASSERT_TRUE(d.result());
    const double thrust = d.result()->thrust;
    d.in_radius_in->setValue(2.0);  // beyond the tip
    d.calculate();
    EXPECT_EQ(f.prompts.shown,
              QStringList{QStringLiteral("計算できません|半径 Radius は内側半径 Radius_in より大きくしてください。")});
    EXPECT_DOUBLE_EQ(d.result()->thrust, thrust);
}

// Every design takes the air as incompressible. A 1.6 m blade at 3000 rpm
// and 8 m/s has its tip at sqrt((1.6 x 314.16)^2 + 8^2) = 502.7 m/s, Mach
// 1.48: Larrabee's method and blade-element momentum gave designed blades
// there without a word. Each method is refused in words, with no result.
TEST(QuorvelDialog, ATipPastTheSpeedOfSoundIsRefused) {
    for (int method = 0; method < 4; ++method) {
        Fixture f;
        QuorvelDialog& d = *f.dialog;
        ASSERT_LT(method, d.cmb_method->count());
        d.cmb_method->setCurrentIndex(method);
        SCOPED_TRACE(d.method_key().toStdString());
        d.in_radius->setValue(1.6);
        d.in_uinf->setValue(8.0);
        d.in_rpm->setValue(3000.0);
        d.calculate();
        const double tip = std::hypot(1.6 * 3000.0 * std::numbers::pi / 30.0, 8.0);
        ASSERT_EQ(f.prompts.shown.size(), 1) << f.prompts.shown.join("\n").toStdString();
        EXPECT_TRUE(f.prompts.shown[0].startsWith(QStringLiteral("計算できません|翼端の対気速度 ") +
                                                  QString::fromStdString(format_fixed(tip, 1)) + " m/s"))
            << f.prompts.shown[0].toStdString();
        EXPECT_FALSE(d.result());
        EXPECT_FALSE(d.busy());
    }
}

TEST(QuorvelDialog, VortexDesignOnTheWorkerFinishesCancelsAndCloses) {
    Fixture f;
    QuorvelDialog& d = *f.dialog;
    d.calculate();
    EXPECT_TRUE(d.busy());
    ASSERT_NE(d.runner().progress_dialog(), nullptr);
    EXPECT_EQ(d.runner().progress_dialog()->windowModality(), Qt::WindowModal);
    ASSERT_TRUE(wait_for(d.runner()));
    ASSERT_TRUE(d.result()) << f.prompts.shown.join("\n").toStdString();
    EXPECT_EQ(d.result()->method, "渦法(Harada)");
    EXPECT_NEAR(d.result()->power, 250.0, 1.0);
    const Eigen::VectorXd gamma = d.result()->gamma;
    const QString summary = d.lbl_summary->text();

    // Cancelled: the previous result, plots and buttons stay.
    d.in_power->setValue(300.0);
    d.calculate();
    ASSERT_TRUE(d.busy());
    emit d.runner().progress_dialog()->canceled();
    ASSERT_TRUE(wait_for(d.runner()));
    EXPECT_EQ(f.target->last_status(), QStringLiteral("渦法の計算をキャンセルしました"));
    EXPECT_TRUE(f.prompts.shown.isEmpty());
    EXPECT_EXACT(d.result()->gamma, gamma);
    EXPECT_EQ(d.lbl_summary->text(), summary);
    EXPECT_TRUE(d.btn_analysis->isEnabled());

    // Closing during a run, let go at its question, stops the worker and waits.
    d.calculate();
    ASSERT_TRUE(d.busy());
    f.prompts.answers = {true};
    d.reject();
    EXPECT_FALSE(d.busy());
    EXPECT_EXACT(d.result()->gamma, gamma);
}

// The window's close during a run (the quit's close included) asks whether
// to stop it, in the design and the analysis window alike. No keeps the
// window and the run; Yes stops it, asked once.
TEST(QuorvelDialog, ClosingDuringARunAsksAndNoKeepsTheWindowAndTheRun) {
    Fixture f;
    QuorvelDialog& designed = f.designed();
    ASSERT_TRUE(designed.result());
    QuorvelAnalysisDialog analysis(designed.prop(), *designed.result(), nullptr, &f.prompts);
    struct Case {
        const char* name;
        QDialog* window;
        DesignRunner* runner;
        QString question;
    };
    const Case cases[] = {
        {"design", &designed, &designed.runner(),
         QStringLiteral("計算の停止|プロペラ設計の計算が実行中です。停止して閉じますか?")},
        {"analysis", &analysis, &analysis.runner(),
         QStringLiteral("計算の停止|性能解析の計算が実行中です。停止して閉じますか?")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.prompts.questions.clear();
        c.window->setAttribute(Qt::WA_DontShowOnScreen);
        c.window->show();
        // A run held until it is released or cancelled.
        std::promise<void> release;
        const std::shared_future<void> released = release.get_future().share();
        const auto held = [released](const quorvel::Progress& progress) {
            while (released.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) progress(0);
        };
        ASSERT_TRUE(c.runner->start_work(QStringLiteral("計算"), QStringLiteral("計算中..."), held, {}));
        ASSERT_NE(c.runner->progress_dialog(), nullptr);

        f.prompts.answers = {false};
        c.window->reject();
        EXPECT_EQ(f.prompts.questions, QStringList{c.question});
        EXPECT_TRUE(c.window->isVisible());
        EXPECT_TRUE(c.runner->running()) << "the kept run was stopped";

        f.prompts.answers = {true};
        c.window->close();
        EXPECT_EQ(f.prompts.questions, (QStringList{c.question, c.question}));
        EXPECT_FALSE(c.window->isVisible());
        EXPECT_FALSE(c.runner->busy());
        release.set_value();
    }
}

// A design calculated and neither applied nor saved as CSV goes with the
// window: whichever way the window is closed, it asks first (after a run's
// own question, above, which the calculation going over the design answers
// alone), and No keeps the window and the design. Without a design, or with
// it applied or saved, the window closes unasked; a new calculation asks
// again.
TEST(QuorvelDialog, ClosingOnADesignNeitherAppliedNorSavedAsksFirst) {
    Fixture f;
    QuorvelDialog& d = *f.dialog;
    EXPECT_TRUE(testing::closed_by(d, f.prompts, testing::design_close_ways().front(), false)) << "no design yet";
    EXPECT_TRUE(f.prompts.questions.isEmpty());

    f.designed();
    ASSERT_TRUE(d.result()) << f.prompts.shown.join("\n").toStdString();
    const Eigen::VectorXd chord = d.result()->chord;
    testing::expect_each_close_asks(d, f.prompts, chord);

    testing::TempDir dir;
    const std::vector<testing::KeepWay> keeps = {
        {"applied", [&] { d.btn_apply->click(); }},
        {"saved as CSV",
         [&] {
             f.prompts.paths.push_back(QString::fromStdString((dir / "p.csv").string()));
             d.btn_save_csv->click();
         }},
    };
    testing::expect_kept_designs_close_unasked(d, *f.target, f.prompts, keeps, [&] { d.calculate(); });
    EXPECT_TRUE(f.target->the_spec.design);
}

// The summary gives ζ only for the designs that find one: the vortex method
// leaves it at 0, and "ζ = 0.0000" beside its 28 N read as an unloaded wake
// (the Larrabee and BEM designs of the same condition find ζ ≈ 0.11).
TEST(QuorvelDialog, TheSummaryShowsZetaOnlyForTheDesignsThatFindIt) {
    Fixture f;
    QuorvelDialog& d = *f.dialog;
    for (int i = 0; i < d.cmb_method->count(); ++i) {
        d.cmb_method->setCurrentIndex(i);
        d.calculate();
        ASSERT_TRUE(wait_for(d.runner()));
        ASSERT_TRUE(d.result()) << d.method_key().toStdString() << " " << f.prompts.shown.join("\n").toStdString();
        const QString summary = d.lbl_summary->text();
        if (d.method_key() == QStringLiteral("harada")) {
            EXPECT_FALSE(summary.contains(QStringLiteral("ζ"))) << summary.toStdString();
        } else {
            EXPECT_GT(d.result()->zeta, 0.05) << d.method_key().toStdString();
            EXPECT_TRUE(summary.contains(QStringLiteral("ζ = ") + figure_qtext(d.result()->zeta, 4))) << summary.toStdString();
        }
    }
}

// Escape on a run's progress dialog does what its Cancel button says: the run
// is asked to stop and ends cancelled. It used to put the dialog away alone,
// the run going on unseen under a window that took commands again.
TEST(DesignRunner, EscapeOnTheProgressCancelsTheRun) {
    QWidget owner;
    owner.setAttribute(Qt::WA_DontShowOnScreen);
    owner.show();
    DesignRunner runner(&owner);
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::exception_ptr error;
    ASSERT_TRUE(runner.start_work(
        QStringLiteral("t"), QStringLiteral("l"),
        [released](const quorvel::Progress& progress) {
            // Held until released or cancelled (the report throws once cancelled).
            while (released.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) progress(0);
        },
        [&error](std::exception_ptr e) { error = e; }));
    QProgressDialog* progress = runner.progress_dialog();
    ASSERT_NE(progress, nullptr);
    ASSERT_TRUE(progress->isVisible());
    QSignalSpy finished(&runner, &DesignRunner::finished);
    QTest::keyClick(progress, Qt::Key_Escape);
    const bool ended = finished.count() > 0 || finished.wait(testing::EVENTUAL_MS);
    release.set_value();
    ASSERT_TRUE(ended) << "Escape left the run going";
    ASSERT_TRUE(error);
    EXPECT_THROW(std::rethrow_exception(error), CalculationCancelled);
    EXPECT_FALSE(runner.busy());
    EXPECT_EQ(runner.progress_dialog(), nullptr);
}

TEST(DesignRunner, ClosesTheProgressBeforeReportingAnError) {
    QWidget owner;
    DesignRunner runner(&owner);
    bool progress_open_at_report = true;
    std::string message;
    ASSERT_TRUE(runner.start(
        QStringLiteral("t"), QStringLiteral("l"),
        [](const quorvel::Progress& progress) -> QuorvelResult {
            progress(10);
            throw QuorvelError("収束しませんでした");
        },
        [&](std::optional<QuorvelResult> result, std::exception_ptr error) {
            progress_open_at_report = runner.progress_dialog() != nullptr;
            EXPECT_FALSE(result);
            try {
                std::rethrow_exception(error);
            } catch (const QuorvelError& e) {
                message = e.what();
            }
        }));
    EXPECT_FALSE(runner.start(QStringLiteral("t"), QStringLiteral("l"), {}, {}));  // one at a time
    ASSERT_TRUE(wait_for(runner));
    EXPECT_FALSE(progress_open_at_report);
    EXPECT_EQ(message, "収束しませんでした");
    EXPECT_FALSE(runner.busy());
}

// How a design window tells a failed run: its module's own error as a
// warning, anything else as "<type>: <message>" in the user's words (a failed
// allocation read "bad_alloc: std::bad_alloc"), a stop not at all.
TEST(DesignErrors, EachFailureOfARunIsToldInTheUsersWords) {
    struct Case {
        std::exception_ptr error;
        QString shown;  // "<title>|<text>", empty: nothing shown
    };
    const Case cases[] = {
        {std::make_exception_ptr(QuorvelError("収束しませんでした")), QStringLiteral("w|収束しませんでした")},
        {std::make_exception_ptr(std::bad_alloc()), QStringLiteral("e|bad_alloc: メモリが足りません")},
        {std::make_exception_ptr(std::runtime_error("index")), QStringLiteral("e|runtime_error: index")},
        {std::make_exception_ptr(42), QStringLiteral("e|unknown: 不明なエラー")},
        {std::make_exception_ptr(CalculationCancelled()), QString()},
    };
    for (const Case& c : cases) {
        FakeDesignPrompts prompts;
        int cancelled = 0;
        show_design_error<QuorvelError>(c.error, prompts, nullptr, QStringLiteral("w"), QStringLiteral("e"),
                                        [&cancelled] { ++cancelled; });
        SCOPED_TRACE(c.shown.toStdString());
        EXPECT_EQ(prompts.shown.join(QLatin1Char('\n')).toStdString(), c.shown.toStdString());
        EXPECT_EQ(cancelled, c.shown.isEmpty() ? 1 : 0);
    }
}

// The condition panes of the design windows scroll only up and down: at the
// least size the window allows, in either language, every field, caption and
// choice keeps its width (they were cut at the right, or squeezed by a pane
// of fixed width, while the plots beside them had room to spare); the plots
// keep room for their own texts (a result's legend included), and the window
// still takes the small screen.
TEST(DesignWindowPanes, TheConditionsKeepTheirWidthAtTheLeastSize) {
    FakeDesignPrompts prompts;
    struct Window {
        const char* name;
        std::function<std::unique_ptr<QDialog>()> open;
        std::function<void(QDialog&)> calculate;  // one on the spot, or none
    };
    const Window windows[] = {
        {"aerodynamic design",
         [&] { return std::make_unique<QuorvelDialog>(std::make_unique<FakeDesignTarget>(), nullptr, &prompts); },
         {}},
        {"rotor LMT",
         [&] { return std::make_unique<RotorLMTDialog>(std::make_unique<FakeDesignTarget>(), nullptr, &prompts); },
         [](QDialog& d) { static_cast<RotorLMTDialog&>(d).calculate(); }},
        {"Larrabee design",
         [&] { return std::make_unique<LarrabeeDialog>(std::make_unique<FakeDesignTarget>(), nullptr, &prompts); },
         {}},
        // Its conditions stand in a pane of fixed width.
        {"off-design analysis",
         [&]() -> std::unique_ptr<QDialog> {
             QuorvelDialog design(std::make_unique<FakeDesignTarget>(), nullptr, &prompts);
             design.cmb_method->setCurrentIndex(1);
             design.calculate();
             if (!design.result()) return nullptr;
             return std::make_unique<QuorvelAnalysisDialog>(design.prop(), *design.result(), nullptr, &prompts);
         },
         {}},
    };
    testing::InstalledLanguage language;
    for (const char* code : {"ja", "en"}) {
        language.manager->set_language(code, false);
        for (const Window& w : windows) {
            SCOPED_TRACE(std::string(w.name) + " / " + code);
            const std::unique_ptr<QDialog> window = w.open();
            ASSERT_NE(window, nullptr) << prompts.shown.join("\n").toStdString();
            window->show();
            ASSERT_TRUE(testing::window_exposed(window.get()));
            EXPECT_TRUE(testing::opens_within_its_screen(window.get()));
            if (w.calculate) w.calculate(*window);
            window->resize(testing::least_size(window.get()));
            testing::settle();
            const QSize least = testing::least_size(window.get());
            EXPECT_TRUE(testing::fits_small_screen(window.get())) << least.width() << "×" << least.height();
            EXPECT_EQ(testing::panes_cut_at_the_side(window.get()).join("; ").toStdString(), "");
            EXPECT_EQ(testing::cut_choice_texts(window.get()).join("; ").toStdString(), "");
            EXPECT_EQ(testing::cut_spin_texts(window.get()).join("; ").toStdString(), "");
            for (PlotWidget* plot : window->findChildren<PlotWidget*>()) {
                if (!plot->isVisibleTo(window.get())) continue;
                EXPECT_EQ(testing::painted_text_faults(testing::painted_texts(plot), plot->size()).join("; ").toStdString(),
                          "")
                    << plot->width() << "×" << plot->height();
            }
        }
    }
}

std::string rect_text(const QRect& r) {
    if (r.isEmpty()) return "nothing";
    return std::to_string(r.width()) + "×" + std::to_string(r.height()) + " at (" + std::to_string(r.x()) + ", " +
           std::to_string(r.y()) + ")";
}

// The part of `widget` in sight in its window, in window coordinates: its
// rectangle clipped by every widget it lies in (a scroll area's view too).
QRect rect_in_sight(const QWidget* widget) {
    QRect seen = widget->rect();
    for (const QWidget* w = widget; !w->isWindow(); w = w->parentWidget()) {
        seen.translate(w->pos());
        seen &= w->parentWidget()->rect();
    }
    return seen;
}

// The button that starts the calculation (each window's default button) is
// in sight, whole, at every height the window takes, in either language: as
// it opens, at the size it asks for on a large screen, and at the least size
// it allows. In the aerodynamic design window it sat at the foot of the
// scrolled conditions, under the section table, out of sight at 1280×800 and
// 1920×1080 alike; the conditions scroll above it.
TEST(DesignWindowPanes, TheCalculateButtonIsInSightAtEveryHeight) {
    FakeDesignPrompts prompts;
    struct Window {
        const char* name;
        QSize asked;  // the size it asks for on a large screen
        std::function<std::unique_ptr<QDialog>()> open;
    };
    const Window windows[] = {
        {"aerodynamic design", {1180, 760},
         [&] { return std::make_unique<QuorvelDialog>(std::make_unique<FakeDesignTarget>(), nullptr, &prompts); }},
        {"rotor LMT", {1060, 720},
         [&] { return std::make_unique<RotorLMTDialog>(std::make_unique<FakeDesignTarget>(), nullptr, &prompts); }},
        {"Larrabee design", {1080, 720},
         [&] { return std::make_unique<LarrabeeDialog>(std::make_unique<FakeDesignTarget>(), nullptr, &prompts); }},
    };
    testing::InstalledLanguage language;
    for (const char* code : {"ja", "en"}) {
        language.manager->set_language(code, false);
        for (const Window& w : windows) {
            const std::unique_ptr<QDialog> window = w.open();
            window->show();
            ASSERT_TRUE(testing::window_exposed(window.get()));
            testing::settle();
            QPushButton* calculate = nullptr;
            for (QPushButton* b : window->findChildren<QPushButton*>()) {
                if (!b->isDefault()) continue;
                EXPECT_EQ(calculate, nullptr) << w.name << ": two default buttons";
                calculate = b;
            }
            ASSERT_NE(calculate, nullptr) << w.name;
            for (const QSize size : {window->size(), w.asked, QSize(w.asked.width(), 0)}) {
                if (size != window->size()) window->resize(size.expandedTo(testing::least_size(window.get())));
                testing::settle();
                SCOPED_TRACE(std::string(w.name) + " / " + code + " at " + std::to_string(window->width()) + "×" +
                             std::to_string(window->height()));
                EXPECT_TRUE(calculate->isVisible());
                const QRect whole(calculate->mapTo(window.get(), QPoint(0, 0)), calculate->size());
                EXPECT_EQ(rect_text(rect_in_sight(calculate)), rect_text(whole)) << calculate->text().toStdString();
            }
        }
    }
}

// The design windows' summaries give thrust in N, power in W, the efficiency
// in per cent and the largest chord in millimetres, the design's own figures
// (kept in N, W and m, the efficiency a fraction in Larrabee's record and per
// cent in the others'). The efficiency is checked against the thrust, speed
// and power it comes from: η = T·V/P.
TEST(DesignWindows, TheSummariesShowTheDesignsFiguresInTheirUnits) {
    struct Design {
        double thrust_n, power_w, speed_mps, largest_chord_m;
    };
    // Runs a window at its defaults: the design, if one came out, and the summary.
    using Run = std::function<std::optional<Design>(QString& summary)>;
    FakeDesignPrompts prompts;
    const Run larrabee = [&](QString& summary) -> std::optional<Design> {
        LarrabeeDialog d(std::make_unique<FakeDesignTarget>(), nullptr, &prompts);
        click(d, QStringLiteral("既定値 (Larrabee_input)"));
        d.calculate();
        summary = d.lbl_summary->text();
        if (!d.result()) return std::nullopt;
        const larrabee::DesignResult& r = *d.result();
        return Design{r.thrust, r.power, r.condition.velocity_ms, r.chord.maxCoeff()};
    };
    const auto aerodynamic = [&](int method) -> Run {
        return [&prompts, method](QString& summary) -> std::optional<Design> {
            QuorvelDialog d(std::make_unique<FakeDesignTarget>(), nullptr, &prompts);
            d.cmb_method->setCurrentIndex(method);
            d.calculate();
            // The vortex method designs in the background.
            if (!wait_for(d.runner()) || !d.result()) return std::nullopt;
            summary = d.lbl_summary->text();
            const QuorvelResult& r = *d.result();
            return Design{r.thrust, r.power, r.condition.uinf, r.chord.maxCoeff()};
        };
    };
    const struct {
        const char* name;
        QString power_caption;
        Run run;
    } windows[] = {
        {"Larrabee design", QStringLiteral("<b>必要パワー W = "), larrabee},
        {"aerodynamic design, vortex", QStringLiteral("<b>パワー P = "), aerodynamic(0)},
        {"aerodynamic design, Larrabee by power", QStringLiteral("<b>パワー P = "), aerodynamic(1)},
        {"aerodynamic design, Larrabee by thrust", QStringLiteral("<b>パワー P = "), aerodynamic(2)},
        {"aerodynamic design, BEM", QStringLiteral("<b>パワー P = "), aerodynamic(3)},
    };
    // The figure after `caption` up to `unit` in the summary.
    const auto figure = [](const QString& all, const QString& caption, const QString& unit) {
        const qsizetype from = all.indexOf(caption);
        if (from < 0) return std::optional<double>();
        const qsizetype start = from + caption.size();
        return parse_double(all.mid(start, all.indexOf(unit, start) - start).toStdString());
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.name);
        QString summary;
        const std::optional<Design> design = w.run(summary);
        ASSERT_TRUE(design) << prompts.shown.join("\n").toStdString();
        const Design& r = *design;
        const double chord_mm = 1000.0 * r.largest_chord_m;
        const struct {
            QString caption, unit;
            double expected, tolerance;
        } shown[] = {
            {QStringLiteral("<b>推力 T = "), QStringLiteral(" N</b>"), r.thrust_n, 0.01 * r.thrust_n},
            {w.power_caption, QStringLiteral(" W</b>"), r.power_w, 0.01 * r.power_w},
            {QStringLiteral("<b>効率 η = "), QStringLiteral(" %</b>"), 100.0 * r.thrust_n * r.speed_mps / r.power_w,
             0.006},
            {QStringLiteral("最大コード長 = "), QStringLiteral(" mm"), chord_mm, 0.01 * chord_mm},
        };
        for (const auto& s : shown) {
            const std::optional<double> read = figure(summary, s.caption, s.unit);
            ASSERT_TRUE(read) << s.caption.toStdString() << "\n" << summary.toStdString();
            EXPECT_NEAR(*read, s.expected, s.tolerance) << s.caption.toStdString() << "\n" << summary.toStdString();
        }
    }
}

}  // namespace
}  // namespace halvane
