// What the aircraft view puts into its framebuffer: the glider and the
// human-powered aircraft where the camera and the pick ray put them, the
// hover outline, a part coloured through its menu, the panel display, the
// span loading, lattice and surface-pressure overlays with the Cp colour bar,
// and an airframe whose tail has no usable face.
//
// Set HALVANE_SAVE_FRAMES to a folder to keep the grabbed frames as PNG.
#include <QColorDialog>
#include <QDir>
#include <QProgressDialog>
#include <QSignalSpy>
#include <QThreadPool>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "aircraft/ui/aircraft_view_test_support.h"
#include "aircraft/ui/fuselage_editor.h"
#include "aircraft/ui/planform_editor.h"
#include "support/ui/aircraft_view_access.h"
#include "support/ui/event_wait.h"

namespace halvane {
namespace {

using Access = AircraftViewTestAccess;

using testing::project_model_point;
using testing::RecordingAircraftView;
using testing::StatusLog;

bool near_colour(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

int count_pixels(const QImage& frame, const std::function<bool(QColor)>& wanted) {
    int count = 0;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) count += wanted(QColor(frame.pixel(x, y))) ? 1 : 0;
    }
    return count;
}

int changed_pixels(const QImage& a, const QImage& b, int tolerance = 12) {
    int count = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y) {
        for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
            count += near_colour(QColor(a.pixel(x, y)), QColor(b.pixel(x, y)), tolerance) ? 0 : 1;
        }
    }
    return count;
}

// Answers the next colour dialog with `colour`.
void answer_colour_dialog(QColor colour) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, colour] {
        auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        timer->stop();
        timer->deleteLater();
        dialog->setCurrentColor(colour);
        dialog->accept();
    });
    timer->start();
}

class AircraftRenderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        set_default_surface_format();
        testing::use_temp_tree_icon_dir();
        for (aircraft::AircraftKind kind : {aircraft::AircraftKind::Glider, aircraft::AircraftKind::Hpa}) {
            auto* view = PropellerGLWidget::create<RecordingAircraftView>(kind, static_cast<QWidget*>(nullptr));
            view->record_part_menus = false;
            if (view->model_tree) view->model_tree->hide();
            view->resize(480, 360);
            view->show();
            view->set_frame_timer(false);
            (kind == aircraft::AircraftKind::Glider ? glider : hpa) = view;
        }
    }
    static void TearDownTestSuite() {
        QThreadPool::globalInstance()->waitForDone();
        delete glider;
        delete hpa;
        glider = hpa = nullptr;
    }
    void SetUp() override {
        for (auto* view : {glider, hpa}) {
            ASSERT_TRUE(halvane::testing::window_exposed(view));
            log.attach(*view);
            view->resize(480, 360);
            view->reset_view();
            view->spin_deg = 0.0;
            view->wireframe = false;
            view->panel_display = false;
            view->hover_part.reset();
            view->hidden_parts.clear();
            view->clear_analysis_overlay();
            view->panel_display = false;
        }
    }
    void TearDown() override {
        for (auto* view : {glider, hpa}) view->status_callback = nullptr;
    }

    QImage grab(RecordingAircraftView* view, const char* name) {
        QImage frame = view->grabFramebuffer();
        const QByteArray folder = qgetenv("HALVANE_SAVE_FRAMES");
        if (!folder.isEmpty()) {
            QDir().mkpath(QString::fromLocal8Bit(folder));
            frame.save(QString::fromLocal8Bit(folder) + QStringLiteral("/") + QString::fromLatin1(name) +
                       QStringLiteral(".png"));
        }
        return frame;
    }
    static QColor pixel(const QImage& frame, QPointF logical) {
        const double ratio = frame.devicePixelRatio();
        return QColor(frame.pixel(static_cast<int>(logical.x() * ratio), static_cast<int>(logical.y() * ratio)));
    }
    // Waits until the background meshing has compiled the panel lines of the current shape.
    static bool wait_for_panel_lines(RecordingAircraftView* view) {
        view->start_panel_prefetch();
        return QTest::qWaitFor([view] { return Access::panel_lists_serial(*view) == Access::panel_serial(*view); }, 60000);
    }

    static inline RecordingAircraftView* glider = nullptr;
    static inline RecordingAircraftView* hpa = nullptr;
    StatusLog log;
};

