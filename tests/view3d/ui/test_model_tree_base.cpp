// What the model trees share: the branch images, the row icons and the
// airfoil label.
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidgetItem>
#include <QImage>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <filesystem>
#include <pwd.h>
#include <unistd.h>
#include <fstream>

#include "support/test_support.h"
#include "view3d/ui/model_tree_base.h"
#include "support/ui/event_wait.h"

namespace halvane {
namespace {

using testing::TempDir;

// The smallest tree, to reach the icon painter of the derived trees.
struct IconTree : ModelTreeBase {
    using ModelTreeBase::_make_icon;
    void rebuild() override {}
};

TEST(TreeImages, BranchImagesAreWrittenAndRewritten) {
    TempDir dir;
    const QString folder = QString::fromStdString((dir.path() / "a" / "b").string());
    const QMap<QString, QString> first = ensure_branch_icons(folder);
    EXPECT_EQ(first.keys(), (QStringList{"closed", "end", "more", "open", "vline"}));
    for (const QString& path : first) {
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
        EXPECT_FALSE(path.contains(QLatin1Char('\\')));
        EXPECT_EQ(QImage(path).size(), QSize(16, 16));
    }
    EXPECT_EQ(ensure_branch_icons(folder), first);
    EXPECT_EQ(QFileInfo(first.value("vline")).fileName(), QStringLiteral("branch_vline.png"));
}

TEST(TreeImages, UnwritableFolderFallsBackToTheCache) {
    TempDir dir;
    // A folder that cannot be made, whatever the user's rights: its parent
    // is a file.
    const std::filesystem::path blocker = dir.path() / "blocker";
    { std::ofstream(blocker) << "x"; }
    const QString folder = QString::fromStdString((blocker / ".tree_icons").string());
    const QMap<QString, QString> paths = ensure_branch_icons(folder);
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // The test run's own cache, never the user's.
    const passwd* user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    const QString home = qEnvironmentVariable("HOME");
    EXPECT_NE(QDir::cleanPath(home), QDir::cleanPath(QString::fromLocal8Bit(user->pw_dir)));
    EXPECT_TRUE(cache.startsWith(home + QLatin1Char('/'))) << cache.toStdString();
    ASSERT_EQ(paths.size(), 5);
    for (const QString& path : paths) {
        EXPECT_TRUE(path.startsWith(cache)) << path.toStdString();
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    }
}

TEST(TreeImages, BranchPixmapsAndIcons) {
    const QImage unknown = draw_branch_pixmap(QStringLiteral("zigzag")).toImage();
    ASSERT_EQ(unknown.size(), QSize(16, 16));
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) ASSERT_EQ(qAlpha(unknown.pixel(x, y)), 0);
    }
    const QImage closed = draw_branch_pixmap(QStringLiteral("closed")).toImage();
    const QImage open = draw_branch_pixmap(QStringLiteral("open")).toImage();
    EXPECT_GT(qAlpha(closed.pixel(8, 6)), 150) << "the plus sign's upright";
    EXPECT_LT(qAlpha(open.pixel(8, 6)) , qAlpha(closed.pixel(8, 6)));

    const QImage part = IconTree::_make_icon(QStringLiteral("part")).pixmap(16, 16).toImage();
    EXPECT_EQ(QColor(part.pixel(7, 10)).rgb(), QColor(191, 191, 191).rgb());
    EXPECT_EQ(TREE_ICON_DIR().endsWith(QStringLiteral(".tree_icons")), true);
}

// The branch rules find their images in a folder whose name holds a closing
// parenthesis, blanks and quotes: an expanded row shows the dark square of
// the "open" image, not the style's own arrow.
TEST(TreeImages, BranchRulesFindImagesInAnOddlyNamedFolder) {
    TempDir dir;
    const QString folder = QString::fromStdString((dir.path() / "icons) a \"b\"" / ".tree_icons").string());
    const QString previous = TREE_ICON_DIR();
    set_tree_icon_dir(folder);
    const QString rules = tree_branch_rules();
    set_tree_icon_dir(previous);
    ASSERT_TRUE(QFileInfo::exists(folder + QStringLiteral("/branch_open.png")));

    IconTree tree;
    tree.setHeaderHidden(true);
    tree.setStyleSheet(rules);
    auto* group = new QTreeWidgetItem(&tree, QStringList{QStringLiteral("group")});
    new QTreeWidgetItem(group, QStringList{QStringLiteral("row")});
    tree.expandAll();
    tree.resize(200, 120);
    tree.show();
    ASSERT_TRUE(halvane::testing::window_exposed(&tree));
    const QImage shot = tree.viewport()->grab().toImage();
    const QRect row = tree.visualItemRect(group);
    int dark = 0;  // pixels of the square's navy fill; the style's arrow is grey
    for (int y = row.top(); y <= row.bottom(); ++y) {
        for (int x = 0; x < tree.indentation(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (c.blue() > c.red() + 25 && c.lightness() < 120) ++dark;
        }
    }
    EXPECT_GE(dark, 12) << rules.toStdString();
}

TEST(TreeImages, AirfoilLabelDefaults) {
    EXPECT_EQ(catalogue_airfoil_label(0), QStringLiteral("内蔵"));
    EXPECT_EQ(catalogue_airfoil_label(12), QStringLiteral("内蔵"));
    EXPECT_EQ(catalogue_airfoil_label(0, QStringLiteral("翼根と同じ")), QStringLiteral("翼根と同じ"));
}

// A row that carries a value is never cut with "…": in a narrow tree the
// column keeps the whole text and the tree scrolls sideways.
TEST(ModelTree, RowsWithValuesAreNeverCut) {
    IconTree tree;
    tree.setHeaderHidden(true);
    auto* group = new QTreeWidgetItem(&tree, QStringList{QStringLiteral("飛行性能  95.0 kg / CD0 0.0220 / CLmax 1.45")});
    auto* row = new QTreeWidgetItem(group, QStringList{QStringLiteral("最大揚力係数 CLmax: 1.450 (Details of the value)")});
    tree.expandAll();
    tree.resize(120, 200);
    tree.show();
    ASSERT_TRUE(halvane::testing::window_exposed(&tree));
    EXPECT_EQ(tree.textElideMode(), Qt::ElideNone);
    const QRect shown = tree.visualItemRect(row);
    EXPECT_GE(shown.width(), tree.fontMetrics().horizontalAdvance(row->text(0)));
    EXPECT_GE(tree.header()->sectionSize(0), tree.fontMetrics().horizontalAdvance(group->text(0)));
    EXPECT_GT(tree.horizontalScrollBar()->maximum(), 0);
}

}  // namespace
}  // namespace halvane
