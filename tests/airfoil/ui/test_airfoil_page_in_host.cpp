// The airfoil analysis mode page is built inside the window that hosts it: it
// is a widget of its host from the start, so no widget of the page takes its
// style again from a parent chain that changed after it was built (most of
// the cost of the mode's first visit).
#include <QWidget>
#include <gtest/gtest.h>

#include "airfoil/ui/airfoil_view.h"
#include "support/test_support.h"
#include "support/ui/style_changes.h"

namespace halvane::airfoil_view {
namespace {

TEST(AirfoilPageInHost, ThePageIsAWidgetOfItsHostAndNoWidgetOfItTakesItsStyleTwice) {
    const halvane::testing::TempDir dir;
    QWidget host;
    host.resize(1280, 860);
    const halvane::testing::StyleChanges changes;
    auto* page = new AirfoilAnalysisView(&host, dir / "airfoils.sqlite3");
    EXPECT_EQ(page->parentWidget(), &host);
    EXPECT_FALSE(page->isWindow());
    const auto widgets = page->findChildren<QWidget*>().size();
    ASSERT_GT(widgets, 100);
    EXPECT_EQ(changes.told_again_in(page), 0) << "of " << widgets << " widgets";
}

}  // namespace
}  // namespace halvane::airfoil_view
