// Live switching of window texts between Japanese and English.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QTest>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "common/ui/language_manager.h"
#include "common/ui/prompts.h"
#include "support/ui/event_wait.h"
#include "support/ui/language_manager_access.h"
#include "support/ui/small_screen.h"

namespace halvane {
namespace {

// A window with one widget of each kind the manager treats, every text in
// Japanese.
struct Window {
    QMainWindow main;
    QLabel* label;
    QPushButton* button;
    QCheckBox* check;
    QGroupBox* group;
    QMenu* menu;
    QAction* action;
    QLineEdit* line;
    QSpinBox* spin;
    QDoubleSpinBox* dspin;
    QTabWidget* tabs;
    QPlainTextEdit* log;
    QTextEdit* plain_view;
    QTextBrowser* rich_view;
    QTextEdit* editor;
    QComboBox* combo;
    QTreeWidget* tree;
    QTableWidget* table;
    QListWidget* list;
    QDockWidget* dock;
    QProgressBar* progress;

    Window() {
        main.setWindowTitle("取扱説明書");
        auto* central = new QWidget;
        auto* layout = new QVBoxLayout(central);
        label = new QLabel("準備完了");
        label->setToolTip("翼型を選択");
        label->setStatusTip("解析が完了しました");
        button = new QPushButton("閉じる");
        check = new QCheckBox("座標点を表示");
        group = new QGroupBox("機体諸元");
        menu = main.menuBar()->addMenu("ファイル(&F)");
        action = menu->addAction("取扱説明書...");
        action->setToolTip("プロペラ諸元を編集...");
        action->setStatusTip("視点をリセット");
        main.addToolBar("標準ビュー")->addAction(action);
        line = new QLineEdit;
        line->setText("翼型");
        line->setPlaceholderText("名前またはファイル名…");
        spin = new QSpinBox;
        spin->setPrefix("並列数:");
        spin->setSuffix(" 点");
        spin->setSpecialValueText("既定");
        dspin = new QDoubleSpinBox;
        dspin->setPrefix("翼幅 ");
        dspin->setSuffix(" 枚");
        dspin->setSpecialValueText("なし");
        tabs = new QTabWidget;
        tabs->addTab(new QWidget, "解析");
        tabs->addTab(new QWidget, "結果");
        tabs->addTab(new QWidget, "XFOIL");
        log = new QPlainTextEdit("解析ログ\n完了しました");
        log->setReadOnly(true);
        plain_view = new QTextEdit;
        plain_view->setPlainText("解析履歴");
        plain_view->setReadOnly(true);
        rich_view = new QTextBrowser;
        rich_view->setHtml("<h2>翼型解析</h2><p><b>翼型</b> を <a href=\"https://example.org\">選択</a>"
                           " table</p><table><tr><td>主翼</td><td>尾翼</td></tr></table>");
        editor = new QTextEdit;
        editor->setPlainText("翼型");
        combo = new QComboBox;
        combo->addItems({"グライダー", "人力飛行機", "XFOIL"});
        tree = new QTreeWidget;
        tree->setColumnCount(2);
        tree->setHeaderLabels({"名称", "種別:"});
        auto* top = new QTreeWidgetItem(tree, {"機体", "主翼"});
        new QTreeWidgetItem(top, {"尾翼", "胴体"});
        top->child(0)->setToolTip(1, "翼型を選択");
        table = new QTableWidget(2, 2);
        table->setItem(0, 0, new QTableWidgetItem("翼根"));
        table->item(0, 0)->setToolTip("解析が完了しました");
        table->setItem(1, 1, new QTableWidgetItem("翼端"));  // (0, 1) and (1, 0) have no item
        table->setHorizontalHeaderItem(0, new QTableWidgetItem("翼型"));
        table->setVerticalHeaderItem(1, new QTableWidgetItem("行"));
        list = new QListWidget;
        list->addItems({"湖面", "桟橋"});
        dock = new QDockWidget("ライブラリ");
        main.addDockWidget(Qt::LeftDockWidgetArea, dock);
        progress = new QProgressBar;
        progress->setFormat("完了 100 %");
        for (QWidget* w : std::initializer_list<QWidget*>{label, button, check, group, line, spin, dspin, tabs,
                                                 log, plain_view, rich_view, editor, combo, tree,
                                                 table, list, progress}) {
            layout->addWidget(w);
        }
        main.setCentralWidget(central);
    }

    // Every text the manager may touch, by a name of its own.
    std::map<std::string, QString> snapshot() const {
        std::map<std::string, QString> s;
        s["window"] = main.windowTitle();
        s["label"] = label->text();
        s["label.tip"] = label->toolTip();
        s["label.status"] = label->statusTip();
        s["button"] = button->text();
        s["check"] = check->text();
        s["group"] = group->title();
        s["menu"] = menu->title();
        s["action"] = action->text();
        s["action.tip"] = action->toolTip();
        s["action.status"] = action->statusTip();
        s["line"] = line->text();
        s["line.placeholder"] = line->placeholderText();
        s["spin.prefix"] = spin->prefix();
        s["spin.suffix"] = spin->suffix();
        s["spin.special"] = spin->specialValueText();
        s["dspin.prefix"] = dspin->prefix();
        s["dspin.suffix"] = dspin->suffix();
        s["dspin.special"] = dspin->specialValueText();
        for (int i = 0; i < tabs->count(); ++i) s["tab" + std::to_string(i)] = tabs->tabText(i);
        s["log"] = log->toPlainText();
        s["plain_view"] = plain_view->toPlainText();
        s["rich_view"] = rich_view->toHtml();
        s["editor"] = editor->toPlainText();
        for (int i = 0; i < combo->count(); ++i) s["combo" + std::to_string(i)] = combo->itemText(i);
        auto* top = tree->topLevelItem(0);
        s["tree.top0"] = top->text(0);
        s["tree.top1"] = top->text(1);
        s["tree.child0"] = top->child(0)->text(0);
        s["tree.child1"] = top->child(0)->text(1);
        s["tree.child1.tip"] = top->child(0)->toolTip(1);
        s["tree.header0"] = tree->headerItem()->text(0);
        s["tree.header1"] = tree->headerItem()->text(1);
        s["table00"] = table->item(0, 0)->text();
        s["table00.tip"] = table->item(0, 0)->toolTip();
        s["table11"] = table->item(1, 1)->text();
        s["table.h0"] = table->horizontalHeaderItem(0)->text();
        s["table.v1"] = table->verticalHeaderItem(1)->text();
        s["list0"] = list->item(0)->text();
        s["list1"] = list->item(1)->text();
        s["dock"] = dock->windowTitle();
        s["progress"] = progress->format();
        return s;
    }
};

class LanguageManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        set_current_language("ja");
        manager = new LanguageManager(qApp);
    }
    void TearDown() override {
        delete manager;
        set_current_language("ja");
    }
    LanguageManager* manager = nullptr;
};

