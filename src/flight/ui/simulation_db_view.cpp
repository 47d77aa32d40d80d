#include "flight/ui/simulation_db_view.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <functional>

#include "aircraft/ui/aircraft_db_view.h"
#include "common/error_message.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/ui/language_manager.h"
#include "common/ui/load_progress.h"
#include "common/ui/logging.h"
#include "common/ui/progress_job.h"
#include "common/ui/qt_number_text.h"
#include "common/ui/qt_tr.h"
#include "common/ui/table_columns.h"
#include "flight/sim_hud_text.h"
#include "propeller/ui/propeller_db_view.h"

namespace halvane {

using aircraft_db::AircraftDB;
using propeller_db::PropellerDB;
using simulation_db::SimulationDB;

namespace {

// A header composed from a translated sentence is composed again, by
// `refresh`, in the language the user switches to.
void refresh_on_language_change(QWidget* owner, const std::function<void()>& refresh) {
    if (LanguageManager* manager = LanguageManager::of_application()) {
        QObject::connect(manager, &LanguageManager::language_changed, owner, refresh);
    }
}

QString q(const std::string& text) { return QString::fromStdString(text); }

// What is told, and logged, of a read of an open store that failed: its file
// was damaged or replaced since it was opened. The store's path (the user's
// folders) is marked to be shown as it is.
QString unreadable_text(const std::filesystem::path& file, const std::exception& error) {
    const QString text = store_problem_text(file, error);
    log_store_problem(text);
    return LanguageManager::with_store_paths(text);
}

QString kind_label(const QString& kind) { return q(simulation_db::kind_label(kind.toStdString())); }

// Whether a stored source name is the name of a design in the user's store,
// not one of the program's stand-ins.
bool is_stored_design_name(const std::string& name) {
    return name != simulation_db::UNSAVED_NAME && name != simulation_db::NO_PROPELLER_NAME &&
           name != simulation_db::UNCHECKED_NAME;
}

// Whether a flight record's name is one that the user gave it (one brought in
// from an archive), not the simulator's own attempt name ("試技3"), which
// follows the language.
bool is_users_attempt_name(const std::string& name) { return !name.empty() && !flight::is_attempt_name(name); }

// Fills a table from rows with its signals blocked, keeping the row of
// `keep` selected (else the first row).

void fill_table(QTableWidget* table, const std::vector<QList<QTableWidgetItem*>>& rows) {
    table->setRowCount(static_cast<int>(rows.size()));
    for (size_t r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows[r].size(); ++c) table->setItem(static_cast<int>(r), c, rows[r][c]);
    }
}

std::optional<int64_t> id_in_row(const QTableWidget* table, int row) {
    const QTableWidgetItem* item = row >= 0 ? table->item(row, 0) : nullptr;
    if (item == nullptr) return std::nullopt;
    const QVariant id = item->data(Qt::UserRole);
    if (!id.isValid()) return std::nullopt;
    return id.toLongLong();
}

}  // namespace

QString pretty_json(const std::optional<std::string>& text) {
    if (!text || text->empty()) return QStringLiteral("(なし)");
    const Json value = try_parse_json(*text);
    if (value.is_discarded()) return q(*text);
    return q(dump_json(value, {.ensure_ascii = false, .indent = 2}));
}

namespace {

// A block of lines whose indentation is a marked gap (item_gap), so that
// English keeps it as Japanese does (a record's parameters as indented JSON).
QString indents_kept(const QString& block) {
    QStringList lines = block.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        qsizetype blanks = 0;
        while (blanks < line.size() && line[blanks] == QLatin1Char(' ')) ++blanks;
        if (blanks > 0) line = item_gap_text(static_cast<int>(blanks)) + line.mid(blanks);
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

// ---------------------------------------------------------------- sort item

SortItem::SortItem(const QString& text) : QTableWidgetItem(text), key(text.toCaseFolded()) {}

SortItem::SortItem(const QString& text, double value) : QTableWidgetItem(text), numeric(true), number(value) {}

SortItem::SortItem(const QString& text, const QString& sort_key) : QTableWidgetItem(text), key(sort_key) {}

bool SortItem::operator<(const QTableWidgetItem& other) const {
    const auto* item = dynamic_cast<const SortItem*>(&other);
    if (item == nullptr || item->numeric != numeric) return QTableWidgetItem::operator<(other);
    if (numeric) return number < item->number;
    return QString::compare(key, item->key, Qt::CaseSensitive) < 0;
}

// ----------------------------------------------------------------- pickers

StoreSelector::StoreSelector(const QStringList& columns, const QString& apply_text, const QString& delete_text,
                             QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 6, 4, 4);
    header = new QLabel(this);
    header->setStyleSheet(QStringLiteral("font-weight:bold;color:#1d3a63;"));
    layout->addWidget(header);
    table = new QTableWidget(this);
    setup_record_list(table, columns);
    connect(table, &QTableWidget::itemSelectionChanged, this, [this] { _on_selection(); });
    connect(table, &QTableWidget::itemDoubleClicked, this, [this] { apply_selected(); });
    layout->addWidget(table, 1);
    detail = new QPlainTextEdit(this);
    detail->setReadOnly(true);
    detail->setMaximumHeight(150);
    detail->setStyleSheet(QStringLiteral("font-family:Consolas,monospace;font-size:11px;"));
    // The description holds the row's name and note: composed here in the
    // current language, the user's parts as typed.
    layout->addWidget(detail);

    auto* first = new QHBoxLayout();
    auto* reload = new QPushButton(QStringLiteral("一覧を再読込"), this);
    connect(reload, &QPushButton::clicked, this, [this] { refresh(); });
    first->addWidget(reload);
    apply_button = new QPushButton(apply_text, this);
    connect(apply_button, &QPushButton::clicked, this, [this] { apply_selected(); });
    first->addWidget(apply_button, 1);
    layout->addLayout(first);
    auto* second = new QHBoxLayout();
    delete_button = new QPushButton(delete_text, this);
    connect(delete_button, &QPushButton::clicked, this, [this] { delete_selected(); });
    second->addWidget(delete_button);
    vacuum_button = new QPushButton(QStringLiteral("VACUUM（DBを圧縮）"), this);
    connect(vacuum_button, &QPushButton::clicked, this, [this] { vacuum_db(); });
    second->addWidget(vacuum_button);
    layout->addLayout(second);
    narrow_all(this);
}

void StoreSelector::finish_construction() {
    refresh();
    refresh_on_language_change(this, [this] { refresh(); });
}

std::optional<int64_t> StoreSelector::selected_id() const {
    const auto items = table->selectedItems();
    if (items.isEmpty()) return std::nullopt;
    return id_in_row(table, items.first()->row());
}

std::optional<sqlite::Row> StoreSelector::selected() const {
    const auto id = selected_id();
    return id && store() != nullptr ? store()->get(*id) : std::nullopt;
}

void StoreSelector::refresh() {
    const auto keep = selected_id();
    std::vector<sqlite::Row> rows;
    // Why the open store cannot be read now (its file damaged or replaced
    // since it was opened): told as a store that could not be opened, the
    // store kept for the next refresh.
    QString unreadable;
    try {
        if (store() != nullptr) rows = store()->list();
    } catch (const std::exception& e) {
        rows.clear();
        unreadable = unreadable_text(store()->filename(), e);
    }
    const bool listed = store() != nullptr && unreadable.isEmpty();
    // The store's path in a problem (the user's folders) is shown as it is.
    LanguageManager::write_composed(header, listed            ? header_text(rows.size())
                                            : store() != nullptr ? unreadable
                                                                 : LanguageManager::with_store_paths(problem));
    header->setWordWrap(!listed);
    int target = rows.empty() ? -1 : 0;
    {
        const QSignalBlocker block(table);
        std::vector<QList<QTableWidgetItem*>> items;
        for (size_t r = 0; r < rows.size(); ++r) {
            QList<QTableWidgetItem*> line;
            const QStringList texts = cells(rows[r]);
            for (int c = 0; c < texts.size(); ++c) {
                auto* item = new QTableWidgetItem(texts[c]);
                if (c == 0) {
                    item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(*rows[r].integer("id")));
                    // The stored design's name, as the user typed it.
                    LanguageManager::keep_user_text(item);
                } else {
                    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                }
                line << item;
            }
            items.push_back(line);
            if (keep && rows[r].integer("id") == keep) target = static_cast<int>(r);
        }
        table->clearContents();
        fill_table(table, items);
    }
    if (target >= 0) table->selectRow(target);
    _on_selection();
}

