// The main-wing analysis window and the local-circulation lift page: texts
// and sizing, target switching, calculating, failures that keep the last
// results, the CSV file, the overlay, and both wing halves on the plots.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "aircraft/aircraft_kinds.h"
#include "common/language.h"
#include "common/ui/plot_widget.h"
#include "support/failing_saves.h"
#include "support/ui/chart_prompts.h"
#include "support/ui/field_texts.h"
#include "support/ui/installed_language.h"
#include "support/ui/scripted_prompts.h"
#include "support/ui/small_screen.h"
#include "support/ui/wing_geometry_previews_access.h"
#include "support/ui/closing_asks.h"
#include "support/ui/typing.h"
#include "wing/ui/analysis_db_picker.h"
#include "wing/ui/analysis_window_helpers.h"
#include "wing/ui/local_circulation_panel.h"
#include "wing/ui/wing_analysis_dialog.h"
#include "wing/ui/wing_analysis_geometry.h"
#include "wing/ui/wing_geometry_previews.h"

namespace halvane::wing {
namespace {

using halvane::testing::ScriptedPrompts;
using halvane::testing::type_over;

// The picker lists two gliders and no human-powered aircraft.
class Store {
public:
    Store() {
        aircraft::set_stored_aircraft_source([](const std::string& kind) {
            std::vector<aircraft::StoredAircraft> rows;
            if (kind == aircraft::KIND_GLIDER) rows.push_back({1, "DB", "", "2024-07-14 09:30:12", airframe("DB")});
            return rows;
        });
    }
    ~Store() { aircraft::set_stored_aircraft_source(nullptr); }

    static aircraft::AircraftSpec airframe(const std::string& label, double twist = -2.0) {
        aircraft::AircraftSpec a;
        a.label = label;
        a.span_m = 13.4;
        a.sweep_deg = 0.0;
        a.twist_deg = twist;
        a.set_planform_sections({{0.0, 1.0, 0}, {1.0, 0.4, 0}});
        return a;
    }
};

std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The top row of the curve's (blue) pixels in the left, middle and right
// third of the plot (the height when a third has none): with both halves
// shown the lift peaks in the middle and falls towards both sides.
std::array<int, 3> curve_tops(PlotWidget* plot) {
    plot->grab();  // settles the layout first
    const QImage image = plot->grab().toImage();
    const int w = image.width();
    std::array<int, 3> top{image.height(), image.height(), image.height()};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < w; ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.blue() > 170 && c.red() < 130 && c.green() < 160) top[3 * x / w] = std::min(top[3 * x / w], y);
        }
    return top;
}

struct Fixture {
    Store store;
    ScriptedPrompts prompts;
    std::shared_ptr<AirframeTarget> model = std::make_shared<AirframeTarget>(Store::airframe("A"));
    WingAnalysisDialog dialog{model, nullptr, &prompts};
};

// The empty charts of the window and of the local circulation panel name
// their own run buttons ("計算する", "局所循環法で揚力を計算"), not a
// "計算実行" neither has.
TEST(WingAnalysisDialog, TheEmptyChartsNameTheirRunButtons) {
    Fixture f;
    halvane::testing::expect_charts_name_a_button_of(f.dialog);
    LocalCirculationPanel panel;
    halvane::testing::expect_charts_name_a_button_of(panel);
}

