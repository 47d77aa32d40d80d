// The application's window on screen, with its own views and library docks:
// each modelling mode reached from the mode menu and from its shortcut shows
// its view and its dock (the aircraft and flight-record docks built on their
// modes' first visits), a dock the user closed stays closed until the
// user opens it again, and a left mode's OpenGL view lets its context go and
// comes back with its model and camera.
#include <gtest/gtest.h>

#include <QDockWidget>
#include <QImage>
#include <QLabel>
#include <QOpenGLWidget>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

#include "aircraft/ui/aircraft_view.h"
#include "app/halvane_main.h"
#include "app/ui/halvane_main_window.h"
#include "shown_main_window.h"
#include "app/ui/window_test_support.h"
#include "common/data_location.h"
#include "common/language.h"
#include "common/ui/language_manager.h"
#include "flight/ui/flight_sim_widget.h"
#include "propeller/ui/propeller_view.h"
#include "propeller/ui/view_test_support.h"
#include "support/test_support.h"
#include "support/ui/main_window_access.h"
#include "support/ui/event_wait.h"

namespace halvane {
namespace {

using WindowAccess = HalvaneMainWindowTestAccess;

class ModesOnScreen : public ShownMainWindow {
protected:
    void SetUp() override {
        ShownMainWindow::SetUp();
        if (HasFatalFailure()) return;
        window->activateWindow();
        ASSERT_TRUE(halvane::testing::window_active(window.get()));
    }

    // The dock on screen, or null.
    QDockWidget* shown_dock() const {
        QDockWidget* shown = nullptr;
        for (QDockWidget* dock : {window->db_dock.dock, window->prop_dock.dock, window->sim_db_dock.dock}) {
            if (dock && dock->isVisible()) {
                EXPECT_EQ(shown, nullptr) << "two docks on screen";
                shown = dock;
            }
        }
        return shown;
    }
};

// The language manager of one test, removed with what it stored.
struct LanguageOfTest {
    LanguageOfTest() {
        QSettings("BrisaneCalvet", "BrisaneCalvet").remove("language");
        manager = LanguageManager::install(qApp);
    }
    ~LanguageOfTest() {
        manager->set_language("ja", false);
        delete manager;
        QSettings("BrisaneCalvet", "BrisaneCalvet").remove("language");
    }
    LanguageManager* manager = nullptr;
};

// The number of distinct colours in a coarse sample of the image's rectangle.
size_t colours_in(const QImage& image, const QRect& rect) {
    std::set<QRgb> colours;
    for (int y = rect.top(); y < rect.bottom(); y += 4) {
        for (int x = rect.left(); x < rect.right(); x += 4) colours.insert(image.pixel(x, y));
    }
    return colours.size();
}

TEST_F(ModesOnScreen, EachModellingModeShowsItsViewAndDock) {
    struct Row {
        AppMode mode;
        const char* shortcut;
        // The aircraft dock is built on the first aircraft mode's visit.
        LibraryDockHandle* handle;
    };
    const Row rows[] = {
        {AppMode::GliderModel, "Ctrl+3", &window->db_dock},
        {AppMode::Propeller, "Ctrl+2", &window->prop_dock},
        {AppMode::HpaModel, "Ctrl+4", &window->db_dock},
    };
    for (bool by_shortcut : {false, true}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(mode_key(row.mode)) + (by_shortcut ? " (shortcut)" : " (menu)"));
            window->set_mode(AppMode::Propeller == row.mode ? AppMode::GliderModel : AppMode::Propeller);
            if (by_shortcut) {
                const QKeyCombination key = QKeySequence(QString::fromLatin1(row.shortcut))[0];
                // A busy dialog of a slow mode may have taken the activation
                // (Xvfb has no window manager to give it back).
                window->activateWindow();
                ASSERT_TRUE(halvane::testing::window_active(window.get()));
                QTest::keyClick(window->windowHandle(), key.key(), key.keyboardModifiers());
            } else {
                WindowAccess::mode_actions(*window).at(row.mode)->trigger();
            }
            (void)halvane::testing::eventually(
                [&] { return window->mode == row.mode && row.handle->dock && row.handle->dock->isVisible(); });
            ASSERT_EQ(window->mode, row.mode);
            QDockWidget* const dock = row.handle->dock;
            ASSERT_NE(dock, nullptr);
            QWidget* view = WindowAccess::mode_widgets(*window)->at(row.mode);
            EXPECT_EQ(window->stack->currentWidget(), view);
            EXPECT_EQ(shown_dock(), dock);

            // The window's picture holds the drawn view and the dock's list.
            const QImage shot = window->grab().toImage();
            const QRect view_rect(view->mapTo(window.get(), QPoint(0, 0)), view->size());
            const QRect dock_rect(dock->mapTo(window.get(), QPoint(0, 0)), dock->size());
            EXPECT_GT(colours_in(shot, view_rect), 8u);
            EXPECT_GT(colours_in(shot, dock_rect), 4u);
            EXPECT_FALSE(view_rect.intersects(dock_rect));
        }
    }
}

