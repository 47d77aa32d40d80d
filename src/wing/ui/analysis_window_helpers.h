// Helpers that every window hosting analysis panels uses: clearing a panel's
// results when the analysed airframe changes, the target-changed message,
// wrapping a tall page in a scroll area, saving a panel's summary and table
// as one analysis CSV file, and taking a panel's conditions group out for a
// common row of conditions.
//
// A hosted panel tells the host its result members through AnalysisPanel
// (every member optional): the result text view, the numeric table, its
// plots, its stored results and its CSV button. Its conditions group is a
// QGroupBox titled "解析条件" (or "設計条件") placed directly in the panel's
// top-level layout.
//
// All of these run on the GUI thread.
#pragma once

#include <QString>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QTableWidget;
class QWidget;

namespace halvane::wing {

class AnalysisTarget;

// A plot that can be emptied of its result (the panels' result plots); the
// shared line-plot widget is emptied through set_series instead.
class ResultPlot {
public:
    virtual ~ResultPlot() = default;
    virtual void clear_result() = 0;
};

// A stored result of a panel: a widget that shows it (a text view receives
// the message; another widget is left alone), or a record that `drop` forgets.
struct ResultMember {
    QWidget* view = nullptr;
    std::function<void()> drop;
};

// The result members of a panel, each null or empty when the panel has none.
struct AnalysisPanelMembers {
    QWidget* result_text = nullptr;  // a QPlainTextEdit or QTextEdit
    QTableWidget* table = nullptr;
    std::vector<QWidget*> plots;     // in clearing order
    std::vector<ResultMember> results;
    QAbstractButton* export_button = nullptr;
};

class AnalysisPanel {
public:
    virtual ~AnalysisPanel() = default;
    virtual AnalysisPanelMembers analysis_members() = 0;
};

// Shows `message` (Japanese, the user's parts marked with
// LanguageManager::user_part) in the result text where it held a text,
// composed in the language on show and again after a change of language
// until the next result, empties the
// table (columns and headers stay), clears every plot (a ResultPlot through
// clear_result, else a PlotWidget through set_series with no series; a plot
// reachable twice is cleared twice), forgets stored results (a text view
// among them that held a text shows the message) and disables the CSV
// button. A view that was empty stays empty: before any calculation there
// is nothing to calculate again.
void clear_analysis_results(AnalysisPanel& panel, const QString& message);

// "解析する機体が「<label>」に変わりました。もう一度計算してください。", or
// without a label (or target, or airframe) "解析する機体が変わりました。もう一度計算してください。":
// marked, the label as the user's part (for clear_analysis_results), and
// composed in the language on show, the label as typed.
QString target_changed_marked(const AnalysisTarget* target);
QString target_changed_message(const AnalysisTarget* target);

// How wide a page's scroll area may be made.
enum class PageWidth {
    Shrinks,  // never asks for more than 1 x 1 pixels (a dock); scrolls
              // sideways where the page is wider than its view
    Kept,     // never narrower than the page's top row (a detailed window: a
              // narrower one cut the wing table's preview at its edge)
};
// A new frameless scroll area holding `page`, resizing it to its width,
// scrolling vertically (and, shrinking, sideways where it must).
QScrollArea* scroll_page(QWidget* page, PageWidth width = PageWidth::Shrinks);

// The airframe line of an analysis page: "機体未選択" in bold until there is
// a target, wrapping between words where the page is narrower than the line.
QLabel* airframe_line_label(QWidget* parent = nullptr);
// Writes the airframe line on `label` in the language on show, and again
// after every change of language: "機体未選択" while `line` is empty (no
// airframe), else `lead` (a fixed text such as the kind) and `line`, which
// opens with the airframe's name `name` as the user typed it (shown so in
// both languages; an empty name: the whole line is fixed text).
void show_airframe_line(QLabel* label, const std::string& line = {}, const std::string& name = {},
                        const std::string& lead = {});

// The row under an analysis window's conditions, made into the given
// pointers: the airframe line ("機体未選択" in bold until there is a target,
// taking the room left), the run button, "停止" and the export button, the
// last two disabled.
QHBoxLayout* analysis_run_row(const QString& run_text, const QString& export_text, QLabel*& airframe,
                              QPushButton*& run, QPushButton*& cancel, QPushButton*& export_button);

// The first direct item of the panel's top-level layout that is a group box
// whose title contains one of `titles`, taken out of the layout (the box
// stays a child of the panel until the caller places it, and the panel's
// typed_numbers_refusal weighs its boxes wherever it goes); null when none is.
QGroupBox* take_conditions_group(QWidget* panel, const QStringList& titles = {"解析条件", "設計条件"});

// Writes the analysis CSV file: UTF-8 with a byte-order mark, CR LF rows, the
// title, one row per summary line, an empty row, the table's column headers
// and its cells as the table shows them. Through the saving helper: a failure
// leaves any earlier file as it was and throws the error naming the path and
// the reason.
void write_analysis_csv(const std::filesystem::path& path, const QTableWidget& table, const QString& summary,
                        const QString& title);

// Asks for a file (caption, proposed name, filter); an empty text when the
// user cancels. The default asks with the application's save dialog
// (common/ui/file_dialogs.h), which gives a name typed without a suffix the
// file type's one before it asks about replacing a file.
using SavePathChooser = std::function<QString(QWidget* parent, const QString& caption, const QString& proposed,
                                              const QString& filter)>;
QString ask_save_path(QWidget* parent, const QString& caption, const QString& proposed, const QString& filter);

// Asks for the file ("<title>をCSV保存", "CSV (*.csv)") and writes it under
// exactly the chosen name; the path written, or nothing when the user
// cancelled. Failures of the writing pass through.
std::optional<QString> export_analysis_csv(QWidget* parent, const QTableWidget& table, const QString& summary,
                                           const QString& default_name, const QString& title,
                                           const SavePathChooser& choose = ask_save_path);

}  // namespace halvane::wing
