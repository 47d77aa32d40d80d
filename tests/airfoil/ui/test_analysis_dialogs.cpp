// The analysis settings dialogs: what each returns when accepted unchanged,
// what the choices and the batch preparation change, the Moriya form's
// states, the engines not built in yet, and the XFOIL batch dialog with its
// Reynolds list.
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QApplication>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

#include "airfoil/ui/analysis_dialogs.h"
#include "airfoil_theory/theory_engines.h"
#include "common/errors.h"
#include "common/language.h"
#include "common/ui/language_manager.h"
#include "modal_driver.h"
#include "support/ui/event_wait.h"
#include "support/ui/typing.h"

using namespace halvane;
using namespace halvane::airfoil_database_main;
using halvane::testing::Focus;
using halvane::testing::type_over;

namespace {

std::unique_ptr<EngineDialog> dialog(const std::string& key, const std::string& name = "NACA 0012") {
    return std::unique_ptr<EngineDialog>(make_engine_dialog(key, name, nullptr));
}

}  // namespace

TEST(AnalysisDialogs, EveryDialogAcceptedUnchangedGivesItsDefaults) {
    struct Case {
        const char* key;
        const char* title;
        Json settings;
    };
    const std::vector<Case> cases = {
        {"xfoil", "XFOIL解析 — NACA 0012",
         {{"reynolds", 1000000.0}, {"mach", 0.0}, {"ncrit", 9.0}, {"xtr_top", 1.0}, {"xtr_bot", 1.0},
          {"alpha_start", -4.0}, {"alpha_end", 14.0}, {"alpha_step", 1.0}, {"n_panel", 200}, {"iter_limit", 200},
          {"retries", 1}, {"want_cp", true}, {"want_bl", true}}},
        {"theodorsen", "Theodorsen解析 — NACA 0012",
         {{"alpha_start", -4.0}, {"alpha_end", 14.0}, {"alpha_step", 1.0}, {"resolution", 512}, {"axis", "report"},
          {"max_iter", 60}, {"tolerance", 1e-10}, {"want_cp", true}}},
        {"eppler", "Epplerコード解析 — NACA 0012",
         {{"reynolds", 1000000.0}, {"mach", 0.0}, {"mu", 4}, {"xtr_top", 1.0}, {"xtr_bot", 1.0},
          {"alpha_start", -4.0}, {"alpha_end", 14.0}, {"alpha_step", 1.0}, {"n_panel", 81}, {"want_cp", true},
          {"want_bl", true}}},
        {"imai", "今井コード解析 — NACA 0012",
         {{"alpha_start", -4.0}, {"alpha_end", 14.0}, {"alpha_step", 1.0}, {"resolution", 512}, {"n_harmonics", 40},
          {"max_iter", 120}, {"relax", 0.3}, {"tolerance", 1e-10}, {"want_cp", true}}},
        {"moriguchi", "森口コード解析 — NACA 0012",
         {{"alpha_start", -4.0}, {"alpha_end", 14.0}, {"alpha_step", 1.0}, {"half_points", 90}, {"iterations", 1000},
          {"relax", 1.0}, {"use_quadrature", true}, {"want_cp", true}}},
        {"moriya", "守屋コード解析 — NACA 0012",
         {{"method", "mapping1941"}, {"alpha_start", -4.0}, {"alpha_end", 14.0}, {"alpha_step", 1.0},
          {"n_modes", 15}, {"n_theta", 720}, {"max_iter", 300}, {"relax", 0.7}, {"contour_points", 300},
          {"chord_mode", "x"}, {"want_cp", true}}},
        {"mizuno_bem", "水野BEM解析 — NACA 0012",
         {{"alpha_start", -4.0}, {"alpha_end", 14.0}, {"alpha_step", 1.0}, {"n_elements", 40}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        auto d = dialog(c.key);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), QString::fromUtf8(c.title));
        const Json got = d->settings();
        EXPECT_EQ(got, c.settings);
        // Entries in the documented order; integers stay integers.
        std::vector<std::string> keys;
        for (const auto& [k, v] : got.items()) keys.push_back(k);
        std::vector<std::string> wanted;
        for (const auto& [k, v] : c.settings.items()) wanted.push_back(k);
        EXPECT_EQ(keys.size(), wanted.size());
        for (const auto& [k, v] : c.settings.items()) EXPECT_EQ(got.at(k).type(), v.type()) << k;
        // An engine that is not built in says so and cannot be started.
        const bool ready = theory_engines::available(c.key);
        EXPECT_EQ(d->ok_button->isEnabled(), ready);
        EXPECT_EQ(d->unavailable_note != nullptr, !ready);
    }
    EXPECT_EQ(make_engine_dialog("sato", "x", nullptr), nullptr);
}

