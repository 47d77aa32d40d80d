#include <gtest/gtest.h>

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include "common/ui/window_utils.h"
#include "flight/ui/nonlinear_preparation_guard.h"
#include "flight/ui/signboard_image.h"

namespace halvane::flight {
namespace {

TEST(SignboardImage, BuiltInPicture) {
    const QImage image = load_signboard_image();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 1244);
    EXPECT_EQ(image.height(), 1536);
    // Every call decodes afresh.
    EXPECT_EQ(load_signboard_image(), image);
    EXPECT_TRUE(decode_signboard_image(QByteArray("not a picture")).isNull());
}

// A started preparation is known to the quit guard until it finishes, and
// its object is deleted afterwards.
TEST(NonlinearPreparationGuard, RegisteredWhileRunning) {
    aircraft::AircraftSpec airframe = aircraft::glider_airframe();
    airframe.wing_airfoil_id = 0;  // fails at once
    auto* thread = new Nonlinear6DOFPreparationThread(airframe, 12.0);
    QPointer<Nonlinear6DOFPreparationThread> watch(thread);
    QSignalSpy failed(thread, &Nonlinear6DOFPreparationThread::failed);
    start_nonlinear_preparation(thread);
    EXPECT_TRUE(nonlinear_preparations().contains(thread));
    EXPECT_TRUE(shutdown_guard_installed());
    const auto& registries = shutdown_registries();
    EXPECT_NE(std::find(registries.begin(), registries.end(), &nonlinear_preparations()), registries.end());
    EXPECT_TRUE(QTest::qWaitFor([&] { return watch.isNull(); }, 60000));
    EXPECT_EQ(failed.count(), 1);
    EXPECT_TRUE(nonlinear_preparations().empty());
}

}  // namespace
}  // namespace halvane::flight
