// The dialogs and tool windows as a designer who works from the keyboard
// meets them, in both languages: each opens with the focus in its first
// field, so that typing goes where the eye starts (a scroll pane or a tab
// bar that takes the focus first swallows the keys); no two of its captions
// share an Alt letter, and no caption holds an ampersand Qt takes for one; its
// tables edit a cell from the keys without losing the window; Enter in it
// presses no button that changes what was typed; and a yes/no question,
// whose "Yes" deletes, overwrites or discards, answers "No" to Enter.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "aircraft/ui/aircraft_dialog.h"
#include "aircraft/ui/aircraft_view_test_support.h"
#include "aircraft/ui/surface_fairing_dialog.h"
#include "airfoil/ui/analysis_dialogs.h"
#include "app/wired_application_fixture.h"
#include "common/ui/prompts.h"
#include "flight/glider_spec.h"
#include "optimisation/ui/autocalc_window.h"
#include "optimisation/ui/nonlinear3dof_dialog.h"
#include "optimisation/ui/optimization_view.h"
#include "optimisation/ui/pilot_optimisation_dialog.h"
#include "propeller/ui/design_test_support.h"
#include "propeller/ui/larrabee_dialog.h"
#include "propeller/ui/moriya_propeller_dialog.h"
#include "propeller/ui/propeller_dialogs.h"
#include "propeller/ui/quorvel_dialog.h"
#include "propeller/ui/rotor_lmt_dialog.h"
#include "structure/ui/cfrp_aeroelastic_view.h"
#include "structure/ui/structural_analysis_view.h"
#include "structure/ui/wing_aeroelastic_view.h"
#include "structure/ui/wood_spar_view.h"
#include "support/ui/event_wait.h"
#include "wing/ui/analysis_db_picker.h"
#include "wing/ui/analysis_target.h"
#include "wing/ui/lifting_line_sweep_dialog.h"
#include "wing/ui/wing_analysis_dialog.h"
#include "wing/ui/wing_analysis_geometry.h"
#include "wing/ui/wing_method_dialogs.h"

namespace halvane {
namespace {

using namespace airfoil_database_main;

// A widget a user types into or sets from the keys: not a button, a pane or
// a tab bar. The edit inside a spin or combo box stands for its owner.
const QWidget* field_of(const QWidget* w) {
    if (!w) return nullptr;
    if (auto* owner = w->parentWidget();
        owner && (qobject_cast<const QAbstractSpinBox*>(owner) || qobject_cast<const QComboBox*>(owner))) {
        return owner;
    }
    const auto* edit = qobject_cast<const QLineEdit*>(w);
    const bool field = (edit && !edit->isReadOnly()) || qobject_cast<const QAbstractSpinBox*>(w) ||
                       qobject_cast<const QComboBox*>(w) || qobject_cast<const QCheckBox*>(w) ||
                       qobject_cast<const QRadioButton*>(w);
    return field ? w : nullptr;
}

QString described(const QWidget* w) {
    if (!w) return QStringLiteral("nothing");
    QString text = QString::fromLatin1(w->metaObject()->className());
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) text += " \"" + button->text() + "\"";
    return text;
}

// The first field Tab reaches in `dialog`.
const QWidget* first_field(QDialog& dialog) {
    for (QWidget* w = dialog.nextInFocusChain(); w && w != &dialog; w = w->nextInFocusChain()) {
        if (w->window() != &dialog || !(w->focusPolicy() & Qt::TabFocus) || !w->isVisible() || !w->isEnabled()) continue;
        if (const QWidget* field = field_of(w)) return field;
    }
    return nullptr;
}

// Each caption of `dialog` Qt reads an Alt letter from, shown or not: its
// buttons and group boxes, its tabs, and its labels that name a buddy.
QStringList lettered_captions(QDialog& dialog) {
    QStringList captions;
    const auto shown = [&](const QWidget* w) { return w->isVisibleTo(&dialog) && w->window() == &dialog; };
    for (const QAbstractButton* b : dialog.findChildren<QAbstractButton*>()) {
        if (shown(b)) captions << b->text();
    }
    for (const QGroupBox* box : dialog.findChildren<QGroupBox*>()) {
        if (shown(box)) captions << box->title();
    }
    for (const QTabWidget* tabs : dialog.findChildren<QTabWidget*>()) {
        if (!shown(tabs)) continue;
        for (int i = 0; i < tabs->count(); ++i) captions << tabs->tabText(i);
    }
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->buddy() && shown(label)) captions << label->text();
    }
    return captions;
}

