// A day of use in a few cycles: the main window on screen is taken through
// every mode (the simulator among them, in flight with its altitude scale;
// the glider's model with a surface pressure and its colour bar), five
// analysis windows are opened, run on their defaults and closed, the
// propeller dock is folded to its strip and opened again and a propeller is
// loaded from it, cycle after cycle. What the cycles leave behind levels
// off: the widgets, the open files, the OpenGL objects, the display lists
// and the composers kept for a change of language after the last cycle are
// those after the second. A left view's OpenGL context ends and a new one is
// made each time its mode comes back, so anything kept per context and not
// let go with it grows with every switch.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEnterEvent>
#include <QLabel>
#include <QMessageBox>
#include <QOpenGLFunctions_2_1>
#include <QOpenGLVersionFunctionsFactory>
#include <QOpenGLWidget>
#include <QPointer>
#include <QTableWidget>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "aircraft/ui/aircraft_view.h"
#include "app/halvane_main.h"
#include "app/ui/halvane_main_window.h"
#include "app/ui/menu_text.h"
#include "common/ui/db_panel_base.h"
#include "flight/sim_hud_layout.h"
#include "flight/ui/flight_sim_widget.h"
#include "propeller/ui/design_support.h"
#include "propeller/ui/propeller_db_view.h"
#include "shown_main_window.h"
#include "support/ui/event_wait.h"
#include "support/ui/language_manager_access.h"
#include "wing/analysis_overlay.h"

// Qt's table of hooks for debugging tools (exported by Qt Core, declared in
// a private header).
extern quintptr qtHookData[];

namespace halvane {
namespace {

// The QObjects made on the GUI thread while it lives and not yet destroyed,
// followed through Qt's hooks for debugging tools: objects without a parent
// too, which no walk of the object trees finds (the OpenGL paint engine's).
class LiveObjects {
public:
    LiveObjects() {
        gui_thread_ = std::this_thread::get_id();
        previous_add_ = qtHookData[ADD_OBJECT];
        previous_remove_ = qtHookData[REMOVE_OBJECT];
        qtHookData[ADD_OBJECT] = reinterpret_cast<quintptr>(&added);
        qtHookData[REMOVE_OBJECT] = reinterpret_cast<quintptr>(&removed);
    }
    ~LiveObjects() {
        qtHookData[ADD_OBJECT] = previous_add_;
        qtHookData[REMOVE_OBJECT] = previous_remove_;
        const std::lock_guard lock(mutex_);
        live_.clear();
    }
    LiveObjects(const LiveObjects&) = delete;
    LiveObjects& operator=(const LiveObjects&) = delete;

    // Those of them whose class name begins with `prefix`; asked on the GUI
    // thread between cycles, when its objects are whole.
    int count_of(const char* prefix) const {
        const std::string wanted(prefix);
        const std::lock_guard lock(mutex_);
        int count = 0;
        for (QObject* object : live_) {
            if (std::string(object->metaObject()->className()).starts_with(wanted)) ++count;
        }
        return count;
    }

private:
    // The places of the add and remove hooks in the table.
    static constexpr int ADD_OBJECT = 3;
    static constexpr int REMOVE_OBJECT = 4;
    using Hook = void (*)(QObject*);

    static void added(QObject* object) {
        if (std::this_thread::get_id() == gui_thread_) {
            const std::lock_guard lock(mutex_);
            live_.insert(object);
        }
        if (previous_add_) reinterpret_cast<Hook>(previous_add_)(object);
    }
    static void removed(QObject* object) {
        {
            const std::lock_guard lock(mutex_);
            live_.erase(object);
        }
        if (previous_remove_) reinterpret_cast<Hook>(previous_remove_)(object);
    }