TEST_F(LanguageManagerTest, EnglishAndBackRestoresEveryTextExactly) {
    Window w;
    w.main.show();
    const auto japanese = w.snapshot();
    const QString rich_html = w.rich_view->toHtml();

    manager->set_language("en", false);
    const auto english = w.snapshot();
    std::map<std::string, QString> expected = {
        {"window", "User Manual"},
        {"label", "Ready"},
        {"label.tip", "Airfoil Select"},
        {"label.status", "Analysis Completed"},
        {"button", "Close"},
        {"check", "Show Coordinate Points"},
        {"group", "Aircraft Specifications"},
        {"menu", "File (&F)"},
        {"action", "User Manual..."},
        {"action.tip", "Edit Propeller Specifications..."},
        {"action.status", "Reset View"},
        {"line", "翼型"},  // an edit's own text is never touched
        {"line.placeholder", "Name or file name..."},
        {"spin.prefix", "Parallel workers:"},
        {"spin.suffix", " points"},  // the blank before the unit stays: "12 points", not "12points"
        {"spin.special", "Default"},
        {"dspin.prefix", "Span "},
        {"dspin.suffix", " blades"},
        {"dspin.special", "None"},
        {"tab0", "Analysis"},
        {"tab1", "Results"},
        {"tab2", "XFOIL"},
        {"log", "Analysis Log\nCompleted"},
        {"plain_view", "Analysis History"},
        {"editor", "翼型"},  // editable text edits are never touched
        {"combo0", "Glider"},
        {"combo1", "Human-Powered Aircraft"},
        {"combo2", "XFOIL"},
        {"tree.top0", "Aircraft"},
        {"tree.top1", "Main Wing"},
        {"tree.child0", "Tail"},
        {"tree.child1", "Fuselage"},
        {"tree.child1.tip", "Airfoil Select"},
        {"tree.header0", "Name"},
        {"tree.header1", "Type:"},
        {"table00", "Root"},
        {"table00.tip", "Analysis Completed"},
        {"table11", "Tip"},
        {"table.h0", "Airfoil"},
        {"table.v1", "row"},
        {"list0", "Lake Surface"},
        {"list1", "Pier"},
        {"dock", "Library"},
        {"progress", "Done 100 %"},  // the state written on a bar
    };
    for (const auto& [name, text] : expected) EXPECT_EQ(english.at(name), text) << name;

    manager->set_language("ja", false);
    EXPECT_EQ(w.snapshot(), japanese);
    EXPECT_EQ(w.rich_view->toHtml(), rich_html);
    // Nothing is left behind on the objects.
    EXPECT_FALSE(w.label->property("_brca_original_text").isValid());
    EXPECT_FALSE(w.combo->itemData(0, LanguageManager::ROLE_ORIGINAL).isValid());
}

// A state written on a bar follows every later switch, whichever language
// it was written in; a bar's own counts ("%p %") are no state to keep.
TEST_F(LanguageManagerTest, AProgressStateFollowsEverySwitchWhicheverLanguageWroteIt) {
    QProgressBar bar;
    bar.show();
    const struct {
        const char* written_in;
        const char* japanese;
        const char* english;
    } cases[] = {
        {"en", "完了 100 %", "Done 100 %"},
        {"ja", "完了 100 %", "Done 100 %"},
        {"en", "停止 / エラー", "Stopped / Error"},
        {"en", "%p %", "%p %"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.written_in) + " " + c.japanese);
        manager->set_language(c.written_in, false);
        LanguageManager::show_state(&bar, QString::fromUtf8(c.japanese));
        EXPECT_EQ(bar.format(), QString::fromUtf8(std::string(c.written_in) == "en" ? c.english : c.japanese));
        for (const char* code : {"ja", "en", "ja"}) {
            manager->set_language(code, false);
            EXPECT_EQ(bar.format(), QString::fromUtf8(std::string(code) == "en" ? c.english : c.japanese)) << code;
        }
    }
}

TEST_F(LanguageManagerTest, RichTextViewKeepsItsFormattingAndLinks) {
    QTextBrowser view;
    view.setHtml("<p><b>翼型</b> を <a href=\"https://example.org/x\">選択</a></p>"
                 "<table><tr><td>主翼</td></tr></table>");
    view.show();
    manager->set_language("en", false);
    EXPECT_EQ(view.toPlainText().contains("Airfoil"), true);
    EXPECT_FALSE(contains_japanese(view.toPlainText().toStdString()));
    const QString html = view.toHtml();
    EXPECT_TRUE(html.contains("https://example.org/x")) << html.toStdString();
    EXPECT_TRUE(html.contains("<table")) << html.toStdString();
    EXPECT_TRUE(html.contains("font-weight")) << html.toStdString();
}

// A rich-text view's document holds each <br> as a line separator: a piece
// is translated with its lines as line feeds, so that a middle dot opening
// the second line reads as a bullet too (it read " / Nodes …"), and put back
// as line separators (its lines stay in one paragraph).
TEST_F(LanguageManagerTest, RichTextLinesBrokenByBrAreTranslatedAsLines) {
    QTextBrowser view;
    view.setHtml("<b>直した内容</b><br>・節点を 160 点から 81 点へ配り直しました（PANE・曲率の効き 1.00／後縁密度比 0.15）"
                 "<br>・一周の向きが逆だったので、上面から回る向きへ直しました");
    view.show();
    manager->set_language("en", false);
    const QString shown = view.toPlainText();
    EXPECT_EQ(shown.count(QStringLiteral("\n\u2022 ")), 2) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("\n /"))) << shown.toStdString();
    EXPECT_EQ(view.document()->blockCount(), 1);
    manager->set_language("ja", false);
    EXPECT_EQ(view.toPlainText().count(QStringLiteral("\n・")), 2) << view.toPlainText().toStdString();
}

TEST_F(LanguageManagerTest, KeepTextViewIsLeftAlone) {
    QTextBrowser view;
    view.setProperty(LanguageManager::KEEP_TEXT_PROPERTY, true);
    view.setHtml("<p>翼型 <a href=\"#a\">選択</a></p>");
    const QString html = view.toHtml();
    view.show();
    manager->set_language("en", false);
    EXPECT_EQ(view.toHtml(), html);
}

TEST_F(LanguageManagerTest, TextViewHintsFollowTheLanguageAlsoOverAKeptLog) {
    QPlainTextEdit log;
    log.setProperty(LanguageManager::KEEP_TEXT_PROPERTY, true);
    log.setPlaceholderText("解析ログ");
    log.setPlainText("XFOIL 翼型 log");
    QTextBrowser notes;
    notes.setPlaceholderText("計算のログ(世代ごとの最良・平均飛距離など)");
    log.show();
    notes.show();
    manager->set_language("en", false);
    EXPECT_EQ(log.placeholderText().toStdString(), english_form("解析ログ"));
    EXPECT_FALSE(contains_japanese(notes.placeholderText().toStdString())) << notes.placeholderText().toStdString();
    EXPECT_EQ(log.toPlainText(), "XFOIL 翼型 log");
    manager->set_language("ja", false);
    EXPECT_EQ(log.placeholderText(), "解析ログ");
    EXPECT_EQ(notes.placeholderText(), "計算のログ(世代ごとの最良・平均飛距離など)");
}

