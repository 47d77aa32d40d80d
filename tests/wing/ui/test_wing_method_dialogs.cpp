// The detailed method windows and their apply-progress window: placement on
// a screen, the hosted group by key, re-targeting on activation only after a
// change, stored airframes applied, cancelled or failing (the previous target
// comes back), and the refusals while a calculation runs.
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <string>

#include "common/language.h"
#include "common/ui/qt_tr.h"
#include "support/ui/closing_asks.h"
#include "support/ui/event_wait.h"
#include "support/ui/field_texts.h"
#include "support/ui/installed_language.h"
#include "support/ui/painted_texts.h"
#include "support/ui/scripted_prompts.h"
#include "support/ui/small_screen.h"
#include "support/ui/table_columns.h"
#include "support/ui/wing_geometry_previews_access.h"
#include "wing/ui/analysis_db_picker.h"
#include "wing/ui/lifting_line_methods_panel.h"
#include "wing/ui/lifting_line_view.h"
#include "wing/ui/qvlm_tab.h"
#include "wing/ui/span_loading_tab.h"
#include "wing/ui/vlm_methods_panel.h"
#include "wing/ui/wing_analysis_dialog.h"
#include "wing/ui/wing_analysis_geometry.h"
#include "wing/ui/wing_geometry_previews.h"
#include "wing/ui/wing_method_dialogs.h"

namespace halvane::wing {

struct WingMethodDialogTestAccess {
    static const TargetPtr& db_target(const WingMethodDialog& d) { return d._db_target; }
};

namespace {

using halvane::testing::ScriptedPrompts;

// The modelling view as far as the window sees it.
struct View : QObject {
    aircraft::AircraftSpec airframe;
    geometry::PropellerSpec spec;
    void rebuild_model() {}
};

// A window whose progress window cancels at a chosen report.
class Window : public WingMethodDialog {
public:
    Window(const QString& method, TargetPtr view) : WingMethodDialog(method, std::move(view), {}) {
        prompts = &scripted;
    }
    int cancel_at = -1;
    int reports = 0;
    ScriptedPrompts scripted;

protected:
    ApplyProgressDialog* make_progress(const QString& label) override {
        auto* dialog = new ApplyProgressDialog(label, this);
        QObject::connect(dialog->bar, &QProgressBar::valueChanged, dialog, [this, dialog](int) {
            if (++reports == cancel_at) dialog->cancel_button->click();
        });
        return dialog;
    }
};

aircraft::AircraftSpec stored(const std::string& label) {
    aircraft::AircraftSpec a;
    a.label = label;
    a.span_m = 15.0;
    return a;
}

const aircraft::AircraftSpec* airframe_of(const SpanLoadingTab* tab) {
    return tab->target() ? tab->target()->airframe() : nullptr;
}

// A "panel" group that fails for an airframe labelled "不正".
class FailingGroup : public QWidget, public MethodGroup {
public:
    explicit FailingGroup(QWidget* parent) : QWidget(parent) {}
    QWidget* group_widget() override { return this; }
    bool set_target(TargetPtr target, const TargetProgress&) override {
        if (target && target->airframe() && target->airframe()->label == "不正") throw InvalidValue("読めない機体");
        current = target;
        return true;
    }
    QThread* running_worker() const override { return nullptr; }
    std::vector<MethodPanel*> publishing_panels() const override { return {}; }
    int tab_count() const override { return 1; }
    void use_window_captions() override { ++window_captions; }
    TargetPtr current;
    int window_captions = 0;
};

// The width the wing table's columns take, with its row labels, frame and
// the vertical scroll bar where it shows one.
int columns_width(const QTableWidget& table) {
    const QScrollBar* bar = table.verticalScrollBar();
    return table.verticalHeader()->width() + table.horizontalHeader()->length() + 2 * table.frameWidth() +
           (bar->isVisible() ? bar->width() : 0);
}

// Whether the row [conditions | wing table and preview] of one tab fits its
// window and shows its texts whole; one line per fault.
QStringList top_row_faults(const QScrollArea& area, WingAnalysisGeometryEditor& editor) {
    QStringList faults;
    if (area.widget()->width() > area.viewport()->width())
        faults << QStringLiteral("page %1 px wider than the window's %2 px")
                      .arg(area.widget()->width())
                      .arg(area.viewport()->width());
    const QWidget* page = editor.parentWidget();
    faults << testing::cut_spin_texts(page);
    const int columns = columns_width(*editor.table);
    for (const QGroupBox* box : page->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly)) {
        if (box == &editor) continue;
        faults << testing::cut_choice_texts(box);
        // The conditions give the table no less than the room left over.
        if (editor.table->width() < columns && box->width() > box->minimumWidth())
            faults << QStringLiteral("conditions %1 px (least %2) beside a table of %3 px for %4")
                          .arg(box->width())
                          .arg(box->minimumWidth())
                          .arg(editor.table->width())
                          .arg(columns);
    }
    if (editor.table->width() > columns + 1)
        faults << QStringLiteral("table %1 px for columns of %2 px").arg(editor.table->width()).arg(columns);
    auto* preview = dynamic_cast<WingLatticePreview*>(editor.preview);
    if (!preview) return faults << QStringLiteral("no strip or lattice preview");
    faults << testing::painted_text_faults(testing::painted_texts(preview), preview->size());
    faults << WingLatticePreviewTestAccess::block_faults(*preview);
    return faults;
}

QTabWidget* tabs_of(WingMethodDialog& w) {
    if (auto* lifting = dynamic_cast<LiftingLineMethodsPanel*>(w.analysis_panel)) return lifting->tabs;
    return static_cast<VLMMethodsPanel*>(w.analysis_panel)->tabs;
}

}  // namespace

