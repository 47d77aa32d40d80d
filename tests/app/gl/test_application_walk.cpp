// A walk through the whole application, in Japanese and in English: the
// application is started as the launcher starts it (with every store in a
// temporary folder), each mode is shown, and every enabled entry of every
// menu of the menu bar and of the airfoil catalogue page is triggered. Each
// modal dialog, popup and file dialog is read and closed as it appears; each
// window an entry opens is read and closed and must then be gone. The walk
// fails on an exception that reaches the application's backstop, a warning or
// critical message box, an entry or text saying that something is not
// available yet, Japanese left in the English interface (figures' painted
// texts too) and English left in the Japanese one, a placeholder ("%1")
// left unfilled in either, a number glued to its unit, a raw "nan", "inf" or
// "-0.00" where a number belongs, a word said twice and, in English, a plural
// after one (the results of the calculations it runs read on every page of
// their window), a window that cannot be closed, and a text that
// does not fit its room or lies over another text
// in any window the walk meets (the main window in every mode, each window
// and dialog an entry opens), both as the window opens on the 1920×1080
// screen of the walk and at the smallest size the window allows, and on a
// small screen of 1280×720, which every window must fit. It also fails on
// a dialog that Escape does not close, a field that Tab does not reach or
// reaches out of the order its layout shows, and Enter pressing another
// button than the dialog's own (DEFAULT_BUTTONS).
//
// With HALVANE_TOUR_DIR set, the English walk also saves screenshots of the
// modes and of a few analysis windows in that folder.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QActionGroup>
#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QFileDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QSettings>
#include <QStatusBar>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "airfoil/airfoil_source.h"
#include "airfoil/database.h"
#include "airfoil/ui/airfoil_database_main.h"
#include "app/ui/application.h"
#include "app/ui/halvane_main_window.h"
#include "app/ui/launcher.h"
#include "app/ui/menu_text.h"
#include "app/ui/window_registry.h"
#include "common/data_location.h"
#include "common/ui/image_file.h"
#include "common/ui/language_manager.h"
#include "common/ui/qt_tr.h"
#include "propeller/ui/design_support.h"
#include "propeller/ui/view_test_support.h"
#include "support/test_support.h"
#include "support/ui/main_window_access.h"
#include "support/ui/qt_test_run.h"
#include "support/ui/small_screen.h"
#include "support/ui/text_collector.h"
#include "view3d/ui/view_constants.h"
#include "support/ui/event_wait.h"

