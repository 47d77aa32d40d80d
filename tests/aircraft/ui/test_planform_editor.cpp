// The plan/front dimension editor on the aircraft view: activation and
// modes, refresh and write-back (only what the user changed), the deferred
// rebuild, stages added and removed, the airfoil selectors, the relayout
// that follows the view, and the summary line.
#include <QApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "aircraft/ui/aircraft_dialog.h"
#include "aircraft/ui/aircraft_view_test_support.h"
#include "aircraft/ui/planform_editor.h"
#include "airfoil/airfoil_source.h"
#include "common/language.h"
#include "common/number_text.h"
#include "support/test_support.h"
#include "geometry3d/quaternion.h"
#include "support/ui/installed_language.h"
#include "support/ui/overlay_checks.h"
#include "support/ui/planform_editor_access.h"
#include "support/ui/propeller_view_access.h"
#include "support/ui/event_wait.h"
#include "support/ui/typing.h"
#include "wing/ui/analysis_target.h"

namespace halvane {
namespace {

using EditorAccess = PlanformEditorTestAccess;
using aircraft::AircraftKind;
using testing::select_and_type;
using testing::StatusLog;

class PlanformEditorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testing::use_temp_tree_icon_dir();
        // No catalogue: names fall back, lists hold only their first item.
        airfoil_source::set_catalogue_file(std::filesystem::temp_directory_path() / "halvane-no-catalogue.sqlite3");
    }

    PlanformEditorTest() { register_planform_editor(); }
    ~PlanformEditorTest() override { aircraft_view_factories() = AircraftViewFactories{}; }

    std::unique_ptr<testing::RecordingAircraftView> make(AircraftKind kind = AircraftKind::Glider) {
        auto view = testing::make_view(kind, log);
        view->resize(1000, 700);
        return view;
    }
    static PlanformEditor* open(AircraftGLWidget& view, DrawingView mode = DrawingView::Plan) {
        EXPECT_TRUE(view.apply_planform_mode(true, mode, false));
        return dynamic_cast<PlanformEditor*>(view.planform_editor());
    }
    static bool shown(const QWidget* widget) { return !widget->isHidden(); }
    // Types `text` into the span box without entering it. Off screen (the
    // view draws with OpenGL), the active window still gives its boxes the
    // focus.
    static void type_span(AircraftGLWidget& view, PlanformEditor& editor, const QString& text) {
        QApplication::setActiveWindow(&view);
        editor.span_box->setFocus();
        EXPECT_TRUE(editor.span_box->hasFocus());
        select_and_type(editor.span_box, text);
    }

    StatusLog log;
};

TEST_F(PlanformEditorTest, ActivationRefreshesAndModesShowTheirOwnInputs) {
    auto view = make();
    PlanformEditor* editor = open(*view);
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->isHidden());
    EXPECT_EQ(editor->view_mode(), DrawingView::Plan);
    EXPECT_TRUE(EditorAccess::timer(*editor)->isActive());
    EXPECT_EQ(EditorAccess::timer(*editor)->interval(), 80);
    EXPECT_EQ(editor->geometry(), view->rect());
    EXPECT_EQ(editor->section_rows.size(), view->airframe.planform_stations().size());
    EXPECT_NEAR(editor->span_box->value(), view->airframe.span_m, 0.005);
    EXPECT_TRUE(shown(editor->sweep_box));
    EXPECT_FALSE(shown(editor->dihedral_box));
    EXPECT_FALSE(EditorAccess::lines(*editor).empty());

    editor->set_active(true, DrawingView::Front);
    EXPECT_EQ(editor->view_mode(), DrawingView::Front);
    EXPECT_FALSE(shown(editor->sweep_box));
    EXPECT_TRUE(shown(editor->dihedral_box));
    EXPECT_TRUE(shown(editor->break_box));

    view->apply_planform_mode(false, DrawingView::Front);
    EXPECT_TRUE(editor->isHidden());
    EXPECT_FALSE(EditorAccess::timer(*editor)->isActive());

    PlanformEditor orphan(nullptr);
    orphan.set_active(true, DrawingView::Front);
    EXPECT_TRUE(orphan.isHidden());
    EXPECT_EQ(orphan.view_mode(), DrawingView::Plan);
}