TEST(ApplyProgressDialog, AdvanceCancelAndClose) {
    ApplyProgressDialog d(QStringLiteral("機体A"));
    EXPECT_EQ(d.message->text(), QStringLiteral("「機体A」を各解析へ適用しています…"));
    EXPECT_EQ(d.bar->maximum(), 100);
    EXPECT_EQ(d.detail->text(), QStringLiteral(" "));
    EXPECT_TRUE(d.advance(0, 0, QStringLiteral("Tani")));
    EXPECT_EQ(d.bar->maximum(), 1);
    EXPECT_EQ(d.detail->text(), QStringLiteral("Tani") + QChar(0x3000) + QStringLiteral("(0/0)"));
    EXPECT_TRUE(d.advance(3, 3, QStringLiteral("QVLM")));
    EXPECT_EQ(d.bar->text(), QStringLiteral("100 %"));
    d.cancel_button->click();
    EXPECT_FALSE(d.cancel_button->isEnabled());
    EXPECT_EQ(d.message->text(), QStringLiteral("取り消しています…"));
    EXPECT_FALSE(d.advance(1, 3, QStringLiteral("x")));

    ApplyProgressDialog closed(QString{});
    EXPECT_EQ(closed.message->text(), QStringLiteral("「」を各解析へ適用しています…"));
    closed.show();
    closed.close();
    EXPECT_TRUE(closed.cancel_button->isEnabled());
    EXPECT_FALSE(closed.advance(1, 3, QStringLiteral("x")));
}

