// The helpers of the windows that host analysis panels: clearing results,
// the target-changed message, the scroll page, the conditions group and the
// analysis CSV file.
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/ui/plot_widget.h"
#include "support/test_support.h"
#include "support/ui/modal_answers.h"
#include "wing/ui/analysis_target.h"
#include "wing/ui/analysis_window_helpers.h"

namespace halvane::wing {
namespace {

using halvane::testing::read_file;
using halvane::testing::TempDir;

// A line-plot widget that can also be cleared as a result plot.
class BothPlot : public PlotWidget, public ResultPlot {
public:
    int results_cleared = 0;
    void clear_result() override { ++results_cleared; }
};

class FakePanel : public QWidget, public AnalysisPanel {
public:
    AnalysisPanelMembers members;
    AnalysisPanelMembers analysis_members() override { return members; }
};

TEST(AnalysisWindowHelpers, TargetChangedMessage) {
    const QString generic = QStringLiteral("解析する機体が変わりました。もう一度計算してください。");
    EXPECT_EQ(target_changed_message(nullptr), generic);
    aircraft::AircraftSpec unnamed = aircraft::glider_airframe();
    unnamed.label.clear();
    AirframeTarget blank(unnamed);
    EXPECT_EQ(target_changed_message(&blank), generic);
    WidgetTarget gone(nullptr, [] { return nullptr; });
    EXPECT_EQ(target_changed_message(&gone), generic);
    aircraft::AircraftSpec named = aircraft::glider_airframe();
    named.label = "試作機";
    AirframeTarget target(named);
    EXPECT_EQ(target_changed_message(&target), QStringLiteral("解析する機体が「試作機」に変わりました。もう一度計算してください。"));
}

TEST(AnalysisWindowHelpers, ClearingResultsTouchesOnlyTheMembersThere) {
    FakePanel empty;
    clear_analysis_results(empty, "x");  // nothing to clear, nothing fails

    FakePanel panel;
    auto* text = new QPlainTextEdit(&panel);
    auto* table = new QTableWidget(3, 2, &panel);
    table->setHorizontalHeaderLabels({"a", "b"});
    auto* line_plot = new PlotWidget("x", "y", &panel);
    line_plot->set_series({{"s", {0.0, 1.0}, {1.0, 2.0}, std::nullopt}});
    auto* both = new BothPlot();
    both->setParent(&panel);
    both->set_series({{"s", {0.0, 1.0}, {1.0, 2.0}, std::nullopt}});
    auto* result_view = new QPlainTextEdit(&panel);
    text->setPlainText("CL = 0.8");
    result_view->setPlainText("CDi = 0.01");
    auto* never_run = new QPlainTextEdit(&panel);
    auto* button_result = new QPushButton("keep", &panel);
    auto* export_button = new QPushButton("CSV", &panel);
    bool dropped = false;
    panel.members.result_text = text;
    panel.members.table = table;
    panel.members.plots = {line_plot, nullptr, both, both};
    panel.members.results = {
        {nullptr, [&] { dropped = true; }}, {result_view, {}}, {never_run, {}}, {button_result, {}}};
    panel.members.export_button = export_button;

    clear_analysis_results(panel, "変わりました");
    EXPECT_EQ(text->toPlainText(), "変わりました");
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_EQ(table->columnCount(), 2);
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), "b");
    EXPECT_TRUE(line_plot->series.empty());
    EXPECT_EQ(both->results_cleared, 2);  // through clear_result only, each time it is listed
    EXPECT_FALSE(both->series.empty());
    EXPECT_TRUE(dropped);
    EXPECT_EQ(result_view->toPlainText(), "変わりました");
    // Nothing was calculated there: no note to calculate again.
    EXPECT_TRUE(never_run->toPlainText().isEmpty());
    EXPECT_EQ(button_result->text(), "keep");
    EXPECT_FALSE(export_button->isEnabled());
}

