// The aircraft model tree: the rows it lists for the glider, the human-powered
// aircraft and the hang glider, the analysis-overlay group and its check
// boxes, and the edits its rows make to the view's airframe.
#include <QApplication>
#include <QDoubleSpinBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QLocale>
#include <QTest>
#include <QMessageBox>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QTreeWidgetItemIterator>
#include <QWidget>

#include "airfoil/catalogue_fixture.h"
#include "airfoil/naca_coordinates.h"
#include "common/language.h"
#include "common/ui/language_manager.h"
#include "aircraft/ui/aircraft_dialog.h"
#include "aircraft/ui/aircraft_tree.h"
#include "aircraft/ui/aircraft_view.h"
#include "aircraft/ui/aircraft_view_test_support.h"
#include "aircraft/ui/fuselage_editor.h"
#include "aircraft/ui/planform_editor.h"
#include "propeller/ui/propeller_dialogs.h"
#include "support/overlay_fixtures.h"
#include "support/ui/aircraft_view_access.h"
#include "support/ui/event_wait.h"
#include "support/ui/installed_language.h"
#include "support/ui/shown_alone.h"
#include "support/ui/tree_names.h"
#include "support/ui/typing.h"
#include "wing/analysis_overlay.h"

namespace halvane {
namespace {

using Access = AircraftViewTestAccess;
using TreeAccess = AircraftTreeTestAccess;

using testing::StatusLog;
using testing::when_modal_opens;
using testing::select_and_type;
using testing::type_over;

// A view that records the editing commands the tree hands to it.
class EditRecordingView : public testing::RecordingAircraftView {
public:
    using RecordingAircraftView::RecordingAircraftView;
    int airframe_edits = 0;
    int propeller_edits = 0;
    std::vector<std::pair<std::string, bool>> layer_switches;
    bool record_edits = true;

    void edit_airframe() override {
        ++airframe_edits;
        if (!record_edits) AircraftGLWidget::edit_airframe();
    }
    void edit_propeller_spec() override {
        ++propeller_edits;
        if (!record_edits) AircraftGLWidget::edit_propeller_spec();
    }
    void set_overlay_visible(const std::string& key, bool on) override {
        layer_switches.emplace_back(key, on);
        AircraftGLWidget::set_overlay_visible(key, on);
    }
};

QString kind_of(const QTreeWidgetItem* item) { return item->data(0, Qt::UserRole).toList().value(0).toString(); }

QStringList child_texts(const QTreeWidgetItem* item) {
    QStringList out;
    for (int i = 0; i < item->childCount(); ++i) out << item->child(i)->text(0);
    return out;
}

QTreeWidgetItem* find_row(const QTreeWidgetItem* parent, const QString& prefix) {
    for (int i = 0; i < parent->childCount(); ++i) {
        QTreeWidgetItem* child = parent->child(i);
        if (child->text(0).startsWith(prefix)) return child;
        if (QTreeWidgetItem* inner = find_row(child, prefix)) return inner;
    }
    return nullptr;
}

// Answers the next input dialog with `value` (none: accept what it shows).
void answer_input(std::optional<double> value, double* shown = nullptr) {
    when_modal_opens([value, shown](QWidget* widget) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("寸法の変更"));
        auto* box = dialog->findChild<QDoubleSpinBox*>();
        ASSERT_NE(box, nullptr);
        if (shown) *shown = box->value();
        if (value) box->setValue(*value);
        dialog->accept();
    });
}

class AircraftTreeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::use_temp_tree_icon_dir(); }
    void TearDown() override { set_airfoil_picker({}); }

    std::unique_ptr<EditRecordingView> make(aircraft::AircraftKind kind) {
        std::unique_ptr<EditRecordingView> view(
            PropellerGLWidget::create<EditRecordingView>(kind, static_cast<QWidget*>(nullptr)));
        log.attach(*view);
        return view;
    }
    static AircraftTreeWidget* tree_of(const AircraftGLWidget& view) {
        return dynamic_cast<AircraftTreeWidget*>(view.model_tree);
    }
    static QTreeWidgetItem* root_of(const AircraftGLWidget& view) { return tree_of(view)->topLevelItem(0); }

    StatusLog log;
};

// ------------------------------------------------------------------ contents

TEST_F(AircraftTreeTest, GliderLayout) {
    auto view = make(aircraft::AircraftKind::Glider);
    AircraftTreeWidget* tree = tree_of(*view);
    ASSERT_NE(tree, nullptr);
    EXPECT_TRUE(tree->isHeaderHidden());
    EXPECT_EQ(tree->frameShape(), QFrame::NoFrame);
    EXPECT_TRUE(tree->styleSheet().contains(QStringLiteral("selection-background-color: transparent;")));
    EXPECT_TRUE(tree->styleSheet().contains(QStringLiteral("branch_open.png")));
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* root = root_of(*view);
    EXPECT_EQ(root->text(0), QStringLiteral("グライダー  翼幅 13.40 m / S 12.73 m² / AR 14.1"));
    const QStringList groups = child_texts(root);
    ASSERT_EQ(groups.size(), 4);  // no propeller and no analysis group
    EXPECT_EQ(groups[0], QStringLiteral("飛行性能  95.0 kg / CD0 0.0220 / CLmax 1.45"));
    EXPECT_EQ(groups[1], QStringLiteral("主翼  1 段  翼型: 内蔵"));
    EXPECT_EQ(groups[2], QStringLiteral("胴体  L 7.80 m"));
    EXPECT_EQ(groups[3], QStringLiteral("尾翼  翼型: 内蔵"));

    QTreeWidgetItem* wing = root->child(1);
    EXPECT_EQ(child_texts(wing).mid(0, 11),
              (QStringList{"翼幅: 13.40 m", "翼根コード: 1.350 m", "翼端コード: 0.550 m", "主翼面積: 12.730 m²",
                           "アスペクト比: 14.11", "テーパ比: 0.407", "後退角(1/4コード): 2.0 °", "ねじり下げ(翼端): -2.5 °",
                           "翼厚比 t/c: 0.120", "キャンバー比: 0.025", "翼根の翼型: 内蔵"}));
    QTreeWidgetItem* span = wing->child(0);
    EXPECT_EQ(span->data(0, Qt::UserRole).toList(),
              (QVariantList{"spec", "span_m", "翼幅 [m]", 1.0, 60.0, 2, 1.0}));
    EXPECT_EQ(span->toolTip(0), QStringLiteral("ダブルクリックで変更できます"));
    EXPECT_EQ(kind_of(wing->child(3)), QStringLiteral("aircraft"));
    EXPECT_TRUE(wing->child(3)->toolTip(0).isEmpty());
    EXPECT_EQ(wing->child(10)->toolTip(0), QStringLiteral("ダブルクリックで翼型を選べます"));

    // Two stations: the root with chord and segment airfoil, the tip with its chord.
    QTreeWidgetItem* planform = find_row(wing, QStringLiteral("平面形  1 段  混合幅 0.10 m"));
    ASSERT_NE(planform, nullptr);
    ASSERT_EQ(planform->childCount(), 3);
    EXPECT_EQ(planform->child(1)->text(0), QStringLiteral("翼根  0.00 m (0 %)  コード 1.350 m"));
    EXPECT_EQ(child_texts(planform->child(1)), (QStringList{"コード: 1.350 m", "1段目の翼型: 翼根と同じ"}));
    EXPECT_EQ(child_texts(planform->child(2)), (QStringList{"コード: 0.550 m"}));
    EXPECT_EQ(planform->child(2)->text(0), QStringLiteral("翼端  6.70 m (100 %)  コード 0.550 m"));
    EXPECT_NE(find_row(wing, QStringLiteral("右主翼  コード 1.35→0.55 m")), nullptr);

    QTreeWidgetItem* dihedral = find_row(wing, QStringLiteral("上反角  内翼 3.0° → 外翼 10.0°"));
    ASSERT_NE(dihedral, nullptr);
    EXPECT_EQ(dihedral->child(2)->text(0), QStringLiteral("折れ点: 55 % (中心から 3.69 m)"));

    // Expanded to depth 1: root and groups open, sub-groups closed.
    EXPECT_TRUE(root->isExpanded());
    EXPECT_TRUE(wing->isExpanded());
    EXPECT_FALSE(dihedral->isExpanded());

    QTreeWidgetItem* body = root->child(2);
    EXPECT_EQ(find_row(body, QStringLiteral("主翼の前後位置"))->text(0), QStringLiteral("主翼の前後位置: -0.300 m"));
    EXPECT_EQ(find_row(body, QStringLiteral("機首の割合"))->text(0), QStringLiteral("機首の割合: 42 %"));
    QTreeWidgetItem* pilot = find_row(body, QStringLiteral("パイロット"));
    ASSERT_NE(pilot, nullptr);
    EXPECT_EQ(kind_of(pilot), QStringLiteral("pilot_position"));
    EXPECT_NE(find_row(body, QStringLiteral("キャノピー")), nullptr);
    EXPECT_EQ(child_texts(root->child(3)).mid(5),
              (QStringList{"右水平尾翼", "左水平尾翼", "垂直尾翼"}));
}

