// The English interface as a user meets it: every window, menu, dialog and
// message of this build is opened with English selected, and every text it
// shows is read. None may hold Japanese left over, words glued together by a
// substitution ("TailDetails", "PropellerSide"), or the "Details" that
// stands in for Japanese the tables do not know.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDockWidget>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSettings>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "aircraft/ui/aircraft_dialog.h"
#include "aircraft/ui/aircraft_view.h"
#include "airfoil/ui/analysis_dialogs.h"
#include "airfoil/airfoil_source.h"
#include "airfoil/database.h"
#include "airfoil/naca_coordinates.h"
#include "app/ui/halvane_main_window.h"
#include "app/ui/menu_text.h"
#include "app/ui/window_registry.h"
#include "app/ui/window_test_support.h"
#include "common/data_location.h"
#include "common/ui/db_panel_base.h"
#include "common/ui/language_manager.h"
#include "english_session.h"
#include "common/ui/qt_tr.h"
#include "flight/sim_hud_text.h"
#include "propeller/ui/design_support.h"
#include "propeller/ui/moriya_propeller_dialog.h"
#include "propeller/ui/view_test_support.h"
#include "structure/ui/structural_analysis_view.h"
#include "structure/ui/wing_aeroelastic_view.h"
#include "support/ui/event_wait.h"
#include "support/overlay_fixtures.h"
#include "support/test_support.h"
#include "support/ui/aircraft_view_access.h"
#include "support/ui/main_window_access.h"
#include "support/ui/modal_answers.h"
#include "support/ui/text_collector.h"
#include "wing/analysis_overlay.h"

