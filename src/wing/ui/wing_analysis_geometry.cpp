#include "wing/ui/wing_analysis_geometry.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>

#include "airfoil/airfoil_source.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/text.h"
#include "common/ui/command_buttons.h"
#include "common/ui/db_panel_base.h"
#include "common/ui/grid_keys.h"
#include "common/ui/language_manager.h"
#include "common/ui/prompts.h"
#include "common/ui/spin_boxes.h"
#include "wing/ui/wing_geometry_previews.h"
#include "common/ui/qt_number_text.h"

namespace halvane::wing {

namespace {

// Item data of a number cell the table wrote: the exact value, and the text it
// was shown as (the value counts while the cell still shows that text).
constexpr int ROLE_EXACT = Qt::UserRole + 1;
constexpr int ROLE_SHOWN = Qt::UserRole + 2;

const QString TABLE_TITLE = QStringLiteral("多段翼入力");
const QString STALE_TABLE_QUESTION = QStringLiteral(
    "この表を読み込んだ後に、主翼がほかの画面で変更されています。\n"
    "表の内容で主翼を上書きしますか?（いいえ: 主翼も表もそのままです）");
const QString REGISTER_TITLE = QStringLiteral("機体データベース登録");
const QString UNSTORED_COPY_QUESTION =
    QStringLiteral("データベースから選んだ機体へ表から反映した変更は、機体データベースに登録されていません。変更を破棄しますか?");
// Both at once, asked once: the table's values and the copy's registration.
const QString UNAPPLIED_AND_UNSTORED_CLOSING = QStringLiteral(
    "表で変更した値は反映されていません。データベースから選んだ機体へ表から反映した変更も、機体データベースに登録されていません。"
    "両方の変更を破棄して閉じますか?");
const QString UNAPPLIED_AND_UNSTORED_RELOADING = QStringLiteral(
    "表で変更した値は反映されていません。データベースから選んだ機体へ表から反映した変更も、機体データベースに登録されていません。"
    "両方の変更を破棄して表を読み込み直しますか?");
const QString FULL_LIST_FIRST = QStringLiteral("0: 内蔵翼型／翼根の翼型に従う");

QString qs(const std::string& text) { return QString::fromStdString(text); }
QString trimmed(const QString& text) { return qs(strip(text.toStdString())); }

// The exact value behind a number cell the table wrote, while it still shows
// the text it was written with.
std::optional<double> exact_behind(const QTableWidgetItem& item) {
    if (!item.data(ROLE_EXACT).isValid() || item.text() != item.data(ROLE_SHOWN).toString()) return std::nullopt;
    return item.data(ROLE_EXACT).toDouble();
}

// The width the station table's columns take: the row labels, every
// section, the frame, and the vertical scroll bar while it shows one.
int columns_width(const QTableWidget& table) {
    const QScrollBar* bar = table.verticalScrollBar();
    return table.verticalHeader()->width() + table.horizontalHeader()->length() + 2 * table.frameWidth() +
           (bar->maximum() > 0 ? bar->sizeHint().width() : 0);
}

// The station table asks for its columns' width as its least: beside it the
// figure gives way first, and the unit column is not pushed behind the
// table's scroll bar. A host that lets the table be narrower (a dock, which
// stacks the figure under it) sets a least width of its own.
class StationTable : public QTableWidget {
public:
    using QTableWidget::QTableWidget;
    QSize minimumSizeHint() const override {
        return {columns_width(*this), QTableWidget::minimumSizeHint().height()};
    }
};

}  // namespace

// ------------------------------------------------------------ selector

LazyAirfoilCombo::LazyAirfoilCombo(int current_id, const QString& current_text,
                                   std::function<QStandardItemModel*()> model_factory, QWidget* parent)
    : QComboBox(parent), _model_factory(std::move(model_factory)) {
    addItem(current_text, current_id);
    // A pick by the user ends an unlisted airfoil; connected before any
    // listener, so they read the new id.
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) _unlisted_id.reset();
    });
}

int LazyAirfoilCombo::current_id() const {
    if (_unlisted_id) return *_unlisted_id;
    const QVariant data = currentData(Qt::UserRole);
    return data.isValid() ? std::max(data.toInt(), 0) : 0;
}