TEST(WingAnalysisDialog, TitleDescriptionDefaultsAndScreenFit) {
    Fixture f;
    auto& d = f.dialog;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("主翼の空力解析 — A (局所運動量理論 / 局所循環法)"));
    EXPECT_EQ(d.info->text(), QStringLiteral("モデリング中の主翼を使います。\n翼幅 13.40 m / 主翼面積 9.38 m² / AR 19.1\n"
                                             "平面形(1 段): 0.00m:1.00m  6.70m:0.40m\nねじり下げ(翼端) -2.0°"));
    EXPECT_DOUBLE_EQ(d.slope->value(), 6.283);
    EXPECT_FALSE(d.btn_csv->isEnabled());
    EXPECT_EQ(d.status->text(), QStringLiteral("計算する を押してください"));
    EXPECT_EQ(d.picker->kind, aircraft::KIND_GLIDER);
    EXPECT_EQ(d.geometry->title(), QStringLiteral("多段翼・上反角入力 / 翼幅分割配置"));
    struct Case { QRect area, expected; };
    for (const Case& c : {Case{{0, 0, 1920, 1040}, {210, 30, 1500, 940}}, Case{{0, 0, 1366, 728}, {30, 30, 1306, 628}},
                          Case{{1920, 0, 1280, 984}, {1950, 30, 1220, 884}}})
        EXPECT_EQ(WingAnalysisDialog::fitted_rect(c.area, 1500, 940), c.expected);

    auto powered = std::make_shared<AirframeTarget>([] { auto a = Store::airframe("H"); a.has_propeller = true; return a; }());
    WingAnalysisDialog hpa(powered, nullptr, &f.prompts);
    EXPECT_EQ(hpa.picker->kind, aircraft::KIND_HPA);
}

// As the window opens on a 1366 × 768 screen, in either language, its page
// fits without scrolling sideways (the figure of the method beside the wing
// table took the room of the table's preview, which was cut at the window's
// edge), the method's name shows whole, the table takes the width of its
// columns and the preview the rest, with its captions apart.
TEST(WingAnalysisDialog, FitsA1366ScreenWithItsTextsWhole) {
    testing::InstalledLanguage language;
    for (const char* shown : {"en", "ja"}) {
        language.manager->set_language(shown, false);
        Fixture f;
        auto& d = f.dialog;
        d.setGeometry(WingAnalysisDialog::fitted_rect(QRect(0, 0, 1366, 768), 1500, 940));
        d.show();
        QCoreApplication::processEvents();
        auto* area = d.findChild<QScrollArea*>();
        ASSERT_NE(area, nullptr);
        EXPECT_LE(area->widget()->width(), area->viewport()->width()) << shown;
        EXPECT_TRUE(testing::cut_choice_texts(d.method->parentWidget()).isEmpty())
            << shown << ": " << testing::cut_choice_texts(d.method->parentWidget()).join("; ").toStdString();
        EXPECT_TRUE(testing::cut_spin_texts(area->widget()).isEmpty()) << shown;
        const QTableWidget& table = *d.geometry->table;
        EXPECT_LE(table.width(), table.verticalHeader()->width() + table.horizontalHeader()->length() +
                                     2 * table.frameWidth() + (table.verticalScrollBar()->isVisible() ? table.verticalScrollBar()->width() : 0))
            << shown;
        auto* preview = dynamic_cast<WingLatticePreview*>(d.geometry->preview);
        ASSERT_NE(preview, nullptr);
        EXPECT_GE(preview->width(), preview->minimumWidth()) << shown;
        EXPECT_LE(preview->mapTo(area->widget(), QPoint(preview->width(), 0)).x(), area->viewport()->width()) << shown;
        preview->grab();
        EXPECT_TRUE(WingLatticePreviewTestAccess::block_faults(*preview).isEmpty())
            << shown << ": " << WingLatticePreviewTestAccess::block_faults(*preview).join("; ").toStdString();
        EXPECT_TRUE(testing::fits_small_screen(&d)) << shown;
    }
}

TEST(WingAnalysisDialog, CalculatesBothMethodsAndDrawsBothHalves) {
    Fixture f;
    auto& d = f.dialog;
    d.btn_run->click();
    ASSERT_TRUE(d.dist.has_value());
    EXPECT_EQ(d.dist->y.size(), 501);
    EXPECT_TRUE(d.btn_csv->isEnabled());
    EXPECT_TRUE(d.text->toPlainText().startsWith(QStringLiteral("局所運動量理論 (NAL TR-657)\n")));
    EXPECT_TRUE(d.status->text().startsWith(QStringLiteral("CL = ")));
    EXPECT_TRUE(d.status->text().contains(QStringLiteral(" / CDi = ")));
    const auto [left, middle, right] = curve_tops(d.plot_lift);
    EXPECT_LT(left, d.plot_lift->height());
    EXPECT_LT(right, d.plot_lift->height());
    EXPECT_LT(middle + 5, std::min(left, right));

    d.method->setCurrentIndex(1);
    d.btn_run->click();
    EXPECT_EQ(d.dist->y.size(), 401);
    EXPECT_TRUE(d.text->toPlainText().contains(QStringLiteral("未知循環数 = 41")));
    EXPECT_TRUE(d.status->text().endsWith(QStringLiteral(" N (誘導抗力は局所運動量理論で計算してください)")));
    EXPECT_TRUE(f.prompts.shown.isEmpty());
}