void StoreSelector::_on_selection() {
    std::optional<sqlite::Row> row;
    bool is_protected = false;
    QString unreadable;
    try {
        row = selected();
        is_protected = row && store()->is_protected(*row->integer("id"));
    } catch (const std::exception& e) {
        row.reset();
        unreadable = unreadable_text(store()->filename(), e);
    }
    apply_button->setEnabled(row.has_value());
    delete_button->setEnabled(row.has_value() && !is_protected);
    vacuum_button->setEnabled(store() != nullptr);
    LanguageManager::show_composed(detail, row                    ? detail_text(*row)
                                           : !unreadable.isEmpty() ? unreadable
                                                                   : empty_text());
}

void StoreSelector::delete_selected() {
    try {
        const auto row = selected();
        if (!row) return;
        const int64_t id = *row->integer("id");
        const QString name = q(row->text("name"));
        if (store()->is_protected(id)) {
            prompts->inform(this, QStringLiteral("削除できません"), protected_text(name));
            return;
        }
        if (!prompts->ask_yes_no(this, QStringLiteral("削除の確認"),
                                 halvane::tr(QStringLiteral("「%1」を %2 から削除しますか?\nこの操作は元に戻せません。"))
                                     .arg(LanguageManager::user_part(name), LanguageManager::user_part(q(store()->filename()))))) {
            return;
        }
        store()->delete_row(id);
        refresh();
    } catch (const std::exception& e) {
        qCWarning(lc_app).noquote() << e.what();
        prompts->warn(this, QStringLiteral("削除に失敗しました"),
                      LanguageManager::with_user_path(q(error_message(e)), q(store()->filename())));
    }
}

void StoreSelector::vacuum_db() {
    if (store() == nullptr) return;
    vacuum_database(this, *prompts, q(store()->filename()), [this] { return store()->vacuum(); });
}

AircraftSelector::AircraftSelector(const QString& aircraft_kind, QWidget* parent)
    : StoreSelector({QStringLiteral("名称"), QStringLiteral("翼幅 [m]"), QStringLiteral("S [m²]"), QStringLiteral("AR")},
                    QStringLiteral("選択機体をGUI機体に読み込み"), QStringLiteral("選択機体を削除"), parent),
      kind(aircraft_kind) {
    const std::string key = aircraft_kind.toStdString();
    db = open_store_or_note(
        aircraft_db::default_path(key), [&key] { return std::make_unique<AircraftDB>(key); }, store_problems);
    problem = store_problems.join(QStringLiteral("\n"));
    finish_construction();
}

QString AircraftSelector::header_text(size_t n) const {
    const QString label = kind == QLatin1String(aircraft_db::KIND_GLIDER) ? QStringLiteral("グライダー")
                                                                           : QStringLiteral("人力飛行機");
    return halvane::tr(QStringLiteral("%1機体データベース　登録 %2 機 (%3)"))
        .arg(halvane::tr(label))
        .arg(n)
        .arg(LanguageManager::user_part(q(db->filename())));
}

QStringList AircraftSelector::cells(const sqlite::Row& row) const {
    return QStringList{q(row.text("name"))} << airframe_row_figures(row);
}

namespace {

// The lines after a row's figures that name its stored values shown (and
// flown) as their defaults; nothing when there are none.
QString defaults_shown_text(const std::vector<std::string>& problems) {
    const QStringList lines = defaults_shown_lines(problems);
    return lines.isEmpty() ? QString() : QStringLiteral("\n") + lines.join(QLatin1Char('\n'));
}

}  // namespace

QString AircraftSelector::detail_text(const sqlite::Row& row) const {
    std::vector<std::string> problems;
    const aircraft::AircraftSpec spec = AircraftDB::to_spec(row, problems);
    auto or_builtin = [](const std::string& name) {
        return name.empty() ? QStringLiteral("内蔵翼型") : LanguageManager::user_part(q(name));
    };
    QString text = LanguageManager::user_part(q(row.text("name"))) + QStringLiteral("\n翼幅 ") + fixed_text(spec.span_m, 2) + QStringLiteral(" m / S ") +
                   fixed_text(spec.wing_area(), 2) + QStringLiteral(" m² / AR ") + fixed_text(spec.aspect_ratio(), 1) +
                   QStringLiteral("\n主翼型: ") + or_builtin(spec.wing_airfoil_name) + QStringLiteral("\n尾翼型: ") +
                   or_builtin(spec.tail_airfoil_name) + defaults_shown_text(problems);
    const QString note = q(row.text("note"));
    if (!note.isEmpty()) text += QStringLiteral("\n\n") + LanguageManager::user_part(note);
    return text;
}

QString AircraftSelector::protected_text(const QString& name) const {
    return halvane::tr(QStringLiteral("「%1」は組み込みの既定機体なので削除できません。")).arg(LanguageManager::user_part(name));
}

void AircraftSelector::apply_selected() {
    const auto row = selected();
    if (!row || !apply_callback) return;
    const QString name = q(row->text("name"));
    // A stored value that cannot be used (text in a number's column, one
    // outside its field's range) flies as its default: the user is told which.
    std::vector<std::string> problems;
    try {
        LoadProgressDialog dialog(window(), QStringLiteral("GUI機体へ読み込み"),
                                  QStringLiteral("「%1」をGUI機体へ読み込んでいます").arg(LanguageManager::user_part(name)));
        auto progress = [&dialog](double percent, const QString& message) {
            dialog.show_percent(static_cast<int>(std::clamp(std::nearbyint(percent), 0.0, 100.0)), message);
        };
        progress(3, QStringLiteral("機体データベースを読み込んでいます…"));
        const aircraft::AircraftSpec airframe = AircraftDB::to_spec(*row, problems);
        std::vector<std::string> propeller_problems;
        const auto prop = AircraftDB::to_prop_spec(*row, propeller_problems);
        progress(8, QStringLiteral("機体諸元を準備しています…"));
        apply_callback(kind, airframe, prop, name, progress);
        progress(100, QStringLiteral("読み込み完了"));
        // So does a stored nose propeller of a human-powered airframe (a
        // glider flies none): a member as its default, a prop_json that
        // cannot be read as the propeller flown before.
        if (kind == QLatin1String(aircraft_db::KIND_HPA))
            problems.insert(problems.end(), propeller_problems.begin(), propeller_problems.end());
    } catch (const std::exception& e) {
        qCWarning(lc_app).noquote() << e.what();
        prompts->warn(this, QStringLiteral("読み込みに失敗しました"), q(error_message(e)));
        return;
    }
    warn_defaults_used(this, *prompts, name, problems);
}