namespace halvane {
namespace {

using WindowAccess = HalvaneMainWindowTestAccess;
using testing::number_problems_of;
using testing::problems_of;
using testing::read_modal;
using testing::ShownText;
using testing::TextCollector;

// Answers a file dialog with a path in a folder that does not exist, so that
// the save fails; closes anything else.
void answer_with_missing_folder(QWidget* shown) {
    if (auto* files = qobject_cast<QFileDialog*>(shown)) {
        testing::type_file_name(files, QStringLiteral("/nonexistent-folder/file.stl"));
        static_cast<QDialog*>(files)->accept();
    } else if (auto* dialog = qobject_cast<QDialog*>(shown)) {
        dialog->reject();
    } else {
        shown->close();
    }
}

class EnglishWalk : public testing::EnglishSession {};

QAction* entry(const HalvaneMainWindow& window, const QString& japanese) {
    for (QAction* action : window.menuBar()->actions()) {
        if (QAction* found = testing::find_entry(action->menu(), japanese)) return found;
    }
    return nullptr;
}

TEST_F(EnglishWalk, NoWindowShowsJapaneseOrGluedWords) {
    HalvaneMainWindow window;
    window.show();
    ASSERT_TRUE(halvane::testing::window_exposed(&window));
    TextCollector texts;
    QObject::connect(window.statusBar(), &QStatusBar::messageChanged,
                     [&](const QString& message) { texts.add("status bar", message); });

    auto entry_dialog = [&](const QString& japanese) {
        QAction* action = entry(window, japanese);
        ASSERT_NE(action, nullptr) << japanese.toStdString();
        if (!action->isEnabled()) return;  // not offered in this mode (the airfoil page has no 3-D view)
        EXPECT_TRUE(read_modal(texts, japanese, [&] { action->trigger(); })) << japanese.toStdString();
    };

    const auto& modes = *WindowAccess::mode_widgets(window);
    for (const auto& [mode, widget] : modes) {
        window.set_mode(mode);
        QCoreApplication::processEvents();
        const QString where = QString::fromLatin1(mode_key(mode));
        WindowAccess::refresh_ui_state(window);
        // The mode's library dock open and pinned, whatever state an earlier
        // mode or the pointer left it in, so its texts are read in every run.
        LibraryDockHandle* dock = mode == AppMode::Propeller                            ? &window.prop_dock
                                  : mode == AppMode::GliderModel || mode == AppMode::HpaModel ? &window.db_dock
                                  : mode == AppMode::Glider || mode == AppMode::Hpa          ? &window.sim_db_dock
                                                                                             : nullptr;
        if (dock && window.build_dock(*dock)) {
            dock->dock->show();
            if (auto* folding = qobject_cast<CollapsibleDBDock*>(dock->dock)) folding->expand(true);
        }
        QCoreApplication::processEvents();
        texts.window_every_tab(&window, where);
        texts.add(where + " summary", window.stats_label->text());

        for (const char* item : {"回転設定(回転数・向き)...", "背景設定(色・グラデーション)...",
                                 "ライブラリのバージョン情報...", "操作方法...", "参考文献..."}) {
            entry_dialog(QString::fromUtf8(item));
        }
        if (window.act_spec_info && window.act_spec_info->isEnabled()) {
            read_modal(texts, where + " spec info", [&] { window.act_spec_info->trigger(); });
        }

        auto* view = window.active_model_view();
        if (!view) continue;
        // Commands that report on the status bar.
        view->toggle_wireframe();
        view->toggle_wireframe();
        view->toggle_spin();
        view->toggle_spin();
        view->reset_view();
        for (const char* item : {"+X (後方から)", "-Z"}) entry(window, QString::fromUtf8(item))->trigger();
        view->spin_enabled = false;
        read_modal(texts, where + " view menu", [&] { view->show_propeller_menu(view->mapToGlobal(QPoint(5, 5))); });
        if (view->model_tree && view->model_tree->topLevelItemCount() > 0) {
            QTreeWidgetItem* top = view->model_tree->topLevelItem(0);
            for (int i = 0; i < top->childCount(); ++i) {
                const QRect row = view->model_tree->visualItemRect(top->child(i));
                read_modal(texts, where + " tree menu", [&] {
                    emit view->model_tree->customContextMenuRequested(row.center());
                });
            }
        }
        if (auto* aircraft = dynamic_cast<AircraftGLWidget*>(view)) {
            // The pilot position dialog, from its row of the tree.
            std::vector<QTreeWidgetItem*> rows;
            for (int i = 0; i < view->model_tree->topLevelItemCount(); ++i) rows.push_back(view->model_tree->topLevelItem(i));
            while (!rows.empty()) {
                QTreeWidgetItem* row = rows.back();
                rows.pop_back();
                for (int c = 0; c < row->childCount(); ++c) rows.push_back(row->child(c));
                const QVariantList record = row->data(0, Qt::UserRole).toList();
                if (!record.isEmpty() && record.front().toString() == QLatin1String("pilot_position")) {
                    EXPECT_TRUE(read_modal(texts, where + " pilot position",
                                           [&] { emit view->model_tree->itemDoubleClicked(row, 0); }));
                }
            }
            entry_dialog(QStringLiteral("機体諸元を編集..."));
            if (aircraft->airframe.has_propeller) entry_dialog(QStringLiteral("機首プロペラの諸元を編集..."));
            // The part menu, in solid and in panel display.
            for (bool panels : {false, true}) {
                aircraft->panel_display = panels;
                const QPointF at = testing::project_model_point(*aircraft, aircraft->center);
                read_modal(texts, where + " part menu", [&] {
                    aircraft->show_part_menu(at.x(), at.y(), aircraft->mapToGlobal(at.toPoint()));
                });
            }
            aircraft->panel_display = false;
            // Every value row's input dialog.
            rows.clear();
            for (int i = 0; i < view->model_tree->topLevelItemCount(); ++i) rows.push_back(view->model_tree->topLevelItem(i));
            while (!rows.empty()) {
                QTreeWidgetItem* row = rows.back();
                rows.pop_back();
                for (int c = 0; c < row->childCount(); ++c) rows.push_back(row->child(c));
                const QVariantList record = row->data(0, Qt::UserRole).toList();
                const QString kind = record.isEmpty() ? QString() : record.front().toString();
                if (kind == QLatin1String("spec") || kind == QLatin1String("section")) {
                    read_modal(texts, where + " value", [&] { emit view->model_tree->itemDoubleClicked(row, 0); });
                }
            }
            // An analysis result on the model, with its tree group.
            auto overlay = std::make_shared<wing::AnalysisOverlay>();
            overlay->label = "揚力線";
            overlay->method = "vlm";
            overlay->summary = "CL 0.85";
            overlay->details = {{"CDi", "0.0123"}};
            overlay->eta = (Eigen::VectorXd(3) << -1, 0, 1).finished();
            overlay->gamma = (Eigen::VectorXd(3) << 0, 2, 0).finished();
            overlay->wake_length_m = 2.5;
            testing::give_zero_lattice_panels(*overlay, 2);
            aircraft->set_analysis_overlay(overlay);
            QCoreApplication::processEvents();
            texts.window(&window, where + " overlay");
            aircraft->clear_analysis_overlay();
            // The exports, with the warning of a failed save.
            for (const char* item : {"パネル座標出力（CSV）...", "STL出力..."}) {
                QAction* action = entry(window, QString::fromUtf8(item));
                ASSERT_NE(action, nullptr);
                read_modal(texts, where + " export", [&] { action->trigger(); }, answer_with_missing_folder);
            }
        } else {
            entry_dialog(QStringLiteral("プロペラ諸元を編集..."));
            entry_dialog(QStringLiteral("枚数を指定..."));
        }
        read_modal(texts, where + " screenshot", [&] { entry(window, QStringLiteral("スクリーンショットを保存..."))->trigger(); },
                   answer_with_missing_folder);
    }
    // The hang glider in the glider view: its tree and part menu.
    window.set_mode(AppMode::GliderModel);
    auto* glider = dynamic_cast<AircraftGLWidget*>(window.active_model_view());
    ASSERT_NE(glider, nullptr);
    glider->load_airframe(aircraft::hang_glider_airframe());
    QCoreApplication::processEvents();
    texts.window(&window, "hang glider");
    const QPointF at = testing::project_model_point(*glider, glider->center);
    read_modal(texts, "hang glider part menu",
               [&] { glider->show_part_menu(at.x(), at.y(), glider->mapToGlobal(at.toPoint())); });
    // The hang glider differs from what the store holds: the reset asks first.
    EXPECT_TRUE(read_modal(texts, "reset question", [&] { glider->reset_spec(); }, [](QWidget* box) {
        if (auto* question = qobject_cast<QMessageBox*>(box)) question->button(QMessageBox::Discard)->click();
    }));

    read_modal(texts, "about", [&] { WindowAccess::show_about(window); });
    window.act_manual->trigger();
    QCoreApplication::processEvents();
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top != &window && top->isVisible()) texts.window(top, "manual");
    }

