// The worker thread that prepares the section polars of the nonlinear
// six-degree-of-freedom engine: the main wing's section cases at one speed
// and their polars from stored XFOIL runs or new ones (Qt Core only). It
// works on its own copy of the airframe and reports only by its signals; the
// owner hands the completed cases to FlightModel::set_nonlinear_cases on its
// own thread.
//
// Stopping is cooperative: an interruption request is polled by the polar
// preparation, also while XFOIL works on a point, and ends its XFOIL child at
// once (a child that went quiet is not left to the session's read limits).
// The destructor requests interruption and waits, so the thread never
// outlives its object (and with it no XFOIL child). The simulator starts it through
// start_nonlinear_preparation (flight/ui), which also stops it at quit.
#pragma once

#include <QMetaType>
#include <QString>
#include <QThread>

#include "aircraft/aircraft_spec.h"
#include "wing/nonlinear_lifting_line.h"

namespace halvane::flight {

using SectionCaseList = std::vector<wing::SectionCase>;

class Nonlinear6DOFPreparationThread : public QThread {
    Q_OBJECT
public:
    // Angle range of the polars, degrees.
    static constexpr double ALPHA_START = -12.0;
    static constexpr double ALPHA_END = 20.0;
    static constexpr double ALPHA_STEP = 1.0;

    Nonlinear6DOFPreparationThread(const aircraft::AircraftSpec& airframe, double speed,
                                   double viscosity = 1.5e-05, QObject* parent = nullptr);
    ~Nonlinear6DOFPreparationThread() override;

    const aircraft::AircraftSpec airframe;
    const double speed;      // m/s, for the Reynolds numbers
    const double viscosity;  // kinematic, m^2/s
    // The options of the XFOIL sessions (XFOIL's read limits and its private
    // display by default); set before start().
    xfoil::SessionOptions xfoil_session;

signals:
    // Exactly one of these two ends every run.
    void completed(const halvane::flight::SectionCaseList& cases);
    void failed(const QString& message);
    // Work done, work in total, and a line naming the current airfoil.
    void advanced(int done, int total, const QString& message);

protected:
    void run() override;
};

}  // namespace halvane::flight

Q_DECLARE_METATYPE(halvane::flight::SectionCaseList)
