// The model tree over the view and the painted emblem, icon and splash.
#include <QImage>
#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidgetItemIterator>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

#include "airfoil/catalogue_fixture.h"
#include "airfoil/naca_coordinates.h"
#include "common/language.h"
#include "common/ui/language_manager.h"
#include "propeller/ui/emblem.h"
#include "propeller/ui/model_tree.h"
#include "propeller/ui/view_test_support.h"
#include "support/ui/event_wait.h"
#include "support/ui/propeller_view_access.h"
#include "support/ui/shown_alone.h"
#include "support/ui/tree_names.h"

namespace halvane {
namespace {

using ViewAccess = PropellerViewTestAccess;

using testing::RecordingView;

class TreeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::use_temp_tree_icon_dir(); }
    void SetUp() override {
        view.reset(PropellerGLWidget::create<RecordingView>());
        tree = dynamic_cast<ModelTreeWidget*>(view->model_tree);
        ASSERT_NE(tree, nullptr);
    }
    QTreeWidgetItem* root() const { return tree->topLevelItem(0); }
    QStringList child_texts(QTreeWidgetItem* item) const {
        QStringList out;
        for (int i = 0; i < item->childCount(); ++i) out << item->child(i)->text(0);
        return out;
    }

    std::unique_ptr<RecordingView> view;
    ModelTreeWidget* tree = nullptr;
};

TEST_F(TreeTest, RowsOfAThreeBladePropellerWithoutTable) {
    view->set_blade_count(3);
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(root()->text(0), QStringLiteral("Propeller_10.0x5.0 (3枚)"));
    ASSERT_EQ(root()->childCount(), 2);
    QTreeWidgetItem* blades = root()->child(0);
    EXPECT_EQ(blades->text(0), QStringLiteral("ブレード  D=254mm  P=127mm  翼型: 内蔵"));
    EXPECT_EQ(child_texts(blades),
              (QStringList{QStringLiteral("第1ブレード  方位角=0°"), QStringLiteral("第2ブレード  方位角=120°"),
                           QStringLiteral("第3ブレード  方位角=240°")}));
    EXPECT_EQ(blades->child(2)->data(0, Qt::UserRole).toList(), (QVariantList{QStringLiteral("blade"), 2}));
    QTreeWidgetItem* hub = root()->child(1);
    EXPECT_EQ(hub->text(0), QStringLiteral("ハブ"));
    EXPECT_EQ(child_texts(hub),
              (QStringList{QStringLiteral("スピナ (spinner)"), QStringLiteral("バックプレート (backplate)")}));
    EXPECT_TRUE(blades->isExpanded());
}

// A stored airfoil's name (a DAT file's title) in the blade and station rows
// stays as stored in English, even one made of words of the tables; the
// fixed words of the rows are translated, and both follow later switches.
TEST_F(TreeTest, AirfoilRowsShowTheStoredNamesAsStored) {
    halvane::testing::ScopedCatalogue cat;
    const Eigen::MatrixX2d foil = halvane::testing::naca4(2, 4, 12, 20);
    for (const char* name : {"練習機", "主翼テスト"}) {
        SCOPED_TRACE(name);
        const QString stored = QString::fromUtf8(name);
        const int id = static_cast<int>(cat.add_airfoil(name, foil));
        set_current_language("ja");
        auto manager = std::make_unique<LanguageManager>(qApp);
        view->spec.airfoil_id = id;
        view->spec.set_blade_table(geometry::BladeTable{{0.25, 20.0, 40.0, 0}, {0.6, 15.0, 20.0, id}, {1.0, 10.5, 12.25, 0}});
        view->rebuild_model();
        const testing::ShownAlone shown(tree);
        const QStringList japanese = testing::rows_naming(tree, stored);
        ASSERT_EQ(japanese.size(), 2) << japanese.join(" | ").toStdString();  // the blades, the second station
        testing::expect_rows_follow_language(*manager, tree, stored, japanese);
    }
}

