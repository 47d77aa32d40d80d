// Helpers of the aircraft view tests: stand-in dimension editors registered
// through the view's factories, a view that records the menus it would open,
// and camera set-ups that put a known model point under a known pixel.
#pragma once

#include <QMouseEvent>
#include <QTest>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "aircraft/ui/aircraft_view.h"
#include "propeller/ui/view_test_support.h"
#include "support/ui/aircraft_view_access.h"

namespace halvane::testing {

using Access = AircraftViewTestAccess;

// Registers stand-in plan/front and side editors; the pointers receive the
// editors when a view makes them. Unregisters when it goes.
struct FakeAircraftEditors {
    FakePlanformEditor* plan = nullptr;
    FakePlanformEditor* side = nullptr;

    FakeAircraftEditors() {
        aircraft_view_factories().planform_editor = [this](AircraftGLWidget* view) {
            plan = new FakePlanformEditor(view);
            plan->mode_ = DrawingView::Plan;
            return plan;
        };
        aircraft_view_factories().fuselage_editor = [this](AircraftGLWidget* view) {
            side = new FakePlanformEditor(view);
            side->mode_ = DrawingView::Side;
            return side;
        };
    }
    ~FakeAircraftEditors() { aircraft_view_factories() = AircraftViewFactories{}; }
    FakeAircraftEditors(const FakeAircraftEditors&) = delete;
    FakeAircraftEditors& operator=(const FakeAircraftEditors&) = delete;
};

// An aircraft view that records the menus instead of running them (menus
// are modal), unless told to run them.
class RecordingAircraftView : public AircraftGLWidget {
public:
    using AircraftGLWidget::AircraftGLWidget;

    struct Menu {
        double x = 0.0, y = 0.0;
        QPoint global;
    };
    std::vector<Menu> part_menus;
    std::vector<QPoint> propeller_menus;
    bool record_part_menus = true;
    bool record_propeller_menus = true;

    void show_part_menu(double mx, double my, const QPoint& global_pos) override {
        if (record_part_menus) {
            part_menus.push_back({mx, my, global_pos});
            return;
        }
        AircraftGLWidget::show_part_menu(mx, my, global_pos);
    }
    void show_propeller_menu(const QPoint& global_pos) override {
        if (record_propeller_menus) {
            propeller_menus.push_back(global_pos);
            return;
        }
        AircraftGLWidget::show_propeller_menu(global_pos);
    }

    using AircraftGLWidget::leaveEvent;
    using AircraftGLWidget::mouseMoveEvent;
    using AircraftGLWidget::mousePressEvent;
    using AircraftGLWidget::mouseReleaseEvent;
};

// A constructed, initialised, hidden 480 x 360 view reporting to `log`.
inline std::unique_ptr<RecordingAircraftView> make_view(aircraft::AircraftKind kind, StatusLog& log) {
    std::unique_ptr<RecordingAircraftView> view(
        PropellerGLWidget::create<RecordingAircraftView>(kind, static_cast<QWidget*>(nullptr)));
    view->resize(480, 360);
    log.attach(*view);
    return view;
}

// Turns the camera to the standard view from the `sign` side of `axis`.
inline void look_along(PropellerGLWidget& view, const QString& axis, double sign) {
    view.trackball.orientation = quaternion_from_matrix(Access::axis_view_matrix(axis, sign));
    Access::anim_active(view) = false;
}

// Sends one mouse event to the view as Qt would deliver it.
inline void send_mouse(AircraftGLWidget& view, QEvent::Type type, QPointF pos, Qt::MouseButton button,
                       Qt::MouseButtons buttons) {
    QMouseEvent event(type, pos, view.mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&view, &event);
}

// The actions of a menu as their texts, separators as "-", submenus as
// "<title>[...]", disabled entries prefixed with "~".
inline QStringList menu_texts(const QMenu* menu) {
    QStringList out;
    for (QAction* action : menu->actions()) {
        QString text = action->isSeparator() ? QStringLiteral("-") : action->text();
        if (action->menu()) text += QStringLiteral("[") + menu_texts(action->menu()).join(QStringLiteral("|")) + QStringLiteral("]");
        if (!action->isEnabled()) text.prepend(QLatin1Char('~'));
        out << text;
    }
    return out;
}

inline QAction* find_action(const QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
        if (action->text() == text) return action;
        if (action->menu()) {
            if (QAction* inner = find_action(action->menu(), text)) return inner;
        }
    }
    return nullptr;
}

// Chooses the entry `path` (submenu titles, then the entry) in the next popup
// menu that opens, as the keyboard would.
inline void choose_in_menus(const QStringList& path) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    auto remaining = std::make_shared<QStringList>(path);
    QObject::connect(timer, &QTimer::timeout, [timer, remaining] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible() || remaining->isEmpty()) return;
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->text() == remaining->front()) chosen = action;
        }
        if (!chosen) return;  // not the menu of this step yet
        remaining->pop_front();
        menu->setActiveAction(chosen);
        if (chosen->menu()) {
            QTest::keyClick(menu, Qt::Key_Right);
            return;
        }
        timer->stop();
        timer->deleteLater();
        QTest::keyClick(menu, Qt::Key_Return);
    });
    timer->start();
}

// Records the texts of the next popup menu that opens and closes it.
inline void capture_menu(QStringList& texts) {
    when_modal_opens([&texts](QWidget* widget) {
        auto* menu = qobject_cast<QMenu*>(widget);
        if (!menu) return;
        texts = menu_texts(menu);
        menu->close();
    });
}

}  // namespace halvane::testing