// An Alt letter as the captions write one: "(&F)" after the words. Any
// other ampersand Qt reads as one is part of a name ("ARC R&M 1910"): eaten
// from the caption, the sign after it underlined.
const QRegularExpression WRITTEN_LETTER(QStringLiteral("\\(&[A-Za-z0-9]\\)"));

// Alt letters two captions share, and ampersands taken for one.
QStringList letter_faults(QDialog& dialog) {
    QStringList faults;
    std::map<int, QString> taken;
    for (const QString& caption : lettered_captions(dialog)) {
        const QKeySequence key = QKeySequence::mnemonic(caption);
        if (key.isEmpty()) continue;
        if (!caption.contains(WRITTEN_LETTER)) {
            faults << "an ampersand taken for an Alt key in \"" + caption + "\"";
            continue;
        }
        const auto [held, fresh] = taken.emplace(key[0].toCombined(), caption);
        if (!fresh) faults << "\"" + held->second + "\" and \"" + caption + "\" share Alt+" + QChar(key[0].key());
    }
    return faults;
}

// The button Enter presses in `dialog` from a field or a table cell with no
// edit open, as QDialog finds it: its visible default button; null for none.
const QPushButton* enter_button(QDialog& dialog) {
    for (const QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->isDefault() && button->isVisible()) return button;
    }
    return nullptr;
}

class KeyboardDialogs : public testing::WiredInterface {
protected:
    using Opened = std::function<std::unique_ptr<QDialog>()>;

    aircraft::AircraftSpec airframe() const {
        aircraft::AircraftSpec spec;
        spec.label = "試験機";
        return spec;
    }
    wing::TargetPtr target() const { return std::make_shared<wing::AirframeTarget>(airframe()); }

