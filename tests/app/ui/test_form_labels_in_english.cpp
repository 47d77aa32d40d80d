// The English settings forms read in sentence case: the label before a value
// capitalises its first word only ("Launch height", "Number of nodes"), where
// group titles, window titles and buttons stay in Title Case. The labels are shared
// between windows (the nonlinear glide window's with the automatic search's),
// so one window's Title Case showed beside another's sentence case.
#include <QFormLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "aircraft/aircraft_db.h"
#include "aircraft/aircraft_spec.h"
#include "aircraft/ui/aircraft_dialog.h"
#include "airfoil/naca_coordinates.h"
#include "airfoil/ui/airfoil_repair_dialog.h"
#include "airfoil/ui/analysis_dialogs.h"
#include "airfoil/ui/inverse_design_view.h"
#include "app/wired_application_fixture.h"
#include "common/language.h"
#include "flight/glider_spec.h"
#include "flight/ui/flight_sim_widget.h"
#include "flight/ui/sim_settings_dialog.h"
#include "optimisation/ui/autocalc_window.h"
#include "optimisation/ui/jones_view.h"
#include "optimisation/ui/nonlinear3dof_dialog.h"
#include "optimisation/ui/optimization_view.h"
#include "optimisation/ui/pilot_optimisation_dialog.h"
#include "propeller/geometry.h"
#include "propeller/ui/design_test_support.h"
#include "propeller/ui/larrabee_dialog.h"
#include "propeller/ui/moriya_propeller_dialog.h"
#include "propeller/ui/propeller_analysis_view.h"
#include "propeller/ui/propeller_dialogs.h"
#include "propeller/ui/propeller_view.h"
#include "propeller/ui/quorvel_dialog.h"
#include "propeller/ui/rotor_lmt_dialog.h"
#include "structure/ui/cfrp_aeroelastic_view.h"
#include "structure/ui/structural_analysis_view.h"
#include "structure/ui/wing_aeroelastic_view.h"
#include "view3d/ui/background_dialog.h"
#include "wing/ui/analysis_target.h"
#include "wing/ui/lifting_line_sweep_dialog.h"
#include "wing/ui/wing_analysis_dialog.h"
#include "wing/ui/wing_method_dialogs.h"

