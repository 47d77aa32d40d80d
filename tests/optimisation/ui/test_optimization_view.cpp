// The glide optimisation window: the worker's one signal per run, the dialog's per-method
// settings, paper-condition corrections, target masses, status lines and send buttons, and the
// path plot read back from its pixels.
#include <QCoreApplication>
#include <QImage>
#include <QSignalSpy>
#include <QSpinBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <limits>

#include <cmath>

#include <memory>
#include <semaphore>
#include <utility>

#include "common/language.h"
#include "common/ui/language_manager.h"
#include "common/number_text.h"
#include "common/ui/job_guard.h"
#include "common/ui/prompts.h"
#include "common/ui/qt_number_text.h"
#include "optimisation/glider.h"
#include "optimisation/scgra3.h"
#include "optimisation/ui/optimization_view.h"
#include "support/ui/event_wait.h"
#include "support/ui/image_checks.h"
#include "support/ui/optimization_dialog_access.h"
#include "support/ui/painted_texts.h"
#include "support/ui/scripted_prompts.h"
#include "support/ui/typing.h"

namespace halvane::optimisation {
namespace {
using testing::type_over;

struct RecordingPrompts : Prompts {
    void warn(QWidget*, const QString& title, const QString& text) override { warnings << title + "|" + text; }
    QStringList warnings;
};

aircraft::AircraftSpec glider() { return aircraft::preset_airframe(aircraft::AircraftKind::Glider); }
aircraft::AircraftSpec hpa() { return aircraft::preset_airframe(aircraft::AircraftKind::Hpa); }

OptimizationParams scgra_params() {
    return {{"method", "SCGRA2"}, {"span", 20.0}, {"chord", 1.0}, {"pilot_mass", 50.0}, {"airframe_mass", 30.0},
            {"guess_cl", 0.0},    {"N", 50},      {"max_iter", 5},  {"cd0", 0.015},      {"oswald", 1.0},
            {"cl_max", 1.5}};
}

struct Outcome {
    ResultPtr result;
    QString failure, stop;
    int emitted = 0;
};

Outcome run_here(OptimizationWorker& worker) {
    QSignalSpy finished(&worker, &OptimizationWorker::finished);
    QSignalSpy failed(&worker, &OptimizationWorker::failed);
    QSignalSpy stopped(&worker, &OptimizationWorker::stopped);
    worker.run();
    Outcome o;
    o.emitted = static_cast<int>(finished.count() + failed.count() + stopped.count());
    if (!finished.isEmpty()) o.result = finished.first().first().value<ResultPtr>();
    if (!failed.isEmpty()) o.failure = failed.first().first().toString();
    if (!stopped.isEmpty()) o.stop = stopped.first().first().toString();
    return o;
}

// Serves the events until a run's ended thread has deleted itself.
void expect_thread_deleted(const QPointer<QThread>& thread) {
    for (int i = 0; i < 20 && thread; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(thread.isNull());
}

// A short SCGRA2 run of the human-powered aircraft: span 20 m, chord 1 m, ten
// cycles over 20 intervals (the boundary-value problem's RK4 steps are stable
// from 20 intervals on this airframe).
void set_short_hpa_run(OptimizationDialog& d) {
    d.target->setCurrentIndex(1);
    d.span->setValue(20.0);
    d.chord->setValue(1.0);
    d.nodes->setValue(20);
    d.iterations->setValue(10);
}

// Holds the dialog's next run on its thread, before its worker takes a step, until release() (at
// the latest as it goes): a stop asked while the run is held is asked before its first step,
// however late a loaded machine lets the interface thread ask it.
class HeldRun {
public:
    explicit HeldRun(OptimizationDialog& d) {
        OptimizationDialogTestAccess::set_run_hold(d, [gate = _gate] { gate->acquire(); });
    }
    HeldRun(const HeldRun&) = delete;
    HeldRun& operator=(const HeldRun&) = delete;
    ~HeldRun() { release(); }
    void release() {
        if (!std::exchange(_released, true)) _gate->release();
    }

private:
    std::shared_ptr<std::binary_semaphore> _gate = std::make_shared<std::binary_semaphore>(0);
    bool _released = false;
};

// Waits until the dialog's run has ended and its thread has been deleted.
void finish_run(OptimizationDialog& d) {
    QThread* t = glide_optimisation_runs().first_running();
    if (t) t->wait();
    for (int i = 0; i < 50 && d.running(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(OptimizationWorker, OneSignalPerRun) {
    qRegisterMetaType<ResultPtr>();
    struct Row {
        OptimizationParams params;
        QString failure;
    };
    OptimizationParams missing = scgra_params();
    missing.remove("N");
    OptimizationParams too_high = scgra_params();
    too_high["guess_cl"] = 1.8;
    // A slender wing (AR 40) whose best-glide C_L lies past CLmax: the start, the equilibrium glide
    // at that C_L, is slower than the stall speed, and the run is refused by the wing's figures.
    OptimizationParams slender = scgra_params();
    slender["span"] = 30.0;
    slender["chord"] = 0.75;
    slender["cd0"] = 0.022;
    slender["oswald"] = 0.9;
    slender["cl_max"] = 1.45;
    const double k = 1.0 / (M_PI * 40.0 * 0.9), slender_trim = std::sqrt(0.022 / k), S = 30.0 * 0.75;
    const double gamma = std::atan((0.022 + k * slender_trim * slender_trim) / slender_trim);
    const double V0 = std::sqrt(2.0 * 80.0 * 9.81 * std::cos(gamma) / (1.225 * S * slender_trim));
    const double V_stall = std::sqrt(2.0 * 80.0 * 9.81 / (1.225 * S * 1.45));
    const double longest = 10.0 * 1.45 / (0.022 + k * 1.45 * 1.45);
    const QString slender_failure = QString::fromStdString(
        "InvalidValue: 最良滑空の C_L* = " + halvane::format_fixed(slender_trim, 3) +
        " が CLmax = 1.45 を超えるため、初期状態の釣り合い滑空 (V0 = " + halvane::format_fixed(V0, 2) +
        " m/s) は失速速度 " + halvane::format_fixed(V_stall, 2) +
        " m/s より遅く、飛べません。CLmax での定常滑空が最長です (" + halvane::format_fixed(longest, 1) +
        " m、高度 10 m から)");
    // A typed start C_L leaves from the same equilibrium.
    OptimizationParams slender_typed = slender;
    slender_typed["guess_cl"] = 1.2;
    const OptimizationParams paper = {{"method", "SCGRA3"}, {"paper_ar", 20.0}, {"paper_v0", 27.5},
                                      {"paper_ground_effect", false}, {"N", 10}, {"max_iter", 20}};
    for (const Row& r : {Row{missing, "InvalidValue: パラメータ 'N' がありません"},
                         Row{too_high, "InvalidValue: 初期 C_L = 1.8 は CLmax = 1.5 の範囲外です"},
                         Row{slender, slender_failure},
                         Row{slender_typed, slender_failure},
                         Row{paper, "InvalidValue: 論文の27.5 m/s条件はAR=22.5のみです"}}) {
        OptimizationWorker worker(r.params);
        const Outcome o = run_here(worker);
        EXPECT_EQ(o.emitted, 1);
        EXPECT_EQ(o.failure, r.failure);
    }
    // A stop before the first accepted cycle ends the run with its start, the guess's steady glide,
    // as the stopped path of iteration 0 (it ended with no path): no failure, no range claimed.
    OptimizationWorker stopped(scgra_params());
    stopped.stop();
    const Outcome s = run_here(stopped);
    EXPECT_EQ(s.emitted, 1);
    EXPECT_TRUE(s.failure.isEmpty()) << s.failure.toStdString();
    ASSERT_TRUE(s.result) << s.stop.toStdString();
    EXPECT_TRUE(s.result->stopped);
    EXPECT_FALSE(s.result->converged());
    EXPECT_EQ(s.result->iterations, 0);
    ASSERT_TRUE(s.result->guess);
    const scgra::PhysicalPath& guess = *s.result->guess;
    ASSERT_EQ(s.result->x.size(), static_cast<size_t>(guess.x.size()));
    ASSERT_EQ(s.result->h.size(), static_cast<size_t>(guess.h.size()));
    for (size_t i = 0; i < s.result->x.size(); ++i) {
        EXPECT_DOUBLE_EQ(s.result->x[i], guess.x[static_cast<Eigen::Index>(i)]);
        EXPECT_DOUBLE_EQ(s.result->h[i], guess.h[static_cast<Eigen::Index>(i)]);
    }
    EXPECT_DOUBLE_EQ(s.result->h.front(), 10.0);
    // Its constraint error is measured, not missing: the summary says whether the guess meets them.
    EXPECT_TRUE(std::isfinite(s.result->convergence.last_residual()));
    EXPECT_TRUE(result_summary(*s.result, "glider")
                    .startsWith(QStringLiteral("SCGRA2 グライダー最適化: 停止しました（未収束） — 反復 0 の経路を表示しています / 拘束条件")))
        << result_summary(*s.result, "glider").toStdString();

    // Any other method text runs SCGRA2; keys of other methods may be missing.
    OptimizationParams other = scgra_params();
    other["method"] = "whatever";
    OptimizationWorker worker(other);
    QSignalSpy progress(&worker, &OptimizationWorker::progress);
    const Outcome o = run_here(worker);
    ASSERT_EQ(o.emitted, 1);
    ASSERT_TRUE(o.result) << o.failure.toStdString();
    const OptimizationResult& r = *o.result;
    EXPECT_EQ(r.method, "SCGRA2");
    EXPECT_EQ(r.x.size(), 51u);
    EXPECT_EQ(r.CD.size(), 51u);
    EXPECT_TRUE(r.converged()) << r.convergence.message();
    ASSERT_TRUE(r.guess);
    EXPECT_NEAR(r.guess->range, r.ld_max * 10.0, 1e-9);
    EXPECT_DOUBLE_EQ(r.h0, 10.0);
    // The steady best glide bounds the range and is the optimum.
    EXPECT_NEAR(r.range, r.ld_max * 10.0, 1e-3 * r.range);
    EXPECT_LE(r.range, r.ld_max * 10.0 * (1.0 + 1e-6));
    EXPECT_LE(r.iterations, 5);
    // One progress report per accepted cycle, with the limit.
    ASSERT_EQ(progress.count(), r.iterations);
    if (r.iterations > 0) {
        EXPECT_EQ(progress.last().at(0).toInt(), r.iterations);
        EXPECT_EQ(progress.last().at(1).toInt(), 5);
    }
}

// A stop after the solver's first accepted iterate ends the run through finished with the path of
// the last accepted iterate, marked stopped (not converged, not failed), its status line saying so
// and whether that path meets the constraints; the stop is asked for on the progress signal of the
// iterate (SCGRA2 an accepted cycle, SCGRA3 and DCNLP an SLSQP iteration, whose next one is kept).
TEST(OptimizationWorker, AStopAfterAnAcceptedIterateKeepsItsPath) {
    qRegisterMetaType<ResultPtr>();
    struct Row {
        const char* method;
        int stop_at, iterations;
    };
    for (const Row row : {Row{"SCGRA2", 1, 1}, Row{"SCGRA2", 2, 2}, Row{"SCGRA3", 1, 2}, Row{"DCNLP", 1, 2}}) {
        SCOPED_TRACE(std::string(row.method) + " " + std::to_string(row.stop_at));
        OptimizationDialog d(glider, hpa, nullptr, row.method, flight::glider_spec());
        d.guess_cl->setValue(1.2);  // SCGRA2 from a constant-C_L glide, some cycles from its optimum
        OptimizationWorker worker(d.params());
        int reports = 0;
        QObject::connect(&worker, &OptimizationWorker::progress, [&](int iteration, int) {
            ++reports;
            if (iteration >= row.stop_at) worker.stop();
        });
        const Outcome o = run_here(worker);
        ASSERT_EQ(o.emitted, 1);
        ASSERT_TRUE(o.result) << o.failure.toStdString() << o.stop.toStdString();
        const OptimizationResult& r = *o.result;
        EXPECT_EQ(reports, row.stop_at);
        EXPECT_TRUE(r.stopped);
        EXPECT_FALSE(r.converged());
        EXPECT_EQ(r.iterations, row.iterations);
        EXPECT_EQ(r.x.size(), static_cast<size_t>(d.nodes->value()) + 1);
        EXPECT_DOUBLE_EQ(r.h.front(), r.h0);
        const QString text = result_summary(r, "glider");
        EXPECT_TRUE(text.startsWith(QString::fromLatin1(row.method) +
                                    QStringLiteral(" グライダー最適化: 停止しました（未収束） — 反復 ") +
                                    QString::number(row.iterations) + QStringLiteral(" の経路を表示しています / 拘束条件")))
            << text.toStdString();
        const bool met = r.convergence.last_residual() <= r.convergence.control().tolerance;
        EXPECT_TRUE(text.contains(met ? QStringLiteral("拘束条件は許容値内です") : QStringLiteral("拘束条件を満たしていません")))
            << text.toStdString();
        EXPECT_TRUE(text.endsWith(QStringLiteral(") — 飛行距離は表示しません"))) << text.toStdString();
        const std::string english = english_form(text.toStdString());
        EXPECT_TRUE(english.starts_with(std::string(row.method) +
                                        " Glider optimization: stopped (not converged) — showing the path of iteration "))
            << english;
        EXPECT_FALSE(contains_japanese(english)) << english;
    }
}

TEST(OptimizationWorker, CollocationOnTheModelledGlider) {
    const aircraft::AircraftSpec a = glider();
    const OptimizationParams p = {{"method", "DCNLP"}, {"N", 8}, {"max_iter", 2}, {"aircraft_label", "テスト機"},
                                  {"wing_area", a.wing_area()}, {"aspect_ratio", a.aspect_ratio()},
                                  {"mass_kg", 95.0}, {"cd0", 0.022}, {"oswald", 0.9}, {"cl_min", 0.15},
                                  {"cl_max", 1.45}, {"hold_final_gamma", false}};
    OptimizationWorker worker(p);
    QSignalSpy progress(&worker, &OptimizationWorker::progress);
    const Outcome o = run_here(worker);
    ASSERT_TRUE(o.result) << o.failure.toStdString();
    const OptimizationResult& r = *o.result;
    EXPECT_EQ(r.method, "DCNLP");
    // One progress report per solver iteration, with the limit.
    ASSERT_GT(r.iterations, 0);
    ASSERT_EQ(progress.count(), r.iterations);
    for (qsizetype i = 0; i < progress.count(); ++i) {
        EXPECT_EQ(progress.at(i).at(0).toInt(), i + 1);
        EXPECT_EQ(progress.at(i).at(1).toInt(), 2);
    }
    EXPECT_EQ(r.x.size(), 9u);
    EXPECT_EQ(*r.aircraft_label, "テスト機");
    EXPECT_EQ(r.summary->name, "DCNLP テスト機 高度10m");
    // Two iterations do not meet the defect bound: finished, not converged, and said so.
    EXPECT_FALSE(r.converged());
    EXPECT_FALSE(r.convergence.message().empty());
    const double k = 1.0 / (M_PI * a.aspect_ratio() * 0.9);
    // The reference's C_L is a minimiser's (to some 1e-5), its glide ratio
    // flat there to second order.
    EXPECT_NEAR(r.cl_star, std::sqrt(0.022 / k), 1e-4 * r.cl_star);
    EXPECT_NEAR(r.ld_max, 1.0 / (2.0 * std::sqrt(k * 0.022)), 1e-9 * r.ld_max);
    EXPECT_NEAR(r.gamma[3], r.summary->gamma_deg[3] * M_PI / 180.0, 1e-15);
}

// The theory line's best glide is the one the polar reaches: where the free
// optimum √(CD0/k) lies above C_L,max, the glider's best is at C_L,max
// (it read 1/(2√(k·CD0)) there, a glide no C_L of the polar gives).
TEST(OptimizationWorker, CollocationsBestGlideStaysWithinThePolar) {
    const aircraft::AircraftSpec a = glider();
    const double k = 1.0 / (M_PI * a.aspect_ratio() * 0.9), cd0 = 0.022;
    const double cl_max = 0.5 * std::sqrt(cd0 / k);
    const OptimizationParams p = {{"method", "DCNLP"}, {"N", 8}, {"max_iter", 2}, {"aircraft_label", "テスト機"},
                                  {"wing_area", a.wing_area()}, {"aspect_ratio", a.aspect_ratio()},
                                  {"mass_kg", 95.0}, {"cd0", cd0}, {"oswald", 0.9}, {"cl_min", 0.1 * cl_max},
                                  {"cl_max", cl_max}, {"hold_final_gamma", false}};
    OptimizationWorker worker(p);
    const Outcome o = run_here(worker);
    ASSERT_TRUE(o.result) << o.failure.toStdString();
    EXPECT_NEAR(o.result->cl_star, cl_max, 1e-4 * cl_max);
    EXPECT_NEAR(o.result->ld_max, cl_max / (cd0 + k * cl_max * cl_max), 1e-6 * o.result->ld_max);
}

// A flight spec without zero-lift drag whose C_L,min is 0 (an airframe's stored figures allow
// both) has its best glide at no lift: a start at some 1.2e5 m/s, past the collocation's speed
// bound. The run fails with that cause; it ended "not converged" on NLopt's own words
// ("bug: more than iter SQP iterations") after three iterations.
TEST(OptimizationWorker, CollocationFromBeyondItsSpeedBoundIsRefused) {
    const aircraft::AircraftSpec a = glider();
    const OptimizationParams p = {{"method", "DCNLP"}, {"N", 24}, {"max_iter", 180}, {"aircraft_label", "テスト機"},
                                  {"wing_area", a.wing_area()}, {"aspect_ratio", a.aspect_ratio()},
                                  {"mass_kg", 95.0}, {"cd0", 0.0}, {"oswald", 0.9}, {"cl_min", 0.0},
                                  {"cl_max", 1.45}, {"hold_final_gamma", false}};
    OptimizationWorker worker(p);
    const Outcome o = run_here(worker);
    EXPECT_EQ(o.emitted, 1);
    ASSERT_FALSE(o.result) << o.result->convergence.message();
    EXPECT_TRUE(o.failure.startsWith(QStringLiteral("InvalidValue: 初速 "))) << o.failure.toStdString();
    EXPECT_TRUE(o.failure.endsWith(QStringLiteral(" m/s が速度の上限 80 m/s を超えているため、解ける経路がありません")))
        << o.failure.toStdString();
}

// SCGRA2 and DCNLP fly one modelled glider: the same polar, so the same (L/D)max and C_L*.
TEST(OptimizationDialog, OneModelledGliderForBothMethods) {
    qRegisterMetaType<ResultPtr>();
    // Opened on either aircraft, both methods fly that one.
    for (const char* kind : {"glider", "hpa"}) {
        SCOPED_TRACE(kind);
        OptimizationDialog d(glider, hpa, nullptr, "SCGRA2", flight::glider_spec(), kind);
        std::vector<ResultPtr> results;
        for (const char* method : {"SCGRA2", "DCNLP"}) {
            d.method->setCurrentText(method);
            d.nodes->setValue(8);
            d.iterations->setValue(10);
            OptimizationWorker worker(d.params());
            const Outcome o = run_here(worker);
            ASSERT_TRUE(o.result) << method << ": " << o.failure.toStdString();
            results.push_back(o.result);
        }
        // The chord field keeps four decimals of the airframe's mean chord.
        EXPECT_NEAR(results[0]->ld_max, results[1]->ld_max, 1e-3 * results[1]->ld_max);
        EXPECT_NEAR(results[0]->cl_star, results[1]->cl_star, 1e-3 * results[1]->cl_star);
    }
}

// Each aircraft flies its own polar under both methods: the glider its flight
// spec's, the human-powered aircraft its airframe's flight data (CD0 0.016,
// e 0.92, C_Lmax 1.55, 110 kg). The human-powered aircraft flew the glider's
// CD0 0.022, e 0.9 and C_Lmax 1.45: (L/D)max 31.1 in place of 36.9, C_L* 1.37
// in place of 1.18, V* 6.96 in place of 7.49 m/s on its own wing. The
// references are the closed forms of the parabolic polar, k = 1/(πAe):
// C_L* = √(CD0/k), (L/D)max = 1/(2√(CD0·k)), V* = √(2W/(ρS·C_L*)).
TEST(OptimizationDialog, EachAircraftFliesItsOwnPolar) {
    qRegisterMetaType<ResultPtr>();
    struct Row {
        const char* kind;
        aircraft::AircraftSpec airframe;
        double mass_kg, cd0, oswald, cl_min, cl_max;
    };
    const flight::GliderSpec g = flight::glider_spec();
    const aircraft::AircraftSpec h = hpa();
    for (const Row& row : {Row{"glider", glider(), g.mass_kg, g.cd0, g.oswald, g.cl_min, g.cl_max},
                           Row{"hpa", h, h.flight_mass_kg, h.flight_cd0, h.flight_oswald, h.flight_cl_min, h.flight_cl_max}}) {
        SCOPED_TRACE(row.kind);
        OptimizationDialog d(glider, hpa, nullptr, "SCGRA2", g, row.kind);
        // The form's masses and the initial-C_L box are the aircraft's own.
        EXPECT_NEAR(d.pilot_mass->value() + d.airframe_mass->value(), row.mass_kg, 1e-9);
        EXPECT_DOUBLE_EQ(d.guess_cl->maximum(), row.cl_max);
        EXPECT_TRUE(d.result_label->text().endsWith(QStringLiteral("CD0 ") + fixed_text(row.cd0, 3) +
                                                    QStringLiteral(" / e ") + fixed_text(row.oswald, 2) +
                                                    QStringLiteral(" / CLmax ") + fixed_text(row.cl_max, 2)))
            << d.result_label->text().toStdString();
        // The line follows a change of target: the glider's CD0 under it.
        d.target->setCurrentIndex(1 - d.target->currentIndex());
        EXPECT_TRUE(d.result_label->text().endsWith(QStringLiteral("CD0 ") +
                                                    fixed_text(d.target->currentIndex() == 0 ? g.cd0 : h.flight_cd0, 3) +
                                                    QStringLiteral(" / e ") +
                                                    fixed_text(d.target->currentIndex() == 0 ? g.oswald : h.flight_oswald, 2) +
                                                    QStringLiteral(" / CLmax ") +
                                                    fixed_text(d.target->currentIndex() == 0 ? g.cl_max : h.flight_cl_max, 2)))
            << d.result_label->text().toStdString();
        d.target->setCurrentIndex(1 - d.target->currentIndex());
        const double k = 1.0 / (M_PI * row.airframe.aspect_ratio() * row.oswald);
        const double cl_star = std::min(std::sqrt(row.cd0 / k), row.cl_max);
        const double ld_max = cl_star / (row.cd0 + k * cl_star * cl_star);
        const double speed = std::sqrt(2.0 * row.mass_kg * 9.80665 / (1.225 * row.airframe.wing_area() * cl_star));
        for (const char* method : {"SCGRA2", "DCNLP"}) {
            SCOPED_TRACE(method);
            d.method->setCurrentText(method);
            if (std::string(method) == "DCNLP") {
                // The collocation's line names the polar it flies, its C_L range included.
                const QString line = d.result_label->text();
                EXPECT_TRUE(line.startsWith(QStringLiteral("DCNLP: "))) << line.toStdString();
                EXPECT_TRUE(line.endsWith(QStringLiteral(" / 高度10 m / 無風 / 極曲線 CD0 ") + fixed_text(row.cd0, 3) +
                                          QStringLiteral(" / e ") + fixed_text(row.oswald, 2) +
                                          QStringLiteral(" / CLmin ") + fixed_text(row.cl_min, 2) +
                                          QStringLiteral(" / CLmax ") + fixed_text(row.cl_max, 2)))
                    << line.toStdString();
                const std::string english = english_form(line.toStdString());
                EXPECT_TRUE(english.ends_with(" / altitude 10 m / no wind / drag polar CD0 " +
                                              fixed_text(row.cd0, 3).toStdString() + " / e " +
                                              fixed_text(row.oswald, 2).toStdString() + " / CLmin " +
                                              fixed_text(row.cl_min, 2).toStdString() + " / CLmax " +
                                              fixed_text(row.cl_max, 2).toStdString()))
                    << english;
                EXPECT_FALSE(contains_japanese(english)) << english;
            }
            d.nodes->setValue(8);
            d.iterations->setValue(10);
            const OptimizationParams p = d.params();
            EXPECT_DOUBLE_EQ(p.value("cd0").toDouble(), row.cd0);
            EXPECT_DOUBLE_EQ(p.value("oswald").toDouble(), row.oswald);
            EXPECT_DOUBLE_EQ(p.value("cl_min").toDouble(), row.cl_min);
            EXPECT_DOUBLE_EQ(p.value("cl_max").toDouble(), row.cl_max);
            EXPECT_NEAR(p.value("mass_kg").toDouble(), row.mass_kg, 1e-9);
            OptimizationWorker worker(p);
            const Outcome o = run_here(worker);
            ASSERT_TRUE(o.result) << o.failure.toStdString();
            // The chord field keeps four decimals of the mean chord SCGRA2 flies.
            EXPECT_NEAR(o.result->ld_max, ld_max, 1e-3 * ld_max);
            EXPECT_NEAR(o.result->cl_star, cl_star, 1e-3 * cl_star);
            if (std::string(method) == "DCNLP") {
                ASSERT_TRUE(o.result->reference_glide);
                EXPECT_NEAR(o.result->reference_glide->V, speed, 1e-4 * speed);
            }
        }
    }
}

TEST(OptimizationDialog, MethodsTargetsAndPaperConditions) {
    OptimizationDialog dcnlp(glider, hpa, nullptr, "DCNLP", flight::glider_spec());
    EXPECT_EQ(dcnlp.method->currentText(), "DCNLP");
    EXPECT_EQ(dcnlp.target->currentIndex(), 0);
    EXPECT_FALSE(dcnlp.target->isEnabled());
    EXPECT_EQ(dcnlp.nodes->value(), 24);
    EXPECT_EQ(dcnlp.iterations->value(), 180);
    EXPECT_TRUE(dcnlp.result_label->text().startsWith("DCNLP: グライダーモデリング「"));
    EXPECT_EQ(OptimizationDialog(glider, hpa, nullptr, "other").method->currentText(), "SCGRA2");

    OptimizationDialog d(glider, hpa, nullptr, "SCGRA2", flight::glider_spec());
    EXPECT_EXACT(d.pilot_mass->value(), 50.0);
    EXPECT_EXACT(d.airframe_mass->value(), 45.0);
    d.target->setCurrentIndex(1);
    EXPECT_EXACT(d.pilot_mass->value(), 55.0);
    EXPECT_EXACT(d.airframe_mass->value(), 55.0);
    EXPECT_NEAR(d.span->value(), hpa().span_m, 0.005);
    struct Row {
        const char* method;
        int nodes, iterations;
    };
    for (const Row r : {Row{"SCGRA3", scgra3::DEFAULT_SEGMENTS, scgra3::DEFAULT_ITERATIONS}, Row{"SCGRA2", 50, 80}, Row{"DCNLP", 24, 180},
                        Row{"SCGRA2", 50, 80}}) {
        d.nodes->setValue(77);
        d.method->setCurrentText(r.method);
        EXPECT_EQ(d.nodes->value(), r.nodes) << r.method;
        EXPECT_EQ(d.iterations->value(), r.iterations) << r.method;
        EXPECT_EQ(d.paper_ar->isHidden(), std::string(r.method) != "SCGRA3");
        EXPECT_EQ(d.hold_final_gamma->isHidden(), std::string(r.method) != "DCNLP");
    }
    // The initial-C_L box ends at the modelled glider's C_Lmax, which SCGRA2 flies.
    EXPECT_DOUBLE_EQ(d.guess_cl->maximum(), flight::glider_spec().cl_max);
    // SCGRA3 put the target back on the glider with its defaults.
    EXPECT_EQ(d.target->currentIndex(), 0);
    EXPECT_TRUE(d.target->isEnabled());
    EXPECT_EXACT(d.pilot_mass->value(), 50.0);

    flight::GliderSpec light = flight::glider_spec();
    light.mass_kg = 40.0;
    EXPECT_EXACT(OptimizationDialog(glider, hpa, nullptr, "SCGRA2", light).airframe_mass->value(), 1.0);

    d.paper_ar->setCurrentText("20.0");
    d.paper_v0->setCurrentText("27.5");
    EXPECT_EQ(d.paper_ar->currentText(), "22.5");
    d.paper_ar->setCurrentText("25.0");
    EXPECT_EQ(d.paper_v0->currentText(), "25.0");
    d.paper_v0->setCurrentText("27.5");
    EXPECT_EQ(d.paper_ar->currentText(), "22.5");
    d.paper_ar->setCurrentText("22.5");
    EXPECT_EQ(d.paper_v0->currentText(), "27.5");

    const OptimizationParams p = d.params();
    EXPECT_EQ(p.size(), 20);
    EXPECT_EXACT(p["mass_kg"].toDouble(), 95.0);
    EXPECT_EXACT(p["paper_v0"].toDouble(), 27.5);
    EXPECT_EQ(p["aircraft_label"].toString().toStdString(), glider().label);
    EXPECT_EXACT(OptimizationDialog(glider, hpa).params()["mass_kg"].toDouble(), 50.0 + 45.0);
}

// Opened on the human-powered aircraft (from its modelling or flight mode),
// SCGRA2 starts with it as its target and DCNLP flies it, at the 110 kg of its
// target defaults (the glider's flight spec is 95 kg); it opened on the glider
// whatever the mode. Opened on the glider, or on anything else, all is as
// before; the paper model is the paper's glider either way.
TEST(OptimizationDialog, OpensOnTheAircraftItIsOpenedFor) {
    struct Row {
        const char* kind;
        const char* method;
        int target;
        const char* status;
    };
    for (const Row& r : {Row{"hpa", "SCGRA2", 1, "SCGRA2: "}, Row{"hpa", "DCNLP", 1, "DCNLP: 人力飛行機モデリング「"},
                         Row{"hpa", "SCGRA3", 0, "SCGRA3: "}, Row{"glider", "SCGRA2", 0, "SCGRA2: "},
                         Row{"glider", "DCNLP", 0, "DCNLP: グライダーモデリング「"}, Row{"other", "DCNLP", 0, "DCNLP: グライダーモデリング「"}}) {
        SCOPED_TRACE(std::string(r.kind) + " " + r.method);
        OptimizationDialog d(glider, hpa, nullptr, r.method, flight::glider_spec(), r.kind);
        EXPECT_EQ(d.target->currentIndex(), r.target);
        EXPECT_EQ(d.target->isEnabled(), std::string(r.method) == "SCGRA2");
        EXPECT_TRUE(d.result_label->text().startsWith(QString::fromUtf8(r.status))) << d.result_label->text().toStdString();
        EXPECT_FALSE(contains_japanese(english_form(r.status))) << english_form(r.status);
        const aircraft::AircraftSpec a = r.target == 1 ? hpa() : glider();
        EXPECT_NEAR(d.span->value(), a.span_m, 0.005);
        EXPECT_EXACT(d.pilot_mass->value(), r.target == 1 ? 55.0 : 50.0);
        if (std::string(r.method) != "DCNLP") continue;
        const OptimizationParams p = d.params();
        EXPECT_EQ(p.value("aircraft_label").toString().toStdString(), a.label);
        EXPECT_DOUBLE_EQ(p.value("wing_area").toDouble(), a.wing_area());
        EXPECT_DOUBLE_EQ(p.value("aspect_ratio").toDouble(), a.aspect_ratio());
        EXPECT_EXACT(p.value("mass_kg").toDouble(), r.target == 1 ? 110.0 : flight::glider_spec().mass_kg);
    }
}

TEST(OptimizationDialog, SummaryLine) {
    OptimizationResult r;
    r.method = "SCGRA3";
    r.range = 1013.428;
    r.ld_max = 28.837442;
    r.h0 = 20.0;
    r.tf = 40.1;
    r.iterations = 300;
    r.paper = PaperExtras{};
    r.paper->paper_range = 1011.428;
    r.paper->paper_error = 2.0;
    // Not converged: the record's message in place of the range, the time and the paper's difference.
    r.convergence = ConvergenceRecord(SolverControl{300, 1e-5});
    r.convergence.add(1e-3);
    const QString failed = result_summary(r, "glider");
    EXPECT_TRUE(failed.startsWith("SCGRA3 グライダー最適化: 収束しませんでした (反復 1 回")) << failed.toStdString();
    EXPECT_TRUE(failed.endsWith(" / 反復 300 — 飛行距離は表示しません"));
    for (const char* claim : {"1013", "論文表", "飛行時間"}) EXPECT_FALSE(failed.contains(claim)) << claim;
    r.convergence.add(std::nan(""));
    EXPECT_TRUE(result_summary(r, "glider").startsWith("SCGRA3 グライダー最適化: 発散しました"));

    r.convergence = ConvergenceRecord(SolverControl{300, 1e-5});
    r.convergence.add(1e-7);
    EXPECT_EQ(result_summary(r, "glider"), "SCGRA3 グライダー最適化: 収束 / 飛行距離 1013.43 m / 理論基準 576.75 m / "
                                           "飛行時間 40.10 s / 反復 300 / 論文表 1011.43 m (差 +2.00 m)");
    r.paper->paper_error = -3.456;
    EXPECT_TRUE(result_summary(r, "glider").endsWith("(差 -3.46 m)"));
    r.paper.reset();
    r.ground_touch_x = 223.4;
    EXPECT_TRUE(result_summary(r, "glider").endsWith(" / ⚠ x = 223 m で地面に触れて再上昇しています（途中接地）"));
    r.ground_touch_x.reset();
    r.summary = vizizi::GlideSummary{};
    r.summary->gamma_end_deg = -25.34;
    EXPECT_TRUE(result_summary(r, "glider").endsWith(" / 終端経路角 -25.3°"));

    // Stopped: the iterate's path, within the constraints' tolerance or not, and no range.
    r.stopped = true;
    r.iterations = 12;
    for (const auto& [error, words] : {std::pair{3e-6, "拘束条件は許容値内です (誤差 3.0e-06、許容値 1e-05)"},
                                       std::pair{2.5e-3, "拘束条件を満たしていません (誤差 2.5e-03、許容値 1e-05)"},
                                       std::pair{std::nan(""), "拘束条件を満たしていません (誤差 —、許容値 1e-05)"}}) {
        r.convergence = ConvergenceRecord(SolverControl{300, 1e-5});
        r.convergence.add(error);
        r.convergence.mark_not_converged("停止しました");
        EXPECT_EQ(result_summary(r, "glider"),
                  QStringLiteral("SCGRA3 グライダー最適化: 停止しました（未収束） — 反復 12 の経路を表示しています / ") +
                      QString::fromUtf8(words) + QStringLiteral(" — 飛行距離は表示しません"));
    }
    EXPECT_EQ(english_form(result_summary(r, "glider").toStdString()),
              "SCGRA3 Glider optimization: stopped (not converged) — showing the path of iteration 12 / the "
              "constraints are not met (error —, tolerance 1e-05) — no range is shown");
}

// The figure beside the range is the best steady glide from the start height, h·(L/D)max, not a
// bound. At the window's defaults the collocation's optimum, its final path angle free, pulls up
// and ends in a dive: landing with downward momentum, it needs less lift over the flight than the
// steady glide, which carries the weight all the way, and so less induced drag (215.8 m against
// 212.9 m; 215.9 m on 96 segments). It gains no energy for it: h + V²/2g falls at every node and
// the path lands at its start speed. In English the figure read "theoretical", as if no path could
// fly further.
TEST(OptimizationDialog, CollocationAtTheDefaultsOutfliesTheBestSteadyGlideItNames) {
    const OptimizationDialog d(glider, hpa, nullptr, "DCNLP", flight::glider_spec());
    OptimizationWorker worker(d.params());
    const Outcome o = run_here(worker);
    ASSERT_TRUE(o.result) << o.failure.toStdString();
    const OptimizationResult& r = *o.result;
    ASSERT_TRUE(r.converged()) << r.convergence.message();
    const double steady = r.ld_max * r.h0;
    EXPECT_GT(r.range, steady);
    const size_t last = r.h.size() - 1;
    ASSERT_GT(last, 0u);
    const auto energy = [&](size_t i) { return r.h[i] + r.V[i] * r.V[i] / (2.0 * 9.80665); };
    for (size_t i = 1; i <= last; ++i) EXPECT_LT(energy(i), energy(i - 1)) << "node " << i;
    EXPECT_NEAR(r.h[last], 0.0, 1e-6);
    EXPECT_NEAR(r.V[last], r.V[0], 1e-6);

    const QString line = result_summary(r, "glider");
    const QString steady_text = fixed_text(steady, 2);
    EXPECT_TRUE(line.contains(QStringLiteral(" m / 理論基準 ") + steady_text + QStringLiteral(" m / ")))
        << line.toStdString();
    const std::string english = english_form(line.toStdString());
    EXPECT_NE(english.find(" m / best steady glide " + steady_text.toStdString() + " m / "), std::string::npos)
        << english;
}

// The status line names the aircraft kind in the language on show, never the kind's key.
TEST(OptimizationDialog, SummaryLineNamesTheKindInEitherLanguage) {
    OptimizationResult r;
    r.method = "DCNLP";
    r.convergence = ConvergenceRecord(SolverControl{10, 1e-5});
    r.convergence.add(1e-7);
    const struct {
        const char *kind, *japanese, *english;
    } rows[] = {{"glider", "DCNLP グライダー最適化: 収束 / ", "DCNLP Glider optimization: "},
                {"hpa", "DCNLP 人力プロペラ機最適化: 収束 / ", "DCNLP Human-Powered Aircraft optimization: "}};
    for (const auto& row : rows) {
        const QString text = result_summary(r, row.kind);
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(row.japanese))) << text.toStdString();
        const std::string english = english_form(text.toStdString());
        EXPECT_TRUE(english.starts_with(row.english)) << english;
        EXPECT_FALSE(contains_japanese(english)) << english;
    }
}

// The form's labels read in English in sentence case, as the settings forms
// of the other windows do ("Launch height", "Wing mass"): they read "Pilot
// Mass", "Mean Chord", "Number of Nodes" beside "Maximum iterations". Only a
// first word, a symbol or an abbreviation ("C_L", "AR") starts with a capital.
TEST(OptimizationDialog, FormLabelsReadInSentenceCaseInEnglish) {
    for (const char* method : {"SCGRA2", "SCGRA3", "DCNLP"}) {
        OptimizationDialog d(glider, hpa, nullptr, method, flight::glider_spec());
        const QList<QLabel*> labels = d.settings_box->findChildren<QLabel*>();
        ASSERT_EQ(labels.size(), 11) << method;  // the rows of the two check boxes have none
        set_current_language(LANG_EN);
        for (const QLabel* label : labels) {
            const QString english = halvane::tr(label->text());
            const QStringList words = english.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            for (qsizetype i = 1; i < words.size(); ++i) {
                const QString& w = words[i];
                const bool title_case = w.size() > 1 && w[0].isUpper() && w[1].isLower();
                EXPECT_FALSE(title_case) << method << ": " << english.toStdString();
            }
        }
        set_current_language(LANG_JA);
    }
}

// A run on a number typed and not entered: "2,0" nodes were read as 20, an
// emptied span optimised the span shown before. Each is told and nothing
// runs; the numbers typed again, not entered, are the ones run.
TEST(OptimizationDialog, ARunOnANumberABoxCannotReadIsToldNotRun) {
    qRegisterMetaType<ResultPtr>();
    RecordingPrompts prompts;
    OptimizationDialog d(glider, hpa, nullptr, "SCGRA2", flight::glider_spec());
    d.prompts = &prompts;
    set_short_hpa_run(d);
    type_over(d.nodes, QStringLiteral("2,0"));
    d.run_button->click();
    ASSERT_EQ(prompts.warnings.size(), 1);
    EXPECT_TRUE(prompts.warnings[0].startsWith(QStringLiteral("入力した数値を読めません|「")) &&
                prompts.warnings[0].contains(QStringLiteral("2,0")))
        << prompts.warnings[0].toStdString();
    EXPECT_FALSE(d.running());
    type_over(d.nodes, QStringLiteral("20"));
    type_over(d.span, QString());
    d.run_button->click();
    ASSERT_EQ(prompts.warnings.size(), 2);
    EXPECT_TRUE(prompts.warnings[1].startsWith(QStringLiteral("入力した数値を読めません|数値が入力されていません。")))
        << prompts.warnings[1].toStdString();
    EXPECT_FALSE(d.running());
    type_over(d.span, QStringLiteral("21"));
    d.run_button->click();
    EXPECT_TRUE(d.running());
    finish_run(d);
    EXPECT_EQ(prompts.warnings.size(), 2) << prompts.warnings.join(QStringLiteral("\n")).toStdString();
    EXPECT_NEAR(d.span->value(), 21.0, 1e-12);
    EXPECT_EQ(d.nodes->value(), 20);
}

TEST(OptimizationDialog, RunsSendsAndFails) {
    qRegisterMetaType<ResultPtr>();
    RecordingPrompts prompts;
    OptimizationDialog d(glider, hpa, nullptr, "SCGRA2", flight::glider_spec());
    d.prompts = &prompts;
    QSignalSpy sent(&d, &OptimizationDialog::path_ready);
    set_short_hpa_run(d);
    d.start();
    EXPECT_TRUE(d.running());
    EXPECT_FALSE(d.run_button->isEnabled());
    EXPECT_TRUE(d.stop_button->isEnabled());
    finish_run(d);
    ASSERT_FALSE(d.running());
    ASSERT_EQ(d.latest().count("hpa"), 1u);
    EXPECT_TRUE(d.result_label->text().startsWith("SCGRA2 人力プロペラ機最適化: "));
    EXPECT_FALSE(d.show_glider->isEnabled());
    EXPECT_TRUE(d.show_hpa->isEnabled());
    EXPECT_TRUE(d.run_button->isEnabled());
    d.show_hpa->click();
    d.show_hpa->click();
    EXPECT_EQ(sent.count(), 2);
    EXPECT_TRUE(d.result_label->text().endsWith(QString(QChar(0x3000)) + "3D画面へ反映しました" + QChar(0x3000) +
                                                "3D画面へ反映しました"));

    // A run stopped before its first accepted cycle draws its start, the guess's glide, as the
    // path of the iterate at the stop, iteration 0 (it kept the run before's plot and said this
    // one had no path), is said to be stopped (no failure box), keeps the converged result of the
    // run before for the 3D view, and offers neither send button.
    const ResultPtr shown = d.plot->result;
    d.guess_cl->setValue(1.4);
    d.nodes->setValue(50);
    HeldRun held(d);
    d.start();
    d.stop();
    held.release();
    finish_run(d);
    EXPECT_TRUE(prompts.warnings.isEmpty()) << prompts.warnings.join('\n').toStdString();
    ASSERT_TRUE(d.plot->result);
    EXPECT_NE(d.plot->result, shown);
    EXPECT_TRUE(d.plot->result->stopped);
    EXPECT_EQ(d.plot->result->iterations, 0);
    EXPECT_EQ(d.plot->result->x.size(), 51u);
    EXPECT_TRUE(d.result_label->text().startsWith(
        QStringLiteral("SCGRA2 人力プロペラ機最適化: 停止しました（未収束） — 反復 0 の経路を表示しています / 拘束条件")))
        << d.result_label->text().toStdString();
    EXPECT_TRUE(english_form(d.result_label->text().toStdString()).find("stopped (not converged) — showing the path of iteration 0") !=
                std::string::npos)
        << english_form(d.result_label->text().toStdString());
    EXPECT_FALSE(d.show_glider->isEnabled());
    EXPECT_FALSE(d.show_hpa->isEnabled());
    EXPECT_EQ(d.latest().count("hpa"), 1u);
    EXPECT_EQ(d.latest().at("hpa"), shown);
}

// A collocation run (SCGRA3, DCNLP) stopped before SLSQP's first accepted step draws its start,
// the initial guess the collocation is built from, as the path of the iterate at the stop,
// iteration 0 (it said this run had no path), as a run of SCGRA2 stopped before its first cycle
// does: no failure box, whether the guess meets the constraints (DCNLP's trimmed steady glide
// does, SCGRA3's straight-line trial does not), no range, not kept for the 3D view, neither send
// button.
TEST(OptimizationDialog, ACollocationStoppedBeforeItsFirstStepDrawsItsStart) {
    qRegisterMetaType<ResultPtr>();
    struct Row {
        const char* method;
        bool guess_meets_the_constraints;
    };
    for (const Row row : {Row{"SCGRA3", false}, Row{"DCNLP", true}}) {
        SCOPED_TRACE(row.method);
        RecordingPrompts prompts;
        OptimizationDialog d(glider, hpa, nullptr, row.method, flight::glider_spec());
        d.prompts = &prompts;
        HeldRun held(d);
        d.start();
        d.stop();
        held.release();
        ASSERT_TRUE(testing::eventually([&] { return !d.running(); })) << d.result_label->text().toStdString();
        EXPECT_TRUE(prompts.warnings.isEmpty()) << prompts.warnings.join('\n').toStdString();
        ASSERT_TRUE(d.plot->result) << d.result_label->text().toStdString();
        const OptimizationResult& r = *d.plot->result;
        EXPECT_TRUE(r.stopped);
        EXPECT_FALSE(r.converged());
        EXPECT_EQ(r.iterations, 0);
        EXPECT_EQ(r.x.size(), static_cast<size_t>(d.nodes->value()) + 1);
        EXPECT_DOUBLE_EQ(r.h.front(), r.h0);
        EXPECT_NEAR(r.h.back(), 0.0, 1e-9);
        const QString text = d.result_label->text();
        EXPECT_TRUE(text.startsWith(QString::fromLatin1(row.method) +
                                    QStringLiteral(" グライダー最適化: 停止しました（未収束） — 反復 0 の経路を表示しています / ") +
                                    (row.guess_meets_the_constraints ? QStringLiteral("拘束条件は許容値内です (誤差 ")
                                                                     : QStringLiteral("拘束条件を満たしていません (誤差 "))))
            << text.toStdString();
        EXPECT_TRUE(text.endsWith(QStringLiteral(") — 飛行距離は表示しません"))) << text.toStdString();
        EXPECT_TRUE(english_form(text.toStdString())
                        .starts_with(std::string(row.method) +
                                     " Glider optimization: stopped (not converged) — showing the path of iteration 0 / "))
            << english_form(text.toStdString());
        // Drawn, and titled the path of the iterate at the stop.
        d.plot->resize(620, 360);
        EXPECT_GT(halvane::testing::colour_hits(d.plot->grab().toImage().convertToFormat(QImage::Format_RGB32),
                                                QColor(QStringLiteral("#df2b2b")))
                      .count,
                  0);
        QStringList painted;
        for (const auto& t : halvane::testing::painted_texts(d.plot)) painted << t.text;
        EXPECT_TRUE(painted.join(QString()).contains(QStringLiteral("停止時の反復の経路（未収束）")))
            << painted.join('|').toStdString();
        EXPECT_TRUE(d.latest().empty());
        EXPECT_FALSE(d.show_glider->isEnabled());
        EXPECT_FALSE(d.show_hpa->isEnabled());
    }
}

// The iteration a running dialog's status line shows ("… 反復 i/limit"), or −1.
int shown_iteration(const OptimizationDialog& d) {
    const QString text = d.result_label->text();
    const qsizetype at = text.lastIndexOf(QStringLiteral("反復 "));
    if (!d.running() || at < 0) return -1;
    bool ok = false;
    const int i = text.mid(at + 3).section(QLatin1Char('/'), 0, 0).toInt(&ok);
    return ok ? i : -1;
}

TEST(OptimizationDialog, PaperRunShowsItsIterationsAndStops) {
    // A long run (the largest segment count) shows its iterations as they pass and ends
    // through the stop button between two of them.
    qRegisterMetaType<ResultPtr>();
    RecordingPrompts prompts;
    OptimizationDialog d(glider, hpa, nullptr, "SCGRA3");
    d.prompts = &prompts;
    d.nodes->setValue(d.nodes->maximum());
    d.iterations->setValue(d.iterations->maximum());
    d.start();
    ASSERT_TRUE(testing::eventually([&] { return shown_iteration(d) >= 1; })) << d.result_label->text().toStdString();
    const int first = shown_iteration(d);
    EXPECT_TRUE(d.result_label->text().endsWith(QLatin1Char('/') + QString::number(d.iterations->maximum())));
    ASSERT_TRUE(testing::eventually([&] { return shown_iteration(d) > first; })) << d.result_label->text().toStdString();
    d.stop_button->click();
    ASSERT_TRUE(testing::eventually([&] { return !d.running(); }));
    EXPECT_TRUE(prompts.warnings.isEmpty()) << prompts.warnings.join('\n').toStdString();
    // The path of the iterate it stopped at is drawn and said to be that, not an optimum: it is not
    // kept as the aircraft's result, and neither send button offers it.
    ASSERT_TRUE(d.plot->result);
    EXPECT_TRUE(d.plot->result->stopped);
    EXPECT_EQ(d.plot->result->x.size(), static_cast<size_t>(d.nodes->maximum()) + 1);
    EXPECT_GT(d.plot->result->iterations, first);
    EXPECT_TRUE(d.result_label->text().startsWith(QStringLiteral("SCGRA3 グライダー最適化: 停止しました（未収束） — 反復 ") +
                                                  QString::number(d.plot->result->iterations) +
                                                  QStringLiteral(" の経路を表示しています / 拘束条件")))
        << d.result_label->text().toStdString();
    EXPECT_TRUE(english_form(d.result_label->text().toStdString())
                    .starts_with("SCGRA3 Glider optimization: stopped (not converged) — showing the path of iteration "))
        << english_form(d.result_label->text().toStdString());
    EXPECT_TRUE(d.latest().empty());
    EXPECT_FALSE(d.show_glider->isEnabled());
    EXPECT_FALSE(d.show_hpa->isEnabled());
}

// While a run ends after Stop, the status line names the method that runs, in either language.
TEST(OptimizationDialog, StoppingNamesTheRunningMethod) {
    qRegisterMetaType<ResultPtr>();
    for (const char* m : {"SCGRA2", "SCGRA3", "DCNLP"}) {
        RecordingPrompts prompts;
        OptimizationDialog d(glider, hpa, nullptr, m, flight::glider_spec());
        d.prompts = &prompts;
        const QString method = QString::fromLatin1(m);
        d.start();
        d.stop();
        const QString text = d.result_label->text();
        EXPECT_EQ(text, QStringLiteral("停止処理中…（現在の") + method + QStringLiteral("反復の終了を待っています）"));
        EXPECT_EQ(english_form(text.toStdString()),
                  "Stopping… (waiting for the current " + std::string(m) + " iteration to end)");
        finish_run(d);
    }
}

TEST(OptimizationDialog, ClosingMidRunReturnsAtOnce) {
    qRegisterMetaType<ResultPtr>();
    QPointer<QThread> thread;
    {
        testing::ScriptedPrompts prompts;
        prompts.answers = {QMessageBox::Yes};  // the run may be stopped
        OptimizationDialog d(glider, hpa, nullptr, "SCGRA3");
        d.prompts = &prompts;
        d.iterations->setValue(500);
        d.start();
        // The run just added (on a loaded machine it may already have ended).
        const auto started = glide_optimisation_runs().snapshot();
        ASSERT_FALSE(started.empty());
        thread = started.back();
        ASSERT_TRUE(thread);
        d.close();
        EXPECT_FALSE(d.running());
        EXPECT_TRUE(d.run_button->isEnabled());
    }
    // The stopped run ends later on its own, and its thread deletes itself.
    if (thread) thread->wait();
    expect_thread_deleted(thread);
}

// Closed while a run goes (its close button, Escape, the quit), the window
// asks whether to stop the run, once a close: No keeps the window and the run
// going untouched; Yes stops the run and closes.
TEST(OptimizationDialog, ClosingMidRunAsksAndNoKeepsTheWindowAndTheRun) {
    qRegisterMetaType<ResultPtr>();
    const QString question = QStringLiteral("最適化の停止|飛行距離最適化の計算が実行中です。停止して閉じますか?");
    testing::ScriptedPrompts prompts;
    OptimizationDialog d(glider, hpa, nullptr, "SCGRA3");
    d.prompts = &prompts;
    d.setAttribute(Qt::WA_DontShowOnScreen);
    d.show();
    // The longest paper run, held before its first step: it is still going when the window closes.
    d.nodes->setValue(d.nodes->maximum());
    d.iterations->setValue(d.iterations->maximum());
    HeldRun held(d);
    d.start();
    const QPointer<QThread> thread = glide_optimisation_runs().first_running();
    ASSERT_TRUE(thread);
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "close");
        prompts.shown.clear();
        prompts.answers = {QMessageBox::No};
        if (escape) {
            QTest::keyClick(&d, Qt::Key_Escape);
        } else {
            EXPECT_FALSE(d.close());
        }
        EXPECT_EQ(prompts.shown, QStringList{question});
        EXPECT_TRUE(d.isVisible()) << "the window kept";
        EXPECT_TRUE(d.running()) << "the run kept";
        EXPECT_TRUE(thread && !thread->isInterruptionRequested()) << "the run kept going";
        EXPECT_TRUE(d.stop_button->isEnabled());
    }
    prompts.shown.clear();
    prompts.answers = {QMessageBox::Yes};
    EXPECT_TRUE(d.close());
    EXPECT_EQ(prompts.shown, QStringList{question}) << "asked once";
    EXPECT_FALSE(d.isVisible());
    EXPECT_FALSE(d.running());
    EXPECT_TRUE(d.run_button->isEnabled());
    // The run was asked to stop: let go, it ends long before its iteration limit.
    held.release();
    if (thread) {
        EXPECT_TRUE(thread->wait(QDeadlineTimer(60000)));
    }
    expect_thread_deleted(thread);
}

// A run can end, and its worker be deleted in its own thread, before the
// dialog hears of it; a close then still lets it go without touching the
// worker, and the result that arrives afterwards is dropped.
TEST(OptimizationDialog, ClosingWhenTheRunHasEndedUnheardDropsItsResult) {
    qRegisterMetaType<ResultPtr>();
    OptimizationDialog d(glider, hpa, nullptr, "SCGRA2", flight::glider_spec());
    set_short_hpa_run(d);
    d.start();
    const QPointer<QThread> thread = glide_optimisation_runs().first_running();
    ASSERT_TRUE(thread);
    thread->wait();
    d.close();
    EXPECT_FALSE(d.running());
    expect_thread_deleted(thread);
    EXPECT_TRUE(d.latest().empty());
    EXPECT_TRUE(d.run_button->isEnabled());
}

TEST(OptimizationPlot, HintGridAndPath) {
    OptimizationPlot plot;
    plot.resize(620, 360);
    const auto draw = [&] { return plot.grab().toImage().convertToFormat(QImage::Format_RGB32); };
    const QColor red("#df2b2b"), grid("#c9d2df");
    QImage img = draw();
    for (int y : {28, 84, 140, 196, 252, 308}) EXPECT_EQ(img.pixelColor(300, y), grid) << y;
    EXPECT_EQ(halvane::testing::colour_hits(img, red).count, 0);
    // Before any run the axes already say what they will show.
    const auto painted = halvane::testing::painted_texts(&plot);
    QStringList pieces;  // a text is recorded in runs of one script each
    for (const auto& t : painted) pieces << t.text;
    const QString texts = pieces.join(' ');
    EXPECT_TRUE(texts.contains("水平距離 x [m]") && texts.contains("高度 h [m]")) << texts.toStdString();
    EXPECT_TRUE(halvane::testing::painted_text_faults(painted, plot.size()).isEmpty());

    auto r = std::make_shared<OptimizationResult>();
    r->x = {0.0, 100.0, 200.0, 323.6};
    r->h = {10.0, 7.0, 3.0, 0.0};
    plot.set_result(r);
    img = draw();
    // r spans x 62..595 (width 534) and y 28..307 (height 280); the height
    // axis reaches a tenth above the highest point, 11 m.
    for (size_t i = 0; i < r->x.size(); ++i) {
        const int px = static_cast<int>(62 + r->x[i] / 323.6 * 534), py = static_cast<int>(307 - r->h[i] / 11.0 * 280);
        EXPECT_EQ(img.pixelColor(px, py), red) << i;
    }
    // The path's top (the launch) stays clear of the frame: its thick line
    // once reached a pixel above the plot area.
    int top = img.height();
    for (int y = 0; y < img.height() && top == img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y) == red) {
                top = y;
                break;
            }
    EXPECT_GE(top, 28 + 20) << "the highest red pixel";
    // A point without a finite place breaks the line and leaves the scale to
    // the others (the first one not a number had left no axes at all).
    auto broken = std::make_shared<OptimizationResult>(*r);
    broken->x.insert(broken->x.begin(), std::nan(""));
    broken->h.insert(broken->h.begin(), 10.0);
    broken->x.push_back(400.0);
    broken->h.push_back(std::numeric_limits<double>::infinity());
    plot.set_result(broken);
    img = draw();
    for (size_t i = 0; i < r->x.size(); ++i) {
        const int px = static_cast<int>(62 + r->x[i] / 323.6 * 534), py = static_cast<int>(307 - r->h[i] / 11.0 * 280);
        EXPECT_EQ(img.pixelColor(px, py), red) << i;
    }
    // An empty path shows the hint again, without red.
    auto empty = std::make_shared<OptimizationResult>();
    empty->h = {1.0};
    plot.set_result(empty);
    EXPECT_EQ(halvane::testing::colour_hits(draw(), red).count, 0);
}

// A path whose run did not converge is the last iterate, and the plot's title says so in either
// language; only a converged run's path is titled the optimal one.
TEST(OptimizationPlot, TitleMarksTheLastIterateOfARunThatDidNotConverge) {
    OptimizationPlot plot;
    plot.resize(620, 360);
    auto r = std::make_shared<OptimizationResult>();
    r->x = {0.0, 100.0, 200.0, 323.6};
    r->h = {10.0, 7.0, 3.0, 0.0};
    r->convergence = ConvergenceRecord(SolverControl{80, 1e-7});
    r->convergence.add(1e-10);
    r->convergence.mark_not_converged("最適性誤差 Q = 2.1e-03 が許容値 1e-06 を超えています");
    auto converged = std::make_shared<OptimizationResult>(*r);
    converged->convergence = ConvergenceRecord(SolverControl{80, 1e-7});
    converged->convergence.add(1e-10);
    auto stopped = std::make_shared<OptimizationResult>(*r);
    stopped->stopped = true;
    stopped->convergence.mark_not_converged("停止しました");
    const auto title = [&](const ResultPtr& result) {
        plot.set_result(result);
        const auto painted = halvane::testing::painted_texts(&plot);
        EXPECT_TRUE(halvane::testing::painted_text_faults(painted, plot.size()).isEmpty());
        QStringList pieces;
        for (const auto& t : painted) pieces << t.text;
        return pieces.join(QString());
    };
    struct Row {
        const char* language;
        QString last_iterate, optimum, at_stop;
    };
    for (const Row& row : {Row{"ja", QStringLiteral("最終反復の経路（未収束）"), QStringLiteral("最適飛行経路"),
                               QStringLiteral("停止時の反復の経路（未収束）")},
                           Row{"en", QStringLiteral("Path of the Last Iterate (Not Converged)"),
                               QStringLiteral("Optimal Flight Path"),
                               QStringLiteral("Path of the Iterate at the Stop (Not Converged)")}}) {
        LanguageManager* manager = LanguageManager::install(qApp);
        manager->set_language(row.language, false);
        const QString unconverged = title(r), optimal = title(converged), at_stop = title(stopped);
        manager->set_language("ja", false);
        delete manager;
        // A stopped run's path is the iterate it stopped at.
        EXPECT_TRUE(at_stop.contains(row.at_stop)) << row.language << ": " << at_stop.toStdString();
        EXPECT_FALSE(at_stop.contains(row.last_iterate)) << row.language;
        EXPECT_FALSE(unconverged.contains(row.at_stop)) << row.language;
        EXPECT_TRUE(unconverged.contains(row.last_iterate)) << row.language << ": " << unconverged.toStdString();
        EXPECT_FALSE(unconverged.contains(row.optimum)) << row.language << ": " << unconverged.toStdString();
        EXPECT_TRUE(optimal.contains(row.optimum)) << row.language << ": " << optimal.toStdString();
        EXPECT_FALSE(optimal.contains(row.last_iterate)) << row.language;
    }
}

}  // namespace
}  // namespace halvane::optimisation
