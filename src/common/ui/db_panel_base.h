// The frame of the database docks at the right edge of the main window:
//
// - LibraryPanelBase, the library panel of a store of named designs (the
//   propeller and aircraft stores): a header with the dock's pin and fold
//   buttons, the tab "ライブラリ" (the rows, a note field and the load, save,
//   overwrite, delete, export, import and VACUUM buttons) and the tab "諸元"
//   (a read-only description of the selected row). A concrete panel supplies
//   the texts, the cells and detail lines of a row, the target (the modelling
//   view), loading a row into it and saving its content.
// - CollapsibleDBDock, the dock that carries any DockPanel: while it is not
//   pinned it folds to a 22 px strip once the cursor has stayed away for a
//   while, and slides open again when the cursor rests on the strip.
//
// Every text is set in Japanese; the language manager translates shown
// widgets. Everything runs on the GUI thread.
#pragma once

#include <QAbstractItemView>
#include <QDockWidget>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "common/library_store.h"
#include "common/sqlite_db.h"
#include "common/ui/prompts.h"

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMainWindow;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTimer;
class QToolButton;
class QVariantAnimation;

namespace halvane {

// A byte count with one decimal and the unit B, KB, MB, GB or TB (steps of
// 1024): 1536 gives "1.5 KB", 1048575 gives "1024.0 KB".
QString human_bytes(double size);

// Asks "VACUUMの確認", compacts the file under the wait cursor through
// `vacuum` (which gives the file size before and after) and shows the sizes
// in "VACUUM完了"; a failure is shown in "VACUUMに失敗しました". Nothing when
// the user declined or the compaction failed.
std::optional<std::pair<uintmax_t, uintmax_t>> vacuum_database(QWidget* parent, Prompts& prompts,
                                                               const QString& filename,
                                                               const std::function<std::pair<uintmax_t, uintmax_t>()>& vacuum);

// Tells the user which stored values of the row `name` could not be used
// and were replaced by their defaults while it was loaded (nothing when there
// were none).
void warn_defaults_used(QWidget* parent, Prompts& prompts, const QString& name,
                        const std::vector<std::string>& problems);

// The lines a row's description opens its figures with when some of its
// stored values could not be used and the figures shown are their defaults:
// an empty line, "次の保存値は使えないため、既定値で表示しています:" and one
// line per value (none when there were none). What is stored is kept as it is.
QStringList defaults_shown_lines(const std::vector<std::string>& problems);

// A figure of a stored row in a list: `text`, or "—" (NO_NUMBER_TEXT, as the
// flight records' list shows a value it cannot read) when the figure rests
// on a stored value that could not be used, one of the fields `rests_on`
// among `defaulted` (what the row's reading kept at its default). A list has
// no room to say so; the default's figure would pass for the stored one.
QString stored_figure(const QString& text, const std::vector<std::string>& defaulted,
                      std::initializer_list<std::string_view> rests_on);

// A figure of a stored row in its description: `text`, followed by
// " (既定値)" when it rests on a stored value that could not be used (as
// stored_figure tells). The description names those values above its figures
// (defaults_shown_lines) and shows their defaults; the mark says which
// figures are the defaults', where they would pass for the stored ones.
QString described_figure(const QString& text, const std::vector<std::string>& defaulted,
                         std::initializer_list<std::string_view> rests_on);

// Why an airframe may not be saved under the built-in row `name`: the next
// start would put the row back to its preset without a word.
QString builtin_airframe_refusal(const QString& name);

// What the user is told of a store file that could not be opened or used:
// the store's own message for a damaged file or one of a newer program (it
// names the file and says what the user can do), else a sentence naming
// the file around the library's text: for a file another program holds
// locked, that it is in use (never that it could not be opened: the store
// may well be open here), else that it could not be opened. The file is
// never changed.
QString store_problem_text(const std::filesystem::path& file, const std::exception& error);
// Whether `error` says that another program holds the store's file locked
// (past SQLite's busy time-out): a passing state, not a fault of the file.
bool store_held_busy(const std::exception& error);
// Writes the message to the application log.
void log_store_problem(const QString& text);

// Opens a store through `open` (which returns it); when that fails the
// message store_problem_text gives is logged and appended to `problems`,
// and the result is null.
template <class Open>
auto open_store_or_note(const std::filesystem::path& file, Open open, QStringList& problems) -> decltype(open()) {
    try {
        return open();
    } catch (const std::exception& e) {
        problems << store_problem_text(file, e);
        log_store_problem(problems.back());
        return nullptr;
    }
}

// A list of stored records: the column titles, no row numbers, whole rows
// selected in `mode`, no editing, alternating row colours when asked; the
// first column stretches and the others fit their contents.
void setup_record_table(QTableWidget* table, const QStringList& columns,
                        QAbstractItemView::SelectionMode mode = QAbstractItemView::SingleSelection,
                        bool alternating = true);

class LibraryListColumns;

// The same list with its columns kept by LibraryListColumns
// (common/ui/table_columns.h) instead of every section as wide as the widest
// title: the stretched columns keep their own titles' width, the others fit
// their titles and cells, and a cut cell shows its text as a tooltip. The
// keeper returned (a child of the table) is to be fitted again after the
// header's modes change.
LibraryListColumns* setup_record_list(QTableWidget* table, const QStringList& columns,
                                      QAbstractItemView::SelectionMode mode = QAbstractItemView::SingleSelection,
                                      bool alternating = true);

// Every widget inside `widget`, and the widget itself, may be made as narrow
// as 1 px, so that a dock can be made as narrow as the user likes; but its
// number boxes and choices keep their whole text and the widgets that hold
// them the room for it (keep_fields_whole: a page narrower than a field
// scrolls sideways), and inside a scroll area a row too wide for its page
// lays its items one under another (stack_when_narrow).
void narrow_all(QWidget* widget);

// A panel that a CollapsibleDBDock carries: it offers the dock's pin (a
// checkable button: while it is on the dock stays open) and fold buttons.
// It also holds what its store actions share: the host's status line, the
// dialogs they ask with, failures reported, and the description of the
// selection.
class DockPanel : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;
    using StatusCallback = std::function<void(const QString&)>;