PropellerSelector::PropellerSelector(QWidget* parent)
    : StoreSelector({QStringLiteral("名称"), QStringLiteral("直径 [mm]"), QStringLiteral("ピッチ [mm]"),
                     QStringLiteral("P/D"), QStringLiteral("枚")},
                    QStringLiteral("選択プロペラを人力機シムへ読込"), QStringLiteral("選択プロペラを削除"), parent) {
    db = open_store_or_note(
        propeller_db::default_path(), [] { return std::make_unique<PropellerDB>(); }, store_problems);
    problem = store_problems.join(QStringLiteral("\n"));
    finish_construction();
}

QString PropellerSelector::header_text(size_t n) const {
    return halvane::tr(QStringLiteral("プロペラデータベース　登録 %1 本 (%2)"))
        .arg(n)
        .arg(LanguageManager::user_part(q(db->filename())));
}

QStringList PropellerSelector::cells(const sqlite::Row& row) const {
    return QStringList{q(row.text("name"))} << propeller_row_figures(row);
}

QString PropellerSelector::detail_text(const sqlite::Row& row) const {
    std::vector<std::string> problems;
    const geometry::PropellerSpec spec = PropellerDB::to_spec(row, problems);
    QString text = LanguageManager::user_part(q(row.text("name"))) + QStringLiteral("\n直径 ") + fixed_text(spec.diameter_mm, 1) +
                   QStringLiteral(" mm / ピッチ ") + fixed_text(spec.pitch_mm, 1) + QStringLiteral(" mm / %1枚\n翼型: ").arg(spec.n_blades) +
                   (spec.airfoil_name.empty() ? QStringLiteral("内蔵翼型")
                                              : LanguageManager::user_part(q(spec.airfoil_name))) +
                   defaults_shown_text(problems);
    const QString note = q(row.text("note"));
    if (!note.isEmpty()) text += QStringLiteral("\n\n") + LanguageManager::user_part(note);
    return text;
}

QString PropellerSelector::protected_text(const QString& name) const {
    return halvane::tr(QStringLiteral("「%1」は組み込みの既定プロペラなので削除できません。")).arg(LanguageManager::user_part(name));
}

void PropellerSelector::apply_selected() {
    const auto row = selected();
    if (!row || !apply_callback) return;
    const QString name = q(row->text("name"));
    std::vector<std::string> problems;
    try {
        apply_callback(PropellerDB::to_spec(*row, problems), name);
    } catch (const std::exception& e) {
        qCWarning(lc_app).noquote() << e.what();
        prompts->warn(this, QStringLiteral("読み込みに失敗しました"), q(error_message(e)));
        return;
    }
    warn_defaults_used(this, *prompts, name, problems);
}

// ---------------------------------------------------------------- the panel

const QStringList& SimulationLibraryPanel::COLUMNS() {
    static const QStringList columns{QStringLiteral("順位"),     QStringLiteral("試技名"),   QStringLiteral("飛距離 [m]"),
                                     QStringLiteral("飛行時間 [s]"), QStringLiteral("機体DB名"), QStringLiteral("主翼型"),
                                     QStringLiteral("プロペラ翼型"), QStringLiteral("結果"),     QStringLiteral("日時")};
    return columns;
}

SimulationLibraryPanel::SimulationLibraryPanel(QWidget* parent) : DockPanel(parent) {
    for (auto k : simulation_db::KINDS) {
        QStringList problems;
        auto opened = open_store_or_note(
            simulation_db::default_path(k), [k] { return std::make_unique<SimulationDB>(k); }, problems);
        const QString key = QString::fromUtf8(k.data(), static_cast<int>(k.size()));
        if (opened) dbs[key] = std::move(opened);
        else kind_problems[key] = problems.join(QStringLiteral("\n"));
        store_problems << problems;
    }
    db = dbs.contains(kind) ? dbs.at(kind).get() : nullptr;

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 6);
    root->setSpacing(6);
    auto* head = build_header_row(QStringLiteral("パネルを開いたまま固定します"), QStringLiteral("右端へ畳みます"));
    root->addLayout(head);

    tabs = new QTabWidget(this);
    tabs->addTab(_build_library_tab(), QStringLiteral("飛行記録"));
    tabs->addTab(_build_detail_tab(), QStringLiteral("機体・全諸元"));
    tabs->addTab(_build_engine_profiles_tab(), QStringLiteral("計算機体"));
    glider_selector = new AircraftSelector(QString::fromUtf8(aircraft_db::KIND_GLIDER), this);
    glider_selector->apply_callback = [this](auto&&... args) { _apply_aircraft(args...); };
    glider_tab_index = tabs->addTab(glider_selector, QStringLiteral("グライダー機体"));
    hpa_selector = new AircraftSelector(QString::fromUtf8(aircraft_db::KIND_HPA), this);
    hpa_selector->apply_callback = [this](auto&&... args) { _apply_aircraft(args...); };
    hpa_tab_index = tabs->addTab(hpa_selector, QStringLiteral("人力機体"));
    propeller_selector = new PropellerSelector(this);
    propeller_selector->apply_callback = [this](auto&&... args) { _apply_propeller(args...); };
    propeller_tab_index = tabs->addTab(propeller_selector, QStringLiteral("プロペラ"));
    for (const StoreSelector* selector : {static_cast<StoreSelector*>(glider_selector),
                                          static_cast<StoreSelector*>(hpa_selector),
                                          static_cast<StoreSelector*>(propeller_selector)}) {
        store_problems << selector->store_problems;
    }
    analysis = add_dock_analysis_pages(tabs, this);
    // Results of the aerodynamic page are drawn on no 3-D model here.
    analysis.aerodynamic->set_overlay_callback({});
    connect(tabs, &QTabWidget::currentChanged, this, [this](int index) { _on_tab_changed(index); });
    root->addWidget(tabs, 1);

    narrow_all(this);
    _sync_selector_tabs();
    refresh();
    refresh_on_language_change(this, [this] { refresh(); });
}

