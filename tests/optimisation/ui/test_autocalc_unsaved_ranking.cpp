// The automatic calculation window closed with a completed ranking whose
// best ten are not stored: it asks first (store and close, close without
// storing, stay open), whichever way it is closed, and asks nothing when
// nothing would be lost.
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/language.h"
#include "common/ui/language_manager.h"
#include "optimisation/autocalc_db.h"
#include "support/test_support.h"
#include "support/ui/autocalc_window_access.h"
#include "support/ui/event_wait.h"
#include "support/ui/scripted_prompts.h"

namespace halvane::optimisation::ui {
namespace {

using namespace autocalc;
using Access = AutoSearchDialogTestAccess;
using halvane::testing::pump_until;

const QString QUESTION_TITLE = QStringLiteral("終了の確認");

// A stand-in engine: two candidates, a library of two airfoils and a ranking
// of `ranked` designs at once; the stores are counted, and fail on request.
struct StandInEngine {
    int ranked = 50;
    bool fail_save = false;
    std::atomic<int> saves{0};
    std::vector<size_t> saved_sizes;

    AutocalcEngine engine(const std::filesystem::path& db) {
        AutocalcEngine e;
        e.db_path = db;
        e.filter = [](const SearchSpec&) {
            Candidates found;
            for (int i = 1; i <= 2; ++i) found.rows.push_back({i, "AF" + std::to_string(i), "af.dat", 0.12, {}, 60});
            return found;
        };
        e.build_library = [](const SearchSpec&, const std::vector<CandidateRow>&, const ProgressFn&,
                             const CancelFn&) {
            PolarLibrary library;
            for (int i = 1; i <= 2; ++i) {
                library.names[i] = "AF" + std::to_string(i);
                library.polars[i] = {};
            }
            return library;
        };
        e.search = [this](const SearchSpec&, const PolarLibrary&, const ProgressFn&, const CancelFn&,
                          const GenerationFn&, const PoolFactory&) {
            std::vector<EvaluationRecord> records;
            for (int i = 0; i < ranked; ++i) {
                EvaluationRecord r;
                r.ok = true;
                r.genome = Genome{{1, 1, 2, 2}, {1.4, 1.2, 1.0, 0.8, 0.6}, 5.3, -1.5, 2.8, 8.0, 0.6};
                r.flight = FlightSummary{41.25 - i, 6.5, true, false, 11.5, 15.6, 7.0, 9.0, std::nullopt};
                r.fitness = r.flight->distance_m;
                records.push_back(r);
            }
            return records;
        };
        e.save = [this](const SearchSpec&, const PolarLibrary&, const std::vector<EvaluationRecord>& records,
                        const std::string&, const std::filesystem::path&) {
            ++saves;
            if (fail_save) throw InvalidValue("disk full");
            saved_sizes.push_back(records.size());
            std::vector<int64_t> ids;
            for (size_t i = 0; i < records.size(); ++i) ids.push_back(static_cast<int64_t>(31 + i));
            return ids;
        };
        return e;
    }
};

class AutoSearchUnsaved : public ::testing::Test {
protected:
    void SetUp() override {
        autocalc_db::initialize(db);
        autocalc_engine() = engine.engine(db);
    }
    void TearDown() override {
        EXPECT_TRUE(pump_until([] { return active_searches().empty(); }));
        autocalc_engine() = AutocalcEngine::standard();
    }
    // A shown window whose search has completed with its ranking on show.
    std::unique_ptr<AutoSearchDialog> searched() {
        auto d = std::make_unique<AutoSearchDialog>();
        d->prompts = &prompts;
        d->show();
        Access::start(*d);
        EXPECT_TRUE(pump_until([&] { return !Access::worker(*d); }));
        return d;
    }
    int questions() const { return static_cast<int>(prompts.shown.filter(QUESTION_TITLE + "|").size()); }