    QStringList found;
    std::set<QString> reported;
    for (const ShownText& text : texts.texts) {
        const QStringList problems = problems_of(text) + number_problems_of(text, true);
        if (problems.isEmpty() || !reported.insert(text.shown).second) continue;
        found << text.where + ": \"" + text.shown + "\"" +
                     (text.original.isEmpty() ? QString() : " from \"" + text.original + "\"") + " — " +
                     problems.join(", ");
    }
    EXPECT_TRUE(found.isEmpty()) << found.size() << " texts:\n" << found.join('\n').toStdString();
    EXPECT_GT(texts.texts.size(), 500u);
    // Every failed save (screenshots, panel CSV, STL) named the path and the
    // reason.
    int failed_saves = 0;
    for (const ShownText& text : texts.texts) {
        const bool failed = text.shown.contains(QStringLiteral("The folder to save in does not exist")) ||
                            text.shown.contains(QStringLiteral("The file could not be saved"));
        if (failed && text.shown.contains(QStringLiteral("nonexistent-folder"))) ++failed_saves;
    }
    EXPECT_GE(failed_saves, 7);
}

// Raw numbers, units and counted words glued to their numbers, words said
// twice and plurals after one, found where they stand and not in names,
// formulas, ranges or words.
TEST(EnglishWalkChecks, NumberProblemsAreFoundWhereTheyStand) {
    const struct {
        const char* text;
        int found;
    } cases[] = {
        {"CL -0.00 at 2.0 deg", 1}, {"Cm = -0", 1}, {"CD nan", 1}, {"L/D inf", 1}, {"gap -0.00e+00 m", 1},
        {"-0.01 and -0.0001", 0},   {"NACA 0012-04", 0},  {"information, infinite span", 0},
        {"0.00 / +0.00", 0},        {"x -0.0 y -inf", 2},
        {"span 12.3m", 1},          {"alpha 5.0deg, beta -2deg", 2}, {"moment 0.35N·m", 1},
        {"speed 8.0m/s at 1200rpm", 2}, {"12.3 m at 5.0 deg, 0.35 N·m", 0}, {"E387 / S1223 / 3D / 1st", 0},
        {"半翼幅 6.70m", 1},        {"Glider Glider", 1},          {"a lift lifting line", 0},
        {"1 points", 1},            {"1 point, 2 points", 0},      {"1 class of 1 axis, 1 series", 0},
        {"V=√(2W/ρSC_L), n (= 2m), b/(2cosΛ)", 0}, {"XFOIL executable (xfoil xfoil.exe)", 0},
        {"planform 1Panel / 2blades", 2}, {"10.0x5.0 / 3DOF / 1st / 2nd / 1e-05", 0},
        {"DB file size: 124.0 KB (/tmp/halvane-test-8330-9anuta/airfoils.sqlite3)", 0},
    };
    for (const auto& c : cases) {
        const ShownText text{QStringLiteral("check"), QString::fromUtf8(c.text), QString()};
        EXPECT_EQ(number_problems_of(text, true).size(), c.found) << c.text;
    }
}