SimulationLibraryPanel::~SimulationLibraryPanel() {
    // The pickers' callbacks point at this panel.
    glider_selector->apply_callback = nullptr;
    hpa_selector->apply_callback = nullptr;
    propeller_selector->apply_callback = nullptr;
    // Flights still held are stored now if their file is free (the user was
    // asked at the quit: may_quit_holding_flights); a file another program
    // holds is not waited for, with the window gone or not. What still cannot
    // be stored is written to the log.
    std::vector<QString> kinds;
    for (const auto& [held_kind, flights] : held_flights) kinds.push_back(held_kind);
    for (const QString& held_kind : kinds) {
        const HeldStored done = store_held_flights(held_kind);
        const auto left = held_flights.find(held_kind);
        if (left == held_flights.end()) continue;
        log_store_problem(QStringLiteral("飛行記録 %1 件を保存できませんでした: ").arg(left->second.size()) +
                          done.failure);
    }
}

QWidget* SimulationLibraryPanel::_build_library_tab() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 6, 4, 4);
    layout->setSpacing(6);
    auto* row = new QHBoxLayout();
    row->addWidget(new QLabel(QStringLiteral("検索:"), page));
    search = new QLineEdit(page);
    search->setClearButtonEnabled(true);
    search->setPlaceholderText(QStringLiteral("試技名・機体DB名・翼型名・結果理由"));
    connect(search, &QLineEdit::textChanged, this, [this] { refresh(); });
    row->addWidget(search, 1);
    result_filter = new QComboBox(page);
    result_filter->addItem(QStringLiteral("すべて"), QString());
    result_filter->addItem(QStringLiteral("正常着水"), QStringLiteral("landed"));
    result_filter->addItem(QStringLiteral("墜落"), QStringLiteral("crashed"));
    connect(result_filter, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    row->addWidget(result_filter);
    layout->addLayout(row);

    problem = problem_label(page);
    layout->addWidget(problem);

    table = new QTableWidget(page);
    LibraryListColumns* columns = setup_record_list(table, COLUMNS(), QAbstractItemView::ExtendedSelection);
    table->setSortingEnabled(true);
    table->horizontalHeader()->setSectionsClickable(true);
    table->horizontalHeader()->setSortIndicatorShown(true);
    // The best record first when the list is first shown.
    table->sortByColumn(0, Qt::AscendingOrder);
    // Rank fits its contents, the attempt and aircraft names stretch, the
    // two airfoil columns keep the width the user gives them.
    QHeaderView* head = table->horizontalHeader();
    head->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    head->setSectionResizeMode(1, QHeaderView::Stretch);
    head->setSectionResizeMode(4, QHeaderView::Stretch);
    head->setSectionResizeMode(5, QHeaderView::Interactive);
    head->setSectionResizeMode(6, QHeaderView::Interactive);
    // The names never narrower than their titles, the airfoils starting as
    // wide as theirs, a cut name whole as a tooltip.
    columns->fit();
    connect(table, &QTableWidget::itemSelectionChanged, this, [this] { _on_selection(); });
    connect(table, &QTableWidget::cellDoubleClicked, this, [this] { tabs->setCurrentIndex(1); });
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table, &QTableWidget::customContextMenuRequested, this, [this](const QPoint& pos) { _show_record_menu(pos); });
    layout->addWidget(table, 1);

    // One button a row, as in the other library docks: four side by side
    // in the dock's width cut every caption.
    auto* buttons = new QVBoxLayout();
    buttons->setSpacing(4);
    const std::array<std::pair<QString, void (SimulationLibraryPanel::*)()>, 4> actions{
        std::pair{QStringLiteral("再読込"), &SimulationLibraryPanel::reload},
        {QStringLiteral("選択記録を削除"), &SimulationLibraryPanel::delete_selected},
        {QStringLiteral("DBを別ファイルへ書出"), &SimulationLibraryPanel::export_db},
        {QStringLiteral("VACUUM（DBを圧縮）"), &SimulationLibraryPanel::vacuum_db}};
    for (const auto& [text, action] : actions) {
        auto* b = new QPushButton(text, page);
        connect(b, &QPushButton::clicked, this, [this, action = action] { (this->*action)(); });
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    return page;
}

QWidget* SimulationLibraryPanel::_build_engine_profiles_tab() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 6, 4, 4);
    profile_table = new QTableWidget(page);
    LibraryListColumns* columns =
        setup_record_list(profile_table, {QStringLiteral("機体名"), QStringLiteral("計算エンジン"), QStringLiteral("原票")},
                          QAbstractItemView::SingleSelection, false);
    profile_table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    columns->fit();
    connect(profile_table, &QTableWidget::itemSelectionChanged, this, [this] { _on_profile_selection(); });
    layout->addWidget(profile_table, 1);
    profile_detail = new QPlainTextEdit(page);
    profile_detail->setReadOnly(true);
    profile_detail->setStyleSheet(QStringLiteral("font-family: Consolas, monospace; font-size: 11px;"));
    layout->addWidget(profile_detail, 2);
    return page;
}

// ------------------------------------------------------------------ records

void SimulationLibraryPanel::refresh(std::optional<int64_t> select_id) {
    if (!select_id) select_id = selected_id();
    std::vector<simulation_db::FlightSummary> rows;
    int64_t total = 0;
    // Why the open store cannot be read now (its file damaged or replaced
    // since it was opened): shown as a store that could not be opened, the
    // store kept, so that a reload lists the file once it is sound again.
    QString unreadable;
    if (db != nullptr) {
        try {
            rows = db->list(search->text().toStdString());
            total = db->count();
        } catch (const std::exception& e) {
            rows.clear();
            unreadable = unreadable_text(db->path(), e);
        }
    }
    const auto missing = kind_problems.find(kind);
    // The store's path (the user's folders) is shown as it is.
    LanguageManager::write_composed(problem, missing != kind_problems.end()
                                                 ? LanguageManager::with_store_paths(missing->second)
                                                 : unreadable);
    problem->setVisible(db == nullptr || !unreadable.isEmpty());
    if (db != nullptr && unreadable.isEmpty()) {
        const std::string status = result_filter->currentData().toString().toStdString();
        if (!status.empty()) {
            std::erase_if(rows, [&](const simulation_db::FlightSummary& r) { return r.result_status != status; });
        }
        LanguageManager::write_composed(header, halvane::tr(QStringLiteral("%1 飛行記録　%2 件 / 全 %3 件　(%4)"))
                                                    .arg(halvane::tr(kind_label(kind)))
                                                    .arg(rows.size())
                                                    .arg(total)
                                                    .arg(LanguageManager::user_part(q(db->filename()))));
    } else {
        LanguageManager::write_composed(
            header, halvane::tr(QStringLiteral("%1 飛行記録　(%2 を開けません)"))
                        .arg(halvane::tr(kind_label(kind)))
                        .arg(LanguageManager::user_part(
                            q(simulation_db::default_path(kind.toStdString()).filename().string()))));
    }

    table->setSortingEnabled(false);
    {
        const QSignalBlocker block(table);
        std::vector<QList<QTableWidgetItem*>> items;
        for (const auto& r : rows) {
            auto* first = new SortItem(QString::number(r.rank), static_cast<double>(r.rank));
            first->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(r.id));
            const QString propeller = q(r.propeller_airfoils);
            const QString result = r.result_status == "crashed" ? QStringLiteral("墜落") : QStringLiteral("着水");
            QList<QTableWidgetItem*> line{
                first,
                new SortItem(q(r.attempt_name)),
                new SortItem(QString::fromStdString(format_real_shown(r.distance_m, 2)),
                             std::isfinite(r.distance_m) ? r.distance_m : -std::numeric_limits<double>::infinity()),
                new SortItem(QString::fromStdString(format_real_shown(r.flight_time_s, 1)),
                             std::isfinite(r.flight_time_s) ? r.flight_time_s : -std::numeric_limits<double>::infinity()),
                new SortItem(q(r.aircraft_source_name)),
                new SortItem(q(r.wing_airfoils)),
                new SortItem(propeller.isEmpty() ? QStringLiteral("—") : propeller, propeller.toCaseFolded()),
                new SortItem(result, result),
                new SortItem(LibraryPanelBase::short_time(q(r.created_at)), q(r.created_at))};
            for (int c : {0, 2, 3}) line[c]->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The airframe's name is the user's (the stored stand-ins for
            // an unsaved or unread airframe are the program's).
            if (is_stored_design_name(r.aircraft_source_name)) LanguageManager::keep_user_text(line[4]);
            if (is_users_attempt_name(r.attempt_name)) LanguageManager::keep_user_text(line[1]);
            items.push_back(line);
        }
        table->clearContents();
        fill_table(table, items);
    }
    table->setSortingEnabled(true);

    int select_row = -1;
    for (int r = 0; select_id && r < table->rowCount(); ++r) {
        if (id_in_row(table, r) == select_id) {
            select_row = r;
            break;
        }
    }
    {
        const QSignalBlocker block(table);
        table->clearSelection();
        if (select_row >= 0) table->selectRow(select_row);
        else if (table->rowCount() > 0) table->selectRow(0);
    }
    _on_selection();
    _refresh_profiles();
}