    halvane::testing::TempDir dir;
    std::filesystem::path db = dir / "autocalc.db";
    StandInEngine engine;
    halvane::testing::ScriptedPrompts prompts;
};

enum class Closing { Button, Escape, Frame };

void close_by(AutoSearchDialog& d, Closing how) {
    switch (how) {
        case Closing::Button: d.reject(); break;
        case Closing::Escape: QTest::keyClick(&d, Qt::Key_Escape); break;
        case Closing::Frame: d.close(); break;
    }
}

TEST_F(AutoSearchUnsaved, ClosingWithTheRankingNotStoredAsksEveryWayItIsClosed) {
    struct Case {
        Closing how;
        const char* name;
    };
    for (const Case c : {Case{Closing::Button, "close button"}, Case{Closing::Escape, "Esc"},
                         Case{Closing::Frame, "window frame"}}) {
        SCOPED_TRACE(c.name);
        prompts.shown.clear();
        const int saves_before = engine.saves;
        auto d = searched();
        ASSERT_EQ(d->ranking->rowCount(), 50);
        ASSERT_TRUE(d->save_button->isEnabled());

        // Cancel: the window stays open with its ranking, nothing stored.
        prompts.answers = {QMessageBox::Cancel};
        close_by(*d, c.how);
        EXPECT_EQ(questions(), 1);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(d->ranking->rowCount(), 50);
        EXPECT_TRUE(d->save_button->isEnabled());
        EXPECT_EQ(engine.saves, saves_before);

        // Yes: the best ten are stored, then the window closes.
        prompts.answers = {QMessageBox::Yes};
        close_by(*d, c.how);
        ASSERT_TRUE(pump_until([&] { return !d->isVisible(); }));
        EXPECT_EQ(questions(), 2) << "asked once per close";
        ASSERT_EQ(engine.saves, saves_before + 1);
        EXPECT_EQ(engine.saved_sizes.back(), 10u);
        EXPECT_TRUE(d->log->toPlainText().contains(QStringLiteral("autocalc.db に上位 10 件を保存しました")));
    }
}

// Asked only when designs would be lost: not for a window that never
// searched, a search that found no design or a ranking stored already; a
// "No" closes without storing.
TEST_F(AutoSearchUnsaved, OnlyARankingNotStoredIsAskedAboutAndNoDropsIt) {
    {
        auto never = std::make_unique<AutoSearchDialog>();
        never->prompts = &prompts;
        never->show();
        never->close();
        EXPECT_FALSE(never->isVisible());
    }
    {
        engine.ranked = 0;
        auto nothing_found = searched();
        ASSERT_EQ(nothing_found->ranking->rowCount(), 0);
        nothing_found->reject();
        EXPECT_FALSE(nothing_found->isVisible());
        engine.ranked = 50;
    }
    {
        auto stored = searched();
        Access::save(*stored);
        ASSERT_TRUE(pump_until([&] { return !Access::saving(*stored); }));
        ASSERT_FALSE(stored->save_button->isEnabled());
        stored->reject();
        EXPECT_FALSE(stored->isVisible());
    }
    EXPECT_EQ(questions(), 0);
    ASSERT_EQ(engine.saves, 1);

    auto dropped = searched();
    prompts.answers = {QMessageBox::No};
    dropped->close();
    EXPECT_FALSE(dropped->isVisible());
    EXPECT_EQ(questions(), 1) << "the frame's close is asked about once";
    EXPECT_EQ(engine.saves, 1);
}

// The store asked for fails: said so, and the window stays open with the
// ranking still to store. Closed while a store is under way, it closes once
// that has succeeded, with no question.
TEST_F(AutoSearchUnsaved, AFailedStoreKeepsTheWindowOpenAndAStoreUnderWayIsAwaited) {
    engine.fail_save = true;
    auto d = searched();
    prompts.answers = {QMessageBox::Yes};
    d->reject();
    ASSERT_TRUE(pump_until([&] { return !Access::saving(*d); }));
    EXPECT_TRUE(d->isVisible());
    ASSERT_FALSE(prompts.shown.isEmpty());
    EXPECT_TRUE(prompts.shown.back().startsWith(QStringLiteral("データベース保存|"))) << prompts.shown.back().toStdString();
    EXPECT_TRUE(d->save_button->isEnabled());

    engine.fail_save = false;
    prompts.shown.clear();
    Access::save(*d);
    ASSERT_TRUE(Access::saving(*d));
    d->reject();
    EXPECT_TRUE(d->isVisible());
    ASSERT_TRUE(pump_until([&] { return !d->isVisible(); }));
    EXPECT_EQ(questions(), 0);
    EXPECT_EQ(engine.saved_sizes, std::vector<size_t>{10});
}

TEST_F(AutoSearchUnsaved, TheQuestionReadsInEnglish) {
    auto d = searched();
    prompts.answers = {QMessageBox::No};
    d->reject();
    ASSERT_EQ(questions(), 1);
    const QString asked = prompts.shown.filter(QUESTION_TITLE + "|").front().mid(QUESTION_TITLE.size() + 1);
    set_current_language(LANG_EN);
    // As the box composes its title and text.
    const QString english = LanguageManager::compose(QUESTION_TITLE) + "|" + LanguageManager::compose(asked);
    set_current_language(LANG_JA);
    // Whole sentences, not the words of a phrase table strung together.
    EXPECT_EQ(english, QStringLiteral("Confirm Exit|The best designs of the search have not been stored in autocalc.db "
                                      "yet.\nStore them before closing?\nYes stores them and then closes. No closes "
                                      "without storing them. Cancel does not close."));
    EXPECT_FALSE(contains_japanese(english.toStdString())) << english.toStdString();
}

const QString NEW_SEARCH_TITLE = QStringLiteral("新しい探索の確認");

// A new search started over a completed ranking whose best ten are not
// stored dropped it without a word. It asks as closing does: Cancel keeps
// the ranking and starts nothing, Yes stores the best ten and then starts,
// No starts without storing; a ranking stored already is not asked about.
TEST_F(AutoSearchUnsaved, ANewSearchOverTheRankingNotStoredAsksFirst) {
    const auto asked = [&] { return static_cast<int>(prompts.shown.filter(NEW_SEARCH_TITLE + "|").size()); };
    auto d = searched();
    ASSERT_EQ(d->ranking->rowCount(), 50);

    prompts.answers = {QMessageBox::Cancel};
    Access::start(*d);
    EXPECT_EQ(asked(), 1);
    EXPECT_EQ(Access::worker(*d), nullptr) << "no search started";
    EXPECT_EQ(d->ranking->rowCount(), 50);
    EXPECT_TRUE(d->save_button->isEnabled());
    EXPECT_EQ(engine.saves, 0);

    // Yes: the best ten go to autocalc.db, then the search (of 30 designs) runs.
    engine.ranked = 30;
    prompts.answers = {QMessageBox::Yes};
    Access::start(*d);
    EXPECT_EQ(asked(), 2);
    ASSERT_TRUE(pump_until([&] { return !Access::saving(*d) && !Access::worker(*d) && d->ranking->rowCount() == 30; }));
    EXPECT_EQ(engine.saved_sizes, std::vector<size_t>{10});
    EXPECT_TRUE(d->save_button->isEnabled()) << "the new ranking is not stored";

    // No: the new ranking is dropped unstored for the next search.
    engine.ranked = 20;
    prompts.answers = {QMessageBox::No};
    Access::start(*d);
    ASSERT_TRUE(pump_until([&] { return !Access::worker(*d) && d->ranking->rowCount() == 20; }));
    EXPECT_EQ(asked(), 3);
    EXPECT_EQ(engine.saves, 1);

    // Stored already: the next search starts unasked.
    Access::save(*d);
    ASSERT_TRUE(pump_until([&] { return !Access::saving(*d); }));
    engine.ranked = 15;
    Access::start(*d);
    ASSERT_TRUE(pump_until([&] { return !Access::worker(*d) && d->ranking->rowCount() == 15; }));
    EXPECT_EQ(asked(), 3);
    EXPECT_EQ(questions(), 0) << "no close question";
}

// The store asked for fails: said so, no search starts and the ranking stays
// to store. Started while a store is under way, the search waits for it.
TEST_F(AutoSearchUnsaved, ANewSearchAwaitsTheStoreAndAFailedStoreStartsNone) {
    engine.fail_save = true;
    auto d = searched();
    prompts.answers = {QMessageBox::Yes};
    Access::start(*d);
    ASSERT_TRUE(pump_until([&] { return !Access::saving(*d); }));
    ASSERT_FALSE(prompts.shown.isEmpty());
    EXPECT_TRUE(prompts.shown.back().startsWith(QStringLiteral("データベース保存|"))) << prompts.shown.back().toStdString();
    halvane::testing::settle();
    EXPECT_EQ(Access::worker(*d), nullptr);
    EXPECT_EQ(d->ranking->rowCount(), 50);
    EXPECT_TRUE(d->save_button->isEnabled());

    engine.fail_save = false;
    engine.ranked = 30;
    prompts.shown.clear();
    Access::save(*d);
    ASSERT_TRUE(Access::saving(*d));
    Access::start(*d);
    EXPECT_EQ(Access::worker(*d), nullptr) << "not before the store has ended";
    EXPECT_EQ(d->ranking->rowCount(), 50);
    ASSERT_TRUE(pump_until([&] { return !Access::worker(*d) && d->ranking->rowCount() == 30; }));
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join("\n").toStdString();
    EXPECT_EQ(engine.saved_sizes, std::vector<size_t>{10});
}

// While the search asked for waits for the store of the ranking before it,
// the status says so (the window otherwise showed the last search's figures
// and nothing happening); the failed store that starts nothing says that it
// did not start. Both ways in: Yes to the question, or a search asked for
// while a store was under way.
TEST_F(AutoSearchUnsaved, TheStatusTellsThatANewSearchAwaitsTheStore) {
    const QString waits = QStringLiteral("上位の設計を autocalc.db へ保存しています…保存が済みしだい新しい探索を始めます。");
    const QString not_started = QStringLiteral("上位の設計を保存できなかったため、新しい探索は始めていません。");
    engine.fail_save = true;
    auto d = searched();
    ASSERT_NE(d->status->text().toStdString(), waits.toStdString());
    prompts.answers = {QMessageBox::Yes};
    Access::start(*d);
    ASSERT_TRUE(Access::saving(*d));
    EXPECT_EQ(d->status->text().toStdString(), waits.toStdString());
    ASSERT_TRUE(pump_until([&] { return !Access::saving(*d); }));
    EXPECT_EQ(d->status->text().toStdString(), not_started.toStdString());
    EXPECT_EQ(Access::worker(*d), nullptr);
    // A close asked for meanwhile takes the search's place; that store
    // failing too, the window stays open and the status is no less true.
    prompts.answers = {QMessageBox::Yes};
    Access::start(*d);
    ASSERT_TRUE(Access::saving(*d));
    d->reject();
    ASSERT_TRUE(pump_until([&] { return !Access::saving(*d); }));
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->status->text().toStdString(), not_started.toStdString());