TEST(WingAnalysisDialog, SwitchingTargetClearsResultsButTableEditsKeepThem) {
    Fixture f;
    auto& d = f.dialog;
    d.speed->setValue(20.0);
    d.btn_run->click();
    ASSERT_TRUE(d.dist);

    f.model->editable_airframe()->twist_deg = -4.0;  // what an applied table edit does
    emit d.geometry->geometry_applied();
    EXPECT_TRUE(d.dist);
    EXPECT_TRUE(d.btn_csv->isEnabled());
    EXPECT_TRUE(d.info->text().endsWith(QStringLiteral("-4.0°")));

    emit d.picker->applied(Store::airframe("DB", 0.0));
    EXPECT_FALSE(d.dist);
    EXPECT_FALSE(d.btn_csv->isEnabled());
    EXPECT_TRUE(d.text->toPlainText().isEmpty());
    EXPECT_TRUE(d.plot_lift->series.empty());
    EXPECT_EQ(d.spec().label, "DB");
    EXPECT_EQ(d.windowTitle(), QStringLiteral("主翼の空力解析 — DB (局所運動量理論 / 局所循環法)"));
    EXPECT_TRUE(d.picker->restore_button->isEnabled());
    EXPECT_DOUBLE_EQ(d.speed->value(), 20.0);

    d.btn_run->click();
    emit d.picker->restored();
    EXPECT_FALSE(d.dist);
    EXPECT_EQ(d.spec().label, "A");
    EXPECT_EQ(d.picker->status->text(), QStringLiteral("解析対象: モデリング中の機体（A）"));
    EXPECT_EQ(d.picker->kind, aircraft::KIND_GLIDER);
}

// Closing with table edits not yet written into the airframe asks first: No
// keeps the window and the edit; once applied, or untouched, it closes unasked.
// An airframe registered from the dialog's wing table is offered in its
// picker at once, the selection kept on the airframe it was on.
TEST(WingAnalysisDialog, AnAirframeRegisteredFromItsTableJoinsThePicker) {
    Fixture f;
    WingAnalysisDialog& d = f.dialog;
    ASSERT_EQ(d.picker->table->rowCount(), 1);
    d.picker->table->selectRow(0);
    aircraft::set_stored_aircraft_source([](const std::string& kind) {
        std::vector<aircraft::StoredAircraft> rows;
        if (kind == aircraft::KIND_GLIDER) {
            rows.push_back({2, "新", "", "2024-07-15 10:00:00", Store::airframe("新")});
            rows.push_back({1, "DB", "", "2024-07-14 09:30:12", Store::airframe("DB")});
        }
        return rows;
    });
    emit d.geometry->airframe_registered(QStringLiteral("新"));
    ASSERT_EQ(d.picker->table->rowCount(), 2);
    EXPECT_EQ(d.picker->table->item(0, 0)->text(), QStringLiteral("新"));
    EXPECT_EQ(d.picker->selected_id(), std::optional<int64_t>(1));
}

TEST(WingAnalysisDialog, ClosingWithUnappliedTableEditsAsksFirst) {
    const QString question = QStringLiteral("変更の確認|変更した値は反映されません。変更を破棄して閉じますか?");
    {
        Fixture untouched;
        untouched.dialog.show();
        QTest::keyClick(&untouched.dialog, Qt::Key_Escape);
        EXPECT_FALSE(untouched.dialog.isVisible());
        EXPECT_TRUE(untouched.prompts.shown.isEmpty());
    }
    Fixture f;
    auto& d = f.dialog;
    d.show();
    d.geometry->table->item(ROW_TWIST, 1)->setText(QStringLiteral("-5.00"));
    f.prompts.answers = {QMessageBox::No};
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_TRUE(d.isVisible()) << "kept open with the edit";
    EXPECT_EQ(f.prompts.shown, QStringList{question});
    f.prompts.answers = {QMessageBox::No};
    d.close();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.geometry->table->item(ROW_TWIST, 1)->text(), QStringLiteral("-5.00"));

    ASSERT_TRUE(d.geometry->apply_to_airframe());
    EXPECT_FALSE(d.geometry->has_unapplied_edits());
    EXPECT_NEAR(d.geometry->station_rows().back().twist, -5.0, 1e-9);  // read back from the airframe
    for (auto* b : d.findChildren<QPushButton*>()) {
        if (b->text() == QStringLiteral("閉じる")) b->click();
    }
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(f.prompts.shown.size(), 2);
}