    std::vector<std::pair<std::string, Opened>> dialogs() {
        std::vector<std::pair<std::string, Opened>> all = {
            {"aircraft spec", [this] { return std::make_unique<AircraftDialog>(airframe()); }},
            {"propeller spec",
             [] { return std::make_unique<PropellerDialog>(geometry::PropellerSpec{}, nullptr, QStringLiteral("諸元")); }},
            {"Theodorsen", [] { return std::make_unique<TheodorsenDialog>("NACA 2412"); }},
            {"Eppler", [] { return std::make_unique<EpplerDialog>("NACA 2412"); }},
            {"Imai", [] { return std::make_unique<ImaiDialog>("NACA 2412"); }},
            {"Moriguchi", [] { return std::make_unique<MoriguchiDialog>("NACA 2412"); }},
            {"Moriya airfoil", [] { return std::make_unique<MoriyaDialog>("NACA 2412"); }},
            {"Mizuno", [] { return std::make_unique<MizunoDialog>("NACA 2412"); }},
            {"batch", [] { return std::make_unique<BatchDialog>(5); }},
            {"airframe register", [this] { return std::make_unique<wing::AirframeRegisterDialog>(airframe(), "名"); }},
            {"lifting-line sweep", [this] { return std::make_unique<wing::LiftingLineSweepDialog>(modelled); }},
            {"wing analysis", [this] { return std::make_unique<wing::WingAnalysisDialog>(target()); }},
            {"wing aeroelastic", [this] { return std::make_unique<structure::WingAeroelasticDialog>(target()); }},
            {"aero/FEM", [this] { return std::make_unique<structure::AeroFEMElasticDialog>(target()); }},
            {"structural analysis", [this] { return std::make_unique<structure::StructuralAnalysisDialog>(target()); }},
            {"Larrabee",
             [this] { return std::make_unique<LarrabeeDialog>(std::make_unique<testing::FakeDesignTarget>(), nullptr, &prompts); }},
            {"Moriya propeller",
             [this] {
                 return std::make_unique<MoriyaPropellerDialog>(std::make_unique<testing::FakeDesignTarget>(), nullptr, &prompts);
             }},
            {"QUORVEL",
             [this] { return std::make_unique<QuorvelDialog>(std::make_unique<testing::FakeDesignTarget>(), nullptr, &prompts); }},
            {"auto search", [] { return std::make_unique<optimisation::ui::AutoSearchDialog>(); }},
            {"nonlinear glide",
             [this] { return std::make_unique<optimisation::ui::Nonlinear3DOFDialog>(modelled, flight::glider_spec()); }},
            {"rotor LMT",
             [this] { return std::make_unique<RotorLMTDialog>(std::make_unique<testing::FakeDesignTarget>(), nullptr, &prompts); }},
            {"pilot search", [] { return std::make_unique<pilot_ga::PilotOptimisationDialog>(); }},
            {"surface fairing", [this] { return std::make_unique<fairing::SurfaceFairingDialog>(view.get()); }},
        };
        for (const char* method : {"SCGRA2", "SCGRA3", "DCNLP"}) {
            all.emplace_back(std::string("glide optimisation ") + method, [this, method] {
                return std::make_unique<optimisation::OptimizationDialog>([this] { return airframe(); },
                                                                          [] { return aircraft::human_powered_airframe(); },
                                                                          nullptr, QString::fromLatin1(method),
                                                                          flight::glider_spec());
            });
        }
        for (const auto& [key, title] : wing::WingMethodDialog::TITLES()) {
            const QString method = QString::fromStdString(key);
            if (!wing::WingMethodDialog::available(method)) continue;
            all.emplace_back("wing method " + key, [this, method] {
                return std::make_unique<wing::WingMethodDialog>(method, target(), wing::OverlayCallback{});
            });
        }
        return all;
    }

    testing::FakeDesignPrompts prompts;
    testing::StatusLog log;
    // The aircraft view the surface fairing reads its fuselage from; never shown.
    std::unique_ptr<testing::RecordingAircraftView> view = testing::make_view(aircraft::AircraftKind::Glider, log);
    // The airframe of the windows that keep the caller's airframe (a view's)
    // and read it again at each run.
    const aircraft::AircraftSpec modelled = airframe();
};

TEST_F(KeyboardDialogs, EachOpensInItsFirstFieldWithItsAltLettersApart) {
    for (const char* code : {"ja", "en"}) {
        language->manager->set_language(QString::fromLatin1(code), false);
        for (const auto& [name, open] : dialogs()) {
            SCOPED_TRACE(name + " (" + code + ")");
            const std::unique_ptr<QDialog> dialog = open();
            dialog->show();
            ASSERT_TRUE(testing::window_active(dialog.get()));
            testing::settle();
            const QWidget* first = first_field(*dialog);
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(field_of(QApplication::focusWidget()), first)
                << "focus on " << described(QApplication::focusWidget()).toStdString() << ", first field "
                << described(first).toStdString();
            const QStringList faults = letter_faults(*dialog);
            EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
            dialog->hide();
        }
    }
}