// In English the title keeps the airfoil's name as typed once the dialog is
// shown, a name that is also a word of the program's texts too; the batch's
// title is all words.
TEST(AnalysisDialogs, TheTitleKeepsTheAirfoilsNameAsTypedInEnglish) {
    LanguageManager manager(qApp);
    set_current_language(LANG_EN);
    auto single = dialog("theodorsen", user_part("主翼"));
    auto batch = dialog("theodorsen", "全翼型バッチ");
    single->show();
    batch->show();
    halvane::testing::settle();
    const QString named = single->windowTitle(), all = batch->windowTitle();
    set_current_language(LANG_JA);
    EXPECT_TRUE(named.endsWith(QStringLiteral(" 主翼"))) << named.toStdString();
    EXPECT_FALSE(contains_japanese(QString(named).remove(QStringLiteral("主翼")).toStdString())) << named.toStdString();
    EXPECT_FALSE(contains_japanese(all.toStdString())) << all.toStdString();
}

// Each dialog opens with its notes whole in either language: the English
// notes wrap to more lines than the Japanese, and the dialog sized for the
// Japanese cut them at the top.
TEST(AnalysisDialogs, NotesReadWholeInEitherLanguage) {
    LanguageManager manager(qApp);
    for (const char* language : {"ja", "en"}) {
        for (const char* key : {"xfoil", "theodorsen", "eppler", "imai", "moriguchi", "moriya", "mizuno_bem"}) {
            SCOPED_TRACE(std::string(language) + " " + key);
            set_current_language(language);
            auto shown = dialog(key);
            shown->show();
            halvane::testing::settle();
            for (const QLabel* note : shown->findChildren<QLabel*>()) {
                if (!note->isVisible() || !note->wordWrap()) continue;
                EXPECT_GE(note->height(), note->heightForWidth(note->width())) << note->text().toStdString();
            }
        }
    }
    set_current_language(LANG_JA);
}

TEST(AnalysisDialogs, ChoicesRangesAndBatchPreparation) {
    AnalysisDialog xfoil("NACA 0012");
    EXPECT_EQ(xfoil.reynolds->text(), QStringLiteral("1,000,000"));
    xfoil.reynolds->setValue(5e9);
    xfoil.da->setValue(0.0);
    xfoil.retries->setValue(0);
    EXPECT_EXACT(xfoil.settings()["reynolds"], 1e9);
    EXPECT_EXACT(xfoil.settings()["alpha_step"], 0.05);
    EXPECT_EQ(xfoil.settings()["retries"], 0);

    TheodorsenDialog t("全翼型バッチ");
    EXPECT_EQ(t.windowTitle(), QStringLiteral("Theodorsen解析 — 全翼型バッチ"));
    t.resolution->setCurrentIndex(2);
    t.axis->setCurrentIndex(1);
    EXPECT_EQ(t.settings()["resolution"], 1024);
    EXPECT_EQ(t.settings()["axis"], "chord");
    t.prepare_for_batch();
    EXPECT_FALSE(t.cp->isChecked());
    EXPECT_FALSE(t.cp->isEnabled());
    EXPECT_EQ(t.settings()["want_cp"], false);

    EpplerDialog e("x");
    EXPECT_EQ(e.reynolds->text(), QStringLiteral("1,000,000"));
    e.prepare_for_batch();
    EXPECT_TRUE(e.bl->isChecked());  // only the pressure box is cleared

    MizunoDialog m("x");
    m.elements->setValue(80);
    EXPECT_EQ(m.settings()["n_elements"], 49);
    m.prepare_for_batch();  // no pressure box: nothing changes
    EXPECT_EQ(m.cp, nullptr);
}

// OK on a number typed and not entered: the Reynolds number, shown grouped
// ("1,000,000"), refused its own text; a panel count "1,50" was read as 150;
// an emptied Mach number closed the dialog on its old value. Each unreadable
// one is told and the dialog stays open; a number typed grouped as shown is
// taken.
TEST(AnalysisDialogs, OkOnANumberABoxCannotReadTellsIt) {
    halvane::testing::ModalDriver modal;
    AnalysisDialog d("NACA 0012");
    d.show();
    d.activateWindow();
    ASSERT_TRUE(halvane::testing::window_active(&d));
    type_over(d.panels, QStringLiteral("1,50"), Focus::first);
    QTest::mouseClick(d.ok_button, Qt::LeftButton);
    ASSERT_EQ(modal.boxes.size(), 1u);
    EXPECT_TRUE(modal.boxes[0].startsWith(QStringLiteral("入力した数値を読めません|「1,50」は数値として読めません。")))
        << modal.boxes[0].toStdString();
    EXPECT_NE(d.result(), QDialog::Accepted);
    type_over(d.panels, QStringLiteral("150"), Focus::first);
    type_over(d.mach, QString(), Focus::first);
    QTest::mouseClick(d.ok_button, Qt::LeftButton);
    ASSERT_EQ(modal.boxes.size(), 2u);
    EXPECT_TRUE(modal.boxes[1].startsWith(QStringLiteral("入力した数値を読めません|数値が入力されていません。")))
        << modal.boxes[1].toStdString();
    EXPECT_NE(d.result(), QDialog::Accepted);
    type_over(d.mach, QStringLiteral("0"), Focus::first);
    type_over(d.reynolds, d.reynolds->locale().toString(2000000.0, 'f', 0), Focus::first);
    QTest::mouseClick(d.ok_button, Qt::LeftButton);
    EXPECT_EQ(modal.boxes.size(), 2u);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EXACT(d.settings()["reynolds"], 2e6);
    EXPECT_EQ(d.settings()["n_panel"], 150);
}

