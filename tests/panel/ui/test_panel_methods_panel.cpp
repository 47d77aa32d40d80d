// The panel-methods container: its two tabs in order, the target handed to
// each tab with the host's progress and stop, the running worker with the
// SUSCAP tab first, the overlay callback handed to both tabs; and the
// container as the panel-methods group of the aerodynamic analysis page.
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <tuple>

#include "panel/ui/panel_methods_panel.h"
#include "panel/ui/panel_tab_fixtures.h"
#include "support/ui/event_wait.h"
#include "support/ui/field_texts.h"
#include "wing/ui/aircraft_analysis_panel.h"

namespace halvane::panel_ui {
namespace {

using tab_fixtures::View;
using tab_fixtures::wait_idle;

using Call = std::tuple<int, int, QString>;

bool targeted(const QLabel* airframe_label) { return airframe_label->text() != QStringLiteral("機体未選択"); }

TEST(PanelMethodsPanel, TabsAndTargetsWithProgress) {
    PanelMethodsPanel panel;
    ASSERT_EQ(panel.tabs->count(), 2);
    EXPECT_EQ(panel.panels()[0], panel.suscap);
    EXPECT_EQ(panel.panels()[1], panel.katz);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(panel.tabs->widget(i), panel.panels()[static_cast<size_t>(i)]);
    EXPECT_EQ(panel.tabs->tabText(0), QStringLiteral("パネル法（SUSCAP）"));
    EXPECT_EQ(panel.tabs->tabText(1), QStringLiteral("パネル法（Katz）"));
    EXPECT_EQ(panel.minimumWidth(), 1);
    EXPECT_EQ(panel.worker(), nullptr);

    View view;
    EXPECT_TRUE(panel.set_target(view.target()));
    EXPECT_TRUE(targeted(panel.suscap->airframe_label));
    EXPECT_TRUE(targeted(panel.katz->airframe_label));

    // A stop at the first report leaves the Katz tab on its previous target.
    std::vector<Call> calls;
    auto stop_at_first = [&](int done, int total, const QString& title) {
        calls.emplace_back(done, total, title);
        return false;
    };
    EXPECT_FALSE(panel.set_target(PanelTargetPtr{}, stop_at_first));
    EXPECT_EQ(calls, (std::vector<Call>{{1, 2, QStringLiteral("パネル法（SUSCAP）")}}));
    EXPECT_FALSE(targeted(panel.suscap->airframe_label));
    EXPECT_TRUE(targeted(panel.katz->airframe_label));

    calls.clear();
    auto go_on = [&](int done, int total, const QString& title) {
        calls.emplace_back(done, total, title);
        return true;
    };
    EXPECT_TRUE(panel.set_target(view.target(), go_on));
    EXPECT_EQ(calls, (std::vector<Call>{{1, 2, QStringLiteral("パネル法（SUSCAP）")},
                                        {2, 2, QStringLiteral("パネル法（Katz）")}}));
}

TEST(PanelMethodsPanel, WorkerOfEitherTabAndOverlayFanOut) {
    PanelMethodsPanel panel;
    View view;
    panel.set_target(view.target());

    int received = 0;
    panel.set_overlay_callback([&](const wing::OverlayPtr&) { ++received; });
    ASSERT_TRUE(panel.overlay_callback());
    for (const wing::OverlayCallback* own : {&panel.suscap->overlay_callback, &panel.katz->overlay_callback}) {
        ASSERT_TRUE(*own);
        (*own)(nullptr);
    }
    EXPECT_EQ(received, 2);
    panel.set_overlay_callback({});
    EXPECT_FALSE(panel.overlay_callback());
    EXPECT_FALSE(panel.suscap->overlay_callback);
    EXPECT_FALSE(panel.katz->overlay_callback);

    // Both tabs may calculate at once; the SUSCAP worker is reported first.
    panel.katz->run_analysis();
    ASSERT_TRUE(panel.katz->worker());
    EXPECT_EQ(panel.worker(), panel.katz->worker());
    panel.suscap->run_analysis();
    ASSERT_TRUE(panel.suscap->worker());
    EXPECT_EQ(panel.worker(), panel.suscap->worker());
    panel.suscap->cancel_analysis();
    panel.katz->cancel_analysis();
    ASSERT_TRUE(wait_idle(*panel.suscap));
    ASSERT_TRUE(wait_idle(*panel.katz));
    EXPECT_EQ(panel.worker(), nullptr);
}

// On a page as narrow as the dock's, each tab lays its preview under its
// conditions: the number boxes show their values whole (beside the preview
// they were squeezed to nothing); as wide as a window, the preview lies
// beside them again.
TEST(PanelMethodsPanel, OnANarrowPageThePreviewGoesUnderTheConditions) {
    QScrollArea page;
    page.setWidgetResizable(true);
    page.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* panel = new PanelMethodsPanel;
    page.setWidget(panel);
    page.resize(320, 700);
    page.show();
    ASSERT_TRUE(halvane::testing::window_exposed(&page));
    const std::pair<QWidget*, QWidget*> tabs[] = {{panel->suscap, panel->suscap->preview}, {panel->katz, panel->katz->preview}};
    for (const auto& [tab, preview] : tabs) {
        panel->tabs->setCurrentWidget(tab);
        page.resize(320, 700);
        halvane::testing::settle();
        const QWidget* field = tab->findChild<QDoubleSpinBox*>();
        ASSERT_TRUE(preview && field);
        EXPECT_GT(preview->mapTo(tab, QPoint(0, 0)).y(), field->mapTo(tab, QPoint(0, field->height())).y());
        EXPECT_EQ(halvane::testing::cut_spin_texts(tab).join("; ").toStdString(), "");
        page.resize(1200, 700);
        halvane::testing::settle();
        EXPECT_GT(preview->mapTo(tab, QPoint(0, 0)).x(), field->mapTo(tab, QPoint(field->width(), 0)).x());
    }
}

TEST(PanelMethodsPanel, GroupOfTheAnalysisPage) {
    // A stored airframe: its parts are those the modelling view shows.
    auto stored = std::make_shared<wing::AirframeTarget>(aircraft::glider_airframe());
    PanelMethodsPanel group;
    std::vector<Call> calls;
    EXPECT_TRUE(group.set_target(wing::TargetPtr(stored), [&](int done, int total, const QString& title) {
        calls.emplace_back(done, total, title);
        return true;
    }));
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(group.tab_count(), 2);
    ASSERT_TRUE(tab_fixtures::wait_preview(*group.katz));
    ASSERT_TRUE(group.katz->preview->katz_model());
    const katz::KatzModel& built = *group.katz->preview->katz_model();
    View view;  // the view's parts, its pilot among them
    const katz::KatzModel shown =
        katz::build_model(panel_method::panel_loft(view.parts, view.airframe, panel_method::default_loft()),
                          view.airframe, true, true, false, true, 4);
    EXPECT_EXACT(built.surface.corners, shown.surface.corners);
    EXPECT_EQ(built.wake->size(), shown.wake->size());
    EXPECT_EQ(group.publishing_panels(), (std::vector<wing::MethodPanel*>{group.suscap, group.katz}));
    // The page keeps the tabs' captions; the method's own window names the method.
    EXPECT_EQ(group.suscap->run_button->text(), QStringLiteral("現在の機体をパネル法解析"));
    EXPECT_EQ(group.katz->run_button->text(), QStringLiteral("現在の機体をKatzパネル法で解析"));
    group.use_window_captions();
    EXPECT_EQ(group.suscap->run_button->text(), QStringLiteral("SUSCAPパネル法解析を実行"));
    EXPECT_EQ(group.katz->run_button->text(), QStringLiteral("Katzパネル法解析を実行"));

    // A view's target: the tabs read the part meshes the view shows.
    int reads = 0;
    wing::ViewAccess access;
    access.airframe = [&] { return &view.airframe; };
    access.parts = [&]() -> const PartMeshMap* {
        ++reads;
        return &view.parts;
    };
    group.set_target(std::make_shared<wing::WidgetTarget>(&view, access));
    EXPECT_GE(reads, 2);
    ASSERT_TRUE(tab_fixtures::wait_preview(*group.katz));
    EXPECT_EXACT(group.katz->preview->katz_model()->surface.corners, shown.surface.corners);
    // A target with an airframe alone: its parts are built from it.
    struct Bare final : wing::AnalysisTarget {
        aircraft::AircraftSpec spec = aircraft::glider_airframe();
        const aircraft::AircraftSpec* airframe() const override { return &spec; }
    };
    group.set_target(std::make_shared<Bare>());
    ASSERT_TRUE(tab_fixtures::wait_preview(*group.katz));
    ASSERT_TRUE(group.katz->preview->katz_model());
    EXPECT_EXACT(group.katz->preview->katz_model()->surface.corners, shown.surface.corners);

    // Through the page's factory: an enabled tab; a new target clears the
    // tabs' results with the page's message.
    auto& factory = wing::analysis_host_factories().panel_methods;
    const wing::MethodGroupFactory before = factory;
    factory = [](QWidget* parent) -> wing::MethodGroup* { return new PanelMethodsPanel(parent); };
    wing::AircraftAnalysisPanel page;
    factory = before;
    auto* panels = dynamic_cast<PanelMethodsPanel*>(page.panel_method);
    ASSERT_TRUE(panels);
    EXPECT_TRUE(page.tabs->isTabEnabled(page.tabs->indexOf(page.panel_method_scroll)));
    panels->katz->result_text->setPlainText(QStringLiteral("結果"));
    page.set_target(stored, QStringLiteral("glider"));
    EXPECT_TRUE(targeted(panels->katz->airframe_label));
    EXPECT_EQ(panels->katz->result_text->toPlainText(), wing::target_changed_message(stored.get()));
    EXPECT_FALSE(panels->katz->export_button->isEnabled());
}

}  // namespace
}  // namespace halvane::panel_ui