// The window is on screen with the propeller dock alone: the aircraft and
// flight-record docks, and their stores, come with their modes' first visits.
TEST_F(ModesOnScreen, TheWindowShowsBeforeTheAircraftAndFlightRecordDocksAreBuilt) {
    EXPECT_EQ(shown_dock(), window->prop_dock.dock);
    EXPECT_EQ(window->db_dock.dock, nullptr);
    EXPECT_EQ(window->sim_db_dock.dock, nullptr);
    for (const char* file : {"glider.db", "hpa.db", "gliderSIM.db", "hpaSIM.db"}) {
        EXPECT_FALSE(std::filesystem::exists(stores / file)) << file;
    }
    window->set_mode(AppMode::HpaModel);
    ASSERT_NE(window->db_dock.dock, nullptr);
    EXPECT_TRUE(halvane::testing::eventually([&] { return window->db_dock.dock->isVisible(); }));
    EXPECT_TRUE(std::filesystem::exists(stores / "hpa.db"));
    window->set_mode(AppMode::Hpa);
    ASSERT_NE(window->sim_db_dock.dock, nullptr);
    EXPECT_TRUE(halvane::testing::eventually([&] { return window->sim_db_dock.dock->isVisible(); }));
    EXPECT_EQ(shown_dock(), window->sim_db_dock.dock);
    EXPECT_TRUE(std::filesystem::exists(stores / "hpaSIM.db"));
    // Its menu entry follows it when the user closes it.
    EXPECT_TRUE(window->act_sim_db_panel->isChecked());
    window->sim_db_dock.dock->close();
    EXPECT_FALSE(window->act_sim_db_panel->isChecked());
}

TEST_F(ModesOnScreen, ClosedDockStaysClosedUntilOpenedAgain) {
    window->set_mode(AppMode::GliderModel);
    ASSERT_EQ(shown_dock(), window->db_dock.dock);
    window->db_dock.dock->close();
    window->set_mode(AppMode::HpaModel);
    EXPECT_EQ(shown_dock(), nullptr);
    window->set_mode(AppMode::Propeller);
    EXPECT_EQ(shown_dock(), window->prop_dock.dock);
    window->set_mode(AppMode::GliderModel);
    EXPECT_EQ(shown_dock(), nullptr);

    // Opened again from the database menu: shown in its modes again.
    window->act_db_panel->trigger();
    window->set_mode(AppMode::Propeller);
    window->set_mode(AppMode::HpaModel);
    EXPECT_EQ(shown_dock(), window->db_dock.dock);
}