// The wing and tail groups read in English as in Japanese, their items apart
// by the same blanks ("Main Wing 1 panel Airfoil: built-in" ran together
// before), and in Japanese as before.
TEST_F(AircraftTreeTest, GroupRowsKeepTheGapsBetweenTheirItemsInEnglish) {
    set_current_language("ja");
    auto manager = std::make_unique<LanguageManager>(qApp);
    // Every group row with items: the top row, flight data, dihedral,
    // planform, stations, wing halves and fuselage ran their items together
    // with one space in English ("Glider span 13.40 m", "Fuselage L 7.80 m").
    const struct {
        aircraft::AircraftKind kind;
        const char* japanese;
        const char* english;
    } rows[] = {
        {aircraft::AircraftKind::Glider, "グライダー  翼幅 13.40 m / S 12.73 m² / AR 14.1",
         "Glider  Span 13.40 m / S 12.73 m² / AR 14.1"},
        {aircraft::AircraftKind::Glider, "飛行性能  95.0 kg / CD0 0.0220 / CLmax 1.45",
         "Flight Performance  95.0 kg / CD0 0.0220 / CLmax 1.45"},
        {aircraft::AircraftKind::Glider, "主翼  1 段  翼型: 内蔵", "Main Wing  1 panel  Airfoil: built-in"},
        {aircraft::AircraftKind::Glider, "上反角  内翼 3.0° → 外翼 10.0°", "Dihedral  Inner Wing 3.0° → Outer Wing 10.0°"},
        {aircraft::AircraftKind::Glider, "平面形  1 段  混合幅 0.10 m", "Planform  1 panel  Blend Width 0.10 m"},
        {aircraft::AircraftKind::Glider, "翼端  6.70 m (100 %)  コード 0.550 m", "Tip  6.70 m (100 %)  Chord 0.550 m"},
        {aircraft::AircraftKind::Glider, "右主翼  コード 1.35→0.55 m", "Right Main Wing  Chord 1.35→0.55 m"},
        {aircraft::AircraftKind::Glider, "胴体  L 7.80 m", "Fuselage  L 7.80 m"},
        {aircraft::AircraftKind::Glider, "尾翼  翼型: 内蔵", "Tail  Airfoil: built-in"},
        {aircraft::AircraftKind::Hpa, "プロペラ  φ3.00 m  2枚  10.0x5.0 (2枚)",
         "Propeller  φ3.00 m  2 blades  10.0x5.0 (2 blades)"},
    };
    for (const aircraft::AircraftKind kind : {aircraft::AircraftKind::Glider, aircraft::AircraftKind::Hpa}) {
        manager->set_language("ja", false);
        auto view = make(kind);
        const testing::ShownAlone shown(tree_of(*view));
        for (const auto& row : rows) {
            if (row.kind != kind) continue;
            SCOPED_TRACE(row.japanese);
            const QString japanese = QString::fromUtf8(row.japanese);
            QTreeWidgetItem* item = nullptr;
            for (QTreeWidgetItemIterator it(tree_of(*view)); *it && item == nullptr; ++it) {
                if ((*it)->text(0) == japanese) item = *it;
            }
            ASSERT_NE(item, nullptr);
            manager->set_language("en", false);
            EXPECT_EQ(item->text(0).toStdString(), row.english);
            manager->set_language("ja", false);
            EXPECT_EQ(item->text(0), japanese);
        }
    }
}

TEST_F(AircraftTreeTest, TheTopRowShowsTheLabelAsTyped) {
    set_current_language("ja");
    auto manager = std::make_unique<LanguageManager>(qApp);
    auto view = make(aircraft::AircraftKind::Glider);
    AircraftTreeWidget* tree = tree_of(*view);
    tree->show();
    const std::string rest = item_gap(2) + "翼幅 13.40 m / S 12.73 m² / AR 14.1";
    // The default label is the program's own word and follows the language.
    manager->set_language("en", false);
    EXPECT_EQ(root_of(*view)->text(0).toStdString(), english_form("グライダー" + rest));
    view->airframe.label = "試作機";
    tree->rebuild();
    const QString english = QString::fromStdString(english_form("NAME" + rest)).replace("NAME", "試作機");
    EXPECT_EQ(root_of(*view)->text(0), english);
    manager->set_language("ja", false);
    EXPECT_EQ(root_of(*view)->text(0).toStdString(), "試作機" + without_gap_marks(rest));
    manager->set_language("en", false);
    EXPECT_EQ(root_of(*view)->text(0), english);
    manager->set_language("ja", false);
}