// The tables the user types values into: F2 opens the cell's edit, Escape
// abandons that edit only (the window stays, with the cell as it was), Enter
// commits it, and Delete on the cell neither clears a row nor closes anything.
TEST_F(KeyboardDialogs, TheirTablesEditACellFromTheKeys) {
    int tables = 0;
    for (const auto& [name, open] : dialogs()) {
        SCOPED_TRACE(name);
        const std::unique_ptr<QDialog> dialog = open();
        dialog->show();
        ASSERT_TRUE(testing::window_active(dialog.get()));
        for (QTableWidget* table : dialog->findChildren<QTableWidget*>()) {
            if (!table->isVisible() || table->editTriggers() == QAbstractItemView::NoEditTriggers) continue;
            QTableWidgetItem* cell = nullptr;
            for (int i = 0; !cell && i < table->rowCount() * table->columnCount(); ++i) {
                QTableWidgetItem* item = table->item(i / table->columnCount(), i % table->columnCount());
                if (item && (item->flags() & Qt::ItemIsEditable) && !table->isColumnHidden(item->column())) cell = item;
            }
            if (!cell) continue;
            ++tables;
            const int rows = table->rowCount();
            const QString before = cell->text();
            table->setFocus();
            table->setCurrentItem(cell);
            QTest::keyClick(table, Qt::Key_F2);
            QWidget* edit = QApplication::focusWidget();
            ASSERT_NE(edit, table) << "F2 opened no edit";
            QTest::keyClicks(edit, QStringLiteral("0.4375"));
            QTest::keyClick(edit, Qt::Key_Escape);
            testing::settle();
            EXPECT_TRUE(dialog->isVisible()) << "Escape in a cell's edit closed the window";
            EXPECT_EQ(cell->text(), before);
            QTest::keyClick(table, Qt::Key_Delete);
            testing::settle();
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_EQ(table->rowCount(), rows);
            QTest::keyClick(table, Qt::Key_F2);
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("0.4375"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            testing::settle();
            EXPECT_TRUE(dialog->isVisible()) << "Enter in a cell's edit closed the window";
            EXPECT_NEAR(cell->text().toDouble(), 0.4375, 1e-3) << "Enter committed \"" << cell->text().toStdString() << "\"";
        }
        dialog->hide();
    }
    EXPECT_GT(tables, 0);
}

// The question of a delete, an overwrite or a discard: Enter answers "No",
// Escape too; "Yes" is one Tab away.
TEST_F(KeyboardDialogs, EnterInAYesNoQuestionAnswersNo) {
    struct Keys {
        const char* what;
        bool tab_to_yes;
        Qt::Key key;
        bool yes;
    };
    const Keys cases[] = {{"Enter", false, Qt::Key_Return, false},
                          {"Escape", false, Qt::Key_Escape, false},
                          {"Tab to Yes, then Enter", true, Qt::Key_Return, true}};
    for (const char* code : {"ja", "en"}) {
        language->manager->set_language(QString::fromLatin1(code), false);
        for (const Keys& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " (" + code + ")");
            bool pressed = false;
            QTimer::singleShot(0, [&] {
                QMessageBox* box = nullptr;
                const bool shown = testing::pump_until([&] {
                    box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                    return box && box->isActiveWindow() && QApplication::focusWidget();
                });
                if (!shown) {
                    if (box) box->reject();
                    return;
                }
                const QAbstractButton* yes = box->button(QMessageBox::Yes);
                for (int i = 0; c.tab_to_yes && i < 4 && QApplication::focusWidget() != yes; ++i) {
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                }
                QTest::keyClick(QApplication::focusWidget(), c.key);
                pressed = true;
                if (box->isVisible()) box->reject();
            });
            const bool yes = Prompts::standard().ask_yes_no(nullptr, QStringLiteral("削除の確認"),
                                                             QStringLiteral("「試作機」を削除しますか?"));
            EXPECT_TRUE(pressed);
            EXPECT_EQ(yes, c.yes);
        }
    }
}