std::optional<int64_t> SimulationLibraryPanel::selected_id() const {
    int r = table->currentRow();
    if (r < 0 || table->item(r, 0) == nullptr || !table->item(r, 0)->isSelected()) {
        const auto rows = table->selectionModel()->selectedRows(0);
        if (rows.isEmpty()) return std::nullopt;
        r = rows.first().row();
    }
    return id_in_row(table, r);
}

std::vector<int64_t> SimulationLibraryPanel::selected_ids() const {
    std::vector<int> rows;
    for (const QModelIndex& index : table->selectionModel()->selectedRows(0)) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    std::vector<int64_t> ids;
    for (int r : rows) {
        const auto id = id_in_row(table, r);
        if (id && std::find(ids.begin(), ids.end(), *id) == ids.end()) ids.push_back(*id);
    }
    return ids;
}

void SimulationLibraryPanel::reload() { refresh(); }

void SimulationLibraryPanel::record_added(int64_t rec_id) {
    refresh(rec_id);
    if (records_changed) records_changed();
}

std::vector<std::pair<std::string, double>> SimulationLibraryPanel::top_records(int limit) const {
    try {
        return db != nullptr ? db->top_records(limit) : std::vector<std::pair<std::string, double>>{};
    } catch (const std::exception& e) {
        // Logged; the simulator shows no records.
        unreadable_text(db->path(), e);
        return {};
    }
}

QString SimulationLibraryPanel::_rank_for(int64_t rec_id) const {
    std::optional<int64_t> rank;
    try {
        if (db != nullptr) rank = db->rank_of(rec_id);
    } catch (const std::exception& e) {
        unreadable_text(db->path(), e);
    }
    return rank ? QString::number(*rank) : QStringLiteral("—");
}

void SimulationLibraryPanel::set_kind(const QString& new_kind) {
    const std::string key = new_kind.toStdString();
    if (std::find(simulation_db::KINDS.begin(), simulation_db::KINDS.end(), key) == simulation_db::KINDS.end()) return;
    kind = new_kind;
    const auto it = dbs.find(new_kind);
    db = it != dbs.end() ? it->second.get() : nullptr;
    _sync_selector_tabs();
    refresh_analysis_target();
    refresh();
}

namespace {

// SQLite's busy failure when another connection holds the file's write lock
// at this moment, asked without waiting (no busy time-out on this
// connection). Any other failure (no file can be made there, say) is left to
// the opening itself, which tells it; so is a file not there yet (nothing
// holds it, and the asking would make it).
std::optional<sqlite::DatabaseError> locked_now(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
    try {
        sqlite::Connection conn(file);
        conn.exec("BEGIN IMMEDIATE");
        conn.exec("ROLLBACK");
    } catch (const sqlite::DatabaseError& e) {
        if (e.code() != SQLITE_BUSY && e.code() != SQLITE_LOCKED) return std::nullopt;
        // Said as what was done: nothing waited here (the store's usual text
        // tells of a wait that ran out). The file and SQLite's own report
        // are kept.
        const std::string said = e.what();
        constexpr std::string_view REPORT = "。SQLite の報告: ";
        const size_t report = said.find(REPORT);
        const std::string_view sqlite_said =
            report == std::string::npos ? std::string_view() : std::string_view(said).substr(report + REPORT.size());
        return sqlite::DatabaseError(
            sqlite::failure_text("データベースのファイルをほかの処理が使っていて、いまは書き込めません（待たずに確かめました）。"
                                 "しばらくしてからもう一度試してください",
                                 file.string(), sqlite_said),
            e.code());
    }
    return std::nullopt;
}

// Whether a flight's save failed for the flight itself, so that no later
// try of the same store takes it either: a value against the store's rules
// (two samples of one sequence number, say) or too large for it. A lock, a
// full disk, a read-only or damaged file and the like pass with the file.
bool refused_for_the_flight(const std::exception& e) {
    if (const auto* db_error = dynamic_cast<const sqlite::DatabaseError*>(&e)) {
        const int code = db_error->code();
        return code == SQLITE_CONSTRAINT || code == SQLITE_TOOBIG || code == SQLITE_MISMATCH || code == SQLITE_RANGE;
    }
    return dynamic_cast<const InvalidValue*>(&e) != nullptr;
}

}  // namespace

simulation_db::SimulationDB* SimulationLibraryPanel::store_of(const QString& store_kind, bool wait) {
    if (const auto it = dbs.find(store_kind); it != dbs.end()) return it->second.get();
    const std::string key = store_kind.toStdString();
    if (std::find(simulation_db::KINDS.begin(), simulation_db::KINDS.end(), key) == simulation_db::KINDS.end()) {
        return nullptr;
    }
    if (!wait) {
        if (const auto busy = locked_now(simulation_db::default_path(key))) {
            kind_problems[store_kind] = store_problem_text(simulation_db::default_path(key), *busy);
            return nullptr;
        }
    }
    QStringList problems;
    auto opened = open_store_or_note(
        simulation_db::default_path(key), [&key] { return std::make_unique<SimulationDB>(key); }, problems);
    if (!opened) {
        kind_problems[store_kind] = problems.join(QStringLiteral("\n"));
        return nullptr;
    }
    SimulationDB* store = opened.get();
    dbs[store_kind] = std::move(opened);
    kind_problems.erase(store_kind);
    if (kind == store_kind) db = store;
    return store;
}

