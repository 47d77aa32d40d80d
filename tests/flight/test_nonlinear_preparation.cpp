#include <gtest/gtest.h>

#include <QMutex>
#include <QStringList>

#include "flight/nonlinear_preparation.h"

namespace halvane::flight {
namespace {

// A wing panel without an airfoil: the preparation ends in `failed` with
// the section cases' message, and never completes.
TEST(NonlinearPreparation, PanelWithoutAirfoilFails) {
    aircraft::AircraftSpec airframe = aircraft::glider_airframe();
    airframe.wing_airfoil_id = 0;
    Nonlinear6DOFPreparationThread thread(airframe, 12.0);
    EXPECT_EXACT(thread.viscosity, 1.5e-05);
    QMutex mutex;
    QStringList failures;
    int completions = 0;
    QObject::connect(&thread, &Nonlinear6DOFPreparationThread::failed, &thread,
                     [&](const QString& message) {
                         QMutexLocker lock(&mutex);
                         failures << message;
                     },
                     Qt::DirectConnection);
    QObject::connect(&thread, &Nonlinear6DOFPreparationThread::completed, &thread,
                     [&](const SectionCaseList&) {
                         QMutexLocker lock(&mutex);
                         ++completions;
                     },
                     Qt::DirectConnection);
    thread.start();
    ASSERT_TRUE(thread.wait(60000));
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0].toStdString(),
              "主翼の第1区間に翼型が選択されていません。\n平面図またはモデリングツリーで翼型DBの翼型を選択してください。");
    EXPECT_EQ(completions, 0);
}

// The thread keeps its own copy of the airframe, and its object may be
// destroyed while it runs: the destructor stops it and waits.
TEST(NonlinearPreparation, CopiesTheAirframeAndStopsOnDestruction) {
    aircraft::AircraftSpec airframe = aircraft::glider_airframe();
    auto thread = std::make_unique<Nonlinear6DOFPreparationThread>(airframe, 10.0, 1.6e-05);
    airframe.span_m = 99.0;
    EXPECT_EXACT(thread->airframe.span_m, aircraft::glider_airframe().span_m);
    thread->start();
    thread.reset();  // no abort for a running QThread
    SUCCEED();
}

}  // namespace
}  // namespace halvane::flight
