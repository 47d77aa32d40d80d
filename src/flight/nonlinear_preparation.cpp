#include "flight/nonlinear_preparation.h"

#include <exception>

#include "common/error_message.h"
#include "common/errors.h"

namespace halvane::flight {

Nonlinear6DOFPreparationThread::Nonlinear6DOFPreparationThread(const aircraft::AircraftSpec& airframe_copy,
                                                               double speed_mps, double kinematic_viscosity,
                                                               QObject* parent)
    : QThread(parent), airframe(airframe_copy), speed(speed_mps), viscosity(kinematic_viscosity) {
    qRegisterMetaType<SectionCaseList>();
}

Nonlinear6DOFPreparationThread::~Nonlinear6DOFPreparationThread() {
    requestInterruption();
    wait();
}

void Nonlinear6DOFPreparationThread::run() {
    try {
        SectionCaseList cases = wing::section_cases(airframe, speed, viscosity);
        wing::prepare_xfoil_polars(
            cases, speed, ALPHA_START, ALPHA_END, ALPHA_STEP,
            [this](int done, int total, const std::string& message) {
                emit advanced(done, total, QString::fromStdString(message));
            },
            [this] { return isInterruptionRequested(); }, std::nullopt, xfoil_session);
        if (isInterruptionRequested()) throw Cancelled("非線形6DOFのXFOIL事前解析を停止しました");
        emit completed(cases);
    } catch (const std::exception& e) {
        emit failed(QString::fromStdString(error_message(e)));
    } catch (...) {
        emit failed(QStringLiteral("非線形6DOFのXFOIL事前解析に失敗しました"));
    }
}

}  // namespace halvane::flight
