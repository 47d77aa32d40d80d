// The fairing window on fuselages with pointed ends and on sections too thin
// to be stored: the mean deviation it reports counts only the stations fitted
// to their rings, and a section the airframe would not keep is refused, by the
// button and on closing, without the airframe changing.
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <QLabel>
#include <QScopeGuard>

#include <cmath>
#include <numbers>

#include "aircraft/fairing_output.h"
#include "aircraft/ui/aircraft_view_test_support.h"
#include "aircraft/ui/surface_fairing_dialog.h"
#include "common/language.h"
#include "common/number_text.h"
#include "support/ui/scripted_prompts.h"

namespace halvane::fairing {
namespace {

// The number the status shows as the mean deviation, or the text there.
QString shown_mean(const QString& status) {
    const QString head = QStringLiteral("式との平均ずれ ");
    const int from = status.indexOf(head);
    const int to = status.indexOf(QStringLiteral(" mm"), from);
    if (from < 0 || to < 0) return {};
    return status.mid(from + head.size(), to - from - head.size());
}

// A ring of `k` corners round an ellipse, the first repeated: more corners
// than a polygon typed by its corners, so the formula is fitted to them and
// deviates from them by a visible fraction of a millimetre.
Ring corners(double half_width, double half_height, int k) {
    Ring ring(k + 1, 2);
    for (int i = 0; i <= k; ++i) {
        const double phi = 2 * std::numbers::pi * (i % k) / k;
        ring.row(i) << half_width * std::cos(phi), half_height * std::sin(phi);
    }
    return ring;
}

// A ring on the centre line: a point (half height 0) or a knife edge.
Ring on_centre_line(double z, double half_height) {
    Ring ring(9, 2);
    for (int k = 0; k < 9; ++k) ring.row(k) << 0.0, z + half_height * std::cos(k * std::numbers::pi / 4);
    return ring;
}

TEST(SurfaceFairingEnds, MeanDeviationCountsOnlyTheFittedStations) {
    halvane::testing::use_temp_tree_icon_dir();
    halvane::testing::StatusLog log;
    const auto view = halvane::testing::make_view(aircraft::AircraftKind::Glider, log);
    halvane::testing::ScriptedPrompts prompts;

    // A pointed nose, seven ten-cornered sections and a knife-edge tail.
    std::vector<aircraft::FuselageSection> rows{{0.0, on_centre_line(0.02, 0.0)}};
    for (int i = 1; i < 8; ++i) rows.push_back({i / 8.0, corners(0.12 + 0.02 * i, 0.2, 10)});
    rows.push_back({1.0, on_centre_line(0.02, 0.05)});
    view->airframe.set_fuselage_stations(rows);
    {
        const auto d = std::make_unique<SurfaceFairingDialog>(view.get(), nullptr, &prompts);
        ASSERT_EQ(d->stations().size(), 9u);
        double sum = 0.0, all = 0.0;
        int fitted = 0;
        for (const FairingStation& s : d->stations()) {
            all += s.params.rms;
            if (s.params.a > 0.0) sum += s.params.rms, ++fitted;
        }
        ASSERT_EQ(fitted, 7);
        const double mean = sum / fitted * 1000.0;
        // The case tells the two apart at the two decimals shown.
        ASSERT_GT(mean - all / 9 * 1000.0, 0.05);
        bool number = false;
        const double shown = shown_mean(d->status->text()).toDouble(&number);
        ASSERT_TRUE(number) << d->status->text().toStdString();
        EXPECT_NEAR(shown, mean, 0.006) << d->status->text().toStdString();
    }

    // Nothing fitted at all: no mean to show, not a perfect fit.
    view->airframe.set_fuselage_stations({{0.0, on_centre_line(0.0, 0.0)}, {1.0, on_centre_line(0.0, 0.03)}});
    const auto d = std::make_unique<SurfaceFairingDialog>(view.get(), nullptr, &prompts);
    ASSERT_EQ(d->stations().size(), 2u);
    EXPECT_EQ(shown_mean(d->status->text()), QStringLiteral("—")) << d->status->text().toStdString();
}

// The tail row typed as a flat deck over a keel a tenth of a millimetre deep:
// stored to five decimals, the two halves of its section fall onto each other
// and the outline meets itself, so the airframe would read the fuselage
// without it, shortened to the station before.
class SurfaceFairingSliver : public ::testing::Test {
protected:
    SurfaceFairingSliver() : view(halvane::testing::make_view(aircraft::AircraftKind::Glider, log)) {
        halvane::testing::use_temp_tree_icon_dir();
    }
    std::unique_ptr<SurfaceFairingDialog> open_with_sliver() {
        auto d = std::make_unique<SurfaceFairingDialog>(view.get(), nullptr, &prompts);
        const int tail = d->table->rowCount() - 1;
        d->table->item(tail, column_of("a"))->setText("0.1000");
        d->table->item(tail, column_of("bu"))->setText("0");
        d->table->item(tail, column_of("bl"))->setText("0.0001");
        d->table->item(tail, column_of("nl"))->setText("3.000");
        return d;
    }
    // The start of the refusal, naming the tail station's position.
    static QString refusal(const SurfaceFairingDialog& d) {
        return QStringLiteral("胴体へ反映できません|断面 x = ") + QString::number(d.stations().back().x, 'f', 3) +
               QStringLiteral(" m は");
    }
    void mend(SurfaceFairingDialog& d) {
        d.table->item(d.table->rowCount() - 1, column_of("bl"))->setText("0.0800");
    }

