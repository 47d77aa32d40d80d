#include "wing/ui/analysis_window_helpers.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTableWidget>
#include <QTextDocument>
#include <QTextEdit>

#include "common/csv.h"
#include "common/ui/file_dialogs.h"
#include "common/ui/language_manager.h"
#include "common/ui/plot_widget.h"
#include "common/ui/qt_tr.h"
#include "common/ui/spin_boxes.h"
#include "common/ui/text_room.h"
#include "wing/ui/analysis_target.h"

namespace halvane::wing {

namespace {

// Puts the message into a plain or rich text view that holds a text (a
// result or an earlier note), composed in the language on show and again
// after a change of language until the next result; an empty view stays
// empty, since there is nothing to calculate again. False for another widget.
bool show_text(QWidget* widget, const QString& message) {
    if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
        if (!plain->document()->isEmpty()) LanguageManager::write_composed(plain, message);
        return true;
    }
    if (auto* rich = qobject_cast<QTextEdit*>(widget)) {
        if (!rich->document()->isEmpty()) LanguageManager::write_composed(rich, message);
        return true;
    }
    return false;
}

std::string utf8(const QString& text) { return text.toStdString(); }

}  // namespace

void clear_analysis_results(AnalysisPanel& panel, const QString& message) {
    AnalysisPanelMembers members = panel.analysis_members();
    if (members.result_text) show_text(members.result_text, message);
    if (members.table) members.table->setRowCount(0);
    for (QWidget* plot : members.plots) {
        if (!plot) continue;
        if (auto* result_plot = dynamic_cast<ResultPlot*>(plot)) {
            result_plot->clear_result();
        } else if (auto* line_plot = qobject_cast<PlotWidget*>(plot)) {
            line_plot->set_series({});
        }
    }
    for (ResultMember& result : members.results) {
        if (result.view) {
            show_text(result.view, message);
        } else if (result.drop) {
            result.drop();
        }
    }
    if (members.export_button) members.export_button->setEnabled(false);
}

QString target_changed_marked(const AnalysisTarget* target) {
    const aircraft::AircraftSpec* airframe = target ? target->airframe() : nullptr;
    if (airframe && !airframe->label.empty()) {
        return QStringLiteral("解析する機体が「%1」に変わりました。もう一度計算してください。")
            .arg(LanguageManager::user_part(QString::fromStdString(airframe->label)));
    }
    return QStringLiteral("解析する機体が変わりました。もう一度計算してください。");
}

QString target_changed_message(const AnalysisTarget* target) {
    return LanguageManager::compose(target_changed_marked(target));
}

QScrollArea* scroll_page(QWidget* page, PageWidth width) {
    auto* area = new QScrollArea();
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    // A dock's page scrolls sideways only where it is narrower than a field.
    area->setHorizontalScrollBarPolicy(width == PageWidth::Kept ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setWidget(page);
    area->setMinimumSize(1, 1);
    if (width == PageWidth::Kept) keep_scrolled_width(area);
    return area;
}

QLabel* airframe_line_label(QWidget* parent) {
    auto* label = new QLabel(QStringLiteral("機体未選択"), parent);
    label->setStyleSheet(QStringLiteral("font-weight:bold; color:#1d3a63;"));
    label->setWordWrap(true);
    return label;
}

void show_airframe_line(QLabel* label, const std::string& line, const std::string& name, const std::string& lead) {
    if (!label) return;
    if (line.empty()) {
        LanguageManager::show_composed(label, QStringLiteral("機体未選択"));
        return;
    }
    QString marked = QString::fromStdString(lead);
    if (!name.empty() && line.starts_with(name)) {
        marked += LanguageManager::user_part(QString::fromStdString(name)) +
                  QString::fromStdString(line.substr(name.size()));
    } else {
        marked += QString::fromStdString(line);
    }
    LanguageManager::show_composed(label, marked);
}

QHBoxLayout* analysis_run_row(const QString& run_text, const QString& export_text, QLabel*& airframe,
                              QPushButton*& run, QPushButton*& cancel, QPushButton*& export_button) {
    auto* row = new QHBoxLayout;
    airframe = airframe_line_label();
    run = new QPushButton(run_text);
    cancel = new QPushButton(QStringLiteral("停止"));
    cancel->setEnabled(false);
    export_button = new QPushButton(export_text);
    export_button->setEnabled(false);
    row->addWidget(airframe, 1);
    row->addWidget(run);
    row->addWidget(cancel);
    row->addWidget(export_button);
    return row;
}

QGroupBox* take_conditions_group(QWidget* panel, const QStringList& titles) {
    QLayout* layout = panel ? panel->layout() : nullptr;
    if (!layout) return nullptr;
    const int count = layout->count();
    for (int i = 0; i < count; ++i) {
        auto* box = qobject_cast<QGroupBox*>(layout->itemAt(i)->widget());
        if (!box) continue;
        for (const QString& title : titles) {
            if (!box->title().contains(title)) continue;
            delete layout->takeAt(i);
            // Wherever the host lays it, a run of the panel still refuses a
            // number its boxes cannot read.
            keep_boxes_of_group(panel, box);
            return box;
        }
    }
    return nullptr;
}

void write_analysis_csv(const std::filesystem::path& path, const QTableWidget& table, const QString& summary,
                        const QString& title) {
    CsvWriter writer(path);
    writer.write_record({utf8(title)});
    QStringList lines = summary.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    for (const QString& line : lines) writer.write_record({utf8(line)});
    writer.write_record({});
    const int columns = table.columnCount();
    std::vector<std::string> fields;
    for (int c = 0; c < columns; ++c) {
        const QTableWidgetItem* header = table.horizontalHeaderItem(c);
        fields.push_back(header ? utf8(header->text()) : std::string());
    }
    writer.write_record(fields);
    for (int r = 0; r < table.rowCount(); ++r) {
        fields.clear();
        for (int c = 0; c < columns; ++c) {
            const QTableWidgetItem* item = table.item(r, c);
            fields.push_back(item ? utf8(item->text()) : std::string());
        }
        writer.write_record(fields);
    }
    writer.close();
}

QString ask_save_path(QWidget* parent, const QString& caption, const QString& proposed, const QString& filter) {
    // The application's save dialog: a name typed without a suffix takes the
    // file type's one before the dialog asks about replacing a file, so the
    // question is asked of the file that is written.
    return ask_save_file_name(parent, caption, proposed, filter);
}

std::optional<QString> export_analysis_csv(QWidget* parent, const QTableWidget& table, const QString& summary,
                                           const QString& default_name, const QString& title,
                                           const SavePathChooser& choose) {
    const QString path = choose(parent, title + QStringLiteral("をCSV保存"), default_name, QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty()) return std::nullopt;
    write_analysis_csv(std::filesystem::path(path.toStdString()), table, summary, title);
    return path;
}

}  // namespace halvane::wing
