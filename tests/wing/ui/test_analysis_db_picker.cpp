// The aircraft picker panel of the analysis windows: listing the stored
// airframes of a kind, keeping the selection across reloads, applying and
// restoring, over the built-in list and over a list source set in its place.
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "common/language.h"
#include "common/number_text.h"
#include "common/ui/language_manager.h"
#include "wing/ui/analysis_db_picker.h"
#include "support/ui/analysis_aircraft_picker_access.h"

namespace halvane {
namespace {

using aircraft::StoredAircraft;

// A list source over rows the test changes; restores the presets when it goes.
class FakeStore {
public:
    FakeStore() {
        aircraft::set_stored_aircraft_source([this](const std::string& kind) {
            ++reads;
            if (fail) throw std::runtime_error("locked");
            return kind == aircraft::KIND_HPA ? hpa : gliders;
        });
    }
    ~FakeStore() { aircraft::set_stored_aircraft_source(nullptr); }
    FakeStore(const FakeStore&) = delete;
    FakeStore& operator=(const FakeStore&) = delete;

    static StoredAircraft row(int64_t id, const std::string& name, const std::string& note, const std::string& stamp,
                              double span) {
        StoredAircraft r{id, name, note, stamp, aircraft::glider_airframe()};
        r.spec.span_m = span;
        return r;
    }

