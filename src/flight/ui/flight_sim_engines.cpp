// Switching the simulator's flight engine, and the section-polar preparation
// of the nonlinear engine on a worker thread while the active engine flies on.
#include <QString>
#include <algorithm>
#include <cctype>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "airfoil/airfoil_source.h"
#include "common/error_message.h"
#include "common/ui/qt_tr.h"
#include "flight/ui/flight_sim_widget.h"
#include "flight/ui/nonlinear_preparation_guard.h"

namespace halvane::flight {

namespace {

QString from_std(const std::string& text) { return QString::fromStdString(text); }

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

}  // namespace

void FlightSimWidget::set_flight_engine(const std::string& engine_kind) {
    if (engine_kind == FlightModel::ENGINE_NONLINEAR_6DOF) {
        if (model.nonlinear_cases && !model.nonlinear_cases->empty()) _activate_flight_engine(engine_kind);
        else _prepare_nonlinear6dof();
        return;
    }
    _abandon_nonlinear6dof();
    _activate_flight_engine(engine_kind);
}

bool FlightSimWidget::_abandon_nonlinear6dof() {
    if (!_nonlinear6dof_worker) return false;
    _nonlinear6dof_abandoned = true;
    _nonlinear6dof_worker->requestInterruption();
    const bool waited = _pending_flight_engine.has_value();
    _pending_flight_engine.reset();
    return waited;
}

void FlightSimWidget::_activate_flight_engine(const std::string& engine_kind) {
    // Only a change of engine takes the aircraft back to the platform.
    if (engine_kind != model.engine_kind) _settle_splash();
    model.set_engine(engine_kind);
    clear_result();
    _camera.set_mode("launch");
    setFocus(Qt::OtherFocusReason);
    _update_help_label();
    const std::size_t cases = model.nonlinear_cases ? model.nonlinear_cases->size() : 0;
    notify(_with_launch_remarks(engine_activated_text(engine_kind, cases, aircraft)));
    emit flight_engine_changed(from_std(engine_kind));
    update();
}

QString FlightSimWidget::_with_launch_remarks(const std::string& text, bool tail_trim) const {
    std::vector<std::string> remarks;
    if (tail_trim) {
        // One balance search serves the remark and the angle it names.
        const FlightModel::TailTrim trim = model.tail_trim();
        remarks.push_back(tail_trim_text(trim, trim.start_deg()));
    }
    remarks.push_back(launch_remark(model.launch_forward_airspeed(), model.launch_heading_turn_deg()));
    // Each part is translated on its own: the status text may be a whole
    // text of the tables.
    QString joined;
    for (const std::string& remark : remarks) {
        if (!remark.empty()) joined += QStringLiteral(" — ") + halvane::tr(from_std(remark));
    }
    if (joined.isEmpty()) return from_std(text);
    return halvane::tr(from_std(text)) + joined;
}

void FlightSimWidget::_prepare_nonlinear6dof() {
    if (_nonlinear6dof_worker) {
        // A worker that was asked to stop cannot be taken back (its XFOIL run
        // may be ending already): the request waits until it has ended and
        // then gets a preparation of its own, for the aircraft and the speed
        // of that moment.
        if (_nonlinear6dof_abandoned && !_pending_flight_engine) {
            _pending_flight_engine = std::string(FlightModel::ENGINE_NONLINEAR_6DOF);
            emit flight_engine_changed(from_std(*_pending_flight_engine));
        }
        notify(QStringLiteral("非線形6DOF用XFOIL断面ポーラを準備中です…"));
        return;
    }
    _nonlinear6dof_abandoned = false;
    _pending_flight_engine = std::string(FlightModel::ENGINE_NONLINEAR_6DOF);
    emit flight_engine_changed(from_std(*_pending_flight_engine));
    aircraft::AircraftSpec copy = airframe;
    QString note;
    if (copy.wing_airfoil_id == 0) {
        // Panels on the built-in section fly on a catalogue airfoil of the kind.
        const std::string fallback = aircraft == "prop" ? "DAE-11 AIRFOIL" : "DAE-51 AIRFOIL";
        std::vector<airfoil_source::CatalogueRow> rows;
        try {
            rows = airfoil_source::search(fallback, 20);
        } catch (const std::exception& e) {
            notify(QString::fromStdString(error_message(e)));
        }
        const auto match = std::find_if(rows.begin(), rows.end(),
                                        [&](const auto& row) { return upper(row.name) == fallback; });
        const airfoil_source::CatalogueRow* chosen =
            match != rows.end() ? &*match : rows.empty() ? nullptr : &rows.front();
        if (!chosen) {
            // Nothing to prepare with XFOIL: the engine flies the stated polar.
            _pending_flight_engine.reset();
            model.set_nonlinear_cases(stated_section_cases(airframe, model.spec));
            _activate_flight_engine(std::string(FlightModel::ENGINE_NONLINEAR_6DOF));
            notify(QString::fromUtf8(STATED_POLAR_NOTICE.data(), static_cast<int>(STATED_POLAR_NOTICE.size())));
            return;
        }
        copy.wing_airfoil_id = static_cast<int>(chosen->id);
        copy.wing_airfoil_name = chosen->name;
        note = QStringLiteral("（内蔵翼型区間は ") + from_std(chosen->name) + QStringLiteral(" を使用）");
    }
    notify(QStringLiteral("非線形6DOF: 多段平面形の各断面を局所Reynolds数でXFOIL事前解析しています…") + note);
    auto* worker = new Nonlinear6DOFPreparationThread(copy, model.spec.launch_speed, 1.5e-05, this);
    _nonlinear6dof_worker = worker;
    connect(worker, &Nonlinear6DOFPreparationThread::advanced, this, &FlightSimWidget::_nonlinear6dof_progress);
    connect(worker, &Nonlinear6DOFPreparationThread::completed, this, &FlightSimWidget::_nonlinear6dof_prepared);
    connect(worker, &Nonlinear6DOFPreparationThread::failed, this, &FlightSimWidget::_nonlinear6dof_failed);
    connect(worker, &QThread::finished, this, &FlightSimWidget::_nonlinear6dof_finished);
    // The quit guard stops and waits for the thread when the application
    // ends, and deletes it after it finished.
    start_nonlinear_preparation(worker);
}

void FlightSimWidget::_nonlinear6dof_progress(int current, int total, const QString& message) {
    if (_nonlinear6dof_abandoned) return;
    notify(from_std(nonlinear_progress_text(current, total, message.toStdString())));
}

void FlightSimWidget::_nonlinear6dof_prepared(const SectionCaseList& cases) {
    // Polars of a stopped worker may be of another aircraft or speed.
    if (_nonlinear6dof_abandoned || _pending_flight_engine != FlightModel::ENGINE_NONLINEAR_6DOF) return;
    model.set_nonlinear_cases(cases);
    _pending_flight_engine.reset();
    _activate_flight_engine(std::string(FlightModel::ENGINE_NONLINEAR_6DOF));
}

void FlightSimWidget::_nonlinear6dof_failed(const QString& message) {
    // A stopped worker's end (its stop message above all) is no failure of
    // what the user asks for now; the selector went back when it was stopped.
    if (_nonlinear6dof_abandoned) return;
    _pending_flight_engine.reset();
    notify(QStringLiteral("非線形6DOFを開始できません: ") + message);
    emit flight_engine_changed(from_std(model.engine_kind));
}

void FlightSimWidget::_nonlinear6dof_finished() {
    // The guard deletes the thread; the QPointer empties itself then.
    _nonlinear6dof_worker.clear();
    const bool abandoned = std::exchange(_nonlinear6dof_abandoned, false);
    if (!abandoned || _pending_flight_engine != FlightModel::ENGINE_NONLINEAR_6DOF) return;
    // The request made while the stopped worker was ending.
    _pending_flight_engine.reset();
    if (_quitting) {
        emit flight_engine_changed(from_std(model.engine_kind));
        return;
    }
    set_flight_engine(std::string(FlightModel::ENGINE_NONLINEAR_6DOF));
}

}  // namespace halvane::flight
