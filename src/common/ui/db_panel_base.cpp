#include "common/ui/db_panel_base.h"

#include <sqlite3.h>

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QSet>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

#include "common/data_location.h"
#include "common/error_message.h"
#include "common/number_text.h"
#include "common/stored_defaults.h"
#include "common/text.h"
#include "common/ui/grid_keys.h"
#include "common/ui/language_manager.h"
#include "common/ui/logging.h"
#include "common/ui/progress_job.h"
#include "common/ui/spin_boxes.h"
#include "common/ui/table_columns.h"
#include "common/ui/text_room.h"
#include "common/ui/qt_tr.h"

namespace halvane {

namespace {

const QString NOTE_DROP_QUESTION =
    QStringLiteral("入力したメモは保存されていません。メモを破棄して別の行を選びますか?");
const QString DB_FILTER = QStringLiteral("SQLite データベース (*.db);;すべてのファイル (*)");

QString q(const std::string& text) { return QString::fromStdString(text); }

QString trimmed(const QString& text) { return q(strip(text.toStdString())); }

// The names of a list in corner brackets, at most `shown`, with the rest
// counted.
QString bracketed_names(const std::vector<std::string>& names, size_t shown) {
    QString out;
    for (size_t i = 0; i < names.size() && i < shown; ++i) {
        if (i > 0) out += QStringLiteral("、");
        out += QStringLiteral("「") + LanguageManager::user_part(q(names[i])) + QStringLiteral("」");
    }
    if (names.size() > shown) out += QStringLiteral(" ほか %1 件").arg(names.size() - shown);
    return out;
}

// A stored name or note as the panel shows it: one the program stored (a
// seeded note, a default label) in the current language, the user's as typed.
QString as_shown(const QString& stored) {
    return is_stored_default_text(stored.toStdString()) ? halvane::tr(stored) : stored;
}

}  // namespace

QString store_problem_text(const std::filesystem::path& file, const std::exception& error) {
    if (dynamic_cast<const sqlite::StoreDamaged*>(&error) != nullptr ||
        dynamic_cast<const sqlite::SchemaTooNew*>(&error) != nullptr) {
        return QString::fromUtf8(error.what());
    }
    // A file another program holds locked is neither missing nor damaged:
    // said as busy, whether the store was open already or not.
    if (store_held_busy(error)) {
        return QStringLiteral("データベースのファイル ") + QString::fromStdString(file.string()) +
               QStringLiteral(" は、ほかのプログラムがロックしていて使用中です。ファイルとデータはそのままです。") +
               QString::fromUtf8(error.what());
    }
    return QStringLiteral("データベースのファイル ") + QString::fromStdString(file.string()) +
           QStringLiteral(" を開けませんでした。ファイルには手を加えていません。") + QString::fromStdString(error_message(error));
}

bool store_held_busy(const std::exception& error) {
    const auto* db_error = dynamic_cast<const sqlite::DatabaseError*>(&error);
    return db_error != nullptr && (db_error->code() == SQLITE_BUSY || db_error->code() == SQLITE_LOCKED);
}

void log_store_problem(const QString& text) { qCWarning(lc_app).noquote() << text; }

QString human_bytes(double size) {
    double value = size;
    for (const char* unit : {"B", "KB", "MB", "GB"}) {
        if (value < 1024.0) return QString::fromStdString(cformat("%.1f %s", value, unit));
        value /= 1024.0;
    }
    return QString::fromStdString(cformat("%.1f TB", value));
}

std::optional<std::pair<uintmax_t, uintmax_t>> vacuum_database(QWidget* parent, Prompts& prompts,
                                                               const QString& filename,
                                                               const std::function<std::pair<uintmax_t, uintmax_t>()>& vacuum) {
    if (!prompts.ask_yes_no(parent, QStringLiteral("VACUUMの確認"),
                            LanguageManager::user_part(filename) + QStringLiteral(" の空き領域を回収して圧縮しますか?\n処理中はこのデータベースへの"
                                                      "書き込みを行えません。"))) {
        return std::nullopt;
    }
    // Seconds on a store of some hundred megabytes: off the GUI thread.
    std::pair<uintmax_t, uintmax_t> sizes;
    try {
        run_store_job(parent, QStringLiteral("VACUUM"), QStringLiteral("データベースファイルを圧縮しています…"),
                      [&] { sizes = vacuum(); });
    } catch (const std::exception& e) {
        prompts.warn(parent, QStringLiteral("VACUUMに失敗しました"),
                     LanguageManager::with_user_path(QString::fromStdString(error_message(e)), filename));
        return std::nullopt;
    }
    prompts.inform(parent, QStringLiteral("VACUUM完了"),
                   LanguageManager::user_part(filename) + QStringLiteral(": ") + human_bytes(static_cast<double>(sizes.first)) +
                       QStringLiteral(" → ") + human_bytes(static_cast<double>(sizes.second)));
    return sizes;
}

namespace {

// setup_record_table without the room kept for the titles.
void frame_record_table(QTableWidget* table, const QStringList& columns, QAbstractItemView::SelectionMode mode,
                        bool alternating) {
    table->setColumnCount(static_cast<int>(columns.size()));
    table->setHorizontalHeaderLabels(columns);
    table->verticalHeader()->setVisible(false);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(mode);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(alternating);
    // A list narrower than its columns scrolls sideways by the pixel: by
    // whole columns, the end of a name wider than the list is never in view.
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < columns.size(); ++c) table->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    take_grid_keys(table);
}

}  // namespace