    std::vector<StoredAircraft> gliders{row(2, "B", "", "2024-07-14 09:30:12", 13.4),
                                        row(1, "A", "軽量機", "2024-07-13 18:05:00", 16.0)};
    std::vector<StoredAircraft> hpa;
    int reads = 0;
    bool fail = false;
};

QString cell(const AnalysisAircraftPicker& p, int row, int column) { return p.table->item(row, column)->text(); }

TEST(AnalysisAircraftPicker, ListsTheKindWithTitleColumnsAndNoSelection) {
    FakeStore store;
    AnalysisAircraftPicker p(aircraft::KIND_GLIDER);
    EXPECT_EQ(p.title(), QStringLiteral("機体データベース（グライダー） — 解析する機体を選ぶ　登録 2 機"));
    ASSERT_EQ(p.table->columnCount(), 5);
    EXPECT_EQ(p.table->horizontalHeaderItem(2)->text(), QStringLiteral("S [m²]"));
    EXPECT_FALSE(p.table->verticalHeader()->isVisible());
    EXPECT_EQ(p.table->maximumHeight(), 132);
    ASSERT_EQ(p.table->rowCount(), 2);
    EXPECT_EQ(cell(p, 0, 0), QStringLiteral("B"));
    EXPECT_EQ(cell(p, 0, 1), QStringLiteral("13.40"));
    EXPECT_EQ(cell(p, 0, 2), QString::fromStdString(format_fixed(store.gliders[0].spec.wing_area(), 2)));
    EXPECT_EQ(cell(p, 0, 3), QString::fromStdString(format_fixed(store.gliders[0].spec.aspect_ratio(), 1)));
    EXPECT_EQ(cell(p, 0, 4), QStringLiteral("07-14 09:30"));
    EXPECT_EQ(p.table->item(0, 1)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_FALSE(p.apply_button->isEnabled());
    EXPECT_FALSE(p.restore_button->isEnabled());
    EXPECT_EQ(p.note->text(), QStringLiteral("メモ:"));
    EXPECT_EQ(p.status->text(), QStringLiteral("解析対象: モデリング中の機体"));
    EXPECT_FALSE(p.selected_row());

    // A kind outside the two lists the gliders; set_kind ignores it, and
    // the kind listed already does not reload.
    AnalysisAircraftPicker other("boat");
    EXPECT_EQ(other.kind, aircraft::KIND_GLIDER);
    const int reads = store.reads;
    other.set_kind("boat");
    other.set_kind(aircraft::KIND_GLIDER);
    EXPECT_EQ(store.reads, reads);
    other.set_kind(aircraft::KIND_HPA);
    EXPECT_EQ(other.title(), QStringLiteral("機体データベース（人力プロペラ機） — 解析する機体を選ぶ　登録 0 機"));
    EXPECT_EQ(other.table->rowCount(), 0);

    // In English the count stays apart from the request before it.
    set_current_language(LANG_EN);
    other.set_kind(aircraft::KIND_GLIDER);
    set_current_language(LANG_JA);
    EXPECT_EQ(other.title().toStdString(), "Aircraft Database (Glider) — Choose the Aircraft to Analyze / 2 stored");
}

TEST(AnalysisAircraftPicker, SelectionNoteApplyAndRestore) {
    FakeStore store;
    AnalysisAircraftPicker p;
    QSignalSpy applied(&p, &AnalysisAircraftPicker::applied);
    QSignalSpy restored(&p, &AnalysisAircraftPicker::restored);

    AnalysisAircraftPickerTestAccess::apply_selected(p);  // nothing selected: nothing happens
    EXPECT_EQ(applied.count(), 0);

    p.table->selectRow(1);
    EXPECT_TRUE(p.apply_button->isEnabled());
    EXPECT_EQ(p.note->text(), QStringLiteral("メモ: 軽量機"));
    EXPECT_EQ(p.selected_id(), 1);
    p.table->selectRow(0);
    EXPECT_EQ(p.note->text(), QStringLiteral("メモ:"));

    p.table->selectRow(1);
    p.apply_button->click();
    ASSERT_EQ(applied.count(), 1);
    EXPECT_EXACT(qvariant_cast<aircraft::AircraftSpec>(applied[0][0]).span_m, 16.0);
    EXPECT_EQ(p.status->text(), QStringLiteral("解析対象: A（データベース）"));
    EXPECT_TRUE(p.restore_button->isEnabled());

    p.restore_button->click();
    EXPECT_EQ(restored.count(), 1);
    EXPECT_EQ(p.status->text(), QStringLiteral("解析対象: モデリング中の機体"));
    EXPECT_FALSE(p.restore_button->isEnabled());
    AnalysisAircraftPickerTestAccess::restore(p);  // also when already restored
    EXPECT_EQ(restored.count(), 2);

    p.set_status(QStringLiteral("X"), true);
    EXPECT_EQ(p.status->text(), QStringLiteral("解析対象: X"));
    EXPECT_TRUE(p.restore_button->isEnabled());
}

TEST(AnalysisAircraftPicker, ReloadKeepsTheSelectedAirframe) {
    FakeStore store;
    AnalysisAircraftPicker p;
    p.table->selectRow(1);  // "A"
    // "A" saved again elsewhere: newest first, and still selected.
    store.gliders = {FakeStore::row(1, "A", "軽量機", "2024-07-15 08:00:00", 16.0),
                     FakeStore::row(2, "B", "", "2024-07-14 09:30:12", 13.4),
                     FakeStore::row(3, "C", "", "2024", 12.0)};
    p.reload_button->click();
    EXPECT_EQ(p.table->currentRow(), 0);
    EXPECT_EQ(p.selected_id(), 1);
    EXPECT_EQ(cell(p, 2, 4), QString());  // a stamp shorter than 6 characters
    // A selected airframe that is gone leaves nothing selected.
    store.gliders.erase(store.gliders.begin());
    p.refresh();
    EXPECT_FALSE(p.selected_row());
    EXPECT_FALSE(p.apply_button->isEnabled());

    // A store that cannot be read lists nothing and says why, from the
    // button and from a host alike; read again, it lists its rows.
    store.fail = true;
    p.reload_button->click();
    EXPECT_NO_THROW(p.refresh());
    EXPECT_EQ(p.table->rowCount(), 0);
    EXPECT_TRUE(p.rows.empty());
    EXPECT_FALSE(p.apply_button->isEnabled());
    EXPECT_EQ(p.title(), QStringLiteral("機体データベース（グライダー）を読めません: locked"));
    store.fail = false;
    p.refresh();
    EXPECT_EQ(p.table->rowCount(), 2);
    EXPECT_EQ(p.title(), QStringLiteral("機体データベース（グライダー） — 解析する機体を選ぶ　登録 2 機"));
}

TEST(AnalysisAircraftPicker, OpensOverAStoreThatCannotBeRead) {
    // The analysis windows build their picker as they open: a damaged store
    // kept them shut.
    FakeStore store;
    store.fail = true;
    std::unique_ptr<AnalysisAircraftPicker> p;
    ASSERT_NO_THROW(p = std::make_unique<AnalysisAircraftPicker>(aircraft::KIND_HPA));
    EXPECT_EQ(p->table->rowCount(), 0);
    EXPECT_EQ(p->title(), QStringLiteral("機体データベース（人力プロペラ機）を読めません: locked"));
}

TEST(AnalysisAircraftPicker, BuiltInAirframesUntilAStoreListsItsRows) {
    AnalysisAircraftPicker p(aircraft::KIND_HPA);
    ASSERT_EQ(p.table->rowCount(), 1);
    EXPECT_EQ(cell(p, 0, 0), QStringLiteral("標準人力プロペラ機 (既定)"));
    p.set_kind(aircraft::KIND_GLIDER);
    EXPECT_EQ(p.table->rowCount(), 3);
    EXPECT_EQ(cell(p, 0, 1), QStringLiteral("13.40"));
}

TEST(AnalysisAircraftPicker, InEnglishTheStoredNameAndNoteStayAsTyped) {
    // Words of the user's that the phrase tables also hold ("主翼", "尾翼")
    // are the user's here: the list, the note and the status line show them
    // as typed, the fixed texts around them in English.
    FakeStore store;
    store.gliders = {FakeStore::row(7, "主翼改", "尾翼を軽く", "2024-07-14 09:30:12", 13.4)};
    LanguageManager* manager = LanguageManager::install(qApp);
    manager->set_language("en", false);
    AnalysisAircraftPicker p;
    p.show();
    p.table->selectRow(0);
    p.apply_button->click();
    QCoreApplication::processEvents();
    const QString name = cell(p, 0, 0), note = p.note->text(), status = p.status->text();
    manager->set_language("ja", false);
    const QString status_ja = p.status->text(), note_ja = p.note->text();
    delete manager;

    EXPECT_EQ(name, QStringLiteral("主翼改"));
    EXPECT_TRUE(note.endsWith(QStringLiteral(" 尾翼を軽く"))) << note.toStdString();
    EXPECT_FALSE(contains_japanese(QString(note).remove(QStringLiteral("尾翼を軽く")).toStdString())) << note.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("主翼改"))) << status.toStdString();
    EXPECT_FALSE(contains_japanese(QString(status).remove(QStringLiteral("主翼改")).toStdString())) << status.toStdString();
    EXPECT_EQ(status_ja, QStringLiteral("解析対象: 主翼改（データベース）"));
    EXPECT_EQ(note_ja, QStringLiteral("メモ: 尾翼を軽く"));
}

}  // namespace
}  // namespace halvane