// The design and analysis windows of the menus, opened as a user does with
// English selected, and the propeller lifting-line window after its first
// calculation at the defaults: none shows Japanese, glued words, or a raw
// "nan", "inf" or "-0.00" where a number belongs.
TEST_F(EnglishWalk, DesignWindowsFromTheMenusAndAFirstCalculation) {
    HalvaneMainWindow window;
    window.show();
    ASSERT_TRUE(halvane::testing::window_exposed(&window));
    TextCollector texts;
    struct Case {
        AppMode mode;
        const char* entry;
    };
    const Case cases[] = {
        {AppMode::Propeller, "守屋解（プロペラ揚力線理論）..."},
        {AppMode::Propeller, "回転翼の局所運動量理論(LMT) 性能解析..."},
        {AppMode::GliderModel, "主翼の空力解析 (局所運動量理論 / 局所循環法)..."},
        {AppMode::GliderModel, "強度計算と構造法の実際..."},
        {AppMode::GliderModel, "拡張線形＆拡張非線形揚力線理論..."},
        {AppMode::GliderModel, "渦格子法・VLM..."},
        {AppMode::GliderModel, "パネル法（SUSCAP）..."},
        {AppMode::GliderModel, "TR-797 非平面翼の最適設計地面効果（鏡像法）  対応..."},
        {AppMode::GliderModel, "構造重量を制約条件とする誘導抵抗最小翼平面形の解析解..."},
        {AppMode::HpaModel, "空力弾性解析..."},
        {AppMode::HpaModel, "空力FEM弾性解析..."},
        {AppMode::HpaModel, "胴体設計　機体表面整形法..."},
    };
    int calculated = 0;
    QStringList windows;  // the classes of the windows read
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        window.set_mode(c.mode);
        QCoreApplication::processEvents();
        const QString japanese = QString::fromUtf8(c.entry);
        QAction* action = entry(window, japanese);
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->isEnabled());
        // Most windows open modally: each is read as it comes up, the
        // lifting-line window again after its calculation, then closed.
        std::set<QWidget*> answered;
        const QWidgetList before = QApplication::topLevelWidgets();
        const bool modal = read_modal(texts, japanese, [&] { action->trigger(); }, [&](QWidget* modal) {
            // The calculation's progress box (read, left to the run), and
            // the window again once that box has closed, are not answered.
            if (qobject_cast<QProgressDialog*>(modal) || !answered.insert(modal).second) return;
            windows << QString::fromLatin1(modal->metaObject()->className());
            // A window is read after its calculation as the user sees it: once
            // the event loop has served what the result posted (its new
            // texts' layout requests, where they are translated), which a
            // wait ends before when the result and the end of the worker
            // thread arrive together.
            if (auto* moriya = qobject_cast<MoriyaPropellerDialog*>(modal)) {
                auto* runner = moriya->findChild<DesignRunner*>();
                ASSERT_NE(runner, nullptr);
                QSignalSpy finished(runner, &DesignRunner::finished);
                moriya->velocity->setValue(moriya->velocity->value() + 1.0);  // a value changed first
                moriya->calculate();
                if (finished.wait(120000) && moriya->result()) ++calculated;
                testing::settle();
                texts.window_every_tab(moriya, japanese + " calculated");
            }
            if (auto* strength = modal->findChild<structure::StructuralAnalysisPanel*>()) {
                // The 1 G angle, then the run of the methods ticked by default.
                strength->set_trim_alpha();
                texts.add(japanese + " 1 G", strength->status()->text());
                strength->start_calculation();
                if (testing::pump_until([&] { return !strength->worker() && strength->run_button->isEnabled(); }) &&
                    !strength->cases().empty())
                    ++calculated;
                testing::settle();
                texts.window_every_tab(modal, japanese + " calculated");
            }
            if (auto* elastic = modal->findChild<structure::WingAeroelasticPanel*>()) {
                elastic->stations->setValue(11);  // a value changed first
                elastic->calculate();
                if (testing::pump_until([&] {
                        return !elastic->worker && elastic->run_button->isEnabled();
                    }) &&
                    elastic->result)
                    ++calculated;
                testing::settle();
                texts.window_every_tab(modal, japanese + " calculated");
            }
            if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                dialog->reject();
            } else {
                modal->close();
            }
        });
        // The wing-method windows open beside the main window instead.
        int beside = 0;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (before.contains(top) || !top->isVisible()) continue;
            windows << QString::fromLatin1(top->metaObject()->className());
            texts.window_every_tab(top, japanese);
            top->close();
            ++beside;
        }
        EXPECT_TRUE(modal || beside > 0);
    }
    EXPECT_EQ(calculated, 3) << windows.join(", ").toStdString();
    QStringList found;
    std::set<QString> reported;
    for (const ShownText& text : texts.texts) {
        const QStringList problems = problems_of(text) + number_problems_of(text, true);
        if (problems.isEmpty() || !reported.insert(text.shown).second) continue;
        found << text.where + ": \"" + text.shown.left(300) + "\"" +
                     (text.original.isEmpty() ? QString() : " from \"" + text.original.left(300) + "\"") + " — " +
                     problems.join(", ");
    }
    EXPECT_TRUE(found.isEmpty()) << found.size() << " texts:\n" << found.join('\n').toStdString();
    EXPECT_GT(texts.texts.size(), 200u);
}