TEST_F(AircraftRenderTest, GliderIsDrawnWherePickingFindsIt) {
    testing::look_along(*glider, QStringLiteral("y"), 1.0);
    const QImage frame = grab(glider, "glider_top");
    const QPointF wing = project_model_point(*glider, aircraft::wing_station_point(glider->airframe, 0.5, 1.0, 0.5).point);
    const QColor grey = pixel(frame, wing);
    const QColor background = pixel(frame, {wing.x(), 4});
    EXPECT_FALSE(near_colour(grey, background, 30)) << grey.name().toStdString();
    EXPECT_LT(std::abs(grey.red() - grey.blue()), 50) << grey.name().toStdString();
    EXPECT_EQ(Access::pick_part_at(*glider, wing.x(), wing.y()), std::optional<std::string>("wing_right"));
    // The fin is orange: seen from above its top edge is narrow, so look from the side.
    testing::look_along(*glider, QStringLiteral("x"), 1.0);
    const QImage side = grab(glider, "glider_side");
    const auto& fin = glider->parts.at("fin").vertices;
    const QPointF fin_pixel = project_model_point(*glider, fin.colwise().mean().transpose());
    const QColor orange = pixel(side, fin_pixel);
    EXPECT_GT(orange.red(), orange.blue() + 60) << orange.name().toStdString();
    EXPECT_EQ(Access::pick_part_at(*glider, fin_pixel.x(), fin_pixel.y()), std::optional<std::string>("fin"));
}

// Turned out to the wheel's limit (zoom 15) the camera of the 13.4 m glider
// stands 260 m off, beyond a far plane fixed at 100 m: the model must still be
// drawn, small, where the pick finds it.
TEST_F(AircraftRenderTest, GliderZoomedOutToTheLimitIsStillDrawn) {
    testing::look_along(*glider, QStringLiteral("y"), 1.0);
    glider->zoom = 15.0;
    const QImage frame = grab(glider, "glider_far");
    for (const auto& [name, part] : glider->parts) glider->hidden_parts.insert(name);
    const QImage empty = grab(glider, "glider_far_hidden");
    glider->hidden_parts.clear();
    // The wing spans about 25 pixels at this distance, the fuselage a few.
    EXPECT_GT(changed_pixels(frame, empty), 30);
    const QPointF wing = project_model_point(*glider, aircraft::wing_station_point(glider->airframe, 0.5, 1.0, 0.5).point);
    EXPECT_EQ(Access::pick_part_at(*glider, wing.x(), wing.y()), std::optional<std::string>("wing_right"));
}

TEST_F(AircraftRenderTest, HoverOutlinesThePartUnderThePointer) {
    ASSERT_TRUE(wait_for_panel_lines(glider));
    testing::look_along(*glider, QStringLiteral("y"), 1.0);
    auto highlight = [](QColor c) { return c.red() > 225 && c.green() > 175 && c.green() < 235 && c.blue() < 110; };
    const int before = count_pixels(grab(glider, "hover_none"), highlight);
    const QPointF wing = project_model_point(*glider, aircraft::wing_station_point(glider->airframe, 0.6, -1.0, 0.5).point);
    testing::send_mouse(*glider, QEvent::MouseMove, wing, Qt::NoButton, Qt::NoButton);
    ASSERT_EQ(glider->hover_part, std::optional<std::string>("wing_left"));
    const QImage hovered = grab(glider, "hover_wing_left");
    const int after = count_pixels(hovered, highlight);
    EXPECT_GT(after, before + 200) << before << " -> " << after;
    // The outline lies on the left wing only: none beyond the right wing root.
    const double root = project_model_point(*glider, {1.0, 0.0, 0.0}).x();
    const bool right_is_left_of_screen = root < project_model_point(*glider, {-1.0, 0.0, 0.0}).x();
    int right_wing_side = 0;
    for (int y = 0; y < hovered.height(); ++y) {
        for (int x = 0; x < hovered.width(); ++x) {
            const bool beyond = right_is_left_of_screen ? x < root : x > root;
            if (beyond) right_wing_side += highlight(QColor(hovered.pixel(x, y))) ? 1 : 0;
        }
    }
    EXPECT_LT(right_wing_side, 20);
    // Hidden parts are neither drawn nor outlined.
    glider->set_part_hidden("wing_left", true);
    const QImage hidden = grab(glider, "hover_hidden");
    EXPECT_LT(count_pixels(hidden, highlight), before + 20);
    EXPECT_TRUE(near_colour(pixel(hidden, wing), pixel(hidden, {wing.x(), 4}), 40));
}