namespace halvane {
namespace {

using testing::japanese_problems_of;
using testing::number_problems_of;
using testing::problems_of;
using testing::read_modal;
using testing::ShownText;
using testing::SMALL_SCREEN;
using testing::TextCollector;

// The folder of every store of the walk, for the whole program: the airfoil
// catalogue's place is fixed at its first use. The catalogue holds a few real
// airfoils when the shared data is there, so that the entries that work on
// a chosen airfoil have one.
const std::filesystem::path& store_dir() {
    static testing::TempDir dir;
    static const bool seeded = [] {
        set_store_folder(dir.path());
        const std::filesystem::path seed = dir.path() / "seed";
        std::filesystem::create_directories(seed);
        std::error_code missing;
        for (const char* file : {"clarky.dat", "e387.dat", "ag35.dat", "dae11.dat", "fx63100.dat"}) {
            std::filesystem::copy_file(testing::airfoil_data_dir() / file, seed / file, missing);
        }
        database::import_directory(airfoil_source::catalogue_file(), seed);
        return true;
    }();
    (void)seeded;
    return dir.path();
}

bool says_not_available(const QString& text) {
    return text.contains(QStringLiteral("まだ利用できません")) ||
           text.contains(QStringLiteral("not available yet"), Qt::CaseInsensitive);
}

// Entries the walk leaves alone: those that end the application (or the
// catalogue page), and the launch, which starts a real-time flight.
bool left_alone(const QAction* action) {
    const QString text = original_text(action);
    return text.startsWith(QStringLiteral("終了")) || text == QStringLiteral("発進");
}

// The screenshots of the tour: a mode by its file name, and the windows of
// a few entries.
const std::map<AppMode, const char*>& MODE_SHOTS() {
    static const std::map<AppMode, const char*> shots = {{AppMode::Propeller, "propeller.png"},
                                                         {AppMode::GliderModel, "glider-model.png"},
                                                         {AppMode::HpaModel, "human-powered-model.png"},
                                                         {AppMode::Airfoil, "airfoil-catalogue.png"},
                                                         {AppMode::Glider, "glider-simulator.png"}};
    return shots;
}
const std::map<QString, const char*>& WINDOW_SHOTS() {
    static const std::map<QString, const char*> shots = {
        {QStringLiteral("主翼の空力解析 (局所運動量理論 / 局所循環法)..."), "wing-analysis.png"},
        {QStringLiteral("翼型自動選定＋最大飛距離 探索(GA)…"), "automatic-search.png"},
        {QStringLiteral("SCGRA2 — 10 m飛行距離最適化…"), "glide-optimisation.png"}};
    return shots;
}

// The calculations the walk runs once: the entry's window and the buttons
// that start them, pressed in turn; each ends before the next starts.
const std::map<QString, QStringList>& PRESSED() {
    static const std::map<QString, QStringList> pressed = {
        {QStringLiteral("主翼の空力解析 (局所運動量理論 / 局所循環法)..."),
         {QStringLiteral("計算する"), QStringLiteral("局所循環法で揚力を計算")}},
        {QStringLiteral("回転翼の局所運動量理論(LMT) 性能解析..."), {QStringLiteral("計算する")}},
        {QStringLiteral("守屋解（プロペラ揚力線理論）..."), {QStringLiteral("守屋解で計算")}},
        {QStringLiteral("Larrabee設計 (誘導損失最小プロペラ)..."), {QStringLiteral("計算実行")}},
        {QStringLiteral("空力設計・性能解析 (渦法 / Larrabee / BEM)..."), {QStringLiteral("計算実行")}},
        {QStringLiteral("拡張線形＆拡張非線形揚力線理論..."),
         {QStringLiteral("Falkner荷重解析を実行"), QStringLiteral("Lippisch揚力線解析を実行"),
          QStringLiteral("Lotz Fourier揚力線解析を実行"), QStringLiteral("Multhopp解析を実行"),
          QStringLiteral("Mutterperl解析を実行"), QStringLiteral("Zudezuz解析を実行"),
          QStringLiteral("シュレンク近似の揚力分布を計算"), QStringLiteral("Sivells TN 1269解析を実行"),
          QStringLiteral("谷法の循環・揚力解析を実行"), QStringLiteral("線形Weissinger解析を実行"),
          QStringLiteral("Weissinger-L解析を実行")}},
        {QStringLiteral("渦格子法・VLM..."),
         {QStringLiteral("現在の機体をVLM(Katz)解析"), QStringLiteral("QVLM解析を実行"),
          QStringLiteral("現在の機体をVLM銀本で解析")}},
        {QStringLiteral("パネル法（SUSCAP）..."),
         {QStringLiteral("SUSCAPパネル法解析を実行"), QStringLiteral("Katzパネル法解析を実行")}},
        {QStringLiteral("TR-797 非平面翼の最適設計地面効果（鏡像法）  対応..."), {QStringLiteral("TR-797 最適設計を計算")}},
        {QStringLiteral("構造重量を制約条件とする誘導抵抗最小翼平面形の解析解..."), {QStringLiteral("Jones 最適荷重を計算")}},
        {QStringLiteral("強度計算と構造法の実際..."), {QStringLiteral("選択したLLT荷重で構造計算"), QStringLiteral("桁を計算")}},
        {QStringLiteral("空力弾性解析..."), {QStringLiteral("空力弾性解析を実行")}},
        {QStringLiteral("空力FEM弾性解析..."), {QStringLiteral("空力＋CFRP FEM連成計算")}},
        {QStringLiteral("揚力線理論群全計算＋比較…"), {QStringLiteral("全手法をまとめて計算")}},
        {QStringLiteral("SCGRA2 — 10 m飛行距離最適化…"), {QStringLiteral("10 mから最適化を実行")}},
        {QStringLiteral("SCGRA3 — 1996論文モデル…"), {QStringLiteral("論文条件で最適化を実行（初期高度20 m）")}},
        {QStringLiteral("DCNLP — 10 m飛行距離最適化…"), {QStringLiteral("10 mから最適化を実行")}},
        // With the defaults it tells that the speed distribution is not edited yet.
        {QStringLiteral("Qspec逆設計（カーソル編集）…"), {QStringLiteral("翼型を作る (EXEC)")}},
        {QStringLiteral("翼型自動選定＋最大飛距離 探索(GA)…"), {QStringLiteral("候補翼型を確認")}}};
    return pressed;
}

// The button that Enter in a field of a dialog presses: its calculation, or
// none where the dialog follows its fields as they change (an empty
// caption); by the dialog's class.
const std::map<QString, QString>& DEFAULT_BUTTONS() {
    static const std::map<QString, QString> buttons = {
        {QStringLiteral("halvane::wing::WingAnalysisDialog"), QStringLiteral("計算する")},
        {QStringLiteral("halvane::wing::LiftingLineSweepDialog"), QStringLiteral("全手法をまとめて計算")},
        {QStringLiteral("halvane::structure::StructuralAnalysisDialog"), QStringLiteral("選択したLLT荷重で構造計算")},
        {QStringLiteral("halvane::qspec_design_view::QspecDesignDialog"), QStringLiteral("翼型を作る (EXEC)")},
        {QStringLiteral("halvane::fairing::SurfaceFairingDialog"), QString()},
        {QStringLiteral("halvane::AirfoilRepairDialog"), QString()},
    };
    return buttons;
}

// How long a pressed calculation may run before the walk calls it stuck.
constexpr int CALCULATION_LIMIT_MS = 120'000;

QAbstractButton* button_with(QWidget* window, const QString& japanese) {
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        const QString kept = button->property("_brca_original_text").toString();
        if ((kept.isEmpty() ? button->text() : kept) == japanese) return button;
    }
    return nullptr;
}

// The largest screenshot file of the tour.
constexpr qsizetype MAX_SHOT_BYTES = 250 * 1024;

class Walk {
public:
    Walk(HalvaneMainWindow& window, bool english) : window_(window) {
        if (english) tour_ = qEnvironmentVariable("HALVANE_TOUR_DIR");
    }

