// The aircraft specification dialog: its form, the info line, values outside
// the nominal limits, writing back only what the user changed, and the chord
// edits of a multi-stage wing going through its planform stations.
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

#include "aircraft/aircraft_spec.h"
#include "aircraft/ui/aircraft_dialog.h"
#include "common/errors.h"
#include "common/language.h"
#include "common/ui/language_manager.h"
#include "support/ui/closing_asks.h"
#include "support/ui/scripted_prompts.h"
#include "support/ui/refusal_text.h"
#include "support/ui/typing.h"

namespace halvane {
namespace {

using aircraft::AircraftSpec;
using aircraft::PlanformStation;
using testing::Focus;
using testing::select_and_type;
using testing::type_over;

// The labels of the dialog's rows, form after form.
QStringList row_labels(const AircraftDialog& dialog) {
    QStringList out;
    for (const QFormLayout* form : dialog.findChildren<QFormLayout*>()) {
        for (int row = 0; row < form->rowCount(); ++row) {
            if (QLayoutItem* item = form->itemAt(row, QFormLayout::LabelRole)) {
                if (auto* label = qobject_cast<QLabel*>(item->widget())) out << label->text();
            }
        }
    }
    return out;
}

// A three-station wing: root, a break at 60 % and the tip.
AircraftSpec three_stage() {
    AircraftSpec spec = aircraft::glider_airframe();
    spec.set_planform_sections({{0.0, 1.3, 0}, {0.6, 1.0, 0}, {1.0, 0.5, 0}});
    return spec;
}

TEST(AircraftDialog, TheTitleShowsTheLabelAsTypedInEitherLanguage) {
    set_current_language("ja");
    auto manager = std::make_unique<LanguageManager>(qApp);
    AircraftSpec spec = aircraft::glider_airframe();
    spec.label = "試作機";
    AircraftDialog dialog(spec);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "試作機の諸元を編集");
    const QStringList labels = row_labels(dialog);
    manager->set_language("en", false);
    EXPECT_EQ(dialog.windowTitle(), "試作機 — Edit Specifications");
    // The fixed texts of the form are translated.
    const QStringList english = row_labels(dialog);
    ASSERT_EQ(english.size(), labels.size());
    for (int i = 0; i < labels.size(); ++i) EXPECT_EQ(english[i].toStdString(), english_form(labels[i].toStdString()));
    // A dialog opened while English is selected.
    AircraftDialog later(spec);
    later.show();
    EXPECT_EQ(later.windowTitle(), "試作機 — Edit Specifications");
    manager->set_language("ja", false);
    EXPECT_EQ(dialog.windowTitle(), "試作機の諸元を編集");
    EXPECT_EQ(later.windowTitle(), "試作機の諸元を編集");
    EXPECT_EQ(row_labels(dialog), labels);
}

TEST(AircraftDialog, FormValuesAndInfoLine) {
    const AircraftSpec spec = aircraft::glider_airframe();
    AircraftDialog dialog(spec);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("グライダーの諸元を編集"));
    const QStringList labels = row_labels(dialog);
    ASSERT_EQ(labels.size(), 23);  // no propeller row on the glider
    EXPECT_EQ(labels.front(), QStringLiteral("翼幅:"));
    EXPECT_EQ(labels[6], QStringLiteral("後退角(1/4コード):"));  // the sweep the loft uses
    EXPECT_FALSE(labels.contains(QStringLiteral("プロペラ直径:")));
    EXPECT_EQ(labels.back(), QStringLiteral("零揚力迎角:"));

    const AirframeValues values = dialog.values();
    ASSERT_EQ(values.size(), 24u);
    const std::vector<std::string> keys = values.keys();
    EXPECT_EQ(keys.front(), "span_m");
    EXPECT_EQ(keys[5], "dihedral_break");
    EXPECT_EQ(keys[15], "prop_diameter_m");  // present without its row
    EXPECT_EQ(keys.back(), "flight_alpha0_deg");
    EXPECT_EXACT(values.at("dihedral_break"), 0.55);
    EXPECT_EXACT(dialog.dihedral_brk->value(), 55.0);
    EXPECT_EXACT(values.at("prop_diameter_m"), 3.0);
    EXPECT_EXACT(values.at("flight_cd0"), 0.022);
    EXPECT_EQ(dialog.span->suffix(), QStringLiteral(" m"));
    EXPECT_EQ(dialog.flight_mass->decimals(), 1);