// Enter in a field, or on a cell of a table with no edit open, presses the
// window's default button. Where the window names none, Qt takes the first
// button in the focus order: in the windows with a wing table that was
// "＋ 折れ点" (a station added to the table at each Enter), in the Jones
// window "機体の翼幅" (the typed semi-span replaced). A button that changes
// the table or overwrites a field is never the one Enter presses.
TEST_F(KeyboardDialogs, EnterPressesNoButtonThatChangesWhatWasTyped) {
    const QStringList rewriting = {QStringLiteral("＋ 折れ点"), QStringLiteral("－ 折れ点"),
                                   QStringLiteral("多段翼・上反角を機体へ反映"), QStringLiteral("機体データベース登録"),
                                   QStringLiteral("機体の翼幅"), QStringLiteral("定常点 √(3/2)倍"),
                                   QStringLiteral("選択した機体を解析に適用"), QStringLiteral("モデリング中の機体に戻す")};
    language->manager->set_language(QStringLiteral("ja"), false);
    int pressing = 0;
    for (const auto& [name, open] : dialogs()) {
        SCOPED_TRACE(name);
        const std::unique_ptr<QDialog> dialog = open();
        dialog->show();
        ASSERT_TRUE(testing::window_active(dialog.get()));
        testing::settle();
        if (const QPushButton* button = enter_button(*dialog)) {
            ++pressing;
            EXPECT_FALSE(rewriting.contains(button->text())) << "Enter presses \"" << button->text().toStdString() << "\"";
        }
        dialog->hide();
    }
    EXPECT_GT(pressing, 0);
}

// Enter in a field of a method window runs the method its tab shows, and
// only that run: the lifting-line window of Wickenheiser's method has the
// XFOIL run that also writes the airfoil database beside its linear one.
// Left to Qt, Enter in the TR-797 window turned the figure ("◀"), did nothing
// in the Jones window, and did nothing once another tab than the first was
// chosen (the first tab's run, hidden, stayed the default).
TEST_F(KeyboardDialogs, EnterInAMethodWindowRunsTheMethodShown) {
    struct Shown {
        const char* method;
        const char* tab;  // the method's tab; none for a window of one method
        const char* run;
    };
    const Shown cases[] = {
        {wing::METHOD_NONLINEAR, "Schrenk", "シュレンク近似の揚力分布を計算"},
        {wing::METHOD_NONLINEAR, "Tani", "谷法の循環・揚力解析を実行"},
        {wing::METHOD_NONLINEAR, "Wickenheiser", "線形Weissinger解析"},
        {wing::METHOD_VLM, "VLM(Katz)", "現在の機体をVLM(Katz)解析"},
        {wing::METHOD_VLM, "QVLM", "QVLM解析を実行"},
        {wing::METHOD_PANEL, "パネル法（Katz）", "Katzパネル法解析を実行"},
        {wing::METHOD_TR797, nullptr, "TR-797 最適設計を計算"},
        {wing::METHOD_JONES, nullptr, "Jones 最適荷重を計算"},
    };
    language->manager->set_language(QStringLiteral("ja"), false);
    for (const Shown& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + (c.tab ? c.tab : ""));
        const QString method = QString::fromLatin1(c.method);
        if (!wing::WingMethodDialog::available(method)) {
            ADD_FAILURE() << "no such window in this build";
            continue;
        }
        wing::WingMethodDialog dialog(method, target(), wing::OverlayCallback{});
        dialog.setAttribute(Qt::WA_DeleteOnClose, false);
        dialog.show();
        ASSERT_TRUE(testing::window_active(&dialog));
        testing::settle();
        if (c.tab) {
            bool chosen = false;
            for (QTabWidget* tabs : dialog.findChildren<QTabWidget*>()) {
                for (int i = 0; !chosen && i < tabs->count(); ++i) {
                    if (tabs->tabText(i) != QString::fromUtf8(c.tab)) continue;
                    tabs->setCurrentIndex(i);
                    chosen = true;
                }
            }
            ASSERT_TRUE(chosen);
            testing::settle();
        }
        const QPushButton* pressed = enter_button(dialog);
        EXPECT_EQ(described(pressed).toStdString(), "QPushButton \"" + std::string(c.run) + "\"");
        dialog.hide();
    }
}

