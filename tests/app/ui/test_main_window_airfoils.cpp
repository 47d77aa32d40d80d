// The airfoil menu of the main window: which parts take an airfoil in each
// mode, the take-over from the airfoil page, the reset and the summary box,
// and the choice dialogs for the tail, the wing sections and the blade
// intervals, written back into the descriptions of the views; the model
// tree's airfoil rows with the application's catalogue picker.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputDialog>
#include <QMenu>
#include <QTableWidget>

#include <deque>
#include <memory>

#include "aircraft/ui/aircraft_tree.h"
#include "aircraft/ui/aircraft_view.h"
#include "airfoil/catalogue_fixture.h"
#include "airfoil/naca_coordinates.h"
#include "airfoil/ui/airfoil_picker.h"
#include "app/halvane_main.h"
#include "app/ui/halvane_main_window.h"
#include "app/ui/main_window_fakes.h"
#include "app/ui/menu_text.h"
#include "app/ui/window_test_support.h"
#include "common/language.h"
#include "propeller/geometry.h"
#include "propeller/ui/prop_planform_editor.h"
#include "propeller/ui/propeller_view.h"
#include "propeller/ui/view_test_support.h"
#include "support/ui/installed_language.h"
#include "support/ui/main_window_access.h"
#include "support/ui/modal_answers.h"
#include "support/ui/typing.h"

namespace halvane {
namespace {

using WindowAccess = HalvaneMainWindowTestAccess;
using testing::find_entry;
using testing::full_registry;
using testing::Record;

// A window whose item question is answered by the test.
class Window : public testing::Prompted<HalvaneMainWindow> {
public:
    using Prompted::Prompted;
    std::deque<std::optional<QString>> item_answers;
    std::vector<QStringList> item_asks;
    QStringList item_labels;

protected:
    std::optional<QString> _ask_item(const QString&, const QString& label, const QStringList& items) override {
        item_asks.push_back(items);
        item_labels << label;
        if (item_answers.empty()) return std::nullopt;
        auto answer = item_answers.front();
        item_answers.pop_front();
        return answer;
    }

public:
    // The window's own question dialog, as the user meets it.
    std::optional<QString> ask_on_screen(const QString& title, const QString& label, const QStringList& items) {
        return HalvaneMainWindow::_ask_item(title, label, items);
    }
};

class AirfoilMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::use_temp_tree_icon_dir();
        window = std::make_unique<Window>(full_registry(record));
    }
    QAction* entry(const char* key) const { return WindowAccess::airfoil_actions(*window).at(key); }
    QAction* entry_text(const char* text) const { return find_entry(window->menu_airfoil, QString::fromUtf8(text)); }
    // The airframe on screen in the fake aircraft view.
    aircraft::AircraftSpec& airframe(const char* name) {
        const bool hpa = QString(name) == "hpa";
        window->build_view(hpa ? AppMode::HpaModel : AppMode::GliderModel);
        PropellerGLWidget* view = hpa ? window->hpa_model : window->glider_model;
        return *window->registry().aircraft_view_operations.airframe(*view);
    }

    Record record;
    std::unique_ptr<Window> window;
};

TEST_F(AirfoilMenuTest, EntriesFollowTheModeAndTheCatalogue) {
    struct Row {
        AppMode mode;
        bool prop, wing, tail, menu;
    };
    const Row rows[] = {
        {AppMode::Airfoil, false, false, false, false},  {AppMode::Propeller, true, false, false, true},
        {AppMode::GliderModel, false, true, true, true}, {AppMode::HpaModel, true, true, true, true},
        {AppMode::Glider, false, false, false, false},   {AppMode::Walk, false, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(mode_key(row.mode)));
        window->set_mode(row.mode);
        EXPECT_EQ(entry("prop")->isEnabled(), row.prop);
        EXPECT_EQ(entry("wing")->isEnabled(), row.wing);
        EXPECT_EQ(entry("tail")->isEnabled(), row.tail);
        EXPECT_EQ(entry("use")->isEnabled(), row.menu);
        EXPECT_EQ(entry("reset")->isEnabled(), row.menu);
        EXPECT_EQ(window->menu_airfoil->menuAction()->isEnabled(), row.menu);
    }
    // Without the catalogue file: no take-over, and the choices say why.
    record.catalogue = false;
    window->set_mode(AppMode::GliderModel);
    EXPECT_FALSE(entry("use")->isEnabled());
    EXPECT_TRUE(entry("tail")->isEnabled());
    entry("tail")->trigger();
    ASSERT_EQ(window->informs.size(), 1u);
    EXPECT_EQ(window->informs[0].title, "翼型データベース");
    EXPECT_EQ(window->informs[0].text, "翼型データベース(airfoil_database)が見つかりません。");
}