    TextCollector texts;
    testing::LayoutCheck layout;
    QStringList faults;
    int triggered = 0;

    // Triggers the entry (twice for a toggle outside an exclusive group, so
    // that it is left as it was) and deals with what it opens.
    void trigger(QAction* action, const QString& where) {
        const std::vector<QPointer<QWidget>> before = shown_windows();
        const bool toggle = action->isCheckable() && !(action->actionGroup() && action->actionGroup()->isExclusive());
        const auto shot = WINDOW_SHOTS().find(original_text(action));
        pending_shot_ = shot == WINDOW_SHOTS().end() ? nullptr : shot->second;
        const auto press = PRESSED().find(original_text(action));
        pending_press_ = press == PRESSED().end() ? QStringList() : press->second;
        read_modal(texts, where, [&] {
            // Triggered here, the entry's slot runs outside the event loop and
            // its error would not reach the application's backstop.
            try {
                action->trigger();
                if (toggle) action->trigger();
                QCoreApplication::processEvents();
            } catch (const std::exception& e) {
                faults << "exception at " + where + ": " + QString::fromUtf8(e.what());
            }
        }, [&](QWidget* shown) { answer(shown, where); });
        ++triggered;
        close_new_windows(before, where);
        pending_shot_ = nullptr;
        pending_press_.clear();
    }

    // Every enabled entry of the menu and its submenus, but the language menu.
    void walk_menu(QMenu* menu, const QString& where) {
        const QList<QAction*> listed = menu->actions();
        const std::vector<QPointer<QAction>> actions(listed.begin(), listed.end());
        for (const QPointer<QAction>& action : actions) {
            if (!action || action->isSeparator() || !action->isVisible()) continue;
            const QString here = where + " > " + action->text();
            if (QMenu* sub = action->menu()) {
                if (!original_text(action).startsWith(QStringLiteral("Language"))) walk_menu(sub, here);
                continue;
            }
            if (!action->isEnabled() || left_alone(action)) continue;
            trigger(action, here);
            // The display entries are an exclusive group: the view goes back
            // to solid at once, as a user finds it (a wire-surface lake scene
            // draws slowly on a software renderer, under every later window).
            if (action == window_.act_wireframe && window_.act_solid->isEnabled()) window_.act_solid->trigger();
        }
    }