// A left mode's OpenGL view lets its context go (with the framebuffers,
// display lists and textures in it) and stays in its place of the stack;
// shown again, it builds a new context and draws the model as it was: the
// edit, the camera and the unsaved-change state survive the round trip.
TEST_F(ModesOnScreen, LeftViewLetsItsContextGoAndComesBackAsItWas) {
    window->set_mode(AppMode::GliderModel);
    auto* glider = dynamic_cast<AircraftGLWidget*>(window->glider_model);
    ASSERT_NE(glider, nullptr);
    ASSERT_TRUE(halvane::testing::eventually([&] { return glider->context() != nullptr; }));
    aircraft::AircraftSpec edited = glider->airframe;
    edited.span_m = 15.0;
    glider->load_airframe(edited);
    glider->zoom = 2.5;
    glider->pan_x = 0.3;
    const int place = window->stack->indexOf(glider);

    window->set_mode(AppMode::Glider);
    auto* sim = window->sim_widget.simulator;
    ASSERT_NE(sim, nullptr);
    EXPECT_EQ(glider->context(), nullptr);
    EXPECT_EQ(window->stack->indexOf(glider), place);
    ASSERT_TRUE(halvane::testing::eventually([&] { return sim->context() != nullptr; }));
    sim->set_camera_mode(QStringLiteral("chase"));

    window->set_mode(AppMode::Propeller);
    EXPECT_EQ(sim->context(), nullptr);
    window->set_mode(AppMode::GliderModel);
    ASSERT_TRUE(halvane::testing::eventually([&] { return glider->context() != nullptr; }));
    EXPECT_EXACT(glider->airframe.span_m, 15.0);
    EXPECT_EXACT(glider->zoom, 2.5);
    EXPECT_EXACT(glider->pan_x, 0.3);
    const std::vector<PropellerGLWidget*> unsaved = WindowAccess::edited_models(*window);
    EXPECT_NE(std::find(unsaved.begin(), unsaved.end(), glider), unsaved.end());
    // The lists of the new context are built and drawn.
    const QRect view_rect(glider->mapTo(window.get(), QPoint(0, 0)), glider->size());
    EXPECT_GT(colours_in(window->grab().toImage(), view_rect), 8u);

    window->set_mode(AppMode::Glider);
    ASSERT_TRUE(halvane::testing::eventually([&] { return sim->context() != nullptr; }));
    EXPECT_EQ(sim->camera().mode(), "chase");
    const QRect scene_rect(sim->mapTo(window.get(), QPoint(0, 0)), sim->size());
    EXPECT_GT(colours_in(window->grab().toImage(), scene_rect), 8u);
}

// A glider view that counts the frames it draws.
class CountingAircraftView : public AircraftGLWidget {
public:
    using AircraftGLWidget::AircraftGLWidget;
    int frames = 0;

protected:
    void paintGL() override {
        ++frames;
        AircraftGLWidget::paintGL();
    }
};

// The application's registry with counting aircraft views; kept past the
// window, which the fixture deletes after the test.
const MainWindowRegistry& counting_registry() {
    static const MainWindowRegistry registry = [] {
        MainWindowRegistry counting = main_window_registry();
        counting.aircraft_view = [](aircraft::AircraftKind kind, QWidget* parent) -> PropellerGLWidget* {
            return PropellerGLWidget::create<CountingAircraftView>(kind, parent);
        };
        return counting;
    }();
    return registry;
}

// A switch draws no frame nobody sees: the view being left does not draw
// again while the docks change the central area, and the view being shown
// draws once it is laid out, after the switch, not on each resize within it.
TEST_F(ModesOnScreen, ASwitchDrawsNoFrameOfTheLeftViewNorOfTheShownOneBeforeItIsLaidOut) {
    window.reset();
    window = std::make_unique<testing::Prompted<HalvaneMainWindow>>(counting_registry());
    window->show();
    ASSERT_TRUE(halvane::testing::window_exposed(window.get()));
    window->set_mode(AppMode::GliderModel);
    auto* glider = dynamic_cast<CountingAircraftView*>(window->glider_model);
    ASSERT_NE(glider, nullptr);
    ASSERT_TRUE(halvane::testing::eventually([&] { return glider->frames > 0; }));

    // Left for the simulator, whose dock takes the aircraft dock's place.
    int drawn = glider->frames;
    window->set_mode(AppMode::Glider);
    EXPECT_EQ(glider->frames, drawn);
    ASSERT_TRUE(halvane::testing::eventually([&] { return window->sim_widget.simulator->context() != nullptr; }));
    EXPECT_EQ(glider->frames, drawn);

    // Shown again: no frame within the switch, then its frame.
    window->set_mode(AppMode::GliderModel);
    EXPECT_EQ(glider->frames, drawn);
    ASSERT_TRUE(halvane::testing::eventually([&] { return glider->frames > drawn; }));
    const QRect view_rect(glider->mapTo(window.get(), QPoint(0, 0)), glider->size());
    EXPECT_GT(colours_in(window->grab().toImage(), view_rect), 8u);

    // Left for the propeller mode and its dock.
    drawn = glider->frames;
    window->set_mode(AppMode::Propeller);
    EXPECT_EQ(glider->frames, drawn);
    QCoreApplication::processEvents();
    EXPECT_EQ(glider->frames, drawn);
}

