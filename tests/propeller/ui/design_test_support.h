// Helpers of the design dialog tests: a design target that records what the
// dialogs do to it, and prompts that answer from a script.
#pragma once

#include <QAbstractButton>
#include <QDialog>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>

#include <Eigen/Core>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "common/language.h"
#include "propeller/geometry.h"
#include "propeller/ui/design_support.h"
#include "support/floating_compare.h"

namespace halvane::testing {

// The items of a design summary's lines (split at <br>): Japanese joins them
// with an ideographic space, English with " / ". Expects `counts` items per
// line in both languages; the English items of each line.
inline std::vector<QStringList> summary_items(const QString& japanese, const QString& english,
                                              const std::vector<int>& counts) {
    const QStringList ja_lines = japanese.split(QStringLiteral("<br>"));
    const QStringList en_lines = english.split(QStringLiteral("<br>"));
    EXPECT_EQ(ja_lines.size(), static_cast<qsizetype>(counts.size())) << japanese.toStdString();
    EXPECT_EQ(en_lines.size(), static_cast<qsizetype>(counts.size())) << english.toStdString();
    std::vector<QStringList> items;
    for (size_t i = 0; i < counts.size(); ++i) {
        const qsizetype line = static_cast<qsizetype>(i);
        if (line < ja_lines.size()) {
            EXPECT_EQ(ja_lines[line].split(QChar(0x3000)).size(), counts[i]) << japanese.toStdString();
        }
        items.push_back(line < en_lines.size() ? en_lines[line].split(QStringLiteral(" / ")) : QStringList());
        EXPECT_EQ(items.back().size(), counts[i]) << english.toStdString();
    }
    return items;
}

class FakeDesignTarget : public DesignTarget {
public:
    geometry::PropellerSpec the_spec = geometry::default_propeller_spec();
    double the_rpm = 1200.0;
    int resets = 0;
    QStringList statuses;

    geometry::PropellerSpec& spec() override { return the_spec; }
    double rpm() const override { return the_rpm; }
    void set_rpm(double rpm) override { the_rpm = rpm; }
    void show_status(const QString& text) override { statuses << text; }
    void reset_geometry() override { ++resets; }
    QString last_status() const { return statuses.isEmpty() ? QString() : statuses.back(); }
};

// Every box as "<title>|<text>"; file and folder questions answered from
// `paths` (cancelled when it is empty).
class FakeDesignPrompts : public DesignPrompts {
public:
    QStringList shown;
    QStringList asked;
    std::deque<QString> paths;
    // Yes/No questions as "<title>|<text>", answered from `answers` (No
    // when it is empty).
    QStringList questions;
    std::deque<bool> answers;