TEST_F(TreeTest, StationTableAndDesignRows) {
    view->spec.set_blade_table(geometry::BladeTable{{0.25, 20.0, 40.0, 0}, {1.0, 10.5, 12.25, 7}});
    Eigen::VectorXd r = Eigen::VectorXd::LinSpaced(20, 0.030, 0.127);
    Eigen::VectorXd c = Eigen::VectorXd::Constant(20, 0.02);
    Eigen::VectorXd b = Eigen::VectorXd::LinSpaced(20, 0.9, 0.2);
    geometry::apply_blade_design(view->spec, r, c, b, "Larrabee");
    view->rebuild_model();

    ASSERT_EQ(root()->childCount(), 3);
    EXPECT_TRUE(root()->child(0)->text(0).endsWith(QStringLiteral("  設計: Larrabee (30〜127mm 20点)")))
        << root()->child(0)->text(0).toStdString();
    QTreeWidgetItem* sections = root()->child(1);
    const geometry::BladeTable table = view->spec.blade_table();
    EXPECT_EQ(sections->text(0), QStringLiteral("断面 (r/R ごと)  ") + QString::number(table.size()) +
                                     QStringLiteral(" 点  翼型の混合幅 r/R 0.04"));
    ASSERT_EQ(sections->childCount(), static_cast<int>(table.size()));
    EXPECT_TRUE(sections->child(0)->text(0).startsWith(QStringLiteral("r/R 0.25   コード ")));
    EXPECT_TRUE(sections->child(0)->text(0).endsWith(QStringLiteral("°   翼型: ブレード全体と同じ")));
    // No catalogue here: a catalogue id falls back to the built-in name.
    EXPECT_TRUE(sections->child(1)->text(0).endsWith(QStringLiteral("翼型: 内蔵")));
}

// In English the rows read as the Japanese ones do: their items apart by the
// same blanks ("Blade D=254 mm P=127 mm Airfoil: ..." ran together before),
// each unit a space from its number, and a change of language back gives
// the Japanese rows unchanged.
TEST_F(TreeTest, EnglishRowsKeepTheGapsBetweenTheirItems) {
    set_current_language("ja");
    auto manager = std::make_unique<LanguageManager>(qApp);
    // The rows in English, then in Japanese again.
    const auto both = [&](QTreeWidgetItem* row) {
        manager->set_language("en", false);
        const QString english = row->text(0);
        manager->set_language("ja", false);
        return std::pair{english.toStdString(), row->text(0)};
    };
    view->spec.set_blade_table(geometry::BladeTable{{0.25, 20.0, 40.0, 0}, {1.0, 10.5, 12.5, 7}});
    view->rebuild_model();
    ASSERT_EQ(root()->childCount(), 3);
    const struct {
        QTreeWidgetItem* row;
        const char* english;
        const char* japanese;
    } rows[] = {
        {root()->child(0), "Blade  D=254 mm  P=127 mm  Airfoil: built-in", "ブレード  D=254mm  P=127mm  翼型: 内蔵"},
        {root()->child(0)->child(1), "Blade 2  Azimuth=180°", "第2ブレード  方位角=180°"},
        {root()->child(1), "Sections (by r/R)  2 points  Airfoil Blending Width r/R 0.04",
         "断面 (r/R ごと)  2 点  翼型の混合幅 r/R 0.04"},
        {root()->child(1)->child(0), "r/R 0.25   Chord 20.0 mm   Pitch angle 40.0°   Airfoil: same as the whole blade",
         "r/R 0.25   コード 20.0mm   ピッチ角 40.0°   翼型: ブレード全体と同じ"},
        {root()->child(1)->child(1), "r/R 1.00   Chord 10.5 mm   Pitch angle 12.5°   Airfoil: built-in",
         "r/R 1.00   コード 10.5mm   ピッチ角 12.5°   翼型: 内蔵"},
    };
    for (const auto& row : rows) {
        const auto [english, japanese] = both(row.row);
        EXPECT_EQ(english, row.english);
        EXPECT_EQ(japanese, QString::fromUtf8(row.japanese));
    }
    // A design's note, apart from the airfoil as the other items are.
    Eigen::VectorXd r = Eigen::VectorXd::LinSpaced(20, 0.030, 0.127);
    Eigen::VectorXd c = Eigen::VectorXd::Constant(20, 0.02);
    Eigen::VectorXd b = Eigen::VectorXd::LinSpaced(20, 0.9, 0.2);
    geometry::apply_blade_design(view->spec, r, c, b, "Larrabee");
    view->rebuild_model();
    const auto [english, japanese] = both(root()->child(0));
    EXPECT_TRUE(english.ends_with("  Airfoil: built-in  Design: Larrabee (30–127 mm 20 points)")) << english;
    EXPECT_TRUE(japanese.endsWith(QStringLiteral("  翼型: 内蔵  設計: Larrabee (30〜127mm 20点)")));
}