// The progress window names the airframe being handed over: the name stays
// as the user typed it in English (also a word of the tables), the fixed
// words around it are translated, and the cancel note follows the language.
TEST(ApplyProgressDialog, TheAirframesNameStaysAsTyped) {
    halvane::testing::InstalledLanguage language;
    for (const char* name : {"練習機", "主翼テスト"}) {
        for (const char* first : {"ja", "en"}) {
            SCOPED_TRACE(std::string(name) + " " + first);
            language.manager->set_language(QString::fromLatin1(first), false);
            ApplyProgressDialog d(QString::fromUtf8(name));
            d.show();
            QApplication::processEvents();
            for (const char* code : {"en", "ja", "en"}) {
                language.manager->set_language(QString::fromLatin1(code), false);
                const QString text = d.message->text();
                EXPECT_TRUE(text.contains(QString::fromUtf8(name))) << code << ": " << text.toStdString();
                QString rest = text;
                rest.remove(QString::fromUtf8(name));
                EXPECT_EQ(contains_japanese(rest.toStdString()), !is_english()) << code << ": " << text.toStdString();
            }
            d.cancel_button->click();
            EXPECT_EQ(d.message->text(), halvane::tr(QStringLiteral("取り消しています…")));
            language.manager->set_language(QStringLiteral("ja"), false);
            EXPECT_EQ(d.message->text(), QStringLiteral("取り消しています…"));
        }
    }
}

// A wing table applied on one lattice tab reaches the other tabs of the
// window, and the window then takes the applied wing as its own: a later
// activation does not clear a result calculated for it.
TEST(WingMethodDialog, AppliedWingReachesEveryTabAndIsNoChangeOfTarget) {
    aircraft::AircraftSpec a = stored("A");
    const TargetPtr target = std::make_shared<AirframeTarget>(a);
    Window w(METHOD_VLM, target);
    auto* panel = static_cast<VLMMethodsPanel*>(w.analysis_panel);
    WingAnalysisGeometryEditor* katz = panel->geometries.at("VLM(Katz)");
    const double new_tip = target->airframe()->tip_chord_m * 0.5;
    const int tip = katz->table->columnCount() - 2;
    katz->table->item(ROW_CHORD, tip)->setText(QString::number(new_tip, 'f', 4));
    ASSERT_TRUE(katz->apply_to_airframe());
    EXPECT_NEAR(panel->geometries.at("QVLM")->station_rows().back().chord, new_tip, 1e-9);
    EXPECT_NEAR(panel->geometries.at("VLM銀本")->station_rows().back().chord, new_tip, 1e-9);

    panel->qvlm->result_text->setPlainText(QStringLiteral("CL 0.4321"));
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&w, &activate);
    EXPECT_EQ(panel->qvlm->result_text->toPlainText(), QStringLiteral("CL 0.4321"));
}

// A table whose chord the airframe cannot hold (past 1 km) is refused in the
// table's own warning, the airframe left as it was; it reached the
// application's error box before.
TEST(WingMethodDialog, ATableTheAirframeCannotHoldIsRefusedInItsWarning) {
    const TargetPtr target = std::make_shared<AirframeTarget>(stored("A"));
    Window w(METHOD_VLM, target);
    WingAnalysisGeometryEditor* katz = static_cast<VLMMethodsPanel*>(w.analysis_panel)->geometries.at("VLM(Katz)");
    katz->prompts = &w.scripted;
    const aircraft::AircraftSpec before = *target->airframe();
    katz->table->item(ROW_CHORD, katz->table->columnCount() - 2)->setText(QStringLiteral("2000"));
    EXPECT_FALSE(katz->apply_to_airframe());
    EXPECT_EQ(w.scripted.shown, QStringList{QStringLiteral("多段翼入力|平面形の翼弦長は 1 km 以内でなければなりません")});
    EXPECT_EQ(*target->airframe(), before);
}