    void walk_menu_bar(QMainWindow& window, const QString& where, const QStringList& skipped_menus = {}) {
        for (QAction* top : window.menuBar()->actions()) {
            if (!top->menu() || !top->isEnabled() || skipped_menus.contains(original_text(top))) continue;
            walk_menu(top->menu(), where + " / " + top->text());
        }
    }

    // Saves the widget's picture in the tour folder, once per file, scaled
    // down until the file stays small.
    void screenshot(QWidget* widget, const char* file) {
        if (tour_.isEmpty() || !file || !shots_taken_.insert(file).second) return;
        (void)halvane::testing::window_exposed(widget);
        QCoreApplication::processEvents();
        QImage image = widget->grab().toImage();
        for (int width = std::min(image.width(), 1000);; width = width * 7 / 8) {
            const QImage scaled = image.scaledToWidth(width, Qt::SmoothTransformation);
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            scaled.save(&buffer, "PNG");
            if (bytes.size() <= MAX_SHOT_BYTES || width < 400) {
                save_image(scaled, std::filesystem::path(tour_.toStdString()) / file);
                return;
            }
        }
    }

    void mode_screenshot(AppMode mode) {
        const auto shot = MODE_SHOTS().find(mode);
        if (shot != MODE_SHOTS().end()) screenshot(&window_, shot->second);
    }

private:
    std::vector<QPointer<QWidget>> shown_windows() const {
        std::vector<QPointer<QWidget>> out;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->isVisible()) out.emplace_back(top);
        }
        return out;
    }

    void check_box(QWidget* shown, const QString& where) {
        auto* box = qobject_cast<QMessageBox*>(shown);
        if (box && (box->icon() == QMessageBox::Warning || box->icon() == QMessageBox::Critical)) {
            faults << "warning box at " + where + ": " + box->windowTitle() + " — " + box->text();
        }
    }

    // The question of a propeller design window closed on the design the walk
    // calculated in it and left unapplied: agreed to, as the walk changes no
    // model. True when it was that question.
    static bool agree_to_drop_design(QWidget* shown) {
        auto* box = qobject_cast<QMessageBox*>(shown);
        const QString question = QString::fromUtf8(UNKEPT_DESIGN_QUESTION);
        if (!box || (box->text() != question && box->text() != halvane::tr(question))) return false;
        QAbstractButton* yes = box->button(QMessageBox::Yes);
        if (!yes) return false;
        yes->click();
        return true;
    }

    // A modal dialog or popup that appeared: checked, then closed without
    // doing anything (file dialogs are cancelled). The events served while it
    // is checked may close and delete it (a progress box whose work has
    // ended): what is left is done only while it is there.
    void answer(QWidget* modal, const QString& where) {
        const QPointer<QWidget> shown(modal);
        check_box(shown, where);
        if (agree_to_drop_design(shown)) return;
        press_pending_button(shown, where);
        if (!shown) return;
        take_pending_shot(shown);
        check_layout(shown, where);
        // Closed meanwhile (or gone): there is nothing left to press Enter or
        // Escape in.
        if (!shown || !shown->isVisible()) return;
        if (auto* dialog = qobject_cast<QDialog*>(shown.data())) {
            if (!qobject_cast<QFileDialog*>(dialog)) {
                for (const QString& fault : testing::tab_order_faults(dialog)) faults << fault + " at " + where;
            }
            check_default_button(dialog, where);
            press_escape(dialog, where);
        } else {
            shown->close();
        }
    }

    // The button that Enter in a field presses, in the dialogs of
    // DEFAULT_BUTTONS.
    void check_default_button(QDialog* dialog, const QString& where) {
        const auto expected = DEFAULT_BUTTONS().find(QString::fromLatin1(dialog->metaObject()->className()));
        if (expected == DEFAULT_BUTTONS().end()) return;
        QString pressed;
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (!button->isDefault() || !button->isVisible()) continue;
            const QString kept = button->property("_brca_original_text").toString();
            pressed = kept.isEmpty() ? button->text() : kept;
        }
        // A caption the dialog translated itself keeps no Japanese original.
        if (pressed != expected->second && pressed != halvane::tr(expected->second)) {
            // The state that decides the default, for a fault seen only now and then.
            QStringList state{QStringLiteral("dialog visible %1, active %2, focus %3")
                                  .arg(dialog->isVisible())
                                  .arg(dialog->isActiveWindow())
                                  .arg(dialog->focusWidget() ? QString::fromLatin1(dialog->focusWidget()->metaObject()->className())
                                                             : QStringLiteral("none"))};
            for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
                state << QStringLiteral("\"%1\" default %2 auto %3 visible %4 enabled %5 focus %6")
                             .arg(button->text())
                             .arg(button->isDefault())
                             .arg(button->autoDefault())
                             .arg(button->isVisible())
                             .arg(button->isEnabled())
                             .arg(button->hasFocus());
            }
            faults << "Enter presses \"" + pressed + "\" instead of \"" + expected->second + "\" at " + where + " (" +
                          state.join(QStringLiteral("; ")) + ")";
        }
    }

    // Escape, pressed where the dialog's focus is, closes it (what it opens
    // meanwhile is read and closed); one that stays is rejected.
    void press_escape(QDialog* dialog, const QString& where) {
        const QPointer<QDialog> shown(dialog);
        const QString title = dialog->windowTitle();
        read_modal(texts, where + " / Escape", [&] {
            QWidget* focus = shown->focusWidget();
            QTest::keyClick(focus && focus->window() == shown ? focus : shown.data(), Qt::Key_Escape);
            QCoreApplication::processEvents();
        }, [&](QWidget* inner) { answer(inner, where + " / Escape"); });
        if (!shown || !shown->isVisible()) return;
        faults << "dialog that Escape does not close at " + where + ": " + title;
        shown->reject();
    }

    // Runs the window's calculations when the entry is one of PRESSED (what
    // they open in turn is read and closed by a reader of its own). A button
    // is disabled while its calculation runs on a worker, or a modal progress
    // box stands over the window (the propeller designs); the walk waits for
    // the button to come back and for what the calculation showed over the
    // window to be read and closed, so that no window is closed with a
    // calculation running.
    void press_pending_button(QWidget* shown, const QString& where) {
        if (pending_press_.isEmpty()) return;
        const QPointer<QWidget> window(shown);
        std::vector<QAbstractButton*> buttons;
        for (const QString& japanese : pending_press_) {
            QAbstractButton* button = button_with(shown, japanese);
            if (button && button->isEnabled()) buttons.push_back(button);
        }
        if (buttons.empty()) return;
        pending_press_.clear();
        for (QAbstractButton* button : buttons) {
            const QPointer<QAbstractButton> pressed(button);
            const QString here = where + " / " + button->text();
            bool ended = true;
            read_modal(texts, here, [&] {
                pressed->click();
                ended = QTest::qWaitFor(
                    [&] {
                        if (pressed && !pressed->isEnabled()) return false;
                        QWidget* front = QApplication::activeModalWidget();
                        return !front || front == window;
                    },
                    CALCULATION_LIMIT_MS);
                // What the end of the calculation posted (the new texts'
                // layout requests among it) is handled as a user would see it.
                testing::settle();
            }, [&](QWidget* inner) { answer(inner, where); });
            if (!ended) faults << "calculation that does not end at " + here;
        }
        if (!window) return;
        // The results on every page, those behind the front one too.
        texts.window_every_tab(window, where + " / calculated");
        check_layout(window, where + " / calculated");
    }

    // Qt's own file dialog and the menus are not this application's layout.
    // The events served while the window is laid out at both sizes may close
    // and delete it (a progress box whose work has ended): it is followed by
    // a guarded pointer.
    void check_layout(QPointer<QWidget> shown, const QString& where) {
        if (qobject_cast<QFileDialog*>(shown) || qobject_cast<QMenu*>(shown)) return;
        layout.window_at_both_sizes(shown, where);
        // The pages behind each window's front tabs, as it opens.
        if (shown) layout.pages_behind(shown, where);
        // On a small screen, of 1280×720, a window larger than it is shown
        // at the screen's size: it must allow that size and fit its texts
        // in it.
        if (!shown) return;
        const QSize least = testing::least_size(shown);
        if (!testing::fits_small_screen(shown)) {
            faults << "window larger than a 1280×720 screen at " + where + ": " + shown->windowTitle() + " at least " +
                          QString::number(least.width()) + "×" + QString::number(least.height());
        } else if (shown->width() > SMALL_SCREEN.width() || shown->height() > SMALL_SCREEN.height()) {
            layout.window_at_size(shown, shown->size().boundedTo(SMALL_SCREEN), where + " on a small screen");
        }
    }

    // The screenshot of the entry's window, when it is one of the tour.
    void take_pending_shot(QWidget* shown) {
        if (!pending_shot_ || qobject_cast<QMessageBox*>(shown) || qobject_cast<QFileDialog*>(shown) ||
            qobject_cast<QMenu*>(shown)) {
            return;
        }
        screenshot(shown, pending_shot_);
        pending_shot_ = nullptr;
    }

    // Reads the windows that appeared since `before`, then closes them; a
    // window still shown after its close cannot be closed.
    void close_new_windows(const std::vector<QPointer<QWidget>>& before, const QString& where) {
        std::set<QWidget*> known;
        for (const QPointer<QWidget>& w : before) known.insert(w.data());
        std::vector<QPointer<QWidget>> opened;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->isVisible() && !known.count(top) && top != &window_) opened.emplace_back(top);
        }
        for (const QPointer<QWidget>& w : opened) {
            if (!w) continue;
            check_box(w, where);
            texts.window(w, where + " / window");
            press_pending_button(w, where);
            take_pending_shot(w);
            check_layout(w, where + " / window");
            if (!w) continue;
            for (const QString& fault : testing::tab_order_faults(w)) faults << fault + " at " + where + " / window";
            read_modal(texts, where + " / closing", [&] {
                w->close();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }, [&](QWidget* shown) { answer(shown, where + " / closing"); });
            if (w && w->isVisible()) faults << "window that cannot be closed at " + where + ": " + w->windowTitle();
        }
    }

    HalvaneMainWindow& window_;
    QString tour_;
    const char* pending_shot_ = nullptr;
    std::set<std::string> shots_taken_;
    QStringList pending_press_;
};