SimulationLibraryPanel::HeldStored SimulationLibraryPanel::store_held_flights(const QString& store_kind, bool wait) {
    HeldStored done;
    const auto held = held_flights.find(store_kind);
    if (held == held_flights.end() || held->second.empty()) return done;
    // An open store's file held by another connection would keep the window
    // waiting as long at the save: the flights stay held instead.
    if (!wait && dbs.contains(store_kind)) {
        const std::filesystem::path file = simulation_db::default_path(store_kind.toStdString());
        if (const auto busy = locked_now(file)) {
            done.failure = store_problem_text(file, *busy);
            return done;
        }
    }
    SimulationDB* const store = store_of(store_kind, wait);
    if (store == nullptr) {
        const auto problem = kind_problems.find(store_kind);
        done.failure = problem != kind_problems.end() ? problem->second : QString();
        return done;
    }
    std::vector<FinishedFlight>& flights = held->second;
    size_t taken = 0;  // stored, or let go as never to be stored
    for (; taken < flights.size(); ++taken) {
        const FinishedFlight& f = flights[taken];
        try {
            done.ids.push_back(store->save_flight(f.attempt_name, f.outcome, f.airframe, f.propeller, f.scene,
                                                  std::nullopt, std::nullopt, f.samples, std::nullopt,
                                                  &done.notices));
        } catch (const std::exception& e) {
            if (!refused_for_the_flight(e)) {
                done.failure = q(error_message(e));
                break;
            }
            // Kept, it would hold back every flight after it for good.
            const QString text = QStringLiteral("飛行「") + LanguageManager::user_part(QString::fromStdString(f.attempt_name)) +
                                 QStringLiteral("」はこのデータベースに保存できないため、保持をやめました: ") +
                                 QString::fromStdString(error_message(e));
            log_store_problem(text);
            done.refused << text;
            if (taken + 1 == flights.size()) done.newest_refused = true;
        }
    }
    flights.erase(flights.begin(), flights.begin() + static_cast<std::ptrdiff_t>(taken));
    if (flights.empty()) held_flights.erase(held);
    return done;
}

bool SimulationLibraryPanel::may_quit_holding_flights() {
    _agreed_drops.clear();
    bool stored_any = false;
    const auto relist = [this, &stored_any] {
        // Flights stored here are listed, should the quit be stopped later.
        if (!stored_any) return;
        try {
            refresh();
            if (records_changed) records_changed();
        } catch (const std::exception& e) {
            log_store_problem(QString::fromUtf8(e.what()));
        }
    };
    for (;;) {
        size_t still_held = 0;
        QStringList reasons;
        std::vector<QString> kinds;
        for (const auto& [held_kind, flights] : held_flights) kinds.push_back(held_kind);
        for (const QString& held_kind : kinds) {
            const HeldStored done = store_held_flights(held_kind);
            stored_any = stored_any || !done.ids.empty();
            const auto left = held_flights.find(held_kind);
            if (left == held_flights.end()) continue;
            still_held += left->second.size();
            if (!done.failure.isEmpty() && !reasons.contains(done.failure)) reasons << done.failure;
        }
        if (still_held == 0) {
            relist();
            return true;
        }
        QString text =
            halvane::tr(QStringLiteral("飛行記録のデータベースに保存できないため、まだ保存していない飛行が %1 件あります。"))
                .arg(still_held);
        if (!reasons.isEmpty()) text += QLatin1Char('\n') + reasons.join(QLatin1Char('\n'));
        text += QStringLiteral("\n\n") +
                halvane::tr(QStringLiteral("「はい」でもう一度保存を試します。「いいえ」ではこれらの飛行を保存せずに終了します。"
                                           "「キャンセル」では終了しません。"));
        const QMessageBox::StandardButton answer = prompts->ask_yes_no_cancel(this, QStringLiteral("終了の確認"), text);
        if (answer == QMessageBox::Yes) continue;
        relist();
        if (answer != QMessageBox::No) return false;
        for (const auto& [held_kind, flights] : held_flights) _agreed_drops[held_kind] = flights.size();
        return true;
    }
}

void SimulationLibraryPanel::drop_agreed_flights() {
    for (const auto& [held_kind, count] : _agreed_drops) {
        const auto held = held_flights.find(held_kind);
        if (held == held_flights.end()) continue;
        const size_t dropped = std::min(count, held->second.size());
        held->second.erase(held->second.begin(), held->second.begin() + static_cast<std::ptrdiff_t>(dropped));
        if (held->second.empty()) held_flights.erase(held);
        log_store_problem(QStringLiteral("保存できなかった飛行記録 %1 件を、確認のうえ保存せずに終了しました").arg(dropped));
    }
    _agreed_drops.clear();
}