void LazyAirfoilCombo::attach_full_model() {
    if (_full_model_attached) return;
    const QVariant data = currentData(Qt::UserRole);
    const int id = data.isValid() ? std::max(data.toInt(), 0) : 0;
    const QString shown = currentText();
    const QSignalBlocker blocker(this);
    // The list view is set up here, at the first opening: a selector that is
    // never opened never builds its popup.
    QAbstractItemView* list = view();
    list->setStyleSheet(QStringLiteral(
        "QAbstractItemView { background-color: white; color: #111111; selection-background-color: #2878c8; "
        "selection-color: white; }"));
    list->setTextElideMode(Qt::ElideRight);
    list->setMinimumWidth(190);
    list->setMaximumWidth(300);
    setModel(_model_factory());
    const int index = findData(id, Qt::UserRole);
    if (index >= 0 || id == 0) {
        setCurrentIndex(std::max(index, 0));
    } else {
        // The list does not hold this airfoil: keep it, shown by its text,
        // until the user picks another.
        _unlisted_id = id;
        setCurrentIndex(-1);
        setEditText(shown);
    }
    _full_model_attached = true;
}

void LazyAirfoilCombo::showPopup() {
    attach_full_model();
    QComboBox::showPopup();
}

// ------------------------------------------------------------ register dialog