// The first flight from the propeller mode builds the glider view only for
// its airframe. Hidden behind the simulator, whose heads-up labels (drawn
// with a glow) make Qt hand every pending resize of the window out as they
// are painted, that view makes no OpenGL context and draws no frame; shown
// later, it takes its size and draws its model as on any first visit.
TEST_F(ModesOnScreen, TheGliderViewBuiltForTheFirstFlightDrawsNothingUntilShown) {
    window.reset();
    window = std::make_unique<testing::Prompted<HalvaneMainWindow>>(counting_registry());
    window->show();
    ASSERT_TRUE(halvane::testing::window_exposed(window.get()));
    ASSERT_EQ(window->mode, AppMode::Propeller);

    window->set_mode(AppMode::Glider);
    auto* glider = dynamic_cast<CountingAircraftView*>(window->glider_model);
    ASSERT_NE(glider, nullptr);
    ASSERT_TRUE(glider->isHidden());
    auto* sim = window->sim_widget.simulator;
    ASSERT_NE(sim, nullptr);
    int swapped = 0;
    const QMetaObject::Connection counting =
        QObject::connect(sim, &QOpenGLWidget::frameSwapped, [&swapped] { ++swapped; });
    ASSERT_TRUE(halvane::testing::eventually([&] { return swapped >= 3; }));
    QObject::disconnect(counting);
    halvane::testing::settle();
    EXPECT_EQ(glider->frames, 0);
    EXPECT_EQ(glider->context(), nullptr);

    window->set_mode(AppMode::GliderModel);
    ASSERT_TRUE(halvane::testing::eventually([&] { return glider->frames > 0; }));
    EXPECT_EQ(glider->size(), window->stack->size());
    const QRect view_rect(glider->mapTo(window.get(), QPoint(0, 0)), glider->size());
    EXPECT_GT(colours_in(window->grab().toImage(), view_rect), 8u);
}

// A mode entered in English keeps its title in step with later switches of
// the language, in both directions.
TEST_F(ModesOnScreen, TheTitleOfAModeEnteredInEnglishFollowsTheLanguage) {
    LanguageOfTest language;
    const struct {
        AppMode mode;
        const char* japanese;
    } cases[] = {{AppMode::GliderModel, "グライダー モデリング"}, {AppMode::Propeller, "プロペラ モデリング"}};
    for (const auto& c : cases) {
        const QString japanese = QStringLiteral("Brisane＋Calvet version-0.05 — ") + QString::fromUtf8(c.japanese);
        const QString english = QString::fromStdString(english_form(japanese.toStdString()));
        ASSERT_NE(english, japanese);
        language.manager->set_language("en", false);
        window->set_mode(c.mode);
        QCoreApplication::processEvents();
        EXPECT_EQ(window->windowTitle().toStdString(), english.toStdString()) << c.japanese;
        language.manager->set_language("ja", false);
        EXPECT_EQ(window->windowTitle().toStdString(), japanese.toStdString()) << c.japanese;
        language.manager->set_language("en", false);
        EXPECT_EQ(window->windowTitle().toStdString(), english.toStdString()) << c.japanese;
        language.manager->set_language("ja", false);
    }
}

// The flight-engine selector of a window built while English is on screen:
// its texts follow later switches of the language, in both directions.
TEST_F(ModesOnScreen, TheEngineSelectorBuiltInEnglishFollowsTheLanguage) {
    LanguageOfTest language;
    window.reset();
    language.manager->set_language("en", false);
    window = std::make_unique<testing::Prompted<HalvaneMainWindow>>(main_window_registry());
    window->show();
    ASSERT_TRUE(halvane::testing::window_exposed(window.get()));
    window->set_mode(AppMode::Glider);
    QCoreApplication::processEvents();
    ASSERT_NE(window->initial_speed_label, nullptr);
    const QLabel& label = *window->initial_speed_label;
    const QPushButton& weight = *window->weight_shift_button;
    const QPushButton& point_mass = *window->flight_engine_buttons.at("point_mass");
    const struct {
        std::function<QString()> shown;
        const char* japanese;
    } cases[] = {{[&] { return label.text(); }, "初速"},
                 {[&] { return label.toolTip(); }, "発進台を離れるときの初速。次の発進から適用します"},
                 {[&] { return weight.text(); }, "重心移動"},
                 {[&] { return point_mass.text(); }, "3DOF質点"}};
    for (const char* shown : {"en", "ja", "en"}) {
        language.manager->set_language(shown, false);
        for (const auto& c : cases) {
            const std::string expected = std::string(shown) == "en" ? english_form(c.japanese) : std::string(c.japanese);
            EXPECT_EQ(c.shown().toStdString(), expected) << shown;
        }
    }
}

}  // namespace
}  // namespace halvane