// Closing with a wing table edited but not applied asks first, whichever tab
// holds the edit: No keeps the window and the edit, Yes closes.
TEST(WingMethodDialog, ClosingWithAnUnappliedTableEditAsksFirst) {
    const QString question = QStringLiteral("変更の確認|変更した値は反映されません。変更を破棄して閉じますか?");
    const TargetPtr target = std::make_shared<AirframeTarget>(stored("A"));
    Window untouched(METHOD_VLM, target);
    untouched.show();
    untouched.reject();
    EXPECT_FALSE(untouched.isVisible());
    EXPECT_TRUE(untouched.scripted.shown.isEmpty());

    Window w(METHOD_VLM, target);
    w.show();
    WingAnalysisGeometryEditor* qvlm = static_cast<VLMMethodsPanel*>(w.analysis_panel)->geometries.at("QVLM");
    const int tip = qvlm->table->columnCount() - 2;
    qvlm->table->item(ROW_TWIST, tip)->setText(QStringLiteral("-5.00"));
    w.scripted.answers = {QMessageBox::No};
    w.reject();
    EXPECT_TRUE(w.isVisible()) << "kept open with the edit";
    EXPECT_EQ(w.scripted.shown, QStringList{question});
    EXPECT_EQ(qvlm->table->item(ROW_TWIST, tip)->text(), QStringLiteral("-5.00"));
    w.scripted.answers = {QMessageBox::Yes};
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.scripted.shown.size(), 2);
}

// A stored airframe whose wing a table changed lives only in the window:
// closing asks first, No keeps the window and the changed copy, Yes closes.
TEST(WingMethodDialog, ClosingOverAChangedStoredAirframeAsksFirst) {
    const QString question = QStringLiteral(
        "変更の確認|データベースから選んだ機体へ表から反映した変更は、機体データベースに登録されていません。変更を破棄しますか?");
    View view;
    Window w(METHOD_VLM, view_target(&view));
    w.show();
    emit w.picker->applied(stored("保存機"));
    WingAnalysisGeometryEditor* katz = static_cast<VLMMethodsPanel*>(w.analysis_panel)->geometries.at("VLM(Katz)");
    katz->prompts = &w.scripted;
    const int tip = katz->table->columnCount() - 2;
    katz->table->item(ROW_TWIST, tip)->setText(QStringLiteral("-5.00"));
    ASSERT_TRUE(katz->apply_to_airframe());
    ASSERT_TRUE(w.scripted.shown.isEmpty());

    w.scripted.answers = {QMessageBox::No};
    w.reject();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.scripted.shown, QStringList{question});
    ASSERT_NE(WingMethodDialogTestAccess::db_target(w), nullptr);
    EXPECT_NEAR(katz->station_rows().back().twist, -5.0, 1e-9);
    w.scripted.answers = {QMessageBox::Yes};
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.scripted.shown.size(), 2);
}

