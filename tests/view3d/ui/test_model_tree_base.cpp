// What the model trees share: the branch images, the row icons and the
// airfoil label.
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidgetItem>
#include <QTreeWidgetItemIterator>
#include <QImage>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>
#include <pwd.h>
#include <unistd.h>
#include <fstream>

#include "common/atomic_file.h"
#include "support/test_support.h"
#include "view3d/ui/model_tree_base.h"
#include "support/ui/event_wait.h"

namespace halvane {
namespace {

using testing::TempDir;

// The smallest tree, to reach the icon painter of the derived trees; its
// rows are a root, a group and boxes of a few colours.
struct IconTree : ModelTreeBase {
    using ModelTreeBase::_make_icon;
    void rebuild() override {
        clear();
        auto* root = new QTreeWidgetItem(this);
        root->setIcon(0, _make_icon(QStringLiteral("root")));
        auto* group = new QTreeWidgetItem(root);
        group->setIcon(0, _make_icon(QStringLiteral("group")));
        for (const Rgb& color : {Rgb{0.2, 0.4, 0.6}, Rgb{0.9, 0.1, 0.1}, Rgb{0.2, 0.4, 0.6}}) {
            (new QTreeWidgetItem(group))->setIcon(0, _make_icon(QStringLiteral("part"), color));
        }
        (new QTreeWidgetItem(group))->setIcon(0, _make_icon(QStringLiteral("part")));
    }
};

// The cache keys of the rows' icons, row by row.
std::vector<qint64> icon_keys(QTreeWidget& tree) {
    std::vector<qint64> keys;
    for (QTreeWidgetItemIterator it(&tree); *it; ++it) keys.push_back((*it)->icon(0).cacheKey());
    return keys;
}

TEST(TreeImages, BranchImagesAreWrittenAndFoundAgain) {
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

// Counts the saves started through the saving helper while it lives.
class CountedSaves {
public:
    CountedSaves() {
        previous_ = set_save_output_wrapper([this](std::unique_ptr<SaveOutput> inner) {
            ++started;
            return inner;
        });
    }
    ~CountedSaves() { set_save_output_wrapper(std::move(previous_)); }
    CountedSaves(const CountedSaves&) = delete;
    CountedSaves& operator=(const CountedSaves&) = delete;

    std::atomic<int> started = 0;

private:
    SaveOutputWrapper previous_;
};

std::string file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A start after the first finds the images in place and writes nothing, not
// even the folder's probe; a missing, truncated or foreign file is written
// again, and only that one.
TEST(TreeImages, ImagesInPlaceAreKeptAndDamagedOnesWrittenAgain) {
    namespace fs = std::filesystem;
    TempDir dir;
    const fs::path folder = dir.path() / ".tree_icons";
    const QString folder_text = QString::fromStdString(folder.string());
    const QMap<QString, QString> first = ensure_branch_icons(folder_text);
    ASSERT_EQ(first.size(), 5);
    std::map<QString, std::string> written;
    for (auto it = first.cbegin(); it != first.cend(); ++it) written[it.key()] = file_bytes(it.value().toStdString());

    // Every file and the folder dated a year back, as the file system keeps
    // that date: any write or probe gives one of them a new date.
    std::map<fs::path, fs::file_time_type> aged;
    auto age_all = [&] {
        const fs::file_time_type long_ago = fs::last_write_time(folder) - std::chrono::hours(24 * 365);
        aged.clear();
        for (const QString& path : first) aged[path.toStdString()] = long_ago;
        aged[folder] = long_ago;
        for (auto& [path, time] : aged) {
            fs::last_write_time(path, time);
            time = fs::last_write_time(path);
        }
    };
    age_all();
    {
        const CountedSaves saves;
        EXPECT_EQ(ensure_branch_icons(folder_text), first);
        EXPECT_EQ(saves.started, 0);
    }
    for (const auto& [path, time] : aged) EXPECT_EQ(fs::last_write_time(path), time) << path;

    struct Damage {
        const char* kind;
        std::optional<std::string> left;  // none: the file is removed
    };
    const Damage damages[] = {
        {"vline", std::nullopt},
        {"end", written.at("end").substr(0, written.at("end").size() / 2)},
        // of the image's length, so that only the bytes tell
        {"open", std::string(written.at("open").size(), 'x')},
    };
    age_all();
    for (const Damage& damage : damages) {
        const fs::path file = first.value(damage.kind).toStdString();
        if (damage.left) {
            std::ofstream(file, std::ios::binary | std::ios::trunc) << *damage.left;
        } else {
            fs::remove(file);
        }
    }
    {
        const CountedSaves saves;
        EXPECT_EQ(ensure_branch_icons(folder_text), first);
        EXPECT_EQ(saves.started, static_cast<int>(std::size(damages)));
    }
    for (auto it = first.cbegin(); it != first.cend(); ++it) {
        const fs::path path = it.value().toStdString();
        EXPECT_EQ(file_bytes(path), written.at(it.key())) << path;
        const bool damaged = std::any_of(std::begin(damages), std::end(damages),
                                         [&](const Damage& damage) { return it.key() == damage.kind; });
        EXPECT_EQ(fs::last_write_time(path) == aged.at(path), !damaged) << path;
    }
}

// A rebuilt tree shows the icons it showed: each new picture drawn would
// leave its name behind in Qt's pixmap cache, rebuild after rebuild. Icons
// of the same kind and colour are one; other colours and kinds are not.
TEST(TreeImages, RebuiltRowsShowTheSameIcons) {
    IconTree tree;
    tree.rebuild();
    const std::vector<qint64> first = icon_keys(tree);
    ASSERT_EQ(first.size(), 6u);
    tree.rebuild();
    EXPECT_EQ(icon_keys(tree), first);
    EXPECT_EQ(first[2], first[4]) << "one colour, one icon";
    EXPECT_EQ(std::set<qint64>(first.begin(), first.end()).size(), 5u);

    int painted = 0;
    auto paint = [&painted] {
        ++painted;
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::red);
        return pixmap;
    };
    const QIcon once = kept_row_icon(QStringLiteral("test once"), paint);
    EXPECT_EQ(kept_row_icon(QStringLiteral("test once"), paint).cacheKey(), once.cacheKey());
    EXPECT_EQ(painted, 1);
    // Not kept without bound: after many other keys it is painted afresh.
    for (int i = 0; i < 600; ++i) (void)kept_row_icon(QStringLiteral("test %1").arg(i), paint);
    const QImage shown = kept_row_icon(QStringLiteral("test once"), paint).pixmap(16, 16).toImage();
    EXPECT_EQ(painted, 602);
    EXPECT_EQ(QColor(shown.pixel(8, 8)), QColor(Qt::red));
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