    QLabel* header = nullptr;
    QToolButton* pin_button = nullptr;
    QToolButton* collapse_button = nullptr;
    // Receives the short status messages; set by the host.
    StatusCallback status_callback;
    // The dialogs the actions ask with.
    Prompts* prompts = &Prompts::standard();
    // The description of the selection (made by _build_detail_tab).
    QPlainTextEdit* detail = nullptr;

protected:
    // The header row: the bold header line, the pin and the fold button with
    // their tooltips.
    QHBoxLayout* build_header_row(const QString& pin_hint, const QString& collapse_hint);
    // The page of `detail`: read only, monospaced, its description composed
    // again in the current language, the user's parts (names, notes) as typed.
    QWidget* _build_detail_tab();
    // Shows a description with marked user parts in the current language.
    void _set_detail(const QString& marked);
    void _notify(const QString& text);
    // Reports a failed action in a warning box and the log; a chosen `path`
    // (or its folder) that the error names stays as typed.
    void _report_failure(const QString& title, const std::exception& error, const QString& path = QString());
    // The hidden line on `page` that says, in red, why the store cannot be
    // used (shown in place of its list).
    static QLabel* problem_label(QWidget* page);
    // Asks where to write a copy of the store `file` (a dialog titled `title`
    // that offers `suggested`), writes it through `write`, then tells where it
    // went or why it failed.
    void export_store_copy(const QString& title, const QString& suggested, const QString& file,
                           const std::function<void(const std::string& path)>& write);

};

// The texts of a library panel; a concrete panel replaces what differs.
struct LibraryPanelTexts {
    QStringList columns{QStringLiteral("名称"), QStringLiteral("更新日時")};
    QString note_hint = QStringLiteral("保存時に一緒に記録されます");
    QString load_text = QStringLiteral("選択行をGUIへ読込");
    QString load_hint = QStringLiteral("選択した内容をモデリングビューに反映します");
    QString save_text = QStringLiteral("新規保存 (名前を付ける)");
    QString save_hint = QStringLiteral("いまの内容を、新しい名前でこのデータベースに追加します");
    QString overwrite_text = QStringLiteral("選択行に上書き保存");
    QString overwrite_hint = QStringLiteral("選択した行に、いまの内容を上書きします");
    QString save_title = QStringLiteral("データベースに保存");
};