// Edits in a wing table not yet applied are not dropped unasked when the
// tabs would be loaded again: by Apply in another tab, by the modelled
// airframe having changed, by another airframe chosen in the picker or the
// modelled one again. No keeps the edits and the picker names the airframe
// the tabs show.
TEST(WingMethodDialog, ReloadingTheTablesOverUnappliedEditsAsksFirst) {
    const QString& question = testing::TABLE_RELOAD_QUESTION;
    View view;
    view.airframe.label = "モデル機";
    Window w(METHOD_VLM, view_target(&view));
    auto* vlm = static_cast<VLMMethodsPanel*>(w.analysis_panel);
    WingAnalysisGeometryEditor* katz = vlm->geometries.at("VLM(Katz)");
    WingAnalysisGeometryEditor* qvlm = vlm->geometries.at("QVLM");
    katz->prompts = &w.scripted;
    const int tip = qvlm->table->columnCount() - 2;
    qvlm->table->item(ROW_TWIST, tip)->setText(QStringLiteral("-5.00"));
    katz->table->item(ROW_TWIST, tip)->setText(QStringLiteral("-1.00"));
    const auto qvlm_kept = [&] { return qvlm->table->item(ROW_TWIST, tip)->text() == QStringLiteral("-5.00"); };

    w.scripted.answers = {QMessageBox::No};
    EXPECT_FALSE(katz->apply_to_airframe());
    EXPECT_EQ(w.scripted.shown, QStringList{question});
    EXPECT_TRUE(qvlm_kept());
    EXPECT_TRUE(katz->has_unapplied_edits());

    view.airframe.label = "改名機";
    w.scripted.answers = {QMessageBox::No};
    w.refresh_target();
    EXPECT_EQ(w.scripted.shown.size(), 2);
    EXPECT_TRUE(qvlm_kept());
    w.refresh_target();  // asked once for that change
    EXPECT_EQ(w.scripted.shown.size(), 2);

    w.picker->set_status(QStringLiteral("保存機（データベース）"), true);  // as its Apply does
    w.scripted.answers = {QMessageBox::No};
    emit w.picker->applied(stored("保存機"));
    EXPECT_EQ(w.scripted.shown, (QStringList{question, question, question}));
    EXPECT_EQ(WingMethodDialogTestAccess::db_target(w), nullptr);
    EXPECT_EQ(airframe_of(vlm->qvlm), &view.airframe);
    EXPECT_TRUE(qvlm_kept());
    EXPECT_EQ(w.picker->status->text(), QStringLiteral("解析対象: モデリング中の機体（改名機）"));

    w.scripted.answers = {QMessageBox::Yes};
    emit w.picker->applied(stored("保存機"));
    EXPECT_EQ(airframe_of(vlm->qvlm)->label, "保存機");
    EXPECT_FALSE(qvlm->has_unapplied_edits());

    qvlm->table->item(ROW_TWIST, tip)->setText(QStringLiteral("-5.00"));
    w.picker->set_status(QStringLiteral("モデリング中の機体"), false);  // as its restore does
    w.scripted.answers = {QMessageBox::No};
    emit w.picker->restored();
    EXPECT_EQ(w.scripted.shown.size(), 5);
    EXPECT_EQ(airframe_of(vlm->qvlm)->label, "保存機");
    EXPECT_TRUE(qvlm_kept());
    EXPECT_EQ(w.picker->status->text(), QStringLiteral("解析対象: 保存機（データベース）"));
}

TEST(WingMethodDialog, PlacementOnTheScreen) {
    struct Case {
        const char* method;
        QRect screen, expected;
    };
    const Case cases[] = {
        {METHOD_TR797, {0, 0, 1920, 1040}, {330, 30, 1260, 940}},
        {METHOD_VLM, {0, 0, 1366, 728}, {93, 30, 1180, 628}},
        {METHOD_PANEL, {0, 0, 1247, 900}, {33, 30, 1180, 800}},
        {METHOD_JONES, {1920, 0, 1280, 984}, {1950, 30, 1220, 884}},
    };
    for (const Case& c : cases) EXPECT_EQ(WingMethodDialog::placement(c.method, c.screen), c.expected) << c.method;
    EXPECT_THROW(WingMethodDialog::placement(QStringLiteral("unknown"), {0, 0, 800, 600}), InvalidValue);
    ASSERT_EQ(WingMethodDialog::TITLES().size(), 5u);
    EXPECT_TRUE(WingMethodDialog::available(METHOD_VLM));
    EXPECT_FALSE(WingMethodDialog::available(METHOD_PANEL));
}