TEST_F(TreeTest, DoubleClicksOpenTheMatchingEditor) {
    testing::FactoryGuard guard;
    testing::FakePlanformEditor* editor = nullptr;
    testing::register_fake_planform_editor(editor);
    view->spec.set_blade_table(geometry::BladeTable{{0.25, 20.0, 40.0, 0}, {1.0, 10.5, 12.25, 0}});
    view->rebuild_model();

    emit tree->itemDoubleClicked(root(), 0);
    EXPECT_EQ(view->spec_edits, 0);
    EXPECT_EQ(editor, nullptr);

    emit tree->itemDoubleClicked(root()->child(0)->child(1), 0);  // a blade
    emit tree->itemDoubleClicked(root()->child(2)->child(0), 0);  // the spinner
    EXPECT_EQ(view->spec_edits, 2);

    emit tree->itemDoubleClicked(root()->child(1)->child(0), 0);  // a section
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->activations, 1);
    EXPECT_EQ(editor->view_mode(), DrawingView::Front);
}

TEST_F(TreeTest, RightClickOpensThePropellerMenuOnTaggedRows) {
    view->resize(600, 500);
    tree->resize(260, 400);
    const QRect root_rect = tree->visualItemRect(root());
    emit tree->customContextMenuRequested(root_rect.center());
    EXPECT_TRUE(view->menus.empty());
    const QRect blade_rect = tree->visualItemRect(root()->child(0)->child(0));
    emit tree->customContextMenuRequested(blade_rect.center());
    ASSERT_EQ(view->menus.size(), 1u);
    EXPECT_EQ(view->menus[0], tree->viewport()->mapToGlobal(blade_rect.center()));
    emit tree->customContextMenuRequested(QPoint(5, 390));  // empty space below the rows
    EXPECT_EQ(view->menus.size(), 1u);
}