TEST_F(AirfoilMenuTest, TakeOverFromTheAirfoilPage) {
    // Nothing selected on the page.
    window->set_mode(AppMode::Propeller);
    entry("use")->trigger();
    ASSERT_EQ(window->informs.size(), 1u);
    EXPECT_EQ(window->informs[0].title, "翼型の適用");

    // An airfoil selected on the page (built on the airfoil mode's visit).
    // The propeller mode has one part: no question.
    window->set_mode(AppMode::Airfoil);
    window->set_mode(AppMode::Propeller);
    record.selected_airfoil = CatalogueAirfoil{7, "AF7"};
    window->glwidget->spec.airfoil_scale = false;
    entry("use")->trigger();
    EXPECT_TRUE(window->item_asks.empty());
    EXPECT_EQ(window->glwidget->spec.airfoil_id, 7);
    EXPECT_EQ(window->glwidget->spec.airfoil_name, "AF7");
    EXPECT_FALSE(window->glwidget->spec.airfoil_scale);  // kept
    EXPECT_EQ(window->status_text(), "プロペラのブレードの翼型を「AF7」にしました");

    // The glider mode asks where; the tail takes it with the shared flag.
    window->set_mode(AppMode::GliderModel);
    airframe("glider").airfoil_scale = true;
    window->item_answers = {QStringLiteral("尾翼")};
    entry("use")->trigger();
    ASSERT_EQ(window->item_asks.size(), 1u);
    EXPECT_EQ(window->item_asks[0], QStringList({"主翼", "尾翼"}));
    EXPECT_EQ(window->item_labels[0], "「AF7」をどこに使いますか?");
    // In English the question is one English sentence with the name in it.
    set_current_language(LANG_EN);
    entry("use")->trigger();
    set_current_language(LANG_JA);
    EXPECT_EQ(window->item_labels.back(), "Where should \"AF7\" be used?");
    EXPECT_EQ(airframe("glider").tail_airfoil_id, 7);
    EXPECT_EQ(airframe("glider").wing_airfoil_id, 0);
    EXPECT_TRUE(airframe("glider").airfoil_scale);

    // The human-powered mode offers the nose propeller last; cancel changes nothing.
    window->set_mode(AppMode::HpaModel);
    entry("use")->trigger();
    EXPECT_EQ(window->item_asks.back(), QStringList({"主翼", "尾翼", "プロペラのブレード"}));
    EXPECT_EQ(airframe("hpa").wing_airfoil_id, 0);
    window->item_answers = {QStringLiteral("プロペラのブレード")};
    entry("use")->trigger();
    EXPECT_EQ(window->hpa_model->spec.airfoil_id, 7);
    EXPECT_NE(window->glwidget->spec.airfoil_id, 0);  // the propeller mode's own blade is another description

    // In English the catalogue name is reported as stored.
    const std::string stored = "翼型  八号";
    record.selected_airfoil = CatalogueAirfoil{8, QString::fromStdString(stored)};
    window->set_mode(AppMode::Propeller);
    set_current_language(LANG_EN);
    entry("use")->trigger();
    const std::string message = window->status_text().toStdString();
    set_current_language(LANG_JA);
    EXPECT_EQ(window->glwidget->spec.airfoil_name, stored);
    const size_t at = message.find(stored);
    ASSERT_NE(at, std::string::npos) << message;
    EXPECT_FALSE(contains_japanese(message.substr(0, at) + message.substr(at + stored.size()))) << message;
}