void setup_record_table(QTableWidget* table, const QStringList& columns, QAbstractItemView::SelectionMode mode,
                        bool alternating) {
    frame_record_table(table, columns, mode, alternating);
    keep_header_titles_whole(table->horizontalHeader());
}

LibraryListColumns* setup_record_list(QTableWidget* table, const QStringList& columns,
                                      QAbstractItemView::SelectionMode mode, bool alternating) {
    frame_record_table(table, columns, mode, alternating);
    return new LibraryListColumns(table);
}

void narrow_all(QWidget* widget) {
    // The fields, and what holds them, keep their least width: where the dock
    // is narrower than a field, the field's page scrolls instead of cutting it.
    QSet<const QWidget*> holding;
    for (QWidget* field : keep_fields_whole(widget))
        for (QWidget* w = field; w && w != widget; w = w->parentWidget()) holding.insert(w);
    widget->setMinimumWidth(1);
    for (QWidget* child : widget->findChildren<QWidget*>())
        if (!holding.contains(child)) child->setMinimumWidth(1);
    for (QBoxLayout* row : widget->findChildren<QBoxLayout*>())
        if (row->direction() == QBoxLayout::LeftToRight) stack_when_narrow(row);
}

// ------------------------------------------------------------ library panel

QHBoxLayout* DockPanel::build_header_row(const QString& pin_hint, const QString& collapse_hint) {
    auto* head = new QHBoxLayout();
    head->setSpacing(4);
    header = new QLabel(this);
    header->setStyleSheet(QStringLiteral("font-weight: bold; color: #1d3a63;"));
    // The store's name and count wrap in a narrow dock instead of being cut.
    header->setWordWrap(true);
    head->addWidget(header, 1);
    pin_button = new QToolButton(this);
    pin_button->setCheckable(true);
    pin_button->setText(QStringLiteral("📌"));
    pin_button->setAutoRaise(true);
    pin_button->setToolTip(pin_hint);
    head->addWidget(pin_button);
    collapse_button = new QToolButton(this);
    collapse_button->setText(QStringLiteral("▶"));
    collapse_button->setAutoRaise(true);
    collapse_button->setToolTip(collapse_hint);
    head->addWidget(collapse_button);
    return head;
}

QWidget* DockPanel::_build_detail_tab() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 6, 4, 4);
    detail = new QPlainTextEdit(page);
    detail->setReadOnly(true);
    detail->setStyleSheet(QStringLiteral("font-family: Consolas, monospace; font-size: 11px;"));
    layout->addWidget(detail);
    return page;
}

void DockPanel::_set_detail(const QString& marked) { LanguageManager::show_composed(detail, marked); }

void DockPanel::_notify(const QString& text) {
    if (status_callback) status_callback(text);
}

void DockPanel::_report_failure(const QString& title, const std::exception& error, const QString& path) {
    const QString message = QString::fromStdString(error_message(error));
    qCWarning(lc_app).noquote() << title << message;
    prompts->warn(this, title, LanguageManager::with_user_path(message, path));
}

QLabel* DockPanel::problem_label(QWidget* page) {
    auto* label = new QLabel(page);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: #9b1c1c;"));
    label->hide();
    return label;
}

void DockPanel::export_store_copy(const QString& title, const QString& suggested, const QString& file,
                                  const std::function<void(const std::string& path)>& write) {
    const QString path = prompts->ask_save_path(this, title, suggested, DB_FILTER);
    if (path.isEmpty()) return;
    try {
        // A copy of a store of some hundred megabytes takes a second or more:
        // off the GUI thread.
        const std::string target = path.toStdString();
        run_store_job(this, title, QStringLiteral("データベースファイルを書き出しています…"), [&] { write(target); });
    } catch (const std::exception& e) {
        _report_failure(QStringLiteral("書き出しに失敗しました"), e, path);
        return;
    }
    _notify(QStringLiteral("%1 を書き出しました → %2")
                .arg(LanguageManager::user_part(file), LanguageManager::user_part(path)));
}

LibraryPanelBase::LibraryPanelBase(const LibraryPanelTexts& panel_texts, QWidget* parent)
    : DockPanel(parent), texts(panel_texts) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);

    auto* head = build_header_row(
        QStringLiteral("パネルを開いたまま固定します\n(OFF のときはカーソルを外すと右端へ畳まれます)"),
        QStringLiteral("右端へ畳む(帯にカーソルを乗せると戻ります)"));
    layout->addLayout(head);

    tabs = new QTabWidget(this);
    tabs->addTab(_build_library_tab(), QStringLiteral("ライブラリ"));
    tabs->addTab(_build_detail_tab(), QStringLiteral("諸元"));
    layout->addWidget(tabs, 1);
    _drop_minimum_widths();
    // A seeded note in the field follows the language until the user edits it.
    LanguageManager::follow_language(this, [this] {
        if (!_shown_row || note_edit->text() != _shown_note) return;
        _shown_note = as_shown(_stored_note);
        note_edit->setText(_shown_note);
    });
}

