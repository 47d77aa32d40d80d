#include "wing/ui/analysis_db_picker.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>
#include <exception>

#include "common/error_message.h"
#include "common/number_text.h"
#include "common/ui/command_buttons.h"
#include "common/ui/language_manager.h"
#include "common/ui/logging.h"
#include "common/ui/qt_tr.h"

namespace halvane {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

// Runs an action started by the user; a failure ends it quietly (logged).
template <class F>
void quietly(const char* what, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        qCWarning(lc_app) << what << e.what();
    }
}

}  // namespace

const QStringList& AnalysisAircraftPicker::COLUMNS() {
    static const QStringList columns{QStringLiteral("名称"), QStringLiteral("翼幅 [m]"), QStringLiteral("S [m²]"),
                                     QStringLiteral("AR"), QStringLiteral("更新日時")};
    return columns;
}

AnalysisAircraftPicker::AnalysisAircraftPicker(const std::string& kind_, QWidget* parent)
    : QGroupBox(QStringLiteral("機体データベース — 解析する機体を選ぶ"), parent),
      kind(aircraft::is_kind(kind_) ? kind_ : aircraft::KIND_GLIDER) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 6);
    layout->setSpacing(4);

    table = new QTableWidget(0, static_cast<int>(COLUMNS().size()), this);
    table->setHorizontalHeaderLabels(COLUMNS());
    table->verticalHeader()->setVisible(false);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    // The arrows choose a row; Tab goes on to the buttons. Moving cell by
    // cell, Tab went round the rows for ever and never reached them.
    table->setTabKeyNavigation(false);
    table->setMaximumHeight(132);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < table->columnCount(); ++c) {
        table->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    }
    connect(table, &QTableWidget::itemSelectionChanged, this, &AnalysisAircraftPicker::_selection_changed);
    connect(table, &QTableWidget::doubleClicked, this, &AnalysisAircraftPicker::_apply_selected);
    layout->addWidget(table);

    note = new QLabel(QStringLiteral("メモ:"), this);
    // The note and the status line name what the user typed: composed here
    // in the language on show, again at every change of language.
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color:#556; font-size:11px;"));
    layout->addWidget(note);

    auto* row = new QHBoxLayout;
    status = new QLabel(this);
    set_status(QStringLiteral("モデリング中の機体"));
    status->setStyleSheet(QStringLiteral("color:#1d3a63; font-weight:bold;"));
    row->addWidget(status, 1);
    apply_button = new QPushButton(QStringLiteral("選択した機体を解析に適用"), this);
    apply_button->setEnabled(false);
    apply_button->setToolTip(QStringLiteral("選んだ機体をこのウインドウの解析対象にします。\n"
                                            "3D モデリング中の機体は変わりません。"));
    connect(apply_button, &QPushButton::clicked, this, &AnalysisAircraftPicker::_apply_selected);
    row->addWidget(apply_button);
    restore_button = new QPushButton(QStringLiteral("モデリング中の機体に戻す"), this);
    restore_button->setEnabled(false);
    connect(restore_button, &QPushButton::clicked, this, &AnalysisAircraftPicker::_restore);
    row->addWidget(restore_button);
    reload_button = new QPushButton(QStringLiteral("一覧を更新"), this);
    connect(reload_button, &QPushButton::clicked, this, [this] { quietly("機体一覧の更新:", [this] { refresh(); }); });
    row->addWidget(reload_button);
    layout->addLayout(row);
    // The apply and the restore switch the host's analysis (its results on
    // show go), the reload drops the selection: Enter in a field of the host
    // runs its analysis instead.
    for (QPushButton* button : {apply_button, restore_button, reload_button}) take_own_enter_only(button);

    refresh();
}

void AnalysisAircraftPicker::set_kind(const std::string& kind_) {
    if (!aircraft::is_kind(kind_) || kind_ == kind) return;
    kind = kind_;
    refresh();
}

void AnalysisAircraftPicker::refresh() {
    const std::optional<int64_t> kept = selected_id();
    // A store that cannot be read (damaged, locked) lists nothing and says
    // so in the title, logged once while it stays so: the window goes on with
    // the modelled airframe. Thrown to the host, it kept the analysis windows
    // from opening at all, and each activation of one already open showed
    // the error box again.
    std::vector<aircraft::StoredAircraft> fresh;
    std::string problem;
    try {
        fresh = aircraft::stored_aircraft(kind);
    } catch (const std::exception& e) {
        problem = error_message(e);
        if (problem.empty()) problem = "?";
    }
    if (!problem.empty() && problem != _problem) qCWarning(lc_app) << "機体一覧の読み込み:" << problem.c_str();
    _problem = problem;
    {
        // A kept selection must not stay on a row that now shows another airframe.
        const QSignalBlocker block(table);
        table->clearSelection();
    }
    rows = std::move(fresh);
    // Set again on every refresh, after the language manager has seen the
    // box: shown in the current language here.
    const QString kind_text = halvane::tr(q(aircraft::kind_label(kind)));
    setTitle(problem.empty() ? halvane::tr(QStringLiteral("機体データベース（%1） — 解析する機体を選ぶ　登録 %2 機"))
                                   .arg(kind_text, QString::number(rows.size()))
                             : halvane::tr(QStringLiteral("機体データベース（%1）を読めません: %2"))
                                   .arg(kind_text, halvane::tr(q(problem))));
    table->setRowCount(static_cast<int>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& r = rows[i];
        const int row = static_cast<int>(i);
        const QString texts[5] = {q(r.name), q(format_fixed(r.spec.span_m, 2)), q(format_fixed(r.spec.wing_area(), 2)),
                                  q(format_fixed(r.spec.aspect_ratio(), 1)), q(r.updated_at).mid(5, 11)};
        for (int c = 0; c < 5; ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            if (c == 0) LanguageManager::keep_user_text(item, LanguageManager::KEEP_ITEM_TEXT);
            if (c > 0) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table->setItem(row, c, item);
        }
        if (kept && r.id == *kept) table->selectRow(row);
    }
    _selection_changed();
}

std::optional<aircraft::StoredAircraft> AnalysisAircraftPicker::selected_row() const {
    const int i = table->currentRow();
    if (i < 0 || i >= static_cast<int>(rows.size()) || !table->selectionModel()->hasSelection()) return std::nullopt;
    return rows[static_cast<size_t>(i)];
}

std::optional<int64_t> AnalysisAircraftPicker::selected_id() const {
    const auto row = selected_row();
    if (!row) return std::nullopt;
    return row->id;
}

void AnalysisAircraftPicker::set_status(const QString& text, bool from_database) {
    LanguageManager::show_composed(status, QStringLiteral("解析対象: ") + text);
    if (restore_button) restore_button->setEnabled(from_database);
}

void AnalysisAircraftPicker::_selection_changed() {
    const auto row = selected_row();
    apply_button->setEnabled(row.has_value());
    LanguageManager::show_composed(note, row && !row->note.empty()
                                             ? QStringLiteral("メモ: ") + LanguageManager::user_part(q(row->note))
                                             : QStringLiteral("メモ:"));
}

void AnalysisAircraftPicker::_apply_selected() {
    quietly("機体の適用:", [this] {
        const auto row = selected_row();
        if (!row) return;
        set_status(LanguageManager::user_part(q(row->name)) + QStringLiteral("（データベース）"), true);
        emit applied(row->spec);
    });
}

void AnalysisAircraftPicker::_restore() {
    set_status(QStringLiteral("モデリング中の機体"), false);
    emit restored();
}

}  // namespace halvane