    halvane::testing::StatusLog log;
    std::unique_ptr<halvane::testing::RecordingAircraftView> view;
    halvane::testing::ScriptedPrompts prompts;
};

TEST_F(SurfaceFairingSliver, TheButtonRefusesItAndKeepsTheAirframe) {
    const auto d = open_with_sliver();
    const QString before_status = d->status->text();
    const aircraft::AircraftSpec before = view->airframe;
    d->btn_apply->click();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].startsWith(refusal(*d))) << prompts.shown[0].toStdString();
    EXPECT_EQ(view->airframe, before);
    EXPECT_EQ(d->status->text(), before_status);

    // Mended, it applies, and every section written reads back.
    mend(*d);
    d->btn_apply->click();
    EXPECT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(view->airframe.fuselage_stations().size(), 13u);
    EXPECT_EQ(d->status->text(), "胴体へ反映しました (13 断面)");
}

TEST_F(SurfaceFairingSliver, ClosingAsksAndStaysOnNo) {
    {
        const auto d = open_with_sliver();
        d->show();
        const aircraft::AircraftSpec before = view->airframe;
        prompts.answers = {QMessageBox::No};
        d->done(QDialog::Accepted);
        ASSERT_EQ(prompts.shown.size(), 1);
        EXPECT_TRUE(prompts.shown[0].startsWith(refusal(*d))) << prompts.shown[0].toStdString();
        EXPECT_TRUE(prompts.shown[0].endsWith("\n胴体へ反映せずに閉じますか?"));
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(view->airframe, before);
        // The table as the user left it; mended, closing applies it.
        EXPECT_EQ(d->table->item(d->table->rowCount() - 1, column_of("bl"))->text(), "0.0001");
        mend(*d);
        d->close();
        EXPECT_FALSE(d->isVisible());
        EXPECT_EQ(prompts.shown.size(), 1);
        EXPECT_EQ(view->airframe.fuselage_stations().size(), 13u);
    }
    {
        prompts.shown.clear();
        view->airframe.fuselage_json.clear();
        const auto d = open_with_sliver();
        d->show();
        const aircraft::AircraftSpec before = view->airframe;
        prompts.answers = {QMessageBox::Yes};
        d->close();
        EXPECT_EQ(prompts.shown.size(), 1);
        EXPECT_FALSE(d->isVisible());
        EXPECT_EQ(view->airframe, before);
    }
}

TEST_F(SurfaceFairingSliver, TheRefusalInEnglish) {
    const auto d = open_with_sliver();
    d->btn_apply->click();
    ASSERT_EQ(prompts.shown.size(), 1);
    set_current_language(LANG_EN);
    const auto restore = qScopeGuard([] { set_current_language(LANG_JA); });
    const std::string text = halvane::tr(prompts.shown[0].section('|', 1).toStdString() + "\n胴体へ反映せずに閉じますか?");
    EXPECT_FALSE(contains_japanese(text)) << text;
    const std::string head = "The section at x = " + format_fixed(d->stations().back().x, 3) + " m is too thin";
    EXPECT_EQ(text.rfind(head, 0), 0u) << text;
}

}  // namespace
}  // namespace halvane::fairing