// A value still being typed into a cell of the wing table (its editor open, no
// Enter yet) is an unapplied edit too: the window's close button and another
// airframe chosen in the picker ask first, and No keeps the typing in its
// cell. The question once weighed only what the cells held, so the window
// closed unasked and the typed value went with its editor.
TEST(WingAnalysisDialog, AValueStillBeingTypedIntoTheTableIsAskedAboutFirst) {
    const QString closing = QStringLiteral("変更の確認|変更した値は反映されません。変更を破棄して閉じますか?");
    const QString reloading =
        QStringLiteral("変更の確認|表で変更した値は反映されていません。変更を破棄して表を読み込み直しますか?");
    const std::vector<std::tuple<const char*, std::function<void(WingAnalysisDialog&)>, QString>> drops = {
        {"the window's close button", [](WingAnalysisDialog& d) { d.close(); }, closing},
        {"another airframe in the picker",
         [](WingAnalysisDialog& d) { emit d.picker->applied(Store::airframe("DB", 0.0)); }, reloading},
    };
    for (const auto& [name, drop, question] : drops) {
        SCOPED_TRACE(name);
        Fixture f;
        auto& d = f.dialog;
        d.show();
        QTableWidget* table = d.geometry->table;
        QTableWidgetItem* cell = table->item(ROW_TWIST, 1);
        table->setCurrentItem(cell);
        table->editItem(cell);
        auto* editor = qobject_cast<QLineEdit*>(table->indexWidget(table->currentIndex()));
        ASSERT_NE(editor, nullptr);
        editor->setText(QStringLiteral("-5.00"));
        EXPECT_TRUE(d.geometry->has_unapplied_edits());

        f.prompts.answers = {QMessageBox::No};
        drop(d);
        EXPECT_EQ(f.prompts.shown, QStringList{question});
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.spec().label, "A");
        EXPECT_EQ(table->indexWidget(table->currentIndex()), editor) << "still typing";
        EXPECT_EQ(editor->text(), QStringLiteral("-5.00"));
    }
}

// A database airframe whose wing the table changed lives only in the window:
// closing, the modelled airframe again or another stored one asks first, and
// No keeps the changed copy analysed; the modelled airframe is untouched.
TEST(WingAnalysisDialog, LettingGoOfAChangedDatabaseAirframeAsksFirst) {
    const QString question = QStringLiteral(
        "変更の確認|データベースから選んだ機体へ表から反映した変更は、機体データベースに登録されていません。変更を破棄しますか?");
    Fixture f;
    auto& d = f.dialog;
    d.show();
    emit d.picker->applied(Store::airframe("DB"));
    d.geometry->prompts = &f.prompts;
    d.geometry->table->item(ROW_TWIST, 1)->setText(QStringLiteral("-5.00"));
    ASSERT_TRUE(d.geometry->apply_to_airframe());
    ASSERT_TRUE(f.prompts.shown.isEmpty());
    const auto kept = [&] {
        return d.spec().label == "DB" && std::abs(d.geometry->station_rows().back().twist + 5.0) < 1e-9;
    };

    f.prompts.answers = {QMessageBox::No};
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_TRUE(d.isVisible());
    f.prompts.answers = {QMessageBox::No};
    emit d.picker->restored();
    EXPECT_TRUE(kept());
    EXPECT_EQ(d.picker->status->text(), QStringLiteral("解析対象: DB（データベース）"));
    f.prompts.answers = {QMessageBox::No};
    emit d.picker->applied(Store::airframe("DB"));
    EXPECT_TRUE(kept()) << "a fresh copy of the stored row would drop the change";
    EXPECT_EQ(f.prompts.shown, (QStringList{question, question, question}));

    f.prompts.answers = {QMessageBox::Yes};
    emit d.picker->restored();
    EXPECT_EQ(d.spec().label, "A");
    EXPECT_DOUBLE_EQ(f.model->airframe()->twist_deg, Store::airframe("A").twist_deg);
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(f.prompts.shown.size(), 4);
}

