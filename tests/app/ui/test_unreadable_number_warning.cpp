// A number typed in a box that cannot read it is told in one warning across
// the windows of every family, in the real message box: the title
// "入力した数値を読めません", the line that names the text as typed and the
// range of the box it stands in, in Japanese and in English; that box is
// focused and shows the text as typed again once the warning is closed (the
// box took the warning's focus as a focus loss and gave way to the value it
// held, and the text to mend was lost).
#include <QAbstractSpinBox>
#include <QDoubleSpinBox>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "aircraft/aircraft_spec.h"
#include "aircraft/ui/aircraft_dialog.h"
#include "airfoil/naca_coordinates.h"
#include "airfoil/ui/analysis_dialogs.h"
#include "airfoil/ui/modal_driver.h"
#include "airfoil_theory/qspec_design_state.h"
#include "airfoil_theory/ui/qspec_design_view.h"
#include "app/wired_application_fixture.h"
#include "common/ui/prompts.h"
#include "flight/ui/flight_sim_widget.h"
#include "flight/ui/sim_settings_dialog.h"
#include "optimisation/ui/jones_view.h"
#include "panel/ui/tr797_view.h"
#include "propeller/ui/design_test_support.h"
#include "propeller/ui/moriya_propeller_dialog.h"
#include "structure/ui/wood_spar_view.h"
#include "support/ui/lifting_line_sweep_dialog_access.h"
#include "support/ui/typing.h"
#include "wing/ui/analysis_target.h"
#include "wing/ui/lifting_line_sweep_dialog.h"