TEST_F(LanguageManagerTest, LabelStateAndIdempotence) {
    QLabel label("準備完了");
    label.show();
    manager->set_language("en", false);
    EXPECT_EQ(label.text(), "Ready");
    EXPECT_EQ(label.property("_brca_original_text").toString(), "準備完了");
    manager->refresh();
    EXPECT_EQ(label.text(), "Ready");
    EXPECT_EQ(label.property("_brca_original_text").toString(), "準備完了");

    // The owner sets a new Japanese text: the next pass keeps and translates it.
    label.setText("閉じる");
    manager->refresh();
    EXPECT_EQ(label.text(), "Close");
    EXPECT_EQ(label.property("_brca_original_text").toString(), "閉じる");

    manager->set_language("ja", false);
    EXPECT_EQ(label.text(), "閉じる");
    EXPECT_FALSE(label.property("_brca_original_text").isValid());

    // Empty texts and texts without Japanese are never written or kept.
    QLabel plain("XFOIL 6.99");
    plain.show();
    manager->set_language("en", false);
    EXPECT_EQ(plain.text(), "XFOIL 6.99");
    EXPECT_FALSE(plain.property("_brca_original_text").isValid());
    EXPECT_FALSE(plain.property("_brca_original_tooltip").isValid());
}

TEST_F(LanguageManagerTest, NoStaleOriginalComesBack) {
    QLabel label("準備完了");
    label.show();
    manager->set_language("en", false);
    // The owner replaces the translated text by one without Japanese.
    label.setText("42 %");
    manager->set_language("ja", false);
    EXPECT_EQ(label.text(), "42 %");
    EXPECT_FALSE(label.property("_brca_original_text").isValid());
}

TEST_F(LanguageManagerTest, TabTextsFollowTheirTabs) {
    QTabWidget tabs;
    QWidget* first = new QWidget;
    QWidget* second = new QWidget;
    tabs.addTab(first, "解析");
    tabs.addTab(second, "結果");
    tabs.show();
    manager->set_language("en", false);
    tabs.tabBar()->moveTab(0, 1);
    ASSERT_EQ(tabs.widget(0), second);
    manager->set_language("ja", false);
    EXPECT_EQ(tabs.tabText(0), "結果");
    EXPECT_EQ(tabs.tabText(1), "解析");
}

TEST_F(LanguageManagerTest, HiddenWindowIsTranslatedWhenShown) {
    QWidget shown;
    shown.show();
    QWidget hidden;
    auto* label = new QLabel("終了", &hidden);
    hidden.setWindowTitle("背景設定");
    manager->set_language("en", false);
    EXPECT_EQ(label->text(), "終了");
    hidden.show();
    EXPECT_EQ(label->text(), "Exit");
    EXPECT_EQ(hidden.windowTitle(), "Background Settings");
    hidden.hide();
    manager->set_language("ja", false);
    EXPECT_EQ(label->text(), "Exit");
    hidden.show();
    EXPECT_EQ(label->text(), "終了");
}

TEST_F(LanguageManagerTest, ChangedItemsAndComboSelection) {
    QWidget parent;
    auto* combo = new QComboBox(&parent);
    combo->addItems({"翼根", "翼端"});
    auto* tree = new QTreeWidget(&parent);
    auto* item = new QTreeWidgetItem(tree, {"主翼"});
    auto* table = new QTableWidget(1, 1, &parent);
    table->setItem(0, 0, new QTableWidgetItem("尾翼"));
    auto* list = new QListWidget(&parent);
    list->addItem("湖面");
    auto* sibling = new QLabel(&parent);
    parent.show();
    manager->set_language("en", false);

    // Tree and table items changed later are translated at once.
    item->setText(0, "胴体");
    EXPECT_EQ(item->text(0), "Fuselage");
    table->item(0, 0)->setText("翼型");
    EXPECT_EQ(table->item(0, 0)->text(), "Airfoil");
    // A list item waits for the list's next widget pass.
    list->item(0)->setText("桟橋");
    EXPECT_EQ(list->item(0)->text(), "桟橋");
    // Choosing a combo entry treats the combo's parent and its children.
    sibling->setText("発進");
    combo->setCurrentIndex(1);
    EXPECT_EQ(sibling->text(), "Launch");
    EXPECT_EQ(list->item(0)->text(), "Pier");

    // Rows added to a shown tree or list (a tree rebuilt after an edit) are
    // translated together once the events are processed, tool tips too.
    tree->clear();
    auto* added = new QTreeWidgetItem(tree, {"尾翼"});
    added->setToolTip(0, "翼型を選択");
    new QTreeWidgetItem(added, {"主翼"});
    list->addItem("湖面");
    QCoreApplication::processEvents();
    EXPECT_EQ(added->text(0), "Tail");
    EXPECT_EQ(added->toolTip(0), "Airfoil Select");
    EXPECT_EQ(added->child(0)->text(0), "Main Wing");
    EXPECT_EQ(list->item(1)->text(), "Lake Surface");

    manager->set_language("ja", false);
    EXPECT_EQ(added->text(0), "尾翼");
    EXPECT_EQ(added->toolTip(0), "翼型を選択");
    EXPECT_EQ(table->item(0, 0)->text(), "翼型");
    EXPECT_EQ(combo->itemText(1), "翼端");
    EXPECT_EQ(sibling->text(), "発進");
}

TEST_F(LanguageManagerTest, HeadersRelabelledOnAShownTableAreTranslated) {
    // A station table relabelled while its window is on show (filled anew,
    // a break added to a wing): its headers follow the language like the
    // first ones did, the user's cell stays as typed.
    QWidget parent;
    auto* layout = new QVBoxLayout(&parent);
    auto* table = new QTableWidget(1, 2);
    layout->addWidget(table);
    table->setHorizontalHeaderLabels({"翼根", "単位"});
    table->setItem(0, 0, new QTableWidgetItem("主翼"));
    parent.show();
    manager->set_language("en", false);
    ASSERT_EQ(table->horizontalHeaderItem(0)->text(), "Root");

    // The same labels again (a table filled anew), then a column more.
    table->setHorizontalHeaderLabels({"翼根", "単位"});
    EXPECT_TRUE(halvane::testing::eventually([&] { return table->horizontalHeaderItem(0)->text() == "Root"; }));
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), "Unit");
    table->insertColumn(1);
    table->setHorizontalHeaderLabels({"翼根", "翼端", "単位"});
    auto* users = new QTableWidgetItem("試作機");
    LanguageManager::keep_user_text(users);
    table->setItem(0, 1, users);
    EXPECT_TRUE(halvane::testing::eventually([&] { return table->horizontalHeaderItem(1)->text() == "Tip"; }));
    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), "Root");
    EXPECT_EQ(table->horizontalHeaderItem(2)->text(), "Unit");
    EXPECT_EQ(table->item(0, 1)->text(), "試作機");

    manager->set_language("ja", false);
    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), "翼根");
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), "翼端");
    EXPECT_EQ(table->horizontalHeaderItem(2)->text(), "単位");
}

TEST_F(LanguageManagerTest, AShownTableRefilledInPlaceWithItsSignalsBlockedIsTranslatedOnce) {
    // A record list listed again with no rows more (a search, a reload):
    // its cells replaced with the table's signals blocked. They stayed in
    // Japanese; now one pass treats them, the user's name stays as typed,
    // and the list is left alone once it is done.
    QWidget parent;
    auto* layout = new QVBoxLayout(&parent);
    auto* table = new QTableWidget(1, 2);
    layout->addWidget(table);
    table->setItem(0, 0, new QTableWidgetItem("主翼"));
    parent.show();
    manager->set_language("en", false);
    ASSERT_EQ(table->item(0, 0)->text(), "Main Wing");
    {
        const QSignalBlocker block(table);
        table->clearContents();
        auto* users = new QTableWidgetItem("試作機");
        LanguageManager::keep_user_text(users);
        table->setItem(0, 0, users);
        table->setItem(0, 1, new QTableWidgetItem("尾翼"));
    }
    EXPECT_TRUE(halvane::testing::eventually([&] { return table->item(0, 1)->text() == "Tail"; }));
    EXPECT_EQ(table->item(0, 0)->text(), "試作機");
    QSignalSpy changes(table->model(), &QAbstractItemModel::dataChanged);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(changes.count(), 0);

    manager->set_language("ja", false);
    EXPECT_EQ(table->item(0, 1)->text(), "尾翼");
    EXPECT_EQ(table->item(0, 0)->text(), "試作機");
}