// The question dialog shows the sentence it is given: in English a catalogue
// name in Japanese stays as stored, where translating the sentence again made
// "翼型  八号" read "Airfoil Details".
TEST_F(AirfoilMenuTest, TheQuestionDialogShowsTheCataloguesNameAsStored) {
    testing::InstalledLanguage language;
    language.manager->set_language("en", false);
    const QString question = QStringLiteral("Where should \"翼型  八号\" be used?");
    QString shown_title, shown_label;
    const std::optional<QString> answer = testing::answering(
        [&](QWidget* modal) {
            auto* dialog = qobject_cast<QInputDialog*>(modal);
            if (!dialog) return;
            shown_title = dialog->windowTitle();
            shown_label = dialog->labelText();
            dialog->setTextValue(QStringLiteral("Tail"));
            dialog->accept();
        },
        [&] { return window->ask_on_screen(QStringLiteral("翼型の適用"), question, {"Main Wing", "Tail"}); });
    EXPECT_EQ(shown_label.toStdString(), question.toStdString());
    EXPECT_FALSE(shown_title.isEmpty());
    EXPECT_FALSE(contains_japanese(shown_title.toStdString())) << shown_title.toStdString();
    EXPECT_EQ(answer, QStringLiteral("Tail"));
}

// In English the summary shows a catalogue name as stored (it read "Airfoil
// Details" for "翼型  八号") and the built-in section in English.
TEST_F(AirfoilMenuTest, TheSummaryShowsTheCataloguesNamesAsStored) {
    auto registry = full_registry(record);
    const QString stored = QStringLiteral("翼型  八号");
    registry.airfoil_pickers.name_of = [stored](int64_t id, const QString& fallback) {
        return id == 8 ? stored : fallback;
    };
    window = nullptr;  // one main window at a time
    Window own(registry);
    own.set_mode(AppMode::GliderModel);
    own.build_view(AppMode::GliderModel);
    own.registry().aircraft_view_operations.airframe(*own.glider_model)->wing_airfoil_id = 8;
    set_current_language(LANG_EN);
    find_entry(own.menu_airfoil, QStringLiteral("いま使っている翼型..."))->trigger();
    set_current_language(LANG_JA);
    ASSERT_EQ(own.informs.size(), 1u);
    const std::string text = own.informs[0].text.toStdString();
    const size_t at = text.find(stored.toStdString());
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_FALSE(contains_japanese(text.substr(0, at) + text.substr(at + stored.toUtf8().size()))) << text;
}

TEST_F(AirfoilMenuTest, ResetAndSummary) {
    window->set_mode(AppMode::HpaModel);
    aircraft::AircraftSpec& hpa = airframe("hpa");
    hpa.wing_airfoil_id = 12;
    hpa.wing_airfoil_name = "AF12";
    hpa.airfoil_scale = true;
    window->hpa_model->spec.airfoil_id = 0;
    window->hpa_model->spec.airfoil_scale = true;
    entry_text("いま使っている翼型...")->trigger();
    ASSERT_EQ(window->informs.size(), 1u);
    EXPECT_EQ(window->informs[0].title, "いま使っている翼型");
    // Only a catalogue airfoil with the flag on says it is scaled.
    EXPECT_EQ(window->informs[0].text, "主翼: AF12  (諸元に合わせる)\n尾翼: 内蔵翼型\n機首プロペラ: 内蔵翼型");

    entry("reset")->trigger();
    EXPECT_EQ(hpa.wing_airfoil_id, 0);
    EXPECT_EQ(hpa.wing_airfoil_name, "");
    EXPECT_FALSE(hpa.airfoil_scale);
    EXPECT_FALSE(window->hpa_model->spec.airfoil_scale);
    EXPECT_EQ(window->status_text(), "プロペラのブレードの翼型を「内蔵翼型」にしました");

    window->set_mode(AppMode::Walk);
    entry_text("いま使っている翼型...")->trigger();
    EXPECT_EQ(window->informs.back().text, "翼型を差し替えられるモードではありません。");
}