// The same in the structural-analysis window, also after Tab has passed
// over the run button: the beam tab's run had marked itself the default
// before it had a window, the first Tab past it took the mark away, and
// Enter then pressed "閉じる".
TEST_F(KeyboardDialogs, EnterInTheStructuralWindowRunsTheTabShown) {
    language->manager->set_language(QStringLiteral("ja"), false);
    structure::StructuralAnalysisDialog dialog(target());
    dialog.show();
    ASSERT_TRUE(testing::window_active(&dialog));
    testing::settle();
    const std::string beam_run = "QPushButton \"選択したLLT荷重で構造計算\"";
    EXPECT_EQ(described(enter_button(dialog)).toStdString(), beam_run);
    const QWidget* first = QApplication::focusWidget();
    int presses = 0;
    do {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    } while (QApplication::focusWidget() != first && ++presses < 200);
    ASSERT_EQ(QApplication::focusWidget(), first) << "Tab came back to the first field after " << presses;
    EXPECT_EQ(described(enter_button(dialog)).toStdString(), beam_run);
    ASSERT_NE(dialog.wood_panel, nullptr);
    dialog.tabs->setCurrentWidget(dialog.wood_panel);
    testing::settle();
    EXPECT_EQ(described(enter_button(dialog)).toStdString(), "QPushButton \"桁を計算\"");
    dialog.hide();
}

// The windows with the stored-airframe picker, once a stored airframe is
// selected in it and after Tab has passed over its buttons: Enter in a
// field runs the window's own calculation and leaves the analysed airframe
// as it was. Left to Qt, Enter in the aero/FEM window pressed the picker's
// "選択した機体を解析に適用", which switched the analysis to the stored
// airframe and dropped the results; and Tab, once in the picker's list,
// went round its cells and never left.
TEST_F(KeyboardDialogs, EnterInAWindowWithTheAirframePickerRunsItsOwnCalculation) {
    struct Host {
        std::string window;
        Opened open;
        const char* run;
    };
    const Host hosts[] = {
        {"aero/FEM", [this] { return std::make_unique<structure::AeroFEMElasticDialog>(target()); }, "空力＋CFRP FEM連成計算"},
        {"wing analysis", [this] { return std::make_unique<wing::WingAnalysisDialog>(target()); }, "計算する"},
        {"lifting line",
         [this] {
             return std::make_unique<wing::WingMethodDialog>(QString::fromLatin1(wing::METHOD_NONLINEAR), target(),
                                                             wing::OverlayCallback{});
         },
         "シュレンク近似の揚力分布を計算"},
    };
    language->manager->set_language(QStringLiteral("ja"), false);
    for (const Host& h : hosts) {
        SCOPED_TRACE(h.window);
        const std::unique_ptr<QDialog> dialog = h.open();
        dialog->show();
        ASSERT_TRUE(testing::window_active(dialog.get()));
        testing::settle();
        const std::string run = "QPushButton \"" + std::string(h.run) + "\"";
        EXPECT_EQ(described(enter_button(*dialog)).toStdString(), run);
        auto* picker = dialog->findChild<AnalysisAircraftPicker*>();
        ASSERT_NE(picker, nullptr);
        ASSERT_GT(picker->table->rowCount(), 0);
        picker->table->selectRow(0);
        testing::settle();
        ASSERT_TRUE(picker->apply_button->isEnabled());
        EXPECT_EQ(described(enter_button(*dialog)).toStdString(), run);
        QWidget* const first = QApplication::focusWidget();
        ASSERT_NE(first, nullptr);
        picker->table->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(testing::pump_until([&] { return picker->table->hasFocus(); }));
        QTest::keyClick(picker->table, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), picker->apply_button) << "Tab stayed in the list";
        for (int i = 0; i < 4 && picker->isAncestorOf(QApplication::focusWidget()); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        EXPECT_FALSE(picker->isAncestorOf(QApplication::focusWidget()));
        first->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(testing::pump_until([&] { return first->hasFocus(); }));
        EXPECT_EQ(described(enter_button(*dialog)).toStdString(), run);
        // The press is what counts here, not the calculation it starts.
        auto* pressed = const_cast<QPushButton*>(enter_button(*dialog));
        ASSERT_NE(pressed, nullptr);
        QObject::disconnect(pressed, &QPushButton::clicked, nullptr, nullptr);
        const QSignalSpy runs(pressed, &QPushButton::clicked);
        const QString analysed = picker->status->text();
        QTest::keyClick(first, Qt::Key_Return);
        testing::settle();
        EXPECT_EQ(runs.count(), 1);
        EXPECT_EQ(picker->status->text(), analysed);
        dialog->hide();
    }
}