    // 13.4 m span with 1.35 and 0.55 m chords.
    const QString gap(QChar(0x3000));
    EXPECT_EQ(dialog.info->text(), QStringLiteral("主翼面積 12.73 m²") + gap + QStringLiteral("アスペクト比 14.1") + gap +
                                       QStringLiteral("テーパ比 0.41"));
    const QString before = dialog.info->text();
    dialog.twist->setValue(-4.0);
    EXPECT_EQ(dialog.info->text(), before);  // only span and chords move it
    dialog.span->setValue(15.0);
    EXPECT_NE(dialog.info->text(), before);

    AircraftSpec with_propeller = aircraft::human_powered_airframe();
    AircraftDialog hpa(with_propeller);
    EXPECT_TRUE(row_labels(hpa).contains(QStringLiteral("プロペラ直径:")));
}

TEST(AircraftDialog, ValuesOutsideTheLimitsWidenTheRange) {
    AircraftSpec spec = aircraft::glider_airframe();
    spec.span_m = 50.0;
    spec.root_chord_m = 0.15;
    AircraftDialog dialog(spec);
    EXPECT_EXACT(dialog.span->maximum(), 50.0);
    EXPECT_EXACT(dialog.values().at("span_m"), 50.0);
    EXPECT_EXACT(dialog.root_c->minimum(), 0.15);
    EXPECT_EXACT(dialog.values().at("root_chord_m"), 0.15);
}

// A stored value below a box's limits and finer than its decimals (a flight
// mass of 0.01 kg in a box of one decimal) read "0.0 kg", the box's lowest
// value a mass the airframe refuses. It is shown as stored, and is the
// lowest value the box goes to; an unchanged OK keeps it.
TEST(AircraftDialog, AStoredValueBeyondTheLimitsIsShownAsStored) {
    AircraftSpec spec = aircraft::glider_airframe();
    spec.flight_mass_kg = 0.01;
    spec.root_chord_m = 0.004;
    AircraftDialog dialog(spec);
    const struct {
        QDoubleSpinBox* box;
        double stored;
    } cases[] = {{dialog.flight_mass, 0.01}, {dialog.root_c, 0.004}};
    for (const auto& c : cases) {
        EXPECT_NEAR(c.box->value(), c.stored, 1e-12);
        EXPECT_NEAR(c.box->minimum(), c.stored, 1e-12);
        EXPECT_EQ(c.box->cleanText(), c.box->locale().toString(c.stored, 'f', c.box->decimals()));
        c.box->setValue(c.box->minimum() + 1.0);
        c.box->setValue(0.0);  // stepped down as far as it goes
        EXPECT_NEAR(c.box->value(), c.stored, 1e-12);
    }
    EXPECT_FALSE(dialog.problem().has_value());
    EXPECT_TRUE(dialog.changed_values().empty());
    // Within its limits a box keeps its own decimals.
    EXPECT_EQ(dialog.flight_cd0->decimals(), 4);
}

// A write is whole: a value the airframe refuses (a flight mass of 0) throws
// with none of the values before it written.
TEST(AircraftDialog, AWriteWithARefusedValueWritesNothing) {
    const AircraftSpec spec = aircraft::glider_airframe();
    AircraftSpec target = spec;
    EXPECT_THROW(apply_airframe_values(target, AirframeValues{{"span_m", 16.0}, {"root_chord_m", 1.4},
                                                              {"flight_mass_kg", 0.0}}),
                 InvalidValue);
    EXPECT_EQ(target, spec);
    AircraftSpec multi = three_stage();
    const AircraftSpec stored = multi;
    EXPECT_THROW(apply_airframe_values(multi, AirframeValues{{"tip_chord_m", 0.4}, {"flight_mass_kg", -1.0}}),
                 InvalidValue);
    EXPECT_EQ(multi, stored);
}