// Another airframe chosen in the picker, or the modelled one again, while the
// table holds edits not yet applied asks first: No keeps the table with its
// edit and the picker naming the airframe it shows.
TEST(WingAnalysisDialog, ChangingTheAirframeWithUnappliedTableEditsAsksFirst) {
    const QString& question = testing::TABLE_RELOAD_QUESTION;
    Fixture f;
    auto& d = f.dialog;
    d.geometry->table->item(ROW_TWIST, 1)->setText(QStringLiteral("-5.00"));
    d.picker->table->selectRow(0);
    f.prompts.answers = {QMessageBox::No};
    d.picker->apply_button->click();
    EXPECT_EQ(f.prompts.shown, QStringList{question});
    EXPECT_EQ(d.spec().label, "A");
    EXPECT_EQ(d.geometry->table->item(ROW_TWIST, 1)->text(), QStringLiteral("-5.00"));
    EXPECT_EQ(d.picker->status->text(), QStringLiteral("解析対象: モデリング中の機体（A）"));
    EXPECT_FALSE(d.picker->restore_button->isEnabled());

    f.prompts.answers = {QMessageBox::Yes};
    d.picker->apply_button->click();
    EXPECT_EQ(d.spec().label, "DB");
    EXPECT_FALSE(d.geometry->has_unapplied_edits());

    d.geometry->table->item(ROW_TWIST, 1)->setText(QStringLiteral("-6.00"));
    f.prompts.answers = {QMessageBox::No};
    d.picker->restore_button->click();
    EXPECT_EQ(f.prompts.shown, (QStringList{question, question, question}));
    EXPECT_EQ(d.spec().label, "DB");
    EXPECT_EQ(d.geometry->table->item(ROW_TWIST, 1)->text(), QStringLiteral("-6.00"));
    EXPECT_EQ(d.picker->status->text(), QStringLiteral("解析対象: DB（データベース）"));
    EXPECT_TRUE(d.picker->restore_button->isEnabled());
}

TEST(WingAnalysisDialog, FailuresKeepThePreviousResults) {
    Fixture f;
    auto& d = f.dialog;
    d.method->setCurrentIndex(1);
    d.btn_run->click();
    const QString report = d.text->toPlainText();
    f.model->editable_airframe()->sweep_deg = 90.0;
    d.btn_run->click();
    ASSERT_EQ(f.prompts.shown.size(), 1);
    EXPECT_EQ(f.prompts.shown[0], QStringLiteral("計算できません|InvalidValue: sweep + sideslip is too close to 90 degrees"));
    EXPECT_EQ(d.text->toPlainText(), report);
    EXPECT_TRUE(d.btn_csv->isEnabled());

    // CSV: a save that fails warns and leaves the old file.
    const auto dir = std::filesystem::temp_directory_path() / ("halvane_wing_dialog_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto path = dir / "d.csv";
    f.prompts.paths.push_back(QString::fromStdString(path.string()));
    d.btn_csv->click();
    EXPECT_EQ(d.status->text(), QStringLiteral("CSV を保存しました: ") + QString::fromStdString(path.string()));
    const std::string saved = read_file(path);
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 402);
    {
        halvane::testing::FailingSaves full(halvane::testing::SaveFault::full_disk);
        f.prompts.paths.push_back(QString::fromStdString(path.string()));
        d.btn_csv->click();
    }
    EXPECT_TRUE(f.prompts.shown.last().startsWith(QStringLiteral("保存できません|")));
    EXPECT_EQ(read_file(path), saved);
    EXPECT_EQ(d.status->text(), QStringLiteral("CSV を保存しました: ") + QString::fromStdString(path.string()));
    d.btn_csv->click();  // dialog cancelled: nothing
    std::filesystem::remove_all(dir);
}