// The dimension editor open on the view shows the airfoil the menu set or
// reset, not the one before it.
TEST_F(AirfoilMenuTest, AnOpenDimensionEditorShowsTheAirfoilTheMenuSet) {
    window->set_mode(AppMode::Airfoil);
    window->set_mode(AppMode::Propeller);
    PropellerGLWidget& view = *window->glwidget;
    view.spec.airfoil_id = 0;
    // The editor's factory, put back as found whatever the test's end.
    struct Factories {
        PropellerViewFactories found = propeller_view_factories();
        ~Factories() { propeller_view_factories() = found; }
    } factories;
    register_prop_planform_editor();
    window->show();
    view.set_planform_mode(true, DrawingView::Front, false, false);
    auto* editor = dynamic_cast<PropPlanformEditor*>(view.planform_editor());
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(view.planform_active());
    ASSERT_EQ(selected_airfoil(editor->airfoil_combo), 0);
    record.selected_airfoil = CatalogueAirfoil{7, "AF7"};
    entry("use")->trigger();
    ASSERT_EQ(view.spec.airfoil_id, 7);
    EXPECT_EQ(selected_airfoil(editor->airfoil_combo), 7);
    // A diameter typed and not yet entered is taken in before the editor is
    // written anew, not put back to the one before.
    QApplication::setActiveWindow(window.get());
    editor->dia_box->setFocus();
    ASSERT_TRUE(editor->dia_box->hasFocus());
    testing::select_and_type(editor->dia_box, QStringLiteral("1234"));
    entry("reset")->trigger();
    ASSERT_EQ(view.spec.airfoil_id, 0);
    EXPECT_EQ(selected_airfoil(editor->airfoil_combo), 0);
    EXPECT_NEAR(view.spec.diameter_mm, 1234.0, 1e-9);
    EXPECT_NEAR(editor->dia_box->value(), 1234.0, 1e-9);
}

TEST_F(AirfoilMenuTest, TailAndWingSectionChoices) {
    window->set_mode(AppMode::GliderModel);
    record.pick_one_answer = std::make_pair(CatalogueAirfoil{3, "AF3"}, true);
    entry("tail")->trigger();
    EXPECT_EQ(record.shown_title, "尾翼の翼型");
    EXPECT_EQ(airframe("glider").tail_airfoil_id, 3);
    EXPECT_TRUE(airframe("glider").airfoil_scale);

    // A plain taper of 13.4 m: the root and one section of 6.70 m.
    aircraft::AircraftSpec& glider = airframe("glider");
    glider.span_m = 13.4;
    record.pick_sections_answer.reset();
    entry("wing")->trigger();  // cancelled: nothing changes
    EXPECT_EQ(record.shown_title, "主翼・多段平面形の翼型");
    ASSERT_EQ(record.shown_tabs.size(), 2u);
    EXPECT_EQ(record.shown_tabs[0].label, "翼根（基準翼型）");
    EXPECT_EQ(record.shown_tabs[1].label, "第1区間  0.00～6.70 m");
    EXPECT_EQ(record.shown_tabs[1].name, "");
    EXPECT_FALSE(record.shown_follow);
    EXPECT_EQ(glider.wing_airfoil_id, 0);

    record.pick_sections_answer = std::make_pair(std::vector<CatalogueAirfoil>{{5, "AF5"}, {9, "AF9"}}, false);
    entry("wing")->trigger();
    EXPECT_EQ(glider.wing_airfoil_id, 5);
    EXPECT_EQ(glider.wing_airfoil_name, "AF5");
    EXPECT_FALSE(glider.airfoil_scale);
    ASSERT_EQ(glider.planform_stations().size(), 2u);
    EXPECT_EQ(glider.planform_stations()[0].airfoil_id, 9);
    EXPECT_EQ(window->status_text(), "主翼の翼根と1区間の翼型を更新しました");

    // Three sections of a zero span: every end reads 0.00.
    glider.set_planform_sections({{0.0, 1.0, 0}, {0.3, 0.9, 0}, {0.7, 0.7, 0}, {1.0, 0.4, 0}});
    glider.span_m = 0.0;
    record.pick_sections_answer =
        std::make_pair(std::vector<CatalogueAirfoil>{{5, "AF5"}, {0, ""}, {4, "AF4"}, {0, ""}}, false);
    entry("wing")->trigger();
    ASSERT_EQ(record.shown_tabs.size(), 4u);
    EXPECT_EQ(record.shown_tabs[3].label, "第3区間  0.00～0.00 m");
    EXPECT_EQ(glider.planform_airfoils(), std::vector<int>({0, 4, 0, 0}));
    EXPECT_EQ(window->status_text(), "主翼の翼根と3区間の翼型を更新しました");
}