QWidget* LibraryPanelBase::_build_library_tab() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 6, 4, 4);
    layout->setSpacing(6);

    problem = problem_label(page);
    layout->addWidget(problem);

    table = new QTableWidget(page);
    frame_record_table(table, texts.columns, QAbstractItemView::SingleSelection, true);
    _columns = new LibraryListColumns(table);
    table->setMinimumHeight(90);
    connect(table, &QTableWidget::itemSelectionChanged, this, [this] { _selection_changed(); });
    connect(table, &QTableWidget::itemDoubleClicked, this, [this] { load_selected(); });
    layout->addWidget(table);

    layout->addWidget(new QLabel(QStringLiteral("メモ:"), page));
    note_edit = new QLineEdit(page);
    note_edit->setPlaceholderText(texts.note_hint);
    layout->addWidget(note_edit);

    auto button = [&](const QString& text, const QString& hint, void (LibraryPanelBase::*action)()) {
        auto* b = new QPushButton(text, page);
        b->setToolTip(hint);
        connect(b, &QPushButton::clicked, this, [this, action] { (this->*action)(); });
        return b;
    };
    btn_load = button(texts.load_text, texts.load_hint, &LibraryPanelBase::load_selected);
    btn_save_as = button(texts.save_text, texts.save_hint, &LibraryPanelBase::save_as);
    btn_overwrite = button(texts.overwrite_text, texts.overwrite_hint, &LibraryPanelBase::overwrite_selected);
    btn_delete = button(QStringLiteral("選択行を削除"), QStringLiteral("選択した行をこのデータベースから消します"),
                        &LibraryPanelBase::delete_selected);
    btn_export = button(QStringLiteral("DBを別ファイルへ書出"), QStringLiteral("このデータベースを別の .db ファイルへコピーします"),
                        &LibraryPanelBase::export_db);
    btn_import = button(QStringLiteral("別DBファイルから取込"),
                        QStringLiteral("別の .db ファイルの内容をこのデータベースへ追加します"), &LibraryPanelBase::import_db);
    btn_vacuum = button(QStringLiteral("VACUUM（DBを圧縮）"),
                        QStringLiteral("削除で空いた領域を回収し、SQLiteデータベースのファイルサイズを縮めます"),
                        &LibraryPanelBase::vacuum_db);
    // One button a row: each caption has the panel's width.
    for (QPushButton* b : {btn_load, btn_save_as, btn_overwrite, btn_delete, btn_export, btn_import, btn_vacuum}) {
        layout->addWidget(b);
    }
    layout->addStretch(1);
    return page;
}

void LibraryPanelBase::_drop_minimum_widths() {
    setMinimumWidth(0);
    // The buttons keep theirs, so that no caption is cut.
    for (QWidget* w : std::initializer_list<QWidget*>{tabs, table, note_edit, detail, header}) w->setMinimumWidth(1);
    // The list's sections: at least 10 px and the name column's title.
    _columns->fit();
}

void LibraryPanelBase::_fit_table_height() {
    const int n = table->rowCount();
    const int shown = std::min(std::max(n, 1), 8);
    int rows = 0;
    if (n == 0) {
        rows = table->verticalHeader()->defaultSectionSize();
    } else {
        for (int r = 0; r < std::min(n, shown); ++r) rows += table->rowHeight(r);
    }
    const int h = table->horizontalHeader()->height() + rows + 2 * table->frameWidth() + 4;
    // As high as its first rows where the dock has the room, down to a few
    // rows where it has not: held at that height, a list of eight stored rows
    // made the main window 770 px high, past a small screen.
    table->setMinimumHeight(90);
    table->setMaximumHeight(std::max(90, std::min(h, 280)));
}

void LibraryPanelBase::_open_held_store() {
    if (db != nullptr) return;
    const auto it = _held.find(listed_file());
    if (it == _held.end()) return;
    if (!std::exchange(it->second.tried, true)) return;
    if (it->second.open_again()) _held.erase(it);
}

void LibraryPanelBase::refresh(std::optional<int64_t> select_id) {
    _open_held_store();
    try {
        _relist(select_id);
    } catch (const std::exception& e) {
        const QString text = store_problem_text(db != nullptr ? db->filename() : std::string(), e);
        log_store_problem(text);
        // A note typed and not stored waits for its row, as for a store
        // listed before: the refresh that lists the store again brings it
        // back.
        if (db != nullptr && db == _listed && _shown_row && note_edit->text() != _shown_note) {
            _kept_notes.insert_or_assign(db, std::pair{*_shown_row, note_edit->text()});
        }
        _listed = nullptr;
        {
            const QSignalBlocker block(table);
            table->clearContents();
            table->setRowCount(0);
            _fit_table_height();
        }
        header->setText(header_text(0));
        _show_selection();
        show_problem(text);
    }
}

