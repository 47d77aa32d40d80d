// The hints that send the user to a control (a help line, a status text, an
// empty plot's prompt, a message) against the windows that hold the control:
// each name a hint quotes is the text of a button, check box or menu entry
// there, in each language the hint is checked in, and a menu path names an
// entry under the menu it names.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QShowEvent>

#include <algorithm>
#include <memory>

#include "aircraft/ui/aircraft_view_test_support.h"
#include "aircraft/ui/distribution_view.h"
#include "aircraft/ui/lines_drawing_view.h"
#include "aircraft/ui/surface_fairing_dialog.h"
#include "airfoil/database.h"
#include "airfoil/ui/inverse_design_view.h"
#include "app/ui/halvane_main_window.h"
#include "app/ui/menu_text.h"
#include "app/ui/window_registry.h"
#include "app/ui/window_test_support.h"
#include "common/ui/language_manager.h"
#include "common/ui/plot_widget.h"
#include "common/ui/qt_tr.h"
#include "propeller/ui/design_test_support.h"
#include "propeller/ui/larrabee_dialog.h"
#include "propeller/ui/view_test_support.h"
#include "support/test_support.h"
#include "support/ui/installed_language.h"
#include "support/ui/painted_texts.h"
#include "wing/ui/wing_analysis_geometry.h"

namespace halvane {
namespace {

// The windows the hints are shown in and their controls live in, each built
// once, hidden.
struct Windows {
    testing::TempDir dir;
    wing::WingAnalysisGeometryEditor wing_table;
    testing::FakeDesignPrompts design_prompts;
    LarrabeeDialog larrabee{std::make_unique<testing::FakeDesignTarget>(), nullptr, &design_prompts};
    testing::StatusLog log;
    std::unique_ptr<testing::RecordingAircraftView> glider = testing::make_view(aircraft::AircraftKind::Glider, log);
    fairing::SurfaceFairingDialog fairing{glider.get()};  // opens on the glider's fuselage
    fairing::LinesDrawingView empty_lines;  // no fuselage fetched yet
    inverse_design_view::InverseDesignWidget inverse{(database::initialize(dir / "catalogue.db"), dir / "catalogue.db")};
    testing::Prompted<HalvaneMainWindow> main_window{MainWindowRegistry{}};