// Items that Japanese sets apart with an ideographic space or a run of
// spaces stay apart in English, where those become one space ("0.95 m best
// glide ratio", "fps 0.0 Glider Camera: Launch Platform Attempt #0"); a
// count is said once ("Cases: at most 35 cases").
TEST_F(EnglishWalk, SummaryItemsStayApart) {
    const QString settings =
        halvane::tr(QString::fromStdString(flight::settings_info_text(95.0, 12.0, 15.0, 0.022, 0.85, 10.0)));
    EXPECT_TRUE(settings.contains(QStringLiteral(" m / best glide ratio L/D ≈ "))) << settings.toStdString();
    EXPECT_TRUE(settings.contains(QStringLiteral(" / trim speed "))) << settings.toStdString();

    const flight::FlightModel model{lake_scene::SceneConfig{}, flight::GliderSpec{}};
    flight::FlightHudState hud;
    hud.flight_no = 3;
    const QString first_line =
        LanguageManager::compose(QString::fromStdString(flight::flight_info_text(model, aircraft::AircraftSpec(), hud)))
            .section(QLatin1Char('\n'), 0, 0);
    EXPECT_TRUE(first_line.contains(QStringLiteral(" / Camera: "))) << first_line.toStdString();
    EXPECT_TRUE(first_line.endsWith(QStringLiteral(" / Attempt #3"))) << first_line.toStdString();

    AircraftDialog dialog{aircraft::AircraftSpec()};
    dialog.show();
    QCoreApplication::processEvents();
    const QString info = dialog.info->text();
    EXPECT_TRUE(info.contains(QStringLiteral(" m² / Aspect Ratio "))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral(" / Taper Ratio "))) << info.toStdString();

    airfoil_database_main::BatchDialog batch(5);
    batch.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(batch.summary->text(), QStringLiteral("At most 35 cases"));
    // The Reynolds numbers of the default list all show in their field.
    EXPECT_GE(batch.re_values->width(), batch.re_values->fontMetrics().horizontalAdvance(batch.re_values->text()));
}