namespace halvane {
namespace {

// Words that keep their capital after the first: names of people, of
// programs and of numbers, and symbols written as a word.
const std::set<QString> CAPITALISED_WORDS = {
    QStringLiteral("Reynolds"), QStringLiteral("Mach"), QStringLiteral("Fourier"), QStringLiteral("Eppler"),
    QStringLiteral("Moriya"),   QStringLiteral("Larrabee"), QStringLiteral("Cl"),  QStringLiteral("Cd"),
    QStringLiteral("Re"),       QStringLiteral("Nc"),   QStringLiteral("Ns"),      QStringLiteral("Nx"),
    QStringLiteral("Ny"),
};

// Labels whose English wording is settled as it stands: the zero-lift angle
// shares its English with the other key of that name.
const std::set<QString> SETTLED_LABELS = {QStringLiteral("Zero-Lift Angle")};

// Whether `word` is written in Title Case: a capital Latin letter followed by
// small ones only ("Mass"); symbols ("C_L", "Δt"), abbreviations ("AR") and
// the names above keep their own letters.
bool title_case(QString word) {
    while (!word.isEmpty() && !word.front().isLetterOrNumber()) word.remove(0, 1);
    while (!word.isEmpty() && !word.back().isLetterOrNumber()) word.chop(1);
    if (word.size() < 2 || CAPITALISED_WORDS.count(word)) return false;
    if (word[0] < QLatin1Char('A') || word[0] > QLatin1Char('Z')) return false;
    for (qsizetype i = 1; i < word.size(); ++i) {
        if (word[i] < QLatin1Char('a') || word[i] > QLatin1Char('z')) return false;
    }
    return true;
}

// The labels of `form`'s rows, as the English interface shows them, that
// capitalise a word after the first (the parts of a hyphenated word count as
// words: "Zero-Lift"), each with the text it was made from.
QStringList title_case_labels(const QFormLayout& form) {
    QStringList found;
    for (int row = 0; row < form.rowCount(); ++row) {
        const QLayoutItem* item = form.itemAt(row, QFormLayout::LabelRole);
        const auto* label = item ? qobject_cast<const QLabel*>(item->widget()) : nullptr;
        if (!label) continue;
        const QString english = QString::fromStdString(tr(label->text().toStdString()));
        if (SETTLED_LABELS.count(english)) continue;
        static const QRegularExpression gaps(QStringLiteral("[ \\-]+"));
        const QStringList words = QString(english).remove(QLatin1Char('&')).split(gaps, Qt::SkipEmptyParts);
        for (qsizetype i = 1; i < words.size(); ++i) {
            if (title_case(words[i])) {
                found << english + QStringLiteral(" (") + label->text() + QStringLiteral(")");
                break;
            }
        }
    }
    return found;
}

class FormLabelsInEnglish : public testing::WiredApplication {
protected:
    void SetUp() override {
        WiredApplication::SetUp();
        aircraft::set_stored_aircraft_source([](const std::string&) { return std::vector<aircraft::StoredAircraft>{}; });
    }
    void TearDown() override {
        aircraft::set_stored_aircraft_source(nullptr);
        WiredApplication::TearDown();
    }
    const aircraft::AircraftSpec glider = aircraft::glider_airframe();
    const aircraft::AircraftSpec hpa = aircraft::human_powered_airframe();
};

std::unique_ptr<DesignTarget> design_target() { return std::make_unique<testing::FakeDesignTarget>(); }
wing::TargetPtr airframe_target(const aircraft::AircraftSpec& airframe) {
    return std::make_shared<wing::AirframeTarget>(airframe);
}

TEST_F(FormLabelsInEnglish, NoLabelOfASettingsFormCapitalisesALaterWord) {
    const auto glider_source = [this] { return glider; };
    const auto hpa_source = [this] { return hpa; };
    struct Window {
        const char* name;
        std::function<std::unique_ptr<QWidget>()> make;
    };
    std::vector<Window> windows = {
        {"simulator settings",
         [] {
             auto host = std::make_unique<QWidget>();
             new flight::SimSettingsDialog(new flight::FlightSimWidget(host.get()), host.get());
             return host;
         }},
        {"background", [] { return std::make_unique<BackgroundSettingsDialog>(BackgroundTarget{}); }},
        {"propeller specification",
         [] { return std::make_unique<PropellerDialog>(geometry::default_propeller_spec()); }},
        {"aircraft specification", [this] { return std::make_unique<AircraftDialog>(glider); }},
        {"Larrabee design", [] { return std::make_unique<LarrabeeDialog>(design_target()); }},
        {"Moriya design", [] { return std::make_unique<MoriyaPropellerDialog>(design_target()); }},
        {"QuorVel design", [] { return std::make_unique<QuorvelDialog>(design_target()); }},
        {"rotor LMT", [] { return std::make_unique<RotorLMTDialog>(design_target()); }},
        {"propeller analysis", [] { return std::make_unique<PropellerAnalysisPanel>(); }},
        // The view is never shown, so it needs no OpenGL context.
        {"rotation",
         [] {
             auto host = std::make_unique<QWidget>();
             new RotationDialog(PropellerGLWidget::create(host.get()), host.get());
             return host;
         }},
        {"XFOIL analysis", [] { return std::make_unique<airfoil_database_main::AnalysisDialog>("NACA 4412"); }},
        {"Theodorsen", [] { return std::make_unique<airfoil_database_main::TheodorsenDialog>("NACA 4412"); }},
        {"Eppler", [] { return std::make_unique<airfoil_database_main::EpplerDialog>("NACA 4412"); }},
        {"Imai", [] { return std::make_unique<airfoil_database_main::ImaiDialog>("NACA 4412"); }},
        {"Moriguchi", [] { return std::make_unique<airfoil_database_main::MoriguchiDialog>("NACA 4412"); }},
        {"Moriya airfoil", [] { return std::make_unique<airfoil_database_main::MoriyaDialog>("NACA 4412"); }},
        {"Mizuno", [] { return std::make_unique<airfoil_database_main::MizunoDialog>("NACA 4412"); }},
        // Both take a catalogue in the test's store folder; the repair dialog
        // reads its automatic-repair switch from it at once.
        {"airfoil repair",
         [this] {
             return std::make_unique<AirfoilRepairDialog>(stores.path() / "airfoils.sqlite3", std::nullopt, "NACA 2412",
                                                          testing::naca4(2, 4, 12, 40));
         }},
        {"inverse design",
         [this] {
             return std::make_unique<inverse_design_view::InverseDesignWidget>(stores.path() / "airfoils.sqlite3");
         }},
        {"wing analysis", [this] { return std::make_unique<wing::WingAnalysisDialog>(airframe_target(glider)); }},
        {"lifting-line sweep", [this] { return std::make_unique<wing::LiftingLineSweepDialog>(glider); }},
        {"structural analysis",
         [this] { return std::make_unique<structure::StructuralAnalysisDialog>(airframe_target(glider)); }},
        {"wing aeroelastic", [this] { return std::make_unique<structure::WingAeroelasticDialog>(airframe_target(glider)); }},
        {"aero FEM elastic", [this] { return std::make_unique<structure::AeroFEMElasticDialog>(airframe_target(glider)); }},
        {"Jones", [] { return std::make_unique<jones::JonesPanel>(); }},
        {"nonlinear glide",
         [this] {
             return std::make_unique<optimisation::ui::Nonlinear3DOFDialog>(glider, flight::glider_spec());
         }},
        {"automatic search", [] { return std::make_unique<optimisation::ui::AutoSearchDialog>(); }},
        {"pilot search", [] { return std::make_unique<pilot_ga::PilotOptimisationDialog>(); }},
    };
    for (const char* method : {"SCGRA2", "SCGRA3", "DCNLP"}) {
        windows.push_back({method, [=] {
                           return std::make_unique<optimisation::OptimizationDialog>(
                               glider_source, hpa_source, nullptr, QString::fromLatin1(method), flight::glider_spec());
                       }});
    }
    for (const auto& [key, title] : wing::WingMethodDialog::TITLES()) {
        if (!wing::WingMethodDialog::available(QString::fromStdString(key))) continue;
        windows.push_back({key.c_str(), [this, method = QString::fromStdString(key)] {
                           return std::make_unique<wing::WingMethodDialog>(method, airframe_target(glider),
                                                                           wing::OverlayCallback{});
                       }});
    }
    int forms = 0;
    for (const Window& window : windows) {
        SCOPED_TRACE(window.name);
        const std::unique_ptr<QWidget> w = window.make();
        const QList<QFormLayout*> layouts = w->findChildren<QFormLayout*>();
        forms += int(layouts.size());
        set_current_language(LANG_EN);
        for (const QFormLayout* form : layouts) {
            const QStringList found = title_case_labels(*form);
            EXPECT_TRUE(found.isEmpty()) << found.join(QStringLiteral(" | ")).toStdString();
        }
        set_current_language(LANG_JA);
    }
    EXPECT_GT(forms, int(windows.size()));  // the walk reached the forms
}

}  // namespace
}  // namespace halvane
