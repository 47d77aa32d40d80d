// The page of stored runs, and the glide window's table of the longest
// runs, over an autocalc.db holding values no writer of this program stores
// there (text or a blob for a number, an infinity, NaN as text, a negative
// span, a value out of range, a missing column, a very long text): the
// damaged value shows as a blank cell, never as a number, its run names it
// in its tool tip and the summary (the note under the glide table) counts
// such runs; the sound runs beside it show as stored, and the file is left
// as it was.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTableWidget>

#include <limits>
#include <map>
#include <memory>
#include <string>

#include "optimisation/autocalc_stored_rows.h"
#include "aircraft/aircraft_spec.h"
#include "common/data_location.h"
#include "common/language.h"
#include "common/sqlite_db.h"
#include "flight/glider_spec.h"
#include "optimisation/autocalc_db.h"
#include "optimisation/ui/autocalc_window.h"
#include "optimisation/ui/nonlinear3dof_dialog.h"
#include "support/test_support.h"
#include "support/ui/event_wait.h"
#include "support/ui/installed_language.h"
#include "support/ui/scripted_prompts.h"

namespace halvane::optimisation::ui {
namespace {

using halvane::testing::DamagedValue;
using halvane::testing::HandWritten;

class StoredValuesPage : public ::testing::Test {
protected:
    void SetUp() override {
        halvane::set_store_folder(dir.path());
        autocalc_engine() = AutocalcEngine::standard();
        autocalc_db::initialize(db);
    }
    void TearDown() override {
        autocalc_engine() = AutocalcEngine::standard();
        halvane::set_store_folder({});
    }
    std::unique_ptr<AutoSearchDialog> open() {
        auto d = std::make_unique<AutoSearchDialog>();
        d->prompts = &prompts;
        return d;
    }
    std::unique_ptr<Nonlinear3DOFDialog> glide() {
        auto d = std::make_unique<Nonlinear3DOFDialog>(airframe, flight::glider_spec(), "glider", nullptr, db);
        d->prompts = &prompts;
        return d;
    }
    // Three runs (40, 35 and 30 m), the second with the damaged value of
    // the runs table; returns the second's id.
    int64_t store_with(const DamagedValue& damage) {
        HandWritten store(db);
        // Written as another program would, without the cascade: the
        // panels and track of the runs before go with them by hand.
        for (const char* table : {"autocalc_runs", "autocalc_sections", "autocalc_track"})
            store.run(std::string("DELETE FROM ") + table);
        store.sound_run(40.0, "first");
        const int64_t damaged = store.sound_run(35.0, "damaged");
        store.sound_run(30.0, "third");
        store.run(std::string("UPDATE autocalc_runs SET ") + damage.column + " = ? WHERE id = ?",
                  {damage.value, damaged});
        return damaged;
    }
    // The row of the table that shows run `id`.
    static int row_of(const QTableWidget& table, int64_t id) {
        for (int r = 0; r < table.rowCount(); ++r)
            if (table.item(r, 1)->text() == QString::number(id)) return r;
        return -1;
    }
    // The table column that shows the stored column `name` (the setting
    // angles share one).
    static int column_of(const std::string& name) {
        if (name == "wing_setting_deg" || name == "tail_setting_deg") return 9;
        const auto& columns = AutoSearchDialog::saved_columns();
        for (size_t c = 0; c < columns.size(); ++c)
            if (columns[c].second == name) return static_cast<int>(c);
        return -1;
    }
    // The row of the glide table that shows run `id`.
    static int glide_row_of(const QTableWidget& table, int64_t id) {
        for (int r = 0; r < table.rowCount(); ++r)
            if (table.item(r, 0)->data(Qt::UserRole).toLongLong() == id) return r;
        return -1;
    }
    halvane::testing::TempDir dir;
    std::filesystem::path db = dir / "autocalc.db";
    halvane::testing::ScriptedPrompts prompts;
    aircraft::AircraftSpec airframe = aircraft::glider_airframe();
};

bool shows_a_bad_number(const QString& cell) {
    return cell.contains("nan", Qt::CaseInsensitive) || cell.contains("inf", Qt::CaseInsensitive) ||
           cell.startsWith('-');
}

const QString DAMAGED_SUMMARY = QStringLiteral(" / 壊れた保存値のある記録 1 件（ファイルはそのまま）");

TEST_F(StoredValuesPage, ADamagedValueShowsBlankNamedAndCounted) {
    for (const DamagedValue& damage : halvane::testing::damaged_values()) {
        if (std::string(damage.table) != "autocalc_runs") continue;
        SCOPED_TRACE(damage.what);
        const int64_t damaged = store_with(damage);
        const std::string bytes = halvane::testing::read_file(db);
        const auto d = open();
        const QTableWidget& table = *d->saved_table;
        ASSERT_EQ(table.rowCount(), 3);
        EXPECT_EQ(d->saved_summary->text(), "autocalc.db の保存済み計算 3 件" + DAMAGED_SUMMARY);
        const int row = row_of(table, damaged);
        ASSERT_GE(row, 0);
        if (std::string(damage.column) == "distance_m") {
            EXPECT_EQ(row, 2) << "a run of unknown distance ranks last";
        }
        for (int c = 0; c < table.columnCount(); ++c) {
            const QString cell = table.item(row, c)->text();
            EXPECT_FALSE(shows_a_bad_number(cell)) << c << ": " << cell.toStdString();
        }
        const int shown = column_of(damage.column);
        if (shown >= 0) {
            const QString cell = table.item(row, shown)->text();
            const QString blank = shown == 3 ? QStringLiteral(" ⚠") : shown == 9 ? QStringLiteral(" / ") : QString();
            EXPECT_TRUE(cell == blank || (shown == 9 && (cell == "4.2 / " || cell == " / -1.5")))
                << cell.toStdString();
        }
        for (int c = 0; c < table.columnCount(); ++c) {
            EXPECT_EQ(table.item(row, c)->toolTip(),
                      QStringLiteral("この記録の次の保存値は壊れています（表では空欄）: ") + damage.column);
        }
        for (const int sound : {0, 1, 2}) {
            if (sound == row) continue;
            EXPECT_TRUE(table.item(sound, 3)->toolTip().isEmpty());
            EXPECT_TRUE(table.item(sound, 3)->text() == "40.00" || table.item(sound, 3)->text() == "30.00");
            EXPECT_EQ(table.item(sound, 6)->text(), "10.00");
            EXPECT_EQ(table.item(sound, 9)->text(), "4.2 / -1.5");
            EXPECT_EQ(table.item(sound, 11)->text(), "翼型A / 翼型B");
        }
        EXPECT_TRUE(halvane::testing::read_file(db) == bytes) << "the page leaves the file as it was";
    }
}

// In English the summary and the run's tool tip read in English, the column
// names as stored.
TEST_F(StoredValuesPage, TheDamageIsToldInEnglish) {
    {
        HandWritten store(db);
        const int64_t id = store.sound_run(40.0, "first");
        store.run("UPDATE autocalc_runs SET span_m = ? WHERE id = ?", {-10.0, id});
    }
    halvane::testing::InstalledLanguage language;
    language.manager->set_language("en", false);
    const auto d = open();
    ASSERT_EQ(d->saved_table->rowCount(), 1);
    EXPECT_EQ(d->saved_summary->text().toStdString(),
              "autocalc.db: 1 stored calculations / Runs with damaged stored values: 1 (the file is left as it is)");
    EXPECT_EQ(d->saved_table->item(0, 6)->toolTip().toStdString(),
              "These stored values of this run are damaged (blank in the table): span_m");
    EXPECT_EQ(d->saved_table->item(0, 6)->text(), "");
}

// A table laid down without a column the page shows is refused in the
// summary, the file left as it was.
TEST_F(StoredValuesPage, ATableShortOfAColumnIsReportedAndKept) {
    std::filesystem::remove(db);
    std::string schema = autocalc_db::SCHEMA;
    schema.replace(schema.find("span_m REAL, "), 13, "");
    {
        sqlite::Connection conn(db);
        conn.exec(schema);
    }
    {
        HandWritten store(db);
        store.run("INSERT INTO autocalc_runs (created_at, distance_m, duration_s) VALUES (?, 12.5, 3.0)",
                  {std::string("2026-12-18T10:42:07")});
    }
    const std::string bytes = halvane::testing::read_file(db);
    const auto d = open();
    EXPECT_EQ(d->saved_table->rowCount(), 0);
    EXPECT_TRUE(d->saved_summary->text().startsWith("autocalc.db を読み込めません: "));
    EXPECT_TRUE(d->saved_summary->text().contains("span_m")) << d->saved_summary->text().toStdString();
    EXPECT_TRUE(halvane::testing::read_file(db) == bytes);
}

// A label and an airfoil name of a megabyte: the page shows them whole.
TEST_F(StoredValuesPage, AVeryLongTextShows) {
    const std::string long_text(1 << 20, 'x');
    {
        HandWritten store(db);
        const int64_t id = store.sound_run(40.0, long_text);
        store.run("UPDATE autocalc_sections SET airfoil_name = ? WHERE run_id = ? AND panel = 1", {long_text, id});
        store.sound_run(30.0, "short");
    }
    const auto d = open();
    d->show();
    halvane::testing::settle();
    ASSERT_EQ(d->saved_table->rowCount(), 2);
    EXPECT_EQ(d->saved_table->item(0, 12)->text().size(), 1 << 20);
    EXPECT_EQ(d->saved_table->item(1, 12)->text(), "short");
    EXPECT_TRUE(d->saved_table->item(0, 0)->toolTip().isEmpty());
}

// The glide window's table of the 50 longest runs tells the same: the
// damaged value of one of its columns blank, every damaged column named in
// the run's tool tip, the run counted in the note under the table.
TEST_F(StoredValuesPage, TheGlideTableShowsADamagedValueBlankNamedAndCounted) {
    const std::map<std::string, int> shown{{"distance_m", 1}, {"duration_s", 2}, {"span_m", 3}, {"wing_area_m2", 4}};
    for (const DamagedValue& damage : halvane::testing::damaged_values()) {
        if (std::string(damage.table) != "autocalc_runs") continue;
        SCOPED_TRACE(damage.what);
        const int64_t damaged = store_with(damage);
        const std::string bytes = halvane::testing::read_file(db);
        const auto d = glide();
        const QTableWidget& table = *d->ranking;
        ASSERT_EQ(table.rowCount(), 3);
        EXPECT_FALSE(d->ranking_note->isHidden());
        EXPECT_EQ(d->ranking_note->text(), QStringLiteral("壊れた保存値のある記録 1 件（ファイルはそのまま）"));
        const int row = glide_row_of(table, damaged);
        ASSERT_GE(row, 0);
        if (std::string(damage.column) == "distance_m") {
            EXPECT_EQ(row, 2) << "a run of unknown distance ranks last";
        }
        for (int c = 0; c < table.columnCount(); ++c) {
            const QString cell = table.item(row, c)->text();
            EXPECT_FALSE(shows_a_bad_number(cell)) << c << ": " << cell.toStdString();
            EXPECT_EQ(table.item(row, c)->toolTip(),
                      QStringLiteral("この記録の次の保存値は壊れています（表では空欄）: ") + damage.column);
        }
        if (const auto c = shown.find(damage.column); c != shown.end()) {
            EXPECT_EQ(table.item(row, c->second)->text(), c->second == 1 ? QStringLiteral(" ⚠") : QString());
        }
        EXPECT_EQ(table.item(row, 5)->text(), "翼型A / 翼型B");
        for (const int sound : {0, 1, 2}) {
            if (sound == row) continue;
            EXPECT_TRUE(table.item(sound, 1)->toolTip().isEmpty());
            EXPECT_TRUE(table.item(sound, 1)->text() == "40.00" || table.item(sound, 1)->text() == "30.00");
            EXPECT_EQ(table.item(sound, 2)->text(), "6.50");
            EXPECT_EQ(table.item(sound, 3)->text(), "10.00");
            EXPECT_EQ(table.item(sound, 4)->text(), "8.00");
            EXPECT_EQ(table.item(sound, 5)->text(), "翼型A / 翼型B");
        }
        EXPECT_TRUE(halvane::testing::read_file(db) == bytes) << "the window leaves the file as it was";
    }
}

// The glide table in English; a run's own notes follow the line that names
// its damaged values, and a run without a span (which a run may lack) still
// shows "—", no damage.
TEST_F(StoredValuesPage, TheGlideTableTellsTheDamageInEnglish) {
    int64_t damaged = 0;
    {
        HandWritten store(db);
        damaged = store.sound_run(40.0, "first");
        store.run("UPDATE autocalc_runs SET span_m = ?, notes = ? WHERE id = ?",
                  {-10.0, std::string("⚠ stalled"), damaged});
        const int64_t unknown_span = store.sound_run(30.0, "second");
        store.run("UPDATE autocalc_runs SET span_m = NULL WHERE id = ?", {unknown_span});
    }
    halvane::testing::InstalledLanguage language;
    language.manager->set_language("en", false);
    const auto d = glide();
    const QTableWidget& table = *d->ranking;
    ASSERT_EQ(table.rowCount(), 2);
    ASSERT_EQ(glide_row_of(table, damaged), 0);
    EXPECT_EQ(d->ranking_note->text().toStdString(), "Runs with damaged stored values: 1 (the file is left as it is)");
    EXPECT_EQ(table.item(0, 3)->toolTip().toStdString(),
              "These stored values of this run are damaged (blank in the table): span_m\n⚠ stalled");
    EXPECT_EQ(table.item(0, 3)->text(), "");
    EXPECT_EQ(table.item(0, 1)->text(), QStringLiteral("40.00 ⚠"));
    EXPECT_EQ(table.item(1, 3)->text(), QStringLiteral("—"));
    EXPECT_TRUE(table.item(1, 3)->toolTip().isEmpty());
}

// A panels table laid down by another program with a number column for the
// airfoil name, holding an infinity for one name: the glide table shows that
// name blank, never "inf", and names the column; the other run is as stored.
TEST_F(StoredValuesPage, TheGlideTableShowsAnAirfoilNameThatIsANumberBlank) {
    std::filesystem::remove(db);
    std::string schema = autocalc_db::SCHEMA;
    schema.replace(schema.find("airfoil_name TEXT"), 17, "airfoil_name REAL");
    {
        sqlite::Connection conn(db);
        conn.exec(schema);
    }
    autocalc_db::initialize(db);
    int64_t damaged = 0;
    {
        HandWritten store(db);
        store.sound_run(40.0, "first");
        damaged = store.sound_run(30.0, "second");
        store.run("UPDATE autocalc_sections SET airfoil_name = ? WHERE run_id = ? AND panel = 1",
                  {std::numeric_limits<double>::infinity(), damaged});
    }
    const std::string bytes = halvane::testing::read_file(db);
    const auto d = glide();
    const QTableWidget& table = *d->ranking;
    ASSERT_EQ(table.rowCount(), 2);
    ASSERT_EQ(glide_row_of(table, damaged), 1);
    EXPECT_EQ(table.item(1, 5)->text(), "翼型A / ");
    EXPECT_EQ(table.item(1, 5)->toolTip(), QStringLiteral("この記録の次の保存値は壊れています（表では空欄）: airfoil_name"));
    EXPECT_EQ(table.item(1, 1)->text(), QStringLiteral("30.00 ⚠"));
    EXPECT_EQ(table.item(0, 5)->text(), "翼型A / 翼型B");
    EXPECT_TRUE(table.item(0, 5)->toolTip().isEmpty());
    EXPECT_EQ(d->ranking_note->text(), QStringLiteral("壊れた保存値のある記録 1 件（ファイルはそのまま）"));
    EXPECT_TRUE(halvane::testing::read_file(db) == bytes);
}

// A panels table laid down by another program with a number column for the
// airfoil name: the page of stored runs shows such a name as "?" among the
// names, never as a number, names the column in the run's tool tip and
// counts the run; the other run is as stored and the file as it was.
TEST_F(StoredValuesPage, ThePageShowsAnAirfoilNameThatIsANumberAsUnknown) {
    for (const double number : {42.0, std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(number);
        std::filesystem::remove(db);
        std::string schema = autocalc_db::SCHEMA;
        schema.replace(schema.find("airfoil_name TEXT"), 17, "airfoil_name REAL");
        sqlite::Connection(db).exec(schema);
        autocalc_db::initialize(db);
        int64_t damaged = 0;
        {
            HandWritten store(db);
            store.sound_run(40.0, "first");
            damaged = store.sound_run(30.0, "second");
            store.run("UPDATE autocalc_sections SET airfoil_name = ? WHERE run_id = ? AND panel = 1", {number, damaged});
        }
        const std::string bytes = halvane::testing::read_file(db);
        const auto d = open();
        const QTableWidget& table = *d->saved_table;
        ASSERT_EQ(table.rowCount(), 2);
        ASSERT_EQ(row_of(table, damaged), 1);
        EXPECT_EQ(table.item(1, 11)->text().toStdString(), "翼型A / ?");
        EXPECT_EQ(table.item(1, 11)->toolTip(),
                  QStringLiteral("この記録の次の保存値は壊れています（表では空欄）: airfoil_name"));
        EXPECT_EQ(table.item(1, 3)->text(), QStringLiteral("30.00 ⚠"));
        EXPECT_EQ(table.item(0, 11)->text(), "翼型A / 翼型B");
        EXPECT_TRUE(table.item(0, 11)->toolTip().isEmpty());
        EXPECT_EQ(d->saved_summary->text().toStdString(),
                  "autocalc.db の保存済み計算 2 件 / 壊れた保存値のある記録 1 件（ファイルはそのまま）");
        EXPECT_TRUE(halvane::testing::read_file(db) == bytes);
    }
}

// Another program deleted a run without the cascade (its foreign keys off):
// its panels and track stay in the file. Both windows list the runs that are
// there and count the deleted one whose rows remain, in either language;
// the rows are kept.
TEST_F(StoredValuesPage, RowsOfADeletedRunAreCountedAndKept) {
    {
        HandWritten store(db);
        store.sound_run(40.0, "first");
        const int64_t deleted = store.sound_run(35.0, "deleted");
        store.sound_run(30.0, "third");
        store.run("DELETE FROM autocalc_runs WHERE id = ?", {deleted});
    }
    const std::string bytes = halvane::testing::read_file(db);
    {
        const auto d = open();
        EXPECT_EQ(d->saved_table->rowCount(), 2);
        EXPECT_EQ(d->saved_summary->text().toStdString(),
                  "autocalc.db の保存済み計算 2 件 / 削除済みの記録 1 件の区間・航跡の行が残っています（ファイルはそのまま）");
        const auto g = glide();
        EXPECT_EQ(g->ranking->rowCount(), 2);
        EXPECT_FALSE(g->ranking_note->isHidden());
        EXPECT_EQ(g->ranking_note->text().toStdString(),
                  "削除済みの記録 1 件の区間・航跡の行が残っています（ファイルはそのまま）");
    }
    {
        halvane::testing::InstalledLanguage language;
        language.manager->set_language("en", false);
        const auto d = open();
        EXPECT_EQ(d->saved_summary->text().toStdString(),
                  "autocalc.db: 2 stored calculations / Deleted runs whose panel and track rows remain: 1 (the file is "
                  "left as it is)");
        const auto g = glide();
        EXPECT_EQ(g->ranking_note->text().toStdString(),
                  "Deleted runs whose panel and track rows remain: 1 (the file is left as it is)");
    }
    EXPECT_TRUE(halvane::testing::read_file(db) == bytes) << "the windows leave the rows as they are";
}

// The note under the glide table when the runs' panels cannot be read and a
// run holds a damaged value, in a store of a folder named in Japanese words:
// after each change of language the note reads in the language on show, the
// store's path in it as typed.
TEST_F(StoredValuesPage, TheGlideNoteKeepsTheStorePathAsTyped) {
    const std::filesystem::path folder = dir / "記録 の 保存先";
    std::filesystem::create_directories(folder);
    const std::filesystem::path store_file = folder / "autocalc.db";
    autocalc_db::initialize(store_file);
    {
        HandWritten store(store_file);
        const int64_t id = store.sound_run(40.0, "first");
        store.run("UPDATE autocalc_runs SET span_m = ? WHERE id = ?", {-10.0, id});
        store.run("DROP TABLE autocalc_sections");
    }
    const QString path = QString::fromStdString(store_file.string());
    halvane::testing::InstalledLanguage language;
    Nonlinear3DOFDialog d(airframe, flight::glider_spec(), "glider", nullptr, store_file);
    d.prompts = &prompts;
    ASSERT_EQ(d.ranking->rowCount(), 1);
    EXPECT_FALSE(d.ranking_note->isHidden());
    const auto reads_in_japanese = [&] {
        const QString note = d.ranking_note->text();
        EXPECT_TRUE(note.startsWith(QStringLiteral("autocalc.db を読み込めません: "))) << note.toStdString();
        EXPECT_TRUE(note.contains(path)) << note.toStdString();
        EXPECT_TRUE(note.endsWith(QStringLiteral("\n壊れた保存値のある記録 1 件（ファイルはそのまま）")))
            << note.toStdString();
    };
    reads_in_japanese();
    language.manager->set_language("en", false);
    const QString note = d.ranking_note->text();
    EXPECT_TRUE(note.contains(path)) << note.toStdString();
    EXPECT_TRUE(note.endsWith(QStringLiteral("\nRuns with damaged stored values: 1 (the file is left as it is)")))
        << note.toStdString();
    EXPECT_FALSE(contains_japanese(QString(note).remove(path).toStdString())) << note.toStdString();
    language.manager->set_language("ja", false);
    reads_in_japanese();
}

}  // namespace
}  // namespace halvane::optimisation::ui
