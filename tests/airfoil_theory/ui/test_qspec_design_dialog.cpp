// The specified-velocity design window: opening from the catalogue, the
// controls and their rules, the background jobs, and the two outputs.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QInputDialog>
#include <QLabel>
#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "airfoil/database.h"
#include "airfoil_theory/theodorsen_naca.h"
#include "airfoil_theory/ui/qspec_design_view.h"
#include "common/language.h"
#include "common/ui/language_manager.h"
#include "support/test_support.h"
#include "support/ui/close_button.h"
#include "support/ui/event_wait.h"
#include "support/ui/modal_answers.h"
#include "support/ui/scripted_prompts.h"
#include "support/ui/small_screen.h"
#include "support/ui/typing.h"
#include "support/ui/window_titles.h"
#include "support/ui/refusal_text.h"

using namespace halvane;
using namespace halvane::qspec_design;
using halvane::qspec_design_view::QspecDesignDialog;
using halvane::testing::ScriptedPrompts;
using halvane::testing::select_and_type;
using halvane::testing::type_over;

namespace {

Eigen::MatrixX2d naca4412(int n = 161) {
    const auto c = theodorsen::naca4("4412", n);
    Eigen::MatrixX2d p(c.x.size(), 2);
    p.col(0) = c.x.matrix();
    p.col(1) = c.y.matrix();
    return p;
}

// Engines whose map fit always fails.
Engines unmappable() {
    Engines e = Engines::standard();
    e.fit_map = [](const Samples&, const Samples&, const std::string&, const CancelTest&) -> MapSection {
        throw inverse_design::InverseDesignError("この翼型は Theodorsen 写像で扱えません(円への写像が作れません)。\n理由");
    };
    return e;
}

// Engines whose map fit fails until `armed` and from then on runs until it is
// asked to stop (at most a minute): `running` once it has started, `stopped`
// once it has seen the request.
struct StoppableMap {
    std::shared_ptr<std::atomic<bool>> armed = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> running = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> stopped = std::make_shared<std::atomic<bool>>(false);