TEST_F(LanguageManagerTest, MenuIsTreatedWhenItOpens) {
    QMainWindow window;
    QMenu* menu = window.menuBar()->addMenu("表示(&V)");
    window.show();
    manager->set_language("en", false);
    QAction* later = menu->addAction("ステータスバーを表示");
    emit menu->aboutToShow();
    EXPECT_EQ(later->text(), "Show Status Bar");
    // A later change of an action's text is translated through its
    // changed signal.
    later->setText("回転アニメーション");
    EXPECT_EQ(later->text(), "Rotation Animation");
    manager->set_language("ja", false);
    EXPECT_EQ(later->text(), "回転アニメーション");
    EXPECT_EQ(menu->title(), "表示(&V)");
}

// An English form with an '&' between words ("Linear & Extended") shows
// the '&' on a menu entry, a button, a group box, a menu and a tab: read as
// a mnemonic it showed "Linear _Extended", the blank underlined. A mnemonic
// of the form ("File (&F)") still marks its letter, and Japanese comes back
// as it was.
TEST_F(LanguageManagerTest, AnAmpersandBetweenWordsShowsOnEveryTextQtReadsForAMnemonic) {
    const QString japanese = QStringLiteral("拡張線形＆拡張非線形揚力線理論...");
    const QString shown = QStringLiteral("Extended Linear & Extended Nonlinear Lifting-Line Theory...");
    QMainWindow window;
    QMenu* file = window.menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    QMenu* design = window.menuBar()->addMenu(japanese);
    QAction* action = file->addAction(japanese);
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    auto* button = new QPushButton(japanese);
    auto* box = new QGroupBox(japanese);
    auto* tabs = new QTabWidget;
    tabs->addTab(new QWidget, japanese);
    for (QWidget* w : std::initializer_list<QWidget*>{button, box, tabs}) layout->addWidget(w);
    window.setCentralWidget(central);
    window.show();
    manager->set_language("en", false);
    emit file->aboutToShow();

    const std::map<std::string, QString> texts = {
        {"action", action->text()}, {"button", button->text()},    {"group", box->title()},
        {"menu", design->title()},  {"tab", tabs->tabText(0)},
    };
    for (const auto& [what, text] : texts) {
        // What Qt shows: "&&" is one '&', a lone '&' marks the next character.
        EXPECT_EQ(QString(text).replace(QStringLiteral("&&"), QStringLiteral("&")), shown) << what;
        EXPECT_EQ(QKeySequence::mnemonic(text), QKeySequence()) << what;
    }
    EXPECT_EQ(file->title(), QStringLiteral("File (&F)"));

    manager->set_language("ja", false);
    EXPECT_EQ(action->text(), japanese);
    EXPECT_EQ(button->text(), japanese);
    EXPECT_EQ(box->title(), japanese);
    EXPECT_EQ(design->title(), japanese);
    EXPECT_EQ(tabs->tabText(0), japanese);
    EXPECT_EQ(file->title(), QStringLiteral("ファイル(&F)"));
}

TEST_F(LanguageManagerTest, SetLanguageNormalisesSavesAndAlwaysEmits) {
    QSettings settings("BrisaneCalvet", "BrisaneCalvet");
    // The store is the test's own, never the user's.
    EXPECT_TRUE(settings.fileName().startsWith(QDir::tempPath())) << settings.fileName().toStdString();
    settings.remove("language");
    settings.sync();

    QSignalSpy spy(manager, &LanguageManager::language_changed);
    manager->set_language("EN", true);
    EXPECT_FALSE(is_english());
    manager->set_language("en", false);
    EXPECT_TRUE(is_english());
    manager->set_language("en", false);
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(0).at(0).toString(), "ja");
    EXPECT_EQ(spy.at(2).at(0).toString(), "en");
    settings.sync();
    EXPECT_EQ(settings.value("language").toString(), "ja");

    manager->set_language("en", true);
    settings.sync();
    EXPECT_EQ(settings.value("language").toString(), "en");

    // load applies the stored value without writing it.
    set_current_language("ja");
    settings.setValue("language", "fr");
    settings.sync();
    LanguageManager other(qApp);
    other.load();
    EXPECT_FALSE(is_english());
    settings.sync();
    EXPECT_EQ(settings.value("language").toString(), "fr");
    settings.remove("language");
}

// set_language tells whether the choice was kept: false only while the
// settings file cannot be written, and never stuck on a problem met before.
TEST_F(LanguageManagerTest, SetLanguageTellsWhetherTheChoiceWasKept) {
    const QString file = QSettings("BrisaneCalvet", "BrisaneCalvet").fileName();
    QFile::remove(file);
    const auto stored = [] {
        QSettings settings("BrisaneCalvet", "BrisaneCalvet");
        settings.sync();
        return settings.value("language").toString();
    };
    EXPECT_TRUE(manager->set_language("en", false));  // nothing to keep

    ASSERT_TRUE(QDir().mkpath(file));  // a folder where the file goes: refused for any user
    QSignalSpy spy(manager, &LanguageManager::language_changed);
    EXPECT_FALSE(manager->set_language("en", true));
    EXPECT_TRUE(is_english());  // for this session all the same
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(manager->set_language("ja", true));
    ASSERT_TRUE(QDir().rmdir(file));
    EXPECT_TRUE(manager->set_language("en", true));
    EXPECT_EQ(stored(), "en");

    // A damaged file is written over anew.
    {
        QFile damaged(file);
        ASSERT_TRUE(damaged.open(QFile::WriteOnly));
        damaged.write("[General\nlanguage=@Variant(\\0\\0\\0\\x7f)\n\xff\xfe\n");
    }
    LanguageManager other(qApp);
    EXPECT_TRUE(other.set_language("ja", true));
    EXPECT_EQ(stored(), "ja");
    QFile::remove(file);
}

// Qt's own texts (standard buttons, file, colour and message dialogs) follow
// the interface language: Qt's Japanese translations are in while the
// interface is Japanese, and an open dialog's buttons switch with it.
TEST_F(LanguageManagerTest, QtsOwnTextsFollowTheLanguage) {
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    box.show();
    QPushButton* cancel = box.button(QDialogButtonBox::Cancel);
    EXPECT_FALSE(manager->qt_translations_loaded());
    manager->set_language("ja", false);
    ASSERT_TRUE(manager->qt_translations_loaded()) << "Qt's Japanese translations (qt6-translations-l10n) are missing";
    EXPECT_TRUE(contains_japanese(cancel->text().toStdString())) << cancel->text().toStdString();
    QDialogButtonBox later(QDialogButtonBox::Cancel);
    EXPECT_EQ(later.button(QDialogButtonBox::Cancel)->text(), cancel->text());

    manager->set_language("en", false);
    EXPECT_FALSE(manager->qt_translations_loaded());
    EXPECT_EQ(cancel->text().remove(QLatin1Char('&')), QStringLiteral("Cancel"));

    manager->set_language("ja", false);
    delete manager;  // its translations leave with it
    manager = nullptr;
    EXPECT_FALSE(contains_japanese(QDialogButtonBox(QDialogButtonBox::Cancel).button(QDialogButtonBox::Cancel)->text().toStdString()));
}

