// What the panel-method tab tests share: a stand-in for the modelling view
// and the waits for a tab's worker to finish and for its preview to come.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "aircraft/aircraft_geometry.h"
#include "panel/ui/panel_method_view.h"
#include "support/ui/event_wait.h"

namespace halvane::panel_ui::tab_fixtures {

// The modelling view as far as the tabs see it.
struct View : QObject {
    explicit View(aircraft::AircraftSpec spec = aircraft::glider_airframe(), bool hang_glider = false)
        : airframe(std::move(spec)),
          parts(hang_glider ? aircraft::build_hang_glider(airframe) : aircraft::build_aircraft(airframe)) {}
    aircraft::AircraftSpec airframe;
    PartMeshMap parts;
    PanelTargetPtr target() {
        auto t = std::make_shared<PanelTarget>();
        t->airframe = [this] { return &airframe; };
        t->parts = [this] { return &parts; };
        return t;
    }
};

// Runs the event loop until the tab's worker has finished and the tab has
// let it go; false when it is still there.
template <class Tab>
bool wait_idle(Tab& tab) {
    if (QThread* worker = tab.worker()) {
        QEventLoop loop;
        QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        QTimer::singleShot(300000, &loop, &QEventLoop::quit);
        if (!worker->isFinished()) loop.exec();
    }
    for (int i = 0; i < 10 && tab.worker(); ++i) QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return tab.worker() == nullptr;
}

// Serves the event loop until the tab's preview shows what its newest
// request asked for; false when a build is still under way.
inline bool wait_preview(const PanelTabBase& tab) {
    return halvane::testing::pump_until([&] { return !tab.preview_building(); });
}

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

}  // namespace halvane::panel_ui::tab_fixtures