class LibraryPanelBase : public DockPanel {
    Q_OBJECT

public:
    // Builds the widgets from the texts; calls no store operation and no hook.
    explicit LibraryPanelBase(const LibraryPanelTexts& texts = {}, QWidget* parent = nullptr);

    // The store whose rows are listed (not owned; the concrete panel sets it
    // and refreshes). Null while the store could not be opened: then the
    // list is empty, every store action is disabled and `problem` says why.
    LibraryStore* db = nullptr;
    // The message of a store that could not be opened, shown in place of the
    // list (hidden while there is none).
    QLabel* problem = nullptr;
    // Shows `text` in place of the list (empty: hides it); a save asked for
    // while there is no store is refused in a box that gives it too.
    void show_problem(const QString& text);
    // Called after the target was stored (saved or overwritten) or loaded
    // from the store: what it holds is then in the store.
    std::function<void()> stored_callback;
    // Asked before a row from the store replaces the target; false leaves
    // the target as it is (the host asks about unsaved edits). None: loads.
    std::function<bool()> replace_callback;
    const LibraryPanelTexts texts;
    QTabWidget* tabs = nullptr;
    // The rows: the name column takes the width the other columns leave
    // (never less than its title); a cut cell shows its text whole as a
    // tooltip.
    QTableWidget* table = nullptr;
    QLineEdit* note_edit = nullptr;
    QPushButton* btn_load = nullptr;
    QPushButton* btn_save_as = nullptr;
    QPushButton* btn_overwrite = nullptr;
    QPushButton* btn_delete = nullptr;
    QPushButton* btn_export = nullptr;
    QPushButton* btn_import = nullptr;
    QPushButton* btn_vacuum = nullptr;

    // Refills the header and the list from the store and selects the row of
    // `select_id`, else the first row. A row whose cells cannot be made is
    // listed under its name alone, the reason as its tooltip. When the row
    // selected before is selected again, a note the user typed for it and
    // has not stored stays in the note field; without `select_id` that row
    // stays selected. A note typed and not stored for a row of another
    // store (the panel listed that one before) is kept for it: when that
    // store is listed again without `select_id`, its row is selected with
    // the note in the field. A store whose file cannot be read (damaged or
    // replaced since it was opened) is listed empty, `problem` saying why;
    // the store is kept, and a later refresh lists it once it is sound.
    void refresh(std::optional<int64_t> select_id = std::nullopt);
    // Whether a note the user typed is not stored: in the note field, or
    // kept for a store listed before.
    bool holds_unstored_note() const;
    std::optional<int64_t> selected_row() const;
    // Loads the selected row into the target (no question asked); the row
    // loaded is the one selected afterwards.
    void load_selected();

    // The store actions behind the buttons. A save asked for from elsewhere
    // (a menu, the question at closing) while the store could not be opened
    // is refused in a box "保存できません" that says why. Save-as stores the
    // note the user typed; a note left as shown for the selected row stays
    // with that row, and the row written keeps its own (none when new).
    void save_as();
    void overwrite_selected();
    void delete_selected();
    void export_db();
    void import_db();
    void vacuum_db();

    // ---- hooks
    // One text per column: the base gives the name and characters 5 to 15 of
    // updated_at.
    virtual QStringList row_cells(const sqlite::Row& row) const;
    // The lines of the "諸元" tab: the base gives "#<id>  <name>". The
    // user's parts (names, notes) are marked with LanguageManager::user_part.
    virtual QStringList detail_lines(const sqlite::Row& row) const;
    virtual QString header_text(int64_t n) const;
    // What rows are loaded into and saved from (a modelling view); none in
    // the base, which can then neither load nor save.
    virtual QObject* current_target() const { return nullptr; }
    virtual void apply_row(const sqlite::Row& row) = 0;
    // Stores the target's content under the name with the note; the row's id.
    virtual int64_t save_current(const QString& name, const QString& note) = 0;
    // Why the target's content may not be saved under the name, or nothing:
    // asked before the user is asked to overwrite.
    virtual std::optional<QString> save_refusal(const QString& /*name*/) const { return std::nullopt; }
    // Asked first by a save: takes in what is typed in the target's editors
    // and not yet entered (the save button or a menu leaves it unentered),
    // so that the row stores it; a text a box there cannot read is given
    // instead, that box focused with the text as typed, for the save to tell
    // and store nothing. The base has no editors.
    virtual std::optional<QString> take_typed_numbers_in() { return std::nullopt; }
    virtual QString default_name() const { return QStringLiteral("無題"); }
    virtual QString export_default_name() const { return QStringLiteral("backup.db"); }