    static inline std::mutex mutex_;
    static inline std::unordered_set<QObject*> live_;
    static inline std::thread::id gui_thread_;
    static inline quintptr previous_add_ = 0;
    static inline quintptr previous_remove_ = 0;
};

// What a cycle left behind.
struct Held {
    qsizetype widgets = 0;
    int opengl_objects = 0;
    int display_lists = 0;
    int files = 0;
    std::size_t language_followers = 0;
};

int open_files() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

class DayOfUse : public ShownMainWindow {
protected:
    // The entry created with the Japanese text.
    QAction* entry(const QString& japanese) const {
        for (QAction* action : window->findChildren<QAction*>()) {
            if (original_text(action) == japanese) return action;
        }
        return nullptr;
    }

    // Far more list names than the cycles use.
    static constexpr GLuint LIST_NAMES_ASKED = 1u << 16;

    // The display lists alive in the group of contexts that the window's
    // views share with the window, asked through the context of the view on
    // screen: a list that a view did not delete before its context ended
    // stays in the group.
    int shared_display_lists() const {
        auto* view = qobject_cast<QOpenGLWidget*>(window->active_view());
        if (!view || !view->context()) return -1;
        view->makeCurrent();
        auto* f = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_2_1>(view->context());
        int count = -1;
        if (f && f->initializeOpenGLFunctions()) {
            count = 0;
            for (GLuint name = 1; name <= LIST_NAMES_ASKED; ++name) {
                if (f->glIsList(name)) ++count;
            }
        }
        view->doneCurrent();
        return count;
    }