TEST_F(AircraftRenderTest, PartMenuColoursThePart) {
    testing::look_along(*glider, QStringLiteral("y"), 1.0);
    const QPointF wing = project_model_point(*glider, aircraft::wing_station_point(glider->airframe, 0.5, 1.0, 0.5).point);
    testing::choose_in_menus({QStringLiteral("色を変更...")});
    answer_colour_dialog(QColor(255, 0, 0));
    testing::send_mouse(*glider, QEvent::MouseButtonPress, wing, Qt::RightButton, Qt::RightButton);
    testing::send_mouse(*glider, QEvent::MouseButtonRelease, wing, Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(log.last(), QStringLiteral("右主翼の面の色を #FF0000 にしました"));
    const QImage frame = grab(glider, "wing_red");
    const QColor red = pixel(frame, wing);
    EXPECT_GT(red.red(), red.green() + 80) << red.name().toStdString();
    EXPECT_GT(red.red(), red.blue() + 80) << red.name().toStdString();
    glider->set_part_color("wing_right", std::nullopt);
    const QColor back = pixel(grab(glider, "wing_default"), wing);
    EXPECT_LT(std::abs(back.red() - back.blue()), 50) << back.name().toStdString();
}

TEST_F(AircraftRenderTest, PanelDisplayDrawsTheMeshLines) {
    testing::look_along(*glider, QStringLiteral("y"), 1.0);
    const QImage solid = grab(glider, "panel_off");
    glider->panel_display = true;
    Access::lists_dirty(*glider) = true;
    glider->rebuild_panel_display(true);
    EXPECT_EQ(Access::panel_lists_serial(*glider), Access::panel_serial(*glider));
    const QImage lines = grab(glider, "panel_on");
    auto line_colour = [](QColor c) { return c.red() > 200 && c.green() > 215 && c.blue() > 225; };
    EXPECT_GT(count_pixels(lines, line_colour), count_pixels(solid, line_colour) + 1000);
    // A line colour is applied while drawing.
    glider->set_panel_line_color("wing_right", Rgb{1.0, 0.4, 0.4});
    const QImage red_lines = grab(glider, "panel_red_wing");
    EXPECT_GT(count_pixels(red_lines, [](QColor c) { return c.red() > 220 && c.green() < 140 && c.blue() < 140; }), 300);
    glider->set_panel_line_color("wing_right", std::nullopt);
    // A new shape in panel display is rebuilt at once, under a progress
    // dialog that is closed again afterwards.
    glider->rebuild_model();
    EXPECT_EQ(Access::panel_lists_serial(*glider), Access::panel_serial(*glider));
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QProgressDialog*>(top)) {
            EXPECT_FALSE(dialog->isVisible());
        }
    }
    EXPECT_FALSE(Access::panel_busy(*glider));
}