// One walk: a language and the modes it shows. The modes are walked in
// three groups, each a test of its own, so that no one test runs for long.
struct WalkPart {
    const char* language;
    const char* name;
    std::vector<AppMode> modes;
};

void PrintTo(const WalkPart& part, std::ostream* out) { *out << part.language << "/" << part.name; }

// Each mode's menus hold at least this many entries the walk triggers.
constexpr int MIN_ENTRIES_PER_MODE = 20;

class ApplicationWalk : public ::testing::TestWithParam<WalkPart> {
protected:
    void SetUp() override {
        testing::use_temp_tree_icon_dir();
        set_store_folder(store_dir());
        wire_application();
        QSettings("BrisaneCalvet", "BrisaneCalvet").remove("language");
        manager_ = LanguageManager::install(qApp);
        manager_->set_language(QString::fromLatin1(GetParam().language), false);
        previous_ = HalvaneApplication::set_error_reporter([this](const QString& message) { escaped << message; });
    }
    void TearDown() override {
        HalvaneApplication::set_error_reporter(previous_);
        manager_->set_language(QStringLiteral("ja"), false);
        delete manager_;
        QSettings("BrisaneCalvet", "BrisaneCalvet").remove("language");
        set_store_folder({});
    }

    QStringList escaped;

private:
    LanguageManager* manager_ = nullptr;
    HalvaneApplication::ErrorReporter previous_;
};