TEST_F(PlanformEditorTest, NoOpWriteBackKeepsTheAirframeAndOneEditChangesOneField) {
    auto view = make(AircraftKind::Hpa);
    view->airframe.planform_json = "[[0.0, 0.9123, 0], [0.4567, 0.7012, 0], [1.0, 0.4444, 0]]";
    view->airframe.sweep_deg = 1.234;
    view->airframe.dihedral_break = 0.553;
    PlanformEditor* editor = open(*view);
    const aircraft::AircraftSpec before = view->airframe;
    // Signals that carry what the boxes show write nothing.
    for (QDoubleSpinBox* box : {editor->span_box, editor->sweep_box, editor->break_box, editor->fin_box}) {
        emit box->valueChanged(box->value());
    }
    for (const auto& row : editor->section_rows) {
        emit row.pct->valueChanged(row.pct->value());
        emit row.chord->valueChanged(row.chord->value());
        emit row.foil->currentIndexChanged(row.foil->currentIndex());
    }
    EXPECT_EQ(view->airframe, before);

    editor->fin_box->setValue(1.5);
    aircraft::AircraftSpec expected = before;
    expected.fin_height_m = 1.5;
    EXPECT_EQ(view->airframe, expected);

    // A chord edit changes that station only; the others keep their decimals.
    editor->section_rows[1].chord->setValue(0.75);
    const auto stations = view->airframe.planform_stations();
    EXPECT_DOUBLE_EQ(stations[0].chord_m, 0.9123);
    EXPECT_DOUBLE_EQ(stations[1].chord_m, 0.75);
    EXPECT_DOUBLE_EQ(stations[1].s, 0.4567);
    EXPECT_DOUBLE_EQ(stations[2].chord_m, 0.4444);
    EXPECT_EXACT(view->airframe.sweep_deg, 1.234);
    EXPECT_EXACT(view->airframe.dihedral_break, 0.553);
}