// A button that Enter in a field never presses (it changes what was typed,
// turns the figure or switches the airframe) is pressed by Return or Enter
// while it holds the focus, as by Space: a keyboard user who has tabbed onto
// it means it. It passed the key on, and the window ran its calculation.
TEST_F(KeyboardDialogs, EnterOnAFocusedCommandPressesItAndNotTheRun) {
    const auto method_window = [this](const char* method) -> Opened {
        return [this, method] {
            return std::make_unique<wing::WingMethodDialog>(QString::fromLatin1(method), target(), wing::OverlayCallback{});
        };
    };
    // The stations of the wing table on show, one a column.
    const auto stations = [](QDialog& dialog) {
        for (const auto* editor : dialog.findChildren<wing::WingAnalysisGeometryEditor*>()) {
            if (editor->isVisible()) return editor->table->columnCount();
        }
        return -1;
    };
    struct Focused {
        std::string window;
        Opened open;
        const char* button;
        bool adds_stations;
    };
    const Focused cases[] = {
        {"lifting line", method_window(wing::METHOD_NONLINEAR), "＋ 折れ点", true},
        {"TR-797", method_window(wing::METHOD_TR797), "＋ 折れ点", true},
        {"TR-797", method_window(wing::METHOD_TR797), "◀", false},
        {"TR-797", method_window(wing::METHOD_TR797), "▶", false},
        {"Jones", method_window(wing::METHOD_JONES), "機体の翼幅", false},
        {"aero/FEM", [this] { return std::make_unique<structure::AeroFEMElasticDialog>(target()); }, "一覧を更新", false},
        {"QUORVEL",
         [this] { return std::make_unique<QuorvelDialog>(std::make_unique<testing::FakeDesignTarget>(), nullptr, &prompts); },
         "断面を追加", false},
    };
    language->manager->set_language(QStringLiteral("ja"), false);
    for (const Focused& c : cases) {
        SCOPED_TRACE(c.window + " \"" + c.button + "\"");
        const std::unique_ptr<QDialog> dialog = c.open();
        dialog->show();
        ASSERT_TRUE(testing::window_active(dialog.get()));
        testing::settle();
        QPushButton* run = const_cast<QPushButton*>(enter_button(*dialog));
        ASSERT_NE(run, nullptr);
        QPushButton* command = nullptr;
        for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
            if (!command && b->isVisible() && b->text() == QString::fromUtf8(c.button)) command = b;
        }
        ASSERT_NE(command, nullptr);
        ASSERT_TRUE(command->isEnabled());
        // The press is what counts here, not the calculation it starts.
        QObject::disconnect(run, &QPushButton::clicked, nullptr, nullptr);
        const QSignalSpy runs(run, &QPushButton::clicked);
        const QSignalSpy presses(command, &QPushButton::clicked);
        const int stations_before = stations(*dialog);
        command->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(testing::pump_until([&] { return command->hasFocus(); }));
        QTest::keyClick(command, Qt::Key_Return);
        testing::settle();
        EXPECT_EQ(presses.count(), 1) << "Return";
        QTest::keyClick(command, Qt::Key_Enter, Qt::KeypadModifier);
        testing::settle();
        EXPECT_EQ(presses.count(), 2) << "the keypad's Enter";
        if (c.adds_stations) {
            ASSERT_GT(stations_before, 0);
            EXPECT_EQ(stations(*dialog), stations_before + 2);
        }
        EXPECT_EQ(runs.count(), 0);
        EXPECT_TRUE(dialog->isVisible());
        dialog->hide();
    }
}

}  // namespace
}  // namespace halvane