    // The shared pool's threads, each with the wake-up file of its event
    // dispatcher, stay idle for a while after their work and then end, and
    // how many a run started depends on the machine's load; with no work
    // left between cycles, they are let go before the files are counted.
    Held held(const LiveObjects& live) const {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        testing::settle();
        EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(60'000)) << "work still runs between cycles";
        return {QApplication::allWidgets().size(), live.count_of("QOpenGL"), shared_display_lists(), open_files(),
                LanguageManagerTestAccess::kept_followers()};
    }

    // A box over a window: the question of a design window closed on a
    // design left unapplied is agreed to; any other box is kept for the
    // test to tell, and closed.
    void answer_box(QWidget* front) {
        auto* box = qobject_cast<QMessageBox*>(front);
        if (!box) return;
        QAbstractButton* yes = box->button(QMessageBox::Yes);
        if (yes && box->text() == QString::fromUtf8(UNKEPT_DESIGN_QUESTION)) {
            yes->click();
            return;
        }
        boxes_shown << box->windowTitle() + ": " + box->text();
        box->reject();
    }

    // Answers the boxes that come up while it lives.
    struct BoxAnswers {
        BoxAnswers(DayOfUse& test, const QWidget* below) {
            timer.setInterval(20);
            QObject::connect(&timer, &QTimer::timeout, [&test, below] {
                QWidget* front = QApplication::activeModalWidget();
                if (front && front != below) test.answer_box(front);
            });
            timer.start();
        }
        QTimer timer;
    };

    // Triggers the entry; in the analysis window it opens modally, presses
    // the run button, waits for the run to end and closes the window.
    void run_window(const QString& japanese_entry, const QString& run_button) {
        SCOPED_TRACE(japanese_entry.toStdString());
        QAction* action = entry(japanese_entry);
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->isEnabled());
        bool ran = false;
        QPointer<QDialog> handled;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || dialog == handled || qobject_cast<QMessageBox*>(dialog)) return;
            handled = dialog;
            QAbstractButton* run = nullptr;
            for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
                const QString kept = button->property("_brca_original_text").toString();
                if ((kept.isEmpty() ? button->text() : kept) == run_button) run = button;
            }
            // Boxes over the window, from the run or its close, are answered
            // by a timer of their own while this one waits.
            const BoxAnswers answers(*this, dialog);
            if (run && run->isEnabled()) {
                const QPointer<QAbstractButton> pressed(run);
                pressed->click();
                ran = QTest::qWaitFor(
                    [&] {
                        if (pressed && !pressed->isEnabled()) return false;
                        QWidget* front = QApplication::activeModalWidget();
                        return !front || front == handled;
                    },
                    120'000);
                testing::settle();
            }
            if (handled) handled->close();
            (void)testing::eventually([&] { return !handled || !handled->isVisible(); });
        });
        poll.start();
        action->trigger();
        poll.stop();
        QCoreApplication::processEvents();
        EXPECT_TRUE(ran);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }

    // A strip of surface panels over the glider's right wing, Cp from -1 to
    // 1: the view paints the colour bar and its scale over the model.
    void show_surface_pressure() {
        auto* view = dynamic_cast<AircraftGLWidget*>(window->glider_model);
        ASSERT_NE(view, nullptr);
        const int k = 4;
        wing::AnalysisOverlay record;
        record.method = "panel";
        record.surface_corners.resize(k, 12);
        record.surface_cp.resize(k);
        record.surface_corner_cp.resize(k, 4);
        for (int i = 0; i < k; ++i) {
            const double x0 = 0.6 + 0.3 * i;
            const double x1 = x0 + 0.3;
            record.surface_corners.row(i) << x0, 1.0, -0.5, x0, 1.0, 0.5, x1, 1.0, 0.5, x1, 1.0, -0.5;
            record.surface_cp[i] = -1.0 + 2.0 * i / (k - 1);
            record.surface_corner_cp.row(i).setConstant(record.surface_cp[i]);
        }
        view->set_analysis_overlay(std::make_shared<const wing::AnalysisOverlay>(record));
        ASSERT_TRUE(view->overlay_on("surface_cp"));
    }

    // The glider in flight over the lake, the frame timer held, so that the
    // next frame shows the altitude scale with its figures.
    void fly(flight::FlightSimWidget& sim) {
        timer_was_running = sim.frame_timer_active();
        sim.set_frame_timer(false);
        const flight::Vec3 launch = sim.cfg().launch_point();
        sim.model.state = flight::FlightModel::FLYING;
        sim.model.pos = flight::Vec3(0.0, 8.0, launch.z() - 60.0);
        sim.model.vel = flight::Vec3(0.0, -0.8, -8.0);
        ASSERT_TRUE(sim.show_hud);
        ASSERT_TRUE(sim.show_altitude_scale);
        const QLabel* help = sim.hud().help_label();
        ASSERT_TRUE(flight::altitude_scale(sim.width(), sim.height(), help->y() + help->height(),
                                           sim.cfg().deck_height_m(), sim.model.pos.y()));
    }

    // The cursor rests on the library docks. An unpinned dock folds on its
    // own once the cursor has been away from it for a while with no window
    // over the main window; how long the stretches between the windows last
    // depends on the machine's load, so it would fold at some cycle or at
    // none. The cycle folds and opens the propeller dock itself.
    void rest_cursor_on_docks() {
        for (const LibraryDockHandle* handle : {&window->prop_dock, &window->db_dock, &window->sim_db_dock}) {
            auto* dock = dynamic_cast<CollapsibleDBDock*>(handle->dock);
            if (dock) dock->cursor_position = [dock] { return dock->mapToGlobal(dock->rect().center()); };
        }
    }

    void enter(AppMode mode) {
        window->set_mode(mode);
        ASSERT_EQ(window->mode, mode);
        rest_cursor_on_docks();
        if (mode == AppMode::GliderModel) show_surface_pressure();
        flight::FlightSimWidget* flying = mode == AppMode::Glider ? window->sim_widget.simulator : nullptr;
        if (flying) fly(*flying);
        if (HasFatalFailure()) return;
        // The view of the mode draws in its new context.
        auto* view = qobject_cast<QOpenGLWidget*>(window->active_view());
        if (view) {
            bool drawn = false;
            const QMetaObject::Connection frame =
                QObject::connect(view, &QOpenGLWidget::frameSwapped, [&drawn] { drawn = true; });
            view->update();
            EXPECT_TRUE(testing::eventually([&] { return drawn; })) << mode_key(mode);
            QObject::disconnect(frame);
        }
        if (flying) {
            flying->model.reset();
            flying->set_frame_timer(timer_was_running);
        }
        testing::settle();
    }

    // Opens the dock folded by its fold button as the cursor on its strip
    // does, and waits until it stands open, so that each cycle starts with
    // the docks as the first one did.
    void open_folded(CollapsibleDBDock& dock) {
        ASSERT_TRUE(testing::eventually([&] { return dock.width() == CollapsibleDBDock::COLLAPSED_W; }));
        ASSERT_TRUE(dock.strip->isVisible());
        const QPointF inside(1.0, 1.0);
        QEnterEvent hover(inside, inside, dock.strip->mapToGlobal(inside));
        QCoreApplication::sendEvent(dock.strip, &hover);
        ASSERT_TRUE(testing::eventually([&] { return dock.maximumWidth() == QWIDGETSIZE_MAX; }));
        testing::settle();
        ASSERT_GE(dock.width(), CollapsibleDBDock::REMEMBER_W);
    }

    void load_from_dock(PropellerLibraryPanel& panel) {
        panel.table->selectRow(0);
        const BoxAnswers answers(*this, nullptr);
        panel.load_selected();
        testing::settle();
    }

    void cycle(CollapsibleDBDock& dock, PropellerLibraryPanel& panel) {
        for (AppMode mode : ALL_MODES) {
            enter(mode);
            if (HasFatalFailure()) return;
        }
        enter(AppMode::Propeller);
        // It folds while the windows run.
        panel.collapse_button->click();
        ASSERT_TRUE(dock.collapsed);
        run_window(QStringLiteral("守屋解（プロペラ揚力線理論）..."), QStringLiteral("守屋解で計算"));
        run_window(QStringLiteral("回転翼の局所運動量理論(LMT) 性能解析..."), QStringLiteral("計算する"));
        run_window(QStringLiteral("Larrabee設計 (誘導損失最小プロペラ)..."), QStringLiteral("計算実行"));
        open_folded(dock);
        if (HasFatalFailure()) return;
        load_from_dock(panel);
        enter(AppMode::GliderModel);
        run_window(QStringLiteral("主翼の空力解析 (局所運動量理論 / 局所循環法)..."), QStringLiteral("計算する"));
        run_window(QStringLiteral("空力弾性解析..."), QStringLiteral("空力弾性解析を実行"));
        enter(AppMode::Glider);
        enter(AppMode::Propeller);
    }

    QStringList boxes_shown;
    bool timer_was_running = false;
};