TEST_F(AircraftRenderTest, HumanPoweredAircraftSpinsOnlyItsPropeller) {
    const QImage three_quarter = grab(hpa, "hpa_default");
    EXPECT_GT(changed_pixels(three_quarter, grab(glider, "glider_default")), 1000);
    testing::look_along(*hpa, QStringLiteral("z"), -1.0);
    const QImage rest = grab(hpa, "hpa_front");
    const QPointF spinner = project_model_point(*hpa, hpa->parts.at("prop_spinner").vertices.colwise().mean().transpose());
    const QColor red = pixel(rest, spinner);
    EXPECT_GT(red.red(), red.green() + 60) << red.name().toStdString();
    const QPointF wing = project_model_point(*hpa, aircraft::wing_station_point(hpa->airframe, 0.7, 1.0, 0.25).point);
    hpa->spin_deg = 45.0;
    const QImage spun = grab(hpa, "hpa_front_spun");
    EXPECT_GT(changed_pixels(rest, spun), 150);  // the blades moved
    EXPECT_TRUE(near_colour(pixel(rest, wing), pixel(spun, wing), 6));  // the wing did not
    EXPECT_TRUE(near_colour(pixel(rest, spinner), pixel(spun, spinner), 30));
}

TEST_F(AircraftRenderTest, SpanLoadingAndLatticeOverlaysDrawOnTheModel) {
    testing::look_along(*glider, QStringLiteral("z"), -1.0);
    const QImage plain = grab(glider, "overlay_none");
    wing::AnalysisOverlay record;
    record.label = "LL";
    record.eta = Eigen::VectorXd::LinSpaced(21, -1.0, 1.0);
    record.chord = Eigen::VectorXd::Constant(21, 1.0);
    record.lift = (1.0 - record.eta.array().square()).sqrt().matrix() * 40.0;
    record.wake_length_m = 2.0;
    glider->set_analysis_overlay(std::make_shared<const wing::AnalysisOverlay>(record));
    const QImage loaded = grab(glider, "overlay_span");
    // The root arrow is the longest: red, pointing up from the wing root.
    auto red = [](QColor c) { return c.red() > 200 && c.green() < 90 && c.blue() < 90; };
    EXPECT_GT(count_pixels(loaded, red), count_pixels(plain, red) + 20);
    EXPECT_GT(changed_pixels(plain, loaded), 800);
    glider->set_overlay_visible("vectors", false);
    glider->set_overlay_visible("curve", false);
    glider->set_overlay_visible("wake", false);
    EXPECT_LT(changed_pixels(plain, grab(glider, "overlay_span_off")), 50);
    for (const char* key : {"vectors", "curve", "wake"}) glider->set_overlay_visible(key, true);
}

TEST_F(AircraftRenderTest, SurfacePressurePaintsTheBodyWithItsColourBar) {
    // Tall enough for the whole bar, which starts 245 pixels down.
    glider->resize(480, 540);
    testing::look_along(*glider, QStringLiteral("y"), 1.0);
    // One strip of surface panels over the right wing, Cp running from -1 to 1.
    const int k = 10;
    wing::AnalysisOverlay record;
    record.method = "panel";
    record.surface_corners.resize(k, 12);
    record.surface_cp.resize(k);
    record.surface_corner_cp.resize(k, 4);
    const double y = 1.0;
    for (int i = 0; i < k; ++i) {
        const double x0 = 0.6 + 0.3 * i, x1 = x0 + 0.3;
        record.surface_corners.row(i) << x0, y, -0.5, x0, y, 0.5, x1, y, 0.5, x1, y, -0.5;
        record.surface_cp[i] = -1.0 + 2.0 * i / (k - 1);
        record.surface_corner_cp.row(i).setConstant(record.surface_cp[i]);
    }
    glider->set_analysis_overlay(std::make_shared<const wing::AnalysisOverlay>(record));
    EXPECT_TRUE(glider->panel_display);
    const QImage frame = grab(glider, "surface_cp");
    const QColor low = pixel(frame, project_model_point(*glider, {0.75, y, 0.0}));
    const QColor high = pixel(frame, project_model_point(*glider, {0.6 + 0.3 * (k - 1) + 0.15, y, 0.0}));
    EXPECT_GT(low.blue(), low.red() + 80) << low.name().toStdString();
    EXPECT_GT(high.red(), high.blue() + 80) << high.name().toStdString();
    // The colour bar: red at its top, blue at its bottom, 35 pixels from the right edge.
    const double bar_h = std::min(230.0, std::max(150.0, 0.28 * 540));
    const QColor top = pixel(frame, {480 - 43, 247});
    const QColor bottom = pixel(frame, {480 - 43, 245 + bar_h - 2});
    EXPECT_GT(top.red(), 200) << top.name().toStdString();
    EXPECT_LT(top.blue(), 80) << top.name().toStdString();
    EXPECT_GT(bottom.blue(), 200) << bottom.name().toStdString();
    // Down the bar, each level shows the colour that a panel of that Cp is
    // painted with.
    for (const double s : {0.125, 0.375, 0.625, 0.8, 0.875}) {
        const Rgb expected = Access::heat_color(1.0 - s);
        const QColor want = QColor::fromRgbF(static_cast<float>(expected[0]), static_cast<float>(expected[1]),
                                             static_cast<float>(expected[2]));
        const QColor shown = pixel(frame, {480 - 43, 245 + s * bar_h});
        EXPECT_TRUE(near_colour(shown, want, 14)) << s << " " << shown.name().toStdString() << " vs "
                                                  << want.name().toStdString();
    }
    glider->set_overlay_visible("surface_cp", false);
    const QImage off = grab(glider, "surface_cp_off");
    EXPECT_FALSE(near_colour(pixel(off, {480 - 43, 247}), top, 40));
}

