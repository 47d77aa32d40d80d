// The simulator settings' information line gives the glide of the aircraft
// flown: its best glide ratio and still-air distance are those of the flight
// spec's own polar, with the values the dialog holds put in.
#include <QLabel>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "flight/sim_view_test_support.h"
#include "flight/ui/sim_settings_dialog.h"

namespace halvane::flight {
namespace {

class SettingsGlide : public testing::SimViewFixture {};

// A number after `label` in the information line.
double shown_after(const QString& text, const QString& label) {
    const QRegularExpression number(QRegularExpression::escape(label) + QStringLiteral("\\s*(-?[0-9]+(\\.[0-9]+)?)"));
    const QRegularExpressionMatch match = number.match(text);
    return match.hasMatch() ? match.captured(1).toDouble() : std::nan("");
}

TEST_F(SettingsGlide, TheBestGlideIsThatOfTheSpanEfficiencyFlown) {
    struct Case {
        const char* kind;
        double oswald;  // of the flight spec; the dialog has no box for it
    };
    for (const Case& c : {Case{"prop", 0.92}, Case{"prop", 0.70}, Case{"glider", 0.98}}) {
        SCOPED_TRACE(std::string(c.kind) + " e " + std::to_string(c.oswald));
        view->set_aircraft(c.kind);
        view->model.spec.oswald = c.oswald;
        SimSettingsDialog dialog(view.get());
        // The parabolic polar's optimum, cd0 = k CL², below the lift limit.
        const double k = 1.0 / (std::numbers::pi * dialog.ar->value() * c.oswald);
        const double cl_best = std::sqrt(dialog.cd0->value() / k);
        ASSERT_LT(cl_best, view->model.spec.cl_max);
        const double best = 1.0 / (2.0 * std::sqrt(dialog.cd0->value() * k));
        const QString info = dialog.info->text();
        EXPECT_NEAR(shown_after(info, QStringLiteral("L/D ≒")), best, 0.051) << info.toStdString();
        EXPECT_NEAR(shown_after(info, QStringLiteral("理論上 約")), best * dialog.deck_h->value(), 0.51)
            << info.toStdString();
    }
}

}  // namespace
}  // namespace halvane::flight