// A speed emptied in its box: the calculation is refused in words, not made
// with the speed shown before the typing, and the distribution of the run
// before stays with its report, status and CSV.
TEST(WingAnalysisDialog, ARunOnAnEmptiedBoxIsToldAndKeepsThePreviousResults) {
    Fixture f;
    auto& d = f.dialog;
    d.method->setCurrentIndex(1);
    d.btn_run->click();
    ASSERT_TRUE(d.btn_csv->isEnabled());
    const QString report = d.text->toPlainText();
    const QString status = d.status->text();
    type_over(d.speed, QString());
    d.btn_run->click();
    ASSERT_EQ(f.prompts.shown.size(), 1);
    EXPECT_TRUE(f.prompts.shown[0].startsWith(QStringLiteral("入力した数値を読めません|数値が入力されていません。")))
        << f.prompts.shown[0].toStdString();
    EXPECT_EQ(d.text->toPlainText(), report);
    EXPECT_EQ(d.status->text(), status);
    EXPECT_FALSE(d.plot_lift->series.empty());
    EXPECT_TRUE(d.btn_csv->isEnabled());
}

TEST(LocalCirculationPanel, StartsEmptyCalculatesPublishesAndKeepsResultsOnFailure) {
    ScriptedPrompts prompts;
    LocalCirculationPanel p(nullptr, &prompts);
    EXPECT_EQ(p.aircraft_info->text(), QStringLiteral("グライダーを読み込んでください"));
    EXPECT_FALSE(p.run_button->isEnabled());
    EXPECT_EQ(p.lift_label->text(), QStringLiteral("揚力 L\n— N"));
    EXPECT_EQ(p.cl_label->text(), QStringLiteral("揚力係数 CL = —"));
    EXPECT_EQ(p.status->text(), QStringLiteral("計算ボタンを押してください"));
    EXPECT_EQ(p.slope->text(), QStringLiteral("6.283 /rad"));

    auto target = std::make_shared<AirframeTarget>(Store::airframe("A"));
    p.set_target(target);
    EXPECT_EQ(p.aircraft_info->text(),
              QStringLiteral("使用機体: A\n翼幅 13.40 m / 主翼面積 9.38 m² / AR 19.1 / 平面形 1 段"));
    p.run_button->click();  // no callback: no error
    EXPECT_EQ(p.status->text(), QStringLiteral("局所循環法 / 速度 12.00 m/s / 迎角 4.00°"));
    EXPECT_TRUE(p.cl_label->text().startsWith(QStringLiteral("揚力係数 CL = 0.")));

    std::vector<AnalysisOverlay> published;
    p.set_overlay_callback([&](const OverlayPtr& o) { published.push_back(*o); });
    p.run_button->click();
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0].eta.size(), 67);
    EXPECT_EQ(published[0].label, "局所循環法 揚力分布");
    EXPECT_EQ(QString::fromStdString(published[0].summary),
              p.lift_label->text().section('\n', 1).prepend(QStringLiteral("揚力 ")) + " / CL " +
                  p.cl_label->text().section(QStringLiteral("= "), 1));

    const QString lift = p.lift_label->text();
    target->editable_airframe()->sweep_deg = 90.0;
    p.run_button->click();
    EXPECT_EQ(published.size(), 1u);
    EXPECT_EQ(p.lift_label->text(), lift);
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].endsWith(QStringLiteral(": sweep + sideslip is too close to 90 degrees")));

    p.set_target(nullptr);
    EXPECT_FALSE(p.run_button->isEnabled());
    EXPECT_EQ(p.aircraft_info->text(), QStringLiteral("グライダーを読み込んでください"));
    EXPECT_EQ(p.lift_label->text(), lift);
}