void LibraryPanelBase::_relist(std::optional<int64_t> select_id) {
    // Ids name rows of one store only.
    const bool same_store = db != nullptr && db == _listed;
    const std::optional<int64_t> was_selected = same_store ? selected_row() : std::nullopt;
    const QString typed = note_edit->text();
    const bool note_typed = was_selected && typed != _shown_note;
    // A note typed and not stored keeps its row selected.
    if (note_typed && !select_id) select_id = was_selected;
    // The panel lists another store (the other kind of aircraft): a note
    // typed for a row of the store left waits for it, and one kept for the
    // store listed now comes back on its row.
    if (!same_store && _listed != nullptr && _shown_row && typed != _shown_note) {
        _kept_notes.insert_or_assign(_listed, std::pair{*_shown_row, typed});
    }
    const std::vector<sqlite::Row> rows = db != nullptr ? db->list() : std::vector<sqlite::Row>{};
    // Read again: a problem an earlier refresh told is gone.
    if (db != nullptr) show_problem(QString());
    std::optional<std::pair<int64_t, QString>> kept;
    if (const auto it = !same_store && db != nullptr ? _kept_notes.find(db) : _kept_notes.end(); it != _kept_notes.end()) {
        kept = it->second;
        _kept_notes.erase(it);
        if (!select_id) select_id = kept->first;
    }
    _listed = db;
    header->setText(header_text(static_cast<int64_t>(rows.size())));
    {
        const QSignalBlocker block(table);
        table->clearContents();
        table->setRowCount(static_cast<int>(rows.size()));
        // The blocker also ends when a hook throws: the list never stays
        // with its signals blocked.
        int target_row = -1;
        for (size_t r = 0; r < rows.size(); ++r) {
            QStringList cells;
            QString unreadable;
            try {
                cells = row_cells(rows[r]);
            } catch (const std::exception& e) {
                // A row the panel cannot read stays listed under its name, with
                // the reason as its tooltip, so that it can be seen and deleted.
                unreadable = QString::fromStdString(error_message(e));
                qCWarning(lc_app).noquote() << q(rows[r].text("name")) << unreadable;
                cells = QStringList{q(rows[r].text("name"))};
                while (cells.size() < table->columnCount()) cells << QString();
            }
            for (int c = 0; c < cells.size(); ++c) {
                auto* item = new QTableWidgetItem(cells[c]);
                if (c > 0) {
                    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                } else {
                    item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(*rows[r].integer("id")));
                    const QString note = q(rows[r].text("note"));
                    // The name and the note are the user's, shown as typed
                    // in both languages.
                    LanguageManager::keep_user_text(item, LanguageManager::KEEP_ITEM_TEXT);
                    if (!unreadable.isEmpty()) {
                        item->setToolTip(unreadable);
                    } else if (!note.isEmpty()) {
                        item->setToolTip(note);
                        LanguageManager::keep_user_text(item, LanguageManager::KEEP_ITEM_TIP);
                    }
                }
                table->setItem(static_cast<int>(r), c, item);
            }
            if (select_id && rows[r].integer("id") == select_id) target_row = static_cast<int>(r);
        }
        _fit_table_height();
        if (target_row >= 0) {
            table->selectRow(target_row);
        } else if (!rows.empty()) {
            table->selectRow(0);
        }
    }
    _show_selection();
    // A note the store has just taken (trimmed, by a save over this row) is
    // shown as stored: kept as typed, it would be asked about as unsaved.
    const bool note_stored = _shown_row && trimmed(typed) == _stored_note;
    if (note_typed && selected_row() == was_selected && !note_stored) note_edit->setText(typed);
    if (kept && _shown_row == kept->first) {
        note_edit->setText(kept->second);
    } else if (kept && std::any_of(rows.begin(), rows.end(),
                                   [&](const sqlite::Row& r) { return r.integer("id") == kept->first; })) {
        // Another row was asked for: the note waits on for its own.
        _kept_notes.insert_or_assign(db, *kept);
    }
}

bool LibraryPanelBase::holds_unstored_note() const {
    return !_kept_notes.empty() || note_edit->text() != _shown_note;
}

void LibraryPanelBase::_selection_changed() {
    const bool note_typed = _shown_row && note_edit->text() != _shown_note && selected_row() != _shown_row;
    if (note_typed && !prompts->ask_yes_no(this, QStringLiteral("変更の確認"), NOTE_DROP_QUESTION)) {
        // Back to the row the note was typed for, the note kept.
        const QSignalBlocker block(table);
        for (int r = 0; r < table->rowCount(); ++r) {
            const QTableWidgetItem* item = table->item(r, 0);
            if (item && item->data(Qt::UserRole).toLongLong() == *_shown_row) table->selectRow(r);
        }
        return;
    }
    _show_selection();
}

void LibraryPanelBase::_show_selection() {
    try {
        _on_selection();
    } catch (const std::exception& e) {
        // The selected row cannot be read: say why instead of describing it.
        const QString message = QString::fromStdString(error_message(e));
        qCWarning(lc_app).noquote() << message;
        _set_detail(message);
    }
}

std::optional<int64_t> LibraryPanelBase::selected_row() const {
    const auto selected = table->selectionModel() ? table->selectionModel()->selectedRows() : QModelIndexList{};
    if (selected.isEmpty()) return std::nullopt;
    const QTableWidgetItem* item = table->item(selected.first().row(), 0);
    if (item == nullptr) return std::nullopt;
    const QVariant id = item->data(Qt::UserRole);
    if (!id.isValid()) return std::nullopt;
    return id.toLongLong();
}

void LibraryPanelBase::show_problem(const QString& text) {
    _problem_text = text;
    // The store's path (the user's folders) is shown as it is.
    LanguageManager::write_composed(problem, LanguageManager::with_store_paths(text));
    problem->setVisible(!text.isEmpty());
}

void LibraryPanelBase::_on_selection() {
    const auto id = selected_row();
    const bool target = current_target() != nullptr && db != nullptr;
    btn_load->setEnabled(id && target);
    btn_overwrite->setEnabled(id && target);
    btn_delete->setEnabled(id.has_value());
    btn_save_as->setEnabled(target);
    for (QPushButton* b : {btn_export, btn_import, btn_vacuum}) b->setEnabled(db != nullptr);
    _shown_row.reset();
    if (!id) {
        _set_detail(QStringLiteral("(何も選択されていません)"));
        return;
    }
    if (db == nullptr) return;
    const auto row = db->get(*id);
    if (!row) return;
    _shown_row = id;
    _stored_note = q(row->text("note"));
    _shown_note = as_shown(_stored_note);
    note_edit->setText(_shown_note);
    _set_detail(detail_lines(*row).join(QLatin1Char('\n')));
}