// The glide window asks first for an airfoil in every section of the wing,
// and says which lack one in an English sentence: the sections counted and
// listed with commas and "and" ("section(s) 1・3 have" read before), as the
// wing's own analyses name the one section they stop at.
TEST_F(EnglishWalk, SectionsWithoutAnAirfoilAreNamedInASentence) {
    HalvaneMainWindow window;
    window.show();
    ASSERT_TRUE(halvane::testing::window_exposed(&window));
    window.set_mode(AppMode::GliderModel);
    QCoreApplication::processEvents();
    auto* glider = dynamic_cast<AircraftGLWidget*>(window.active_model_view());
    ASSERT_NE(glider, nullptr);
    const QString assign =
        QStringLiteral("\nAssign airfoils of the airfoil database from the \"Airfoil\" menu or in the plan view.");
    const struct {
        std::vector<int> airfoils;  // of the planform's stations, root first
        const char* says;
    } cases[] = {
        {{0, 7}, "Main wing section 1 has no airfoil selected."},
        {{0, 7, 0, 0}, "Main wing sections 1 and 3 have no airfoil selected."},
        {{0, 0, 0, 7, 0, 0}, "Main wing sections 1, 2, 3 and 5 have no airfoil selected."},
    };
    for (const auto& c : cases) {
        std::vector<aircraft::PlanformStation> stations;
        for (size_t k = 0; k < c.airfoils.size(); ++k) {
            const double eta = static_cast<double>(k) / static_cast<double>(c.airfoils.size() - 1);
            stations.push_back({eta, 1.0 - 0.5 * eta, c.airfoils[k]});
        }
        glider->airframe.wing_airfoil_id = 0;
        glider->airframe.set_planform_sections(stations);
        TextCollector texts;
        EXPECT_TRUE(read_modal(texts, "glide window", [&] { window.act_auto_glide_airfoil->trigger(); }));
        bool found = false;
        for (const ShownText& text : texts.texts) {
            EXPECT_FALSE(contains_japanese(text.shown.toStdString())) << text.shown.toStdString();
            found = found || text.shown == QString::fromUtf8(c.says) + assign;
        }
        EXPECT_TRUE(found) << c.says;
    }
    EXPECT_EQ(halvane::tr(QStringLiteral("主翼の第2区間に翼型が選択されていません。\n"
                                         "平面図またはモデリングツリーで翼型DBの翼型を選択してください。"))
                  .toStdString(),
              "Main wing section 2 has no airfoil selected.\n"
              "Select airfoils of the airfoil DB in the plan view or the modeling tree.");
}