    // "updated_at" characters 5 to 15 ("05-06 07:08" of "2024-05-06 07:08:09").
    static QString short_time(const QString& stamp);

protected:
    // Opens a store of the panel through `open` (which returns it) and hands
    // the outcome to `take`: the store and an empty text, or null and what
    // store_problem_text says (logged and added to `problems`). A file that
    // another program holds locked at that moment is told as in use and
    // opened again at the panel's later refreshes and store actions while it
    // is the file listed (listed_file) and no store is listed, until it opens
    // (`take` then gets the store) or fails otherwise (`take` gets why; a
    // damaged file is refused for good, as at the opening).
    template <class Open, class Take>
    void open_library_store(const std::filesystem::path& file, Open open, Take take, QStringList& problems);
    // The file of the store the panel lists now; none in the base.
    virtual std::filesystem::path listed_file() const { return {}; }
    // While no store is listed, opens the listed file again if its opening
    // met a lock. The panel's first listing, right after the opening, does
    // not wait for the lock once more.
    void _open_held_store();

    // Buttons, note field and detail text of the selection.
    virtual void _on_selection();
    // Tells the host that the target and the store agree.
    void _stored();
    // refresh, a store that cannot be read raised to the caller with the
    // list as it was (for a write that was made, to tell it as made).
    void _relist(std::optional<int64_t> select_id);

private:
    // Another row selected by the user: while the note field holds a note
    // typed for the row shown before and not stored, asks first; on No that
    // row is selected again with the note.
    void _selection_changed();
    // The stored name of the row the list shows as `name`: a name the
    // program gave a row (a built-in row's) is listed in the language on
    // screen, and typed so it is that row's, as it is in the program's own
    // words. Any other name is the user's, as typed.
    QString _stored_name_shown_as(const QString& name) const;
    // Tells the user why the content may not be saved under the name
    // (save_refusal), if it may not; true then.
    bool _refused(const QString& name);
    // take_typed_numbers_in, its refusal told in a box "入力した数値を読めません";
    // false then.
    bool _typed_numbers_taken_in();
    // _relist(select_id) after a write that was made; a list that cannot be
    // read back is reported under `title` ("…しましたが、一覧を更新できませんでした"),
    // false then.
    bool _refreshed_after_write(const QString& title, std::optional<int64_t> select_id);
    // _on_selection; a row that cannot be read has its reason in the detail
    // text instead of a description.
    void _show_selection();
    QWidget* _build_library_tab();
    void _drop_minimum_widths();
    void _fit_table_height();

    // Sizes the list's columns and shows cut cells whole as tooltips.
    LibraryListColumns* _columns = nullptr;
    // What show_problem was last given, as written (the label shows it in
    // the current language).
    QString _problem_text;

    // The note field's text to store: the stored note itself while the
    // field still shows it (a note the program seeded stays in its own
    // words, which follow the language), else what the user typed, trimmed.
    QString _note_to_store() const;

    // The store listed by the last refresh, the row whose note was copied
    // into the note field, that note as stored and as shown (a note the
    // program seeded is shown in the current language): a text that differs
    // from the shown one was typed by the user and is not yet stored.
    const LibraryStore* _listed = nullptr;
    std::optional<int64_t> _shown_row;
    QString _stored_note;
    QString _shown_note;
    // The notes typed and not stored for a row of a store listed before,
    // by store: the row and the note as typed.
    std::map<const LibraryStore*, std::pair<int64_t, QString>> _kept_notes;
    // The files whose opening met a lock: the opening to try again (true
    // once it is settled: opened, or refused for another reason), and
    // whether the panel's first listing after the opening has passed.
    struct HeldStore {
        std::function<bool()> open_again;
        bool tried = false;
    };
    std::map<std::filesystem::path, HeldStore> _held;
};