TEST_P(ApplicationWalk, EveryModeAndEveryEntryOpensAndCloses) {
    const bool english = QString::fromLatin1(GetParam().language) == QLatin1String("en");
    HalvaneMainWindow window;
    window.show();
    ASSERT_TRUE(halvane::testing::window_exposed(&window));
    Walk walk(window, english);
    QObject::connect(window.statusBar(), &QStatusBar::messageChanged,
                     [&](const QString& message) { walk.texts.add("status bar", message); });

    const auto& modes = HalvaneMainWindowTestAccess::mode_widgets(window);
    ASSERT_TRUE(modes.has_value());
    ASSERT_EQ(modes->size(), 7u);
    // The airfoil page is built on the mode's first visit.
    airfoil_database_main::MainWindow* catalogue = nullptr;
    for (AppMode mode : GetParam().modes) {
        ASSERT_TRUE(modes->contains(mode));
        const int triggered_before = walk.triggered;
        window.set_mode(mode);
        if (mode == AppMode::Airfoil) {
            catalogue = qobject_cast<airfoil_database_main::MainWindow*>(window.airfoil_page.widget);
            ASSERT_NE(catalogue, nullptr);
            catalogue->results->selectRow(0);  // as a user would, before its entries
        }
        QCoreApplication::processEvents();
        const QString where = QString::fromLatin1(mode_key(mode));
        walk.texts.window(&window, where);
        walk.mode_screenshot(mode);
        // The main window allows a least size far below what its modes'
        // panes need (520×75): its panes are measured at its sizes on the
        // screens (as it stands once laid out, and on the small screen), not
        // at that one.
        walk.layout.panes = false;
        walk.layout.window_at_both_sizes(&window, where);
        walk.layout.panes = true;
        walk.layout.window(&window, where);
        // The pages behind the front ones (the airfoil page's inverse design
        // and result pages, the docks' pages), as the mode opens.
        walk.layout.pages_behind(&window, where);
        walk.layout.window_at_size(
            &window, main_window_geometry(QRect(QPoint(0, 0), SMALL_SCREEN), window.width(), window.height()).size(),
            where + " on a small screen");
        walk.walk_menu_bar(window, where, {QStringLiteral("モード(&M)")});
        if (window.mode != mode) window.set_mode(mode);
        if (mode == AppMode::Airfoil) walk.walk_menu_bar(*catalogue, where + " / catalogue");
        EXPECT_GE(walk.triggered - triggered_before, MIN_ENTRIES_PER_MODE) << where.toStdString();
    }

    int unavailable = 0;
    QStringList unavailable_entries;
    for (QAction* action : window.findChildren<QAction*>()) {
        if (action->property(HalvaneMainWindow::UNAVAILABLE_PROPERTY).toBool()) {
            ++unavailable;
            unavailable_entries << original_text(action);
        }
    }
    EXPECT_EQ(unavailable, 0) << unavailable_entries.join(", ").toStdString();
    EXPECT_TRUE(escaped.isEmpty()) << "exceptions:\n" << escaped.join('\n').toStdString();
    EXPECT_TRUE(walk.faults.isEmpty()) << walk.faults.join('\n').toStdString();

    QStringList found;
    std::set<QString> reported;
    for (const ShownText& text : walk.texts.texts) {
        QStringList problems = (english ? problems_of(text) : japanese_problems_of(text)) +
                               number_problems_of(text, english);
        if (says_not_available(text.shown)) problems << "not available";
        if (problems.isEmpty() || !reported.insert(text.shown).second) continue;
        found << text.where + ": \"" + text.shown + "\"" +
                     (text.original.isEmpty() ? QString() : " from \"" + text.original + "\"") + " — " +
                     problems.join(", ");
    }
    EXPECT_TRUE(found.isEmpty()) << found.size() << " texts:\n" << found.join('\n').toStdString();
    QStringList misfits = walk.layout.faults;
    misfits.removeDuplicates();
    std::cout << "layout checked in " << walk.layout.windows << " windows, " << walk.layout.texts << " texts\n";
    EXPECT_TRUE(misfits.isEmpty()) << misfits.size() << " texts that do not fit or overlap:\n"
                                   << misfits.join('\n').toStdString();
}

