// The propeller dimension editor on the propeller view: its boxes and rows,
// activation, refresh and the write-back of every edit, stations added and
// removed, the airfoil selectors, the summary, the hide button, painting and
// pointer events passed on to the view.
#include <QApplication>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numbers>

#include "airfoil/airfoil_source.h"
#include "airfoil/catalogue_fixture.h"
#include "propeller/ui/view_test_support.h"
#include "geometry3d/quaternion.h"
#include "propeller/larrabee.h"
#include "support/ui/installed_language.h"
#include "support/ui/overlay_checks.h"
#include "support/ui/prop_planform_editor_access.h"
#include "support/ui/propeller_view_access.h"
#include "support/ui/refusal_text.h"
#include "support/ui/typing.h"

namespace halvane {
namespace {

using Access = PropPlanformEditorTestAccess;
using geometry::BladeTable;
using testing::select_and_type;

Eigen::MatrixX2d diamond() {
    Eigen::MatrixX2d p(5, 2);
    p << 1.0, 0.0, 0.5, 0.05, 0.0, 0.0, 0.5, -0.05, 1.0, 0.0;
    return p;
}

// Records the pointer events that reach the view.
class EventView : public testing::RecordingView {
public:
    using RecordingView::RecordingView;
    std::vector<QEvent::Type> seen;

protected:
    void mousePressEvent(QMouseEvent* e) override {
        seen.push_back(e->type());
        RecordingView::mousePressEvent(e);
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        seen.push_back(e->type());
        RecordingView::mouseMoveEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        seen.push_back(e->type());
        RecordingView::mouseReleaseEvent(e);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override { seen.push_back(e->type()); }
    void wheelEvent(QWheelEvent* e) override {
        seen.push_back(e->type());
        RecordingView::wheelEvent(e);
    }
};

class PropPlanformEditorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testing::use_temp_tree_icon_dir();
        airfoil_source::set_catalogue_file(std::filesystem::temp_directory_path() / "halvane-no-catalogue.sqlite3");
    }
    PropPlanformEditorTest() {
        view->resize(1000, 760);
        view->set_frame_timer(false);
        log.attach(*view);
    }
    // Shown and switched on in `mode` on the given station table.
    PropPlanformEditor& open(const BladeTable& table = {}, DrawingView mode = DrawingView::Front) {
        if (!table.empty()) view->spec.set_blade_table(table);
        view->show();
        editor.set_active(true, mode);
        return editor;
    }
    static BladeTable five() {
        return {{0.2, 20.0, 40.0, 0}, {0.4, 24.0, 30.0, 0}, {0.6, 22.0, 22.0, 0}, {0.8, 18.0, 18.0, 0},
                {1.0, 12.0, 14.0, 0}};
    }
    // Open on five() over a blade whose root lies at r/R 0.2, where the
    // table starts, the view the active window (for typing).
    void open_five_from_the_root() {
        view->spec.diameter_mm = 240.0;
        view->spec.hub_radius_mm = 30.0;
        open(five());
        QApplication::setActiveWindow(view.get());
    }
    static QPoint centre(const QWidget* w) { return w->geometry().topLeft() + QPoint(w->width() / 2, w->height() / 2); }

    static PropPlanformEditor& editor_of(PropellerGLWidget& view) {
        return *dynamic_cast<PropPlanformEditor*>(view.planform_editor());
    }