TEST_F(AirfoilMenuTest, BladeIntervalChoices) {
    window->set_mode(AppMode::Propeller);
    geometry::PropellerSpec& spec = window->glwidget->spec;
    ASSERT_TRUE(spec.blade_table().empty());

    // Cancelled: the table seeded for the dialog is dropped.
    entry("prop")->trigger();
    EXPECT_EQ(record.shown_title, "プロペラ ブレードの翼型");
    ASSERT_GE(record.shown_tabs.size(), 2u);
    EXPECT_EQ(record.shown_tabs[0].label, "プロペラ全体（基準翼型）");
    EXPECT_TRUE(record.shown_tabs[1].label.startsWith("第1区間  r/R "));
    ASSERT_TRUE(record.shown_follow);
    EXPECT_EQ(record.shown_follow->first, "プロペラ全体の翼型に従う");
    EXPECT_TRUE(spec.blade_table().empty());
    const size_t intervals = record.shown_tabs.size() - 1;

    // Every interval following the whole propeller: still no table.
    std::vector<CatalogueAirfoil> choices(intervals + 1);
    choices[0] = {8, "AF8"};
    record.pick_sections_answer = std::make_pair(choices, false);
    entry("prop")->trigger();
    EXPECT_EQ(spec.airfoil_id, 8);
    EXPECT_FALSE(spec.airfoil_scale);
    EXPECT_TRUE(spec.blade_table().empty());
    EXPECT_EQ(window->status_text(), QStringLiteral("プロペラ全体と%1区間の翼型を更新しました").arg(intervals));

    // One interval of its own: the table is written, the tip keeps its id.
    choices[2] = {6, "AF6"};
    record.pick_sections_answer = std::make_pair(choices, true);
    entry("prop")->trigger();
    const geometry::BladeTable table = spec.blade_table();
    ASSERT_EQ(table.size(), intervals + 1);
    EXPECT_EQ(table[1].airfoil_id, 6);
    EXPECT_EQ(table[0].airfoil_id, 0);
    EXPECT_EQ(table.back().airfoil_id, 0);

    // With a table, following everywhere rewrites it with zeros.
    choices[2] = {0, ""};
    record.pick_sections_answer = std::make_pair(choices, true);
    entry("prop")->trigger();
    ASSERT_EQ(spec.blade_table().size(), intervals + 1);
    for (const geometry::BladeRow& row : spec.blade_table()) EXPECT_EQ(row.airfoil_id, 0);
}

// A double click on an airfoil row of the model tree opens the catalogue's
// picker that the application registers, and its choice lands in the airframe.
TEST(ModelTreeAirfoils, RowsOpenTheCataloguePickerAndApplyTheChoice) {
    testing::use_temp_tree_icon_dir();
    testing::ScopedCatalogue catalogue;
    const int64_t foil = catalogue.add_airfoil("NACA 2412", testing::naca4(2, 4, 12, 20));
    register_application_windows();
    std::unique_ptr<AircraftGLWidget> view(
        PropellerGLWidget::create<AircraftGLWidget>(aircraft::AircraftKind::Glider, static_cast<QWidget*>(nullptr)));
    auto* tree = dynamic_cast<AircraftTreeWidget*>(view->model_tree);
    ASSERT_NE(tree, nullptr);
    const aircraft::AircraftSpec& a = view->airframe;
    const struct {
        const char* row;
        const char* title;
        std::function<int()> chosen;
    } rows[] = {
        {"翼根の翼型", "翼根の翼型", [&] { return a.wing_airfoil_id; }},
        {"尾翼の翼型", "尾翼の翼型", [&] { return a.tail_airfoil_id; }},
        {"1段目の翼型", "1 段目の翼型", [&] { return a.planform_stations().at(0).airfoil_id; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.row);
        QTreeWidgetItem* item = tree->findItems(QString::fromUtf8(row.row), Qt::MatchStartsWith | Qt::MatchRecursive).value(0);
        ASSERT_NE(item, nullptr);
        ASSERT_EQ(row.chosen(), 0);
        QString shown;
        testing::when_modal_opens([&shown](QWidget* widget) {
            auto* picker = qobject_cast<AirfoilPickerDialog*>(widget);
            ASSERT_NE(picker, nullptr);
            shown = picker->windowTitle();
            picker->table->selectRow(0);
            picker->accept();
        });
        emit tree->itemDoubleClicked(item, 0);
        EXPECT_EQ(shown, QString::fromUtf8(row.title));
        EXPECT_EQ(row.chosen(), foil);
    }
    EXPECT_EQ(a.wing_airfoil_name, "NACA 2412");
}

}  // namespace
}  // namespace halvane