TEST(WingMethodDialog, RetargetsOnlyAfterAChangeAndAppliesStoredAirframes) {
    View view;
    view.airframe.label = "モデル機";
    Window w(METHOD_VLM, view_target(&view));
    auto* vlm = dynamic_cast<VLMMethodsPanel*>(w.analysis_panel);
    ASSERT_NE(vlm, nullptr);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("渦格子法・VLM — 詳細解析"));
    EXPECT_EQ(vlm->qvlm->run_button->text(), QStringLiteral("QVLM解析を実行"));
    EXPECT_EQ(airframe_of(vlm->qvlm), &view.airframe);

    // An activation without a change keeps what the tabs show.
    vlm->katz->result_text->setPlainText(QStringLiteral("入力値"));
    w.refresh_target();
    EXPECT_EQ(vlm->katz->result_text->toPlainText(), QStringLiteral("入力値"));
    view.airframe.label = "改名機";
    w.refresh_target();
    EXPECT_EQ(vlm->katz->result_text->toPlainText(),
              QStringLiteral("解析する機体が「改名機」に変わりました。もう一度計算してください。"));

    // A stored airframe reaches every tab; the modelled one is untouched.
    emit w.picker->applied(stored("保存機"));
    ASSERT_NE(airframe_of(vlm->ginbon), nullptr);
    EXPECT_EQ(airframe_of(vlm->qvlm)->label, "保存機");
    EXPECT_EQ(view.airframe.label, "改名機");
    const TargetPtr first = WingMethodDialogTestAccess::db_target(w);
    ASSERT_NE(first, nullptr);
    view.airframe.label = "また改名";
    w.refresh_target();  // a stored airframe stays the target
    EXPECT_EQ(airframe_of(vlm->qvlm)->label, "保存機");

    // Cancelled at the second tab: every tab back on the previous stored airframe.
    w.reports = 0;
    w.cancel_at = 2;
    emit w.picker->applied(stored("別の保存機"));
    EXPECT_EQ(WingMethodDialogTestAccess::db_target(w), first);
    for (SpanLoadingTab* tab : {vlm->ginbon, vlm->katz, vlm->qvlm}) EXPECT_EQ(airframe_of(tab)->label, "保存機");

    // Back to the modelled airframe, which changed meanwhile.
    w.cancel_at = -1;
    emit w.picker->restored();
    EXPECT_EQ(WingMethodDialogTestAccess::db_target(w), nullptr);
    EXPECT_EQ(airframe_of(vlm->qvlm), &view.airframe);

    // Cancelled from the modelled airframe: every tab on the view again.
    w.reports = 0;
    w.cancel_at = 1;
    emit w.picker->applied(stored("取消機"));
    EXPECT_EQ(WingMethodDialogTestAccess::db_target(w), nullptr);
    for (SpanLoadingTab* tab : {vlm->ginbon, vlm->katz, vlm->qvlm}) EXPECT_EQ(airframe_of(tab), &view.airframe);
    EXPECT_TRUE(w.scripted.shown.isEmpty());
}