    std::vector<QWidget*> all() { return {&wing_table, &larrabee, &fairing, &empty_lines, &inverse, &main_window}; }
};

// What the label of the window shows whose Japanese text begins with
// `start`; empty when there is none.
QString label_text(QWidget* window, const QString& start) {
    for (auto* label : window->findChildren<QLabel*>()) {
        const QVariant kept = label->property("_brca_original_text");
        if ((kept.isValid() ? kept.toString() : label->text()).startsWith(start)) return label->text();
    }
    return {};
}

// The hint in the language on show when the widget paints it (on one line
// or wrapped); empty when it does not.
QString painted(QWidget* widget, const QString& hint) {
    widget->resize(1400, 900);
    QStringList lines;
    for (const auto& t : testing::painted_texts(widget)) lines << t.text;
    const QString shown = tr(hint);
    return lines.join(is_english() ? QStringLiteral(" ") : QString()).contains(shown) ? shown : QString();
}

struct Case {
    const char* what;
    const char* hint;  // in Japanese, as the window's code writes it (a label's: its start)
    QString (*shown)(Windows&, const QString& hint);  // the hint in the language on show
    QWidget* (*host)(Windows&);                        // the window whose control it names
    bool japanese;                                     // checked in Japanese too
    const char* english_unquoted = nullptr;            // a name the English gives without quotes
    const char* entry_under = nullptr;                 // the named menu holds this entry (Japanese)
};

QString composed(Windows&, const QString& hint) { return tr(hint); }

// The names a hint quotes, in the order it gives them.
QStringList quoted_names(const QString& hint) {
    static const QRegularExpression ja(QStringLiteral("「([^」]+)」|［([^］]+)］"));
    static const QRegularExpression en(QStringLiteral("\"([^\"]+)\"|\\[([^\\]]+)\\]"));
    QStringList names;
    for (auto it = (is_english() ? en : ja).globalMatch(hint); it.hasNext();) {
        const auto m = it.next();
        names << (m.captured(1).isEmpty() ? m.captured(2) : m.captured(1));
    }
    return names;
}

// Whether `name` names a control showing `shown`: its text without the
// mnemonic marks, a menu mnemonic "(X)" or a trailing ellipsis, or the part
// of it before a remark in brackets ("プロペラ正面図で…を編集 (r/R ごとの翼型)").
bool names(const QString& name, QString shown) {
    shown.replace(QRegularExpression(QStringLiteral("\\s*\\(&.\\)$")), QString());
    shown.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&'));
    shown.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    shown = shown.trimmed();
    for (const QString& dots : {QStringLiteral("..."), QStringLiteral("…")}) {
        if (shown.endsWith(dots)) shown.chop(dots.size());
    }
    if (shown == name) return true;
    const QString rest = shown.mid(name.size());
    return shown.startsWith(name) && (rest.startsWith(QStringLiteral(" (")) || rest.startsWith(QStringLiteral("（")));
}

// The entries of a menu and of its submenus.
QList<QAction*> entries_of(const QMenu* menu) {
    QList<QAction*> out;
    for (QAction* action : menu->actions()) {
        out << action;
        if (action->menu()) out << entries_of(action->menu());
    }
    return out;
}

// The menu of the window's menu bar that `name` names; null when none.
const QMenu* menu_named(QWidget* window, const QString& name) {
    auto* main = qobject_cast<QMainWindow*>(window);
    if (!main) return nullptr;
    for (QAction* action : main->menuBar()->actions()) {
        if (action->menu() && names(name, action->text())) return action->menu();
    }
    return nullptr;
}

// Whether a button or menu entry of the window shows the text `name` names.
bool has_control(QWidget* window, const QString& name) {
    for (auto* button : window->findChildren<QAbstractButton*>()) {
        if (names(name, button->text())) return true;
    }
    for (auto* action : window->findChildren<QAction*>()) {
        if (!action->isSeparator() && names(name, action->text())) return true;
    }
    return false;
}

const Case CASES[] = {
    {"multi-stage wing table: its column hint", "列＝翼根・折れ点・翼端",
     [](Windows& w, const QString& hint) { return label_text(&w.wing_table, hint); },
     [](Windows& w) -> QWidget* { return &w.wing_table; }, true},
    {"design dialog: its first summary", "設計条件を入力して",
     [](Windows& w, const QString& hint) { return label_text(&w.larrabee, hint); },
     [](Windows& w) -> QWidget* { return &w.larrabee; }, true},
    {"design dialog: an empty plot", "「計算実行」を押すとグラフが表示されます",
     [](Windows& w, const QString& hint) { return painted(w.larrabee.plot_chord, hint); },
     [](Windows& w) -> QWidget* { return &w.larrabee; }, true, "Run Calculation"},
    {"surface fairing: the lines drawing before a fetch", "「現在の座標取得」を押すと胴体を読み込みます",
     [](Windows& w, const QString& hint) { return painted(&w.empty_lines, hint); },
     [](Windows& w) -> QWidget* { return &w.fairing; }, true},
    // The Japanese of the next two names the button without its arrow.
    {"surface fairing: the distribution figures' hint line",
     "白丸をドラッグして編集 ／ 黒: 上面　緑: 下面　青: z0 ／ 3Dへの反映は「データ機体反映」",
     [](Windows& w, const QString& hint) { return painted(w.fairing.dist_view, hint); },
     [](Windows& w) -> QWidget* { return &w.fairing; }, false},
    {"surface fairing: the status after an edit in a figure",
     "図の変更を係数表とプレビューに反映しました。3Dへ反映するには「データ機体反映」を押してください。",
     [](Windows& w, const QString&) {
         emit w.fairing.dist_view->parameterEdited(1, QStringLiteral("mu"), 2.5);
         return w.fairing.status->text();
     },
     [](Windows& w) -> QWidget* { return &w.fairing; }, false},
    // The Japanese of the next two shortens the check box's text.
    {"Lighthill design: the harmonics note",
     "log(q0)(θ) を n≧2 のFourier項",
     [](Windows& w, const QString& hint) { return label_text(&w.inverse, hint); },
     [](Windows& w) -> QWidget* { return &w.inverse; }, false},
    {"Lighthill design: the closure warning", "）。「閉曲条件を強制」を有効にするか、n=0,1成分を含めない係数にしてください。",
     composed, [](Windows& w) -> QWidget* { return &w.inverse; }, false},
    {"rotor window: no airfoils along r/R",
     "r/R ごとの翼型がまだ割り当てられていません(または解析結果が\nありません)。「プロペラ正面図で寸法・翼型を編集」で選んでください。",
     composed, [](Windows& w) -> QWidget* { return &w.main_window; }, true},
    {"airfoil window: the search runs", "自動計算の「翼型自動選定＋最大飛距離 探索(GA)」が動いています。\nバッチ解析も XFOIL と翼型データベースを使うので、同時に回すとCPUの取り合いとデータベースの書き込み衝突が起きます。\n\nどちらを続けますか?",
     composed, [](Windows& w) -> QWidget* { return &w.main_window; }, true},
    // The Japanese of the next two sends the user to the design menu, which
    // does not hold the propeller front view.
    {"Larrabee design: no airfoils along r/R",
     "r/R ごとの翼型がまだ割り当てられていません。\n「設計」→「プロペラ正面図で寸法・翼型を編集」で r/R ごとに\n翼型を選ぶと、その割り当てがそのまま設計に使われます。\nいまは上の翼型 1 つをブレード全体に使います。",
     composed, [](Windows& w) -> QWidget* { return &w.main_window; }, false},
    {"three-method design: no airfoils along r/R", "プロペラ正面図(設計メニュー)で r/R ごとの翼型を選んでから使ってください。",
     composed, [](Windows& w) -> QWidget* { return &w.main_window; }, false, "Aircraft",
     "プロペラ正面図で寸法・翼型を編集 (r/R ごとの翼型)"},
};

// The hint of one case in the language on show against its window.
void check(const Case& c, Windows& windows) {
    const QString hint = c.shown(windows, QString::fromUtf8(c.hint));
    SCOPED_TRACE(std::string(c.what) + " [" + std::string(current_language()) + "]: " + hint.toStdString());
    ASSERT_FALSE(hint.isEmpty()) << "the window does not show " << c.hint;
    QWidget* host = c.host(windows);
    QStringList named = quoted_names(hint);
    if (is_english() && c.english_unquoted) {
        EXPECT_TRUE(hint.contains(QString::fromUtf8(c.english_unquoted)));
        named = {QString::fromUtf8(c.english_unquoted)};
    }
    ASSERT_FALSE(named.isEmpty());
    if (c.entry_under) {
        const QMenu* menu = menu_named(host, named.back());
        ASSERT_NE(menu, nullptr) << "no menu " << named.back().toStdString();
        const QString entry = QString::fromUtf8(c.entry_under);
        const QList<QAction*> entries = entries_of(menu);
        EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [&](QAction* a) { return original_text(a) == entry; }))
            << named.back().toStdString() << " does not hold " << entry.toStdString();
    } else if (hint.contains(QStringLiteral("→")) && named.size() == 2) {
        const QMenu* menu = menu_named(host, named[0]);
        ASSERT_NE(menu, nullptr) << "no menu " << named[0].toStdString();
        const QList<QAction*> entries = entries_of(menu);
        EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [&](QAction* a) { return names(named[1], a->text()); }))
            << named[0].toStdString() << " has no entry " << named[1].toStdString();
    } else {
        for (const QString& name : named) {
            EXPECT_TRUE(has_control(host, name)) << "no control reads " << name.toStdString();
        }
    }
}

class HintNames : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::use_temp_tree_icon_dir(); }
    testing::InstalledLanguage language;
};

TEST_F(HintNames, EachHintNamesAControlOfItsWindow) {
    Windows windows;
    for (const char* code : {"ja", "en"}) {
        language.manager->set_language(code, false);
        // What the manager does as each window comes on screen.
        for (QWidget* window : windows.all()) {
            QShowEvent shown;
            language.manager->eventFilter(window, &shown);
        }
        for (const Case& c : CASES) {
            if (is_english() || c.japanese) check(c, windows);
        }
    }
}

}  // namespace
}  // namespace halvane