// Where Qt's Japanese catalogue has a gap or a slip, the texts of Qt's own
// that the windows show are Japanese all the same: the type of a folder and
// of a drive in the file dialogs' list, and the Backspace key in a menu's
// shortcut (spelt "Backspae" there). English gives Qt's own words again.
TEST_F(LanguageManagerTest, QtsTextsThatItsCatalogueLacksOrMisspellsAreRightInBothLanguages) {
    const QFileInfo folder(QCoreApplication::applicationDirPath());
    const QFileInfo drive(QDir::rootPath());
    const QFileIconProvider types;
    const QKeySequence backspace(Qt::Key_Backspace);
    manager->set_language("ja", false);
    ASSERT_TRUE(manager->qt_translations_loaded()) << "Qt's Japanese translations (qt6-translations-l10n) are missing";
    for (const QFileInfo& info : {folder, drive}) {
        EXPECT_TRUE(contains_japanese(types.type(info).toStdString())) << types.type(info).toStdString();
    }
    EXPECT_EQ(backspace.toString(QKeySequence::NativeText).toStdString(), "Backspace");
    EXPECT_EQ(QKeySequence(QStringLiteral("Ctrl+Backspace")), QKeySequence(Qt::CTRL | Qt::Key_Backspace));
    // The rest of the catalogue is still asked.
    EXPECT_TRUE(contains_japanese(QDialogButtonBox(QDialogButtonBox::Cancel).button(QDialogButtonBox::Cancel)->text().toStdString()));

    manager->set_language("en", false);
    EXPECT_EQ(types.type(folder).toStdString(), "Folder");
    EXPECT_EQ(types.type(drive).toStdString(), "Drive");
    EXPECT_EQ(backspace.toString(QKeySequence::NativeText).toStdString(), "Backspace");
}

TEST_F(LanguageManagerTest, InstallStoresTheManagerOnTheApplication) {
    EXPECT_EQ(LanguageManager::of_application(), nullptr);
    LanguageManager* installed = LanguageManager::install(qApp);
    EXPECT_EQ(LanguageManager::of_application(), installed);
    delete installed;
    EXPECT_EQ(LanguageManager::of_application(), nullptr);
    qApp->setProperty(LanguageManager::APP_PROPERTY, QVariant());
}

// A composer goes with its owner also while the language stays: windows
// opened and closed in a session that never changes its language leave none
// behind, and the composers of the windows still open are called at the
// next change.
TEST_F(LanguageManagerTest, ComposersOfClosedWindowsGoWithoutAChangeOfLanguage) {
    QObject open_owner;
    int composed = 0;
    LanguageManager::follow_language(&open_owner, [&composed] { ++composed; });
    const std::size_t kept = LanguageManagerTestAccess::kept_followers();
    for (int window = 0; window < 20; ++window) {
        QWidget closed;
        auto* name = new QLabel(&closed);
        LanguageManager::show_composed(name, LanguageManager::user_part(QStringLiteral("試作機")));
        LanguageManager::show_composed_title(&closed, LanguageManager::user_part(QStringLiteral("山田の翼")));
        LanguageManager::follow_language(&closed, [] {});
    }
    EXPECT_EQ(LanguageManagerTestAccess::kept_followers(), kept);
    manager->set_language("en", false);
    EXPECT_EQ(composed, 1);
    manager->set_language("ja", false);
}

TEST(QtTr, NullStaysNullAndFollowsTheLanguage) {
    set_current_language("en");
    EXPECT_TRUE(tr(QString()).isNull());
    EXPECT_EQ(tr(QString("準備完了")), "Ready");
    set_current_language("ja");
    EXPECT_EQ(tr(QString("準備完了")), "準備完了");
}

TEST_F(LanguageManagerTest, ATextSetWhileTheWindowIsShownIsTranslated) {
    // A status line or a result written after the window opened: only its
    // parent hears of it (a layout request), and the window of the repaint.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* label = new QLabel("準備完了");
    auto* button = new QPushButton("閉じる");
    layout->addWidget(label);
    layout->addWidget(button);
    window.show();
    ASSERT_TRUE(halvane::testing::window_exposed(&window));
    manager->set_language("en", false);
    EXPECT_EQ(label->text(), "Ready");
    label->setText("閉じる");
    button->setText("準備完了");
    EXPECT_TRUE(halvane::testing::eventually([&] { return label->text() == "Close" && button->text() == "Ready"; }))
        << label->text().toStdString() << " / " << button->text().toStdString();
    manager->set_language("ja", false);
    EXPECT_EQ(label->text(), "閉じる");
    EXPECT_EQ(button->text(), "準備完了");
}

TEST_F(LanguageManagerTest, AResultWrittenIntoAShownTextViewIsTranslated) {
    // A calculation's summary replaces a read-only view's text while the
    // window is on show: neither the view nor its parent hears of it, only
    // the document. Lines appended to a log stay as written.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* result = new QPlainTextEdit;
    result->setReadOnly(true);
    auto* log = new QPlainTextEdit;
    log->setReadOnly(true);
    layout->addWidget(result);
    layout->addWidget(log);
    window.show();
    ASSERT_TRUE(halvane::testing::window_exposed(&window));
    manager->set_language("en", false);
    log->setPlainText("Ready");
    result->setPlainText("準備完了");
    EXPECT_TRUE(halvane::testing::eventually([&] { return result->toPlainText() == "Ready"; }))
        << result->toPlainText().toStdString();
    log->appendPlainText("閉じる");
    QCoreApplication::processEvents();
    EXPECT_EQ(log->toPlainText(), "Ready\n閉じる");
    manager->set_language("ja", false);
    EXPECT_EQ(result->toPlainText(), "準備完了");
}