// A stored airfoil's name (a DAT file's title) in the wing, stage and tail
// rows stays as stored in English, even one made of words of the tables; the
// fixed words of the rows are translated, and both follow later switches.
TEST_F(AircraftTreeTest, AirfoilRowsShowTheStoredNamesAsStored) {
    halvane::testing::ScopedCatalogue cat;
    const Eigen::MatrixX2d foil = halvane::testing::naca4(2, 4, 12, 20);
    for (const char* name : {"練習機", "主翼テスト"}) {
        SCOPED_TRACE(name);
        const QString stored = QString::fromUtf8(name);
        const int64_t id = cat.add_airfoil(name, foil);
        set_current_language("ja");
        auto manager = std::make_unique<LanguageManager>(qApp);
        auto view = make(aircraft::AircraftKind::Glider);
        view->airframe.wing_airfoil_id = static_cast<int>(id);
        view->airframe.tail_airfoil_id = static_cast<int>(id);
        AircraftTreeWidget* tree = tree_of(*view);
        tree->rebuild();
        const testing::ShownAlone shown(tree);
        // The rows that name the airfoil, as the tree writes them in Japanese.
        const QStringList japanese = testing::rows_naming(tree, stored);
        ASSERT_GE(japanese.size(), 4) << japanese.join(" | ").toStdString();  // wing, its root, stage 1, tail, ...
        testing::expect_rows_follow_language(*manager, tree, stored, japanese);
    }
}

TEST_F(AircraftTreeTest, StationsSignsAndPropeller) {
    auto view = make(aircraft::AircraftKind::Hpa);
    view->airframe.span_m = 20.0;
    view->airframe.dihedral_break = 0.5;
    view->airframe.wing_z_m = 0.0;
    view->airframe.set_planform_sections({{0.0, 1.0, 0}, {0.5, 0.8, 0}, {1.0, 0.4, 0}});
    view->rebuild_model();
    QTreeWidgetItem* root = root_of(*view);
    QTreeWidgetItem* middle = find_row(root, QStringLiteral("折れ点 1  5.00 m (50 %)  コード 0.800 m"));
    ASSERT_NE(middle, nullptr);
    EXPECT_EQ(child_texts(middle), (QStringList{"位置(中心から): 5.00 m", "コード: 0.800 m", "2段目の翼型: 翼根と同じ"}));
    EXPECT_EQ(middle->child(0)->data(0, Qt::UserRole).toList(),
              (QVariantList{"section", 1, "pos", "折れ点の位置 [m]"}));
    EXPECT_NE(find_row(root, QStringLiteral("主翼  2 段")), nullptr);
    EXPECT_EQ(find_row(root, QStringLiteral("折れ点: "))->text(0), QStringLiteral("折れ点: 50 % (中心から 5.00 m)"));
    EXPECT_EQ(find_row(root, QStringLiteral("主翼の前後位置"))->text(0), QStringLiteral("主翼の前後位置: +0.000 m"));

    QTreeWidgetItem* propeller = find_row(root, QStringLiteral("プロペラ  φ3.00 m  "));
    ASSERT_NE(propeller, nullptr);
    EXPECT_EQ(kind_of(propeller), QStringLiteral("propeller"));
    const QStringList rows = child_texts(propeller);
    ASSERT_GE(rows.size(), 3 + 3);
    EXPECT_EQ(rows[1], QStringLiteral("ブレード枚数: ") + QString::number(view->spec.n_blades) + QStringLiteral(" 枚"));
    QStringList parts = rows.mid(3);
    QStringList expected{"バックプレート"};
    for (int b = 1; b <= view->spec.n_blades; ++b) expected << QStringLiteral("第%1ブレード").arg(b);
    expected << "スピナ";
    EXPECT_EQ(parts, expected);
    for (int i = 3; i < propeller->childCount(); ++i) EXPECT_EQ(kind_of(propeller->child(i)), QStringLiteral("propeller"));
}

TEST_F(AircraftTreeTest, HangGliderLayout) {
    auto view = make(aircraft::AircraftKind::Glider);
    view->load_airframe(aircraft::hang_glider_airframe());
    QTreeWidgetItem* root = root_of(*view);
    EXPECT_TRUE(root->text(0).startsWith(QStringLiteral("ハンググライダー  翼幅 ")));
    const QStringList groups = child_texts(root);
    ASSERT_EQ(groups.size(), 5);
    EXPECT_EQ(child_texts(root->child(0)).size(), 3);
    EXPECT_EQ(groups[1], QStringLiteral("フレキシブル・デルタ翼"));
    EXPECT_EQ(groups[4], QStringLiteral("平面図: 翼型・翼弦長を編集 / 正面図・側面図: 今後実装予定"));
    EXPECT_TRUE(child_texts(root->child(2)).contains(QStringLiteral("a frame right")));
    EXPECT_EQ(child_texts(root->child(3)), (QStringList{"pilot body"}));
    for (int i = 0; i < root->child(1)->childCount(); ++i)
        EXPECT_TRUE(root->child(1)->child(i)->text(0).startsWith(QStringLiteral("sail ")));

    // No analysis group even with a result on the view.
    auto overlay = std::make_shared<wing::AnalysisOverlay>();
    overlay->wake_length_m = 1.0;
    view->set_analysis_overlay(overlay);
    tree_of(*view)->rebuild();
    EXPECT_EQ(root_of(*view)->childCount(), 5);
}

// ------------------------------------------------------------------ placing

// The rows of the open groups of `tree`, top to bottom.
std::vector<QModelIndex> open_rows(const QTreeView& tree) {
    std::vector<QModelIndex> rows;
    for (QModelIndex row = tree.model()->index(0, 0); row.isValid(); row = tree.indexBelow(row)) rows.push_back(row);
    return rows;
}

bool row_in_sight(const QTreeView& tree, const QModelIndex& row) {
    const QRect at = tree.visualRect(row);
    return at.top() >= 0 && at.bottom() <= tree.viewport()->rect().bottom();
}

std::ptrdiff_t rows_in_sight(const QTreeView& tree) {
    const std::vector<QModelIndex> rows = open_rows(tree);
    return std::count_if(rows.begin(), rows.end(), [&](const QModelIndex& row) { return row_in_sight(tree, row); });
}