// OK without a change writes nothing, so no stored value is rounded to the
// inputs' decimals; a changed input writes that one field.
TEST(AircraftDialog, OnlyChangedValuesAreWrittenBack) {
    AircraftSpec spec = aircraft::glider_airframe();
    spec.thickness = 0.1234;
    spec.span_m = 13.456;
    spec.dihedral_break = 0.553;
    AircraftDialog dialog(spec);
    EXPECT_EXACT(dialog.values().at("thickness"), 0.123);  // the input shows three decimals
    EXPECT_TRUE(dialog.changed_values().empty());
    AircraftSpec target = spec;
    apply_airframe_values(target, dialog.changed_values());
    EXPECT_EQ(target, spec);

    dialog.dihedral_brk->setValue(60.0);
    dialog.span->setValue(14.0);
    const AirframeValues changed = dialog.changed_values();
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EXACT(changed.at("span_m"), 14.0);
    EXPECT_EXACT(changed.at("dihedral_break"), 0.6);
    apply_airframe_values(target, changed);
    EXPECT_EXACT(target.span_m, 14.0);
    EXPECT_EXACT(target.dihedral_break, 0.6);
    EXPECT_EXACT(target.thickness, 0.1234);

    dialog.span->setValue(13.46);  // back to what it showed
    EXPECT_EQ(dialog.changed_values().size(), 1u);
}

// The info line of a multi-stage wing gives the area of all its panels, by
// hand: 13.4 m x (0.6 x (1.3 + 1.0) / 2 + 0.4 x (1.0 + 0.5) / 2) = 13.266 m²,
// and after a root chord of 1.5 m, 13.4 m x (0.6 x 1.25 + 0.3) = 14.07 m².
TEST(AircraftDialog, TheInfoLineOfAMultiStageWingCountsEveryPanel) {
    AircraftDialog dialog(three_stage());
    const QString gap(QChar(0x3000));
    EXPECT_EQ(dialog.info->text(), QStringLiteral("主翼面積 13.27 m²") + gap + QStringLiteral("アスペクト比 13.5") + gap +
                                       QStringLiteral("テーパ比 0.38"));
    dialog.root_c->setValue(1.5);
    EXPECT_EQ(dialog.info->text(), QStringLiteral("主翼面積 14.07 m²") + gap + QStringLiteral("アスペクト比 12.8") + gap +
                                       QStringLiteral("テーパ比 0.33"));
    // The area the line shows is the one the airframe has once applied.
    AircraftSpec applied = three_stage();
    apply_airframe_values(applied, dialog.changed_values());
    EXPECT_NEAR(applied.wing_area(), 14.07, 1e-9);
}

// A root or tip chord edit on a multi-stage wing changes the wing itself, so
// the taper ratio shown matches the wing drawn.
TEST(AircraftDialog, ChordEditsOfAMultiStageWingChangeItsStations) {
    AircraftSpec spec = three_stage();
    ASSERT_TRUE(spec.is_multi_panel());
    const double area_before = spec.wing_area();
    apply_airframe_values(spec, AirframeValues{{"root_chord_m", 1.5}, {"tip_chord_m", 0.4}});
    const std::vector<PlanformStation> stations = spec.planform_stations();
    ASSERT_EQ(stations.size(), 3u);
    EXPECT_EXACT(stations.front().chord_m, 1.5);
    EXPECT_EXACT(stations[1].chord_m, 1.0);
    EXPECT_EXACT(stations.back().chord_m, 0.4);
    EXPECT_EXACT(spec.chord_at(0.0), 1.5);
    EXPECT_EXACT(spec.chord_at(1.0), 0.4);
    EXPECT_EXACT(spec.root_chord_m, 1.5);
    EXPECT_DOUBLE_EQ(spec.taper_ratio(), spec.chord_at(1.0) / spec.chord_at(0.0));
    EXPECT_NE(spec.wing_area(), area_before);

    // A plain taper keeps its plain fields.
    AircraftSpec plain = aircraft::glider_airframe();
    apply_airframe_values(plain, AirframeValues{{"root_chord_m", 1.2}});
    EXPECT_EXACT(plain.root_chord_m, 1.2);
    EXPECT_TRUE(plain.planform_json.empty());

    AircraftSpec untouched = three_stage();
    EXPECT_THROW(apply_airframe_values(untouched, AirframeValues{{"span_m", 9.0}, {"label", 1.0}}), InvalidValue);
    EXPECT_THROW(apply_airframe_values(untouched, AirframeValues{{"no_such_field", 1.0}}), InvalidValue);
    EXPECT_EQ(untouched, three_stage());
}

