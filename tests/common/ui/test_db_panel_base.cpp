// The library panel frame (listing, selection, the store actions and their
// questions) on a store in memory, and the folding dock's states with the
// cursor, the focus and the modal dialog given by the test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVariantAnimation>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>

#include "common/data_location.h"
#include "common/errors.h"
#include "common/language.h"
#include "common/ui/db_panel_base.h"
#include "common/ui/language_manager.h"
#include "common/ui/table_columns.h"
#include "support/ui/collapsible_db_dock_access.h"
#include "support/ui/event_wait.h"
#include "support/ui/painted_texts.h"
#include "support/ui/scripted_prompts.h"

using namespace halvane;
using halvane::testing::ScriptedPrompts;

namespace {

// A store of named rows in memory.
class MemoryStore : public LibraryStore {
public:
    struct Entry {
        int64_t id;
        std::string name, note, updated_at;
    };
    std::vector<Entry> entries;
    std::vector<std::string> protected_names{"builtin"};
    bool refuse_deletes = false;
    std::string fail_delete;  // a write the file refuses (locked, full)
    bool vacuum_offered = true;
    std::string fail_export;
    std::string fail_list;  // the list cannot be read back (after a write that was made)
    std::map<std::string, std::vector<Entry>> files;  // other store files by path
    std::vector<std::string> problems;
    int64_t next_id = 1;

    int64_t add(const std::string& name, const std::string& note = "", const std::string& time = "2024-05-06 07:08:09") {
        for (auto& e : entries) {
            if (e.name == name) {
                e.note = note;
                e.updated_at = time;
                return e.id;
            }
        }
        entries.push_back({next_id, name, note, time});
        return next_id++;
    }
    static sqlite::Row row_of(const Entry& e) {
        sqlite::Row r;
        r.set("id", e.id);
        r.set("name", e.name);
        r.set("note", e.note);
        r.set("updated_at", e.updated_at);
        return r;
    }
    std::vector<sqlite::Row> list() const override {
        if (!fail_list.empty()) throw Error(fail_list);
        std::vector<Entry> sorted = entries;
        std::stable_sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) {
            return a.updated_at != b.updated_at ? a.updated_at > b.updated_at : a.id > b.id;
        });
        std::vector<sqlite::Row> rows;
        for (const auto& e : sorted) rows.push_back(row_of(e));
        return rows;
    }
    std::optional<sqlite::Row> get(int64_t id) const override {
        for (const auto& e : entries) {
            if (e.id == id) return row_of(e);
        }
        return std::nullopt;
    }
    std::optional<sqlite::Row> find(const std::string& name) const override {
        for (const auto& e : entries) {
            if (e.name == name) return row_of(e);
        }
        return std::nullopt;
    }
    bool is_protected(int64_t id) const override {
        auto row = get(id);
        return row && std::count(protected_names.begin(), protected_names.end(), row->text("name")) > 0;
    }
    bool delete_row(int64_t id) override {
        if (!fail_delete.empty()) throw Error(fail_delete);
        if (refuse_deletes || is_protected(id)) return false;
        std::erase_if(entries, [id](const Entry& e) { return e.id == id; });
        return true;
    }
    void export_to(const std::filesystem::path& path) const override {
        export_thread = std::this_thread::get_id();
        if (during_export) during_export();
        if (!fail_export.empty()) throw Error(fail_export);
        (void)path;
    }
    mutable std::thread::id export_thread;
    std::function<void()> during_export;
    std::vector<std::string> import_conflicts(const std::filesystem::path& path) const override {
        std::vector<std::string> names;
        for (const auto& e : source(path)) {
            if (find(e.name)) names.push_back(e.name);
        }
        return names;
    }
    ImportReport import_from(const std::filesystem::path& path, bool overwrite) override {
        ImportReport report;
        for (const auto& e : source(path)) {
            if (!overwrite && find(e.name)) {
                ++report.skipped_existing;
                continue;
            }
            add(e.name, e.note, "2030-01-01 00:00:00");
            ++report.saved;
        }
        report.problems = problems;
        return report;
    }
    bool can_vacuum() const override { return vacuum_offered; }
    std::pair<uintmax_t, uintmax_t> vacuum() override {
        vacuum_thread = std::this_thread::get_id();
        if (during_vacuum) during_vacuum();
        return {5550080, 4194304};
    }
    std::thread::id vacuum_thread;
    std::function<void()> during_vacuum;
    std::string filename() const override { return "memory.db"; }

private:
    const std::vector<Entry>& source(const std::filesystem::path& path) const {
        auto it = files.find(path.string());
        if (it == files.end()) throw sqlite::DatabaseError("file is not a database", 26);
        return it->second;
    }
};

// A panel over the memory store whose target is an object of the test.
class TestPanel : public LibraryPanelBase {
public:
    explicit TestPanel(MemoryStore* store) {
        db = store;
        prompts = &scripted;
        // The lines as the main window's status bar shows them.
        status_callback = [this](const QString& text) { messages << LanguageManager::compose(text); };
        refresh();
    }
    QObject* current_target() const override { return target; }
    QString default_name() const override { return proposed.isEmpty() ? LibraryPanelBase::default_name() : proposed; }
    void apply_row(const sqlite::Row& row) override {
        loaded << QString::fromStdString(row.text("name"));
        loaded_notes << QString::fromStdString(row.text("note"));
    }
    int64_t save_current(const QString& name, const QString& note) override {
        if (!fail_save.empty()) throw Error(fail_save);
        return static_cast<MemoryStore*>(db)->add(name.toStdString(), note.toStdString(), "2031-01-01 00:00:00");
    }

    ScriptedPrompts scripted;
    QObject* target = nullptr;
    QString proposed;  // the save-as dialog's name, when not the base's
    QStringList loaded, loaded_notes, messages;
    std::string fail_save;
};

QString cell(const TestPanel& p, int r, int c) { return p.table->item(r, c)->text(); }

struct Buttons {
    bool load, save_as, overwrite, remove;
    bool operator==(const Buttons&) const = default;
};
Buttons buttons(const TestPanel& p) {
    return {p.btn_load->isEnabled(), p.btn_save_as->isEnabled(), p.btn_overwrite->isEnabled(), p.btn_delete->isEnabled()};
}

}  // namespace

TEST(LibraryPanel, TheUsersNamesAndNotesStayAsTypedInEitherLanguage) {
    set_current_language("ja");
    auto manager = std::make_unique<LanguageManager>(qApp);
    MemoryStore store;
    store.add("試作機", "山田の翼");
    // A row the program stored, in its own words.
    const std::string seed = "標準グライダー (既定)", seed_note = "起動時の既定諸元。翼幅 13.4 m の 2 段上反角機。";
    store.add(seed, seed_note, "2020-01-01 00:00:00");
    TestPanel panel(&store);
    panel.show();
    const QStringList fixed_ja{panel.header->text(), panel.tabs->tabText(0), panel.tabs->tabText(1),
                               panel.table->horizontalHeaderItem(0)->text(), panel.btn_load->text()};

    manager->set_language("en", false);
    EXPECT_EQ(cell(panel, 0, 0), "試作機");
    EXPECT_EQ(panel.table->item(0, 0)->toolTip(), "山田の翼");
    EXPECT_EQ(panel.detail->toPlainText(), "#1  試作機");
    EXPECT_EQ(cell(panel, 1, 0).toStdString(), english_form(seed));
    EXPECT_EQ(panel.table->item(1, 0)->toolTip().toStdString(), english_form(seed_note));
    const QStringList fixed_en{panel.header->text(), panel.tabs->tabText(0), panel.tabs->tabText(1),
                               panel.table->horizontalHeaderItem(0)->text(), panel.btn_load->text()};
    for (int i = 0; i < fixed_ja.size(); ++i) {
        EXPECT_EQ(fixed_en[i].toStdString(), english_form(fixed_ja[i].toStdString()));
    }
    // Rows listed again while English is shown; the fixed description of no
    // selection is English.
    store.add("山田の翼", "", "2030-01-01 00:00:00");
    panel.refresh();
    QCoreApplication::processEvents();
    EXPECT_EQ(cell(panel, 0, 0), "山田の翼");
    EXPECT_EQ(cell(panel, 1, 0), "試作機");
    EXPECT_EQ(panel.detail->toPlainText(), "#3  山田の翼");
    panel.table->clearSelection();
    EXPECT_EQ(panel.detail->toPlainText().toStdString(), english_form("(何も選択されていません)"));

    manager->set_language("ja", false);
    EXPECT_EQ(panel.detail->toPlainText(), "(何も選択されていません)");
    panel.table->selectRow(1);
    EXPECT_EQ(panel.detail->toPlainText(), "#1  試作機");
    EXPECT_EQ(panel.table->item(1, 0)->toolTip(), "山田の翼");
    EXPECT_EQ(panel.header->text(), "登録 3 件");
    EXPECT_EQ(cell(panel, 2, 0).toStdString(), seed);
    EXPECT_EQ(panel.btn_load->text(), fixed_ja[4]);
    EXPECT_EQ(panel.tabs->tabText(1), fixed_ja[2]);
}