TEST(AnalysisWindowHelpers, ConditionsGroupIsTakenFromTheTopLevelLayoutOnly) {
    QWidget panel;
    auto* layout = new QVBoxLayout(&panel);
    auto* other = new QGroupBox("結果", &panel);
    auto* first = new QGroupBox("解析条件 (詳細)", &panel);
    auto* second = new QGroupBox("設計条件", &panel);
    layout->addWidget(other);
    layout->addWidget(first);
    layout->addWidget(second);
    EXPECT_EQ(take_conditions_group(&panel), first);
    EXPECT_EQ(first->parentWidget(), &panel);
    EXPECT_EQ(layout->count(), 2);
    EXPECT_EQ(take_conditions_group(&panel), second);
    EXPECT_EQ(take_conditions_group(&panel), nullptr);

    QWidget nested;
    auto* outer = new QVBoxLayout(&nested);
    auto* inner = new QVBoxLayout();
    inner->addWidget(new QGroupBox("解析条件", &nested));
    outer->addLayout(inner);
    EXPECT_EQ(take_conditions_group(&nested), nullptr);
    QWidget bare;
    EXPECT_EQ(take_conditions_group(&bare), nullptr);
}

TEST(AnalysisWindowHelpers, ScrollPageNeverWidensOrHeightensTheWindow) {
    auto* page = new QWidget();
    page->setMinimumSize(800, 2000);
    std::unique_ptr<QScrollArea> area(scroll_page(page));
    EXPECT_EQ(area->widget(), page);
    EXPECT_TRUE(area->widgetResizable());
    EXPECT_EQ(area->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(area->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(area->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(area->minimumSize(), QSize(1, 1));
}

TEST(AnalysisWindowHelpers, AnalysisCsvLayoutAndItsFailures) {
    TempDir dir;
    QTableWidget table(2, 3);
    table.setHorizontalHeaderItem(0, new QTableWidgetItem("y, m"));
    table.setHorizontalHeaderItem(2, new QTableWidgetItem("cl"));
    table.setItem(0, 0, new QTableWidgetItem("1.5"));
    table.setItem(0, 2, new QTableWidgetItem("say \"hi\""));
    table.setItem(1, 1, new QTableWidgetItem("two\nlines"));

    // Cancelling writes nothing.
    auto cancel = [](QWidget*, const QString&, const QString&, const QString&) { return QString(); };
    EXPECT_FALSE(export_analysis_csv(nullptr, table, "s", "vlm.csv", "VLM", cancel));

    const std::filesystem::path path = dir / "result";  // no suffix: kept as chosen
    QString caption;
    auto choose = [&](QWidget*, const QString& c, const QString&, const QString&) {
        caption = c;
        return QString::fromStdString(path.string());
    };
    const std::optional<QString> written =
        export_analysis_csv(nullptr, table, "CL 0.5\r\n\nCDi 0.01\n", "vlm.csv", "VLM", choose);
    ASSERT_TRUE(written);
    EXPECT_EQ(caption, "VLMをCSV保存");
    EXPECT_EQ(read_file(path), "\xEF\xBB\xBFVLM\r\nCL 0.5\r\n\"\"\r\nCDi 0.01\r\n\r\n"
                               "\"y, m\",,cl\r\n1.5,,\"say \"\"hi\"\"\"\r\n,\"two\nlines\",\r\n");

    QTableWidget no_columns(2, 0);
    write_analysis_csv(path, no_columns, "", "T");
    EXPECT_EQ(read_file(path), "\xEF\xBB\xBFT\r\n\r\n\r\n\r\n\r\n");

    const std::string message = halvane::testing::error_message(
        [&] { write_analysis_csv(dir / "missing" / "a.csv", table, "", "T"); });
    EXPECT_NE(message.find("missing"), std::string::npos) << message;
}

// The windows that add ".csv" to a name typed without it (the span-loading
// tabs) ask through this dialog: typing "loads" where loads.csv exists asks
// before that file is replaced, and the path given back is loads.csv.
TEST(AnalysisWindowHelpers, TheSaveDialogAsksAboutTheFileThatIsWritten) {
    TempDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    std::ofstream((dir / "loads.csv").string()) << "kept";
    const testing::TypedSave typed = testing::type_into_save_dialog(
        folder, "loads", [] { return ask_save_path(nullptr, "CSV保存", QString(), "CSV (*.csv)"); });
    EXPECT_TRUE(typed.asked_to_replace);
    EXPECT_EQ(QFileInfo(typed.path).fileName().toStdString(), "loads.csv");
    EXPECT_EQ(read_file(dir / "loads.csv"), "kept");
}

}  // namespace
}  // namespace halvane::wing
