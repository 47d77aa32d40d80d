#include "wing/ui/lifting_line_workers.h"

#include <algorithm>
#include <exception>

#include "common/error_message.h"
#include "common/errors.h"
#include "wing/lifting_line_airframe.h"

namespace halvane::wing {

namespace {

constexpr int PROGRESS_SCALE = 1000;

template <class Body, class Fail>
void report_failures(Body&& body, Fail&& fail) {
    try {
        body();
    } catch (const std::exception& e) {
        fail(QString::fromStdString(error_message(e)));
    } catch (...) {
        fail(QStringLiteral("予期しないエラー"));
    }
}

}  // namespace

int linear_run_stations(int terms) { return std::max(180, 3 * terms); }

int xfoil_progress_value(int current, int total) {
    return static_cast<int>(800.0 * current / std::max(total, 1));
}

int iteration_progress_value(int current, int total) {
    return std::min(800 + static_cast<int>(199.0 * current / std::max(total, 1)), 999);
}

AnalysisThread::AnalysisThread(const aircraft::AircraftSpec& airframe_, double alpha_deg_, double speed_,
                               double rho_, int terms_, QObject* parent)
    : QThread(parent), airframe(airframe_), alpha_deg(alpha_deg_), speed(speed_), rho(rho_), terms(terms_) {
    qRegisterMetaType<WingLoadsPtr>();
}

void AnalysisThread::run() {
    report_failures(
        [&] {
            const WingGeometry geometry = linear_run_geometry(airframe);
            auto loads = std::make_shared<const WingLoads>(
                analyze_wing(geometry, alpha_deg, speed, rho, terms, terms, linear_run_stations(terms)));
            emit completed(loads);
        },
        [&](const QString& message) { emit failed(message); });
}

NonlinearAnalysisThread::NonlinearAnalysisThread(const aircraft::AircraftSpec& airframe_, double alpha_deg_,
                                                 double speed_, double rho_, double viscosity_, int terms_,
                                                 double alpha_start_, double alpha_end_, double alpha_step_,
                                                 QObject* parent)
    : QThread(parent),
      airframe(airframe_),
      alpha_deg(alpha_deg_),
      speed(speed_),
      rho(rho_),
      viscosity(viscosity_),
      terms(terms_),
      alpha_start(alpha_start_),
      alpha_end(alpha_end_),
      alpha_step(alpha_step_) {
    qRegisterMetaType<NonlinearLoadsPtr>();
}

void NonlinearAnalysisThread::run() {
    report_failures(
        [&] {
            const CancelFn stop = [this] { return isInterruptionRequested(); };
            std::vector<SectionCase> cases = section_cases(airframe, speed, viscosity);
            prepare_xfoil_polars(
                cases, speed, alpha_start, alpha_end, alpha_step,
                [this](int current, int total, const std::string& message) {
                    emit advanced(xfoil_progress_value(current, total), PROGRESS_SCALE,
                                  QString::fromStdString(message));
                },
                stop);
            if (stop()) throw Cancelled("XFOIL非線形解析を停止しました");
            NonlinearOptions options;
            options.terms = terms;
            options.quadrature = terms;
            options.progress = [this](int current, int total, const std::string& message) {
                emit advanced(iteration_progress_value(current, total), PROGRESS_SCALE,
                              QString::fromStdString(message));
            };
            options.is_cancelled = stop;
            auto loads = std::make_shared<const NonlinearLoads>(
                analyze_nonlinear(wing_geometry(airframe), airframe, cases, alpha_deg, speed, rho, options));
            emit completed(loads);
        },
        [&](const QString& message) { emit failed(message); });
}

}  // namespace halvane::wing