TEST_F(AircraftRenderTest, SurfacePanelsWithoutAPressureAreLeftUncoloured) {
    testing::look_along(*glider, QStringLiteral("y"), 1.0);
    // A strip of four surface panels over the right wing (solver axes: x aft,
    // y span, z up): Cp -1, a failed solve between two solved panels, +1, and
    // a lone failed panel beyond them.
    const double y = 1.0;
    const std::vector<double> cp{-1.0, std::numeric_limits<double>::quiet_NaN(), 1.0,
                                 std::numeric_limits<double>::quiet_NaN()};
    wing::CornerArray solver(4, 12);
    auto x_of = [](int i) { return 0.6 + 0.6 * i + (i == 3 ? 0.6 : 0.0); };
    for (int i = 0; i < 4; ++i) {
        const double x0 = x_of(i), x1 = x0 + 0.6;
        solver.row(i) << -0.5, x0, y, 0.5, x0, y, 0.5, x1, y, -0.5, x1, y;
    }
    const std::optional<wing::SurfaceCpData> data =
        wing::surface_cp_data(solver, Eigen::Map<const Eigen::VectorXd>(cp.data(), 4));
    ASSERT_TRUE(data.has_value());
    wing::AnalysisOverlay record;
    record.method = "panel";
    data->apply_to(record);
    glider->set_analysis_overlay(std::make_shared<const wing::AnalysisOverlay>(record));
    const QImage frame = grab(glider, "surface_cp_nan");
    glider->set_overlay_visible("surface_cp", false);
    const QImage off = grab(glider, "surface_cp_nan_off");
    glider->set_overlay_visible("surface_cp", true);
    auto centre = [&](int i) { return project_model_point(*glider, {x_of(i) + 0.3, y, 0.0}); };
    // The solved panels are painted; the failed ones show what lies beneath.
    EXPECT_FALSE(near_colour(pixel(frame, centre(0)), pixel(off, centre(0)), 40));
    for (int i : {1, 3}) {
        EXPECT_TRUE(near_colour(pixel(frame, centre(i)), pixel(off, centre(i)), 12))
            << i << " " << pixel(frame, centre(i)).name().toStdString();
    }
}