namespace halvane {
namespace {

using testing::type_over;

// Grouped in every reading: a thousand and a half, or one and a half.
const QString TYPED = QStringLiteral("1,500");

// What the windows tell through: the real message boxes (of the standard
// prompts and the design dialogs' own), answered as they open, each recorded
// as the user reads it, "<title>|<text>".
struct Told {
    Prompts prompts;
    DesignPrompts design_prompts;
    testing::ModalDriver boxes;
};

// A window, the box typed into and what the user does next.
struct Opened {
    std::unique_ptr<QWidget> window;
    QAbstractSpinBox* box = nullptr;
    std::function<void()> go_on;
};

struct Case {
    const char* name;
    std::function<Opened(Told&, const aircraft::AircraftSpec&)> open;
    // The box's range as it shows it in the C locale.
    const char* low;
    const char* high;
};

template <class Window>
Opened opened(std::unique_ptr<Window> window, QAbstractSpinBox* box, std::function<void(Window&)> go_on) {
    Window* w = window.get();
    return {std::move(window), box, [w, go_on] { go_on(*w); }};
}

const Case CASES[] = {
    {"airfoil: XFOIL analysis, panels (OK)",
     [](Told&, const aircraft::AircraftSpec&) {
         auto d = std::make_unique<airfoil_database_main::AnalysisDialog>("NACA 4412");
         QSpinBox* box = d->panels;
         return opened<airfoil_database_main::AnalysisDialog>(std::move(d), box, [](auto& w) { w.accept(); });
     },
     "40", "300"},
    {"airfoil theory: specified-velocity design, angle (run)",
     [](Told& told, const aircraft::AircraftSpec&) {
         auto d = std::make_unique<qspec_design_view::QspecDesignDialog>(
             "4412", qspec_design::prepare_opening(testing::naca4(4, 4, 12, 80), "4412"), QString(), nullptr,
             &told.prompts);
         QDoubleSpinBox* box = d->alpha_box;
         return opened<qspec_design_view::QspecDesignDialog>(std::move(d), box,
                                                            [](auto& w) { w.exec_button->click(); });
     },
     "-15.00 °", "20.00 °"},
    {"flight: simulator settings, wind (OK)",
     [](Told& told, const aircraft::AircraftSpec&) {
         auto host = std::make_unique<QWidget>();
         auto* d = new flight::SimSettingsDialog(new flight::FlightSimWidget(host.get()), host.get(), &told.prompts);
         return opened<QWidget>(std::move(host), d->wind, [d](QWidget&) { d->accept(); });
     },
     "0.0 m/s", "20.0 m/s"},
    {"aircraft: specification, span (OK)",
     [](Told& told, const aircraft::AircraftSpec& glider) {
         auto d = std::make_unique<AircraftDialog>(glider, nullptr, &told.prompts);
         QDoubleSpinBox* box = d->span;
         return opened<AircraftDialog>(std::move(d), box, [](auto& w) { w.accept(); });
     },
     "3.00 m", "45.00 m"},
    {"propeller: Moriya design, terms (calculate)",
     [](Told& told, const aircraft::AircraftSpec&) {
         auto d = std::make_unique<MoriyaPropellerDialog>(std::make_unique<testing::FakeDesignTarget>(), nullptr,
                                                          &told.design_prompts);
         QSpinBox* box = d->terms;
         return opened<MoriyaPropellerDialog>(std::move(d), box, [](auto& w) { w.calculate(); });
     },
     "4", "24"},
    {"wing: lifting-line sweep, lift slope (start)",
     [](Told& told, const aircraft::AircraftSpec& glider) {
         auto d = std::make_unique<wing::LiftingLineSweepDialog>(glider, nullptr, &told.prompts);
         QAbstractSpinBox* box = wing::LiftingLineSweepDialogTestAccess::slope(*d);
         return opened<wing::LiftingLineSweepDialog>(std::move(d), box, [](auto& w) {
             wing::LiftingLineSweepDialogTestAccess::start(w);
         });
     },
     "3.000 /rad", "8.000 /rad"},
    {"optimisation: Jones, elliptic semi-span (stationary span button)",
     [](Told& told, const aircraft::AircraftSpec&) {
         auto d = std::make_unique<jones::JonesPanel>(nullptr, &told.prompts);
         QDoubleSpinBox* box = d->k_reference;
         return opened<jones::JonesPanel>(std::move(d), box, [](auto& w) { w.use_stationary_span->click(); });
     },
     "0.500 m", "60.000 m"},
    {"panel: TR-797, lift (run)",
     [](Told& told, const aircraft::AircraftSpec& glider) {
         auto d = std::make_unique<panel_ui::NonplanarOptimizationPanel>();
         d->prompts = &told.prompts;
         d->set_target(std::make_shared<wing::AirframeTarget>(glider));
         QDoubleSpinBox* box = d->lift;
         return opened<panel_ui::NonplanarOptimizationPanel>(std::move(d), box, [](auto& w) { w.run_analysis(); });
     },
     "5.0 kgf", "1000.0 kgf"},
    {"structure: box spar, stations (run)",
     [](Told& told, const aircraft::AircraftSpec&) {
         auto d = std::make_unique<structure::WoodSparPanel>();
         d->prompts = &told.prompts;
         QSpinBox* box = d->stations;
         return opened<structure::WoodSparPanel>(std::move(d), box, [](auto& w) { w.run_button->click(); });
     },
     "5", "80"},
};

class UnreadableNumberWarning : public testing::WiredInterface {};

TEST_F(UnreadableNumberWarning, EveryWindowTellsItAlikeInBothLanguages) {
    const aircraft::AircraftSpec glider = aircraft::glider_airframe();
    struct Language {
        const char* code;
        QString title;
        QString (*text)(const QString& typed, const QString& low, const QString& high);
    };
    const Language languages[] = {
        {"ja", QStringLiteral("入力した数値を読めません"),
         [](const QString& typed, const QString& low, const QString& high) {
             return QStringLiteral("「%1」は数値として読めません。%2 から %3 までの数値を入力してください。")
                 .arg(typed, low, high);
         }},
        {"en", QStringLiteral("The number entered cannot be read"),
         [](const QString& typed, const QString& low, const QString& high) {
             return QStringLiteral("\"%1\" cannot be read as a number. Enter a number from %2 to %3.")
                 .arg(typed, low, high);
         }},
    };
    for (const Language& wording : languages) {
        language->manager->set_language(wording.code, false);
        for (const Case& c : CASES) {
            SCOPED_TRACE(std::string(wording.code) + ": " + c.name);
            Told told;
            Opened o = c.open(told, glider);
            ASSERT_TRUE(o.window && o.box);
            o.box->setLocale(QLocale::c());
            // The box's own window: the simulator's stays hidden, as its drawing needs OpenGL.
            o.box->window()->show();
            type_over(o.box, TYPED, testing::Focus::first);
            const QString shown = o.box->text();
            o.go_on();
            ASSERT_EQ(told.boxes.boxes.size(), 1u);
            EXPECT_EQ(told.boxes.boxes[0].toStdString(),
                      (wording.title + "|" + wording.text(TYPED, QString::fromUtf8(c.low), QString::fromUtf8(c.high)))
                          .toStdString());
            // The box to mend: focused, the text still as typed.
            EXPECT_EQ(o.box->window()->focusWidget(), o.box);
            EXPECT_EQ(o.box->text().toStdString(), shown.toStdString());
        }
    }
}

}  // namespace
}  // namespace halvane