TEST(WingMethodDialog, RefusesToSwitchOrCloseWhileACalculationRuns) {
    std::promise<void> go;
    std::shared_future<void> gate = go.get_future().share();
    set_qvlm_solver([gate](const aircraft::AircraftSpec& a, const QvlmSettings& s) {
        gate.wait();
        return qvlm_airframe_solution(a, s);
    });
    View view;
    auto w = std::make_unique<Window>(METHOD_VLM, view_target(&view));
    auto* vlm = dynamic_cast<VLMMethodsPanel*>(w->analysis_panel);
    w->show();
    vlm->qvlm->run_analysis();
    ASSERT_TRUE(vlm->qvlm->running());

    emit w->picker->applied(stored("保存機"));
    EXPECT_EQ(airframe_of(vlm->qvlm), &view.airframe);
    w->close();
    w->reject();
    EXPECT_TRUE(w->isVisible());
    ASSERT_EQ(w->scripted.shown.size(), 3);
    EXPECT_EQ(w->scripted.shown[0],
              QStringLiteral("解析実行中|解析の停止ボタンを押し、停止完了後に機体を切り替えてください。"));
    EXPECT_EQ(w->scripted.shown[1],
              QStringLiteral("解析実行中|解析の停止ボタンを押し、停止完了後にウインドウを閉じてください。"));

    go.set_value();
    QEventLoop loop;
    QObject::connect(vlm->qvlm->worker(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    if (vlm->qvlm->worker() && !vlm->qvlm->worker()->isFinished()) loop.exec();
    for (int i = 0; i < 10 && vlm->qvlm->running(); ++i) QCoreApplication::processEvents();
    set_qvlm_solver({});
    w->reject();
    EXPECT_FALSE(w->isVisible());
}

TEST(WingMethodDialog, AFailedHandOverIsShownAndThePreviousTargetComesBack) {
    FailingGroup* group = nullptr;
    analysis_host_factories().panel_methods = [&group](QWidget* parent) { return group = new FailingGroup(parent); };
    View view;
    view.airframe.label = "モデル機";
    {
        Window w(METHOD_PANEL, view_target(&view));
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->window_captions, 1);  // the window names its run buttons
        EXPECT_EQ(group->current->airframe(), &view.airframe);
        emit w.picker->applied(stored("不正"));
        EXPECT_EQ(group->current->airframe(), &view.airframe);
        EXPECT_EQ(WingMethodDialogTestAccess::db_target(w), nullptr);
        ASSERT_EQ(w.scripted.shown.size(), 1);
        EXPECT_EQ(w.scripted.shown[0], QStringLiteral("機体を解析に適用|適用できませんでした:\nInvalidValue: 読めない機体"));
    }
    analysis_host_factories() = {};
}

// As the window opens on a 1366 × 768 screen, in either language, every tab
// shows its conditions whole beside the wing table and its preview: the
// Schrenk tab's κ box showed "ic from Fig. 1", the row was wider than the
// window (the preview cut at its edge), and the table stretched far past its
// columns while the preview's heading ran into its plan.
TEST(WingMethodDialog, EveryTabFitsTheWindowWithItsTextsWhole) {
    testing::InstalledLanguage language;
    struct Case {
        const char* method;
        const char* language;
    };
    for (const Case& c : {Case{METHOD_NONLINEAR, "en"}, Case{METHOD_NONLINEAR, "ja"}, Case{METHOD_VLM, "en"},
                          Case{METHOD_VLM, "ja"}}) {
        language.manager->set_language(c.language, false);
        Window w(c.method, std::make_shared<AirframeTarget>(stored("A")));
        w.setGeometry(WingMethodDialog::placement(c.method, QRect(0, 0, 1366, 768)));
        w.show();
        testing::settle();
        QTabWidget* tabs = tabs_of(w);
        for (int t = 0; t < tabs->count(); ++t) {
            tabs->setCurrentIndex(t);
            testing::settle();  // a tab shown places its preview beside the table or under it
            const QStringList faults =
                top_row_faults(*qobject_cast<QScrollArea*>(tabs->widget(t)), *w.analysis_panel->pages()[t].first);
            EXPECT_TRUE(faults.isEmpty()) << c.method << " " << c.language << ", " << tabs->tabText(t).toStdString()
                                          << ": " << faults.join("; ").toStdString();
        }
        EXPECT_LE(w.width(), 1366) << c.method << " " << c.language;
        EXPECT_TRUE(testing::fits_small_screen(&w)) << c.method << " " << c.language << ": least width "
                                                    << testing::least_size(&w).width();
    }
}

// The lattice window's results table shows a run's spanwise rows at the
// window's first size and on a laptop, in either language (it was held to
// 126 px: a header and three rows).
TEST(WingMethodDialog, TheLatticeResultsTableShowsRowsEnoughToRead) {
    testing::InstalledLanguage language;
    for (const char* code : {"ja", "en"}) {
        for (const QRect screen : {QRect(0, 0, 1920, 1080), QRect(0, 0, 1366, 768)}) {
            language.manager->set_language(code, false);
            Window w(METHOD_VLM, std::make_shared<AirframeTarget>(stored("A")));
            w.setGeometry(WingMethodDialog::placement(METHOD_VLM, screen));
            w.show();
            QCoreApplication::processEvents();
            QTabWidget* tabs = tabs_of(w);
            for (int t = 0; t < tabs->count(); ++t) {
                tabs->setCurrentIndex(t);
                QCoreApplication::processEvents();
                auto* tab = static_cast<SpanLoadingTab*>(w.analysis_panel->pages()[t].second);
                ASSERT_NE(tab->table, nullptr);
                const int rows = tab->table->viewport()->height() / tab->table->verticalHeader()->defaultSectionSize();
                EXPECT_GE(rows, 8) << code << " " << w.width() << "x" << w.height() << ", "
                                   << tabs->tabText(t).toStdString() << ": table " << tab->table->height() << " px";
            }
        }
    }
}

namespace {

// What of the wing table a window shows: every column whole in its section
// (as its title and cells need), and all the sections inside the table's
// viewport, none behind its horizontal scroll bar. Empty when all are.
QString hidden_wing_columns(const WingAnalysisGeometryEditor& editor) {
    const QTableWidget* table = editor.table;
    const QHeaderView* head = table->horizontalHeader();
    int need = 0;
    for (int c = 0; c < table->columnCount(); ++c)
        need += std::max({head->sectionSize(c), testing::detail::cells_need(table, c),
                          static_cast<int>(std::ceil(testing::detail::title_advance(table, c)))});
    if (editor.preview->geometry().intersects(table->geometry()))
        return QStringLiteral("the preview over the table");
    if (need <= table->viewport()->width()) return {};
    return QStringLiteral("columns of %1 px in a viewport of %2 px (table %3 px, preview %4 px)")
        .arg(need)
        .arg(table->viewport()->width())
        .arg(table->width())
        .arg(editor.preview->width());
}

}  // namespace

// Every window with the wing table shows all its columns, the unit column
// too, at its first size and on a 1366 × 768 screen, in either language,
// and the window keeps that size: beside a preview held to its own least
// 300 px the table was squeezed where the conditions took much of the row
// (in English 441 and 459 px for columns of 464 px on the lattice tabs, 273
// px on the Weissinger-L tab) and the unit column lay behind its scroll bar.
TEST(WingMethodDialog, TheWingTableShowsAllItsColumnsInEveryWindow) {
    testing::InstalledLanguage language;
    const auto check = [](QWidget& window, const std::vector<WingAnalysisGeometryEditor*>& editors,
                          QTabWidget* tabs, const std::string& name) {
        const int placed = window.width();
        window.show();
        testing::settle();
        for (std::size_t i = 0; i < editors.size(); ++i) {
            if (tabs) tabs->setCurrentIndex(static_cast<int>(i));
            testing::settle();
            const std::string where =
                name + (tabs ? ", " + tabs->tabText(static_cast<int>(i)).toStdString() : std::string());
            const QString hidden = hidden_wing_columns(*editors[i]);
            EXPECT_TRUE(hidden.isEmpty()) << where << ": " << hidden.toStdString();
            EXPECT_EQ(window.width(), placed) << where;
        }
    };
    for (const char* code : {"ja", "en"}) {
        for (const QRect screen : {QRect(0, 0, 1920, 1080), QRect(0, 0, 1366, 768)}) {
            language.manager->set_language(code, false);
            const std::string at = std::string(" ") + code + " " + std::to_string(screen.width()) + "x" +
                                   std::to_string(screen.height());
            for (const char* method : {METHOD_NONLINEAR, METHOD_VLM}) {
                Window w(method, std::make_shared<AirframeTarget>(stored("A")));
                w.setGeometry(WingMethodDialog::placement(method, screen));
                std::vector<WingAnalysisGeometryEditor*> editors;
                for (const MethodPage& page : w.analysis_panel->pages()) editors.push_back(page.first);
                check(w, editors, tabs_of(w), method + at);
            }
            ScriptedPrompts prompts;
            WingAnalysisDialog dialog(std::make_shared<AirframeTarget>(stored("A")), nullptr, &prompts);
            dialog.setGeometry(WingAnalysisDialog::fitted_rect(screen, 1500, 940));
            check(dialog, {dialog.findChild<WingAnalysisGeometryEditor*>()}, nullptr, "main wing" + at);
        }
    }
}

}  // namespace halvane::wing