// A note the program seeded shows in the language on screen, and is stored
// again in its own words while the user leaves it as shown; an edited note
// is the user's, as typed.
TEST(LibraryPanel, ASeededNoteFollowsTheLanguageUntilTheUserEditsIt) {
    set_current_language("ja");
    auto manager = std::make_unique<LanguageManager>(qApp);
    MemoryStore store;
    const std::string seed_note = "起動時の既定諸元。翼幅 13.4 m の 2 段上反角機。";
    const int64_t seeded = store.add("標準グライダー (既定)", seed_note);
    TestPanel panel(&store);
    QObject target;
    panel.target = &target;
    panel.show();
    panel.refresh(seeded);
    EXPECT_EQ(panel.note_edit->text().toStdString(), seed_note);

    manager->set_language("en", false);
    const std::string english = english_form(seed_note);
    ASSERT_NE(english, seed_note);
    EXPECT_EQ(panel.note_edit->text().toStdString(), english);
    panel.scripted.answers = {QMessageBox::Yes};
    panel.overwrite_selected();
    EXPECT_EQ(store.get(seeded)->text("note"), seed_note);
    EXPECT_EQ(panel.note_edit->text().toStdString(), english);
    // Saved under its own name, in its own words too; under a new name the
    // seeded row's note stays with that row.
    panel.scripted.texts = {QString::fromUtf8("標準グライダー (既定)")};
    panel.scripted.answers = {QMessageBox::Yes};
    panel.save_as();
    EXPECT_EQ(store.get(seeded)->text("note"), seed_note);
    panel.scripted.texts = {QStringLiteral("Copy")};
    panel.save_as();
    ASSERT_EQ(store.entries.back().name, "Copy");
    EXPECT_EQ(store.entries.back().note, "");

    // Edited, the note is the user's and no longer follows the language.
    panel.refresh(seeded);
    panel.note_edit->setText(QString::fromStdString(english + " Mine."));
    manager->set_language("ja", false);
    EXPECT_EQ(panel.note_edit->text().toStdString(), english + " Mine.");
    panel.scripted.answers = {QMessageBox::Yes};
    panel.overwrite_selected();
    EXPECT_EQ(store.get(seeded)->text("note"), english + " Mine.");
    EXPECT_EQ(panel.note_edit->text().toStdString(), english + " Mine.");
}

TEST(LibraryPanel, AnEmptyStoreListsNothingAndOffersOnlySaving) {
    MemoryStore store;
    TestPanel panel(&store);
    EXPECT_EQ(panel.header->text(), "登録 0 件");
    EXPECT_EQ(panel.table->rowCount(), 0);
    EXPECT_EQ(panel.detail->toPlainText(), "(何も選択されていません)");
    EXPECT_EQ(buttons(panel), (Buttons{false, false, false, false}));
    EXPECT_GE(panel.table->height(), 90);
    QObject target;
    panel.target = &target;
    panel.refresh();
    EXPECT_EQ(buttons(panel), (Buttons{false, true, false, false}));
    EXPECT_TRUE(panel.btn_export->isEnabled() && panel.btn_import->isEnabled() && panel.btn_vacuum->isEnabled());
}