TEST_F(DayOfUse, RepeatedModeSwitchesRunsAndDockLoadsLeaveNothingGrowing) {
    auto* dock = dynamic_cast<PropellerDBDock*>(window->prop_dock.dock);
    ASSERT_NE(dock, nullptr);
    PropellerLibraryPanel& panel = *dock->library();
    ASSERT_GT(panel.save_current(QStringLiteral("day"), QString()), 0);
    panel.refresh();

    const LiveObjects live;
    std::vector<Held> after;
    for (int round = 0; round < 4; ++round) {
        cycle(*dock, panel);
        if (HasFatalFailure()) return;
        after.push_back(held(live));
    }
    EXPECT_TRUE(boxes_shown.isEmpty()) << boxes_shown.join('\n').toStdString();
    ASSERT_GT(after[1].opengl_objects, 0);
    EXPECT_EQ(after.back().opengl_objects, after[1].opengl_objects);
    ASSERT_GT(after[1].display_lists, 0);
    EXPECT_EQ(after.back().display_lists, after[1].display_lists);
    EXPECT_EQ(after.back().files, after[1].files);
    EXPECT_EQ(after.back().language_followers, after[1].language_followers);
    EXPECT_EQ(after.back().widgets, after[1].widgets);
}

}  // namespace
}  // namespace halvane