    void inform(QWidget*, const QString& title, const QString& text) override { shown << title + "|" + text; }
    void warn(QWidget*, const QString& title, const QString& text) override { shown << title + "|" + text; }
    void critical(QWidget*, const QString& title, const QString& text) override { shown << title + "|" + text; }
    bool ask_yes_no(QWidget*, const QString& title, const QString& text) override {
        questions << title + "|" + text;
        if (answers.empty()) return false;
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    }
    QString ask_save_path(QWidget*, const QString& title, const QString& proposed, const QString& filter) override {
        asked << title + "|" + proposed + "|" + filter;
        return next();
    }
    QString ask_open_path(QWidget*, const QString& title, const QString& folder, const QString& filter) override {
        asked << title + "|" + folder + "|" + filter;
        return next();
    }
    QString ask_folder(QWidget*, const QString& title, const QString& folder) override {
        asked << title + "|" + folder;
        return next();
    }
    // Airfoil choices as "<title>|<current id>", answered from `picks`
    // (cancelled when it is empty).
    std::deque<int64_t> picks;
    std::optional<int64_t> pick_airfoil(QWidget*, const QString& title, int64_t current_id) override {
        asked << title + "|" + QString::number(current_id);
        if (picks.empty()) return std::nullopt;
        const int64_t id = picks.front();
        picks.pop_front();
        return id;
    }

private:
    QString next() {
        if (paths.empty()) return {};
        QString p = paths.front();
        paths.pop_front();
        return p;
    }
};

// Applies a design of `designed` blades to a propeller of `blades` through
// `apply`. One of more than the dialogs' 8 is asked about first, naming the
// counts: a No leaves the propeller as it was and says so, and the Yes that
// follows applies it, as a propeller of 8 or fewer is at once.
inline void expect_blade_cut_asked(FakeDesignTarget& target, FakeDesignPrompts& prompts, QAbstractButton* apply,
                                   int blades, int designed) {
    if (blades > 8) {
        prompts.answers.push_back(false);
        apply->click();
        ASSERT_EQ(prompts.questions.size(), 1);
        const QString question = prompts.questions.front();
        EXPECT_EQ(question, QStringLiteral("ブレード数が減ります|このプロペラのブレード数は %1 枚ですが、設計条件で選べるのは 8 "
                                           "枚までで、この設計は %2 枚です。\n\nブレード数を減らして3Dモデルへ適用しますか?")
                                .arg(blades)
                                .arg(designed));
        EXPECT_FALSE(contains_japanese(english_form(question.toStdString()))) << english_form(question.toStdString());
        EXPECT_EQ(target.the_spec.n_blades, blades);
        EXPECT_FALSE(target.the_spec.design);
        EXPECT_EQ(target.resets, 0);
        EXPECT_EQ(target.last_status(), QStringLiteral("ブレード数を減らす設計は適用しませんでした"));
        prompts.answers.push_back(true);
    }
    apply->click();
    EXPECT_EQ(prompts.questions.size(), blades > 8 ? 2 : 0);
    EXPECT_EQ(target.the_spec.n_blades, designed);
    EXPECT_TRUE(target.the_spec.design);
    EXPECT_EQ(target.resets, 1);
    EXPECT_TRUE(target.last_status().endsWith(QStringLiteral(" mm / %1枚)").arg(designed))) << target.last_status().toStdString();
}

// The question of a design window closed on a design neither applied nor
// saved, as FakeDesignPrompts records it.
inline QString unkept_design_asked() { return QStringLiteral("変更の確認|") + QString::fromUtf8(UNKEPT_DESIGN_QUESTION); }

// The ways a design window is closed: its "閉じる" button, Escape and the
// title bar's close.
struct CloseWay {
    const char* name;
    std::function<void(QDialog&)> close;
};
inline std::vector<CloseWay> design_close_ways() {
    return {{"the close button",
             [](QDialog& dialog) {
                 for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
                     if (b->text() == QStringLiteral("閉じる")) return b->click();
                 }
                 ADD_FAILURE() << "no close button";
             }},
            {"Escape", [](QDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); }},
            {"the title bar", [](QDialog& dialog) { dialog.close(); }}};
}

// Shows `dialog` and closes it by `way`, its questions answered `answer`;
// the questions asked are left in `prompts.questions`. True when it closed.
inline bool closed_by(QDialog& dialog, FakeDesignPrompts& prompts, const CloseWay& way, bool answer) {
    prompts.questions.clear();
    prompts.answers = {answer};
    dialog.setAttribute(Qt::WA_DontShowOnScreen);
    dialog.show();
    way.close(dialog);
    prompts.answers.clear();
    return !dialog.isVisible();
}

// Closed on a design neither applied nor saved, by each way, `dialog` asks:
// No keeps the window and the design (`chord` its result's chords), Yes
// closes it.
template <class Dialog>
void expect_each_close_asks(Dialog& dialog, FakeDesignPrompts& prompts, const Eigen::VectorXd& chord) {
    const QStringList asked{unkept_design_asked()};
    for (const CloseWay& way : design_close_ways()) {
        SCOPED_TRACE(way.name);
        EXPECT_FALSE(closed_by(dialog, prompts, way, false)) << "the window kept";
        EXPECT_EQ(prompts.questions, asked);
        ASSERT_TRUE(dialog.result());
        EXPECT_EXACT(dialog.result()->chord, chord);
        EXPECT_TRUE(closed_by(dialog, prompts, way, true));
        EXPECT_EQ(prompts.questions, asked);
    }
}

// A way of keeping a calculated design: applying it, saving it.
using KeepWay = std::pair<const char*, std::function<void()>>;

// Each way of keeping the design shown (it reports on the status line) lets
// `dialog` close unasked; the design `calculate` makes after it asks again.
inline void expect_kept_designs_close_unasked(QDialog& dialog, FakeDesignTarget& target, FakeDesignPrompts& prompts,
                                              const std::vector<KeepWay>& keeps, const std::function<void()>& calculate) {
    const CloseWay way = design_close_ways().front();
    const QStringList asked{unkept_design_asked()};
    for (const auto& [name, keep] : keeps) {
        SCOPED_TRACE(name);
        const qsizetype statuses = target.statuses.size();
        keep();
        ASSERT_GT(target.statuses.size(), statuses) << prompts.shown.join("\n").toStdString();
        EXPECT_TRUE(closed_by(dialog, prompts, way, false));
        EXPECT_TRUE(prompts.questions.isEmpty());
        calculate();
        EXPECT_FALSE(closed_by(dialog, prompts, way, false)) << "the new design kept";
        EXPECT_EQ(prompts.questions, asked);
    }
}

}  // namespace halvane::testing
