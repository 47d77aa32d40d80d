// A stored aircraft whose values cannot all be used (text in a number's
// column, an infinity, one out of range) is flown with those values at their
// defaults: the window's line names them, and the user is told once which
// they are, as the docks tell it on loading such a row. The row is kept as
// it is stored.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QSpinBox>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "aircraft/aircraft_db.h"
#include "aircraft/aircraft_spec.h"
#include "common/data_location.h"
#include "common/language.h"
#include "common/sqlite_db.h"
#include "common/ui/language_manager.h"
#include "optimisation/ui/pilot_optimisation_dialog.h"
#include "pilot_window_test.h"
#include "support/sqlite_by_hand.h"
#include "support/ui/event_wait.h"

namespace halvane::pilot_ga {
namespace {

using testing::pump_until;

const QString WARNING = QStringLiteral("使えない値を既定値にしました|「");
const QString SHOWN_AS_DEFAULTS = QStringLiteral("次の保存値は使えないため、既定値で表示しています:");

class PilotDamagedRow : public PilotWindowTest {
protected:
    int64_t store(const std::string& name, const std::string& set = {}) {
        const int64_t id = aircraft_db::AircraftDB("glider").save(name, aircraft::glider_airframe(), {}, "");
        if (!set.empty()) {
            halvane::testing::write_by_hand(stores / "glider.db",
                                            "UPDATE aircraft SET " + set + " WHERE id = " + std::to_string(id));
        }
        return id;
    }
    static void choose(PilotOptimisationDialog& d, int64_t id) {
        d.aircraft_box->setCurrentIndex(d.aircraft_box->findData(QVariant::fromValue<qlonglong>(id)));
        ASSERT_EQ(d.aircraft_box->currentData().toLongLong(), id);
    }
    // Lets every warning already due be given: one is given after the events
    // posted before it.
    static void settle(PilotOptimisationDialog& d) {
        bool reached = false;
        QMetaObject::invokeMethod(&d, [&reached] { reached = true; }, Qt::QueuedConnection);
        ASSERT_TRUE(pump_until([&reached] { return reached; }));
    }
    QStringList said() const {
        QStringList out;
        for (const QString& s : prompts.shown) out << LanguageManager::compose(s);
        return out;
    }
};

TEST_F(PilotDamagedRow, TheStoredValuesFlownAsTheirDefaultsAreNamedOnTheLineAndToldOnce) {
    struct Case {
        const char* what;
        std::string set;
        const char* named;
    };
    const Case cases[] = {
        {"text for the span", "span_m = 'wide'", "span_m"},
        {"an infinite flight mass", "flight_mass_kg = 9e999", "flight_mass_kg"},
        {"a drag out of range", "flight_cd0 = -1", "flight_cd0"},
    };
    std::vector<int64_t> damaged;
    for (const Case& c : cases) damaged.push_back(store(c.what, c.set));
    // The newest row: the one the window opens with.
    const int64_t sound = store("健全機");

    auto d = std::make_unique<PilotOptimisationDialog>(&window, "glider", std::nullopt, std::nullopt, &prompts);
    ASSERT_EQ(d->aircraft_box->currentData().toLongLong(), sound);
    settle(*d);
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join('\n').toStdString();
    EXPECT_FALSE(d->aircraft_info->text().contains(SHOWN_AS_DEFAULTS)) << d->aircraft_info->text().toStdString();

    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        prompts.shown.clear();
        choose(*d, damaged[i]);
        settle(*d);
        ASSERT_EQ(prompts.shown.size(), 1) << prompts.shown.join('\n').toStdString() << "\n"
                                           << d->aircraft_info->text().toStdString();
        const QString warning = said().front();
        EXPECT_TRUE(warning.startsWith(WARNING + c.what + QStringLiteral("」の次の値は"))) << warning.toStdString();
        EXPECT_TRUE(warning.contains(c.named)) << warning.toStdString();
        const QString line = d->aircraft_info->text();
        EXPECT_TRUE(line.contains(SHOWN_AS_DEFAULTS)) << line.toStdString();
        EXPECT_TRUE(line.contains(c.named)) << line.toStdString();
        set_current_language(LANG_EN);
        const std::string english = tr(line.toStdString());
        const QString english_warning = LanguageManager::compose(prompts.shown.front());
        set_current_language(LANG_JA);
        EXPECT_FALSE(contains_japanese(english)) << english;
        EXPECT_FALSE(contains_japanese(english_warning.toStdString())) << english_warning.toStdString();
    }

    // Told once: choosing the rows again says nothing more, the line still
    // names the values.
    prompts.shown.clear();
    choose(*d, sound);
    choose(*d, damaged.front());
    settle(*d);
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.shown.join('\n').toStdString();
    EXPECT_TRUE(d->aircraft_info->text().contains(SHOWN_AS_DEFAULTS));

    // What is stored is kept as it is.
    sqlite::Connection store_file(stores / "glider.db");
    auto query = store_file.prepare("SELECT typeof(span_m), span_m FROM aircraft WHERE id = ?");
    query.bind_all(damaged.front());
    ASSERT_TRUE(query.step());
    EXPECT_EQ(query.get_text(0), "text");
    EXPECT_EQ(query.get_text(1), "wide");
}

// The run started on such a row flies those defaults, and its line (shown
// again when the run is taken back) still names them.
TEST_F(PilotDamagedRow, ARunOfSuchARowFliesTheDefaultsItsLineNames) {
    const int64_t id = store("無限質量", "flight_mass_kg = 9e999");
    auto d = std::make_unique<PilotOptimisationDialog>(&window, "glider", std::nullopt, std::nullopt, &prompts);
    choose(*d, id);
    settle(*d);
    ASSERT_EQ(prompts.shown.size(), 1) << prompts.shown.join('\n').toStdString();
    d->time_max->setValue(5.0);
    d->time_step->setValue(0.05);
    d->population->setValue(40);
    d->elite->setValue(1);
    d->generations->setValue(500);
    d->start_button->click();
    OptimizeWorker* run = d->worker();
    ASSERT_NE(run, nullptr);
    EXPECT_NEAR(run->condition.params.mass, aircraft::AircraftSpec{}.flight_mass_kg, 1e-9);
    EXPECT_NE(run->context.aircraft_line.find("flight_mass_kg"), std::string::npos) << run->context.aircraft_line;
    d->stop_button->click();
    ASSERT_TRUE(pump_until([] { return pending_run() == nullptr; }));
}

}  // namespace
}  // namespace halvane::pilot_ga