TEST_F(AircraftRenderTest, ATailWithoutFacesIsLeftOutOfThePanelDisplay) {
    aircraft::AircraftSpec row = glider->airframe;
    const aircraft::AircraftSpec kept = row;
    row.tail_span_m = 0.0;
    row.tail_chord_m = 0.0;
    row.fin_height_m = 0.0;
    row.fin_chord_m = 0.0;
    glider->load_airframe(row);
    glider->panel_display = true;
    Access::lists_dirty(*glider) = true;
    EXPECT_NO_THROW(glider->rebuild_panel_display(true));
    EXPECT_TRUE(Access::panel_display_lists(*glider).contains("wing_right"));
    EXPECT_FALSE(Access::panel_display_lists(*glider).contains("tail_right"));
    EXPECT_EQ(log.last(), QStringLiteral("パネル表示から外したパート（使える面がありません）: 右水平尾翼、左水平尾翼、垂直尾翼"));
    const QImage frame = grab(glider, "zero_tail_panels");
    EXPECT_GT(count_pixels(frame, [](QColor c) { return c.red() > 200 && c.green() > 215 && c.blue() > 225; }), 500);
    glider->load_airframe(kept);
}

// Counts the frames a widget paints.
class FrameCounter : public QObject {
public:
    explicit FrameCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count;
        return false;
    }
};

// An idle aircraft view draws nothing over one second of ticks; a hover
// change and a part hidden from the menu each draw.
TEST_F(AircraftRenderTest, AnIdleViewDrawsNothing) {
    for (auto* view : {glider, hpa}) {
        SCOPED_TRACE(aircraft::aircraft_kind_key(view->kind));
        FrameCounter frames(view);
        auto frames_over = [&](int ticks) {
            frames.count = 0;
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents();
            for (int i = 0; i < ticks; ++i) {
                Access::on_tick(*view);
                QCoreApplication::processEvents();
            }
            return frames.count;
        };
        frames_over(1);
        EXPECT_EQ(frames_over(62), 0);
        view->hover_part = "fuselage";
        EXPECT_EQ(frames_over(3), 1);
        view->set_part_hidden("fin", true);
        EXPECT_EQ(frames_over(3), 1);
        EXPECT_EQ(frames_over(62), 0);
        view->set_part_hidden("fin", false);
    }
}

// An open dimension editor that nothing changes paints nothing: its layout
// ticks (80 ms in the plan and front views, 120 ms in the side view) find the
// same view and airframe. A pan paints it again.
TEST_F(AircraftRenderTest, AnIdleDimensionEditorPaintsNothing) {
    register_planform_editor();
    register_fuselage_editor();
    struct PaintCount : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++paints;
            return false;
        }
    };
    for (DrawingView mode : {DrawingView::Plan, DrawingView::Front, DrawingView::Side}) {
        SCOPED_TRACE(static_cast<int>(mode));
        ASSERT_TRUE(glider->apply_planform_mode(true, mode, false));
        QWidget* editor = mode == DrawingView::Side ? static_cast<QWidget*>(glider->fuselage_editor())
                                                    : static_cast<QWidget*>(glider->planform_editor());
        ASSERT_TRUE(editor && editor->isVisible());
        QTimer* tick = nullptr;
        for (QTimer* timer : editor->findChildren<QTimer*>(Qt::FindDirectChildrenOnly)) {
            if (!timer->isSingleShot() && timer->isActive()) tick = timer;
        }
        ASSERT_NE(tick, nullptr);
        PaintCount count;
        editor->installEventFilter(&count);
        QSignalSpy ticks(tick, &QTimer::timeout);
        ASSERT_TRUE(halvane::testing::eventually([&] { return ticks.count() >= 3; }));
        halvane::testing::settle();
        const int settled = count.paints;
        EXPECT_GT(settled, 0);
        ticks.clear();
        ASSERT_TRUE(halvane::testing::eventually([&] { return ticks.count() >= 8; }));
        halvane::testing::settle();
        EXPECT_EQ(count.paints, settled);
        glider->pan_x += 0.2;
        EXPECT_TRUE(halvane::testing::eventually([&] { return count.paints > settled; }));
        glider->pan_x -= 0.2;
        editor->removeEventFilter(&count);
        glider->apply_planform_mode(false, mode, false);
    }
    aircraft_view_factories() = AircraftViewFactories{};
}

}  // namespace
}  // namespace halvane