AirframeRegisterDialog::AirframeRegisterDialog(const aircraft::AircraftSpec& airframe, const QString& default_name,
                                               QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("機体データベースに登録"));
    setMinimumWidth(400);
    auto* layout = new QVBoxLayout(this);
    const auto panels = static_cast<long long>(airframe.planform_sections().size()) - 1;
    summary = new QLabel(
        "翼幅 " + fixed_text(airframe.span_m, 2) + " m / 主翼面積 " + fixed_text(airframe.wing_area(), 2) + " m² / AR " +
            fixed_text(airframe.aspect_ratio(), 1) + " / 平面形 " + QString::number(panels) + " 段\n上反角 " +
            fixed_text(airframe.dihedral_deg, 1) + "° → " + fixed_text(airframe.dihedral_outer_deg, 1) + "°　前縁後退角 " +
            fixed_text(leading_edge_sweep_deg(airframe_station_rows(&airframe), table_half_span(airframe)), 1) +
            "°　ねじり下げ " + fixed_text(airframe.twist_deg, 1) + "°",
        this);
    summary->setWordWrap(true);
    summary->setStyleSheet(QStringLiteral("color:#345;"));
    layout->addWidget(summary);

    auto* form = new QFormLayout();
    name_edit = new QLineEdit(default_name, this);
    name_edit->selectAll();
    form->addRow(QStringLiteral("新しい機体の名称:"), name_edit);
    note_edit = new QLineEdit(this);
    note_edit->setPlaceholderText(QStringLiteral("解析用に作った平面形 など(省略可)"));
    form->addRow(QStringLiteral("メモ:"), note_edit);
    layout->addLayout(form);

    apply_first = new QCheckBox(QStringLiteral("いまの表の値を機体へ反映してから登録する"), this);
    apply_first->setChecked(true);
    layout->addWidget(apply_first);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("新しい機体を登録"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("やめる"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

AirframeRegisterDialog::Values AirframeRegisterDialog::values() const {
    return {trimmed(name_edit->text()), trimmed(note_edit->text()), apply_first->isChecked()};
}

// ------------------------------------------------------------ editor

class WingAnalysisGeometryEditor::LoadingGuard {
public:
    explicit LoadingGuard(bool& flag) : flag_(flag) { flag_ = true; }
    ~LoadingGuard() { flag_ = false; }
    LoadingGuard(const LoadingGuard&) = delete;
    LoadingGuard& operator=(const LoadingGuard&) = delete;

private:
    bool& flag_;
};

const QStringList& WingAnalysisGeometryEditor::ROW_LABELS() {
    static const QStringList labels = [] {
        QStringList list;
        for (const char* label : station_row_labels()) list << QString::fromUtf8(label);
        return list;
    }();
    return labels;
}

const QStringList& WingAnalysisGeometryEditor::UNITS() {
    static const QStringList units = [] {
        QStringList list;
        for (const char* unit : station_row_units()) list << QString::fromUtf8(unit);
        return list;
    }();
    return units;
}

WingAnalysisGeometryEditor::WingAnalysisGeometryEditor(QWidget* parent, Preview kind, QWidget* preview_widget,
                                                       const QString& title, int preview_stretch)
    : QGroupBox(parent), lattice(kind != Preview::Normalized), preview_kind(kind), prompts(&Prompts::standard()) {
    if (!title.isEmpty()) {
        setTitle(title);
    } else {
        setTitle(kind == Preview::Lattice  ? QStringLiteral("多段翼・上反角入力 / 渦格子配置")
                 : kind == Preview::Strip  ? QStringLiteral("多段翼・上反角入力 / 翼幅分割配置")
                                           : QStringLiteral("多段翼・上反角入力 / 正規化形状"));
    }
    auto* root = _row = new QHBoxLayout(this);
    root->setContentsMargins(7, 8, 7, 7);
    root->setSpacing(9);

    auto* side = new QVBoxLayout();
    auto* hint = new QLabel(QStringLiteral("列＝翼根・折れ点・翼端　／　値を編集後［多段翼・上反角を機体へ反映］"), this);
    hint->setStyleSheet(QStringLiteral("color:#334e68;"));
    // The line wraps rather than widening the side beyond the table.
    hint->setWordWrap(true);
    side->addWidget(hint);

    table = new StationTable(STATION_ROW_COUNT, 3, this);
    // The selectors' look lives here too: one style sheet for the table, none
    // of their own, keeps building a selector cheap.
    table->setStyleSheet(QStringLiteral(
        "QTableWidget QLineEdit { background-color: #ffffff; color: #172b3a; selection-background-color: #cce4ff; "
        "selection-color: #172b3a; border: 1px solid #2485d6; border-radius: 2px; padding: 0px 2px; }"
        "QComboBox { background-color: white; color: #111111; border: 1px solid #9aa7b2; padding: 2px 5px; "
        "combobox-popup: 0; }QComboBox:focus { border: 1px solid #2878c8; }QComboBox QAbstractItemView { "
        "background-color: white; color: #111111; selection-background-color: #2878c8; selection-color: white; "
        "outline: 0; border: 1px solid #8795a1; }QComboBox QLineEdit { background-color: white; color: #111111; "
        "border: none; padding: 0px; }"));
    table->setVerticalHeaderLabels(ROW_LABELS());
    table->setHorizontalHeaderLabels({QStringLiteral("翼根"), QStringLiteral("翼端"), QStringLiteral("単位")});
    table->setMinimumHeight(224);
    // The table asks for the width of its columns, no less (StationTable)
    // and no more: the preview beside it gets the rest. Squeezed below it
    // (in a dock), it scrolls sideways.
    table->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    table->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Expanding);
    // Its size hint keeps room for a vertical scroll bar it may not show;
    // the widest it may be follows the columns and the bar it shows.
    // The table is the context and the only capture: its headers signal while
    // the editor is destroyed, when the editor is no longer one.
    const auto fit_width = [t = table] {
        t->setMaximumWidth(columns_width(*t));
        t->updateGeometry();  // its least width follows the columns too
    };
    connect(table->horizontalHeader(), &QHeaderView::sectionResized, table, fit_width);
    connect(table->horizontalHeader(), &QHeaderView::sectionCountChanged, table, fit_width);
    connect(table->verticalHeader(), &QHeaderView::geometriesChanged, table, fit_width);
    connect(table->verticalScrollBar(), &QScrollBar::rangeChanged, table, fit_width);
    table->setAlternatingRowColors(true);
    take_grid_keys(table);
    connect(table, &QTableWidget::cellChanged, this, &WingAnalysisGeometryEditor::_table_changed);
    side->addWidget(table);

    // The buttons in three rows (the stations, applying, registering): in
    // one row their captions would make the side wider than the table.
    auto* buttons = new QGridLayout();
    buttons->setContentsMargins(0, 0, 0, 0);
    add_button = new QPushButton(QStringLiteral("＋ 折れ点"), this);
    remove_button = new QPushButton(QStringLiteral("－ 折れ点"), this);
    apply_button = new QPushButton(QStringLiteral("多段翼・上反角を機体へ反映"), this);
    register_button = new QPushButton(QStringLiteral("機体データベース登録"), this);
    register_button->setToolTip(
        QStringLiteral("いま解析している機体を、新しい名前で機体データベースへ登録します。\n"
                       "表を編集した多段平面形・上反角も、そのまま新しい機体として残せます。"));
    // Enter in a field or a cell of the window never presses them: each
    // changes the table or the airframe.
    for (QPushButton* button : {add_button, remove_button, apply_button, register_button}) take_own_enter_only(button);
    buttons->addWidget(add_button, 0, 0);
    buttons->addWidget(remove_button, 0, 1);
    buttons->setColumnStretch(2, 1);
    buttons->addWidget(apply_button, 1, 0, 1, 3);
    buttons->addWidget(register_button, 2, 0, 1, 3);
    connect(add_button, &QPushButton::clicked, this, &WingAnalysisGeometryEditor::add_station);
    connect(remove_button, &QPushButton::clicked, this, &WingAnalysisGeometryEditor::remove_station);
    connect(apply_button, &QPushButton::clicked, this, [this] { apply_to_airframe(); });
    connect(register_button, &QPushButton::clicked, this, &WingAnalysisGeometryEditor::register_to_database);
    side->addLayout(buttons);
    // The side takes the width of its table (and buttons) and no more: the
    // room left over goes to the preview.
    root->addLayout(side, 0);

    if (preview_widget != nullptr) {
        preview = preview_widget;
    } else if (kind == Preview::Normalized) {
        preview = new WingNormalizedPreview(this);
    } else {
        preview = new WingLatticePreview(this, kind == Preview::Lattice ? WingLatticePreview::Mode::Lattice
                                                                        : WingLatticePreview::Mode::Strip);
    }
    // The built-in figure gives way to the table's columns: it stands beside
    // them while the row leaves it its least width and goes under the table
    // where it does not (_place_preview), so that it never holds the row, and
    // with it the window, wider. A host's preview keeps its own least width.
    _preview_least = preview->minimumWidth() > 0 ? preview->minimumWidth() : preview->minimumSizeHint().width();
    if (preview_widget == nullptr) preview->setMinimumWidth(1);
    root->addWidget(preview, preview_stretch);
}

bool WingAnalysisGeometryEditor::event(QEvent* event) {
    const bool handled = QGroupBox::event(event);
    const QEvent::Type type = event->type();
    if (type == QEvent::Resize || type == QEvent::LayoutRequest || type == QEvent::Show) _place_preview();
    return handled;
}

void WingAnalysisGeometryEditor::_place_preview() {
    // A dock that stacks its narrow rows places this one too.
    if (_row->property("stacks_when_narrow").toBool() || !isVisible()) return;
    const QMargins margins = _row->contentsMargins();
    const int beside = margins.left() + columns_width(*table) + _row->spacing() + _preview_least + margins.right();
    const QBoxLayout::Direction wanted =
        contentsRect().width() >= beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (_row->direction() != wanted) _row->setDirection(wanted);
}

void WingAnalysisGeometryEditor::set_target(TargetPtr target) {
    view = std::move(target);
    const bool on = view != nullptr;
    for (QPushButton* b : {apply_button, register_button, add_button, remove_button}) b->setEnabled(on);
    refresh();
}

void WingAnalysisGeometryEditor::refresh() {
    {
        const LoadingGuard loading(_loading);
        const aircraft::AircraftSpec* airframe = view ? view->airframe() : nullptr;
        const std::vector<StationRow> rows = airframe_station_rows(airframe);
        const int n = static_cast<int>(rows.size());
        table->setColumnCount(n + 1);
        _relabel();
        for (int c = 0; c < n; ++c) {
            const StationRow& r = rows[c];
            table->setItem(ROW_ENABLED, c, new QTableWidgetItem(QStringLiteral("ON")));
            _set_number(ROW_ETA, c, r.eta, 4);
            _set_number(ROW_CHORD, c, r.chord, 4);
            _set_number(ROW_LE, c, r.leading_edge, 4);
            _set_number(ROW_DIHEDRAL, c, r.dihedral, 2);
            _set_number(ROW_TWIST, c, r.twist, 2);
            delete table->takeItem(ROW_AIRFOIL, c);
            table->setCellWidget(ROW_AIRFOIL, c, make_airfoil_combo(r.airfoil, c));
        }
        table->removeCellWidget(ROW_AIRFOIL, n);
        for (int r = 0; r < STATION_ROW_COUNT; ++r) {
            auto* unit = new QTableWidgetItem(UNITS()[r]);
            unit->setFlags(unit->flags() & ~Qt::ItemIsEditable);
            unit->setBackground(QColor(0xee, 0xf2, 0xf6));
            table->setItem(r, n, unit);
        }
        table->resizeColumnsToContents();
    }
    _loaded = _contents();
    _loaded_rows = airframe_station_rows(view ? view->airframe() : nullptr);
    _update_preview();
}

QStringList WingAnalysisGeometryEditor::_contents() const {
    // A cell still being typed into holds the user's value only in its
    // editor until Enter or a move elsewhere takes it in: it is counted as
    // typed, so that nothing drops it unasked.
    const QModelIndex editing = table->currentIndex();
    const QWidget* editor = editing.isValid() ? table->indexWidget(editing) : nullptr;
    QStringList out;
    const int n = table->columnCount() - 1;
    for (int c = 0; c < n; ++c) {
        for (int r = 0; r < TEXT_ROW_COUNT; ++r) {
            const QTableWidgetItem* item = table->item(r, c);
            if (editor && editing.row() == r && editing.column() == c) {
                out << editor->metaObject()->userProperty().read(editor).toString();
            } else {
                out << (item ? item->text() : QString());
            }
        }
        out << QString::number(airfoil_id(c));
    }
    return out;
}

bool WingAnalysisGeometryEditor::has_unapplied_edits() const { return _contents() != _loaded; }

bool WingAnalysisGeometryEditor::follow_airframe() {
    if (!view || has_unapplied_edits()) return false;
    if (airframe_station_rows(view->airframe()) == _loaded_rows) {
        _update_preview();
        return false;
    }
    refresh();
    return true;
}

bool may_drop_unapplied_tables(QWidget* window, Prompts& prompts, TableDrop drop,
                               const WingAnalysisGeometryEditor* applying) {
    const QList<WingAnalysisGeometryEditor*> tables = window->findChildren<WingAnalysisGeometryEditor*>();
    const bool edited = std::any_of(tables.begin(), tables.end(), [applying](const WingAnalysisGeometryEditor* t) {
        if (applying && (t == applying || t->target() != applying->target())) return false;
        return t->has_unapplied_edits();
    });
    // Applying keeps the target; closing or another target lets go of it, and
    // with it of a stored airframe's copy that the tables changed in memory
    // and nothing has registered.
    const bool unstored = !applying && std::any_of(tables.begin(), tables.end(), [](const WingAnalysisGeometryEditor* t) {
        const auto* copy = dynamic_cast<const AirframeTarget*>(t->target().get());
        return copy && copy->holds_unstored_edits();
    });
    const QString title = QStringLiteral("変更の確認");
    // Both would go: one question names both, and one answer settles both.
    if (edited && unstored)
        return prompts.ask_yes_no(window, title,
                                  drop == TableDrop::Closing ? UNAPPLIED_AND_UNSTORED_CLOSING
                                                             : UNAPPLIED_AND_UNSTORED_RELOADING);
    if (edited) {
        return drop == TableDrop::Closing
                   ? agrees_to_drop_changes(window, prompts)
                   : prompts.ask_yes_no(window, title,
                                        QStringLiteral("表で変更した値は反映されていません。変更を破棄して表を読み込み直しますか?"));
    }
    return !unstored || prompts.ask_yes_no(window, title, UNSTORED_COPY_QUESTION);
}

void WingAnalysisGeometryEditor::set_lattice_counts(int chordwise, int spanwise) {
    if (auto* lattice_preview = dynamic_cast<WingLatticePreview*>(preview)) {
        lattice_preview->set_lattice(chordwise, spanwise);
    }
}

void WingAnalysisGeometryEditor::_relabel() {
    const int n = table->columnCount() - 1;
    QStringList headers;
    for (int c = 0; c < n; ++c) headers << qs(station_header(c, n));
    headers << QStringLiteral("単位");
    table->setHorizontalHeaderLabels(headers);
}

void WingAnalysisGeometryEditor::_set_number(int row, int column, double value, int decimals) {
    const QString text = fixed_text(value, decimals);
    auto* item = new QTableWidgetItem(text);
    item->setData(ROLE_EXACT, value);
    item->setData(ROLE_SHOWN, text);
    table->setItem(row, column, item);
}

std::optional<double> WingAnalysisGeometryEditor::_cell_number(int row, int column) const {
    const QTableWidgetItem* item = table->item(row, column);
    if (item == nullptr) return std::nullopt;
    if (const auto exact = exact_behind(*item)) return exact;
    return parse_cell_number(item->text().toStdString());
}

std::vector<StationRow> WingAnalysisGeometryEditor::station_rows() const {
    const int n = table->columnCount() - 1;
    std::vector<StationRow> rows;
    rows.reserve(std::max(n, 0));
    for (int c = 0; c < n; ++c) {
        StationCells cells;
        cells.name = station_name(c, n);
        for (int r = 0; r < TEXT_ROW_COUNT; ++r) {
            const QTableWidgetItem* item = table->item(r, c);
            if (item == nullptr) continue;
            cells.texts[r] = item->text().toStdString();
            cells.exact[r] = exact_behind(*item);
        }
        cells.airfoil = airfoil_id(c);
        rows.push_back(read_station(cells));
    }
    return rows;
}

int WingAnalysisGeometryEditor::airfoil_id(int column) const {
    // Every station column holds its airfoil picker (refresh, add_station).
    if (auto* combo = qobject_cast<LazyAirfoilCombo*>(table->cellWidget(ROW_AIRFOIL, column))) {
        return combo->current_id();
    }
    return 0;
}

std::optional<double> WingAnalysisGeometryEditor::_half_span() const {
    const aircraft::AircraftSpec* airframe = view ? view->airframe() : nullptr;
    if (airframe == nullptr) return std::nullopt;
    return table_half_span(*airframe);
}

void WingAnalysisGeometryEditor::_update_preview() {
    auto* figure = dynamic_cast<StationPreview*>(preview);
    if (figure == nullptr) return;
    std::vector<StationRow> rows;
    try {
        rows = station_rows();
    } catch (const InvalidValue&) {
        return;  // the figure keeps its last picture until the cell reads again
    }
    const aircraft::AircraftSpec* airframe = view ? view->airframe() : nullptr;
    figure->show_airframe_dihedral(airframe ? std::optional(airframe_dihedral(*airframe)) : std::nullopt);
    figure->show_stations(rows, _half_span());
}

void WingAnalysisGeometryEditor::_table_changed(int, int column) {
    if (!_loading && column < table->columnCount() - 1) _update_preview();
}

void WingAnalysisGeometryEditor::_airfoil_changed(int) {
    if (!_loading) _update_preview();
}

const std::vector<std::pair<int, std::string>>& WingAnalysisGeometryEditor::available_airfoils() {
    if (!_airfoil_options) {
        std::vector<std::pair<int, std::string>> options;
        try {
            for (const auto& row : airfoil_source::search("", 4000)) {
                if (row.id > 0 && row.id <= INT_MAX) options.emplace_back(static_cast<int>(row.id), row.name);
            }
        } catch (...) {
            options.clear();  // an unreadable catalogue offers no airfoils for this run
        }
        _airfoil_options = std::move(options);
    }
    return *_airfoil_options;
}

QStandardItemModel* WingAnalysisGeometryEditor::shared_airfoil_model() {
    if (!_airfoil_model) {
        auto* model = new QStandardItemModel(QCoreApplication::instance());
        QList<QStandardItem*> items;
        const auto& options = available_airfoils();
        items.reserve(static_cast<qsizetype>(options.size()) + 1);
        auto add = [&items](const QString& text, int id) {
            auto* item = new QStandardItem(text);
            item->setData(id, Qt::UserRole);
            items << item;
        };
        add(FULL_LIST_FIRST, 0);
        for (const auto& [id, name] : options) add(QString::number(id) + ": " + qs(name), id);
        model->appendColumn(items);
        _airfoil_model = model;
    }
    return _airfoil_model;
}

LazyAirfoilCombo* WingAnalysisGeometryEditor::make_airfoil_combo(int current_id, int column) {
    const int id = std::max(current_id, 0);
    QString text;
    if (id == 0) {
        text = column == 0 ? QStringLiteral("0: 内蔵翼型") : QStringLiteral("0: 翼根の翼型に従う");
    } else {
        QString name = QStringLiteral("翼型DB");
        const auto& options = available_airfoils();
        const auto it = std::find_if(options.begin(), options.end(), [id](const auto& o) { return o.first == id; });
        if (it != options.end()) name = qs(it->second);
        text = QString::number(id) + ": " + name;
    }
    // Built in the table's viewport, where the table places its cell widgets,
    // so that placing it does not style it a second time.
    auto* combo = new LazyAirfoilCombo(id, text, &WingAnalysisGeometryEditor::shared_airfoil_model, table->viewport());
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setMaxVisibleItems(12);
    combo->setMinimumWidth(142);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(14);
    if (QCompleter* completer = combo->completer()) {
        completer->setCaseSensitivity(Qt::CaseInsensitive);
        completer->setFilterMode(Qt::MatchContains);
    }
    combo->setToolTip(QStringLiteral("クリックして翼型データベースから断面翼型を選択します"));
    connect(combo, &QComboBox::currentIndexChanged, this, &WingAnalysisGeometryEditor::_airfoil_changed);
    return combo;
}

// ------------------------------------------------------------ editing

void WingAnalysisGeometryEditor::add_station() {
    if (table->columnCount() < 2) return;
    {
        const LoadingGuard loading(_loading);
        const int unit = table->columnCount() - 1;
        const int p = std::max(unit - 1, 1);
        const int left = std::max(p - 1, 0);
        const int right = std::min(p, unit - 1);
        const int airfoil = airfoil_id(left);
        std::array<std::optional<double>, TEXT_ROW_COUNT> means;
        for (int r = ROW_ETA; r <= ROW_TWIST; ++r) {
            const auto a = _cell_number(r, left);
            const auto b = _cell_number(r, right);
            if (a && b) means[r] = (*a + *b) * 0.5;
        }
        table->insertColumn(p);
        table->setItem(ROW_ENABLED, p, new QTableWidgetItem(QStringLiteral("ON")));
        for (int r = ROW_ETA; r <= ROW_TWIST; ++r) {
            if (means[r]) {
                _set_number(r, p, *means[r], 4);
            } else {
                table->setItem(r, p, new QTableWidgetItem(QStringLiteral("0")));
            }
        }
        table->setCellWidget(ROW_AIRFOIL, p, make_airfoil_combo(airfoil, p));
        _relabel();
    }
    table->resizeColumnsToContents();
    _update_preview();
}

void WingAnalysisGeometryEditor::remove_station() {
    const int n = table->columnCount() - 1;
    if (n <= 2) return;
    int c = table->currentColumn();
    if (c <= 0 || c >= n - 1) c = n - 2;
    table->removeColumn(c);
    _relabel();
    _update_preview();
}

std::optional<QString> WingAnalysisGeometryEditor::_dihedral_loss_question(const std::vector<StationRow>& rows,
                                                                           const AirframeDihedral& before,
                                                                           const AirframeDihedral& written) {
    const auto part = [](double value, int decimals) { return LanguageManager::user_part(fixed_text(value, decimals)); };
    const std::optional<size_t> panel = unheld_dihedral_panel(rows, before);
    if (!panel) {
        // A root angle the written wing does not have leaves it the tip's
        // angle from root to tip.
        const std::optional<double> root = unheld_root_dihedral(rows, before);
        if (!root) return std::nullopt;
        return QStringLiteral("翼根の上反角 %1° は主翼のどの区間の角度にもなりません。\n"
                              "翼根から翼端まで %2° として書き戻しますか?（いいえ: 主翼も表もそのままです）")
            .arg(part(*root, 2), part(written.outer_deg, 2));
    }
    std::vector<StationRow> on = enabled_sorted(rows);
    on.front().eta = 0.0;
    on.back().eta = 1.0;
    const QString from = part(on[*panel - 1].eta, 4);
    const QString to = part(on[*panel].eta, 4);
    const QString lost = part(segment_dihedral(on, *panel), 2);
    // The written wing as its stages have it: one angle where the break lies
    // at the root or the tip, or both angles are one.
    if (written.break_ratio <= 0.0 || written.break_ratio >= 1.0 || written.inner_deg == written.outer_deg) {
        const double whole = written.break_ratio <= 0.0 ? written.outer_deg : written.inner_deg;
        return QStringLiteral("この表の上反角は機体に2段（内側・外側と折れ位置）までしか書き戻せません。"
                              "半翼幅比 %1〜%2 の区間の %3° は残りません。\n"
                              "翼根から翼端まで %4° として書き戻しますか?（いいえ: 主翼も表もそのままです）")
            .arg(from, to, lost, part(whole, 2));
    }
    return QStringLiteral("この表の上反角は機体に2段（内側・外側と折れ位置）までしか書き戻せません。"
                          "半翼幅比 %1〜%2 の区間の %3° は残りません。\n"
                          "内側 %4°、折れ位置 %5 から外側 %6° として書き戻しますか?（いいえ: 主翼も表もそのままです）")
        .arg(from, to, lost, part(written.inner_deg, 2), part(written.break_ratio, 4), part(written.outer_deg, 2));
}

bool WingAnalysisGeometryEditor::apply_to_airframe() {
    aircraft::AircraftSpec* airframe = view ? view->editable_airframe() : nullptr;
    if (airframe == nullptr) return false;
    // A number typed in the target's dimension editor and not yet entered is
    // taken in first (the rebuild below refreshes that editor); a text it
    // cannot read stops the write, its box left as typed.
    if (tell_typed_numbers_refusal(this, *prompts, view->take_typed_numbers_in())) return false;
    // The table holds the wing as it was loaded: one changed since in another
    // window (a dimension editor, the model tree, the specification dialog)
    // would be put back silently.
    if (airframe_station_rows(airframe) != _loaded_rows &&
        !prompts->ask_yes_no(this, TABLE_TITLE, STALE_TABLE_QUESTION)) {
        return false;
    }
    // The other tables on this airframe are reloaded with the applied wing.
    if (!may_drop_unapplied_tables(window(), *prompts, TableDrop::Reloading, this)) return false;
    std::vector<StationRow> rows;
    try {
        rows = station_rows();
    } catch (const InvalidValue& e) {
        prompts->warn(this, TABLE_TITLE, qs(e.what()));
        return false;
    }
    // A table the airframe cannot hold (a chord past 1 km) is refused with
    // the airframe left as it was, in the table's own warning. The table is
    // written into a copy first, so that a question below still leaves the
    // airframe as it was.
    aircraft::AircraftSpec written = *airframe;
    try {
        if (!apply_station_rows(written, rows)) {
            prompts->warn(this, TABLE_TITLE, QStringLiteral("ON の断面を翼根・翼端を含めて2列以上にしてください。"));
            return false;
        }
    } catch (const InvalidValue& e) {
        prompts->warn(this, TABLE_TITLE, qs(e.what()));
        return false;
    }
    // The airframe holds two dihedral angles and one break: a panel angle,
    // or a root angle, the written wing does not have would be lost without
    // a word.
    if (const std::optional<QString> question = _dihedral_loss_question(rows, airframe_dihedral(*airframe),
                                                                        airframe_dihedral(written));
        question && !prompts->ask_yes_no(this, TABLE_TITLE, *question)) {
        return false;
    }
    *airframe = std::move(written);
    view->rebuild_model();
    emit geometry_applied();
    refresh();
    return true;
}

// ------------------------------------------------------------ registering

aircraft_db::AircraftDB WingAnalysisGeometryEditor::database_for(const aircraft::AircraftSpec& airframe) {
    return aircraft_db::AircraftDB(airframe.has_propeller ? aircraft::KIND_HPA : aircraft::KIND_GLIDER);
}

bool WingAnalysisGeometryEditor::exec_register_dialog(AirframeRegisterDialog& dialog) {
    return dialog.exec() == QDialog::Accepted;
}

void WingAnalysisGeometryEditor::register_to_database() {
    if (!view || view->airframe() == nullptr) return;
    // The store may fail at any step, opening and looking names up included
    // (locked by another program, damaged): each says so in this window.
    const auto refused = [this](const QString& kind, const std::exception& e) {
        prompts->warn(this, REGISTER_TITLE, QStringLiteral("登録できませんでした:\n") + kind + ": " + qs(e.what()));
    };
    AirframeRegisterDialog::Values values;
    const aircraft::AircraftSpec* airframe = nullptr;
    TargetPtr registered;
    try {
        aircraft_db::AircraftDB db = database_for(*view->airframe());
        const std::string proposal = unused_name([&db](const std::string& name) { return db.find(name).has_value(); },
                                                 view->airframe()->label);
        AirframeRegisterDialog dialog(*view->airframe(), qs(proposal), this);
        if (!exec_register_dialog(dialog)) return;
        values = dialog.values();
        if (values.name.isEmpty()) {
            prompts->warn(this, REGISTER_TITLE, QStringLiteral("名称を入れてください。"));
            return;
        }
        // Every question comes before anything changes; a refused apply stops
        // the registration.
        const std::string name = values.name.toStdString();
        if (db.find(name) &&
            !prompts->ask_yes_no(this, QStringLiteral("上書きの確認"),
                                 "「" + LanguageManager::user_part(values.name) + QStringLiteral("」は既にあります。上書きしますか?"))) {
            return;
        }
        if (values.apply_first && !apply_to_airframe()) return;
        airframe = view ? view->airframe() : nullptr;
        if (airframe == nullptr) return;
        // Saved over a built-in row, the edit would be put back to the preset at
        // the next start without a word.
        if (!db.kept_at_opening(name, *airframe)) {
            prompts->warn(this, REGISTER_TITLE, builtin_airframe_refusal(values.name));
            return;
        }
        const std::optional<geometry::PropellerSpec> propeller =
            airframe->has_propeller ? view->propeller() : std::nullopt;
        db.save(name, *airframe, propeller, values.note.toStdString());
        registered = view;
    } catch (const Error& e) {
        refused(QString::fromUtf8(e.kind()), e);
        return;
    } catch (const std::exception& e) {
        refused(QStringLiteral("Error"), e);
        return;
    }
    // The airframe saved is the target's own: a stored airframe's copy holds
    // no edit the store lacks now, and the modelling view's host learns that
    // its model is stored as it is on screen.
    if (registered) registered->mark_stored();
    emit airframe_registered(values.name);
    prompts->inform(this, REGISTER_TITLE,
                    "「" + LanguageManager::user_part(values.name) + "」を機体データベースへ登録しました。\n翼幅 " + fixed_text(airframe->span_m, 2) +
                        " m / 主翼面積 " + fixed_text(airframe->wing_area(), 2) + " m² / AR " +
                        fixed_text(airframe->aspect_ratio(), 1));
}

}  // namespace halvane::wing