// A note written with write_composed into a label or a result view that the
// program writes again later: the user's part stays as typed and the note
// follows switches both ways; the next text written over it is translated
// as any other, and later switches leave it to the manager.
TEST_F(LanguageManagerTest, ANoteComposedIntoAViewHoldsUntilTheNextText) {
    struct View {
        const char* name;
        std::function<QWidget*(QWidget*)> make;
        std::function<QString(QWidget*)> text;
        std::function<void(QWidget*, const QString&)> write;
    };
    const View views[] = {
        {"label", [](QWidget* p) { return new QLabel(p); }, [](QWidget* w) { return static_cast<QLabel*>(w)->text(); },
         [](QWidget* w, const QString& t) { static_cast<QLabel*>(w)->setText(t); }},
        {"plain view",
         [](QWidget* p) {
             auto* view = new QPlainTextEdit(p);
             view->setReadOnly(true);
             return view;
         },
         [](QWidget* w) { return static_cast<QPlainTextEdit*>(w)->toPlainText(); },
         [](QWidget* w, const QString& t) { static_cast<QPlainTextEdit*>(w)->setPlainText(t); }},
        {"rich view",
         [](QWidget* p) {
             auto* view = new QTextEdit(p);
             view->setReadOnly(true);
             return view;
         },
         [](QWidget* w) { return static_cast<QTextEdit*>(w)->toPlainText(); },
         [](QWidget* w, const QString& t) { static_cast<QTextEdit*>(w)->setPlainText(t); }},
    };
    const QString note = QStringLiteral("「") + LanguageManager::user_part(QStringLiteral("閉じる")) +
                         QStringLiteral("」は既にあります。上書きしますか?");
    for (const View& v : views) {
        for (const char* first : {"ja", "en"}) {
            SCOPED_TRACE(std::string(v.name) + " " + first);
            manager->set_language(first, false);
            QWidget window;
            auto* layout = new QVBoxLayout(&window);
            QWidget* view = v.make(&window);
            layout->addWidget(view);
            window.show();
            ASSERT_TRUE(halvane::testing::window_exposed(&window));
            v.write(view, QStringLiteral("準備完了"));
            halvane::testing::settle();
            LanguageManager::write_composed(view, note);
            halvane::testing::settle();
            for (const char* code : {"en", "ja", "en"}) {
                manager->set_language(code, false);
                halvane::testing::settle();
                const QString text = v.text(view);
                EXPECT_TRUE(text.contains(QStringLiteral("閉じる"))) << code << ": " << text.toStdString();
                EXPECT_EQ(text.contains(QStringLiteral("上書き")), !is_english()) << code << ": " << text.toStdString();
            }
            v.write(view, QStringLiteral("準備完了"));
            halvane::testing::settle();
            EXPECT_TRUE(halvane::testing::eventually([&] { return v.text(view) == "Ready"; }))
                << v.text(view).toStdString();
            manager->set_language("ja", false);
            EXPECT_EQ(v.text(view), QStringLiteral("準備完了"));
            manager->set_language("en", false);
            EXPECT_EQ(v.text(view), QStringLiteral("Ready"));
        }
    }
}

TEST_F(LanguageManagerTest, TheUsersTextsStayAsTypedAndTheFixedTextsAroundThemFollow) {
    // A window that shows stored designs: the names and notes are the
    // user's, the titles, headers and hints are the program's.
    QMainWindow main;
    main.setWindowTitle("機体データベース");
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* name = new QLabel("試作機");
    LanguageManager::keep_user_text(name);
    name->setToolTip("名称");
    auto* caption = new QLabel("名称");
    auto* table = new QTableWidget(1, 2);
    table->setHorizontalHeaderLabels({"名称", "メモ"});
    auto* named = new QTableWidgetItem("試作機");
    named->setToolTip("山田の翼");
    LanguageManager::keep_user_text(named);
    auto* unread = new QTableWidgetItem("山田翼型");  // text the user's, tool tip the program's
    unread->setToolTip("読めません");
    LanguageManager::keep_user_text(unread, LanguageManager::KEEP_ITEM_TEXT);
    table->setItem(0, 0, named);
    table->setItem(0, 1, unread);
    auto* tree = new QTreeWidget;
    tree->setColumnCount(2);
    auto* row = new QTreeWidgetItem(tree, QStringList{"山田の翼", "主翼"});
    LanguageManager::keep_user_text(row, 0);
    auto* list = new QListWidget;
    list->addItem("山田の翼");
    LanguageManager::keep_user_text(list->item(0));
    list->addItem("主翼");
    auto* combo = new QComboBox;
    combo->addItems({"試作機", "主翼"});
    LanguageManager::keep_user_text(combo, 0);
    for (QWidget* w : std::initializer_list<QWidget*>{name, caption, table, tree, list, combo}) layout->addWidget(w);
    main.setCentralWidget(page);
    QMenu* menu = main.menuBar()->addMenu("ファイル");
    QAction* user_action = menu->addAction(QString());
    LanguageManager::keep_user_text(user_action);
    QAction* fixed_action = menu->addAction("主翼");
    QString composed_title;
    QObject owner;
    const auto compose = [&] {
        user_action->setText(LanguageManager::user_text_then("試作機", "の諸元を編集..."));
        composed_title = LanguageManager::compose(LanguageManager::user_part("山田の翼") + "の諸元を編集");
    };
    compose();
    LanguageManager::follow_language(&owner, compose);
    main.show();

    const auto texts = [&] {
        return QStringList{name->text(),         named->text(),          named->toolTip(),
                           unread->text(),       row->text(0),           list->item(0)->text(),
                           combo->itemText(0),   user_action->text(),    composed_title};
    };
    const QStringList users = texts();
    const auto fixed = [&] {
        return QStringList{main.windowTitle(),        name->toolTip(),          caption->text(),
                           unread->toolTip(),         row->text(1),             list->item(1)->text(),
                           combo->itemText(1),        fixed_action->text(),
                           table->horizontalHeaderItem(0)->text(), table->horizontalHeaderItem(1)->text()};
    };
    const QStringList japanese = fixed();
    EXPECT_EQ(users, (QStringList{"試作機", "試作機", "山田の翼", "山田翼型", "山田の翼", "山田の翼", "試作機",
                                  "試作機の諸元を編集...", "山田の翼の諸元を編集"}));

    manager->set_language("en", false);
    EXPECT_EQ(texts(), (QStringList{"試作機", "試作機", "山田の翼", "山田翼型", "山田の翼", "山田の翼", "試作機",
                                    "試作機 — Edit Specifications...", "山田の翼 — Edit Specifications"}));
    QStringList english;
    for (const QString& t : japanese) english << QString::fromStdString(english_form(t.toStdString()));
    EXPECT_EQ(fixed(), english);
    for (const QString& t : fixed()) EXPECT_FALSE(contains_japanese(t.toStdString())) << t.toStdString();
    // A refresh while English is shown leaves them too.
    manager->refresh();
    EXPECT_EQ(texts()[0], "試作機");

    manager->set_language("ja", false);
    EXPECT_EQ(texts(), users);
    EXPECT_EQ(fixed(), japanese);
}