QString LibraryPanelBase::_note_to_store() const {
    return _shown_row && note_edit->text() == _shown_note ? _stored_note : trimmed(note_edit->text());
}

void LibraryPanelBase::load_selected() {
    const auto id = selected_row();
    if (!id || current_target() == nullptr || db == nullptr) return;
    if (!db->get(*id)) return;
    // The host may store the target's edits first, under this very row's
    // name: the row is read after its answer, so that what is loaded (and
    // then counted as stored) is what the store holds.
    const LibraryStore* asked_for = db;
    if (replace_callback && !replace_callback()) return;
    if (db != asked_for || current_target() == nullptr) return;
    const auto row = db->get(*id);
    if (!row) return;
    try {
        apply_row(*row);
    } catch (const std::exception& e) {
        _report_failure(QStringLiteral("読み込みに失敗しました"), e);
        return;
    }
    _stored();
    // The host's question may have stored the edits under a new name, whose
    // row the list then selected: the row loaded is selected again, so that
    // the list, the description and the next overwrite are of what the
    // target holds.
    if (selected_row() != id) {
        for (int r = 0; r < table->rowCount(); ++r) {
            const QTableWidgetItem* item = table->item(r, 0);
            if (item && item->data(Qt::UserRole).toLongLong() == *id) table->selectRow(r);
        }
    }
}

void LibraryPanelBase::_stored() {
    if (stored_callback) stored_callback();
}

QString LibraryPanelBase::short_time(const QString& stamp) { return stamp.mid(5, 11); }

QStringList LibraryPanelBase::row_cells(const sqlite::Row& row) const {
    return {q(row.text("name")), short_time(q(row.text("updated_at")))};
}

QStringList LibraryPanelBase::detail_lines(const sqlite::Row& row) const {
    return {QStringLiteral("#%1  ").arg(*row.integer("id")) + LanguageManager::user_part(q(row.text("name")))};
}

QString LibraryPanelBase::header_text(int64_t n) const { return QStringLiteral("登録 %1 件").arg(n); }

QString builtin_airframe_refusal(const QString& name) {
    return halvane::tr(QStringLiteral("「%1」は組み込みの既定機体で、翼幅・胴体長・尾翼ブーム・キャノピーを変えた諸元は次の起動で既定の諸元に戻ります。別の名前で保存してください。"))
        .arg(LanguageManager::user_part(name));
}

void warn_defaults_used(QWidget* parent, Prompts& prompts, const QString& name, const std::vector<std::string>& problems) {
    if (problems.empty()) return;
    QStringList lines;
    for (const std::string& p : problems) lines << q(p);
    prompts.warn(parent, QStringLiteral("使えない値を既定値にしました"),
                  QStringLiteral("「") + LanguageManager::user_part(name) + QStringLiteral("」の次の値は使えないため、既定値で読み込みました:\n") +
                      lines.join(QLatin1Char('\n')));
}

QStringList defaults_shown_lines(const std::vector<std::string>& problems) {
    if (problems.empty()) return {};
    QStringList lines{QString(), QStringLiteral("次の保存値は使えないため、既定値で表示しています:")};
    for (const std::string& p : problems) lines << QStringLiteral("  ") + q(p);
    return lines;
}

namespace {

bool rests_on_a_default(const std::vector<std::string>& defaulted, std::initializer_list<std::string_view> rests_on) {
    return std::any_of(rests_on.begin(), rests_on.end(), [&](std::string_view field) {
        return std::find(defaulted.begin(), defaulted.end(), field) != defaulted.end();
    });
}

}  // namespace

QString stored_figure(const QString& text, const std::vector<std::string>& defaulted,
                      std::initializer_list<std::string_view> rests_on) {
    return rests_on_a_default(defaulted, rests_on) ? QString::fromUtf8(NO_NUMBER_TEXT) : text;
}

QString described_figure(const QString& text, const std::vector<std::string>& defaulted,
                         std::initializer_list<std::string_view> rests_on) {
    return rests_on_a_default(defaulted, rests_on) ? text + QStringLiteral(" (既定値)") : text;
}

// ------------------------------------------------------------ store actions

bool LibraryPanelBase::_refused(const QString& name) {
    const std::optional<QString> why = save_refusal(name);
    if (why) prompts->inform(this, QStringLiteral("保存できません"), *why);
    return why.has_value();
}

bool LibraryPanelBase::_typed_numbers_taken_in() {
    return !tell_typed_numbers_refusal(this, *prompts, take_typed_numbers_in());
}