// Quitting with edits asks whether to save them, in an English sentence
// whatever the number of edited models: one is "the model on screen", several
// are named in the plural ("The model on screen has unsaved changes
// (Propeller, Glider, Human-Powered Aircraft). Save it" read before).
TEST_F(EnglishWalk, QuittingWithEditsAsksInASentence) {
    const struct {
        std::vector<AppMode> edited;
        const char* says;
    } cases[] = {
        {{AppMode::GliderModel},
         "The model on screen has unsaved changes (Glider).\nSave it to the database before quitting?"},
        {{AppMode::GliderModel, AppMode::Propeller},
         "The models have unsaved changes (Propeller and Glider).\nSave them to the database before quitting?"},
        {{AppMode::GliderModel, AppMode::HpaModel, AppMode::Propeller},
         "The models have unsaved changes (Propeller, Glider and Human-Powered Aircraft).\n"
         "Save them to the database before quitting?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        HalvaneMainWindow window;
        window.show();
        ASSERT_TRUE(halvane::testing::window_exposed(&window));
        for (AppMode mode : c.edited) {
            window.set_mode(mode);
            QCoreApplication::processEvents();
            if (auto* aircraft = dynamic_cast<AircraftGLWidget*>(window.active_model_view())) {
                aircraft->airframe.span_m += 1.0;
            } else if (auto* propeller = window.active_model_view()) {
                propeller->spec.n_blades = 3;
            }
        }
        TextCollector texts;
        EXPECT_TRUE(read_modal(texts, "quit", [&] { window.close(); }, [](QWidget* shown) {
            if (auto* box = qobject_cast<QMessageBox*>(shown)) box->button(QMessageBox::Cancel)->click();
        }));
        EXPECT_TRUE(window.isVisible());  // cancelled
        bool asked = false;
        for (const ShownText& text : texts.texts) asked = asked || text.shown == QString::fromUtf8(c.says);
        EXPECT_TRUE(asked);
    }
}

// The status bar's summary names the user's airfoil as stored: a catalogue
// name written in Chinese (or Japanese) stays as typed in English, on the
// propeller's line and on the airfoil page's, where the language manager's
// own pass over the composed line read it as Japanese to translate
// ("我的翼型 测试" showed as "DetailsAirfoil Details"); a change of language
// composes the line again at once.
TEST_F(EnglishWalk, TheStatusSummaryKeepsTheUsersAirfoilName) {
    const QString name = QStringLiteral("我的翼型 测试");
    const int64_t id = database::save_airfoil(stores.path() / database::CATALOGUE_FILE_NAME, name.toStdString(),
                                              "mine.dat", halvane::testing::naca4(2, 4, 12), "t");
    HalvaneMainWindow window;
    window.show();
    ASSERT_TRUE(halvane::testing::window_exposed(&window));
    // The line as it shows once the status bar's message has gone (the bar
    // hides the line under a message, and shows it again after).
    const auto summary = [&] {
        window.statusBar()->clearMessage();
        QCoreApplication::processEvents();
        WindowAccess::refresh_ui_state(window);
        QCoreApplication::processEvents();
        return window.stats_label->text();
    };
    window.set_mode(AppMode::Propeller);
    ASSERT_NE(window.active_model_view(), nullptr);
    window.active_model_view()->spec.airfoil_id = static_cast<int>(id);
    for (const AppMode mode : {AppMode::Propeller, AppMode::Airfoil}) {
        window.set_mode(mode);
        QCoreApplication::processEvents();
        const QString head = mode == AppMode::Airfoil ? QStringLiteral("Airfoil: ") + name : QStringLiteral("Diameter: ");
        EXPECT_TRUE(summary().contains("Airfoil: " + name + " ")) << summary().toStdString();
        // Switched to Japanese and back, the line is composed again at once.
        manager->set_language("ja", false);
        window.statusBar()->clearMessage();
        QCoreApplication::processEvents();
        EXPECT_TRUE(window.stats_label->text().contains("翼型: " + name + "    ")) << window.stats_label->text().toStdString();
        EXPECT_TRUE(summary().contains("翼型: " + name + "    ")) << summary().toStdString();
        manager->set_language("en", false);
        window.statusBar()->clearMessage();
        QCoreApplication::processEvents();
        EXPECT_TRUE(window.stats_label->text().startsWith(head)) << window.stats_label->text().toStdString();
        EXPECT_TRUE(summary().contains("Airfoil: " + name + " ")) << summary().toStdString();
        // The bar laid out again (another field's text grew) leaves the line as composed.
        window.statusBar()->layout()->invalidate();
        QCoreApplication::processEvents();
        EXPECT_TRUE(window.stats_label->text().contains("Airfoil: " + name + " ")) << window.stats_label->text().toStdString();
        EXPECT_TRUE(summary().contains("Airfoil: " + name + " ")) << summary().toStdString();
    }
}

}  // namespace
}  // namespace halvane