TEST_F(LanguageManagerTest, AUsersNameEqualToAFixedTextStaysAsTypedWhileStoredDefaultsFollow) {
    // A polar set or airframe the user named 主翼 (also the tree's fixed
    // label for the main wing) is the user's word; the names and notes that
    // the program seeds into its stores are its own wording.
    struct Case {
        const char* text;
        bool follows;  // the program's stored default
    };
    const Case cases[] = {{"主翼", false}, {"尾翼", false}, {"試作機", false},
                          {"標準グライダー (既定)", true}, {"起動時の既定諸元。翼幅 28.3 m。", true}};
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    auto* list = new QListWidget;
    auto* combo = new QComboBox;
    layout->addWidget(list);
    layout->addWidget(combo);
    std::vector<QLabel*> labels;
    for (const Case& c : cases) {
        auto* label = new QLabel(c.text);
        LanguageManager::keep_user_text(label);
        layout->addWidget(label);
        labels.push_back(label);
        list->addItem(c.text);
        LanguageManager::keep_user_text(list->item(list->count() - 1));
        combo->addItem(c.text);
        LanguageManager::keep_user_text(combo, combo->count() - 1);
    }
    page.show();
    manager->set_language("en", false);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const QString expected = c.follows ? QString::fromStdString(english_form(c.text)) : QString::fromUtf8(c.text);
        ASSERT_NE(QString::fromStdString(english_form(c.text)), QString::fromUtf8(c.text)) << c.text;
        const int row = static_cast<int>(i);
        EXPECT_EQ(labels[i]->text(), expected) << c.text;
        EXPECT_EQ(list->item(row)->text(), expected) << c.text;
        EXPECT_EQ(combo->itemText(row), expected) << c.text;
        const QString composed = LanguageManager::compose(QStringLiteral("「") + LanguageManager::user_part(c.text) +
                                                          QStringLiteral("」を保存しました"));
        EXPECT_TRUE(composed.contains(expected)) << c.text << " in " << composed.toStdString();
    }
    // A list filled while English is shown: its first item becomes the
    // current one (and is treated) before the caller marks it.
    auto* late = new QComboBox;
    layout->addWidget(late);
    late->show();
    for (const Case& c : cases) {
        late->addItem(c.text);
        LanguageManager::keep_user_text(late, late->count() - 1);
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        const QString expected = cases[i].follows ? QString::fromStdString(english_form(cases[i].text))
                                                  : QString::fromUtf8(cases[i].text);
        EXPECT_EQ(late->itemText(static_cast<int>(i)), expected) << cases[i].text;
    }
    manager->set_language("ja", false);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(late->itemText(static_cast<int>(i)), QString::fromUtf8(cases[i].text));
        EXPECT_EQ(labels[i]->text(), QString::fromUtf8(cases[i].text));
        EXPECT_EQ(list->item(static_cast<int>(i))->text(), QString::fromUtf8(cases[i].text));
        EXPECT_EQ(combo->itemText(static_cast<int>(i)), QString::fromUtf8(cases[i].text));
    }
}

TEST_F(LanguageManagerTest, AMessageBoxKeepsTheUsersPathAsTypedAcrossSwitches) {
    // An error that names the chosen path: the wording follows the language,
    // the path stays byte for byte, also in a box open across two switches.
    const QString path = QStringLiteral("/tmp/翼データ/機体.db");
    const QString japanese = QStringLiteral("ファイルを保存できませんでした: ") + path + QStringLiteral(" (書き込みの権限がありません)");
    const QString reference =
        QString::fromStdString(english_form("ファイルを保存できませんでした: PATH (書き込みの権限がありません)"))
            .replace("PATH", path);
    ASSERT_FALSE(contains_japanese(QString(reference).remove(path).toStdString()));
    manager->set_language("en", false);
    QStringList shown;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        shown << label->text();
        manager->set_language("ja", false);
        shown << label->text();
        manager->set_language("en", false);
        shown << label->text() << box->windowTitle();
        box->accept();
    });
    show_message(nullptr, QMessageBox::Warning, QStringLiteral("保存に失敗"), LanguageManager::with_user_part(japanese, path));
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown[0], reference);
    EXPECT_EQ(shown[1], japanese);
    EXPECT_EQ(shown[2], reference);
    EXPECT_EQ(shown[3].toStdString(), english_form("保存に失敗"));
}

// A page of help, too tall for a message box on a 1280x720 screen, reads in
// a window that fits it: the same composed text, the user's name as typed,
// in a read-only pane that scrolls, in either language.
TEST_F(LanguageManagerTest, AMessageTooTallForABoxScrollsInAWindowThatFitsASmallScreen) {
    const QString name = QStringLiteral("主翼");
    QString page = QStringLiteral("「") + LanguageManager::user_part(name) + QStringLiteral("」");
    for (int i = 0; i < 60; ++i) page += QStringLiteral("\n  左ドラッグ: 回転 / 右ドラッグ: パン / ホイール: ズーム");
    for (const char* language : {"ja", "en"}) {
        manager->set_language(language, false);
        const QString expected = LanguageManager::compose(page);
        ASSERT_TRUE(expected.contains(name));
        QStringList faults;
        QTimer::singleShot(0, [&] {
            QWidget* shown = QApplication::activeModalWidget();
            if (!shown) return;
            const auto* pane = shown->findChild<QPlainTextEdit*>();
            if (qobject_cast<QMessageBox*>(shown) || !pane) faults << "a message box";
            if (pane && !pane->isReadOnly()) faults << "an editable pane";
            if (pane && pane->toPlainText() != expected) faults << "the text " + pane->toPlainText().left(40);
            if (!testing::fits_small_screen(shown)) {
                faults << QStringLiteral("at least %1 high").arg(testing::least_size(shown).height());
            }
            shown->close();
        });
        show_message(nullptr, QMessageBox::Information, QStringLiteral("操作方法"), page);
        EXPECT_TRUE(faults.isEmpty()) << language << ": " << faults.join(", ").toStdString();
    }
}

// Every message, of a few lines to a page of long ones, opens in a window
// that fits a small screen: a box where its text fits one, the scrolled
// window where not. The text wraps at the box's label, narrower than the box
// by its margins and icon: measured at the box's width, a page of long lines
// passed for a box and opened 746 px high.
TEST_F(LanguageManagerTest, EveryMessageOpensInAWindowThatFitsASmallScreen) {
    const QString line = QStringLiteral("Line of a long help text, wider than the label of a message box, in words.");
    for (const int lines : {1, 8, 16, 24, 32, 48}) {
        QStringList page;
        for (int i = 0; i < lines; ++i) page << line;
        QString fault;
        QTimer::singleShot(0, [&] {
            QWidget* shown = QApplication::activeModalWidget();
            if (!shown) return;
            testing::settle();
            if (shown->height() > testing::SMALL_SCREEN.height() || !testing::fits_small_screen(shown)) {
                fault = QStringLiteral("%1 at %2×%3").arg(shown->metaObject()->className()).arg(shown->width()).arg(shown->height());
            }
            shown->close();
        });
        show_message(nullptr, QMessageBox::Information, QStringLiteral("操作方法"), page.join(QLatin1Char('\n')));
        EXPECT_TRUE(fault.isEmpty()) << lines << " lines: " << fault.toStdString();
    }
}

