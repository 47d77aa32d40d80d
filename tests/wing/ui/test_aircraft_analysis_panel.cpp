// The aerodynamic analysis page with recording stand-ins for the groups that
// other folders bring: tabs, page-wide progress, clearing, overlay fan-out,
// targets by kind, the progress dialog's numbers, and the page in a narrow dock.
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <optional>
#include <gtest/gtest.h>

#include "aircraft/aircraft_spec.h"
#include "support/ui/close_button.h"
#include "support/ui/event_wait.h"
#include "support/ui/field_texts.h"
#include "support/ui/installed_language.h"
#include "wing/ui/aircraft_analysis_panel.h"
#include "wing/ui/lifting_line_methods_panel.h"
#include "wing/ui/lifting_line_view.h"
#include "wing/ui/span_loading_tab.h"
#include "wing/ui/vlm_methods_panel.h"
#include "wing/ui/wing_analysis_geometry.h"

namespace halvane::wing {
namespace {

// A method panel that records what it is given.
class FakePanel : public QWidget, public MethodPanel {
public:
    explicit FakePanel(QWidget* parent) : QWidget(parent), result_text(new QPlainTextEdit(this)) {}
    QWidget* panel_widget() override { return this; }
    void set_target(TargetPtr t) override { targets.push_back(std::move(t)); }
    QThread* running_worker() const override { return nullptr; }
    void set_overlay_callback(OverlayCallback cb) override { callback = std::move(cb); }
    AnalysisPanelMembers analysis_members() override {
        AnalysisPanelMembers m;
        m.result_text = result_text;
        return m;
    }
    QPlainTextEdit* result_text;
    std::vector<TargetPtr> targets;
    OverlayCallback callback;
};

// A group of `n` fake panels, reporting its own tab names.
class FakeGroup : public QWidget, public MethodGroup {
public:
    FakeGroup(QWidget* parent, int n, QString name) : QWidget(parent), name_(std::move(name)) {
        for (int i = 0; i < n; ++i) panels.push_back(new FakePanel(this));
    }
    QWidget* group_widget() override { return this; }
    bool set_target(TargetPtr target, const TargetProgress& progress) override {
        const int n = static_cast<int>(panels.size());
        for (int i = 0; i < n; ++i) {
            panels[static_cast<std::size_t>(i)]->set_target(target);
            if (progress && !progress(i + 1, n, name_ + QString::number(i + 1))) return false;
        }
        return true;
    }
    QThread* running_worker() const override { return nullptr; }
    std::vector<MethodPanel*> publishing_panels() const override { return {panels.begin(), panels.end()}; }
    int tab_count() const override { return static_cast<int>(panels.size()); }
    std::vector<FakePanel*> panels;

private:
    QString name_;
};

// Sets the factories of the later groups while it lives.
struct ScopedFactories {
    ScopedFactories() {
        AnalysisHostFactories& f = analysis_host_factories();
        f.panel_methods = [this](QWidget* p) { return panel = new FakeGroup(p, 2, "パネル"); };
        f.local_circulation = [this](QWidget* p) { return local = new FakeGroup(p, 1, "局所"); };
        f.nonplanar = [this](QWidget* p) { return nonplanar = new FakeGroup(p, 1, "非平面"); };
        f.structural = [this](QWidget* p) { return structural = new FakeGroup(p, 1, "構造"); };
    }
    ~ScopedFactories() { analysis_host_factories() = {}; }
    FakeGroup *panel = nullptr, *local = nullptr, *nonplanar = nullptr, *structural = nullptr;
};

TargetPtr glider() {
    aircraft::AircraftSpec a;
    a.label = "試験機";
    return std::make_shared<AirframeTarget>(a);
}

}  // namespace

TEST(AircraftAnalysisPanel, WithoutLaterGroupsTheirTabsAreDisabled) {
    AircraftAnalysisPanel page;
    const QStringList captions = {"揚力線理論", "渦格子法 (VLM)", "パネル法 (SUSCAP・Katz)", "局所循環法", "非平面翼最適設計"};
    ASSERT_EQ(page.tabs->count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(page.tabs->tabText(i), captions[i]);
        EXPECT_EQ(page.tabs->isTabEnabled(i), i < 2);
    }
    EXPECT_EQ(page.qvlm, page.vlm_methods->qvlm);
    EXPECT_EQ(page.structural, nullptr);
    EXPECT_EQ(page.panel_method_scroll, nullptr);
    EXPECT_EQ(page.method_count(), 15);
    EXPECT_EQ(page.analysis_panels().size(), 15u);

    int calls = 0;
    page.set_target(glider(), "hpa", [&](int done, int total, const QString&) {
        EXPECT_EQ(done, ++calls);
        EXPECT_EQ(total, 15);
        return false;  // never stops the hand-over
    });
    EXPECT_EQ(calls, 15);
    EXPECT_NE(page.vlm_methods->qvlm->target(), nullptr);
    EXPECT_NE(page.lifting_line->wickenheiser->target(), nullptr);
}

TEST(AircraftAnalysisPanel, PageWideProgressClearingAndOverlays) {
    ScopedFactories fakes;
    AircraftAnalysisPanel page(nullptr, true);
    ASSERT_EQ(page.tabs->count(), 6);
    EXPECT_EQ(page.tabs->tabText(5), QStringLiteral("構造解析"));
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(page.tabs->isTabEnabled(i));
    EXPECT_EQ(page.method_count(), 12 + 3 + 2 + 1 + 1 + 1);

    std::vector<std::pair<int, QString>> calls;
    const TargetPtr target = glider();
    // Panels that hold a result are told the target changed; the others
    // stay empty.
    fakes.local->panels[0]->result_text->setPlainText(QStringLiteral("結果"));
    fakes.nonplanar->panels[0]->result_text->setPlainText(QStringLiteral("結果"));
    page.set_target(target, "glider", [&](int done, int total, const QString& name) {
        EXPECT_EQ(total, 20);
        calls.emplace_back(done, name);
        return true;
    });
    ASSERT_EQ(calls.size(), 20u);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(calls[static_cast<std::size_t>(i)].first, i + 1);
    EXPECT_EQ(calls[0].second, QStringLiteral("Schrenk"));
    EXPECT_EQ(calls[11].second, QStringLiteral("Wickenheiser"));
    EXPECT_EQ(calls[14].second, QStringLiteral("QVLM"));
    EXPECT_EQ(calls[15].second, QStringLiteral("パネル1"));
    EXPECT_EQ(calls[17].second, QStringLiteral("局所循環法"));
    EXPECT_EQ(calls[18].second, QStringLiteral("非平面翼最適設計"));
    EXPECT_EQ(calls[19].second, QStringLiteral("構造解析"));
    EXPECT_EQ(fakes.local->panels[0]->targets.back(), target);
    EXPECT_EQ(fakes.local->panels[0]->result_text->toPlainText(),
              QStringLiteral("解析する機体が「試験機」に変わりました。もう一度計算してください。"));
    EXPECT_TRUE(fakes.structural->panels[0]->result_text->toPlainText().isEmpty());  // never cleared
    EXPECT_TRUE(fakes.panel->panels[0]->result_text->toPlainText().isEmpty());       // nothing calculated

    // Another kind: no target anywhere.
    page.set_target(target, "propeller");
    EXPECT_EQ(fakes.panel->panels[1]->targets.back(), nullptr);
    EXPECT_EQ(page.lifting_line->schrenk->target(), nullptr);
    EXPECT_EQ(fakes.nonplanar->panels[0]->result_text->toPlainText(),
              QStringLiteral("解析する機体が変わりました。もう一度計算してください。"));

    // The publishing panels, in order, and the overlay fan-out.
    const std::vector<MethodPanel*> panels = page.analysis_panels();
    ASSERT_EQ(panels.size(), 1u + 1u + 2u + 12u + 3u);
    EXPECT_EQ(panels[0], fakes.local->panels[0]);
    EXPECT_EQ(panels[1], fakes.nonplanar->panels[0]);
    EXPECT_EQ(panels[2], fakes.panel->panels[0]);
    EXPECT_EQ(panels[4], page.lifting_line->schrenk);
    EXPECT_EQ(panels[15], page.lifting_line->wickenheiser);
    EXPECT_EQ(panels[18], page.qvlm);
    for (MethodPanel* p : panels) EXPECT_NE(p, static_cast<MethodPanel*>(fakes.structural->panels[0]));
    int published = 0;
    page.set_overlay_callback([&](const OverlayPtr&) { ++published; });
    for (FakePanel* p : {fakes.local->panels[0], fakes.panel->panels[1]}) {
        ASSERT_TRUE(p->callback);
        p->callback(nullptr);
    }
    ASSERT_TRUE(page.lifting_line->wickenheiser->overlay_callback);
    page.lifting_line->wickenheiser->overlay_callback(nullptr);
    EXPECT_EQ(published, 3);
    EXPECT_FALSE(fakes.structural->panels[0]->callback);
    page.set_overlay_callback({});
    EXPECT_FALSE(page.qvlm->overlay_callback);

    // Through the dialog: the same hand-over.
    page.apply_target(target, "glider", nullptr, {});
    EXPECT_EQ(page.qvlm->target(), target);
}

// A second hand-over asked for from the events that the first lets through
// (its progress dialog) waits until the first is done: every panel gets the
// first target and then the second, and keeps the second.
TEST(AircraftAnalysisPanel, AHandOverAskedForDuringOneFollowsIt) {
    ScopedFactories fakes;
    AircraftAnalysisPanel page(nullptr, true);
    const TargetPtr first = glider();
    const TargetPtr second = glider();
    int nested = 0;
    QMetaObject::invokeMethod(
        &page,
        [&] {
            ++nested;
            page.apply_target(second, "glider");
        },
        Qt::QueuedConnection);
    page.apply_target(first, "glider");
    ASSERT_EQ(nested, 1);  // delivered while the first hand-over ran
    for (FakeGroup* group : {fakes.panel, fakes.local, fakes.nonplanar, fakes.structural}) {
        for (FakePanel* panel : group->panels) EXPECT_EQ(panel->targets, (std::vector<TargetPtr>{first, second}));
    }
    EXPECT_EQ(page.qvlm->target(), second);
    EXPECT_EQ(page.lifting_line->schrenk->target(), second);

    // The page takes hand-overs again afterwards.
    page.apply_target(first, "glider");
    EXPECT_EQ(page.qvlm->target(), first);
    EXPECT_EQ(fakes.structural->panels[0]->targets.back(), first);
}

// One page's wing table writes its edits into the airframe that every page
// analyses: the other tables show the airframe as it now is (a later apply
// there must not write the former wing back), and no result of the former
// wing stays on any page.
TEST(AircraftAnalysisPanel, AppliedGeometryReachesEveryPage) {
    AircraftAnalysisPanel page(nullptr, false);
    const TargetPtr target = glider();
    page.set_target(target, "glider");
    const double old_tip = target->airframe()->tip_chord_m;
    const double new_tip = old_tip * 0.5;
    ASSERT_GT(old_tip, 0.1);

    SpanLoadingTab* tani = page.lifting_line->tani;
    SpanLoadingTab* ginbon = page.vlm_methods->ginbon;
    for (SpanLoadingTab* tab : {tani, ginbon}) {
        tab->result_text->setPlainText(QStringLiteral("CL 0.5123"));
        tab->export_button->setEnabled(true);
    }

    WingAnalysisGeometryEditor* schrenk_table = page.lifting_line->method_pages[0].first;
    const int tip = schrenk_table->table->columnCount() - 2;
    schrenk_table->table->item(ROW_CHORD, tip)->setText(QString::number(new_tip, 'f', 4));
    ASSERT_TRUE(schrenk_table->apply_to_airframe());
    EXPECT_NEAR(target->airframe()->tip_chord_m, new_tip, 1e-9);

    for (WingAnalysisGeometryEditor* other :
         {page.lifting_line->method_pages[1].first, page.vlm_methods->geometries.at("VLM(Katz)")}) {
        const std::vector<StationRow> rows = other->station_rows();
        ASSERT_GE(rows.size(), 2u);
        EXPECT_NEAR(rows.back().chord, new_tip, 1e-9);
    }
    // Applying an unedited table of another page keeps the new wing.
    ASSERT_TRUE(page.lifting_line->method_pages[1].first->apply_to_airframe());
    EXPECT_NEAR(target->airframe()->tip_chord_m, new_tip, 1e-9);

    for (SpanLoadingTab* tab : {tani, ginbon}) {
        EXPECT_FALSE(tab->result_text->toPlainText().contains(QStringLiteral("0.5123")));
        EXPECT_FALSE(tab->export_button->isEnabled());
    }
}

// The library dock gives the page about 300 px. Each method page keeps its
// number boxes, choices and button captions whole in either language and
// scrolls sideways only where a choice is wider than the dock; its wing
// table's preview and its run buttons go under the table and the airframe
// line, and beside them again where the page is wide.
TEST(AircraftAnalysisPanel, InANarrowDockEveryFieldIsWhole) {
    halvane::testing::InstalledLanguage language;
    const TargetPtr target = std::make_shared<AirframeTarget>(aircraft::glider_airframe());
    for (const char* code : {"en", "ja"}) {
        SCOPED_TRACE(code);
        language.manager->set_language(code, false);
        QWidget dock;
        auto* layout = new QVBoxLayout(&dock);
        auto* page = new AircraftAnalysisPanel;
        layout->addWidget(page);
        page->set_target(target, QStringLiteral("glider"));
        dock.resize(340, 700);
        dock.show();
        ASSERT_TRUE(halvane::testing::window_exposed(&dock));
        QTabWidget* const groups[] = {page->lifting_line->tabs, page->vlm_methods->tabs};
        for (int g = 0; g < 2; ++g) {
            page->tabs->setCurrentIndex(g);
            QTabWidget* methods = groups[g];
            for (int i = 0; i < methods->count(); ++i) {
                SCOPED_TRACE(methods->tabText(i).toStdString());
                methods->setCurrentIndex(i);
                halvane::testing::settle();
                auto* area = qobject_cast<QScrollArea*>(methods->widget(i));
                ASSERT_TRUE(area);
                EXPECT_EQ(halvane::testing::cut_spin_texts(area).join("; ").toStdString(), "");
                EXPECT_EQ(halvane::testing::cut_choice_texts(area).join("; ").toStdString(), "");
                for (const QPushButton* button : area->findChildren<QPushButton*>()) {
                    if (button->isVisible()) {
                        EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
                    }
                }
                // The widest field outside the wing table.
                int widest = 0;
                for (const QWidget* field : area->findChildren<QWidget*>()) {
                    if (!qobject_cast<const QAbstractSpinBox*>(field) && !qobject_cast<const QComboBox*>(field)) continue;
                    bool in_table = false;
                    for (const QWidget* w = field->parentWidget(); w && w != area; w = w->parentWidget())
                        in_table = in_table || qobject_cast<const QAbstractItemView*>(w);
                    if (!in_table) widest = std::max(widest, field->minimumWidth());
                }
                if (widest < area->viewport()->width() / 2) {
                    EXPECT_FALSE(area->horizontalScrollBar()->isVisible())
                        << area->widget()->width() << " in " << area->viewport()->width();
                }
            }
            methods->setCurrentIndex(0);
        }
        // Schrenk's and the textbook lattice's pages.
        const std::pair<WingAnalysisGeometryEditor*, SpanLoadingTab*> first_pages[] = {
            {page->lifting_line->method_pages[0].first, page->lifting_line->schrenk},
            {page->vlm_methods->method_pages[0].first, page->vlm_methods->ginbon}};
        for (int g = 0; g < 2; ++g) {
            const auto& [editor, tab] = first_pages[g];
            page->tabs->setCurrentIndex(g);
            dock.resize(340, 700);
            halvane::testing::settle();
            EXPECT_GT(editor->preview->y(), editor->table->geometry().bottom());
            EXPECT_GT(tab->run_button->y(), tab->airframe_label->geometry().bottom());
            dock.resize(1280, 700);
            halvane::testing::settle();
            EXPECT_GT(editor->preview->x(), editor->table->geometry().right());
            EXPECT_EQ(tab->run_button->y(), tab->export_button->y());
        }
    }
}

TEST(AircraftAnalysisPanel, ProgressDialogNumbers) {
    EXPECT_EQ(AircraftAnalysisPanel::progress_percent(1, 8), 12);  // 12.5 to the even 12
    EXPECT_EQ(AircraftAnalysisPanel::progress_percent(3, 8), 38);  // 37.5 to 38
    EXPECT_EQ(AircraftAnalysisPanel::progress_percent(0, 0), 0);
    EXPECT_EQ(AircraftAnalysisPanel::progress_label(QStringLiteral("頭"), 2, 19, QStringLiteral("Tani")),
              QStringLiteral("頭\nTani") + QChar(0x3000) + QStringLiteral("(2/19)"));
}

// The hand-over cannot stop part-way: Escape, or the close button, on its
// progress dialog during a report leaves the dialog up over the page (they
// used to hide it, the page under it taking commands mid-hand-over).
TEST(AircraftAnalysisPanel, EscapeOrTheCloseButtonDuringAHandOverLeavesItsDialogUp) {
    using halvane::testing::PutAway;
    for (const PutAway way : {PutAway::Escape, PutAway::CloseButton}) {
        SCOPED_TRACE(halvane::testing::put_away_name(way));
        ScopedFactories fakes;
        AircraftAnalysisPanel page(nullptr, true);
        page.setAttribute(Qt::WA_DontShowOnScreen);
        page.show();
        std::optional<bool> up;
        // Served from the events a report lets through.
        QMetaObject::invokeMethod(
            &page,
            [&] {
                auto* dialog = page.findChild<QProgressDialog*>();
                ASSERT_NE(dialog, nullptr);
                dialog->show();
                ASSERT_TRUE(halvane::testing::ask_to_put_away(*dialog, way));
                up = dialog->isVisible();
            },
            Qt::QueuedConnection);
        const TargetPtr target = glider();
        page.apply_target(target, "glider");
        ASSERT_TRUE(up.has_value()) << "no report let the events through";
        EXPECT_TRUE(*up) << "the dialog was put away mid-hand-over";
        // The hand-over went on to its end, and its dialog went with it.
        EXPECT_EQ(fakes.structural->panels[0]->targets.back(), target);
        EXPECT_EQ(page.findChild<QProgressDialog*>(), nullptr);
    }
}

}  // namespace halvane::wing