TEST(LibraryPanel, RowsAreListedNewestFirstAndTheRequestedRowIsSelected) {
    MemoryStore store;
    store.add("old", "a note", "2023-12-31 23:59:59");
    const int64_t mid = store.add("mid", "", "2024-05-06 07:08:09");
    store.add("new", "", "2024-05-07 00:00:00");
    TestPanel panel(&store);
    ASSERT_EQ(panel.table->rowCount(), 3);
    EXPECT_EQ(cell(panel, 0, 0), "new");
    EXPECT_EQ(cell(panel, 1, 1), "05-06 07:08");
    EXPECT_EQ(panel.table->item(1, 1)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_EQ(panel.table->item(2, 0)->toolTip(), "a note");
    EXPECT_TRUE(panel.table->item(1, 0)->toolTip().isEmpty());
    EXPECT_EQ(panel.selected_row(), std::optional<int64_t>(3));  // the first row

    panel.refresh(mid);
    EXPECT_EQ(panel.selected_row(), mid);
    EXPECT_EQ(panel.detail->toPlainText(), "#2  mid");
    panel.refresh(99);
    EXPECT_EQ(panel.selected_row(), std::optional<int64_t>(3));

    panel.table->selectRow(2);
    EXPECT_EQ(panel.note_edit->text(), "a note");
    EXPECT_EQ(buttons(panel), (Buttons{false, false, false, true}));

    // Nine rows: the list shows eight where it has the room, is never higher
    // than 280 px, and can give way down to 90 px on a small screen.
    for (int i = 0; i < 6; ++i) store.add("more " + std::to_string(i));
    panel.refresh();
    const int expected = panel.table->horizontalHeader()->height() + 8 * panel.table->rowHeight(0) +
                         2 * panel.table->frameWidth() + 4;
    EXPECT_EQ(panel.table->maximumHeight(), std::max(90, std::min(expected, 280)));
    EXPECT_EQ(panel.table->minimumHeight(), 90);
    EXPECT_EQ(LibraryPanelBase::short_time("2024-05"), "05");
    EXPECT_EQ(LibraryPanelBase::short_time("2024"), "");
}

namespace {

// A panel whose hooks cannot read the row "damaged" (as a stored propeller
// whose blade count is no whole number): its cells, its detail lines and its
// own selection handling all fail.
class PickyPanel : public TestPanel {
public:
    using TestPanel::TestPanel;
    QStringList row_cells(const sqlite::Row& row) const override {
        check(row);
        return LibraryPanelBase::row_cells(row);
    }
    QStringList detail_lines(const sqlite::Row& row) const override {
        check(row);
        return LibraryPanelBase::detail_lines(row);
    }

protected:
    void _on_selection() override {
        LibraryPanelBase::_on_selection();
        if (const auto id = selected_row()) {
            if (const auto row = db->get(*id)) check(*row);
        }
    }

private:
    static void check(const sqlite::Row& row) {
        if (row.text("name") == "damaged") throw InvalidValue("n_blades は整数ではありません");
    }
};

}  // namespace

// Hovering a cell of a narrow list: a name cut short shows whole, above the
// row's note; a name shown whole shows only its note, and none without one.
TEST(LibraryPanel, ANameCutShortShowsWholeInItsTooltip) {
    const std::string long_name = "a name far too long for a narrow dock: the third design of the spring of this year";
    MemoryStore store;
    store.add("short", "", "2024-01-01 00:00:00");
    store.add("whole", "a note", "2024-01-02 00:00:00");
    store.add(long_name, "", "2024-01-03 00:00:00");
    store.add(long_name + " (copy)", "its note", "2024-01-04 00:00:00");
    TestPanel panel(&store);
    panel.resize(220, 600);
    panel.show();
    QCoreApplication::processEvents();
    QWidget* viewport = panel.table->viewport();
    const auto hover = [&](int row) {
        const QPoint at = panel.table->visualItemRect(panel.table->item(row, 0)).center();
        QHelpEvent event(QEvent::ToolTip, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    ASSERT_EQ(cell(panel, 3, 0), "short");
    EXPECT_EQ(hover(3), "");
    EXPECT_EQ(hover(2), "a note");
    EXPECT_EQ(hover(1).toStdString(), long_name);
    EXPECT_EQ(hover(0).toStdString(), long_name + " (copy)\nits note");
    // The items keep their own tooltips: the notes only.
    EXPECT_EQ(panel.table->item(1, 0)->toolTip(), "");
    EXPECT_EQ(panel.table->item(0, 0)->toolTip(), "its note");
    QToolTip::hideText();
}

// A list that keeps its names whole and is narrower than a name scrolls
// sideways far enough to show the name's end, where the figures after the
// name are wider than the list too.
TEST(RecordList, ANameWiderThanTheListCanBeScrolledToItsEnd) {
    QTableWidget table;
    setup_record_list(&table, {QStringLiteral("名前"), QStringLiteral("直径"), QStringLiteral("ピッチ"),
                               QStringLiteral("翼型"), QStringLiteral("作成日時")})
        ->keep_names_whole(true);
    table.setRowCount(1);
    table.setItem(0, 0, new QTableWidgetItem(QStringLiteral("a name far too long for a narrow dock: the third design")));
    for (int c = 1; c < table.columnCount(); ++c) table.setItem(0, c, new QTableWidgetItem(QStringLiteral("2024-01-02 00:00")));
    table.resize(200, 200);
    table.show();
    QScrollBar* bar = table.horizontalScrollBar();
    ASSERT_TRUE(halvane::testing::eventually([&] { return table.columnWidth(0) > table.viewport()->width(); }));
    bool end_seen = false;
    for (int value = bar->minimum(); value <= bar->maximum() && !end_seen; ++value) {
        bar->setValue(value);
        const int right = table.visualItemRect(table.item(0, 0)).right();
        end_seen = right >= 0 && right < table.viewport()->width();
    }
    EXPECT_TRUE(end_seen);
}

// A row that the panel's hooks cannot read is listed under its name with the
// reason, and selecting it says why; the list, the other rows and the store
// stay as they are (it can still be deleted).
TEST(LibraryPanel, ARowTheHooksCannotReadIsListedAndReported) {
    MemoryStore store;
    store.add("good", "a note", "2024-01-01 00:00:00");
    const int64_t damaged = store.add("damaged", "", "2024-06-01 00:00:00");
    PickyPanel panel(&store);
    ASSERT_NO_THROW(panel.refresh());
    ASSERT_EQ(panel.table->rowCount(), 2);
    EXPECT_EQ(cell(panel, 0, 0), "damaged");
    EXPECT_TRUE(panel.table->item(0, 0)->toolTip().contains("n_blades"));
    EXPECT_EQ(cell(panel, 1, 0), "good");
    EXPECT_EQ(cell(panel, 1, 1), "01-01 00:00");
    EXPECT_EQ(panel.selected_row(), damaged);
    EXPECT_TRUE(panel.detail->toPlainText().contains("n_blades"));
    EXPECT_TRUE(panel.btn_delete->isEnabled());

    ASSERT_NO_THROW(panel.table->selectRow(1));
    EXPECT_EQ(panel.detail->toPlainText(), "#1  good");
    EXPECT_EQ(panel.note_edit->text(), "a note");
    ASSERT_NO_THROW(panel.table->selectRow(0));
    EXPECT_TRUE(panel.detail->toPlainText().contains("n_blades"));
    EXPECT_EQ(store.entries.size(), 2u);

    panel.scripted.answers = {QMessageBox::Yes};
    panel.delete_selected();
    EXPECT_EQ(store.entries.size(), 1u);
    EXPECT_EQ(cell(panel, 0, 0), "good");
}

namespace {

// A panel that runs out of memory on the row "huge" (its cells and its own
// selection handling) and on every save.
class OutOfMemoryPanel : public TestPanel {
public:
    using TestPanel::TestPanel;
    QStringList row_cells(const sqlite::Row& row) const override {
        check(row);
        return LibraryPanelBase::row_cells(row);
    }
    int64_t save_current(const QString&, const QString&) override { throw std::bad_alloc(); }

protected:
    void _on_selection() override {
        LibraryPanelBase::_on_selection();
        if (const auto id = selected_row()) {
            if (const auto row = db->get(*id)) check(*row);
        }
    }

private:
    static void check(const sqlite::Row& row) {
        if (row.text("name") == "huge") throw std::bad_alloc();
    }
};

}  // namespace

// A failed allocation is told in the user's words wherever the panel shows a
// caught failure, never as the library's "std::bad_alloc": the warning of a
// write (in either language), a row's and a selection's reason, and the
// problem of a store that could not be opened.
TEST(LibraryPanel, AFailedAllocationIsToldInTheUsersWords) {
    const std::string out_of_memory = "メモリが足りません";
    MemoryStore store;
    const int64_t kept = store.add("kept", "", "2024-01-01 00:00:00");
    OutOfMemoryPanel panel(&store);
    QObject target;
    panel.target = &target;
    panel.refresh(kept);
    const auto no_memory = [] { throw std::bad_alloc(); };
    store.during_export = no_memory;
    store.during_vacuum = no_memory;
    const struct {
        const char* action;
        std::function<void()> run;
        const char* title;
    } writes[] = {
        {"save as", [&] { panel.scripted.texts = {QStringLiteral("new")}; panel.save_as(); }, "保存に失敗しました"},
        {"overwrite", [&] { panel.overwrite_selected(); }, "保存に失敗しました"},
        {"export",
         [&] {
             panel.scripted.paths = {QStringLiteral("/tmp/copy.db")};
             panel.export_db();
         },
         "書き出しに失敗しました"},
        {"vacuum", [&] { panel.vacuum_db(); }, "VACUUMに失敗しました"},
    };
    for (const auto& c : writes) {
        for (const char* language : {"ja", "en"}) {
            SCOPED_TRACE(std::string(c.action) + " in " + language);
            panel.scripted.shown.clear();
            panel.scripted.answers = {QMessageBox::Yes};
            set_current_language(language);
            c.run();
            const QString shown = panel.scripted.shown.isEmpty() ? QString() : panel.scripted.shown.back();
            const QString warning = LanguageManager::compose(shown.section('|', 1));  // as the box shows it
            set_current_language("ja");
            EXPECT_EQ(shown.section('|', 0, 0).toStdString(), c.title);
            EXPECT_EQ(warning.toStdString(), std::string(language) == "ja" ? out_of_memory : "Out of memory");
        }
    }
    EXPECT_EQ(store.entries.size(), 1u);

    const int64_t huge = store.add("huge", "", "2024-06-01 00:00:00");
    ASSERT_NO_THROW(panel.refresh(huge));
    ASSERT_EQ(cell(panel, 0, 0), "huge");
    EXPECT_EQ(panel.table->item(0, 0)->toolTip().toStdString(), out_of_memory);
    EXPECT_EQ(panel.selected_row(), huge);
    EXPECT_EQ(panel.detail->toPlainText().toStdString(), out_of_memory);

    const QString problem = store_problem_text("/tmp/propeller.db", std::bad_alloc());
    EXPECT_TRUE(problem.endsWith(QString::fromStdString(out_of_memory))) << problem.toStdString();
}

TEST(LibraryPanel, LoadingNeedsATargetAndARowTheStoreStillHas) {
    MemoryStore store;
    store.add("one");
    TestPanel panel(&store);
    QTest::mouseDClick(panel.table->viewport(), Qt::LeftButton, {}, panel.table->visualItemRect(panel.table->item(0, 0)).center());
    EXPECT_TRUE(panel.loaded.isEmpty());
    QObject target;
    panel.target = &target;
    panel.refresh();
    panel.load_selected();
    EXPECT_EQ(panel.loaded, QStringList{"one"});

    store.entries.clear();  // deleted elsewhere; the list still shows it
    panel.load_selected();
    EXPECT_EQ(panel.loaded.size(), 1);
}

// The host asks before a row replaces a target with unsaved edits; the user
// may store them first over that very row: the load then brings what the
// store holds, not the row as it was read before the question.
TEST(LibraryPanel, ALoadAfterTheQuestionBringsTheRowAsStoredThen) {
    MemoryStore store;
    store.add("one", "as it was");
    TestPanel panel(&store);
    QObject target;
    panel.target = &target;
    panel.refresh();
    int asked = 0;
    panel.replace_callback = [&] {
        ++asked;
        return false;  // Cancel: the target keeps its edits
    };
    panel.load_selected();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(panel.loaded.isEmpty());

    panel.replace_callback = [&] {
        // Save: the edits go over the row about to be loaded.
        panel.note_edit->setText("the edits");
        panel.scripted.texts = {QStringLiteral("one")};
        panel.scripted.answers = {QMessageBox::Yes};
        panel.save_as();
        return true;
    };
    panel.load_selected();
    EXPECT_EQ(panel.loaded, QStringList{"one"});
    EXPECT_EQ(panel.loaded_notes, QStringList{"the edits"});
}

// Stored first under a new name, the edits' row came first in the list and
// stayed selected after the load: the list, the dimensions and the note
// described that row while the target held the row loaded, and the next
// overwrite went to the edits' row. The loaded row is selected again.
TEST(LibraryPanel, ALoadAfterTheEditsWereStoredUnderANewNameSelectsTheRowLoaded) {
    MemoryStore store;
    const int64_t wanted = store.add("wanted", "its note", "2020-01-01 00:00:00");
    store.add("newest", "", "2021-01-01 00:00:00");
    TestPanel panel(&store);
    QObject target;
    panel.target = &target;
    panel.refresh(wanted);
    panel.replace_callback = [&] {
        panel.scripted.texts = {QStringLiteral("my edits")};
        panel.save_as();
        return true;
    };
    panel.load_selected();
    ASSERT_EQ(panel.loaded, QStringList{"wanted"});
    ASSERT_TRUE(store.find("my edits"));
    EXPECT_EQ(panel.selected_row(), wanted);
    EXPECT_EQ(panel.detail->toPlainText().toStdString(), "#" + std::to_string(wanted) + "  wanted");
    EXPECT_EQ(panel.note_edit->text().toStdString(), "its note");
    EXPECT_FALSE(panel.holds_unstored_note());
    EXPECT_TRUE(panel.scripted.shown.filter("変更の確認").isEmpty()) << panel.scripted.shown.join('\n').toStdString();
}

TEST(LibraryPanel, SaveAsTrimsTheNameAndAsksBeforeReplacingARow) {
    MemoryStore store;
    store.add("taken", "", "2020-01-01 00:00:00");
    TestPanel panel(&store);
    panel.save_as();  // no target: no dialog
    EXPECT_TRUE(panel.scripted.shown.isEmpty());

    QObject target;
    panel.target = &target;
    panel.refresh();
    panel.scripted.texts = {QStringLiteral("　 \t"), std::nullopt};
    panel.save_as();
    panel.save_as();
    EXPECT_EQ(store.entries.size(), 1u);
    EXPECT_TRUE(panel.messages.isEmpty());
    EXPECT_EQ(panel.scripted.shown.first(), "データベースに保存|名称:|無題");

    panel.note_edit->setText("  the note ");
    panel.scripted.texts = {QStringLiteral("  fresh  ")};
    panel.save_as();
    EXPECT_EQ(store.entries.back().name, "fresh");
    EXPECT_EQ(store.entries.back().note, "the note");
    EXPECT_EQ(panel.selected_row(), store.entries.back().id);
    EXPECT_EQ(panel.messages.back(), "「fresh」を保存しました");

    panel.scripted.texts = {QStringLiteral("taken")};
    panel.save_as();  // answered No
    EXPECT_EQ(store.entries.front().updated_at, "2020-01-01 00:00:00");
    EXPECT_EQ(LanguageManager::compose(panel.scripted.shown.back()), "上書きの確認|「taken」は既にあります。上書きしますか?");
    panel.scripted.texts = {QStringLiteral("taken")};
    panel.scripted.answers = {QMessageBox::Yes};
    panel.save_as();
    EXPECT_EQ(store.entries.front().updated_at, "2031-01-01 00:00:00");
    EXPECT_EQ(panel.messages.back(), "「taken」を保存しました");
}

// The note field shows the selected row's note. Saved under another name
// (the question at quitting saves so, with the first row selected unasked),
// that note stays with its row: the row written keeps its own note, none
// when it is new. A note the user typed or cleared goes with the save.
TEST(LibraryPanel, SaveAsTakesTheShownNoteOnlyWhenTheUserTypedIt) {
    struct Case {
        std::optional<QString> typed;
        QString name;
        std::string stored;
    };
    const Case cases[] = {
        {std::nullopt, "mywing", ""},
        {std::nullopt, "other", "their note"},
        {std::nullopt, "builtin", "(cannot be deleted)"},
        {QStringLiteral(" mine "), "mywing", "mine"},
        {QString(), "other", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString() + (c.typed ? " typed [" + c.typed->toStdString() + "]" : " untouched"));
        MemoryStore store;
        store.add("other", "their note", "2024-01-01 00:00:00");
        const int64_t builtin = store.add("builtin", "(cannot be deleted)", "2024-06-01 00:00:00");
        TestPanel panel(&store);
        QObject target;
        panel.target = &target;
        panel.refresh();
        ASSERT_EQ(panel.selected_row(), builtin);
        ASSERT_EQ(panel.note_edit->text(), "(cannot be deleted)");
        if (c.typed) panel.note_edit->setText(*c.typed);
        panel.scripted.texts = {c.name};
        panel.scripted.answers = {QMessageBox::Yes};
        panel.save_as();
        ASSERT_TRUE(store.find(c.name.toStdString()));
        EXPECT_EQ(store.find(c.name.toStdString())->text("note"), c.stored);
        if (c.name != "builtin") {
            EXPECT_EQ(store.get(builtin)->text("note"), "(cannot be deleted)");
        }
    }
}

// A store that could not be opened: its buttons are off, but a save asked
// for from a menu or from the question at closing must say why nothing was
// stored, in either language, the store's path as typed; never nothing.
TEST(LibraryPanel, ASaveWithoutAStoreSaysWhyInEitherLanguage) {
    const std::filesystem::path folder = "/tmp/翼データ/BrisaneCalvet";
    set_store_folder(folder);
    const QString path = QString::fromStdString((folder / "propeller.db").string());
    const QString reason = store_problem_text(folder / "propeller.db", std::runtime_error("unable to open database file"));
    MemoryStore store;
    TestPanel panel(&store);
    QObject target;
    panel.target = &target;
    panel.db = nullptr;
    panel.show_problem(reason);
    for (const char* language : {"ja", "en"}) {
        SCOPED_TRACE(language);
        set_current_language(language);
        panel.scripted.shown.clear();
        panel.scripted.texts = {QStringLiteral("new")};
        panel.save_as();
        ASSERT_EQ(panel.scripted.shown.size(), 1);  // a box, and no name asked
        EXPECT_EQ(panel.scripted.shown[0].section('|', 0, 0), "保存できません");
        const QString shown = LanguageManager::compose(panel.scripted.shown[0].section('|', 1));  // as the box shows it
        set_current_language("ja");
        EXPECT_TRUE(shown.contains(path)) << shown.toStdString();
        if (QLatin1String(language) == QLatin1String("ja")) {
            EXPECT_TRUE(shown.endsWith(reason)) << shown.toStdString();
        } else {
            EXPECT_TRUE(shown.contains("unable to open database file")) << shown.toStdString();
            EXPECT_FALSE(contains_japanese(QString(shown).remove(path).toStdString())) << shown.toStdString();
        }
    }
    EXPECT_TRUE(panel.messages.isEmpty());
    EXPECT_EQ(store.entries.size(), 0u);
    set_store_folder({});
}

TEST(LibraryPanel, EnglishStatusLinesKeepTheStoredNamesAndPathsAsTyped) {
    // A Japanese name or path in a dock's line must not go through the
    // phrase table: the fixed wording is English, the user's words stay.
    set_current_language("en");
    MemoryStore store;
    TestPanel panel(&store);
    QObject target;
    panel.target = &target;
    panel.refresh();
    const QString name = QStringLiteral("試作機"), path = QStringLiteral("/tmp/翼データ/機体.db");
    panel.scripted.texts = {name};
    panel.save_as();
    panel.scripted.answers = {QMessageBox::Yes};
    panel.overwrite_selected();
    panel.scripted.paths = {path};
    panel.export_db();
    store.protected_names = {name.toStdString()};
    panel.delete_selected();  // refused in a box
    const QString refused = LanguageManager::compose(panel.scripted.shown.back());  // as the box shows it
    store.protected_names.clear();
    panel.scripted.answers = {QMessageBox::Yes};
    panel.delete_selected();
    set_current_language("ja");
    // The table's own wording of the refusal, the name in its place.
    const QString reference = QString::fromStdString(english_form("「%1」は組み込みの既定機体なので削除できません。"));
    ASSERT_FALSE(contains_japanese(reference.toStdString())) << reference.toStdString();
    EXPECT_EQ(refused.section('|', 1), QString(reference).arg(name));
    ASSERT_EQ(panel.messages.size(), 4);
    for (int i = 0; i < panel.messages.size(); ++i) {
        const QString& line = panel.messages[i];
        const QString& user = i == 2 ? path : name;
        const qsizetype at = line.indexOf(user);
        ASSERT_GE(at, 0) << line.toStdString();
        const QString rest = line.left(at) + line.mid(at + user.size());
        EXPECT_FALSE(contains_japanese(rest.toStdString())) << line.toStdString();
    }
}

TEST(LibraryPanel, EnglishFailureWarningsKeepTheChosenPathAsTyped) {
    MemoryStore store;
    TestPanel panel(&store);
    const QString path = QStringLiteral("/tmp/翼データ/機体.db");
    // The store's own file, and another store the application uses.
    for (const char* refusal : {" はこのデータベースのファイルそのものです。",
                                " はこのアプリケーションが使っているデータベースです。別のファイルを選んでください。"}) {
        store.fail_export = "書き出し先 " + path.toStdString() + refusal;
        set_current_language("en");
        panel.scripted.paths = {path};
        panel.export_db();
        const QString warning = LanguageManager::compose(panel.scripted.shown.back().section('|', 1));
        set_current_language("ja");
        EXPECT_TRUE(warning.contains(path)) << warning.toStdString();
        EXPECT_FALSE(contains_japanese(QString(warning).remove(path).toStdString())) << warning.toStdString();
    }
}

// In English the save-as dialog proposes the program's own names (the
// default airframes' labels) in English, and a label the user typed as typed:
// translated, "試作機" came up as "Detailsaircraft", and OK stored a new row
// under that instead of the row of the user's name.
TEST(LibraryPanel, EnglishSaveAsProposesTheUsersLabelAsTyped) {
    set_current_language("en");
    MemoryStore store;
    TestPanel panel(&store);
    QObject target;
    panel.target = &target;
    panel.refresh();
    const struct {
        const char* proposed;
        std::string shown;
    } cases[] = {
        {"試作機", "試作機"},
        {"練習機2号", "練習機2号"},
        {"グライダー", english_form("グライダー")},
        {"", english_form("無題")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.proposed);
        panel.proposed = QString::fromUtf8(c.proposed);
        panel.save_as();  // cancelled
        EXPECT_EQ(panel.scripted.shown.back().section('|', 2).toStdString(), c.shown);
    }
    EXPECT_FALSE(contains_japanese(english_form("グライダー")));
    set_current_language("ja");
}

TEST(LibraryPanel, EnglishQuestionsKeepTheStoredNamesAsTyped) {
    // Every question that quotes a stored name, as its box shows it: the
    // fixed wording in English, the name byte for byte.
    set_current_language("en");
    MemoryStore store;
    const QString name = QStringLiteral("試作機");
    const int64_t id = store.add(name.toStdString(), "", "2024-01-01 00:00:00");
    store.files["other.db"] = {{1, name.toStdString(), "", ""}};
    TestPanel panel(&store);
    QObject target;
    panel.target = &target;
    panel.refresh(id);
    panel.scripted.texts = {name};
    panel.save_as();  // the name is taken: answered No
    panel.overwrite_selected();
    panel.delete_selected();
    panel.scripted.paths = {"other.db"};
    panel.import_db();  // a row of the same name: cancelled
    // The name asked for, three questions, the file chosen, one question.
    const QStringList& shown = panel.scripted.shown;
    ASSERT_EQ(shown.size(), 6) << shown.join("\n#").toStdString();
    QStringList asked;
    for (int i : {1, 2, 3, 5}) asked << LanguageManager::compose(shown[i].section('|', 1));
    set_current_language("ja");
    const char* templates[] = {"「%1」は既にあります。上書きしますか?", "「%1」に、いまの内容を上書きしますか?",
                               "「%1」を削除しますか?\n(この操作は元に戻せません)"};
    for (int i = 0; i < 3; ++i) {
        const QString reference = QString::fromStdString(english_form(templates[i]));
        ASSERT_FALSE(contains_japanese(reference.toStdString())) << reference.toStdString();
        EXPECT_EQ(asked[i], QString(reference).arg(name));
    }
    ASSERT_TRUE(asked[3].contains(name)) << asked[3].toStdString();
    EXPECT_FALSE(contains_japanese(QString(asked[3]).remove(name).toStdString())) << asked[3].toStdString();
}

// A name the program gave a row is listed in the language on screen. Typed
// as the English list shows it, it found no row: the save asked nothing and
// added a second row that the list showed under the same name as the
// first. It is that row's name, as the Japanese name is in Japanese.
TEST(LibraryPanel, ABuiltInNameTypedAsTheListShowsItIsThatRows) {
    set_current_language("en");
    MemoryStore store;
    const std::string seed = "標準グライダー (既定)";
    const int64_t seeded = store.add(seed, "", "2024-01-01 00:00:00");
    TestPanel panel(&store);
    QObject target;
    panel.target = &target;
    panel.refresh();
    const QString shown = QString::fromStdString(english_form(seed));
    ASSERT_NE(shown.toStdString(), seed);
    ASSERT_EQ(LanguageManager::compose(LanguageManager::user_part(QString::fromStdString(seed))), shown);

    panel.scripted.texts = {QStringLiteral("  ") + shown};
    panel.save_as();  // answered No
    ASSERT_EQ(panel.scripted.shown.size(), 2) << panel.scripted.shown.join("\n#").toStdString();
    EXPECT_EQ(LanguageManager::compose(panel.scripted.shown[1].section('|', 0, 0)).toStdString(),
              english_form("上書きの確認"));
    EXPECT_EQ(LanguageManager::compose(panel.scripted.shown[1].section('|', 1)).trimmed().toStdString(),
              QString::fromStdString(english_form("「%1」は既にあります。上書きしますか?")).arg(shown).trimmed().toStdString());
    EXPECT_EQ(store.entries.size(), 1u);

    panel.scripted.texts = {shown};
    panel.scripted.answers = {QMessageBox::Yes};
    panel.save_as();
    ASSERT_EQ(store.entries.size(), 1u);
    EXPECT_EQ(store.entries[0].name, seed);
    EXPECT_EQ(store.entries[0].updated_at, "2031-01-01 00:00:00");
    EXPECT_EQ(panel.selected_row(), seeded);
    EXPECT_EQ(panel.messages.back().trimmed().toStdString(),
              QString::fromStdString(english_form("「%1」を保存しました")).arg(shown).trimmed().toStdString());

    // A name the user typed in English is the user's own, as typed.
    panel.scripted.texts = {QStringLiteral("Standard glider (mine)")};
    panel.save_as();
    EXPECT_EQ(store.entries.size(), 2u);
    EXPECT_EQ(store.entries.back().name, "Standard glider (mine)");
    set_current_language("ja");
}

TEST(LibraryPanel, OverwriteAndDeleteOfBuiltInRows) {
    MemoryStore store;
    const int64_t builtin = store.add("builtin", "keep", "2024-01-01 00:00:00");
    TestPanel panel(&store);
    QObject target;
    panel.target = &target;
    panel.refresh(builtin);

    panel.note_edit->clear();
    panel.scripted.answers = {QMessageBox::Yes};
    panel.overwrite_selected();
    EXPECT_EQ(store.entries[0].note, "");
    EXPECT_EQ(panel.messages.back(), "「builtin」を上書きしました");

    panel.scripted.shown.clear();
    panel.delete_selected();
    ASSERT_EQ(panel.scripted.shown.size(), 1);
    EXPECT_EQ(LanguageManager::compose(panel.scripted.shown[0]), "削除できません|「builtin」は組み込みの既定機体なので削除できません。");
    EXPECT_EQ(store.entries.size(), 1u);

    // A store that refuses without saying so beforehand: asked first, then told.
    store.protected_names.clear();
    store.refuse_deletes = true;
    panel.scripted.shown.clear();
    panel.scripted.answers = {QMessageBox::Yes};
    panel.delete_selected();
    ASSERT_EQ(panel.scripted.shown.size(), 2);
    EXPECT_EQ(LanguageManager::compose(panel.scripted.shown[0]), "削除の確認|「builtin」を削除しますか?\n(この操作は元に戻せません)");
    EXPECT_TRUE(panel.scripted.shown[1].startsWith("削除できません|"));

    store.refuse_deletes = false;
    panel.scripted.answers = {QMessageBox::Yes};
    panel.delete_selected();
    EXPECT_TRUE(store.entries.empty());
    EXPECT_EQ(panel.messages.back(), "「builtin」を削除しました");
    EXPECT_EQ(panel.table->rowCount(), 0);
}

// A save, an overwrite or a delete that the store refuses is shown as a
// failure with the store's reason, never as done: the rows stay as they were
// and the note typed for the row stays in its box.
TEST(LibraryPanel, AWriteTheStoreRefusesIsReportedAndChangesNothing) {
    MemoryStore store;
    const int64_t id = store.add("kept", "old note", "2024-01-01 00:00:00");
    TestPanel panel(&store);
    QObject target;
    panel.target = &target;
    panel.refresh(id);
    panel.note_edit->setText("typed");
    panel.fail_save = "database is locked";
    store.fail_delete = "disk I/O error";

    const struct {
        const char* action;
        std::function<void()> run;
        std::deque<std::optional<QString>> texts;
        const char* title;
        const char* reason;
    } cases[] = {
        {"save as", [&] { panel.save_as(); }, {QStringLiteral("new")}, "保存に失敗しました", "database is locked"},
        {"overwrite", [&] { panel.overwrite_selected(); }, {}, "保存に失敗しました", "database is locked"},
        {"delete", [&] { panel.delete_selected(); }, {}, "削除に失敗しました", "disk I/O error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        panel.scripted.shown.clear();
        panel.scripted.texts = c.texts;
        panel.scripted.answers = {QMessageBox::Yes};
        c.run();
        ASSERT_FALSE(panel.scripted.shown.isEmpty());
        EXPECT_EQ(LanguageManager::compose(panel.scripted.shown.back()), QString::fromUtf8(c.title) + "|" + c.reason);
        EXPECT_TRUE(panel.messages.isEmpty()) << panel.messages.join(" / ").toStdString();
        ASSERT_EQ(store.entries.size(), 1u);
        EXPECT_EQ(store.entries[0].note, "old note");
        EXPECT_EQ(panel.table->rowCount(), 1);
        EXPECT_EQ(panel.note_edit->text(), "typed");
    }
}

// A write that was made, whose list then cannot be read back, is told as
// made: never as a failed save or deletion, which would have the user do it
// again. The host hears that the target is stored.
TEST(LibraryPanel, AWriteWhoseListCannotBeReadBackIsNotReportedAsFailed) {
    MemoryStore store;
    const int64_t id = store.add("kept", "old note", "2024-01-01 00:00:00");
    const struct {
        const char* action;
        std::function<void(TestPanel&)> run;
        std::deque<std::optional<QString>> texts;
        const char* title;
        bool stored;
    } cases[] = {
        {"save as", [](TestPanel& p) { p.save_as(); }, {QStringLiteral("new")}, "保存しましたが、一覧を更新できませんでした", true},
        {"overwrite", [](TestPanel& p) { p.overwrite_selected(); }, {}, "上書きしましたが、一覧を更新できませんでした", true},
        {"delete", [](TestPanel& p) { p.delete_selected(); }, {}, "削除しましたが、一覧を更新できませんでした", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        store.fail_list.clear();
        TestPanel panel(&store);
        QObject target;
        panel.target = &target;
        panel.refresh(id);
        int stored = 0;
        panel.stored_callback = [&stored] { ++stored; };
        const size_t rows_before = store.entries.size();
        panel.scripted.texts = c.texts;
        panel.scripted.answers = {QMessageBox::Yes};
        store.fail_list = "database disk image is malformed";
        c.run(panel);
        ASSERT_FALSE(panel.scripted.shown.isEmpty());
        EXPECT_EQ(LanguageManager::compose(panel.scripted.shown.back()),
                  QString::fromUtf8(c.title) + "|database disk image is malformed");
        EXPECT_EQ(stored, c.stored ? 1 : 0);
        EXPECT_TRUE(panel.messages.isEmpty()) << panel.messages.join(" / ").toStdString();
        EXPECT_EQ(store.entries.size(), std::string(c.action) == "save as" ? rows_before + 1
                                        : std::string(c.action) == "delete" ? rows_before - 1
                                                                             : rows_before);
    }
}

// An import that was made, whose list then cannot be read back, is told as
// made (the failure escaped the panel, with neither its own words nor the
// rows left out); the rows it could not take are still listed.
TEST(LibraryPanel, AnImportWhoseListCannotBeReadBackIsToldAsMade) {
    MemoryStore store;
    store.add("mine", "", "2024-01-01 00:00:00");
    store.files["other.db"] = {{1, "extra", "", ""}};
    store.problems = {"「bad」: ブレード数 0 は 1〜12 の範囲にありません"};
    TestPanel panel(&store);
    panel.scripted.paths = {"other.db"};
    store.fail_list = "database is locked";
    ASSERT_NO_THROW(panel.import_db());
    EXPECT_TRUE(store.find("extra").has_value());
    ASSERT_GE(panel.scripted.shown.size(), 2);
    EXPECT_EQ(LanguageManager::compose(panel.scripted.shown[panel.scripted.shown.size() - 2]),
              "取り込みましたが、一覧を更新できませんでした|database is locked");
    EXPECT_TRUE(panel.scripted.shown.back().startsWith("取り込めなかった行があります|"));
    EXPECT_TRUE(panel.messages.isEmpty()) << panel.messages.join(" / ").toStdString();
}

TEST(LibraryPanel, ImportAsksAboutTakenNamesAndReportsUnusableRows) {
    MemoryStore store;
    store.add("shared", "mine", "2024-01-01 00:00:00");
    store.files["other.db"] = {{1, "shared", "theirs", ""}, {2, "extra", "", ""}};
    store.files["empty.db"] = {};
    TestPanel panel(&store);

    panel.scripted.paths = {"notes.txt"};
    panel.import_db();
    EXPECT_EQ(panel.scripted.shown.back(), "取り込みに失敗しました|file is not a database");
    EXPECT_TRUE(panel.messages.isEmpty());

    panel.scripted.paths = {"other.db"};
    panel.scripted.answers = {QMessageBox::Cancel};
    panel.import_db();
    EXPECT_EQ(store.entries.size(), 1u);

    panel.scripted.paths = {"other.db"};
    panel.scripted.answers = {QMessageBox::No};
    panel.import_db();
    EXPECT_EQ(store.find("shared")->text("note"), "mine");
    EXPECT_TRUE(store.find("extra").has_value());
    EXPECT_EQ(panel.messages.back(), "1 件を取り込みました (other.db)");

    panel.scripted.paths = {"other.db"};
    panel.scripted.answers = {QMessageBox::Yes};
    store.problems = {"「bad」: ブレード数 0 は 1〜12 の範囲にありません"};
    panel.import_db();
    EXPECT_EQ(store.find("shared")->text("note"), "theirs");
    EXPECT_EQ(panel.messages.back(), "2 件を取り込みました (other.db)");
    EXPECT_TRUE(panel.scripted.shown.back().startsWith("取り込めなかった行があります|"));
    EXPECT_TRUE(panel.scripted.shown.back().contains("「bad」"));

    store.problems.clear();
    panel.scripted.paths = {"empty.db"};
    panel.import_db();
    EXPECT_EQ(panel.messages.back(), "0 件を取り込みました (empty.db)");
}

// Rows taken in from another file are listed first; the row the user chose
// stays selected with the note typed for it, so that the next overwrite
// stores that note over that row and no other.
TEST(LibraryPanel, AnImportKeepsTheChosenRowAndTheNoteTypedForIt) {
    MemoryStore store;
    const int64_t mine = store.add("mine", "stored", "2024-01-01 00:00:00");
    const int64_t other = store.add("other", "their note", "2024-06-01 00:00:00");
    store.files["other.db"] = {{1, "extra", "", ""}};
    TestPanel panel(&store);
    QObject target;
    panel.target = &target;
    panel.refresh(mine);
    ASSERT_EQ(panel.note_edit->text(), "stored");
    panel.note_edit->setText("改行なし \"引用\" note");

    panel.scripted.paths = {"other.db"};
    panel.import_db();
    ASSERT_EQ(cell(panel, 0, 0), "extra");
    EXPECT_EQ(panel.selected_row(), mine);
    EXPECT_EQ(panel.note_edit->text(), "改行なし \"引用\" note");

    panel.scripted.answers = {QMessageBox::Yes};
    panel.overwrite_selected();
    EXPECT_EQ(store.get(mine)->text("note"), "改行なし \"引用\" note");
    EXPECT_EQ(store.get(other)->text("note"), "their note");
    EXPECT_EQ(store.find("extra")->text("note"), "");

    // Choosing another row shows that row's own note.
    panel.table->selectRow(panel.table->rowCount() - 1);
    EXPECT_EQ(panel.selected_row(), other);
    EXPECT_EQ(panel.note_edit->text(), "their note");
}

// A note typed for a row and not yet stored goes only when the user agrees:
// a refresh of the list keeps its row selected with it, choosing another row
// asks first, and No keeps the row and the note.
TEST(LibraryPanel, ANoteTypedAndNotStoredIsDroppedOnlyWhenTheUserAgrees) {
    MemoryStore store;
    // Listed newest first: the note is typed for the second row.
    const int64_t typed_for = store.add("older", "one", "2024-01-01 00:00:00");
    const int64_t other = store.add("newer", "two", "2024-06-01 00:00:00");
    TestPanel panel(&store);
    const auto row_of = [&panel](int64_t id) {
        for (int r = 0; r < panel.table->rowCount(); ++r) {
            if (panel.table->item(r, 0)->data(Qt::UserRole).toLongLong() == id) return r;
        }
        return -1;
    };
    panel.table->selectRow(row_of(typed_for));
    panel.note_edit->setText("typed");
    panel.refresh();
    EXPECT_EQ(panel.selected_row(), typed_for);
    EXPECT_EQ(panel.note_edit->text(), "typed");
    EXPECT_TRUE(panel.scripted.shown.isEmpty());

    const QString question = "変更の確認|入力したメモは保存されていません。メモを破棄して別の行を選びますか?";
    panel.scripted.answers = {QMessageBox::No};
    panel.table->selectRow(row_of(other));
    EXPECT_EQ(panel.scripted.shown, QStringList{question});
    EXPECT_EQ(panel.selected_row(), typed_for);
    EXPECT_EQ(panel.note_edit->text(), "typed");

    panel.scripted.answers = {QMessageBox::Yes};
    panel.table->selectRow(row_of(other));
    EXPECT_EQ(panel.scripted.shown, (QStringList{question, question}));
    EXPECT_EQ(panel.selected_row(), other);
    EXPECT_EQ(panel.note_edit->text(), "two");
    EXPECT_EQ(store.get(typed_for)->text("note"), "one");

    // A row shown with its own note changes unasked.
    panel.table->selectRow(row_of(typed_for));
    EXPECT_EQ(panel.scripted.shown.size(), 2);
    EXPECT_EQ(panel.note_edit->text(), "one");
}

// One panel lists the store of either kind of aircraft: a note typed for a
// row and not stored waits while the other store is listed, and comes back
// on its row when its own store is listed again (held as unstored all the
// while); a note for a row gone from its store is not kept.
TEST(LibraryPanel, ANoteTypedForARowOfAnotherStoreWaitsForIt) {
    MemoryStore first, second;
    const int64_t typed_for = first.add("older", "one", "2024-01-01 00:00:00");
    first.add("newer", "two", "2024-06-01 00:00:00");
    second.add("hpa", "three", "2024-01-01 00:00:00");
    TestPanel panel(&first);
    EXPECT_FALSE(panel.holds_unstored_note());
    panel.refresh(typed_for);
    panel.note_edit->setText("typed");
    EXPECT_TRUE(panel.holds_unstored_note());

    panel.db = &second;
    panel.refresh();
    EXPECT_EQ(panel.note_edit->text(), "three");
    EXPECT_TRUE(panel.holds_unstored_note());
    panel.db = &first;
    panel.refresh();
    EXPECT_EQ(panel.selected_row(), typed_for);
    EXPECT_EQ(panel.note_edit->text(), "typed");
    EXPECT_TRUE(panel.holds_unstored_note());
    EXPECT_TRUE(panel.scripted.shown.isEmpty()) << panel.scripted.shown.join('|').toStdString();

    // Stored: nothing is held any more.
    QObject target;
    panel.target = &target;
    panel.scripted.answers = {QMessageBox::Yes};
    panel.overwrite_selected();
    EXPECT_FALSE(panel.holds_unstored_note());

    panel.refresh(typed_for);
    panel.note_edit->setText("typed again");
    panel.db = &second;
    panel.refresh();
    first.entries.erase(std::remove_if(first.entries.begin(), first.entries.end(),
                                       [&](const MemoryStore::Entry& e) { return e.id == typed_for; }),
                        first.entries.end());
    panel.db = &first;
    panel.refresh();
    EXPECT_EQ(panel.note_edit->text(), "two");
    EXPECT_FALSE(panel.holds_unstored_note());
}

// A note typed with blanks around it is stored trimmed; once stored it is no
// longer the user's unsaved note, whichever save stored it.
TEST(LibraryPanel, ANoteStoredTrimmedIsNotAskedAboutAsUnsaved) {
    const std::vector<std::function<void(TestPanel&)>> saves{
        [](TestPanel& p) {
            p.scripted.answers = {QMessageBox::Yes};
            p.overwrite_selected();
        },
        [](TestPanel& p) {
            p.scripted.texts = {QStringLiteral("typed for")};
            p.scripted.answers = {QMessageBox::Yes};
            p.save_as();
        },
    };
    for (size_t i = 0; i < saves.size(); ++i) {
        SCOPED_TRACE(i);
        MemoryStore store;
        const int64_t typed_for = store.add("typed for", "one", "2024-06-01 00:00:00");
        store.add("other", "two", "2024-01-01 00:00:00");
        TestPanel panel(&store);
        QObject target;
        panel.target = &target;
        panel.refresh(typed_for);
        panel.note_edit->setText(QStringLiteral("\u3000 the note "));
        saves[i](panel);
        EXPECT_EQ(store.get(typed_for)->text("note"), "the note");
        EXPECT_EQ(panel.note_edit->text(), "the note");
        panel.scripted.shown.clear();
        panel.table->selectRow(1);
        EXPECT_TRUE(panel.scripted.shown.isEmpty()) << panel.scripted.shown.join('|').toStdString();
        EXPECT_EQ(panel.note_edit->text(), "two");
    }
}

namespace {

// Runs `act` while `hold` (a store's hook inside the work it is asked for)
// keeps that work waiting until the busy dialog has been seen, or for the
// limit of a wait when the work would block the GUI thread; the dialog's
// text, empty when none came up. The hook is cleared afterwards.
QString busy_label_while(std::function<void()>& hold, const std::function<void()>& act) {
    std::mutex m;
    std::condition_variable cv;
    bool seen = false;
    QString label;
    hold = [&] {
        std::unique_lock lock(m);
        cv.wait_for(lock, halvane::testing::EVENTUAL, [&] { return seen; });
    };
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* busy = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        if (!busy || !busy->isVisible()) return;
        label = busy->labelText();
        std::lock_guard lock(m);
        seen = true;
        cv.notify_all();
    });
    watch.start(5);
    act();
    watch.stop();
    hold = nullptr;
    return label;
}

}  // namespace

TEST(LibraryPanel, ExportAndVacuumReportWhatHappened) {
    MemoryStore store;
    TestPanel panel(&store);
    panel.export_db();  // cancelled
    EXPECT_TRUE(panel.messages.isEmpty());
    EXPECT_EQ(panel.scripted.shown.back(),
              "データベースの書き出し|backup.db|SQLite データベース (*.db);;すべてのファイル (*)");
    panel.scripted.paths = {"/tmp/x.db"};
    panel.export_db();
    EXPECT_EQ(panel.messages.back(), "memory.db を書き出しました → /tmp/x.db");
    store.fail_export = "書き出し先 memory.db はこのデータベースのファイルそのものです。";
    panel.scripted.paths = {"memory.db"};
    panel.export_db();
    EXPECT_EQ(LanguageManager::compose(panel.scripted.shown.back()), "書き出しに失敗しました|" + QString::fromStdString(store.fail_export));

    // A copy of a large store takes a second or more: it is written off the
    // GUI thread behind a busy dialog, the windows served meanwhile (the copy
    // holds until the dialog has been seen, or 20 s when it would block the
    // GUI thread).
    {
        store.fail_export.clear();
        panel.scripted.paths = {"/tmp/y.db"};
        const QString busy_label = busy_label_while(store.during_export, [&] { panel.export_db(); });
        EXPECT_NE(store.export_thread, std::this_thread::get_id());
        EXPECT_EQ(busy_label.toStdString(), "データベースファイルを書き出しています…");
        EXPECT_EQ(panel.messages.back(), "memory.db を書き出しました → /tmp/y.db");
        EXPECT_EQ(english_form("データベースファイルを書き出しています…"), "Writing the database file…");
    }

    panel.vacuum_db();  // declined
    EXPECT_EQ(panel.messages.size(), 2);
    // VACUUM takes seconds on a large store: it runs off the GUI thread behind
    // a busy dialog, the windows served meanwhile (the store holds until the
    // dialog has been seen, or 20 s when it would block the GUI thread).
    panel.scripted.answers = {QMessageBox::Yes};
    const QString busy_label = busy_label_while(store.during_vacuum, [&] { panel.vacuum_db(); });
    EXPECT_NE(store.vacuum_thread, std::this_thread::get_id());
    EXPECT_EQ(busy_label, QStringLiteral("データベースファイルを圧縮しています…"));
    EXPECT_EQ(LanguageManager::compose(panel.scripted.shown.back()), "VACUUM完了|memory.db: 5.3 MB → 4.0 MB");
    EXPECT_EQ(panel.messages.back(), "VACUUM完了: memory.db: 5.3 MB → 4.0 MB");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    store.vacuum_offered = false;
    panel.scripted.shown.clear();
    panel.vacuum_db();
    EXPECT_TRUE(panel.scripted.shown.isEmpty());
}

TEST(LibraryPanel, ByteCountsInTheirUnit) {
    const std::vector<std::pair<double, const char*>> cases{
        {0, "0.0 B"},          {512, "512.0 B"},     {1023, "1023.0 B"},         {1024, "1.0 KB"},
        {1536, "1.5 KB"},      {1048575, "1024.0 KB"}, {1048576, "1.0 MB"},    {5550080, "5.3 MB"},
        {1073741824, "1.0 GB"}, {1099511627776.0, "1.0 TB"}, {1125899906842624.0, "1024.0 TB"}};
    for (const auto& [size, text] : cases) EXPECT_EQ(human_bytes(size), text) << size;
}

// ------------------------------------------------------------------- the dock

namespace {

class DockFixture : public ::testing::Test {
protected:
    DockFixture() {
        panel = new TestPanel(&store);
        dock = new CollapsibleDBDock(QStringLiteral("テスト (SQLite)"), panel, QStringLiteral("テスト"), &window);
        window.addDockWidget(Qt::RightDockWidgetArea, dock);
        window.setCentralWidget(new QLabel("centre"));
        window.resize(1000, 600);
        dock->cursor_position = [this] { return cursor; };
        dock->focus_widget = [this] { return focus; };
        dock->modal_widget = [this] { return modal; };
        window.show();
        dock->watch_timer()->setInterval(3600 * 1000);  // the test ticks the watch itself
        QCoreApplication::processEvents();
        away();
    }
    // The cursor `dx` pixels to the left of the dock's left edge.
    void at_left_edge(int dx) { cursor = dock->mapToGlobal(QPoint(-dx, dock->height() / 2)); }
    void away() { cursor = window.mapToGlobal(QPoint(5, 5)); }
    void finish_animation() {
        QVariantAnimation* a = dock->animation();
        if (a->state() == QAbstractAnimation::Running) a->setCurrentTime(a->duration());
        QCoreApplication::processEvents();
    }
    void open_fully() {
        finish_animation();
        CollapsibleDBDockTestAccess::finish_expanding(*dock);
    }
    int ticks_until_folded(int limit = 10) {
        for (int i = 1; i <= limit; ++i) {
            CollapsibleDBDockTestAccess::check_cursor(*dock);
            if (dock->collapsed) return i;
        }
        return -1;
    }

    MemoryStore store;
    QMainWindow window;
    TestPanel* panel = nullptr;
    CollapsibleDBDock* dock = nullptr;
    QPoint cursor;
    QWidget* focus = nullptr;
    QWidget* modal = nullptr;
};

}  // namespace

TEST_F(DockFixture, AnUnpinnedDockFoldsOnTheFourthAwayTickAndRemembersItsWidth) {
    EXPECT_FALSE(dock->collapsed);
    EXPECT_TRUE(dock->watching());
    EXPECT_EQ(dock->minimumWidth(), CollapsibleDBDock::MIN_OPEN_W);
    const int open_width = dock->width();
    EXPECT_EQ(ticks_until_folded(), 4);
    EXPECT_EQ(dock->expanded_w, open_width >= 200 ? open_width : CollapsibleDBDock::DEFAULT_W);
    EXPECT_FALSE(dock->watching());
    EXPECT_TRUE(dock->strip->isVisibleTo(dock));
    EXPECT_FALSE(panel->isVisibleTo(dock));
    finish_animation();
    EXPECT_EQ(dock->width(), CollapsibleDBDock::COLLAPSED_W);
    EXPECT_EQ(dock->maximumWidth(), CollapsibleDBDock::COLLAPSED_W);
}

TEST_F(DockFixture, TheCursorTheFocusAndAModalDialogKeepItOpen) {
    at_left_edge(8);
    EXPECT_TRUE(CollapsibleDBDockTestAccess::cursor_inside(*dock));
    EXPECT_EQ(ticks_until_folded(6), -1);
    at_left_edge(9);
    EXPECT_FALSE(CollapsibleDBDockTestAccess::cursor_inside(*dock));

    focus = panel->note_edit;
    EXPECT_EQ(ticks_until_folded(6), -1);
    focus = nullptr;
    QDialog dialog;
    modal = &dialog;
    EXPECT_EQ(ticks_until_folded(6), -1);
    modal = nullptr;
    CollapsibleDBDockTestAccess::check_cursor(*dock);
    EXPECT_EQ(dock->away_ms(), CollapsibleDBDock::WATCH_MS);
    at_left_edge(0);
    CollapsibleDBDockTestAccess::check_cursor(*dock);
    EXPECT_EQ(dock->away_ms(), 0);
}

TEST_F(DockFixture, HoveringTheStripOpensPressingItPins) {
    dock->collapse();
    finish_animation();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(dock->strip, &enter);
    EXPECT_FALSE(dock->collapsed);
    EXPECT_FALSE(dock->pinned());
    EXPECT_TRUE(dock->expanding());
    EXPECT_EQ(ticks_until_folded(6), -1);  // no fold while opening
    open_fully();
    EXPECT_EQ(dock->away_ms(), 0);
    EXPECT_EQ(ticks_until_folded(), 4);

    finish_animation();
    QTest::mousePress(dock->strip, Qt::LeftButton);
    EXPECT_TRUE(dock->pinned());
    EXPECT_FALSE(dock->collapsed);
    EXPECT_FALSE(dock->watching());
    open_fully();
    EXPECT_EQ(ticks_until_folded(6), -1);

    // The fold button folds a pinned dock; the pin stays, and a reopened
    // pinned dock is not watched.
    panel->collapse_button->click();
    EXPECT_TRUE(dock->collapsed);
    EXPECT_TRUE(dock->pinned());
    finish_animation();
    dock->expand();
    EXPECT_FALSE(dock->watching());
    panel->pin_button->setChecked(false);
    EXPECT_TRUE(dock->watching());
}

TEST_F(DockFixture, TheOpenWidthIsRememberedFromTwoHundredPixels) {
    for (auto [width, remembered] : {std::pair{260, 260}, {200, 200}, {199, 200}}) {
        dock->expand();
        open_fully();
        dock->setFixedWidth(width);
        dock->collapse();
        EXPECT_EQ(dock->expanded_w, remembered) << width;
        finish_animation();
        dock->setMinimumWidth(0);
        dock->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    dock->expand();
    EXPECT_EQ(dock->animation()->endValue().toInt(), 200);
}

TEST_F(DockFixture, DraggingTheBorderToOneHundredFiftyPixelsFolds) {
    open_fully();
    dock->setMinimumWidth(0);
    dock->resize(151, dock->height());
    EXPECT_FALSE(dock->collapsed);
    dock->resize(150, dock->height());
    EXPECT_TRUE(dock->collapsed);
    EXPECT_EQ(dock->expanded_w, CollapsibleDBDock::DEFAULT_W);
}

TEST_F(DockFixture, HidingStopsTheWatchAndAFoldedDockStaysFolded) {
    dock->hide();
    EXPECT_FALSE(dock->watching());
    dock->show();
    EXPECT_TRUE(dock->watching());
    dock->toggle_collapsed();
    EXPECT_TRUE(dock->collapsed);
    dock->hide();
    dock->show();
    EXPECT_TRUE(dock->collapsed);
    EXPECT_FALSE(dock->watching());
    dock->toggle_collapsed();
    EXPECT_FALSE(dock->collapsed);

    CollapsibleDBDock untitled(QStringLiteral("窓の題"), new TestPanel(&store));
    EXPECT_EQ(untitled.strip->title, "窓の題");
}

TEST(LibraryPanel, EnglishImportQuestionListsTheNamesAndCountsTheRest) {
    // Ten rows of the store come again in the file: the question names the
    // first eight and counts the other two, in English as an English list.
    MemoryStore store;
    std::vector<std::string> names;
    for (int i = 1; i <= 10; ++i) {
        names.push_back("row" + std::to_string(i));
        store.add(names.back(), "", "2024-01-01 00:00:00");
    }
    for (const std::string& name : names) store.files["other.db"].push_back({1, name, "", ""});
    TestPanel panel(&store);
    QObject target;
    panel.target = &target;
    set_current_language("en");
    panel.scripted.paths = {"other.db"};
    panel.import_db();  // cancelled
    const QString asked = LanguageManager::compose(panel.scripted.shown.back().section('|', 1));
    set_current_language("ja");
    EXPECT_FALSE(contains_japanese(asked.toStdString())) << asked.toStdString();
    EXPECT_TRUE(asked.contains(QStringLiteral("\"row1\", \"row2\","))) << asked.toStdString();
    EXPECT_TRUE(asked.contains(QStringLiteral("\"row8\" and 2 more"))) << asked.toStdString();
    EXPECT_FALSE(asked.contains(QStringLiteral("row9"))) << asked.toStdString();
}

// A cell says it is cut (and shows its text as a tooltip) exactly when the
// list draws it cut: at each width about the text's own, with and without
// wrapping. The text's advance in whole pixels falls short of the width the
// delegate lays it out in by a fraction of a pixel: a cell that wide was
// drawn elided yet counted as whole, so its name had no tooltip.
TEST(LibraryListColumns, ACellIsCountedCutExactlyWhenTheListDrawsItCut) {
    const QString names[] = {
        QStringLiteral("For human-powered aircraft, φ3.0 m class (2 blades)"),
        QStringLiteral("Scimitar (2 blades, large skew)"),
        QStringLiteral("Low pitch 13x4 (2 blades)"),
        QStringLiteral("Standard 10x5 (2 blades, default)"),
        QStringLiteral("Standard Human-Powered Aircraft (Default)"),
        QStringLiteral("人力機用 φ3.0 m 相当 (2枚)"),
        QStringLiteral("シミター (2枚・スキュー大)"),
        QStringLiteral("標準 10x5 (2枚・既定)"),
    };
    for (const QString& name : names) {
        for (const bool wrap : {false, true}) {
            SCOPED_TRACE(name.toStdString() + (wrap ? ", wrapped" : ", one line"));
            QTableWidget table(1, 1);
            table.setWordWrap(wrap);
            table.horizontalHeader()->hide();
            table.verticalHeader()->hide();
            table.setItem(0, 0, new QTableWidgetItem(name));
            table.resize(600, 200);
            table.setAttribute(Qt::WA_DontShowOnScreen);
            table.show();
            const int margin = table.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &table) + 1;
            const int advance = table.fontMetrics().horizontalAdvance(name) + 2 * margin;
            const QModelIndex index = table.model()->index(0, 0);
            for (int width = advance - 3; width <= advance + 4; ++width) {
                SCOPED_TRACE(width);
                table.setColumnWidth(0, width);
                QCoreApplication::processEvents();
                const QRect cell = table.visualRect(index);
                QString drawn;
                bool inside = true;
                for (const halvane::testing::PaintedText& text : halvane::testing::painted_texts(table.viewport())) {
                    drawn += text.text;
                    inside = inside && QRectF(cell).adjusted(-0.5, -0.5, 0.5, 0.5).contains(text.ink);
                }
                const bool whole = inside && drawn.remove(QLatin1Char(' ')) == QString(name).remove(QLatin1Char(' '));
                EXPECT_EQ(cell_text_cut(&table, index), !whole) << drawn.toStdString();
            }
        }
    }
}