TEST_F(LanguageManagerTest, QuestionsKeepTheUsersNameAsTypedWithTheirButtons) {
    const QString name = QStringLiteral("試作機");
    const QString marked = QStringLiteral("「") + LanguageManager::user_part(name) + QStringLiteral("」は既にあります。上書きしますか?");
    const QString reference = QString::fromStdString(english_form("「%1」は既にあります。上書きしますか?")).arg(name);
    ASSERT_FALSE(contains_japanese(QString(reference).remove(name).toStdString())) << reference.toStdString();
    // Notes the next box's text and which button is its default, then
    // clicks the button `pick` gives.
    QStringList shown;
    auto answer_next = [&shown](std::function<QAbstractButton*(QMessageBox*)> pick) {
        QTimer::singleShot(0, [&shown, pick] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            shown << box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->text();
            // The default: a standard button by its value, another by its role.
            QPushButton* fallback = box->defaultButton();
            if (!fallback) {
                shown << QStringLiteral("none");
            } else if (box->standardButton(fallback) != QMessageBox::NoButton) {
                shown << QString::number(box->standardButton(fallback));
            } else {
                shown << QStringLiteral("role %1").arg(box->buttonRole(fallback));
            }
            pick(box)->click();
        });
    };
    Prompts& prompts = Prompts::standard();
    const QString title = QStringLiteral("上書きの確認");
    manager->set_language("en", false);
    answer_next([](QMessageBox* box) { return box->button(QMessageBox::Yes); });
    EXPECT_TRUE(prompts.ask_yes_no(nullptr, title, marked));
    answer_next([](QMessageBox* box) { return box->button(QMessageBox::No); });
    EXPECT_EQ(prompts.ask_yes_no_cancel(nullptr, title, marked), QMessageBox::No);
    answer_next([](QMessageBox* box) -> QAbstractButton* {
        for (QAbstractButton* b : box->buttons()) {
            if (box->buttonRole(b) == QMessageBox::AcceptRole) return b;
        }
        return box->buttons().value(0);
    });
    EXPECT_TRUE(prompts.ask_choice(nullptr, title, marked, QStringLiteral("上書き"), QStringLiteral("やめる")));
    manager->set_language("ja", false);
    answer_next([](QMessageBox* box) { return box->button(QMessageBox::No); });
    EXPECT_FALSE(prompts.ask_yes_no(nullptr, title, marked));
    ASSERT_EQ(shown.size(), 8);
    EXPECT_EQ(shown[0], reference);
    EXPECT_EQ(shown[1], QString::number(QMessageBox::No));
    EXPECT_EQ(shown[2], reference);
    EXPECT_EQ(shown[3], QString::number(QMessageBox::Cancel));
    EXPECT_EQ(shown[4], reference);
    EXPECT_EQ(shown[5], QStringLiteral("role %1").arg(QMessageBox::RejectRole));
    EXPECT_EQ(shown[6], QStringLiteral("「試作機」は既にあります。上書きしますか?"));
}

TEST(UserParts, AnErrorAboutAChosenFileMarksThePathOrTheFolderItNames) {
    const QString path = QStringLiteral("/tmp/翼データ/機体.png");
    const QString mark_open = LanguageManager::user_part(QString()).left(1);
    const QString mark_close = LanguageManager::user_part(QString()).right(1);
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("ファイルを保存できませんでした: ") + path + QStringLiteral(" (理由)"), path},
        {QStringLiteral("保存先のフォルダがありません: /tmp/翼データ"), QStringLiteral("/tmp/翼データ")},
        {QStringLiteral("画像がありません"), QString()},
    };
    for (const auto& [text, user] : cases) {
        QString expected = text;
        if (!user.isEmpty()) expected.replace(user, mark_open + user + mark_close);
        EXPECT_EQ(LanguageManager::with_user_path(text, path), expected) << text.toStdString();
    }
}

TEST(UserParts, ASentenceFilledWithTheUsersPartsIsTranslatedAsTheWholeSentence) {
    // Japanese sentences with %1, %2 in the users' places, filled with .arg
    // and never put through `tr` by their caller.
    const QString name = QStringLiteral("試作機"), file = QStringLiteral("/tmp/翼データ/機体.db");
    const char* sentences[] = {"「%1」の飛行記録を削除しますか?", "「%1」を空力解析タブへ取り込んでいます…",
                               "「%1」を %2 から削除しますか?\nこの操作は元に戻せません。"};
    for (const char* sentence : sentences) {
        const auto filled = [&](const QString& a, const QString& b) {
            return QString::fromUtf8(sentence).replace("%1", a).replace("%2", b);
        };
        const QString marked = filled(LanguageManager::user_part(name), LanguageManager::user_part(file));
        set_current_language("en");
        const QString english = LanguageManager::compose(marked);
        set_current_language("ja");
        // The table's own English of the sentence, the user's words in place.
        const QString reference = QString::fromStdString(english_form(sentence));
        ASSERT_TRUE(is_whole_text_entry(sentence)) << sentence;
        ASSERT_FALSE(contains_japanese(reference.toStdString())) << reference.toStdString();
        EXPECT_EQ(english.toStdString(), QString(reference).replace("%1", name).replace("%2", file).toStdString());
        EXPECT_EQ(LanguageManager::compose(marked), filled(name, file));
    }
}

TEST(UserParts, ComposeTranslatesTheFixedTextsAroundTheUsersParts) {
    set_current_language("en");
    // The fixed texts are translated as one text: the same English as the
    // text with a plain name in the user's place.
    const QString marked = QStringLiteral("#3  ") + LanguageManager::user_part("試作機") + "\n種別: グライダー\n\nメモ:\n" +
                           LanguageManager::user_part("山田の翼\n二行目");
    const QString english = LanguageManager::compose(marked);
    const QString reference = QString::fromStdString(english_form("#3  NAME\n種別: グライダー\n\nメモ:\nNOTE"));
    EXPECT_EQ(english, QString(reference).replace("NAME", "試作機").replace("NOTE", "山田の翼\n二行目"));
    // A mark typed into a user's text cannot close its part; other
    // private-use characters stay.
    const QString odd = LanguageManager::user_part(QString(QChar(0xE001)) + "翼" + QChar(0xE100));
    EXPECT_EQ(LanguageManager::compose(odd + "の諸元を編集"), QString("翼") + QChar(0xE100) + " — Edit Specifications");
    EXPECT_EQ(LanguageManager::compose(LanguageManager::user_part("")), "");
    set_current_language("ja");
    EXPECT_EQ(LanguageManager::compose(marked), "#3  試作機\n種別: グライダー\n\nメモ:\n山田の翼\n二行目");
}

// The corner brackets around a user's name read as English quotes, with
// the brackets of one pair alike whichever piece of the sentence brings them;
// the user's own text stays as typed, brackets included, and Japanese comes
// back as it was.
TEST(UserParts, CornerBracketsAroundTheUsersPartsReadAsEnglishQuotes) {
    struct Case {
        QString before, user, after, english;
    };
    const Case cases[] = {
        {"「", "NACA 2412", "」をデータベースから削除しました", "\"NACA 2412\" deleted from the database"},
        {"翼型「", "NACA 4412", "」", "The airfoil \"NACA 4412\""},
        {"12行目「", "abc, 0.2", "」: 数値として読めません", "line 12 \"abc, 0.2\": cannot be read as numbers"},
        {"「", "「翼」A", "」をデータベースから削除しました", "\"「翼」A\" deleted from the database"},
        {"翼型 「", "a.dat」→「b", "」", "Airfoil \"a.dat」→「b\""},
        {"「", "山田の翼", "」の解析結果をすべて削除します。よろしいですか？",
         "\"山田の翼\": all its analysis results will be deleted. Continue?"},
    };
    for (const Case& c : cases) {
        const QString marked = c.before + LanguageManager::user_part(c.user) + c.after;
        set_current_language("en");
        EXPECT_EQ(LanguageManager::compose(marked).toStdString(), c.english.toStdString()) << c.user.toStdString();
        set_current_language("ja");
        EXPECT_EQ(LanguageManager::compose(marked), c.before + c.user + c.after);
    }
}

// Model code marks the user's parts without Qt: the same marks, so that the
// manager composes its texts alike.
TEST(UserParts, TheModelCodesMarksAreTheManagers) {
    for (const char* user : {"試作機", "", "翼\xee\x80\x81機"}) {
        EXPECT_EQ(QString::fromStdString(user_part(user)), LanguageManager::user_part(QString::fromUtf8(user))) << user;
    }
}

}  // namespace
}  // namespace halvane