    engine.fail_save = false;
    engine.ranked = 30;
    Access::save(*d);
    ASSERT_TRUE(Access::saving(*d));
    EXPECT_NE(d->status->text().toStdString(), waits.toStdString()) << "a store alone starts no search";
    Access::start(*d);
    EXPECT_EQ(d->status->text().toStdString(), waits.toStdString());
    ASSERT_TRUE(pump_until([&] { return !Access::worker(*d) && d->ranking->rowCount() == 30; }));
    EXPECT_NE(d->status->text().toStdString(), waits.toStdString()) << "the search has run";

    // The store asked for by a close starts no search: not said to.
    prompts.answers = {QMessageBox::Yes};
    d->reject();
    ASSERT_TRUE(Access::saving(*d));
    EXPECT_NE(d->status->text().toStdString(), waits.toStdString());
    ASSERT_TRUE(pump_until([&] { return !d->isVisible(); }));

    set_current_language(LANG_EN);
    const QString english = LanguageManager::compose(waits) + "|" + LanguageManager::compose(not_started) + "|" +
                            LanguageManager::compose(QStringLiteral("上位の設計を autocalc.db へ保存しました。"));
    set_current_language(LANG_JA);
    EXPECT_EQ(english, QStringLiteral("Storing the best designs in autocalc.db… The new search starts as soon as they "
                                      "are stored.|The best designs could not be stored, so the new search has not "
                                      "been started.|The best designs were stored in autocalc.db."));
}

TEST_F(AutoSearchUnsaved, TheNewSearchQuestionReadsInEnglish) {
    auto d = searched();
    prompts.answers = {QMessageBox::Cancel};
    Access::start(*d);
    const QStringList shown = prompts.shown.filter(NEW_SEARCH_TITLE + "|");
    ASSERT_EQ(shown.size(), 1);
    const QString asked = shown.front().mid(NEW_SEARCH_TITLE.size() + 1);
    set_current_language(LANG_EN);
    const QString english = LanguageManager::compose(NEW_SEARCH_TITLE) + "|" + LanguageManager::compose(asked);
    set_current_language(LANG_JA);
    EXPECT_EQ(english, QStringLiteral("Confirm New Search|The best designs of the search have not been stored in "
                                      "autocalc.db yet.\nStore them before starting a new search?\nYes stores them "
                                      "and then starts the search. No starts without storing them. Cancel does not "
                                      "start."));
    EXPECT_FALSE(contains_japanese(english.toStdString())) << english.toStdString();
}

}  // namespace
}  // namespace halvane::optimisation::ui