    Engines engines() const {
        Engines e = Engines::standard();
        e.fit_map = [armed = armed, running = running, stopped = stopped](
                        const Samples&, const Samples&, const std::string&, const CancelTest& cancel) -> MapSection {
            if (!armed->load()) throw inverse_design::InverseDesignError("写像が作れません");
            running->store(true);
            const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
            while (!cancel() && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
            if (!cancel()) throw inverse_design::InverseDesignError("止められませんでした");
            stopped->store(true);
            throw CalculationCancelled();
        };
        return e;
    }
};

QPushButton* button(QWidget& w, const QString& text) {
    for (auto* b : w.findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

}  // namespace

TEST(QspecDesignDialog, OpenerRefusesShortOrBrokenContours) {
    ScriptedPrompts prompts;
    EXPECT_FALSE(qspec_design_view::open_qspec_design(nullptr, "x", naca4412().topRows(7), {}, prompts));
    Eigen::MatrixX2d flat = Eigen::MatrixX2d::Zero(8, 2);
    flat.col(1).setLinSpaced(8, 0.0, 1.0);
    EXPECT_FALSE(qspec_design_view::open_qspec_design(nullptr, "x", flat, {}, prompts));
    ASSERT_EQ(prompts.shown.size(), 2);
    EXPECT_EQ(prompts.shown[0], "Qspec逆設計|翼型を選択してください。");
    // No chord: refused by the outline check the catalogue makes, before the resampling.
    EXPECT_EQ(prompts.shown[1], "Qspec逆設計|InvalidValue: 座標の x の範囲 (翼弦長) が正の有限値ではありません: " +
                                    QString::fromStdString(user_part("x")));
    EXPECT_TRUE(prompts.dialog_titles.isEmpty());
}

TEST(QspecDesignDialog, OpensWithItsControlsInPlace) {
    ScriptedPrompts prompts;
    bool checked = false;
    prompts.dialogs.push_back([&](QDialog& d) {
        auto& dialog = static_cast<QspecDesignDialog&>(d);
        EXPECT_EQ(dialog.method_combo->currentIndex(), 0);
        EXPECT_EQ(dialog.method_combo->currentData().toString(), "panel");
        EXPECT_EQ(dialog.alpha_box->text(), "2.00 °");
        EXPECT_EQ(dialog.width_slider->value(), 18);
        EXPECT_TRUE(dialog.mode_group->buttons()[0]->isChecked());
        EXPECT_TRUE(dialog.retry_button->isHidden());
        EXPECT_TRUE(dialog.exec_button->isEnabled());
        EXPECT_TRUE(dialog.exec_button->isDefault());
        EXPECT_TRUE(dialog.info->toPlainText().startsWith("厚み    0.1"));
        checked = true;
        return QDialog::Accepted;
    });
    EXPECT_TRUE(qspec_design_view::open_qspec_design(nullptr, "NACA 4412", naca4412(), {}, prompts));
    EXPECT_TRUE(checked);
    EXPECT_EQ(prompts.dialog_titles, QStringList{"Qspec逆設計 — NACA 4412"});
}

TEST(QspecDesignDialog, AnUnmappableContourOffersOnlyTheMixedMethod) {
    ScriptedPrompts prompts;
    const Engines engines = unmappable();
    QspecDesignDialog d("thin", prepare_opening(naca4412(), "thin", engines), {}, nullptr, &prompts, engines);
    EXPECT_FALSE(d.retry_button->isHidden());
    EXPECT_TRUE(d.info->toPlainText().contains("完全逆解法は使えません: この翼型は Theodorsen 写像で扱えません"));
    EXPECT_FALSE(d.info->toPlainText().contains("理由"));
    d.method_combo->setCurrentIndex(1);
    EXPECT_EQ(d.state().method(), "theodorsen");
    EXPECT_FALSE(d.exec_button->isEnabled());

    // The retry runs in the background with the controls disabled, fails
    // again and falls back to the mixed method.
    d.retry_button->click();
    EXPECT_TRUE(d.busy());
    EXPECT_FALSE(d.exec_button->isEnabled());
    EXPECT_FALSE(d.canvas->isEnabled());
    d.wait_for_job();
    EXPECT_FALSE(d.busy());
    EXPECT_EQ(d.method_combo->currentIndex(), 0);
    EXPECT_EQ(d.state().method(), "panel");
    EXPECT_TRUE(d.exec_button->isEnabled());
    EXPECT_TRUE(d.canvas->isEnabled());

    // An unchanged target is not run.
    d.exec_button->click();
    EXPECT_FALSE(d.busy());
    EXPECT_EQ(prompts.shown.back(), "Qspec逆設計|速度分布が書き換えられていません。\n上の曲線をつまんで動かしてください。");
    EXPECT_TRUE(d.state().history().empty());

    // The Fourier filter belongs to the full method: with the mixed one it
    // says so and leaves the target as it is.
    const Samples target = d.state().qspec();
    button(d, "高次を落とす (FILT)")->click();
    EXPECT_EQ(prompts.shown.back(), "Qspec逆設計|高次を落とすのは完全逆解法（Theodorsen写像）のときだけです。\n"
                                    "混合逆解法では「なめらかに」を使ってください。");
    ASSERT_EQ(d.state().qspec().size(), target.size());
    EXPECT_TRUE((d.state().qspec() == target).all());
    EXPECT_TRUE(d.state().history().empty());
}

// "翼型を作る" on an angle its box cannot read (emptied, or grouped) tells it
// and keeps the text as typed, instead of going on with the angle the box
// held before; once mended the typed angle is the one taken.
TEST(QspecDesignDialog, ARunOnAnAngleItsBoxCannotReadTellsIt) {
    for (const char* typed : {"", "1,500"}) {
        SCOPED_TRACE(typed);
        ScriptedPrompts prompts;
        QspecDesignDialog d("4412", prepare_opening(naca4412(), "4412"), {}, nullptr, &prompts);
        ASSERT_NEAR(d.state().alpha(), 2.0, 1e-12);
        d.alpha_box->setLocale(QLocale::c());
        type_over(d.alpha_box, QString::fromLatin1(typed));
        const QString shown = d.alpha_box->text();
        d.exec_button->click();
        EXPECT_FALSE(d.busy());
        ASSERT_EQ(prompts.shown.size(), 1);
        EXPECT_TRUE(halvane::testing::is_unreadable_refusal(prompts.shown[0])) << prompts.shown[0].toStdString();
        EXPECT_EQ(d.alpha_box->text(), shown);
        EXPECT_NEAR(d.state().alpha(), 2.0, 1e-12);
        EXPECT_TRUE(d.state().history().empty());

        select_and_type(d.alpha_box, QStringLiteral("4"));
        d.exec_button->click();
        d.wait_for_job();
        EXPECT_NEAR(d.state().alpha(), 4.0, 1e-12);
        EXPECT_EQ(prompts.shown.size(), 2);
        EXPECT_FALSE(halvane::testing::is_unreadable_refusal(prompts.shown.back()))
            << prompts.shown.back().toStdString();
    }
}

// The full method's Fourier filter asks how many orders to keep (40 offered)
// and keeps those; a cancelled question leaves the target as it was.
TEST(QspecDesignDialog, TheFullMethodsFilterKeepsTheOrdersAskedFor) {
    ScriptedPrompts prompts;
    QspecDesignDialog d("4412", prepare_opening(naca4412(), "4412"), {}, nullptr, &prompts);
    d.method_combo->setCurrentIndex(1);
    ASSERT_EQ(d.state().method(), "theodorsen");
    ASSERT_TRUE(d.state().filter_available());
    const Samples target = d.state().qspec();
    const auto filter_answering = [&](const std::function<void(QInputDialog*)>& answer) {
        halvane::testing::answering(
            [&](QWidget* modal) {
                auto* input = qobject_cast<QInputDialog*>(modal);
                ASSERT_NE(input, nullptr);
                answer(input);
            },
            [&] {
                button(d, "高次を落とす (FILT)")->click();
                return 0;
            });
    };
    int offered = 0;
    filter_answering([&](QInputDialog* input) {
        offered = input->intValue();
        input->reject();
    });
    EXPECT_EQ(offered, 40);
    EXPECT_TRUE(d.state().history().empty());
    ASSERT_EQ(d.state().qspec().size(), target.size());
    EXPECT_TRUE((d.state().qspec() == target).all());

    filter_answering([](QInputDialog* input) {
        input->setIntValue(8);
        input->accept();
    });
    EXPECT_EQ(d.state().history().size(), 1u);
    const Samples kept = inverse_design::filter_speed(target, 8);
    ASSERT_EQ(d.state().qspec().size(), kept.size());
    EXPECT_LT((d.state().qspec() - kept).abs().maxCoeff(), 1e-12);
    EXPECT_GT((d.state().qspec() - target).abs().maxCoeff(), 1e-6);
}

TEST(QspecDesignDialog, AMethodChangeThatFailsLeavesTheChoiceShowingTheMethodInUse) {
    ScriptedPrompts prompts;
    Engines engines = unmappable();
    auto broken = std::make_shared<bool>(false);
    const auto solve = engines.panel_solve;
    engines.panel_solve = [broken, solve](const Samples& x, const Samples& y, double alpha) {
        if (*broken) throw Error("パネル法が解けません");
        return solve(x, y, alpha);
    };
    QspecDesignDialog d("thin", prepare_opening(naca4412(), "thin", engines), {}, nullptr, &prompts, engines);
    d.method_combo->setCurrentIndex(1);
    ASSERT_EQ(d.state().method(), "theodorsen");
    *broken = true;
    d.method_combo->setCurrentIndex(0);
    EXPECT_TRUE(prompts.shown.back().startsWith("Qspec逆設計|Error: パネル法が解けません"));
    EXPECT_EQ(d.state().method(), "theodorsen");
    EXPECT_EQ(d.method_combo->currentData().toString().toStdString(), d.state().method());
}

// Closing the window, or destroying it, while a job runs stops the job and
// waits for it: nothing is left running against a window that is gone, and
// the stop is no failure to show.
TEST(QspecDesignDialog, ClosingWhileAJobRunsStopsTheJobAndWaitsForIt) {
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "closed");
        ScriptedPrompts prompts;
        const StoppableMap map;
        const Engines engines = map.engines();
        auto d = std::make_unique<QspecDesignDialog>("thin", prepare_opening(naca4412(), "thin", engines), QString(),
                                                     nullptr, &prompts, engines);
        ASSERT_FALSE(d->retry_button->isHidden());
        map.armed->store(true);
        d->retry_button->click();
        ASSERT_TRUE(d->busy());
        ASSERT_TRUE(halvane::testing::pump_until([&] { return map.running->load(); }));
        if (destroy) {
            d.reset();
        } else {
            d->reject();
            EXPECT_FALSE(d->busy());
            EXPECT_EQ(d->result(), QDialog::Rejected);
            EXPECT_TRUE(d->exec_button->isEnabled());
        }
        EXPECT_TRUE(map.stopped->load());
        EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join("\n").toStdString();
    }
}

TEST(QspecDesignDialog, SavesAFileAndRegistersOnce) {
    halvane::testing::TempDir dir;
    const auto db = dir / "catalogue.db";
    database::initialize(db);
    ScriptedPrompts prompts;
    const Engines engines = unmappable();
    QspecDesignDialog d("NACA 4412", prepare_opening(naca4412(), "NACA 4412", engines),
                        QString::fromStdString(db.string()), nullptr, &prompts, engines);

    prompts.paths = {QString::fromStdString((dir / "missing" / "a.dat").string()),
                     QString::fromStdString((dir / "a.dat").string())};
    button(d, "DATで保存…")->click();  // an unwritable place: a warning, no file
    EXPECT_TRUE(prompts.shown.back().startsWith("Qspec逆設計|")) << prompts.shown.back().toStdString();
    EXPECT_FALSE(prompts.shown.back().contains("保存しました"));
    button(d, "DATで保存…")->click();
    EXPECT_EQ(prompts.shown.back(), "Qspec逆設計|保存しました。\n" +
                                          LanguageManager::user_part(QString::fromStdString((dir / "a.dat").string())));
    EXPECT_TRUE(prompts.shown.contains("DATを保存|NACA_4412_inv.dat|DAT (*.dat)"));

    prompts.texts = {QString(" My design "), QString("My design"), QString("  ")};
    auto* reg = button(d, "データベースに登録…");
    reg->click();
    EXPECT_EQ(prompts.shown.back(), "Qspec逆設計|データベースに登録しました。\nMy design");
    reg->click();
    EXPECT_TRUE(prompts.shown.back().startsWith("Qspec逆設計|InvalidValue: 同じファイル名がすでに登録されています"));
    const auto before = prompts.shown.size();
    reg->click();  // an empty name ends silently
    EXPECT_EQ(prompts.shown.size(), before + 1);  // only the question itself
}

// The window opens on a small laptop's screen in either language: its least
// size is within 1280×720 also with the longer report of a contour that the
// full method cannot take.
TEST(QspecDesignDialog, TheTitleKeepsTheAirfoilsNameAsTypedInBothLanguages) {
    const Engines engines = unmappable();
    const auto [english, japanese] = halvane::testing::titles_in_both_languages([&] {
        return std::make_unique<QspecDesignDialog>("主翼", prepare_opening(naca4412(), "主翼", engines), QString(),
                                                   nullptr, nullptr, engines);
    });
    EXPECT_EQ(english, QStringLiteral("Qspec Inverse Design — 主翼"));
    EXPECT_EQ(japanese, QStringLiteral("Qspec逆設計 — 主翼"));
}

TEST(QspecDesignDialog, FitsASmallScreenInBothLanguages) {
    LanguageManager* manager = LanguageManager::install(qApp);
    const Engines engines = unmappable();
    for (const char* language : {"ja", "en"}) {
        manager->set_language(language, false);
        QspecDesignDialog d("thin", prepare_opening(naca4412(), "thin", engines), {}, nullptr, nullptr, engines);
        d.show();
        ASSERT_TRUE(halvane::testing::window_exposed(&d));
        halvane::testing::settle();
        const QSize least = halvane::testing::least_size(&d);
        EXPECT_TRUE(halvane::testing::fits_small_screen(&d))
            << language << ": at least " << least.width() << "×" << least.height();
    }
    manager->set_language("ja", false);
    delete manager;
}

// Escape on the opening's progress box, or the box's close button, stops the
// opening as its Cancel button does (Escape used to hide the box and leave
// the map fit running, the window opening after it): no window opens, and
// the stop is no failure to show.
TEST(QspecDesignDialog, EscapeOrTheCloseButtonStopsTheOpening) {
    using halvane::testing::PutAway;
    for (const PutAway way : {PutAway::Escape, PutAway::CloseButton}) {
        SCOPED_TRACE(halvane::testing::put_away_name(way));
        ScriptedPrompts prompts;
        const StoppableMap map;
        map.armed->store(true);
        QWidget owner;
        owner.setAttribute(Qt::WA_DontShowOnScreen);
        owner.show();
        bool stopped = false;
        // Served while the opening waits for its worker.
        QTimer::singleShot(0, &owner, [&] {
            auto* progress = owner.findChild<QProgressDialog*>();
            ASSERT_NE(progress, nullptr);
            ASSERT_TRUE(halvane::testing::pump_until([&] { return map.running->load(); }));
            progress->show();
            ASSERT_TRUE(halvane::testing::ask_to_put_away(*progress, way));
            stopped = halvane::testing::pump_until([&] { return map.stopped->load(); }, std::chrono::seconds(20));
            // A fit left running is stopped here, for the case to end.
            if (!stopped) emit progress->canceled();
        });
        EXPECT_FALSE(
            qspec_design_view::open_qspec_design(&owner, "NACA 4412", naca4412(), {}, prompts, map.engines()));
        EXPECT_TRUE(stopped) << "the opening ran on";
        EXPECT_TRUE(prompts.dialog_titles.isEmpty());
        EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join("\n").toStdString();
    }
}