template <class Open, class Take>
void LibraryPanelBase::open_library_store(const std::filesystem::path& file, Open open, Take take,
                                          QStringList& problems) {
    try {
        take(open(), QString());
        return;
    } catch (const std::exception& e) {
        problems << store_problem_text(file, e);
        log_store_problem(problems.back());
        take(nullptr, problems.back());
        if (!store_held_busy(e)) return;
    }
    _held.insert_or_assign(file, HeldStore{[file, open, take] {
        try {
            take(open(), QString());
        } catch (const std::exception& e) {
            if (store_held_busy(e)) return false;
            const QString text = store_problem_text(file, e);
            log_store_problem(text);
            take(nullptr, text);
        }
        return true;
    }});
}

class EdgeStrip;

class CollapsibleDBDock : public QDockWidget {
    Q_OBJECT

public:
    static constexpr int COLLAPSED_W = 22;
    static constexpr int DEFAULT_W = 340;
    static constexpr int MIN_OPEN_W = 120;
    static constexpr int SNAP_W = 150;
    static constexpr int HOLD_MS = 700;
    static constexpr int WATCH_MS = 220;
    static constexpr int ANIMATION_MS = 170;
    static constexpr int SETTLE_MS = 350;
    static constexpr int CURSOR_MARGIN = 8;
    // A fold at this width or wider remembers it as the width to reopen to.
    static constexpr int REMEMBER_W = 200;

    // The strip shows `strip_title`, or `title` when that is empty. The panel
    // is re-parented into the dock.
    CollapsibleDBDock(const QString& title, DockPanel* panel, const QString& strip_title = {},
                      QWidget* parent = nullptr);

    DockPanel* panel = nullptr;
    EdgeStrip* strip = nullptr;
    bool collapsed = false;
    int expanded_w = DEFAULT_W;

    // Where the cursor, the keyboard focus and an open modal dialog are;
    // the application's own unless a test replaces them.
    std::function<QPoint()> cursor_position;
    std::function<QWidget*()> focus_widget;
    std::function<QWidget*()> modal_widget;

    bool pinned() const;
    // Opens the dock; with `pin` also pins it.
    void expand(bool pin = false);
    // Folds the dock to the strip (a pinned dock too; the pin stays).
    void collapse();
    void toggle_collapsed();
    // Shown again, an open dock asks the window for the width it was hidden
    // with.
    void setVisible(bool visible) override;

    // ---- the dock's own state (read by the tests of its behaviour)
    bool expanding() const { return _expanding; }
    int away_ms() const { return _away_ms; }
    bool watching() const;
    QTimer* watch_timer() const { return _watch; }
    QVariantAnimation* animation() const { return _anim; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    friend struct CollapsibleDBDockTestAccess;

    void _check_cursor();
    void _finish_expanding();
    bool _cursor_inside() const;
    bool _focus_inside() const;
    QMainWindow* _main_window() const;
    QWidget* _make_empty_title_bar();
    void _animate_to(int target);
    void _apply_width(int w);
    void _resize_dock(int w);
    void _on_anim_finished();
    void _start_watch();
    void _on_pin_toggled(bool on);

    QWidget* container = nullptr;
    QPointer<QWidget> _title_bar;
    QVariantAnimation* _anim = nullptr;
    QTimer* _watch = nullptr;
    int _away_ms = 0;
    bool _first_show = true;
    bool _expanding = false;
    // The open width the dock had when it was last hidden.
    int _left_w = DEFAULT_W;
};

// The thin strip of a folded dock: a vertical label; entering it opens the
// dock, a press opens and pins it.
class EdgeStrip : public QWidget {
    Q_OBJECT

public:
    static constexpr int WIDTH = 22;

    EdgeStrip(CollapsibleDBDock* dock, const QString& title);

    CollapsibleDBDock* dock = nullptr;
    QString title;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace halvane