// Every row of the open groups of `tree` is in sight or brought into it by
// the vertical scroll bar; where all of them show, the tree is no taller
// than they are and shows no bar. Returns whether all of them show.
bool expect_open_rows_in_reach(AircraftTreeWidget& tree) {
    const std::vector<QModelIndex> rows = open_rows(tree);
    EXPECT_GT(rows.size(), 10u);
    if (rows.empty()) return false;
    const QScrollBar* sideways = tree.horizontalScrollBar();
    QScrollBar* bar = tree.verticalScrollBar();
    if (row_in_sight(tree, rows.back())) {
        int rows_height = 0;
        for (const QModelIndex& row : rows) rows_height += tree.visualRect(row).height();
        EXPECT_FALSE(bar->isVisible());
        EXPECT_LE(tree.height(), rows_height + (sideways->isVisible() ? sideways->height() : 0));
        return true;
    }
    const std::ptrdiff_t shown_rows = rows_in_sight(tree);
    EXPECT_GT(shown_rows, 0);
    EXPECT_TRUE(bar->isVisible()) << shown_rows << " of " << rows.size() << " rows in sight and no scroll bar";
    bar->setValue(bar->maximum());
    EXPECT_TRUE(row_in_sight(tree, rows.back()));
    bar->setValue(0);
    return false;
}

const QSize USUAL_SIZES[] = {QSize(1920, 1080), QSize(1366, 768), QSize(800, 600)};

std::string described(const QSize& size) { return std::to_string(size.width()) + "x" + std::to_string(size.height()); }

// Every row of the open groups is in reach at the usual screen sizes in both
// languages: the tree reaches down to 10 px above the view's bottom and,
// where its rows are taller than that, shows its vertical scroll bar, which
// brings the last row into sight. Where they fit, it is no taller than they
// are and shows no bar. It stays in the left half of the view, clear of the
// compass and the colour bar, its rows scrolling sideways where they are
// wider.
TEST_F(AircraftTreeTest, EveryOpenRowIsShownOrScrolledToAtTheUsualSizes) {
    const testing::InstalledLanguage language;
    const struct {
        const char* name;
        aircraft::AircraftKind kind;
        bool hang_glider;
    } airframes[] = {
        {"glider", aircraft::AircraftKind::Glider, false},
        {"human-powered", aircraft::AircraftKind::Hpa, false},
        {"hang glider", aircraft::AircraftKind::Glider, true},
    };
    for (const auto& airframe : airframes) {
        auto view = make(airframe.kind);
        if (airframe.hang_glider) view->load_airframe(aircraft::hang_glider_airframe());
        AircraftTreeWidget* tree = tree_of(*view);
        const testing::ShownAlone shown(tree);
        for (const char* code : {"ja", "en"}) {
            language.manager->set_language(code, false);
            tree->expandAll();
            for (const QSize size : USUAL_SIZES) {
                SCOPED_TRACE(std::string(airframe.name) + " " + code + " " + described(size));
                view->resize(size);
                Access::layout_model_tree(*view);
                testing::settle();
                const QRect viewport = tree->viewport()->rect();
                const QScrollBar* sideways = tree->horizontalScrollBar();
                EXPECT_EQ(tree->geometry().topLeft(), QPoint(10, 10));
                EXPECT_LE(tree->geometry().bottom(), size.height() - 10);
                EXPECT_LE(tree->geometry().right(), size.width() / 2);
                const int rows_width = static_cast<const QAbstractItemView*>(tree)->sizeHintForColumn(0);
                EXPECT_EQ(sideways->isVisible(), rows_width > viewport.width())
                    << rows_width << " px of rows in " << viewport.width();
                if (!expect_open_rows_in_reach(*tree)) {
                    EXPECT_EQ(tree->height(), size.height() - 20) << "the tree stops short of the room it has";
                }
            }
        }
    }
}

// Where the shown boxes, buttons and captions of `editor` stand in the view.
std::vector<QRect> placed_controls(const PlanformEditorBase& editor) {
    std::vector<QRect> placed;
    for (const QWidget* control : editor.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!control->isHidden()) placed.push_back(control->geometry().translated(editor.pos()));
    }
    return placed;
}

// The tree lies over an open dimension editor, so that its rows take their
// clicks: it keeps clear of the editor's boxes, buttons and captions, which
// would else lie under it and lose their clicks to it, and its rows still
// show or scroll into sight. It follows the boxes as the editor lays them
// out again for another size of the view, and takes the view's height back
// once the editor closes.
TEST_F(AircraftTreeTest, NoBoxOfAnOpenEditorLiesUnderTheTree) {
    register_planform_editor();
    register_fuselage_editor();
    const testing::InstalledLanguage language;
    for (const aircraft::AircraftKind kind : {aircraft::AircraftKind::Glider, aircraft::AircraftKind::Hpa}) {
        auto view = make(kind);
        AircraftTreeWidget* tree = tree_of(*view);
        const testing::ShownAlone shown(tree);
        for (const char* code : {"ja", "en"}) {
            language.manager->set_language(code, false);
            tree->expandAll();
            for (const auto& [mode, drawing] : {std::pair(DrawingView::Plan, "plan"),
                                                std::pair(DrawingView::Front, "front"),
                                                std::pair(DrawingView::Side, "side")}) {
                view->resize(USUAL_SIZES[0]);
                ASSERT_TRUE(view->apply_planform_mode(true, mode, false));
                const PlanformEditorBase* editor = view->active_overlay();
                ASSERT_NE(editor, nullptr);
                for (const QSize size : USUAL_SIZES) {
                    SCOPED_TRACE(std::string(kind == aircraft::AircraftKind::Hpa ? "human-powered" : "glider") + " " +
                                 code + " " + described(size) + " " + drawing);
                    if (view->size() != size) {
                        const std::vector<QRect> before = placed_controls(*editor);
                        view->resize(size);
                        // The editor lays its boxes out again on its timer.
                        ASSERT_TRUE(testing::eventually([&] { return placed_controls(*editor) != before; }));
                    }
                    const std::vector<QRect> placed = placed_controls(*editor);
                    EXPECT_GT(placed.size(), 5u);
                    for (const QRect& at : placed) {
                        EXPECT_FALSE(at.intersects(tree->geometry()))
                            << "a box at " << at.x() << "," << at.y() << " under the tree at " << tree->y() << ", "
                            << tree->width() << "x" << tree->height();
                    }
                    EXPECT_EQ(tree->x(), 10);
                    expect_open_rows_in_reach(*tree);
                    if (size.width() >= 1366) {
                        EXPECT_GE(rows_in_sight(*tree), 5);
                    }
                }
                ASSERT_TRUE(view->apply_planform_mode(false, mode, false));
                EXPECT_EQ(tree->geometry().topLeft(), QPoint(10, 10));
                if (!expect_open_rows_in_reach(*tree)) {
                    EXPECT_EQ(tree->height(), view->height() - 20) << "the closed editor's boxes still keep it short";
                }
            }
        }
    }
}

// ----------------------------------------------------------- analysis group