// The tree over the view is as large as its rows, in either language: its
// rows whole where half the view holds them, with no sideways scroll bar far
// below the last row (a 260 x 420 frame showed one under the few rows of a
// propeller, the blade row cut after "Airfoil:"); where the view is too
// narrow, 260 px wide with the bar right under the rows; never higher than
// the view leaves, the rows beyond scrolling.
TEST_F(TreeTest, TheTreeIsAsLargeAsItsRowsInBothLanguages) {
    set_current_language("ja");
    auto manager = std::make_unique<LanguageManager>(qApp);
    // A view made under the language manager, which follows its rows.
    view.reset(PropellerGLWidget::create<RecordingView>());
    tree = dynamic_cast<ModelTreeWidget*>(view->model_tree);
    ASSERT_NE(tree, nullptr);
    const auto rows_height = [&] {
        int h = 0;
        for (QTreeWidgetItem* row = root(); row != nullptr; row = tree->itemBelow(row)) h += tree->visualItemRect(row).height();
        return h;
    };
    const auto rows_width = [&] { return static_cast<const QAbstractItemView*>(tree)->sizeHintForColumn(0); };
    tree->show();  // its rows then follow the language
    for (const char* language : {"ja", "en"}) {
        SCOPED_TRACE(language);
        manager->set_language(language, false);
        view->resize(934, 640);
        ViewAccess::layout_model_tree(*view);
        if (std::string(language) == "en") {
            // The rows as the language manager shows them in English.
            for (QTreeWidgetItem* row = root(); row != nullptr; row = tree->itemBelow(row))
                row->setText(0, QString::fromStdString(english_form(row->text(0).toStdString())));
        }
        const QString built_in = std::string(language) == "en" ? QStringLiteral("Airfoil: built-in")
                                                               : QStringLiteral("翼型: 内蔵");
        EXPECT_TRUE(root()->child(0)->text(0).endsWith(built_in)) << root()->child(0)->text(0).toStdString();
        // The tree follows its changed rows by itself.
        EXPECT_TRUE(testing::eventually([&] { return tree->width() == rows_width(); }));
        EXPECT_GT(rows_width(), 260) << "the blade row is wider than the old frame";
        EXPECT_EQ(tree->geometry(), QRect(10, 10, rows_width(), rows_height()));

        // Too narrow a view for the rows: the bar is under the last row.
        view->resize(500, 640);
        ViewAccess::layout_model_tree(*view);
        EXPECT_EQ(tree->geometry(),
                  QRect(10, 10, 260, rows_height() + tree->horizontalScrollBar()->sizeHint().height()));

        // A low view caps the height (at least 120 px), the vertical scroll
        // bar reaching the rows below; a high one shows them all (it was held
        // to 420 px with no bar, the last rows cut).
        geometry::BladeTable stations;
        for (int i = 0; i < 24; ++i) stations.push_back({0.2 + 0.8 * i / 23.0, 20.0, 30.0 - 0.5 * i, 0});
        view->spec.set_blade_table(stations);
        view->rebuild_model();
        QCoreApplication::processEvents();
        ASSERT_GT(rows_height(), 420);
        for (auto [height, low] : {std::pair{100, true}, {300, true}, {1000, false}}) {
            view->resize(934, height);
            ViewAccess::layout_model_tree(*view);
            const int sideways = rows_width() > tree->width() ? tree->horizontalScrollBar()->sizeHint().height() : 0;
            EXPECT_EQ(tree->geometry().topLeft(), QPoint(10, 10)) << height;
            EXPECT_EQ(tree->height(), low ? std::max(120, height - 20) : rows_height() + sideways) << height;
            EXPECT_EQ(tree->verticalScrollBarPolicy(), low ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff) << height;
        }
        view->spec.set_blade_table(geometry::BladeTable{});
        view->rebuild_model();
    }
    manager->set_language("ja", false);
}

// ------------------------------------------------------- emblem, icon, splash

TEST(Emblem, HubOnlyAndPainterLeftWithHubBrush) {
    QImage image(100, 100, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    draw_propeller_emblem(painter, 50, 50, 40, 0);
    EXPECT_EQ(painter.pen().style(), Qt::NoPen);
    EXPECT_EQ(painter.brush().color(), QColor(235, 90, 60));
    painter.end();
    EXPECT_EQ(QColor(image.pixel(50, 50)), QColor(235, 90, 60));
    EXPECT_EQ(QColor(image.pixel(50, 20)), QColor(Qt::black)) << "no blade";

    QImage one(100, 100, QImage::Format_ARGB32);
    one.fill(Qt::black);
    QPainter p1(&one);
    draw_propeller_emblem(p1, 50, 50, 40, 1, 90.0);  // one blade pointing right
    p1.end();
    EXPECT_EQ(QColor(one.pixel(75, 50)), QColor(235, 240, 250));
    EXPECT_EQ(QColor(one.pixel(50, 25)), QColor(Qt::black));
}

TEST(Emblem, IconIsADiscAndTheSplashIsOpaque) {
    const QImage icon = make_app_icon().pixmap(64, 64).toImage();
    ASSERT_EQ(icon.size(), QSize(64, 64));
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(icon.pixel(0, 32)), 0) << "one-pixel margin";
    EXPECT_EQ(qAlpha(icon.pixel(32, 4)), 255);
    EXPECT_EQ(make_app_icon(16).availableSizes().size(), 1);

    const QImage splash = make_splash_pixmap().toImage();
    ASSERT_EQ(splash.size(), QSize(560, 320));
    for (QPoint p : {QPoint(0, 0), QPoint(559, 319), QPoint(400, 300), QPoint(134, 166)}) {
        EXPECT_EQ(qAlpha(splash.pixel(p)), 255);
    }
    EXPECT_EQ(QColor(splash.pixel(134, 166)), QColor(235, 90, 60)) << "the solid hub on top";
    const QColor top(splash.pixel(550, 0));
    EXPECT_NEAR(top.red(), 70, 2);
    EXPECT_NEAR(top.blue(), 200, 2);
}

}  // namespace
}  // namespace halvane