// Each box writes its own member of the airframe and nothing else; the two
// tail span boxes (one per drawing) show the same value whichever was
// edited, and a stage's distance from the root sets its fraction of the
// half span.
TEST_F(PlanformEditorTest, EveryBoxWritesItsOwnMemberOnly) {
    auto view = make(AircraftKind::Hpa);
    view->airframe.planform_json = "[[0.0, 0.9, 0], [0.4, 0.7, 0], [1.0, 0.45, 0]]";
    PlanformEditor* editor = open(*view);
    using Spec = aircraft::AircraftSpec;
    const struct {
        const char* name;
        QDoubleSpinBox* box;
        double value;
        std::function<void(Spec&)> expect;
    } cases[] = {
        {"fuse", editor->fuse_box, 7.4, [](Spec& s) { s.fuselage_len_m = 7.4; }},
        {"tail span", editor->tail_span_box, 3.3, [](Spec& s) { s.tail_span_m = 3.3; }},
        {"tail span (front)", editor->tail_span_box2, 2.7, [](Spec& s) { s.tail_span_m = 2.7; }},
        {"tail chord", editor->tail_chord_box, 0.65, [](Spec& s) { s.tail_chord_m = 0.65; }},
        {"sweep", editor->sweep_box, 3.5, [](Spec& s) { s.sweep_deg = 3.5; }},
        {"dihedral", editor->dihedral_box, 4.5, [](Spec& s) { s.dihedral_deg = 4.5; }},
        {"outer dihedral", editor->dihedral_out_box, 9.0, [](Spec& s) { s.dihedral_outer_deg = 9.0; }},
        {"break", editor->break_box, 45.0, [](Spec& s) { s.dihedral_break = 0.45; }},
        {"fin", editor->fin_box, 1.35, [](Spec& s) { s.fin_height_m = 1.35; }},
        {"blend", editor->blend_box, 0.4, [](Spec& s) { s.airfoil_blend_m = 0.4; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Spec expected = view->airframe;
        c.expect(expected);
        ASSERT_FALSE(expected == view->airframe) << "the value must differ from the one shown";
        c.box->setValue(c.value);
        // The break is kept as a fraction: a percentage over 100 may differ
        // from the decimal in its last bit.
        EXPECT_NEAR(view->airframe.dihedral_break, expected.dihedral_break, 1e-15);
        expected.dihedral_break = view->airframe.dihedral_break;
        EXPECT_EQ(view->airframe, expected);
        EXPECT_NEAR(editor->tail_span_box->value(), editor->tail_span_box2->value(), 1e-12);
    }

    const double half = view->airframe.span_m * 0.5;
    editor->section_rows[1].dist->setValue(0.25 * half);
    const auto stations = view->airframe.planform_stations();
    ASSERT_EQ(stations.size(), 3u);
    EXPECT_NEAR(stations[1].s, 0.25, 0.01 / half);
    EXPECT_NEAR(stations[1].chord_m, 0.7, 1e-12);
}

TEST_F(PlanformEditorTest, HangGliderChordEditKeepsItsSweep) {
    auto view = make();
    view->airframe = aircraft::hang_glider_airframe();
    PlanformEditor* editor = open(*view);
    const double sweep = view->airframe.sweep_deg;
    ASSERT_GT(sweep, 25.0);  // beyond the sweep box's own range
    EXPECT_EXACT(editor->sweep_box->value(), sweep);  // shown as it is
    editor->section_rows[0].chord->setValue(editor->section_rows[0].chord->value() + 0.05);
    EXPECT_EXACT(view->airframe.sweep_deg, sweep);
    EXPECT_TRUE(shown(editor->section_rows[0].chord));
    EXPECT_FALSE(shown(editor->sweep_box));
}

// A value set beyond a box's range (in the model tree or AircraftDialog,
// whose ranges are wider) shows as it is, and stays; a value typed
// is still held to the box's own range, or to the value shown beyond it.
TEST_F(PlanformEditorTest, OutOfRangeValuesAreShownAsTheyAreAndKept) {
    auto view = make();
    view->airframe.span_m = 70.0;
    view->airframe.fuselage_len_m = 23.0;
    PlanformEditor* editor = open(*view);
    EXPECT_EXACT(editor->span_box->value(), 70.0);
    EXPECT_EXACT(editor->fuse_box->value(), 23.0);
    editor->fin_box->setValue(editor->fin_box->value() + 0.05);
    EXPECT_EXACT(view->airframe.span_m, 70.0);
    EXPECT_EXACT(view->airframe.fuselage_len_m, 23.0);
    editor->fuse_box->setValue(30.0);
    EXPECT_EXACT(view->airframe.fuselage_len_m, 23.0);
    editor->fuse_box->setValue(12.0);
    EXPECT_EXACT(view->airframe.fuselage_len_m, 12.0);
    editor->refresh();
    editor->fuse_box->setValue(23.0);  // the reach went with the value
    EXPECT_EXACT(view->airframe.fuselage_len_m, 20.0);
}

TEST_F(PlanformEditorTest, TenEditsGiveTenSummariesAndOneRebuild) {
    auto view = make();
    PlanformEditor* editor = open(*view);
    const int serial = testing::Access::panel_serial(*view);
    log.texts.clear();
    for (int i = 0; i < 10; ++i) editor->dihedral_box->stepBy(1);
    EXPECT_EQ(log.texts.size(), 10u);
    EXPECT_TRUE(log.last().startsWith(QStringLiteral("平面図編集: 翼幅 ")));
    EXPECT_EQ(testing::Access::panel_serial(*view), serial);
    ASSERT_TRUE(halvane::testing::eventually([&] { return testing::Access::panel_serial(*view) != serial; }));
    EXPECT_EQ(testing::Access::panel_serial(*view), serial + 1);

    // Switching off carries out a pending rebuild at once.
    editor->dihedral_box->stepBy(1);
    editor->set_active(false);
    EXPECT_EQ(testing::Access::panel_serial(*view), serial + 2);
    editor->set_active(false);
    EXPECT_EQ(testing::Access::panel_serial(*view), serial + 2);
}

TEST_F(PlanformEditorTest, StagesAreAddedInTheWidestIntervalAndEndsAreNeverRemoved) {
    auto view = make();
    view->airframe.span_m = 13.4;
    view->airframe.planform_json.clear();
    PlanformEditor* editor = open(*view);
    ASSERT_EQ(editor->section_rows.size(), 2u);
    EditorAccess::remove_section(*editor, 0);
    EditorAccess::remove_section(*editor, 1);
    EXPECT_EQ(view->airframe.planform_stations().size(), 2u);

    editor->add_button->click();
    EXPECT_EQ(log.last(), QStringLiteral("平面形に段を追加しました (中心から 3.35 m)"));
    auto stations = view->airframe.planform_stations();
    ASSERT_EQ(stations.size(), 3u);
    EXPECT_DOUBLE_EQ(stations[1].s, 0.5);
    editor->add_button->click();  // equal halves: the inner one
    EXPECT_DOUBLE_EQ(view->airframe.planform_stations()[1].s, 0.25);
    editor->add_button->click();  // 0, 0.25, 0.5, 1: the outermost
    EXPECT_DOUBLE_EQ(view->airframe.planform_stations()[3].s, 0.75);
    QCoreApplication::processEvents();
    ASSERT_EQ(editor->section_rows.size(), 5u);
    EXPECT_FALSE(editor->section_rows[0].pct->isEnabled());
    EXPECT_TRUE(editor->section_rows[2].pct->isEnabled());

    editor->section_rows[2].del->click();
    EXPECT_EQ(log.last(), QStringLiteral("平面形の段を削除しました"));
    stations = view->airframe.planform_stations();
    ASSERT_EQ(stations.size(), 4u);
    EXPECT_DOUBLE_EQ(stations[2].s, 0.75);
}

// Stages typed at 2.50 m and 5.00 m on a 15 m wing are kept to 9 decimals of
// the half span, which leaves the middle third 1e-9 wider than the others:
// the three are equally wide and the root's is halved.
TEST_F(PlanformEditorTest, AStageAddedBetweenEquallyWideIntervalsGoesIntoTheInnermost) {
    auto view = make();
    view->airframe.span_m = 15.0;
    view->airframe.set_planform_sections({{0.0, 1.0, 0}, {2.5 / 7.5, 0.9, 0}, {5.0 / 7.5, 0.7, 0}, {1.0, 0.5, 0}});
    PlanformEditor* editor = open(*view);
    editor->add_button->click();
    EXPECT_EQ(log.last(), QStringLiteral("平面形に段を追加しました (中心から 1.25 m)"));
    const std::vector<aircraft::PlanformStation> stations = view->airframe.planform_stations();
    ASSERT_EQ(stations.size(), 5u);
    EXPECT_NEAR(stations[1].s, 1.0 / 6.0, 1e-9);
    EXPECT_NEAR(stations[1].chord_m, 0.95, 1e-9);
}

TEST_F(PlanformEditorTest, APositionMovedPastItsNeighbourRebuildsTheRows) {
    auto view = make();
    view->airframe.planform_json = "[[0.0, 0.9, 0], [0.3, 0.8, 0], [0.6, 0.7, 0], [1.0, 0.5, 0]]";
    PlanformEditor* editor = open(*view);
    editor->section_rows[1].pct->setValue(80.0);  // past the station at 0.6
    QCoreApplication::processEvents();
    ASSERT_EQ(editor->section_rows.size(), 4u);
    EXPECT_EXACT(editor->section_rows[1].pct->value(), 60.0);
    EXPECT_EXACT(editor->section_rows[2].pct->value(), 80.0);
    // The delete button of the row now showing 80 % removes that station.
    editor->section_rows[2].del->click();
    const auto stations = view->airframe.planform_stations();
    ASSERT_EQ(stations.size(), 3u);
    EXPECT_DOUBLE_EQ(stations[1].s, 0.6);
}

// A position typed in one of a row's two boxes moves the other with it: the
// metres follow the per cent and the per cent the metres (20 m span).
TEST_F(PlanformEditorTest, ARowsTwoPositionBoxesShowTheSameStation) {
    auto view = make();
    view->airframe.span_m = 20.0;
    view->airframe.planform_json = "[[0.0, 0.9, 0], [0.3, 0.8, 0], [0.6, 0.7, 0], [1.0, 0.5, 0]]";
    PlanformEditor* editor = open(*view);
    const PlanformEditor::StageRow& row = editor->section_rows[1];
    row.pct->setValue(40.0);
    EXPECT_NEAR(view->airframe.planform_stations()[1].s, 0.4, 1e-9);
    EXPECT_NEAR(row.dist->value(), 4.0, 1e-9);
    row.dist->setValue(5.0);
    EXPECT_NEAR(view->airframe.planform_stations()[1].s, 0.5, 1e-9);
    EXPECT_NEAR(row.pct->value(), 50.0, 1e-9);
}

// A break put on the root, the tip or another break is refused with a word
// and its box shows where it stays: a stage of no width made the root chord
// shown one the wing did not have (1.0 m shown, the area that of 0.9 m).
TEST_F(PlanformEditorTest, ABreakOnTheRootTheTipOrAnotherBreakIsRefused) {
    auto view = make();
    const std::string table = "[[0.0, 1.0, 0], [0.4, 0.9, 0], [0.7, 0.7, 0], [1.0, 0.4, 0]]";
    view->airframe.planform_json = table;
    PlanformEditor* editor = open(*view);
    const auto before = view->airframe.planform_stations();
    for (const double pct : {0.0, 70.0, 100.0}) {
        SCOPED_TRACE(pct);
        editor->section_rows[1].pct->setValue(pct);
        QCoreApplication::processEvents();
        EXPECT_EQ(view->airframe.planform_stations(), before);
        EXPECT_NEAR(editor->section_rows[1].pct->value(), 40.0, 1e-9);
        EXPECT_EQ(log.last(), QString::fromUtf8(aircraft::STATION_ON_ANOTHER));
    }
    editor->section_rows[1].pct->setValue(50.0);
    QCoreApplication::processEvents();
    EXPECT_NEAR(view->airframe.planform_stations()[1].s, 0.5, 1e-12);
}

TEST_F(PlanformEditorTest, SelectorsKeepAnAirfoilTheCatalogueLacks) {
    auto view = make();
    view->airframe.planform_json = "[[0.0, 0.9, 4321], [1.0, 0.5, 0]]";
    PlanformEditor* editor = open(*view);
    StableAirfoilComboBox* foil = editor->section_rows[0].foil;
    ASSERT_EQ(foil->count(), 2);
    EXPECT_EQ(foil->itemText(0), QStringLiteral("翼根の翼型に従う"));
    EXPECT_EQ(foil->itemText(1), QStringLiteral("翼型 #4321"));
    EXPECT_EQ(selected_airfoil(foil), 4321);
    EXPECT_FALSE(EditorAccess::airfoil_cache(*editor).has_value());  // nothing read yet
    foil->populate();
    EXPECT_TRUE(foil->populated());
    EXPECT_TRUE(EditorAccess::airfoil_cache(*editor).has_value());
    EXPECT_EQ(selected_airfoil(foil), 4321);
    editor->fin_box->stepBy(1);
    EXPECT_EQ(view->airframe.planform_stations()[0].airfoil_id, 4321);

    // The first item means "follow the root airfoil".
    foil->setCurrentIndex(0);
    EXPECT_EQ(view->airframe.planform_stations()[0].airfoil_id, 0);

    // The root selector's first item: the built-in section.
    select_airfoil(editor->airfoil_combo, 77);
    editor->airfoil_combo->setCurrentIndex(0);
    EXPECT_EQ(view->airframe.wing_airfoil_id, 0);
    EXPECT_TRUE(view->airframe.wing_airfoil_name.empty());
    EXPECT_EQ(log.last(), QStringLiteral("翼根の翼型を「内蔵翼型」にしました (段ごとに指定していない所に効きます)"));
}

// Seen from the front, the span's caption stood under the tail span's, the
// break's box under the outer dihedral's and the root stage's distance under
// the tail span's box, for both kinds and in either language: now a box goes
// up or down with its caption until it covers none of the others, and the
// leader to it goes along.
TEST_F(PlanformEditorTest, FromTheFrontNoBoxOrCaptionStandsOnAnotherInEitherLanguage) {
    testing::InstalledLanguage language;
    for (const char* code : {"ja", "en"}) {
        language.manager->set_language(code, false);
        for (AircraftKind kind : {AircraftKind::Glider, AircraftKind::Hpa}) {
            for (const QSize size : {QSize(1000, 700), QSize(1400, 900)}) {
                SCOPED_TRACE(std::string(code) + (kind == AircraftKind::Glider ? " glider " : " hpa ") +
                             std::to_string(size.width()));
                auto view = make(kind);
                view->resize(size);
                view->show();
                view->trackball.orientation =
                    quaternion_from_matrix(PropellerViewTestAccess::axis_view_matrix(QStringLiteral("z"), -1.0));
                PlanformEditor* editor = open(*view, DrawingView::Front);
                ASSERT_NE(editor, nullptr);
                EditorAccess::clear_signature(*editor);
                EditorAccess::relayout(*editor);
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                EditorAccess::clear_signature(*editor);
                EditorAccess::relayout(*editor);
                EXPECT_FALSE(EditorAccess::lines(*editor).empty());
                EXPECT_EQ(testing::children_on_each_other(editor).join("; ").toStdString(), "");
                // The leaders to the break, the two dihedrals, the fin and the
                // root airfoil end on their boxes (those of the stages end on
                // their dimension lines).
                int on_boxes = 0;
                for (const overlay::OverlayLine& line : EditorAccess::lines(*editor)) {
                    if (line.kind != overlay::OverlayLine::Leader) continue;
                    for (const QWidget* widget : {static_cast<QWidget*>(editor->break_box), static_cast<QWidget*>(editor->dihedral_box),
                                                  static_cast<QWidget*>(editor->dihedral_out_box), static_cast<QWidget*>(editor->fin_box),
                                                  static_cast<QWidget*>(editor->airfoil_combo)})
                        on_boxes += widget->geometry().adjusted(-6, -6, 6, 6).contains(line.p2);
                }
                EXPECT_EQ(on_boxes, 5);
            }
        }
    }
}

TEST_F(PlanformEditorTest, RelayoutFollowsTheViewOnlyWhenItChanged) {
    auto view = make();
    PlanformEditor* editor = open(*view);
    const QPoint span_box = editor->span_box->pos();
    view->pan_x += 1e-7;  // below the signature's resolution
    EditorAccess::relayout(*editor);
    EXPECT_EQ(editor->span_box->pos(), span_box);
    view->pan_x += 0.3;
    EditorAccess::relayout(*editor);
    EXPECT_NE(editor->span_box->pos(), span_box);
    // A change outside the editor that the layouts read (the model radius).
    const QPoint moved = editor->span_box->pos();
    view->model_radius *= 1.5;
    EditorAccess::relayout(*editor);
    EXPECT_NE(editor->span_box->pos(), moved);
}

// A Qt program takes on the system's locale for the C library at start; where
// that writes decimals with a comma, a signal carrying what a box shows still
// writes nothing, and the overlay still follows a small pan of the view.
TEST_F(PlanformEditorTest, UnderADecimalCommaLocaleNoOpSignalsWriteNothingAndThePanIsFollowed) {
    testing::DecimalCommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << "this machine has no decimal-comma locale";
    auto view = make(AircraftKind::Hpa);
    view->airframe.planform_json = "[[0.0, 0.9123, 0], [0.4567, 0.7012, 0], [1.0, 0.4444, 0]]";
    view->airframe.sweep_deg = 1.234;
    view->airframe.fin_height_m = 1.2345;
    PlanformEditor* editor = open(*view);
    const aircraft::AircraftSpec before = view->airframe;
    for (QDoubleSpinBox* box : {editor->span_box, editor->sweep_box, editor->fin_box, editor->dihedral_box}) {
        emit box->valueChanged(box->value());
    }
    for (const auto& row : editor->section_rows) {
        emit row.dist->valueChanged(row.dist->value());
        emit row.chord->valueChanged(row.chord->value());
    }
    EXPECT_EXACT(view->airframe.sweep_deg, 1.234);
    EXPECT_EXACT(view->airframe.fin_height_m, 1.2345);
    EXPECT_EQ(view->airframe, before);

    const QPoint span_box = editor->span_box->pos();
    view->pan_x += 0.3;
    EditorAccess::relayout(*editor);
    EXPECT_NE(editor->span_box->pos(), span_box);
}

TEST_F(PlanformEditorTest, SummaryNamesStagesAndTheirAirfoilsOnlyWhenTheyDiffer) {
    auto view = make();
    view->airframe.span_m = 13.4;
    view->airframe.dihedral_deg = 2.0;
    view->airframe.dihedral_outer_deg = 5.0;
    view->airframe.planform_json.clear();
    PlanformEditor* editor = open(*view);
    const QString area = QString::fromStdString(format_fixed(view->airframe.wing_area(), 2));
    const QString ar = QString::fromStdString(format_fixed(view->airframe.aspect_ratio(), 1));
    EXPECT_EQ(editor->summary(), QStringLiteral("平面図編集: 翼幅 13.40 m / 主翼面積 ") + area + QStringLiteral(" m² / AR ") +
                                     ar + QStringLiteral(" / 平面形 1 段テーパ / 上反角 2.0°→5.0°"));
    // Without a catalogue an unknown airfoil reads as the root's: one name, none listed.
    view->airframe.planform_json = "[[0.0, 0.9, 98765], [0.3, 0.8, 0], [0.6, 0.7, 0], [1.0, 0.5, 0]]";
    EXPECT_TRUE(editor->summary().contains(QStringLiteral(" / 平面形 3 段 / 上反角 "))) << editor->summary().toStdString();
}

TEST_F(PlanformEditorTest, TheStageButtonReadsInEnglishAsTheModeHelpNamesIt) {
    auto view = make();
    PlanformEditor* editor = open(*view);
    // The plan-view help of the main window sends the user to this button by
    // its caption; in English both must name it alike.
    const std::string help = english_form(
        "平面図モード: 赤い寸法の数値を書き替えると機体が作り替わります。「＋ 段を追加」で多段平面形、右翼の吹き出しで翼型を選べます");
    const std::string caption = english_form(editor->add_button->text().toStdString());
    EXPECT_FALSE(contains_japanese(caption)) << caption;
    EXPECT_NE(help.find('"' + caption + '"'), std::string::npos) << caption << " / " << help;
}

// A value typed into a box and not yet entered (the focus is still in the
// box when a shortcut or a tool button changes the drawing) is kept.
TEST_F(PlanformEditorTest, ATypedValueNotYetEnteredSurvivesAChangeOfDrawing) {
    const std::pair<const char*, std::function<void(AircraftGLWidget&)>> changes[] = {
        {"editor off", [](AircraftGLWidget& v) { v.apply_planform_mode(false, DrawingView::Plan); }},
        {"to the side view", [](AircraftGLWidget& v) { v.apply_planform_mode(true, DrawingView::Side, false); }},
        {"to the front view", [](AircraftGLWidget& v) { v.apply_planform_mode(true, DrawingView::Front, false); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        auto view = make();
        PlanformEditor* editor = open(*view);
        type_span(*view, *editor, QStringLiteral("20"));
        EXPECT_EXACT(view->airframe.span_m, 13.4);  // not entered yet
        change(*view);
        EXPECT_EXACT(view->airframe.span_m, 20.0);
    }
}

// The stage rows' tool buttons take no focus when clicked, so a value typed
// in a box stays unentered while they act: a stage removed (its rows and
// every box written again) took the typed span away unseen, and a chord's
// ＋ stepped from the chord before the one typed.
TEST_F(PlanformEditorTest, AValueTypedBeforeAStageButtonIsTakenIn) {
    auto view = make();
    view->airframe.planform_json = "[[0.0, 0.9, 0], [0.5, 0.8, 0], [1.0, 0.5, 0]]";
    PlanformEditor* editor = open(*view);
    ASSERT_EQ(editor->section_rows.size(), 3u);
    type_span(*view, *editor, QStringLiteral("20"));
    QTest::mouseClick(editor->section_rows[1].del, Qt::LeftButton);
    EXPECT_EQ(view->airframe.planform_stations().size(), 2u);
    EXPECT_EXACT(view->airframe.span_m, 20.0);

    QDoubleSpinBox* chord = editor->section_rows[0].chord;
    chord->setFocus();
    ASSERT_TRUE(chord->hasFocus());
    select_and_type(chord, QStringLiteral("1.2"));
    QTest::mouseClick(editor->section_rows[0].plus, Qt::LeftButton);
    EXPECT_NEAR(view->airframe.planform_stations()[0].chord_m, 1.25, 1e-9);
    QTest::mouseClick(editor->section_rows[0].minus, Qt::LeftButton);
    EXPECT_NEAR(view->airframe.planform_stations()[0].chord_m, 1.2, 1e-9);
}

// A decimal comma typed where the box reads a point (the interface's own
// locale) once came in as a group separator: "2,5" made a 25 m wing. It is
// the decimal separator; a grouped span ("12,500") is refused and the wing
// kept.
TEST_F(PlanformEditorTest, ASpanTypedWithADecimalCommaIsReadAGroupedOneRefused) {
    const std::pair<const char*, std::function<void(AircraftGLWidget&, PlanformEditor&)>> endings[] = {
        {"Enter", [](AircraftGLWidget&, PlanformEditor& e) { QTest::keyClick(e.span_box, Qt::Key_Return); }},
        {"to the front view", [](AircraftGLWidget& v, PlanformEditor&) { v.apply_planform_mode(true, DrawingView::Front, false); }},
    };
    for (const auto& [typed, span] : {std::pair{"2,5", 2.5}, std::pair{"12,500", 13.4}}) {
        for (const auto& [name, end] : endings) {
            SCOPED_TRACE(::testing::Message() << typed << " " << name);
            auto view = make();
            PlanformEditor* editor = open(*view);
            editor->span_box->setLocale(QLocale::c());
            type_span(*view, *editor, QString::fromLatin1(typed));
            end(*view, *editor);
            EXPECT_NEAR(view->airframe.span_m, span, 1e-12);
            EXPECT_NEAR(editor->span_box->value(), span, 1e-12);
        }
    }
}

// The preset restored while the editor is open: the boxes show the preset,
// and a row edits the preset's own station (the rows of a four-station wing
// once stayed, and its second row wrote the preset's tip chord).
TEST_F(PlanformEditorTest, ThePresetRestoredUnderTheEditorIsWhatItShowsAndEdits) {
    auto view = make();
    view->airframe.span_m = 20.0;
    view->airframe.planform_json = "[[0.0, 0.9, 0], [0.3, 0.8, 0], [0.6, 0.7, 0], [1.0, 0.5, 0]]";
    PlanformEditor* editor = open(*view);
    ASSERT_EQ(editor->section_rows.size(), 4u);
    view->reset_spec();
    const aircraft::AircraftSpec preset = aircraft::glider_airframe();
    ASSERT_EQ(view->airframe, preset);
    ASSERT_EQ(editor->section_rows.size(), preset.planform_stations().size());
    EXPECT_NEAR(editor->span_box->value(), preset.span_m, 0.005);
    EXPECT_NEAR(editor->section_rows[1].chord->value(), preset.tip_chord_m, 0.005);
    editor->section_rows[0].chord->setValue(1.2);
    EXPECT_NEAR(view->airframe.root_chord_m, 1.2, 1e-9);
    EXPECT_EXACT(view->airframe.tip_chord_m, preset.tip_chord_m);
}

// The specification dialog opened while a typed value is not yet entered
// shows that value, not the one it replaces, and keeps it on OK.
TEST_F(PlanformEditorTest, TheSpecificationDialogShowsAValueTypedButNotYetEntered) {
    auto view = make();
    PlanformEditor* editor = open(*view);
    type_span(*view, *editor, QStringLiteral("20"));
    double shown = 0.0;
    QTimer::singleShot(0, view.get(), [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<AircraftDialog*>(window);
            if (!dialog || !dialog->isVisible()) continue;
            shown = dialog->span->value();
            dialog->accept();
        }
    });
    view->edit_airframe();
    EXPECT_NEAR(shown, 20.0, 1e-9);
    EXPECT_NEAR(view->airframe.span_m, 20.0, 1e-9);
}

// A wing table of an analysis window writes the view's airframe through its
// target: the open editor then shows that wing, and each of its rows edits
// its own station (a row left over from the wing before edited another).
TEST_F(PlanformEditorTest, AWingWrittenThroughTheAnalysisTargetIsWhatTheEditorShowsAndEdits) {
    auto view = make();
    view->airframe.span_m = 20.0;
    view->airframe.planform_json = "[[0.0, 1.2, 0], [0.5, 0.9, 0], [1.0, 0.5, 0]]";
    PlanformEditor* editor = open(*view);
    ASSERT_EQ(editor->section_rows.size(), 3u);
    const wing::TargetPtr target = wing::view_target(view.get());
    aircraft::AircraftSpec* airframe = target->editable_airframe();
    ASSERT_EQ(airframe, &view->airframe);
    airframe->set_planform_sections({{0.0, 1.2, 0}, {0.3, 1.0, 0}, {0.6, 0.8, 0}, {1.0, 0.5, 0}});
    airframe->span_m = 24.0;
    target->rebuild_model();
    ASSERT_EQ(editor->section_rows.size(), 4u);
    EXPECT_NEAR(editor->span_box->value(), 24.0, 0.005);
    EXPECT_NEAR(editor->section_rows[2].dist->value(), 0.6 * 12.0, 0.005);
    EXPECT_NEAR(editor->section_rows[2].chord->value(), 0.8, 0.005);
    // The tip row edits the tip.
    editor->section_rows.back().chord->setValue(0.45);
    const std::vector<aircraft::PlanformStation> stations = view->airframe.planform_stations();
    ASSERT_EQ(stations.size(), 4u);
    EXPECT_NEAR(stations[3].chord_m, 0.45, 1e-9);
    EXPECT_NEAR(stations[2].chord_m, 0.8, 1e-9);
}

}  // namespace
}  // namespace halvane