// What the Japanese walk calls English left or a placeholder unfilled, and
// what it leaves: units, symbols with subscripts, method names, file names
// and cited titles; and the checks of its numbers.
TEST(WalkTextChecks, EnglishLeftInJapaneseAndPlaceholders) {
    const struct {
        const char* text;
        int problems;
    } cases[] = {
        {"反復 300 回で not converged", 1},
        {"Calculation finished", 1},
        {"登録 %1 機", 1},
        {"揚力 %L2 N", 1},
        {"効率 45.0 %", 0},
        {"回転数 1200 rpm / 20 m/s", 0},
        {"Cl max", 0},
        {"Weissinger-L 法 / Vortex-Ring VLM", 0},
        {"gliderSIM.db の飛行記録をクリアしました", 0},
        {"Schrenk『A Simple Approximation Method』の近似法", 0},
        {"Reynolds number [-]", 0},
    };
    for (const auto& c : cases) {
        const ShownText text{QStringLiteral("check"), QString::fromUtf8(c.text), QString()};
        EXPECT_EQ(japanese_problems_of(text).size(), c.problems) << c.text;
    }
    EXPECT_EQ(problems_of({QStringLiteral("check"), QStringLiteral("Registered %1 aircraft"), QString()}).size(), 1);
    // An arrow glued to a word is a text composed piece by piece.
    for (const auto& [english, problems] : {std::pair{"↑record data←Apply to GUI Aircraft", 1},
                                            {"↑ Load Row into the Aircraft", 0}, {"root→tip", 0}, {"↑ ↓ (W / S) Elevator", 0}}) {
        EXPECT_EQ(problems_of({QStringLiteral("check"), QString::fromUtf8(english), QString()}).size(), problems)
            << english;
    }
    // The numbers' checks in Japanese: a unit glued, no plural.
    for (const auto& [japanese, problems] : {std::pair{"半翼幅 6.70m", 1}, {"翼弦 0.50 m / 迎角 5.0°", 0},
                                             {"計算点 1 points", 0}, {"CL nan", 1}}) {
        EXPECT_EQ(number_problems_of({QStringLiteral("check"), QString::fromUtf8(japanese), QString()}, false).size(),
                  problems)
            << japanese;
    }
    // The rows whose Japanese form is fixed with the unit glued (the
    // propeller tree's blade, design and station rows, the wing analysis
    // window's stations) are let be in Japanese only: English sets the unit
    // off there too, and a row that glues it is caught.
    const struct {
        const char* text;
        bool english;
        int problems;
    } rows[] = {
        {"ブレード  D=254mm  P=127mm  翼型: 内蔵  設計: Larrabee (30〜127mm 20点)", false, 0},
        {"Blade D=254mm P=127mm Airfoil: built-in Design: Larrabee (30–127mm 20 points)", true, 3},
        {"Blade D=254 mm P=127 mm Airfoil: built-in Design: Larrabee (30–127 mm 20 points)", true, 0},
        {"r/R 0.30   コード 31.5mm   ピッチ角 20.0°   翼型: 内蔵", false, 0},
        {"r/R 0.30 Chord 31.5mm Pitch angle 20.0° Airfoil: built-in", true, 1},
        {"平面形(1 段): 0.00m:1.00m  6.70m:0.40m", false, 0},
        {"Planform (1 panel): 0.00m:1.00m 6.70m:0.40m", true, 4},
        {"Planform (1 panel): 0.00 m:1.00 m 6.70 m:0.40 m", true, 0},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(number_problems_of({QStringLiteral("check"), QString::fromUtf8(row.text), QString()}, row.english).size(),
                  row.problems)
            << row.text;
    }
}