// Flight data that disagree are named in red and OK is refused until they
// agree again.
TEST(AircraftDialog, DisagreeingFlightDataAreRefused) {
    AircraftDialog dialog(aircraft::glider_airframe());
    auto* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    EXPECT_TRUE(dialog.problem_label->isHidden());
    EXPECT_TRUE(ok->isEnabled());

    dialog.flight_cl_max->setValue(0.2);
    dialog.flight_cl_min->setValue(1.4);
    ASSERT_TRUE(dialog.problem().has_value());
    EXPECT_FALSE(dialog.problem_label->isHidden());
    EXPECT_TRUE(dialog.problem_label->text().startsWith(QStringLiteral("最大揚力係数 CLmax は最小揚力係数 CLmin")));
    EXPECT_FALSE(ok->isEnabled());
    dialog.accept();  // Enter or a script cannot pass the check either
    EXPECT_EQ(dialog.result(), QDialog::Rejected);

    dialog.flight_cl_max->setValue(1.6);
    dialog.flight_cl_min->setValue(0.1);
    dialog.flight_cl_trim->setValue(1.7);
    EXPECT_TRUE(dialog.problem_label->text().startsWith(QStringLiteral("トリム揚力係数 CL は")));
    EXPECT_FALSE(ok->isEnabled());

    dialog.flight_cl_trim->setValue(1.0);
    EXPECT_FALSE(dialog.problem().has_value());
    EXPECT_TRUE(dialog.problem_label->isHidden());
    EXPECT_TRUE(ok->isEnabled());
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// OK clicked on a span the box cannot read (emptied, or "0" below its
// range) closed the dialog on the stored span, the click's focus change
// having turned the text back first. It is told with the range and the
// dialog stays open on the text; a span typed then is taken.
TEST(AircraftDialog, OkOnANumberABoxCannotReadTellsIt) {
    for (const char* typed : {"", "0"}) {
        SCOPED_TRACE(typed);
        testing::ScriptedPrompts prompts;
        AircraftDialog dialog(aircraft::glider_airframe(), nullptr, &prompts);
        dialog.span->setLocale(QLocale::c());
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        QPushButton* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        type_over(dialog.span, QString::fromLatin1(typed), Focus::first);
        QTest::mouseClick(ok, Qt::LeftButton);
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(dialog.isVisible());
        ASSERT_EQ(prompts.shown.size(), 1);
        EXPECT_TRUE(halvane::testing::is_unreadable_refusal(prompts.shown[0])) << prompts.shown[0].toStdString();
        EXPECT_EQ(dialog.span->text(), QString::fromLatin1(typed) + dialog.span->suffix());

        select_and_type(dialog.span, QStringLiteral("16"));
        QTest::mouseClick(ok, Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_NEAR(dialog.span->value(), 16.0, 1e-9);
    }
}

// Cancel, Escape and the window's close button drop changed values only
// after the user agrees; an unchanged form closes without a question.
TEST(AircraftDialog, ClosingWithChangedValuesAsksFirst) {
    testing::expect_closing_asks_before_dropping<AircraftDialog>(
        [](Prompts& prompts) { return std::make_unique<AircraftDialog>(aircraft::glider_airframe(), nullptr, &prompts); },
        [](AircraftDialog& d) {
            d.span->setValue(d.span->value() + 1.0);
            d.flight_mass->setValue(d.flight_mass->value() + 5.0);
        },
        2);
    EXPECT_EQ(english_form("変更の確認"), "Confirm Changes");
    EXPECT_EQ(english_form("変更した値は反映されません。変更を破棄して閉じますか?"),
              "The changed values will not be applied. Discard the changes and close?");
}

}  // namespace
}  // namespace halvane
