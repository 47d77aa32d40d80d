// The worker threads of the extended lifting-line tab, one per run, never
// restarted, the tab as Qt parent. Each emits exactly one of `completed`
// (the result, shared and immutable) and `failed` (the error's message),
// then QThread's `finished`. Neither touches a widget.
//
// AnalysisThread: the linear extended lifting line of the airframe's main
// wing (linear_run_geometry: every section at the airframe's zero-lift
// angle; analyze_wing with `terms` sine terms and quadrature points and
// max(180, 3 terms) stations). It works on a copy of the airframe taken by
// the constructor; it has no stop test.
//
// NonlinearAnalysisThread: section cases, their XFOIL polars (stored runs
// reused, new runs stored in the airfoil catalogue), then the nonlinear
// iteration, all on a copy of the airframe taken by the constructor. Both
// phases report `advanced` (value, 1000, the service's text) on one scale:
// the polars 0 … 800, the iteration 800 … 999; 1000 is never sent. Stopping
// is cooperative (requestInterruption): the polar preparation and every
// iteration ask; a stop ends in `failed` with "XFOIL非線形解析を停止しました"
// or "非線形揚力線解析を停止しました".
#pragma once

#include <QMetaType>
#include <QString>
#include <QThread>

#include <memory>

#include "aircraft/aircraft_spec.h"
#include "wing/morphing_wing_ll.h"
#include "wing/nonlinear_lifting_line.h"

namespace halvane::wing {

using WingLoadsPtr = std::shared_ptr<const WingLoads>;
using NonlinearLoadsPtr = std::shared_ptr<const NonlinearLoads>;

// Stations of a linear run with `terms` sine terms: max(180, 3 terms).
int linear_run_stations(int terms);
// Position on the nonlinear run's 0 … 1000 scale of a polar-preparation
// report, trunc(800 current / max(total, 1)), and of an iteration report,
// min(800 + trunc(199 current / max(total, 1)), 999).
int xfoil_progress_value(int current, int total);
int iteration_progress_value(int current, int total);

class AnalysisThread : public QThread {
    Q_OBJECT

public:
    AnalysisThread(const aircraft::AircraftSpec& airframe, double alpha_deg, double speed, double rho, int terms,
                   QObject* parent = nullptr);

    const aircraft::AircraftSpec airframe;
    const double alpha_deg;
    const double speed;
    const double rho;
    const int terms;

signals:
    void completed(halvane::wing::WingLoadsPtr result);
    void failed(const QString& message);

protected:
    void run() override;
};

class NonlinearAnalysisThread : public QThread {
    Q_OBJECT

public:
    NonlinearAnalysisThread(const aircraft::AircraftSpec& airframe, double alpha_deg, double speed, double rho,
                            double viscosity, int terms, double alpha_start, double alpha_end, double alpha_step,
                            QObject* parent = nullptr);

    const aircraft::AircraftSpec airframe;
    const double alpha_deg;
    const double speed;
    const double rho;
    const double viscosity;  // kinematic, m²/s
    const int terms;
    const double alpha_start;
    const double alpha_end;
    const double alpha_step;

signals:
    void completed(halvane::wing::NonlinearLoadsPtr result);
    void failed(const QString& message);
    void advanced(int current, int total, const QString& message);

protected:
    void run() override;
};

}  // namespace halvane::wing

Q_DECLARE_METATYPE(halvane::wing::WingLoadsPtr)
Q_DECLARE_METATYPE(halvane::wing::NonlinearLoadsPtr)