wing::OverlayPtr lifting_line_overlay() {
    auto o = std::make_shared<wing::AnalysisOverlay>();
    o->label = "揚力線";
    o->summary = "CL 0.85";
    o->details = {{"CDi", "0.0123"}};
    o->eta = (Eigen::VectorXd(3) << -1, 0, 1).finished();
    o->gamma = (Eigen::VectorXd(3) << 0, 2, 0).finished();
    o->wake_length_m = 2.5;
    return o;
}

TEST_F(AircraftTreeTest, OverlayGroupWithoutPanelData) {
    auto view = make(aircraft::AircraftKind::Glider);
    view->set_analysis_overlay(lifting_line_overlay());
    tree_of(*view)->rebuild();
    QTreeWidgetItem* group = root_of(*view)->child(root_of(*view)->childCount() - 1);
    EXPECT_EQ(group->text(0), QStringLiteral("解析図  揚力線"));
    EXPECT_EQ(group->toolTip(0), QStringLiteral("計算結果を 3D モデルへ重ねて表示しています"));
    EXPECT_EQ(child_texts(group), (QStringList{"CL 0.85", "CDi: 0.0123", "揚力ベクトル (25% コード位置)", "循環 Γ [m²/s]",
                                               "後流パネル (2.5 m)"}));
    EXPECT_EQ(kind_of(group->child(0)), QStringLiteral("overlay"));
    EXPECT_EQ(kind_of(group->child(1)), QStringLiteral("aircraft"));
    EXPECT_EQ(group->child(2)->data(0, Qt::UserRole).toList(), (QVariantList{"overlay_layer", "vectors"}));
    EXPECT_TRUE(group->child(2)->flags() & Qt::ItemIsUserCheckable);
    EXPECT_TRUE(view->layer_switches.empty());  // filling never switches a layer

    // A click on the box switches the layer once; the box stays as set on the next rebuild.
    group->child(3)->setCheckState(0, Qt::Unchecked);
    ASSERT_EQ(view->layer_switches.size(), 1u);
    EXPECT_EQ(view->layer_switches[0], (std::pair<std::string, bool>{"curve", false}));
    tree_of(*view)->rebuild();
    group = root_of(*view)->child(root_of(*view)->childCount() - 1);
    EXPECT_EQ(group->child(3)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(group->child(2)->checkState(0), Qt::Checked);
    EXPECT_EQ(view->layer_switches.size(), 1u);

    // Double-clicking any row of the group opens the specification dialog.
    emit tree_of(*view)->itemDoubleClicked(group->child(3), 0);
    EXPECT_EQ(view->airframe_edits, 1);
}

TEST_F(AircraftTreeTest, OverlayGroupWithLatticePanels) {
    auto view = make(aircraft::AircraftKind::Glider);
    auto o = std::make_shared<wing::AnalysisOverlay>(*lifting_line_overlay());
    o->method = "vlm";
    o->wake_length_m = 0.0;
    testing::give_zero_lattice_panels(*o, 2);
    view->set_analysis_overlay(o);
    tree_of(*view)->rebuild();
    QTreeWidgetItem* group = root_of(*view)->child(root_of(*view)->childCount() - 1);
    const QString space(QChar(0x3000));
    QStringList layers = child_texts(group).mid(2);
    EXPECT_EQ(layers, (QStringList{"翼幅方向分布を表示", space + "揚力ベクトル (75% コード位置)", space + "循環 Γ [m²/s]",
                                   "格子ごとの値を表示", space + "格子ごとの揚力矢印", space + "誘導抗力を含む合力ベクトル",
                                   space + "循環 Γ の矢印", space + "ΔCp による格子色分け"}));
    // The boxes follow the view's switches, a missing switch counting as on.
    for (int i = 2; i < group->childCount(); ++i) {
        const std::string key = group->child(i)->data(0, Qt::UserRole).toList().value(1).toString().toStdString();
        EXPECT_EQ(group->child(i)->checkState(0) == Qt::Checked, view->overlay_on(key)) << key;
    }
}

// In English the language manager translates the rows of a rebuilt tree on
// screen, after the rebuild. Its new texts are item changes that switch no
// layer: a switch of the span or lattice display rebuilds the tree, whose
// rows would be translated again, without end.
TEST_F(AircraftTreeTest, TranslatedOverlayRowsSwitchNoLayer) {
    set_current_language("ja");
    auto manager = std::make_unique<LanguageManager>(qApp);
    manager->set_language("en", false);
    auto view = make(aircraft::AircraftKind::Glider);
    // The tree on screen on its own, where the manager follows its rows.
    AircraftTreeWidget* tree = tree_of(*view);
    const testing::ShownAlone shown(tree);
    auto o = std::make_shared<wing::AnalysisOverlay>(*lifting_line_overlay());
    o->method = "vlm";
    testing::give_zero_lattice_panels(*o, 2);
    view->set_analysis_overlay(o);
    tree->rebuild();
    view->layer_switches.clear();
    for (int pass = 0; pass < 20; ++pass) QCoreApplication::processEvents();
    QTreeWidgetItem* group = root_of(*view)->child(root_of(*view)->childCount() - 1);
    const QString span_rows = QString::fromStdString(english_form("翼幅方向分布を表示"));
    EXPECT_NE(span_rows, QStringLiteral("翼幅方向分布を表示"));
    EXPECT_NE(find_row(group, span_rows), nullptr);
    EXPECT_TRUE(view->layer_switches.empty()) << view->layer_switches.size() << " switches";
    // A box the user ticks still switches its layer.
    QTreeWidgetItem* lattice = find_row(group, QString::fromStdString(english_form("格子ごとの値を表示")));
    ASSERT_NE(lattice, nullptr);
    view->layer_switches.clear();
    lattice->setCheckState(0, lattice->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    ASSERT_FALSE(view->layer_switches.empty());
    EXPECT_EQ(view->layer_switches.front().first, "mode_panel");
    manager->set_language("ja", false);
}

// A panel-method result: surface pressures and relaxed wake lines, no
// spanwise distribution and no single wake length. Its rows are exactly the
// layers the view draws for it, and each box switches what it names.
TEST_F(AircraftTreeTest, OverlayGroupOfAPanelMethodListsTheLayersDrawn) {
    auto view = make(aircraft::AircraftKind::Glider);
    auto o = std::make_shared<wing::AnalysisOverlay>();
    o->label = "パネル法";
    o->method = "panel";
    o->surface_corners = wing::CornerArray::Zero(2, 12);
    o->surface_cp = Eigen::VectorXd::Zero(2);
    o->surface_corner_cp = wing::CornerValues::Zero(2, 4);
    o->wake_lines.push_back(wing::Points3::Zero(3, 3));
    ASSERT_FALSE(o->has_distribution());
    view->set_analysis_overlay(o);
    ASSERT_TRUE(view->analysis_overlay);
    tree_of(*view)->rebuild();
    QTreeWidgetItem* group = root_of(*view)->child(root_of(*view)->childCount() - 1);
    EXPECT_EQ(child_texts(group), (QStringList{"機体表面 Cp グラデーション", "後流パネル"}));
    QTreeWidgetItem* wake = find_row(group, QStringLiteral("後流パネル"));
    ASSERT_NE(wake, nullptr);
    EXPECT_EQ(wake->data(0, Qt::UserRole).toList(), (QVariantList{"overlay_layer", "wake"}));
    EXPECT_EQ(wake->checkState(0) == Qt::Checked, view->overlay_on("wake"));
    wake->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(view->overlay_on("wake"));
}

// ------------------------------------------------------------------- editing

TEST_F(AircraftTreeTest, ValueEditsWriteTheAirframeAndRebuild) {
    auto view = make(aircraft::AircraftKind::Glider);
    const int serial = Access::panel_serial(*view);
    int window_updates = 0;
    view->model_changed_callback = [&] { ++window_updates; };
    QTreeWidgetItem* span = find_row(root_of(*view), QStringLiteral("翼幅: "));
    answer_input(15.0);
    emit tree_of(*view)->itemDoubleClicked(span, 0);
    EXPECT_EXACT(view->airframe.span_m, 15.0);
    EXPECT_EQ(window_updates, 1);
    EXPECT_EQ(Access::panel_serial(*view), serial + 1);
    EXPECT_EQ(log.last(), QStringLiteral("翼幅 [m] を 15.00 にしました"));
    EXPECT_NE(find_row(root_of(*view), QStringLiteral("翼幅: 15.00 m")), nullptr);
    {
        // In English the sentence keeps its "set to" (it read "Span [m] 15.00").
        set_current_language("en");
        answer_input(15.5);
        emit tree_of(*view)->itemDoubleClicked(find_row(root_of(*view), QStringLiteral("翼幅: ")), 0);
        EXPECT_EQ(LanguageManager::compose(log.last()), QStringLiteral("Span [m] set to 15.50"));
        set_current_language("ja");
        answer_input(15.0);
        emit tree_of(*view)->itemDoubleClicked(find_row(root_of(*view), QStringLiteral("翼幅: ")), 0);
        EXPECT_EQ(log.last(), QStringLiteral("翼幅 [m] を 15.00 にしました"));
    }
    EXPECT_NEAR(view->parts.at("wing_right").vertices.col(0).maxCoeff(), 7.5, 0.05);

    // Percent rows store fractions.
    double shown = 0.0;
    answer_input(45.0, &shown);
    emit tree_of(*view)->itemDoubleClicked(find_row(root_of(*view), QStringLiteral("機首の割合")), 0);
    EXPECT_EXACT(shown, 42.0);
    EXPECT_EXACT(view->airframe.nose_ratio, 0.45);
    EXPECT_EQ(log.last(), QStringLiteral("機首の割合 [%] を 45 にしました"));

    // An OK on the value the dialog opened with changes nothing: a value
    // outside the row's limits (set in AircraftDialog) opens as it is, one
    // of more decimals than the row's is not rounded, and a
    // station's chord is neither; a value typed is still held to the limits.
    view->airframe.fuselage_len_m = 30.0;
    view->airframe.sweep_deg = 1.234;
    view->rebuild_model();
    const size_t before_untouched = log.texts.size();
    answer_input(std::nullopt, &shown);
    emit tree_of(*view)->itemDoubleClicked(find_row(root_of(*view), QStringLiteral("胴体長")), 0);
    EXPECT_EXACT(shown, 30.0);
    EXPECT_EXACT(view->airframe.fuselage_len_m, 30.0);
    answer_input(std::nullopt, &shown);
    emit tree_of(*view)->itemDoubleClicked(find_row(root_of(*view), QStringLiteral("後退角")), 0);
    EXPECT_NEAR(shown, 1.2, 1e-12);
    EXPECT_EXACT(view->airframe.sweep_deg, 1.234);
    EXPECT_EQ(log.texts.size(), before_untouched);
    answer_input(40.0);
    emit tree_of(*view)->itemDoubleClicked(find_row(root_of(*view), QStringLiteral("胴体長")), 0);
    EXPECT_EXACT(view->airframe.fuselage_len_m, 30.0);  // the reach stops at the value held
    answer_input(28.0);
    emit tree_of(*view)->itemDoubleClicked(find_row(root_of(*view), QStringLiteral("胴体長")), 0);
    EXPECT_EXACT(view->airframe.fuselage_len_m, 28.0);

    // Cancel changes nothing and says nothing.
    const size_t reports = log.texts.size();
    when_modal_opens([](QWidget* widget) { qobject_cast<QDialog*>(widget)->reject(); });
    emit tree_of(*view)->itemDoubleClicked(find_row(root_of(*view), QStringLiteral("翼幅: ")), 0);
    EXPECT_EXACT(view->airframe.span_m, 15.0);
    EXPECT_EQ(log.texts.size(), reports);
}

// A number typed in a value row's dialog is read with either decimal
// separator, and a grouped one is never read with the separator dropped
// (Qt's own box made "1.6" typed under a decimal comma a 16 m span, and
// "1,6" under a decimal point too): on a grouped number Enter gives way to
// the value shown, and the airframe stays as it was. OK clicked without
// Enter takes what was typed as well.
TEST_F(AircraftTreeTest, ATypedValueIsReadInTheUsersLocaleOrRefused) {
    struct Case {
        QLocale locale;
        const char* typed;
        bool enter;   // Enter in the box, else a click on OK
        double span;  // what the row leaves, the old 13.4 when refused
    };
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const std::vector<Case> cases = {
        {german, "16,5", true, 16.5},  {german, "1.6", true, 1.6},   {english, "16.5", true, 16.5},
        {english, "1,6", true, 1.6},   {german, "16,5", false, 16.5}, {german, "1.6", false, 1.6},
        {english, "16,500", true, 13.4}, {german, "1.234,5", true, 13.4},
    };
    const QLocale previous;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString() + " " + c.typed);
        QLocale::setDefault(c.locale);
        auto view = make(aircraft::AircraftKind::Glider);
        ASSERT_NEAR(view->airframe.span_m, 13.4, 1e-12);
        when_modal_opens([&c](QWidget* widget) {
            auto* box = widget->findChild<QDoubleSpinBox*>();
            ASSERT_NE(box, nullptr);
            select_and_type(box, QString::fromLatin1(c.typed));
            if (c.enter) {
                QTest::keyClick(box, Qt::Key_Return);
            } else {
                widget->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            }
            if (widget->isVisible()) qobject_cast<QDialog*>(widget)->reject();  // never left open
        });
        emit tree_of(*view)->itemDoubleClicked(find_row(root_of(*view), QStringLiteral("翼幅: ")), 0);
        EXPECT_NEAR(view->airframe.span_m, c.span, 1e-12);
    }
    QLocale::setDefault(previous);
}