TEST(AnalysisDialogs, MoriyaFormFollowsTheMethod) {
    MoriyaDialog d("x");
    struct State {
        const char* method;
        bool modes, iterations, contour;
        const char* hint_start;
    };
    const State states[] = {{"mapping1941", true, true, false, "前縁が丸い"},
                            {"fourier1938", true, false, false, "前縁が丸い"},
                            {"prager1937", false, false, true, "輪廓上に渦"},
                            {"mapping1941", true, true, false, "前縁が丸い"}};
    for (const State& s : states) {
        SCOPED_TRACE(s.method);
        d.method->setCurrentIndex(d.method->findData(QString::fromUtf8(s.method)));
        EXPECT_EQ(d.n_modes->isEnabled(), s.modes);
        EXPECT_EQ(d.n_theta->isEnabled(), s.modes);
        EXPECT_EQ(d.iterations->isEnabled(), s.iterations);
        EXPECT_EQ(d.relax->isEnabled(), s.iterations);
        EXPECT_EQ(d.contour->isEnabled(), s.contour);
        EXPECT_TRUE(d.chord->isEnabled());
        EXPECT_TRUE(d.hint->text().startsWith(QString::fromUtf8(s.hint_start)));
    }
    // Disabled fields still go into the map; n_theta steps by 64.
    d.method->setCurrentIndex(1);
    EXPECT_EQ(d.settings()["max_iter"], 300);
    EXPECT_EQ(d.settings()["contour_points"], 300);
    d.n_theta->stepUp();
    EXPECT_EQ(d.settings()["n_theta"], 784);
}

// The count of the whole catalogue reads in the singular for one airfoil.
TEST(BatchDialogTest, TheTargetLineCountsInTheLanguageOnShow) {
    const struct {
        int count;
        const char* english;
    } cases[] = {{1, "Target: the database, all 1 airfoil\n"}, {1234, "Target: the database, all 1,234 airfoils\n"}};
    for (const auto& c : cases) {
        set_current_language(LANG_EN);
        BatchDialog d(c.count);
        set_current_language(LANG_JA);
        QStringList texts;
        for (const QLabel* label : d.findChildren<QLabel*>()) texts << label->text();
        EXPECT_EQ(texts.filter(QString::fromUtf8(c.english)).size(), 1) << texts.join('|').toStdString();
    }
}

TEST(BatchDialogTest, SummaryCheckAndSettings) {
    halvane::testing::ModalDriver modal;
    BatchDialog d(1234);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("全翼型 XFOIL自動解析"));
    EXPECT_EQ(d.summary->text(), QStringLiteral("解析ケース数: 最大 8,638 ケース"));
    d.re_values->setText(QStringLiteral("200000; 50000, 50000"));
    EXPECT_EQ(d.summary->text(), QStringLiteral("解析ケース数: 最大 2,468 ケース"));
    const Json s = d.settings();
    EXPECT_EQ(s["reynolds_values"], Json::array({50000.0, 200000.0}));
    EXPECT_EXACT(s["alpha_step"], 2.0);
    EXPECT_EQ(s["n_panel"], 160);
    EXPECT_EQ(s["iter_limit"], 150);
    EXPECT_EQ(s["want_cp"], false);
    EXPECT_FALSE(s.contains("reynolds"));

    d.re_values->setText(QStringLiteral("999"));
    EXPECT_EQ(d.summary->text(), QStringLiteral("Reynolds数の入力を確認してください"));
    EXPECT_THROW(d.settings(), InvalidValue);
    d.show();
    // OK with bad text: a warning, and the dialog stays open.
    auto* ok = d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    ok->click();
    ASSERT_EQ(modal.boxes.size(), 1u);
    EXPECT_EQ(modal.boxes[0], QStringLiteral("入力エラー|Reynolds数は1,000～1,000,000,000で指定してください"));
    EXPECT_EQ(d.result(), 0);
    EXPECT_TRUE(d.isVisible());
    d.re_values->setText(QString::fromUtf8(BatchDialog::DEFAULT_RE));
    ok->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);

    BatchDialog empty(0);
    EXPECT_EQ(empty.summary->text(), QStringLiteral("解析ケース数: 最大 0 ケース"));
}