void LibraryPanelBase::save_as() {
    if (current_target() == nullptr) return;
    _open_held_store();
    if (db == nullptr) {
        // The button is off, but the menus and the question at closing still
        // ask: the user learns why nothing was stored, and the target keeps
        // its edits.
        QString text = QStringLiteral("データベースを開けないため、保存できません。");
        if (!_problem_text.isEmpty()) {
            text += QStringLiteral("\n\n") +
                    LanguageManager::with_user_path(_problem_text, QString::fromStdString(store_folder().string()));
        }
        prompts->warn(this, QStringLiteral("保存できません"), text);
        return;
    }
    if (!_typed_numbers_taken_in()) return;
    // The proposed name in the language on screen when it is the program's
    // (the default airframes' labels are Japanese texts); a label the user
    // typed is proposed as typed, so that a save under it finds its row.
    const auto entered = prompts->ask_text(this, texts.save_title, QStringLiteral("名称:"), as_shown(default_name()));
    if (!entered) return;
    const QString name = _stored_name_shown_as(trimmed(*entered));
    if (name.isEmpty() || _refused(name)) return;
    int64_t id = 0;
    try {
        const std::optional<sqlite::Row> existing = db->find(name.toStdString());
        if (existing &&
            !prompts->ask_yes_no(this, QStringLiteral("上書きの確認"),
                                 QStringLiteral("「%1」は既にあります。上書きしますか?").arg(LanguageManager::user_part(name)))) {
            return;
        }
        // A note the field shows for the selected row, as stored, is that
        // row's own (a built-in row's says it cannot be deleted), and the row
        // was selected whether or not its airframe is the one saved: the row
        // written keeps its own note, none when it is new. A note the user
        // typed goes with the save.
        const bool shown_as_stored = _shown_row && note_edit->text() == _shown_note;
        const QString note = !shown_as_stored ? _note_to_store()
                             : existing       ? q(existing->text("note"))
                                              : QString();
        id = save_current(name, note);
    } catch (const std::exception& e) {
        _report_failure(QStringLiteral("保存に失敗しました"), e);
        return;
    }
    _stored();
    if (_refreshed_after_write(QStringLiteral("保存しましたが、一覧を更新できませんでした"), id))
        _notify(QStringLiteral("「%1」を保存しました").arg(LanguageManager::user_part(name)));
}

QString LibraryPanelBase::_stored_name_shown_as(const QString& name) const {
    if (name.isEmpty()) return name;
    try {
        if (db->find(name.toStdString())) return name;
        for (const sqlite::Row& row : db->list()) {
            const QString stored = q(row.text("name"));
            if (stored != name && is_stored_default_text(stored.toStdString()) && as_shown(stored) == name) return stored;
        }
    } catch (const std::exception&) {
        // A store that cannot be read now fails the save itself, said there.
    }
    return name;
}

void LibraryPanelBase::overwrite_selected() {
    const auto id = selected_row();
    if (!id || current_target() == nullptr || db == nullptr) return;
    if (!_typed_numbers_taken_in()) return;
    QString name;
    int64_t saved = 0;
    try {
        const auto row = db->get(*id);
        if (!row) return;
        name = q(row->text("name"));
        if (_refused(name)) return;
        if (!prompts->ask_yes_no(this, QStringLiteral("上書きの確認"),
                                 QStringLiteral("「%1」に、いまの内容を上書きしますか?").arg(LanguageManager::user_part(name)))) {
            return;
        }
        saved = save_current(name, _note_to_store());
    } catch (const std::exception& e) {
        _report_failure(QStringLiteral("保存に失敗しました"), e);
        return;
    }
    _stored();
    if (_refreshed_after_write(QStringLiteral("上書きしましたが、一覧を更新できませんでした"), saved))
        _notify(QStringLiteral("「%1」を上書きしました").arg(LanguageManager::user_part(name)));
}

void LibraryPanelBase::delete_selected() {
    const auto id = selected_row();
    if (!id || db == nullptr) return;
    QString name;
    try {
        const auto row = db->get(*id);
        if (!row) return;
        name = q(row->text("name"));
        const QString refused = halvane::tr(QStringLiteral("「%1」は組み込みの既定機体なので削除できません。"))
                                    .arg(LanguageManager::user_part(name));
        if (db->is_protected(*id)) {
            prompts->inform(this, QStringLiteral("削除できません"), refused);
            return;
        }
        if (!prompts->ask_yes_no(this, QStringLiteral("削除の確認"),
                                 QStringLiteral("「%1」を削除しますか?\n(この操作は元に戻せません)").arg(LanguageManager::user_part(name)))) {
            return;
        }
        if (!db->delete_row(*id)) {
            prompts->inform(this, QStringLiteral("削除できません"), refused);
            return;
        }
    } catch (const std::exception& e) {
        _report_failure(QStringLiteral("削除に失敗しました"), e);
        return;
    }
    if (_refreshed_after_write(QStringLiteral("削除しましたが、一覧を更新できませんでした"), std::nullopt))
        _notify(QStringLiteral("「%1」を削除しました").arg(LanguageManager::user_part(name)));
}

bool LibraryPanelBase::_refreshed_after_write(const QString& title, std::optional<int64_t> select_id) {
    // The write has been made: a list that cannot be read back is told as
    // such, never as a failed save or deletion (which asks for it again).
    try {
        _relist(select_id);
        return true;
    } catch (const std::exception& e) {
        _report_failure(title, e);
        return false;
    }
}

void LibraryPanelBase::export_db() {
    _open_held_store();
    if (db == nullptr) return;
    export_store_copy(QStringLiteral("データベースの書き出し"), export_default_name(), q(db->filename()),
                      [this](const std::string& path) { db->export_to(path); });
}