// OK on a number the value row's box cannot read (a span of "0" m, below the
// 1 m it allows, or an emptied box) closed the dialog with the stored span as
// if nothing had been typed. It is told with the box's range and the dialog
// stays open on the text as typed; a span typed then is taken.
TEST_F(AircraftTreeTest, OkOnANumberTheBoxCannotReadTellsItAndKeepsTheDialog) {
    const QLocale previous;
    QLocale::setDefault(QLocale::c());
    for (const char* typed : {"0", ""}) {
        SCOPED_TRACE(typed);
        auto view = make(aircraft::AircraftKind::Glider);
        ASSERT_NEAR(view->airframe.span_m, 13.4, 1e-12);
        QString warning;
        bool stayed_open = false;
        when_modal_opens([&](QWidget* widget) {
            auto* dialog = qobject_cast<QDialog*>(widget);
            ASSERT_NE(dialog, nullptr);
            auto* box = dialog->findChild<QDoubleSpinBox*>();
            type_over(box, QString::fromLatin1(typed));
            when_modal_opens([&warning](QWidget* shown) {
                auto* message = qobject_cast<QMessageBox*>(shown);
                ASSERT_NE(message, nullptr);
                warning = message->text();
                message->accept();
            });
            QPushButton* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
            ok->click();
            stayed_open = dialog->isVisible();
            select_and_type(box, QStringLiteral("15.5"));
            ok->click();
            if (dialog->isVisible()) dialog->reject();  // never left open
        });
        emit tree_of(*view)->itemDoubleClicked(find_row(root_of(*view), QStringLiteral("翼幅: ")), 0);
        EXPECT_TRUE(stayed_open);
        EXPECT_TRUE(warning.contains(QStringLiteral("1.00 から 60.00 までの数値を入力してください"))) << warning.toStdString();
        EXPECT_NEAR(view->airframe.span_m, 15.5, 1e-12);
    }
    QLocale::setDefault(previous);
}