// A speed emptied in its box: told, not calculated with the speed shown
// before the typing; the lift of the run before stays and nothing new is
// published.
TEST(LocalCirculationPanel, ARunOnAnEmptiedBoxIsToldAndKeepsTheResults) {
    ScriptedPrompts prompts;
    LocalCirculationPanel p(nullptr, &prompts);
    p.set_target(std::make_shared<AirframeTarget>(Store::airframe("A")));
    std::vector<AnalysisOverlay> published;
    p.set_overlay_callback([&](const OverlayPtr& o) { published.push_back(*o); });
    p.run_button->click();
    ASSERT_EQ(published.size(), 1u);
    const QString lift = p.lift_label->text();
    const QString status = p.status->text();
    type_over(p.speed, QString());
    p.run_button->click();
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].startsWith(QStringLiteral("入力した数値を読めません|数値が入力されていません。")))
        << prompts.shown[0].toStdString();
    EXPECT_EQ(published.size(), 1u);
    EXPECT_EQ(p.lift_label->text(), lift);
    EXPECT_EQ(p.status->text(), status);
    EXPECT_FALSE(p.plot_lift->series.empty());
}

// The methods' sections have no zero-lift angle of their own: the angle of
// the root enters the section relation as it is, so it is measured from the
// root section's zero-lift direction, not from the chord as on the tabs
// whose sections take the airframe's zero-lift angle (on the default glider,
// 4° gives CL 0.273 and 4° − (−3°) = 7° gives 0.551, against Prandtl's
// 0.565 at 4° from the chord). The row of the local circulation tab and the
// one of the main-wing window, which it is compared with, say so, in
// either language.
TEST(LocalCirculationPanel, TheAngleRowSaysItIsMeasuredFromTheZeroLiftDirection) {
    LocalCirculationPanel p;
    Fixture f;
    for (QDoubleSpinBox* alpha : {p.alpha, f.dialog.alpha}) {
        const std::string tip = alpha->toolTip().toStdString();
        EXPECT_NE(tip.find("零揚力方向から測ります"), std::string::npos) << tip;
        auto* form = alpha->parentWidget() ? qobject_cast<QFormLayout*>(alpha->parentWidget()->layout()) : nullptr;
        ASSERT_TRUE(form);
        QWidget* label = form->labelForField(alpha);
        ASSERT_TRUE(label);
        EXPECT_EQ(qobject_cast<QLabel*>(label)->text(), QStringLiteral("胴体の迎角:"));
        EXPECT_EQ(label->toolTip().toStdString(), tip);
        const std::string english = english_form(tip);
        EXPECT_FALSE(contains_japanese(english)) << english;
        EXPECT_NE(english.find("zero-lift direction"), std::string::npos) << english;
    }
}

TEST(LocalCirculationPanel, GroupHandsOverTheTargetAndTheHostClearsThePlot) {
    ScriptedPrompts prompts;
    LocalCirculationGroup group(nullptr, &prompts);
    QStringList names;
    EXPECT_TRUE(group.set_target(std::make_shared<AirframeTarget>(Store::airframe("A")),
                                 [&](int done, int total, const QString& name) {
                                     names << QStringLiteral("%1/%2 %3").arg(done).arg(total).arg(name);
                                     return true;
                                 }));
    EXPECT_EQ(names, QStringList{QStringLiteral("1/1 局所循環法")});
    ASSERT_EQ(group.publishing_panels().size(), 1u);
    EXPECT_EQ(group.tab_count(), 1);
    std::vector<OverlayPtr> published;
    group.set_overlay_callback([&](const OverlayPtr& o) { published.push_back(o); });
    group.panel->run_button->click();
    EXPECT_EQ(published.size(), 1u);
    EXPECT_FALSE(group.panel->plot_lift->series.empty());
    EXPECT_TRUE(group.panel->cl_label->text().startsWith(QStringLiteral("揚力係数 CL = 0.")));
    clear_analysis_results(*group.publishing_panels()[0], QStringLiteral("changed"));
    EXPECT_TRUE(group.panel->plot_lift->series.empty());
    // No lift of the airframe analysed before stays beside the new one.
    EXPECT_EQ(group.panel->lift_label->text(), QStringLiteral("揚力 L\n— N"));
    EXPECT_EQ(group.panel->cl_label->text(), QStringLiteral("揚力係数 CL = —"));
    EXPECT_EQ(group.panel->status->text(), QStringLiteral("計算ボタンを押してください"));
}

}  // namespace
}  // namespace halvane::wing