std::optional<SimulationLibraryPanel::RecordMenu> SimulationLibraryPanel::_record_menu_at(const QPoint& pos) {
    QTableWidgetItem* item = table->itemAt(pos);
    if (item == nullptr) return std::nullopt;
    const int row = item->row();
    table->setCurrentCell(row, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const auto id = id_in_row(table, row);
    if (!id || db == nullptr) return std::nullopt;
    std::optional<sqlite::Row> record;
    try {
        record = db->get(*id);
    } catch (const std::exception& e) {
        // No menu for a record that cannot be read: the problem line says why.
        LanguageManager::write_composed(problem, unreadable_text(db->path(), e));
        problem->setVisible(true);
        return std::nullopt;
    }
    if (!record) return std::nullopt;
    RecordMenu out;
    out.id = *id;
    out.menu = std::make_unique<QMenu>(table);
    out.replay = out.menu->addAction(QStringLiteral("記録を再生"));
    const bool has_track = record->integer("sample_count").value_or(0) > 0;
    out.replay->setEnabled(has_track && bool(replay_callback));
    if (!has_track) {
        out.replay->setText(QStringLiteral("記録を再生（時系列データなし）"));
        out.replay->setToolTip(QStringLiteral("version-0.05以前の記録には再生用時系列がありません"));
    } else if (!replay_callback) {
        out.replay->setToolTip(QStringLiteral("この画面ではリプレイを開始できません"));
    }
    return out;
}

void SimulationLibraryPanel::_show_record_menu(const QPoint& pos) {
    auto menu = _record_menu_at(pos);
    if (!menu) return;
    if (menu->menu->exec(table->viewport()->mapToGlobal(pos)) == menu->replay) _replay(*menu);
}

void SimulationLibraryPanel::_replay(const RecordMenu& menu) {
    if (menu.replay->isEnabled() && replay_callback) replay_callback(kind, menu.id);
}

// ------------------------------------------------------- detail and profiles

void SimulationLibraryPanel::_on_selection() {
    const auto id = selected_id();
    if (!id || db == nullptr) {
        _set_detail(QStringLiteral("(記録が選択されていません)"));
        return;
    }
    std::optional<sqlite::Row> r;
    try {
        r = db->get(*id);
    } catch (const std::exception& e) {
        _set_detail(unreadable_text(db->path(), e));
        return;
    }
    if (!r) return;
    // A figure that is missing, not a number or infinite (damaged by another
    // program) shows as no number, as in the list.
    auto real = [&](const char* column, int decimals) {
        return QString::fromStdString(
            format_finite_shown(r->real(column).value_or(std::numeric_limits<double>::quiet_NaN()), decimals));
    };
    auto text = [&](const char* column) { return q(r->text(column)); };
    auto or_else = [&](const char* column, const QString& otherwise) {
        const QString value = text(column);
        return value.isEmpty() ? otherwise : value;
    };
    // A design's name from the user's store, as typed; the program's stand-ins
    // follow the language.
    auto source = [](const std::string& name) {
        return is_stored_design_name(name) ? LanguageManager::user_part(q(name)) : q(name);
    };
    const QString reason = text("crash_reason");
    const bool crashed = text("result_status") == QLatin1String("crashed");
    QString result = QStringLiteral("結果: ") + (crashed ? QStringLiteral("墜落") : QStringLiteral("正常着水"));
    if (!reason.isEmpty()) result += QStringLiteral(" (") + reason + QStringLiteral(")");
    const int64_t samples = r->integer("sample_count").value_or(0);
    const QString track = samples != 0 ? QStringLiteral("再生用時系列: ") + real("sample_rate_hz", 1) +
                                             QStringLiteral(" Hz / %1 サンプル").arg(samples)
                                       : QStringLiteral("再生用時系列: なし（旧形式の記録）");
    // The items of a line stand apart by marked gaps, in English too.
    const QString gap = item_gap_text(3);
    const QStringList lines{
        QStringLiteral("第%1位").arg(_rank_for(*id)) + item_gap_text(2) + QStringLiteral("#%1").arg(*id) +
            item_gap_text(2) +
            (is_users_attempt_name(r->text("attempt_name")) ? LanguageManager::user_part(text("attempt_name"))
                                                            : text("attempt_name")),
        QStringLiteral("飛距離: ") + real("distance_m", 2) + QStringLiteral(" m") + gap + QStringLiteral("飛行時間: ") +
            real("flight_time_s", 1) + QStringLiteral(" s"),
        result,
        QStringLiteral("日時: ") + text("created_at"),
        QString(),
        QStringLiteral("機体モデリングDB: ") + source(r->text("aircraft_source_name")),
        QStringLiteral("プロペラモデリングDB: ") + source(r->text("propeller_source_name")),
        QStringLiteral("翼幅: ") + real("span_m", 3) + QStringLiteral(" m") + gap + QStringLiteral("主翼面積: ") +
            real("wing_area_m2", 3) + QStringLiteral(" m²"),
        QStringLiteral("AR: ") + real("aspect_ratio", 3) + gap + QStringLiteral("質量: ") + real("mass_kg", 2) +
            QStringLiteral(" kg"),
        QStringLiteral("風: ") + real("wind_speed_mps", 2) + QStringLiteral(" m/s  方位 ") + real("wind_dir_deg", 1) +
            QStringLiteral("°"),
        QStringLiteral("ペダル出力: ") + real("pilot_power_w", 1) + QStringLiteral(" W"),
        QString(),
        track,
        QString(),
        QStringLiteral("計算エンジン: ") + text("calculation_engine"),
        QStringLiteral("【計算エンジン諸元】"),
        indents_kept(pretty_json(r->optional_text("engine_profile_json"))),
        QString(),
        QStringLiteral("主翼型: ") + or_else("wing_airfoils", QStringLiteral("内蔵翼型")),
        QStringLiteral("尾翼型: ") + or_else("tail_airfoils", QStringLiteral("内蔵翼型")),
        QStringLiteral("プロペラ翼型: ") + or_else("propeller_airfoils", QStringLiteral("なし")),
        QString(),
        QStringLiteral("【全翼型（段別）】"),
        indents_kept(pretty_json(r->optional_text("airfoils_json"))),
        QString(),
        QStringLiteral("【機体の全パラメータ】"),
        indents_kept(pretty_json(r->optional_text("aircraft_json"))),
        QString(),
        QStringLiteral("【プロペラの全パラメータ】"),
        indents_kept(pretty_json(r->optional_text("propeller_json"))),
        QString(),
        QStringLiteral("【飛行モデルの全パラメータ】"),
        indents_kept(pretty_json(r->optional_text("flight_model_json"))),
        QString(),
        QStringLiteral("【会場・発進条件】"),
        indents_kept(pretty_json(r->optional_text("scene_json"))),
    };
    _set_detail(lines.join(QLatin1Char('\n')));
}

void SimulationLibraryPanel::_refresh_profiles() {
    std::vector<sqlite::Row> profiles;
    QString unreadable;
    try {
        if (db != nullptr) profiles = db->list_engine_profiles();
    } catch (const std::exception& e) {
        unreadable = unreadable_text(db->path(), e);
    }
    {
        const QSignalBlocker block(profile_table);
        std::vector<QList<QTableWidgetItem*>> items;
        for (const auto& p : profiles) {
            auto* first = new QTableWidgetItem(q(p.text("name")));
            first->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(*p.integer("id")));
            items.push_back({first, new QTableWidgetItem(q(p.text("calculation_engine"))),
                             new QTableWidgetItem(q(p.text("source")))});
        }
        profile_table->clearContents();
        fill_table(profile_table, items);
    }
    if (!unreadable.isEmpty()) {
        LanguageManager::write_composed(profile_detail, unreadable);
        return;
    }
    if (profiles.empty()) {
        profile_detail->setPlainText(QStringLiteral("(登録された計算機体はありません)"));
        return;
    }
    profile_table->clearSelection();
    profile_table->selectRow(0);
    _on_profile_selection();
}

void SimulationLibraryPanel::_on_profile_selection() {
    const auto items = profile_table->selectedItems();
    if (items.isEmpty()) return;
    const auto id = id_in_row(profile_table, items.first()->row());
    if (!id || db == nullptr) return;
    std::optional<sqlite::Row> p;
    try {
        p = db->get_engine_profile(*id);
    } catch (const std::exception& e) {
        LanguageManager::write_composed(profile_detail, unreadable_text(db->path(), e));
        return;
    }
    if (!p) return;
    profile_detail->setPlainText(QStringList{q(p->text("name")), QStringLiteral("計算エンジン: ") + q(p->text("calculation_engine")),
                                             QStringLiteral("原票: ") + q(p->text("source")), q(p->text("description")),
                                             QString(), QStringLiteral("【VR36 詳細機体データ】"),
                                             pretty_json(p->optional_text("profile_json"))}
                                     .join(QLatin1Char('\n')));
}

// -------------------------------------------------------------- maintenance