// A result drawn over the model belongs to the shape it was worked out for:
// a row edit that changes the airframe drops it and the tree's analysis
// group with it; accepting the value shown keeps both; a result published
// afterwards shows as before.
TEST_F(AircraftTreeTest, AnAirframeEditDropsTheAnalysisOverlay) {
    auto view = make(aircraft::AircraftKind::Glider);
    const QString group = QStringLiteral("解析図  揚力線");
    view->set_analysis_overlay(lifting_line_overlay());
    ASSERT_NE(find_row(root_of(*view), group), nullptr);

    answer_input(std::nullopt);  // OK on the value shown
    emit tree_of(*view)->itemDoubleClicked(find_row(root_of(*view), QStringLiteral("翼幅: ")), 0);
    EXPECT_NE(view->analysis_overlay, nullptr);
    EXPECT_NE(find_row(root_of(*view), group), nullptr);

    answer_input(15.0);
    emit tree_of(*view)->itemDoubleClicked(find_row(root_of(*view), QStringLiteral("翼幅: ")), 0);
    EXPECT_EXACT(view->airframe.span_m, 15.0);
    EXPECT_EQ(view->analysis_overlay, nullptr);
    EXPECT_EQ(find_row(root_of(*view), group), nullptr);

    view->set_analysis_overlay(lifting_line_overlay());
    EXPECT_NE(view->analysis_overlay, nullptr);
    EXPECT_NE(find_row(root_of(*view), group), nullptr);
}

// A root or tip chord edit on a multi-stage wing changes the wing drawn, so
// the taper ratio shown matches it.
TEST_F(AircraftTreeTest, ChordRowsOfAMultiStageWingChangeTheWing) {
    auto view = make(aircraft::AircraftKind::Glider);
    view->airframe.set_planform_sections({{0.0, 1.3, 0}, {0.6, 1.0, 0}, {1.0, 0.5, 0}});
    view->rebuild_model();
    answer_input(0.4);
    emit tree_of(*view)->itemDoubleClicked(find_row(root_of(*view), QStringLiteral("翼端コード")), 0);
    EXPECT_EXACT(view->airframe.planform_stations().back().chord_m, 0.4);
    EXPECT_EXACT(view->airframe.chord_at(1.0), 0.4);
    EXPECT_EQ(find_row(root_of(*view), QStringLiteral("テーパ比"))->text(0),
              QStringLiteral("テーパ比: ") + QString::number(0.4 / 1.3, 'f', 3));
    // The wing tip drawn: the chordwise extent of the outermost section.
    const MeshVertices& wing = view->parts.at("wing_right").vertices;
    const double tip_x = wing.col(0).maxCoeff();
    double z_lo = 1e9, z_hi = -1e9;
    for (Eigen::Index i = 0; i < wing.rows(); ++i) {
        if (wing(i, 0) > tip_x - 1e-6) {
            z_lo = std::min(z_lo, wing(i, 2));
            z_hi = std::max(z_hi, wing(i, 2));
        }
    }
    EXPECT_NEAR(z_hi - z_lo, 0.4, 0.02);
}

// A flight-data edit that leaves CLmax at or below CLmin is refused with a
// warning naming the values; the airframe stays as it was. A stored
// disagreement does not block the other rows.
TEST_F(AircraftTreeTest, DisagreeingFlightDataEditsAreRefused) {
    auto view = make(aircraft::AircraftKind::Glider);
    const aircraft::AircraftSpec before = view->airframe;
    QString warning;
    when_modal_opens([&warning](QWidget* widget) {
        auto* input = qobject_cast<QDialog*>(widget);
        ASSERT_NE(input, nullptr);
        ASSERT_NE(input->findChild<QDoubleSpinBox*>(), nullptr);
        input->findChild<QDoubleSpinBox*>()->setValue(1.5);
        input->accept();
        when_modal_opens([&warning](QWidget* box) {
            auto* message = qobject_cast<QMessageBox*>(box);
            ASSERT_NE(message, nullptr);
            warning = message->text();
            message->accept();
        });
    });
    emit tree_of(*view)->itemDoubleClicked(find_row(root_of(*view), QStringLiteral("CLmin")), 0);
    EXPECT_TRUE(warning.startsWith(QStringLiteral("最大揚力係数 CLmax は最小揚力係数 CLmin より大きくしてください")))
        << warning.toStdString();
    EXPECT_TRUE(warning.contains(QStringLiteral("CLmin 1.50")));
    EXPECT_EQ(view->airframe, before);

    view->airframe.flight_cl_max = 0.1;  // stored that way
    view->rebuild_model();
    answer_input(14.0);
    emit tree_of(*view)->itemDoubleClicked(find_row(root_of(*view), QStringLiteral("翼幅: ")), 0);
    EXPECT_EXACT(view->airframe.span_m, 14.0);
}