    testing::FactoryGuard factories;
    std::unique_ptr<EventView> view{PropellerGLWidget::create<EventView>(static_cast<QWidget*>(nullptr))};
    PropPlanformEditor& editor{(register_prop_planform_editor(), editor_of(*view))};
    testing::StatusLog log;
};

TEST_F(PropPlanformEditorTest, FixedBoxesHaveTheirRangesAndLook) {
    EXPECT_TRUE(editor.isHidden());
    EXPECT_EQ(editor.view_mode(), DrawingView::Front);
    struct Case {
        QDoubleSpinBox* box;
        double lo, hi, step;
        int decimals;
        QString suffix;
        QSize size;
    };
    for (const Case& c : {Case{editor.dia_box, 20.0, 6000.0, 5.0, 1, QStringLiteral(" mm"), {112, 38}},
                          Case{editor.hub_box, 2.0, 1000.0, 1.0, 1, QStringLiteral(" mm"), {112, 38}},
                          Case{editor.blend_box, 0.0, 0.5, 0.01, 3, QString(), {96, 38}}}) {
        EXPECT_EXACT(c.box->minimum(), c.lo);
        EXPECT_EXACT(c.box->maximum(), c.hi);
        EXPECT_EXACT(c.box->singleStep(), c.step);
        EXPECT_EQ(c.box->decimals(), c.decimals);
        EXPECT_EQ(c.box->suffix(), c.suffix);
        EXPECT_EQ(c.box->size(), c.size);
        EXPECT_FALSE(c.box->keyboardTracking());
    }
    EXPECT_EQ(editor.blades_box->minimum(), 1);
    EXPECT_EQ(editor.blades_box->maximum(), 12);
    EXPECT_EQ(editor.blades_box->size(), QSize(92, 38));
    EXPECT_TRUE(editor.blades_box->styleSheet().startsWith(QStringLiteral("QSpinBox {")));
    EXPECT_FALSE(editor.blades_box->styleSheet().contains(QStringLiteral("QDoubleSpinBox")));
    ASSERT_EQ(editor.labels.size(), 5u);
    EXPECT_EQ(editor.labels[4].second->text(), QStringLiteral("プロペラ正面図 — 寸法と翼型"));
    EXPECT_TRUE(editor.hide_button->isCheckable());
    EXPECT_EQ(editor.add_button->size(), QSize(140, 34));
    // Without a catalogue each selector holds its first entry, id 0.
    editor.airfoil_combo->populate();
    ASSERT_EQ(editor.airfoil_combo->count(), 1);
    EXPECT_EQ(editor.airfoil_combo->itemText(0), QStringLiteral("内蔵翼型 (パラメータ生成)"));
    StableAirfoilComboBox* station = Access::combo(editor);
    station->populate();
    ASSERT_EQ(station->count(), 1);
    EXPECT_EQ(station->itemText(0), QStringLiteral("プロペラ全体の翼型に従う"));
    EXPECT_EQ(station->width(), 196);
    EXPECT_EQ(selected_airfoil(station), 0);
}

// A catalogue whose table cannot be read (its pages past the schema
// damaged) leaves the selectors with their first entry and says why on the
// status line, as the aircraft's editor does.
TEST_F(PropPlanformEditorTest, AnUnreadableCatalogueIsToldOnTheStatusLine) {
    testing::ScopedCatalogue catalogue;
    for (int k = 0; k < 200; ++k) catalogue.add_airfoil("Foil " + std::to_string(k), diamond());
    ASSERT_TRUE(airfoil_source::available());
    {
        std::fstream file(catalogue.path, std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(4096);
        file << std::string(static_cast<size_t>(std::filesystem::file_size(catalogue.path)) - 4096, '\xff');
    }
    StableAirfoilComboBox* station = Access::combo(editor);
    station->populate();
    ASSERT_EQ(station->count(), 1);
    EXPECT_EQ(station->itemText(0), QStringLiteral("プロペラ全体の翼型に従う"));
    ASSERT_EQ(log.texts.size(), 1u);
    EXPECT_FALSE(log.last().isEmpty());
}

TEST_F(PropPlanformEditorTest, SwitchingOnSeedsTheStationTableAndOffKeepsTheMode) {
    view->spec.blade_json.clear();
    view->show();
    editor.set_active(true, DrawingView::Side);
    EXPECT_FALSE(editor.isHidden());
    EXPECT_EQ(editor.view_mode(), DrawingView::Side);
    EXPECT_EQ(view->spec.blade_table().size(), 5u);
    EXPECT_EQ(editor.station_rows.size(), 5u);
    EXPECT_TRUE(Access::timer(editor)->isActive());
    EXPECT_TRUE(log.texts.empty());  // opening alone neither rebuilds nor reports
    const auto table = view->spec.blade_table();
    editor.set_active(true);
    EXPECT_EQ(view->spec.blade_table(), table);  // kept as it is
    editor.set_active(false, DrawingView::Front);
    EXPECT_TRUE(editor.isHidden());
    EXPECT_EQ(editor.view_mode(), DrawingView::Front);
    EXPECT_FALSE(Access::timer(editor)->isActive());

    PropPlanformEditor orphan(nullptr);
    orphan.set_active(true, DrawingView::Side);
    EXPECT_TRUE(orphan.isHidden());
    EXPECT_EQ(orphan.view_mode(), DrawingView::Front);
}

TEST_F(PropPlanformEditorTest, RefreshFillsBoxesAndRowsWithoutWritingBack) {
    view->spec.diameter_mm = 10.0;  // below the box's range: shown as stored
    open(five());
    EXPECT_NEAR(editor.dia_box->value(), 10.0, 1e-9);
    EXPECT_EXACT(view->spec.diameter_mm, 10.0);
    ASSERT_EQ(editor.station_rows.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        const auto& row = editor.station_rows[size_t(i)];
        EXPECT_EQ(row.pos->isEnabled(), i > 0 && i < 4) << i;
        EXPECT_EXACT(row.chord->value(), five()[size_t(i)].chord_mm);
        EXPECT_EXACT(row.beta->value(), five()[size_t(i)].angle_deg);
    }
    EXPECT_EXACT(editor.station_rows[1].pos->value(), 40.0);
    EXPECT_EQ(editor.station_rows[1].foil_label->text(), QStringLiteral("r/R 0.40 の翼型"));
    EXPECT_EQ(editor.station_rows[1].foil->toolTip(),
              QStringLiteral("r/R = 0.40 から外側の翼型。\n次の定義点との境目では、混合幅のぶんだけ線形に混ざります。"));
    EXPECT_TRUE(log.texts.empty());
    // The front view: only inner stations show r/R and remove, the tip no selector.
    EXPECT_TRUE(editor.station_rows[0].pos->isHidden());
    EXPECT_TRUE(editor.station_rows[0].del->isHidden());
    EXPECT_FALSE(editor.station_rows[2].del->isHidden());
    EXPECT_TRUE(editor.station_rows[4].foil->isHidden());
    EXPECT_FALSE(editor.station_rows[3].foil->isHidden());
    EXPECT_FALSE(editor.dia_box->isHidden());
}

TEST_F(PropPlanformEditorTest, AnEditRewritesValuesAndTheWholeTableKeepingUnlistedAirfoils) {
    BladeTable table = five();
    table[1].airfoil_id = 999;  // not in the (missing) catalogue
    open(table);
    editor.hub_box->setValue(30.0);
    const geometry::PropellerSpec& spec = view->spec;
    EXPECT_EXACT(spec.hub_radius_mm, 30.0);
    const BladeTable stored = spec.blade_table();
    ASSERT_EQ(stored.size(), 5u);
    EXPECT_NEAR(stored[0].rr, spec.blade_root_rr(), 1e-4);
    EXPECT_EXACT(stored[4].rr, 1.0);
    EXPECT_EQ(stored[1].airfoil_id, 999);
    // An r/R typed below the root is stored as the root ratio.
    editor.station_rows[2].pos->setValue(1.0);
    EXPECT_NEAR(view->spec.blade_table()[1].rr, spec.blade_root_rr(), 1e-4);
    EXPECT_EQ(log.last(), QStringLiteral("プロペラ正面図編集: 直径 254.0 mm / ハブ 30.0 mm / 2枚 / 定義点 5 点"));
}

// The boxes round and clamp what they show; an edit of one value must not
// write those shown forms over the values the user did not touch (a
// designed propeller of 8 m, a 1 mm hub, a chord of three decimals).
TEST_F(PropPlanformEditorTest, AnEditKeepsTheValuesItDidNotTouch) {
    view->spec.diameter_mm = 8000.0;  // above the box's range, within the store's
    view->spec.hub_radius_mm = 1.0;   // below the box's range
    BladeTable table = five();
    table[4].chord_mm = 12.345;
    table[2].angle_deg = 22.125;
    open(table);
    ASSERT_NEAR(editor.dia_box->value(), 8000.0, 1e-9);
    editor.station_rows[1].chord->setValue(33.0);
    const geometry::PropellerSpec& spec = view->spec;
    EXPECT_EXACT(spec.diameter_mm, 8000.0);
    EXPECT_EXACT(spec.hub_radius_mm, 1.0);
    const BladeTable stored = spec.blade_table();
    ASSERT_EQ(stored.size(), 5u);
    EXPECT_EXACT(stored[1].chord_mm, 33.0);
    EXPECT_EXACT(stored[4].chord_mm, 12.345);
    EXPECT_EXACT(stored[2].angle_deg, 22.125);
    EXPECT_EXACT(stored[2].rr, 0.6);
    // A box the user changes is written as shown.
    editor.dia_box->setValue(5000.0);
    EXPECT_EXACT(view->spec.diameter_mm, 5000.0);
    EXPECT_EXACT(view->spec.blade_table()[1].chord_mm, 33.0);
}

// A propeller sized past the fixed boxes' ranges (the specification dialog
// and the Larrabee dialog make blades up to 20 m, the Larrabee dialog hubs
// from 1 mm) showed the range's end: an 8 m blade as "6000.0 mm", a 1.5 mm
// hub as "2.0 mm", and one arrow step down on the diameter cut the 8 m blade
// to 5995 mm. The boxes show the stored size and step from it; once the
// propeller is back inside the ranges they keep their own.
TEST_F(PropPlanformEditorTest, APropellerPastTheBoxRangesShowsItsOwnSize) {
    view->spec.diameter_mm = 8000.0;
    view->spec.hub_radius_mm = 1.5;
    open(five());
    EXPECT_EQ(editor.dia_box->text(), QStringLiteral("8000.0 mm"));
    EXPECT_EQ(editor.hub_box->text(), QStringLiteral("1.5 mm"));
    EXPECT_TRUE(log.texts.empty());
    editor.dia_box->stepDown();
    EXPECT_NEAR(view->spec.diameter_mm, 7995.0, 1e-9);
    EXPECT_NEAR(view->spec.hub_radius_mm, 1.5, 1e-12);
    editor.hub_box->stepUp();
    EXPECT_NEAR(view->spec.hub_radius_mm, 2.5, 1e-9);
    EXPECT_NEAR(view->spec.diameter_mm, 7995.0, 1e-9);

    view->spec.diameter_mm = 254.0;
    view->spec.hub_radius_mm = 15.0;
    editor.refresh();
    EXPECT_EQ(editor.dia_box->text(), QStringLiteral("254.0 mm"));
    EXPECT_EXACT(editor.dia_box->maximum(), 6000.0);
    EXPECT_EXACT(editor.hub_box->minimum(), 2.0);
}

// A Larrabee blade at a high angle of attack stands past 90 deg near the
// hub, where the flow is nearly axial: at the 0.1 m root of the 3.2 m, 120
// rpm, 7 m/s design, tan(phi) >= lambda / xi = 0.348 / 0.0625 gives phi >=
// 79.8 deg, and with alpha 20 deg beta >= 99.8 deg. The pitch box (range -30
// to 89 deg) showed such a station as 89.00; it shows the stored angle, and
// an edit of another cell of the row (which folds the design into the
// table) keeps it. Stations inside the range keep the box's range.
TEST_F(PropPlanformEditorTest, AStationPastTheBoxRangeShowsItsStoredAngle) {
    larrabee::DesignCondition condition;
    const larrabee::ConstantAirfoil section(0.01, 20.0);
    const larrabee::DesignResult design = larrabee::design(condition, &section);
    geometry::apply_blade_design(view->spec, design.r, design.chord, design.beta);
    view->spec.blade_json.clear();
    const double lambda = condition.velocity_ms / (condition.omega() * condition.radius_m());
    const double root_bound_deg =
        (std::atan(lambda * condition.radius_m() / condition.r_start_m) + 20.0 * std::numbers::pi / 180.0) * 180.0 / std::numbers::pi;
    ASSERT_GT(root_bound_deg, 99.0);
    open();
    const BladeTable seeded = view->spec.blade_table();
    ASSERT_EQ(editor.station_rows.size(), seeded.size());
    ASSERT_GE(seeded.front().angle_deg, root_bound_deg - 0.1);
    for (size_t k = 0; k < seeded.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(editor.station_rows[k].beta->value(), seeded[k].angle_deg, 0.006);
        EXPECT_EQ(editor.station_rows[k].beta->text().toStdString().find("89.00"), std::string::npos);
        if (seeded[k].angle_deg < 89.0) {
            EXPECT_EXACT(editor.station_rows[k].beta->maximum(), 89.0);
        }
    }
    // An edit of the root's chord folds the design in; the root keeps its angle.
    editor.station_rows[0].chord->setValue(editor.station_rows[0].chord->value() + 5.0);
    EXPECT_FALSE(view->spec.design.has_value());
    const BladeTable stored = view->spec.blade_table();
    ASSERT_EQ(stored.size(), seeded.size());
    for (size_t k = 0; k < seeded.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(stored[k].angle_deg, seeded[k].angle_deg, 1e-9);
        EXPECT_NEAR(editor.station_rows[k].beta->value(), seeded[k].angle_deg, 0.006);
    }
    // The root's own box takes an angle typed inside its reach.
    editor.station_rows[0].beta->setValue(95.0);
    EXPECT_NEAR(view->spec.blade_table().front().angle_deg, 95.0, 1e-9);
}

// A hub at or past the tip (typed over the tip of the 254 mm default, or a
// diameter cut below its 15 mm hub) was taken without a word, the blade root
// then held at 0.9 of the tip radius. It is refused as the specification
// dialog refuses it: nothing is written (a design stays attached), the boxes
// show the propeller again and the status line names both radii. A hub
// inside the tip is taken.
TEST_F(PropPlanformEditorTest, AHubPastTheTipIsRefusedInWords) {
    struct Case {
        const char* name;
        double hub_typed;       // 0: left alone
        double diameter_typed;  // 0: left alone
        bool designed;
        bool refused;
        const char* hub_text;
        const char* tip_text;
    };
    const Case cases[] = {
        {"hub typed past the tip", 200.0, 0.0, false, true, "200.0", "127.0"},
        {"hub typed on the tip", 127.0, 0.0, false, true, "127.0", "127.0"},
        {"diameter cut below the hub", 0.0, 25.0, false, true, "15.0", "12.5"},
        {"hub past the tip of a designed blade", 200.0, 0.0, true, true, "200.0", "127.0"},
        {"hub inside the tip", 100.0, 0.0, false, false, "", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        view->spec = geometry::default_propeller_spec();
        if (k.designed) {
            geometry::apply_blade_design(view->spec, Eigen::Vector3d(0.02, 0.08, 0.127),
                                         Eigen::Vector3d(0.02, 0.025, 0.01), Eigen::Vector3d(0.7, 0.35, 0.2));
        }
        open(k.designed ? BladeTable{} : five());
        const geometry::PropellerSpec before = view->spec;
        if (k.hub_typed > 0.0) editor.hub_box->setValue(k.hub_typed);
        if (k.diameter_typed > 0.0) editor.dia_box->setValue(k.diameter_typed);
        const geometry::PropellerSpec& after = view->spec;
        if (!k.refused) {
            EXPECT_NEAR(after.hub_radius_mm, k.hub_typed, 1e-9);
            EXPECT_TRUE(log.last().startsWith(QStringLiteral("プロペラ正面図編集: "))) << log.last().toStdString();
            continue;
        }
        EXPECT_EXACT(after.hub_radius_mm, before.hub_radius_mm);
        EXPECT_EXACT(after.diameter_mm, before.diameter_mm);
        EXPECT_EQ(after.blade_json, before.blade_json);
        EXPECT_EQ(after.design.has_value(), k.designed);
        EXPECT_NEAR(editor.hub_box->value(), before.hub_radius_mm, 1e-9);
        EXPECT_NEAR(editor.dia_box->value(), before.diameter_mm, 1e-9);
        const QString told = log.last();
        EXPECT_TRUE(told.contains(QStringLiteral("翼端半径"))) << told.toStdString();
        EXPECT_TRUE(told.contains(QString::fromLatin1(k.hub_text))) << told.toStdString();
        EXPECT_TRUE(told.contains(QString::fromLatin1(k.tip_text))) << told.toStdString();
    }
}

// A value typed but not yet entered (the focus stayed in its box, as when a
// toolbar button or a shortcut changes the drawing) is taken in before the
// editor refreshes its boxes (and rebuilds its rows) or goes away.
TEST_F(PropPlanformEditorTest, ATypedValueNotYetEnteredSurvivesAChangeOfDrawing) {
    const struct {
        const char* name;
        bool row_chord;  // the chord of station 2, else the diameter
        bool on;
        DrawingView mode;
        double typed;
    } changes[] = {
        {"diameter, to the side view", false, true, DrawingView::Side, 300.0},
        {"diameter, front view again", false, true, DrawingView::Front, 320.0},
        {"diameter, editor off", false, false, DrawingView::Front, 340.0},
        {"chord, to the side view", true, true, DrawingView::Side, 31.0},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        open(five(), DrawingView::Front);
        auto stored = [&] { return c.row_chord ? view->spec.blade_table()[2].chord_mm : view->spec.diameter_mm; };
        QDoubleSpinBox* box = c.row_chord ? editor.station_rows[2].chord : editor.dia_box;
        const double before = stored();
        // Off screen the active window still gives its boxes the focus.
        QApplication::setActiveWindow(view.get());
        box->setFocus();
        ASSERT_TRUE(box->hasFocus());
        select_and_type(box, QString::number(c.typed));
        EXPECT_EXACT(stored(), before);  // not entered yet
        view->set_planform_mode(c.on, c.mode, false, false);
        EXPECT_NEAR(stored(), c.typed, 1e-9);
        EXPECT_EQ(editor.isHidden(), !c.on);
    }
}

// A design dialog opened by its shortcut while a typed value is not yet
// entered fills its condition from the propeller as typed: read before the
// dialog took the focus, it showed the diameter the value replaced.
TEST_F(PropPlanformEditorTest, ADesignDialogReadsAValueTypedButNotYetEntered) {
    double read_mm = 0.0;
    const DesignDialogFactory record = [&read_mm](PropellerGLWidget* v, QWidget*) -> std::unique_ptr<QDialog> {
        read_mm = v->spec.diameter_mm;
        return nullptr;
    };
    propeller_view_factories().larrabee_dialog = record;
    propeller_view_factories().quorvel_dialog = record;
    const std::pair<const char*, void (PropellerGLWidget::*)()> dialogs[] = {
        {"Larrabee", &PropellerGLWidget::open_larrabee_dialog},
        {"three methods", &PropellerGLWidget::open_quorvel_dialog},
    };
    double typed = 300.0;
    for (const auto& [name, open_dialog] : dialogs) {
        SCOPED_TRACE(name);
        open(five(), DrawingView::Front);
        QApplication::setActiveWindow(view.get());
        editor.dia_box->setFocus();
        ASSERT_TRUE(editor.dia_box->hasFocus());
        typed += 20.0;
        select_and_type(editor.dia_box, QString::number(typed));
        ((*view).*open_dialog)();
        EXPECT_NEAR(read_mm, typed, 1e-9);
    }
}

// A command of the view that changes the propeller while the editor is open
// (the menus, the toolbar, the blade's context menu) leaves the editor on the
// changed propeller: its next edit must not write the old values back.
TEST_F(PropPlanformEditorTest, CommandsOfTheViewReachTheOpenEditor) {
    const std::pair<const char*, std::function<void(PropellerGLWidget&)>> commands[] = {
        {"blade count", [](PropellerGLWidget& v) { v.set_blade_count(4); }},
        {"reset", [](PropellerGLWidget& v) { v.reset_spec(); }},
    };
    for (const auto& [name, command] : commands) {
        SCOPED_TRACE(name);
        view->spec = geometry::default_propeller_spec();
        view->spec.diameter_mm = 300.0;
        open(five());
        command(*view);
        const double diameter = view->spec.diameter_mm;
        const int blades = view->spec.n_blades;
        EXPECT_EQ(editor.blades_box->value(), blades);
        EXPECT_NEAR(editor.dia_box->value(), diameter, 0.051);
        editor.hub_box->setValue(20.0);
        EXPECT_NEAR(view->spec.hub_radius_mm, 20.0, 1e-9);
        EXPECT_NEAR(view->spec.diameter_mm, diameter, 1e-9);
        EXPECT_EQ(view->spec.n_blades, blades);
    }
}

TEST_F(PropPlanformEditorTest, ADesignIsAbsorbedByTheFirstEditOnly) {
    geometry::apply_blade_design(view->spec, Eigen::Vector3d(0.02, 0.08, 0.127), Eigen::Vector3d(0.02, 0.025, 0.01),
                                 Eigen::Vector3d(0.7, 0.35, 0.2));
    open();
    ASSERT_TRUE(view->spec.design);
    editor.station_rows[1].chord->setValue(33.0);
    EXPECT_FALSE(view->spec.design);
    EXPECT_EXACT(view->spec.blade_table()[1].chord_mm, 33.0);
    EXPECT_EQ(log.last(), QStringLiteral("設計データの分布を寸法表へ取り込みました(以後は寸法表が効きます)"));
    EXPECT_EQ(editor.station_rows.size(), view->spec.blade_table().size());
    editor.station_rows[1].chord->setValue(34.0);
    EXPECT_TRUE(log.last().startsWith(QStringLiteral("プロペラ正面図編集: ")));
}

TEST_F(PropPlanformEditorTest, StationsGoIntoTheWidestGapAndOnlyInnerOnesAreRemoved) {
    BladeTable table = five();
    table[0].airfoil_id = 5;
    open(table);
    QTest::mouseClick(editor.add_button, Qt::LeftButton);
    BladeTable stored = view->spec.blade_table();
    ASSERT_EQ(stored.size(), 6u);
    EXPECT_NEAR(stored[1].rr, 0.3, 1e-9);
    EXPECT_NEAR(stored[1].chord_mm, 22.0, 1e-9);
    EXPECT_NEAR(stored[1].angle_deg, 35.0, 1e-9);
    EXPECT_EQ(stored[1].airfoil_id, 5);
    EXPECT_EQ(log.last(), QStringLiteral("ブレードの定義点を追加しました (r/R = 0.30)"));
    EXPECT_EQ(editor.station_rows.size(), 6u);

    // Root and tip stay; the remove button of a row removes its station.
    for (int index : {0, 5, -1, 9}) Access::remove_station(editor, index);
    EXPECT_EQ(view->spec.blade_table().size(), 6u);
    QTest::mouseClick(editor.station_rows[1].del, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view->spec.blade_table(), table);
    EXPECT_EQ(log.last(), QStringLiteral("ブレードの定義点を削除しました"));

    // Two stations: nothing to remove; an added one goes halfway.
    open({{0.2, 20.0, 40.0, 0}, {1.0, 10.0, 10.0, 0}});
    Access::remove_station(editor, 1);
    EXPECT_EQ(view->spec.blade_table().size(), 2u);
    Access::add_station(editor);
    EXPECT_NEAR(view->spec.blade_table()[1].rr, 0.6, 1e-9);
}

// A table written elsewhere with r/R to 7 decimals, its middle interval
// 2e-7 wider than the root's: the two are equally wide (the store keeps r/R
// to 4 decimals and makes them so) and the root's is halved.
TEST_F(PropPlanformEditorTest, AStationAddedBetweenEquallyWideIntervalsGoesIntoTheInnermost) {
    view->spec.blade_json = "[[0.2, 20, 40, 3], [0.5, 24, 30, 0], [0.8000002, 18, 18, 0], [1.0, 12, 14, 0]]";
    open();
    Access::add_station(editor);
    EXPECT_EQ(log.last(), QStringLiteral("ブレードの定義点を追加しました (r/R = 0.35)"));
    const BladeTable stored = view->spec.blade_table();
    ASSERT_EQ(stored.size(), 5u);
    EXPECT_NEAR(stored[1].rr, 0.35, 1e-9);
    EXPECT_NEAR(stored[1].chord_mm, 22.0, 1e-9);
    EXPECT_NEAR(stored[1].angle_deg, 35.0, 1e-9);
    EXPECT_EQ(stored[1].airfoil_id, 3);
    EXPECT_NEAR(stored[3].rr, 0.8, 1e-9);
}

// A chord typed and not yet entered survives a station removed or added
// (the stage buttons of the plan-view editor once dropped it): the × takes
// no focus itself, but the click hands the focus to the view beneath, and
// the box enters its text as it loses the focus.
TEST_F(PropPlanformEditorTest, AChordTypedBeforeAStationButtonIsTakenIn) {
    const struct {
        const char* name;
        int removed;  // the row whose × is clicked; -1: the add button
        std::vector<double> rr;
    } cases[] = {
        {"a station removed", 1, {0.2, 0.6, 0.8, 1.0}},
        {"a station added", -1, {0.2, 0.3, 0.4, 0.6, 0.8, 1.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open_five_from_the_root();
        QDoubleSpinBox* chord = editor.station_rows[3].chord;
        chord->setFocus();
        ASSERT_TRUE(chord->hasFocus());
        select_and_type(chord, QStringLiteral("31"));
        QAbstractButton* button =
            c.removed < 0 ? static_cast<QAbstractButton*>(editor.add_button) : editor.station_rows[c.removed].del;
        // The event loop runs between press and release (rows rebuilt on
        // the press would be gone by the release).
        const QPointer<QAbstractButton> pressed(button);
        QTest::mousePress(button, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(pressed);
        QTest::mouseRelease(button, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const BladeTable stored = view->spec.blade_table();
        ASSERT_EQ(stored.size(), c.rr.size());
        for (size_t k = 0; k < stored.size(); ++k) EXPECT_NEAR(stored[k].rr, c.rr[k], 1e-9) << k;
        EXPECT_NEAR(stored[stored.size() - 2].chord_mm, 31.0, 1e-9);
    }
}

// A number a box cannot read ("1,500", grouped) left in it as a station
// button is clicked: the click's focus change turned it back to the value
// held, and the stations changed under a text the user never saw go. Now
// the refusal is told, the stations stay, and the box keeps the text with
// the focus for it to be mended.
TEST_F(PropPlanformEditorTest, AnUnreadableNumberBeforeAStationButtonIsToldAndTheStationsStay) {
    const struct {
        const char* name;
        bool chord;   // the chord of station 3, else the diameter
        int removed;  // the row whose × is clicked; -1: the add button
    } cases[] = {
        {"diameter, a station added", false, -1},
        {"diameter, a station removed", false, 2},
        {"chord, a station added", true, -1},
        {"chord, a station removed", true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open_five_from_the_root();
        const BladeTable before = view->spec.blade_table();
        const double diameter = view->spec.diameter_mm;
        QDoubleSpinBox* box = c.chord ? editor.station_rows[3].chord : editor.dia_box;
        box->setFocus();
        ASSERT_TRUE(box->hasFocus());
        select_and_type(box, QStringLiteral("1,500"));
        QAbstractButton* button =
            c.removed < 0 ? static_cast<QAbstractButton*>(editor.add_button) : editor.station_rows[c.removed].del;
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(view->spec.blade_table(), before);
        EXPECT_NEAR(view->spec.diameter_mm, diameter, 1e-9);
        EXPECT_EQ(editor.station_rows.size(), before.size());
        EXPECT_TRUE(halvane::testing::tells_unreadable(log.last(), QStringLiteral("1,500")))
            << log.last().toStdString();
        QDoubleSpinBox* shown = c.chord ? editor.station_rows[3].chord : editor.dia_box;
        EXPECT_TRUE(shown->text().startsWith(QStringLiteral("1,500"))) << shown->text().toStdString();
        EXPECT_TRUE(shown->hasFocus());
    }
}

// A command of the view that writes the open editor's boxes anew (the blade
// count from a menu or its shortcut, the design cleared) takes in a number
// typed there and not yet entered first: the boxes were rewritten from the
// propeller and the typed diameter was gone. One its box cannot read is
// told, and the command leaves the propeller as it was.
TEST_F(PropPlanformEditorTest, ACommandThatRefreshesTheEditorTakesInTheTypedNumberFirst) {
    const struct {
        const char* name;
        bool clear;  // the design cleared, else the blade count set to 4
        const char* typed;
        bool readable;
    } cases[] = {
        {"blade count, a diameter typed", false, "300", true},
        {"blade count, a grouped diameter", false, "1,500", false},
        {"design cleared, a diameter typed", true, "310", true},
        {"design cleared, a grouped diameter", true, "1,500", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view->spec = geometry::default_propeller_spec();
        view->spec.n_blades = 2;
        open_five_from_the_root();
        const double diameter = view->spec.diameter_mm;
        editor.dia_box->setFocus();
        ASSERT_TRUE(editor.dia_box->hasFocus());
        select_and_type(editor.dia_box, QString::fromLatin1(c.typed));
        if (c.clear) {
            view->clear_design();
        } else {
            view->set_blade_count(4);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (c.readable) {
            EXPECT_NEAR(view->spec.diameter_mm, QString::fromLatin1(c.typed).toDouble(), 1e-9);
            EXPECT_NEAR(editor.dia_box->value(), view->spec.diameter_mm, 0.051);
            if (c.clear) {
                EXPECT_TRUE(log.last().endsWith(QStringLiteral("を外しました(パラメトリック形状に戻ります)")))
                    << log.last().toStdString();
            } else {
                EXPECT_EQ(view->spec.n_blades, 4);
                EXPECT_EQ(editor.blades_box->value(), 4);
            }
        } else {
            EXPECT_NEAR(view->spec.diameter_mm, diameter, 1e-9);
            EXPECT_EQ(view->spec.n_blades, 2);
            EXPECT_EQ(view->spec.blade_table().size(), 5u);
            EXPECT_TRUE(halvane::testing::tells_unreadable(log.last(), QStringLiteral("1,500")))
                << log.last().toStdString();
            EXPECT_TRUE(editor.dia_box->text().startsWith(QStringLiteral("1,500")))
                << editor.dia_box->text().toStdString();
            EXPECT_TRUE(editor.dia_box->hasFocus());
        }
    }
}

// A position typed past the next station's reorders the table; each row
// then still shows and removes its own station.
TEST_F(PropPlanformEditorTest, RowsFollowStationsTypedPastEachOther) {
    BladeTable table = five();
    table[1].airfoil_id = 7;
    open(table);
    editor.station_rows[1].pos->setValue(70.0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const BladeTable stored = view->spec.blade_table();
    ASSERT_EQ(stored.size(), 5u);
    ASSERT_EQ(editor.station_rows.size(), 5u);
    for (size_t k = 1; k < stored.size(); ++k) {
        EXPECT_NEAR(editor.station_rows[k].pos->value(), stored[k].rr * 100.0, 0.05) << k;
        EXPECT_NEAR(editor.station_rows[k].chord->value(), stored[k].chord_mm, 0.05) << k;
    }
    // Remove the row that shows 70 %R: the station typed there goes, with
    // its airfoil, and the one at 60 %R stays.
    size_t at70 = 0;
    for (size_t k = 0; k < editor.station_rows.size(); ++k)
        if (std::abs(editor.station_rows[k].pos->value() - 70.0) < 0.05) at70 = k;
    ASSERT_GT(at70, 0u);
    QTest::mouseClick(editor.station_rows[at70].del, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const BladeTable left = view->spec.blade_table();
    ASSERT_EQ(left.size(), 4u);
    for (const auto& row : left) {
        EXPECT_GT(std::abs(row.rr - 0.7), 1e-6);
        EXPECT_NE(row.airfoil_id, 7);
    }
}

// A position typed past a neighbour and not yet entered, then a row's ×
// clicked: the press takes the position in (the table reorders), and the
// click still removes the station of the row pointed at, the typed one kept.
// Rebuilt on the press, the rows dropped the click and removed nothing. A
// press elsewhere leaves the rows following the stations once let go.
TEST_F(PropPlanformEditorTest, ARowRemovedAfterAPositionTypedPastItsNeighbourIsTheOnePointedAt) {
    const struct {
        const char* name;
        int typed_row;  // on five(): stations at 20, 40, 60, 80 and 100 %R
        const char* typed;
        int removed;  // the row whose × is clicked; -1: an empty place, right button
        std::vector<double> rr;
    } cases[] = {
        {"40 typed as 70, an empty place", 1, "70", -1, {0.2, 0.6, 0.7, 0.8, 1.0}},
        {"40 typed as 70, the row it passed", 1, "70", 2, {0.2, 0.7, 0.8, 1.0}},
        {"40 typed as 70, a row beyond", 1, "70", 3, {0.2, 0.6, 0.7, 1.0}},
        {"80 typed as 50, a row before", 3, "50", 1, {0.2, 0.5, 0.6, 1.0}},
        {"80 typed as 50, the row it passed", 3, "50", 2, {0.2, 0.4, 0.5, 1.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open_five_from_the_root();
        QDoubleSpinBox* pos = editor.station_rows[static_cast<size_t>(c.typed_row)].pos;
        pos->setFocus();
        ASSERT_TRUE(pos->hasFocus());
        select_and_type(pos, QString::fromLatin1(c.typed));
        if (c.removed < 0) {
            const QPoint empty(20, 20);
            ASSERT_EQ(editor.childAt(empty), nullptr);
            QTest::mousePress(&editor, Qt::RightButton, {}, empty);
            QTest::mouseRelease(&editor, Qt::RightButton, {}, empty);
        } else {
            QToolButton* button = editor.station_rows[static_cast<size_t>(c.removed)].del;
            const QPoint at = button->mapTo(view.get(), button->rect().center());
            // The event loop runs between press and release, as under a hand.
            QTest::mousePress(button, Qt::LeftButton);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QWidget* under = view->childAt(at);
            ASSERT_NE(under, nullptr);
            QTest::mouseRelease(under, Qt::LeftButton, {}, under->mapFrom(view.get(), at));
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const BladeTable stored = view->spec.blade_table();
        ASSERT_EQ(stored.size(), c.rr.size());
        for (size_t k = 0; k < stored.size(); ++k) EXPECT_NEAR(stored[k].rr, c.rr[k], 1e-9) << k;
        auto rows_follow = [&] {
            if (editor.station_rows.size() != stored.size()) return false;
            for (size_t k = 1; k + 1 < stored.size(); ++k) {
                if (std::abs(editor.station_rows[k].pos->value() - stored[k].rr * 100.0) > 0.05) return false;
            }
            return true;
        };
        // Whatever the press was, the editor's next relayout tick lines the
        // rows up (the event loop is not run: it would paint the view).
        if (!rows_follow()) {
            ASSERT_TRUE(Access::timer(editor)->isActive());
            ASSERT_TRUE(QMetaObject::invokeMethod(Access::timer(editor), "timeout"));
        }
        EXPECT_TRUE(rows_follow());
    }
}

TEST_F(PropPlanformEditorTest, SummaryAndAirfoilSelectorsUseTheCatalogue) {
    testing::ScopedCatalogue catalogue;
    const int a = int(catalogue.add_airfoil("Alpha", diamond()));
    const int b = int(catalogue.add_airfoil("Beta", diamond()));
    PropPlanformEditor fresh(view.get());  // reads this catalogue
    view->spec.set_blade_table(five());
    view->show();
    fresh.set_active(true);
    EXPECT_EQ(Access::summary(fresh), QStringLiteral("プロペラ正面図編集: 直径 254.0 mm / ハブ 15.0 mm / 2枚 / 定義点 5 点"));
    BladeTable table = five();
    for (auto& row : table) row.airfoil_id = a;
    view->spec.set_blade_table(table);
    EXPECT_FALSE(Access::summary(fresh).contains(QStringLiteral("翼型")));
    table[2].airfoil_id = b;
    table[3].airfoil_id = 0;
    table[4].airfoil_id = b;  // the tip's airfoil names no span
    view->spec.set_blade_table(table);
    EXPECT_TRUE(Access::summary(fresh).endsWith(
        QStringLiteral("定義点 5 点  翼型 Alpha → Alpha → Beta → 全体と同じ (混合幅 r/R 0.04)")));

    // The propeller-wide selector.
    fresh.airfoil_combo->populate();
    ASSERT_EQ(fresh.airfoil_combo->count(), 3);
    fresh.airfoil_combo->setCurrentIndex(fresh.airfoil_combo->findData(b));
    EXPECT_EQ(view->spec.airfoil_id, b);
    EXPECT_EQ(view->spec.airfoil_name, "Beta");
    EXPECT_EQ(log.last(), QStringLiteral("プロペラ全体の翼型を「Beta」にしました (r/R ごとに指定していない所に効きます)"));
    fresh.airfoil_combo->setCurrentIndex(0);
    EXPECT_EQ(view->spec.airfoil_id, 0);
    EXPECT_EQ(view->spec.airfoil_name, "");
    EXPECT_EQ(log.last(), QStringLiteral("プロペラ全体の翼型を「内蔵翼型」にしました (r/R ごとに指定していない所に効きます)"));
    EXPECT_EQ(view->spec.blade_table(), table);  // the stations keep theirs

    // A station's selector writes that station's airfoil.
    fresh.refresh();
    StableAirfoilComboBox* foil = fresh.station_rows[3].foil;
    EXPECT_EQ(foil->count(), 1);
    QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(foil, &focus);
    EXPECT_EQ(foil->count(), 3);  // filled before the user types
    foil->setCurrentIndex(foil->findData(a));
    EXPECT_EQ(view->spec.blade_table()[3].airfoil_id, a);
    EXPECT_EQ(view->spec.blade_table()[2].airfoil_id, b);
}

// The title, written again at every relayout and sized there, shows whole in
// either language: in English it was sized for its Japanese text and cut.
TEST_F(PropPlanformEditorTest, TheTitleShowsWholeInEitherLanguage) {
    testing::InstalledLanguage language;
    for (const char* code : {"en", "ja", "en"}) {
        SCOPED_TRACE(code);
        language.manager->set_language(code, false);
        PropPlanformEditor& shown = open(five());
        for (DrawingView mode : {DrawingView::Front, DrawingView::Side}) {
            shown.set_active(true, mode);
            // A relayout, then the translation of what it wrote (the manager
            // translates a label's new text on its parent's layout request).
            Access::relayout(shown);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QLabel* title = nullptr;
            for (const auto& [key, caption] : shown.labels) {
                if (key == "title") title = caption;
            }
            ASSERT_NE(title, nullptr);
            EXPECT_EQ(contains_japanese(title->text().toStdString()), std::string(code) == "ja") << title->text().toStdString();
            EXPECT_GE(title->contentsRect().width(), title->fontMetrics().horizontalAdvance(title->text()))
                << title->text().toStdString();
        }
    }
}

// Seen from the front on a view of common size, the slots of the stations
// leave less room than a station's inputs take, and the diameter's box stands
// where a station's may: a station goes up or down until it covers no other
// input or caption, in either language, its leader and its root or tip text
// going with it.
TEST_F(PropPlanformEditorTest, FromTheFrontNoInputStandsOnAnotherInEitherLanguage) {
    testing::InstalledLanguage language;
    for (const char* code : {"ja", "en"}) {
        language.manager->set_language(code, false);
        for (const QSize size : {QSize(1000, 760), QSize(1100, 700)}) {
            SCOPED_TRACE(std::string(code) + " " + std::to_string(size.width()));
            // A view of its own for each size, sized before it is shown: a
            // shown view without a GL context (this platform has none) makes
            // and leaks a new one at every resize.
            std::unique_ptr<EventView> sized{PropellerGLWidget::create<EventView>(static_cast<QWidget*>(nullptr))};
            sized->resize(size);
            sized->set_frame_timer(false);
            sized->spec.set_blade_table(five());
            sized->show();
            PropPlanformEditor& shown = editor_of(*sized);
            shown.set_active(true, DrawingView::Front);
            sized->trackball.orientation =
                quaternion_from_matrix(PropellerViewTestAccess::axis_view_matrix(QStringLiteral("x"), 1.0));
            // A relayout, the translation of the title it wrote, and one more.
            Access::relayout(shown);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            Access::relayout(shown);
            EXPECT_EQ(testing::children_on_each_other(&shown).join("; ").toStdString(), "");
            EXPECT_EQ(testing::loose_leaders(&shown, Access::lines(shown)).join("; ").toStdString(), "");
            QFont font = shown.font();
            font.setPixelSize(11);
            const QFontMetrics metrics(font);
            ASSERT_EQ(Access::texts(shown).size(), 2u);
            for (const prop_planform::PaintedText& text : Access::texts(shown)) {
                const QString painted = QString::fromStdString(halvane::tr(text.text.toStdString()));
                const QRect room(text.pos.x(), text.pos.y() - metrics.ascent(), metrics.horizontalAdvance(painted),
                                 metrics.height());
                for (const QWidget* widget : testing::shown_overlay_children(&shown))
                    EXPECT_FALSE(room.intersects(widget->geometry()))
                        << painted.toStdString() << " under " << testing::overlay_child_name(widget).toStdString();
            }
        }
    }
}

TEST_F(PropPlanformEditorTest, HidingLeavesOnlyTheButtonAndShowingRestores) {
    open(five());
    editor.hide_button->setChecked(true);
    EXPECT_EQ(editor.hide_button->text(), QStringLiteral("寸法を表示"));
    EXPECT_EQ(log.last(), QStringLiteral("寸法を隠しました(「寸法を表示」で戻ります)"));
    for (QWidget* w : Access::all_widgets(editor)) EXPECT_TRUE(w->isHidden()) << w->metaObject()->className();
    EXPECT_FALSE(editor.hide_button->isHidden());
    EXPECT_EQ(centre(editor.hide_button), QPoint(104, 760 - 66));
    EXPECT_TRUE(Access::lines(editor).empty());
    EXPECT_TRUE(Access::timer(editor)->isActive());

    editor.hide_button->setChecked(false);
    EXPECT_EQ(editor.hide_button->text(), QStringLiteral("寸法を隠す"));
    EXPECT_EQ(log.last(), QStringLiteral("寸法を表示しました"));
    EXPECT_FALSE(editor.dia_box->isHidden());
    EXPECT_FALSE(Access::lines(editor).empty());

    // The side view hides all but the station selectors, the title and the button.
    editor.set_active(true, DrawingView::Side);
    EXPECT_TRUE(editor.dia_box->isHidden());
    EXPECT_TRUE(editor.station_rows[1].chord->isHidden());
    EXPECT_FALSE(editor.station_rows[1].foil->isHidden());
    EXPECT_EQ(editor.labels[4].second->text(), QStringLiteral("プロペラ側面図 — 翼型断面と翼型選択"));
    EXPECT_EQ(Access::shapes(editor).size(), 5u);
}

// Whether a click at `at` (in the view) goes to the view's tree.
bool on_tree(const PropellerGLWidget& view, const QPoint& at) {
    const QWidget* hit = view.childAt(at);
    return hit && (hit == view.model_tree || view.model_tree->isAncestorOf(hit));
}

// The tree over the view lies over the open editor too, so that its rows take
// their clicks (the editor, raised over it, passed them on to the view); it
// keeps clear of the editor's boxes, buttons and captions, which would else
// lie under it and lose their clicks to it (the first station's airfoil
// selector and chord box at 1366 x 768, the title too at 800 x 600), in
// either language and drawing, the dimensions shown or hidden. It follows
// them as the editor lays them out again for the view panned and zoomed, and
// takes the view's height back once the editor closes.
TEST_F(PropPlanformEditorTest, NoBoxOfTheOpenEditorLiesUnderTheTree) {
    BladeTable many;
    for (int i = 0; i < 16; ++i) many.push_back({0.2 + 0.8 * i / 15.0, 20.0, 30.0 - i, 0});
    testing::InstalledLanguage language;
    for (const char* code : {"ja", "en"}) {
        language.manager->set_language(code, false);
        for (const QSize size : {QSize(1920, 1080), QSize(1366, 768), QSize(800, 600)}) {
            for (const BladeTable& table : {five(), many}) {
                for (const auto& [mode, hidden] : {std::pair(DrawingView::Front, false),
                                                   std::pair(DrawingView::Side, false),
                                                   std::pair(DrawingView::Front, true)}) {
                    const std::string described = std::string(code) + " " + std::to_string(size.width()) + "x" +
                                                  std::to_string(size.height()) + " " +
                                                  std::to_string(table.size()) + " stations " +
                                                  (mode == DrawingView::Side ? "side" : "front") +
                                                  (hidden ? " hidden" : "");
                    SCOPED_TRACE(described);
                    // Sized before it is shown (see above).
                    std::unique_ptr<EventView> sized{
                        PropellerGLWidget::create<EventView>(static_cast<QWidget*>(nullptr))};
                    sized->resize(size);
                    sized->set_frame_timer(false);
                    sized->spec.set_blade_table(table);
                    sized->rebuild_model();
                    sized->show();
                    sized->trackball.orientation = quaternion_from_matrix(PropellerViewTestAccess::axis_view_matrix(
                        mode == DrawingView::Side ? QStringLiteral("z") : QStringLiteral("x"), 1.0));
                    const QTreeView* tree = sized->model_tree;
                    ASSERT_NE(tree, nullptr);
                    // The rows translated on the layout request, and the tree
                    // laid out to them, as after the view's timer.
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                    PropellerViewTestAccess::layout_model_tree(*sized);
                    const QRect closed = tree->geometry();
                    const auto expect_tree_on_top = [&] {
                        EXPECT_TRUE(on_tree(*sized, tree->geometry().center())) << "the editor lies over the tree";
                    };
                    sized->set_planform_mode(true, mode, false);
                    expect_tree_on_top();
                    PropPlanformEditor& shown = editor_of(*sized);
                    shown.hide_button->setChecked(hidden);
                    // The title likewise.
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                    Access::relayout(shown);
                    const auto expect_clear = [&](const char* when) {
                        SCOPED_TRACE(when);
                        expect_tree_on_top();
                        const std::vector<const QWidget*> controls = testing::shown_overlay_children(&shown);
                        EXPECT_GE(controls.size(), hidden ? 1u : 5u);
                        for (const QWidget* control : controls) {
                            const QRect at = control->geometry().translated(shown.pos());
                            EXPECT_FALSE(at.intersects(tree->geometry()) || on_tree(*sized, at.center()))
                                << testing::overlay_child_name(control).toStdString() << " under the tree at "
                                << tree->y() << ", " << tree->width() << "x" << tree->height();
                        }
                        EXPECT_EQ(tree->x(), 10);
                        // Lower than its rows, it scrolls them into sight.
                        if (tree->height() < closed.height()) {
                            EXPECT_EQ(tree->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
                        }
                    };
                    expect_clear("opened");
                    // As dragged 150 px up with the right button, and a notch of the wheel.
                    sized->pan_y += 150 * sized->zoom * sized->model_radius * 0.0025;
                    sized->zoom *= 0.9;
                    Access::relayout(shown);
                    expect_clear("panned and zoomed");
                    sized->set_planform_mode(false);
                    EXPECT_EQ(tree->geometry(), closed) << "the closed editor's boxes still keep it short";
                }
            }
        }
    }
}

// ------------------------------------------------------------------ painting

QImage painted(PropPlanformEditor& editor) {
    QImage image(editor.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    editor.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

TEST_F(PropPlanformEditorTest, PaintsOutlinesLinesWithHeadsAndTextsPerMode) {
    editor.resize(400, 300);
    auto& lines = Access::lines(editor);
    auto& texts = Access::texts(editor);
    auto& shapes = Access::shapes(editor);
    texts = {{QPoint(20, 280), QStringLiteral("翼端 (r/R 1.00)")}};
    // Texts alone: nothing at all.
    QImage only_texts = painted(editor);
    bool empty = true;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) empty &= qAlpha(only_texts.pixel(x, y)) == 0;
    EXPECT_TRUE(empty);

    shapes = {QPolygonF(QRectF(250, 20, 100, 80))};
    lines = {{QPoint(50, 100), QPoint(250, 100), overlay::OverlayLine::Dim},
             {QPoint(50, 200), QPoint(250, 200), overlay::OverlayLine::Leader},
             {QPoint(300, 150), QPoint(300, 150), overlay::OverlayLine::Dim}};
    const QImage front = painted(editor);
    EXPECT_EQ(QColor::fromRgba(front.pixel(300, 60)), QColor(255, 255, 255, 210));
    // Heads 10 px back from each end of the dimension line, none on the leader.
    EXPECT_GT(qAlpha(front.pixel(57, 102)), 0);
    EXPECT_GT(qAlpha(front.pixel(243, 98)), 0);
    EXPECT_EQ(qAlpha(front.pixel(57, 202)), 0);
    EXPECT_EQ(qAlpha(front.pixel(243, 198)), 0);
    EXPECT_EQ(qAlpha(front.pixel(296, 153)), 0);  // a line of no length has no heads
    auto text_colours = [](const QImage& image) {
        int white = 0, red = 0;
        for (int y = 262; y < 290; ++y) {
            for (int x = 18; x < 200; ++x) {
                const QColor c = QColor::fromRgba(image.pixel(x, y));
                if (c.alpha() < 200) continue;
                white += c.red() > 240 && c.green() > 240 && c.blue() > 240;
                red += c.red() > 150 && c.green() < 90 && c.blue() < 90;
            }
        }
        return std::pair(white, red);
    };
    const auto [front_white, front_red] = text_colours(front);
    EXPECT_EQ(front_white, 0);
    EXPECT_GT(front_red, 0);

    view->show();
    editor.set_active(true, DrawingView::Side);
    editor.set_active(false);  // keeps the side view, stops the relayout
    shapes = {QPolygonF(QRectF(250, 20, 100, 80))};
    lines = {{QPoint(50, 100), QPoint(250, 100), overlay::OverlayLine::Dim}};
    texts = {{QPoint(20, 280), QStringLiteral("翼端 (r/R 1.00)")}};
    editor.resize(400, 300);
    const auto [side_white, side_red] = text_colours(painted(editor));
    EXPECT_GT(side_white, 0);
    EXPECT_EQ(side_red, 0);
}

TEST_F(PropPlanformEditorTest, PointerEventsOverEmptyPartsReachTheView) {
    open(five());
    EXPECT_FALSE(editor.testAttribute(Qt::WA_TransparentForMouseEvents));
    view->record_clicks = true;
    // An empty place of the overlay, clear of its widgets by 40 px.
    QPoint empty;
    for (int y = 60; y < 700 && empty.isNull(); y += 20) {
        for (int x = 260; x < 900 && empty.isNull(); x += 20) {
            bool clear = true;
            for (int dx = -40; dx <= 40; dx += 10) clear &= editor.childAt(QPoint(x + dx, y)) == nullptr;
            if (clear) empty = QPoint(x, y);
        }
    }
    ASSERT_FALSE(empty.isNull());
    const double zoom = view->zoom;
    QTest::mousePress(&editor, Qt::RightButton, {}, empty);
    QTest::mouseMove(&editor, empty + QPoint(30, 0));
    QTest::mouseRelease(&editor, Qt::RightButton, {}, empty + QPoint(30, 0));
    EXPECT_GT(view->pan_x, 0.0);
    QWheelEvent wheel(QPointF(empty), editor.mapToGlobal(QPointF(empty)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);  // as from the window system: it propagates
    qApp->notify(&editor, &wheel);              // sendEvent would make it not spontaneous
    EXPECT_NEAR(view->zoom, zoom * 0.9, 1e-12);
    QTest::mouseDClick(&editor, Qt::LeftButton, {}, empty);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseMove, QEvent::MouseButtonRelease, QEvent::Wheel,
                              QEvent::MouseButtonDblClick}) {
        EXPECT_NE(std::find(view->seen.begin(), view->seen.end(), type), view->seen.end()) << type;
    }
    // A left drag over the overlay turns the view and ends the editing.
    QTest::mousePress(&editor, Qt::LeftButton, {}, empty);
    QTest::mouseMove(&editor, empty + QPoint(20, 0));
    QTest::mouseRelease(&editor, Qt::LeftButton, {}, empty + QPoint(20, 0));
    EXPECT_TRUE(editor.isHidden());
}

}  // namespace
}  // namespace halvane