void LibraryPanelBase::import_db() {
    _open_held_store();
    if (db == nullptr) return;
    const QString path = prompts->ask_open_path(this, QStringLiteral("データベースの取り込み"), QString(), DB_FILTER);
    if (path.isEmpty()) return;
    ImportReport report;
    try {
        // Rows whose names are taken here replace those rows only when the
        // user says so: built-in rows and the user's own edits are never
        // overwritten unasked.
        bool overwrite = true;
        const std::vector<std::string> conflicts = db->import_conflicts(path.toStdString());
        if (!conflicts.empty()) {
            const auto answer = prompts->ask_yes_no_cancel(
                this, QStringLiteral("取り込みの確認"),
                QStringLiteral("このデータベースと同じ名前の行が %1 件あります:\n").arg(conflicts.size()) +
                    bracketed_names(conflicts, 8) +
                    QStringLiteral("\n上書きしますか?\n(「いいえ」では同じ名前の行を取り込みません)"));
            if (answer == QMessageBox::Cancel) return;
            overwrite = answer == QMessageBox::Yes;
        }
        report = db->import_from(path.toStdString(), overwrite);
    } catch (const std::exception& e) {
        _report_failure(QStringLiteral("取り込みに失敗しました"), e, path);
        return;
    }
    // The rows taken in come first in the list: the selection stays on the
    // row the user chose, so that a later overwrite or load acts on it. A
    // list that cannot be read back is told as such, the import as made.
    if (_refreshed_after_write(QStringLiteral("取り込みましたが、一覧を更新できませんでした"), selected_row()))
        _notify(QStringLiteral("%1 件を取り込みました (%2)").arg(report.saved).arg(LanguageManager::user_part(path)));
    if (!report.problems.empty()) {
        QStringList lines;
        for (size_t i = 0; i < report.problems.size() && i < 10; ++i) lines << q(report.problems[i]);
        if (report.problems.size() > 10) lines << QStringLiteral("ほか %1 件").arg(report.problems.size() - 10);
        prompts->warn(this, QStringLiteral("取り込めなかった行があります"),
                      QStringLiteral("次の %1 件は取り込みませんでした:\n").arg(report.problems.size()) +
                          lines.join(QLatin1Char('\n')));
    }
    // Rows taken in with values their reading will not use: the values are
    // stored as they came, and the user hears of them now, not only later.
    if (!report.notes.empty()) {
        QStringList lines;
        for (size_t i = 0; i < report.notes.size() && i < 10; ++i) lines << q(report.notes[i]);
        if (report.notes.size() > 10) lines << QStringLiteral("ほか %1 件").arg(report.notes.size() - 10);
        prompts->warn(this, QStringLiteral("取り込んだ行に使えない値があります"),
                      QStringLiteral("次の値はそのまま取り込みましたが、読み込むときには使われません:\n") +
                          lines.join(QLatin1Char('\n')));
    }
}

void LibraryPanelBase::vacuum_db() {
    _open_held_store();
    if (db == nullptr || !db->can_vacuum()) return;
    const QString file = q(db->filename());
    const auto sizes = vacuum_database(this, *prompts, file, [this] { return db->vacuum(); });
    if (!sizes) return;
    _notify(QStringLiteral("VACUUM完了: ") + LanguageManager::user_part(file) + QStringLiteral(": ") + human_bytes(static_cast<double>(sizes->first)) +
            QStringLiteral(" → ") + human_bytes(static_cast<double>(sizes->second)));
}

// ------------------------------------------------------------ the dock

CollapsibleDBDock::CollapsibleDBDock(const QString& title, DockPanel* dock_panel, const QString& strip_title,
                                     QWidget* parent)
    : QDockWidget(title, parent), panel(dock_panel) {
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    container = new QWidget(this);
    auto* layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    strip = new EdgeStrip(this, strip_title.isEmpty() ? title : strip_title);
    panel->setParent(container);
    layout->addWidget(strip);
    layout->addWidget(panel, 1);
    setWidget(container);
    strip->hide();

    cursor_position = [] { return QCursor::pos(); };
    focus_widget = [] { return QApplication::focusWidget(); };
    modal_widget = [] { return QApplication::activeModalWidget(); };

    connect(panel->pin_button, &QToolButton::toggled, this, [this](bool on) { _on_pin_toggled(on); });
    connect(panel->collapse_button, &QToolButton::clicked, this, [this] { collapse(); });

    _anim = new QVariantAnimation(this);
    _anim->setDuration(ANIMATION_MS);
    _anim->setEasingCurve(QEasingCurve::InOutCubic);
    connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { _apply_width(v.toInt()); });
    connect(_anim, &QVariantAnimation::finished, this, [this] { _on_anim_finished(); });

    _watch = new QTimer(this);
    _watch->setInterval(WATCH_MS);
    connect(_watch, &QTimer::timeout, this, [this] { _check_cursor(); });
}

bool CollapsibleDBDock::pinned() const { return panel->pin_button->isChecked(); }

bool CollapsibleDBDock::watching() const { return _watch->isActive(); }

QMainWindow* CollapsibleDBDock::_main_window() const { return qobject_cast<QMainWindow*>(parentWidget()); }

QWidget* CollapsibleDBDock::_make_empty_title_bar() {
    // With a layout the widget's minimum size hint is (0, 0); without one it
    // would be (-1, -1) and the dock would ask for a negative minimum size.
    auto* bar = new QWidget(this);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    bar->setFixedHeight(0);
    return bar;
}

void CollapsibleDBDock::expand(bool pin) {
    if (pin) panel->pin_button->setChecked(true);
    if (!collapsed) {
        _start_watch();
        return;
    }
    collapsed = false;
    _expanding = true;
    strip->hide();
    panel->show();
    if (_title_bar) {
        setTitleBarWidget(nullptr);
        _title_bar->deleteLater();
        _title_bar = nullptr;
    }
    setMaximumWidth(QWIDGETSIZE_MAX);
    _animate_to(std::max(expanded_w, MIN_OPEN_W));
    _start_watch();
}