TEST_F(AircraftTreeTest, StationEdits) {
    auto view = make(aircraft::AircraftKind::Glider);
    view->airframe.span_m = 20.0;
    view->airframe.set_planform_sections({{0.0, 1.0, 0}, {0.3, 0.9, 0}, {0.6, 0.7, 0}, {1.0, 0.4, 0}});
    view->rebuild_model();
    AircraftTreeWidget* tree = tree_of(*view);

    // Break 1 moved beyond break 2 ends up after it.
    answer_input(8.0);
    TreeAccess::edit_section(*tree, 1, QStringLiteral("pos"), QStringLiteral("折れ点の位置 [m]"));
    auto stations = view->airframe.planform_stations();
    ASSERT_EQ(stations.size(), 4u);
    EXPECT_EXACT(stations[1].s, 0.6);
    EXPECT_EXACT(stations[2].s, 0.8);
    EXPECT_EXACT(stations[2].chord_m, 0.9);
    EXPECT_EQ(log.last(), QStringLiteral("2 段目の位置を 8.000 m にしました"));

    answer_input(1.1);
    TreeAccess::edit_section(*tree, 0, QStringLiteral("chord"), QStringLiteral("コード長 [m]"));
    EXPECT_EXACT(view->airframe.root_chord_m, 1.1);
    EXPECT_EQ(log.last(), QStringLiteral("1 段目のコードを 1.100 m にしました"));

    // An OK on the chord as shown keeps a chord of more decimals than the
    // dialog's, and says nothing.
    auto finer = view->airframe.planform_stations();
    finer[2].chord_m = 0.7012;
    view->airframe.set_planform_sections(finer);
    view->rebuild_model();
    const size_t before_untouched = log.texts.size();
    answer_input(std::nullopt);
    TreeAccess::edit_section(*tree, 2, QStringLiteral("chord"), QStringLiteral("コード長 [m]"));
    EXPECT_EXACT(view->airframe.planform_stations()[2].chord_m, 0.7012);
    EXPECT_EQ(log.texts.size(), before_untouched);

    // Without a picker (no catalogue) the airfoil edit does nothing.
    const size_t reports = log.texts.size();
    TreeAccess::edit_section(*tree, 0, QStringLiteral("foil"), QString());
    EXPECT_EQ(log.texts.size(), reports);

    int asked = 0;
    set_airfoil_picker([&](QWidget*, const QString& title, int current, bool fit, const QString&) {
        ++asked;
        EXPECT_EQ(title, QStringLiteral("3 段目の翼型"));
        EXPECT_EQ(current, 0);
        EXPECT_FALSE(fit);
        return std::optional<PickedAirfoil>(PickedAirfoil{0, QString(), true});
    });
    TreeAccess::edit_section(*tree, 2, QStringLiteral("foil"), QString());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(view->airframe.airfoil_scale);  // the picker's choice is airframe-wide
    EXPECT_EQ(log.last(), QStringLiteral("3 段目の翼型を 翼根と同じ にしました"));

    // A station index beyond the list (the airframe changed meanwhile) does nothing.
    TreeAccess::edit_section(*tree, 9, QStringLiteral("chord"), QString());
    EXPECT_EQ(asked, 1);
}

TEST_F(AircraftTreeTest, AirfoilEdits) {
    auto view = make(aircraft::AircraftKind::Glider);
    set_airfoil_picker([](QWidget*, const QString& title, int, bool, const QString&) {
        if (title == QStringLiteral("尾翼の翼型")) return std::optional<PickedAirfoil>(PickedAirfoil{42, "NACA 0009", false});
        return std::optional<PickedAirfoil>(PickedAirfoil{0, QString(), true});
    });
    emit tree_of(*view)->itemDoubleClicked(find_row(root_of(*view), QStringLiteral("尾翼の翼型")), 0);
    EXPECT_EQ(view->airframe.tail_airfoil_id, 42);
    EXPECT_EQ(view->airframe.tail_airfoil_name, "NACA 0009");
    EXPECT_EQ(log.last(), QStringLiteral("尾翼の翼型を「NACA 0009」にしました"));
    TreeAccess::edit_airfoil(*tree_of(*view), QStringLiteral("wing"));
    EXPECT_EQ(view->airframe.wing_airfoil_id, 0);
    EXPECT_TRUE(view->airframe.airfoil_scale);
    EXPECT_EQ(log.last(), QStringLiteral("翼根の翼型を「内蔵翼型」にしました"));
}

TEST_F(AircraftTreeTest, RowKindsDispatchAndTheMenu) {
    auto view = make(aircraft::AircraftKind::Hpa);
    AircraftTreeWidget* tree = tree_of(*view);
    QTreeWidgetItem* root = root_of(*view);
    emit tree->itemDoubleClicked(root, 0);
    EXPECT_EQ(view->airframe_edits, 1);
    emit tree->itemDoubleClicked(find_row(root, QStringLiteral("バックプレート")), 0);
    EXPECT_EQ(view->propeller_edits, 1);
    QTreeWidgetItem empty;
    emit tree->itemDoubleClicked(&empty, 0);
    EXPECT_EQ(view->airframe_edits, 1);

    emit tree->customContextMenuRequested(QPoint(5, 5));
    ASSERT_EQ(view->propeller_menus.size(), 1u);
    EXPECT_EQ(view->propeller_menus[0], tree->viewport()->mapToGlobal(QPoint(5, 5)));
}

// The specification dialog, reached from the tree, changes the model.
TEST_F(AircraftTreeTest, SpecificationDialogChangesTheModel) {
    auto view = make(aircraft::AircraftKind::Glider);
    view->record_edits = false;
    when_modal_opens([](QWidget* widget) {
        auto* dialog = qobject_cast<AircraftDialog*>(widget);
        ASSERT_NE(dialog, nullptr);
        dialog->span->setValue(16.0);
        dialog->fuse_len->setValue(6.5);
        dialog->accept();
    });
    const int serial = Access::panel_serial(*view);
    emit tree_of(*view)->itemDoubleClicked(root_of(*view), 0);
    EXPECT_EXACT(view->airframe.span_m, 16.0);
    EXPECT_EXACT(view->airframe.fuselage_len_m, 6.5);
    EXPECT_GT(Access::panel_serial(*view), serial);
    EXPECT_NE(find_row(root_of(*view), QStringLiteral("胴体  L 6.50 m")), nullptr);
    EXPECT_TRUE(LanguageManager::compose(log.last())
                    .startsWith(QStringLiteral("グライダーの諸元を更新しました (翼幅 16.0 m")));
}

}  // namespace
}  // namespace halvane