void SimulationLibraryPanel::delete_selected() {
    if (db == nullptr) return;
    size_t n = 0;
    try {
        std::vector<std::pair<int64_t, QString>> found;
        for (int64_t id : selected_ids()) {
            if (auto r = db->get(id)) found.emplace_back(id, q(r->text("attempt_name")));
        }
        if (found.empty()) return;
        n = found.size();
        QString question;
        if (n == 1) {
            question = halvane::tr(QStringLiteral("「%1」の飛行記録を削除しますか?")).arg(LanguageManager::user_part(found[0].second));
        } else {
            QStringList names;
            for (size_t i = 0; i < n && i < 8; ++i) names << QStringLiteral("・") + LanguageManager::user_part(found[i].second);
            question = halvane::tr(QStringLiteral("選択した %1 件の飛行記録をまとめて削除しますか?\n\n")).arg(n) +
                       names.join('\n');
            if (n > 8) question += QStringLiteral("\nほか %1 件").arg(n - 8);
        }
        if (!prompts->ask_yes_no(this, QStringLiteral("削除の確認"), question)) return;
        std::vector<int64_t> ids;
        for (const auto& f : found) ids.push_back(f.first);
        // Each flight takes its samples with it: a season's records are
        // seconds of work, off the window's thread.
        run_store_job(this, QStringLiteral("削除"), QStringLiteral("飛行記録を削除しています…"),
                      [store = db, &ids] { store->delete_many(ids); });
    } catch (const std::exception& e) {
        _report_failure(QStringLiteral("削除に失敗しました"), e);
        return;
    }
    // The records are gone from here on: a list that cannot be read back is
    // told as such, never as a failed deletion.
    try {
        refresh();
        if (records_changed) records_changed();
    } catch (const std::exception& e) {
        _report_failure(QStringLiteral("飛行記録を削除しましたが、一覧を更新できませんでした"), e);
        return;
    }
    _notify(QStringLiteral("飛行記録を %1 件削除しました").arg(n));
}

bool SimulationLibraryPanel::clear_all() {
    if (db == nullptr) return false;
    const QString failed = QStringLiteral("飛行記録のクリアに失敗しました");
    try {
        if (db->count() == 0) return true;
    } catch (const std::exception& e) {
        _report_failure(failed, e);
        return false;
    }
    if (!prompts->ask_yes_no(this, QStringLiteral("記録をクリア"),
                             halvane::tr(QStringLiteral("%1の飛行記録をすべて削除しますか?\n対象: %2"))
                                 .arg(halvane::tr(kind_label(kind)), LanguageManager::user_part(q(db->filename()))))) {
        return false;
    }
    try {
        run_store_job(this, QStringLiteral("記録をクリア"), QStringLiteral("飛行記録を削除しています…"),
                      [store = db] { store->clear(); });
    } catch (const std::exception& e) {
        _report_failure(failed, e);
        return false;
    }
    // The records are gone from here on, as the caller is told: a list that
    // cannot be read back is told as such.
    try {
        refresh();
        if (records_changed) records_changed();
    } catch (const std::exception& e) {
        _report_failure(QStringLiteral("飛行記録をクリアしましたが、一覧を更新できませんでした"), e);
    }
    return true;
}

void SimulationLibraryPanel::export_db() {
    if (db == nullptr) return;
    const QString file = q(db->filename());
    export_store_copy(QStringLiteral("シミュレーションDBの書き出し"), file, file,
                      [this](const std::string& path) { db->export_to(path); });
}

void SimulationLibraryPanel::vacuum_db() {
    if (db == nullptr) return;
    const auto sizes = vacuum_database(this, *prompts, q(db->filename()), [this] { return db->vacuum(); });
    if (!sizes) return;
    _notify(QStringLiteral("VACUUM完了: ") + LanguageManager::user_part(q(db->filename())) + QStringLiteral(" ") +
            human_bytes(static_cast<double>(sizes->first)) + QStringLiteral(" → ") +
            human_bytes(static_cast<double>(sizes->second)));
}

// ------------------------------------------------ the airframe being flown

void SimulationLibraryPanel::set_sim_view(SimAirframe airframe_of_view) {
    sim_view = std::move(airframe_of_view);
    _analysis_target = nullptr;
    _analysis_target_signature.reset();
    _panel_signatures.clear();
    _handed_tabs.clear();
    refresh_analysis_target(true);
}

void SimulationLibraryPanel::refresh_analysis_target(bool force) {
    const aircraft::AircraftSpec* airframe = sim_view ? sim_view() : nullptr;
    if (airframe == nullptr) return;
    const int index = tabs->currentIndex();
    DockAnalysisTab* tab = analysis.at(index);
    if (tab == nullptr) return;
    const Key key{aircraft::airframe_signature(*airframe), kind};
    if (!force && !tab->awaits_target()) {
        auto it = _panel_signatures.find(index);
        if (it != _panel_signatures.end() && it->second == key) {
            // The same wing, flown as another airframe or changed in place
            // (its mass, tail, body): the page keeps its target and its
            // fields, and takes down results of the airframe as it was.
            tab->follow_airframe();
            return;
        }
    }
    // A page that holds an airframe already would drop what was typed in it.
    const bool changed = !force && !tab->awaits_target() && _handed_tabs.contains(index);
    if (!_analysis_target || _analysis_target_signature != key) {
        _analysis_target = std::make_shared<SimAnalysisTarget>(airframe);
        _analysis_target_signature = key;
        _panel_signatures.clear();
    }
    // Taken before asking, so that the next look at the tab does not ask
    // again for this change; on No the page keeps what was typed in it (its
    // wing tables' edits not yet applied), as in the aircraft dock.
    _panel_signatures[index] = key;
    if (changed && !tab->may_reload(*prompts)) return;
    _handed_tabs.insert(index);
    if (tab == analysis.aerodynamic.get()) {
        tab->apply_target(_analysis_target, kind, window(),
                          QStringLiteral("「%1」を空力解析タブへ取り込んでいます…").arg(LanguageManager::user_part(q(airframe->label))));
    } else {
        tab->set_target(_analysis_target, kind);
    }
}

void SimulationLibraryPanel::_on_tab_changed(int index) {
    if (analysis.at(index) != nullptr) refresh_analysis_target();
}

void SimulationLibraryPanel::_sync_selector_tabs() {
    const bool glider = kind == QLatin1String(simulation_db::KIND_GLIDER);
    const int current = tabs->currentIndex();
    {
        // Hiding the current tab makes the tab widget pick another one; the
        // first tab is chosen below instead.
        const QSignalBlocker block(tabs);
        tabs->setTabVisible(glider_tab_index, glider);
        tabs->setTabVisible(hpa_tab_index, !glider);
        tabs->setTabVisible(propeller_tab_index, !glider);
    }
    if (glider) {
        glider_selector->refresh();
    } else {
        hpa_selector->refresh();
        propeller_selector->refresh();
    }
    if (!tabs->isTabVisible(current)) tabs->setCurrentIndex(0);
}

void SimulationLibraryPanel::_apply_aircraft(const QString& aircraft_kind, const aircraft::AircraftSpec& airframe,
                                             const std::optional<geometry::PropellerSpec>& prop_spec,
                                             const QString& source_name,
                                             const std::function<void(double, const QString&)>& progress) {
    if (aircraft_apply_callback) aircraft_apply_callback(aircraft_kind, airframe, prop_spec, source_name, progress);
}

void SimulationLibraryPanel::_apply_propeller(const geometry::PropellerSpec& prop_spec, const QString& source_name) {
    if (propeller_apply_callback) propeller_apply_callback(prop_spec, source_name);
}

SimulationDBDock::SimulationDBDock(QWidget* parent)
    : CollapsibleDBDock(QStringLiteral("シミュレーション記録データベース (SQLite)"), new SimulationLibraryPanel(),
                        QStringLiteral("飛行記録DB"), parent) {
    setObjectName(QStringLiteral("simulation_db_dock"));
}

}  // namespace halvane