// Every mode once in each language; the groups take about the same time.
std::vector<WalkPart> walk_parts() {
    const std::vector<std::pair<const char*, std::vector<AppMode>>> groups = {
        {"AirfoilPropellerWalk", {AppMode::Airfoil, AppMode::Propeller, AppMode::Walk}},
        {"Glider", {AppMode::GliderModel, AppMode::Glider}},
        {"Hpa", {AppMode::HpaModel, AppMode::Hpa}},
    };
    std::vector<WalkPart> parts;
    for (const char* language : {"ja", "en"}) {
        for (const auto& [name, modes] : groups) parts.push_back({language, name, modes});
    }
    return parts;
}

TEST(WalkParts, EveryModeIsWalkedOnceInEachLanguage) {
    for (const char* language : {"ja", "en"}) {
        std::vector<AppMode> walked;
        for (const WalkPart& part : walk_parts()) {
            if (std::string(part.language) == language) walked.insert(walked.end(), part.modes.begin(), part.modes.end());
        }
        std::sort(walked.begin(), walked.end());
        EXPECT_TRUE(std::equal(walked.begin(), walked.end(), ALL_MODES.begin(), ALL_MODES.end())) << language;
    }
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, ApplicationWalk, ::testing::ValuesIn(walk_parts()),
                         [](const ::testing::TestParamInfo<WalkPart>& info) {
                             return std::string(std::string(info.param.language) == "en" ? "English" : "Japanese") +
                                    "_" + info.param.name;
                         });

}  // namespace
}  // namespace halvane

// The application object is the application's own, so that an exception that
// escapes an event handler reaches its backstop.
int main(int argc, char** argv) {
    return halvane::testing::run_qt_tests(argc, argv, [](int& count, char** values) -> std::unique_ptr<QApplication> {
        halvane::set_default_surface_format();
        return std::make_unique<halvane::HalvaneApplication>(count, values);
    });
}