void CollapsibleDBDock::collapse() {
    if (collapsed) return;
    if (width() >= REMEMBER_W) expanded_w = width();
    collapsed = true;
    _expanding = false;
    _away_ms = 0;
    _watch->stop();
    panel->hide();
    strip->show();
    _title_bar = _make_empty_title_bar();
    setTitleBarWidget(_title_bar);
    _animate_to(COLLAPSED_W);
}

void CollapsibleDBDock::toggle_collapsed() {
    if (collapsed) expand();
    else collapse();
}

void CollapsibleDBDock::_animate_to(int target) {
    if (_anim->state() == QAbstractAnimation::Running) _anim->stop();
    _anim->setStartValue(width());
    _anim->setEndValue(target);
    _anim->start();
}

void CollapsibleDBDock::_apply_width(int w) {
    setMinimumWidth(w);
    setMaximumWidth(w);
}

void CollapsibleDBDock::_resize_dock(int w) {
    if (QMainWindow* window = _main_window()) window->resizeDocks({this}, {w}, Qt::Horizontal);
}

void CollapsibleDBDock::_on_anim_finished() {
    if (collapsed) {
        _apply_width(COLLAPSED_W);
        return;
    }
    const int target = std::max(expanded_w, MIN_OPEN_W);
    setMinimumWidth(MIN_OPEN_W);
    setMaximumWidth(QWIDGETSIZE_MAX);
    QTimer::singleShot(0, this, [this, target] { _resize_dock(target); });
    QTimer::singleShot(SETTLE_MS, this, [this] { _finish_expanding(); });
}

void CollapsibleDBDock::_finish_expanding() {
    if (collapsed) return;
    _expanding = false;
    _away_ms = 0;
}

void CollapsibleDBDock::_start_watch() {
    _away_ms = 0;
    if (!pinned() && isVisible()) _watch->start();
}

void CollapsibleDBDock::_on_pin_toggled(bool on) {
    if (on) _watch->stop();
    else _start_watch();
}

bool CollapsibleDBDock::_cursor_inside() const {
    const QPoint local = mapFromGlobal(cursor_position());
    return rect().adjusted(-CURSOR_MARGIN, -CURSOR_MARGIN, CURSOR_MARGIN, CURSOR_MARGIN).contains(local);
}

bool CollapsibleDBDock::_focus_inside() const {
    QWidget* focus = focus_widget();
    return focus != nullptr && isAncestorOf(focus);
}

void CollapsibleDBDock::_check_cursor() {
    if (collapsed || pinned() || !isVisible()) {
        _watch->stop();
        return;
    }
    if (_expanding || _cursor_inside() || _focus_inside() || modal_widget() != nullptr) {
        _away_ms = 0;
        return;
    }
    _away_ms += WATCH_MS;
    if (_away_ms >= HOLD_MS) collapse();
}

void CollapsibleDBDock::showEvent(QShowEvent* event) {
    QDockWidget::showEvent(event);
    if (_first_show) {
        _first_show = false;
        setMinimumWidth(MIN_OPEN_W);
        // Before the window's first frame: laid out later, the view beside
        // the dock would be laid out and drawn once more.
        _resize_dock(DEFAULT_W);
    }
    if (!collapsed) _start_watch();
}

void CollapsibleDBDock::setVisible(bool visible) {
    // Shown again (by a mode switch), an open dock asks for the width it left
    // the screen with before the window lays it out: in the place of a
    // folded dock it would get that dock's strip, widened only to its least
    // open width, and its border snap would fold it though nobody dragged.
    if (visible && isHidden() && !collapsed && !_first_show) _resize_dock(_left_w);
    QDockWidget::setVisible(visible);
}

void CollapsibleDBDock::hideEvent(QHideEvent* event) {
    _watch->stop();
    if (!collapsed && !_expanding && _anim->state() == QAbstractAnimation::Stopped) _left_w = width();
    QDockWidget::hideEvent(event);
}

void CollapsibleDBDock::resizeEvent(QResizeEvent* event) {
    QDockWidget::resizeEvent(event);
    if (!collapsed && _anim->state() == QAbstractAnimation::Stopped && !_expanding && isVisible() &&
        event->size().width() <= SNAP_W) {
        collapse();
    }
}

// ------------------------------------------------------------ the strip

EdgeStrip::EdgeStrip(CollapsibleDBDock* owner, const QString& strip_title)
    : QWidget(owner), dock(owner), title(strip_title) {
    setFixedWidth(WIDTH);
    setCursor(Qt::PointingHandCursor);
    setToolTip(title + QStringLiteral("\nカーソルを乗せると開きます(クリックで固定)"));
}

void EdgeStrip::enterEvent(QEnterEvent* event) {
    dock->expand();
    QWidget::enterEvent(event);
}

void EdgeStrip::mousePressEvent(QMouseEvent* event) {
    dock->expand(true);
    QWidget::mousePressEvent(event);
}

void EdgeStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, width(), 0);
    gradient.setColorAt(0.0, QColor(233, 239, 249));
    gradient.setColorAt(1.0, QColor(203, 215, 233));
    p.fillRect(rect(), gradient);
    p.setPen(QPen(QColor(148, 163, 190), 1));
    p.drawLine(0, 0, 0, height());
    p.setPen(QColor(30, 58, 99));
    QFont font = QApplication::font();
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    p.save();
    p.translate(width() / 2.0 + 1.0, height() / 2.0);
    p.rotate(-90);
    p.drawText(QRectF(-260, -10, 520, 20), Qt::AlignCenter, halvane::tr(QStringLiteral("◀  ") + title));
    p.restore();
}

}  // namespace halvane
