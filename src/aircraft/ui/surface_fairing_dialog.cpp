#include "aircraft/ui/surface_fairing_dialog.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <optional>
#include <tuple>

#include "aircraft/aircraft_geometry.h"
#include "aircraft/ui/aircraft_view.h"
#include "aircraft/ui/curve_family_view.h"
#include "aircraft/ui/distribution_view.h"
#include "aircraft/ui/lines_drawing_view.h"
#include "common/error_message.h"
#include "common/number_text.h"
#include "common/ui/command_buttons.h"
#include "common/ui/grid_keys.h"
#include "common/ui/language_manager.h"
#include "common/ui/prompts.h"
#include "common/ui/qt_tr.h"
#include "common/ui/spin_boxes.h"
#include "common/ui/text_room.h"

namespace halvane::fairing {

namespace {

QString text_of(const std::string& s) { return QString::fromStdString(s); }
QString fixed(double value, int decimals) { return text_of(format_fixed(value, decimals)); }

QPushButton* command_button(const QString& caption, const QString& tip) {
    auto* button = new QPushButton(halvane::tr(caption));
    button->setToolTip(halvane::tr(tip));
    button->setFixedHeight(34);
    // The figures follow every field as it changes: Enter in a field only
    // takes its value, and presses no command.
    take_own_enter_only(button);
    return button;
}

const QString TABLE_STYLE = QStringLiteral(
    "QTableWidget QLineEdit { background-color: #ffffff; color: #172b3a; selection-background-color: #cce4ff; "
    "selection-color: #172b3a; border: 1px solid #2485d6; border-radius: 2px; padding: 0px 2px; }");
// Why the table cannot be applied: fewer than two rows read as numbers.
const QString TOO_FEW_ROWS = QStringLiteral("係数表で数値として読める行が 2 行より少ないため、胴体へ反映できません。");
// The stores' words for what the reading of the airframe's fuselage table
// leaves out; empty for a table read whole.
QString table_problems_text(const aircraft::AircraftSpec& spec) {
    return text_of(aircraft::fuselage_table_problems_line(spec));
}

const QString HELP_STYLE = QStringLiteral(
    "QLabel { background:#fff8dc; color:#4a3b16; border:1px solid #d8c77a; border-radius:3px; padding:7px 10px; }");

}  // namespace

SurfaceFairingDialog::SurfaceFairingDialog(QWidget* glwidget, QWidget* parent, Prompts* prompts)
    : QDialog(parent), gl(glwidget), _prompts(prompts ? prompts : &Prompts::standard()) {
    setWindowTitle(halvane::tr(QStringLiteral("機体表面整形 — 嶋本の機体表面整形法 (小島の式)")));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    if (const QScreen* screen = parent ? parent->screen() : this->screen()) {
        const QSize available = screen->availableGeometry().size();
        resize(std::min(1460, available.width() - 40), std::min(960, available.height() - 60));
    }

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);
    splitter = new QSplitter(Qt::Vertical);
    splitter->setChildrenCollapsible(false);
    outer->addWidget(splitter, 1);
    QVBoxLayout* layout = nullptr;
    std::tie(scroll, layout) = _make_scroll(false);
    std::tie(lower_scroll, lower_layout) = _make_scroll(true);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);

    // Upper pane: the note, the lines drawing beside the curve family, the commands.
    auto* note = new QLabel(halvane::tr(QStringLiteral(
        "断面の形を  z/b = [ 1 - (y/a)^m ]^n  で表し、a・b・z0・m・n を機体長手方向へ滑らかに変化させて胴体表面を整形します "
        "(付録 A1 嶋本の機体表面整形法)。")));
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color:#33415c;"));
    layout->addWidget(note);

    top_split = new QSplitter(Qt::Horizontal);
    top_split->setChildrenCollapsible(false);
    lines_area = new QScrollArea;
    lines_area->setWidgetResizable(true);
    lines_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    lines_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lines_area->horizontalScrollBar()->setSingleStep(48);
    auto* holder = new QWidget;
    auto* holder_row = new QHBoxLayout(holder);
    holder_row->setContentsMargins(0, 0, 0, 0);
    holder_row->setSpacing(6);
    lines_view = new LinesDrawingView;
    lines_view->setMinimumSize(1000, 420);
    holder_row->addWidget(lines_view);
    lines_area->setWidget(holder);
    lines_area->setMinimumHeight(lines_view->minimumHeight() + 18);
    auto* right_box = new QWidget;
    auto* right = new QVBoxLayout(right_box);
    right->setContentsMargins(0, 0, 0, 0);
    curve_view = new CurveFamilyView;
    curve_view->setMinimumSize(330, 320);
    right->addWidget(curve_view, 1);
    auto* m_row = new QHBoxLayout;
    m_row->addWidget(new QLabel(halvane::tr(QStringLiteral("曲線群の m:"))));
    m_combo = new QComboBox;
    for (double m : M_FAMILY) m_combo->addItem(QStringLiteral("m = ") + text_of(format_g(m)), m);
    m_combo->setCurrentIndex(1);
    connect(m_combo, &QComboBox::currentIndexChanged, this,
            [this] { curve_view->set_m(m_combo->currentData().toDouble()); });
    m_row->addWidget(m_combo, 1);
    right->addLayout(m_row);
    top_split->addWidget(lines_area);
    top_split->addWidget(right_box);
    top_split->setStretchFactor(0, 3);
    top_split->setStretchFactor(1, 2);
    layout->addWidget(top_split);

    auto* btn_row = new QHBoxLayout;
    btn_csv = command_button(QStringLiteral("csv 保存"), QStringLiteral("係数表と整形後の断面座標を CSV に書き出します"));
    btn_fetch = command_button(QStringLiteral("現在の座標取得"),
                               QStringLiteral("いまの胴体の輪切りから a・b・z0・m・n を当てはめ直します"));
    btn_apply = command_button(QStringLiteral("↑データ機体反映"),
                               QStringLiteral("整形した断面をグライダー/人力機の胴体へ反映します"));
    btn_reset = command_button(QStringLiteral("胴体リセット"),
                               QStringLiteral("胴体の輪切り・基準曲線を既定の形に戻し、係数も当てはめ直します"));
    connect(btn_csv, &QPushButton::clicked, this, [this] { _save_csv(); });
    connect(btn_fetch, &QPushButton::clicked, this, [this] {
        // A fit afresh replaces the table: edits not yet applied go only
        // when the user says so.
        if (_unapplied && !_prompts->ask_yes_no(this, halvane::tr(QStringLiteral("機体表面整形")),
                                                halvane::tr(QStringLiteral("係数表の変更はまだ胴体へ反映されていません。\n"
                                                                           "変更を捨てて、いまの胴体から当てはめ直しますか?"))))
            return;
        fetch_from_model();
    });
    connect(btn_apply, &QPushButton::clicked, this, [this] {
        if (_numbers_refused()) return;
        // Rows that do not read are left out of the sections written, as on
        // closing: their stations would be gone from the fuselage (at an end,
        // the fuselage shortened to the next station) without a word.
        const TableReading read = _read_back();
        if (read.stations.size() >= 2 && read.rows.size() != static_cast<size_t>(table->rowCount()) &&
            !_prompts->ask_yes_no(this, halvane::tr(QStringLiteral("機体表面整形")),
                                  halvane::tr(QStringLiteral("係数表に数値として読めない行があります。\n"
                                                             "その行を除いて胴体へ反映しますか?"))))
            return;
        _apply_from_button();
    });
    btn_row->addWidget(btn_csv);
    btn_row->addWidget(btn_fetch);
    btn_row->addWidget(btn_apply);
    btn_row->addSpacing(18);
    btn_row->addWidget(new QLabel(halvane::tr(QStringLiteral("出力する断面数:"))));
    count_spin = new_whole_number_box();
    count_spin->setRange(3, 60);
    count_spin->setValue(13);
    connect(count_spin, &QSpinBox::valueChanged, this, [this] {
        _changed = _unapplied = true;
        _refresh_preview();
    });
    btn_row->addWidget(count_spin);
    btn_row->addWidget(new QLabel(halvane::tr(QStringLiteral("係数の補間:"))));
    kind_combo = new QComboBox;
    kind_combo->addItem(halvane::tr(QStringLiteral("滑らかに (PCHIP)")), QStringLiteral("pchip"));
    kind_combo->addItem(halvane::tr(QStringLiteral("円関数 (本文どおり)")), QStringLiteral("cosine"));
    kind_combo->addItem(halvane::tr(QStringLiteral("直線")), QStringLiteral("linear"));
    kind_combo->setCurrentIndex(0);
    connect(kind_combo, &QComboBox::currentIndexChanged, this, [this] {
        _changed = _unapplied = true;
        _refresh_preview();
    });
    btn_row->addWidget(kind_combo);
    btn_row->addSpacing(18);
    connect(btn_reset, &QPushButton::clicked, this, [this] { _reset_fuselage(); });
    btn_row->addWidget(btn_reset);
    btn_row->addStretch(1);
    layout->addLayout(btn_row);

    // The coefficient table, shown in the lower pane.
    auto* box = new QGroupBox(halvane::tr(QStringLiteral("代表断面の係数 (書き替えるとその場で形が変わります)")));
    auto* vbox = new QVBoxLayout(box);
    table = new QTableWidget(0, static_cast<int>(COLUMNS.size()));
    QStringList headers;
    for (const auto& column : COLUMNS) headers << halvane::tr(QString::fromUtf8(column.label));
    table->setHorizontalHeaderLabels(headers);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    keep_header_titles_whole(table->horizontalHeader());
    table->verticalHeader()->setDefaultSectionSize(22);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setStyleSheet(TABLE_STYLE);
    take_grid_keys(table);
    connect(table, &QTableWidget::cellChanged, this, [this] { _table_changed(); });
    vbox->addWidget(table);
    info = new QLabel;
    info->setStyleSheet(QStringLiteral("color:#33415c; font-size: 11px;"));
    vbox->addWidget(info);

    auto* edit_row = new QHBoxLayout;
    edit_row->addWidget(new QLabel(halvane::tr(QStringLiteral("図の白丸をドラッグ／分布グラフをクリックして編集："))));
    graph_surface = new QComboBox;
    graph_surface->addItem(halvane::tr(QStringLiteral("m・n：上面を編集")));
    graph_surface->addItem(halvane::tr(QStringLiteral("m・n：下面を編集")));
    edit_row->addWidget(graph_surface);
    edit_row->addStretch(1);
    layout->addLayout(edit_row);

    // Lower pane: the distribution figure, the help on m and n, the table.
    dist_view = new DistributionView;
    connect(dist_view, &DistributionView::parameterEdited, this,
            [this](int row, const QString& key, double value) { _graph_parameter_edited(row, key, value); });
    connect(dist_view, &DistributionView::representativePicked, this,
            [this](const QString& letter, double x) { _representative_picked(letter, x); });
    connect(graph_surface, &QComboBox::currentIndexChanged, this, [this](int index) { _graph_surface_changed(index); });
    lower_layout->addWidget(dist_view);
    mn_help = new QLabel(halvane::tr(QStringLiteral(
        "※ (b) m・(c) n は、輪切り断面の丸み／角張りを変える係数です。側面図・平面図の外形（幅・高さ）は変わらず、"
        "正面図 (a) と立体図の断面線に変化が現れます。メイン画面の3D機体へ反映するには、「↑データ機体反映」を押すか、"
        "この画面を閉じてください。")));
    mn_help->setWordWrap(true);
    mn_help->setStyleSheet(HELP_STYLE);
    lower_layout->addWidget(mn_help);
    lower_layout->addWidget(box);

    auto* row = new QHBoxLayout;
    status = new QLabel(halvane::tr(QStringLiteral("「現在の座標取得」から始めてください")));
    // Every status is composed in the language on screen; translated again as
    // a whole, a saved file's path would be translated with it.
    LanguageManager::keep_user_text(status);
    status->setStyleSheet(QStringLiteral("color:#345;"));
    row->addWidget(status, 1);
    close_button = new QPushButton(halvane::tr(QStringLiteral("閉じる")));
    take_own_enter_only(close_button);
    connect(close_button, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(close_button);
    outer->addLayout(row);

    fetch_from_model();
    // The window opens in its first field; the lines drawing before it in
    // the Tab order stays a stop, to scroll it from the keys.
    m_combo->setFocus();
}

std::pair<QScrollArea*, QVBoxLayout*> SurfaceFairingDialog::_make_scroll(bool always_on) {
    auto* area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setVerticalScrollBarPolicy(always_on ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    area->verticalScrollBar()->setSingleStep(36);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_fields_by_tab(area);
    auto* page = new QWidget;
    area->setWidget(page);
    auto* column = new QVBoxLayout(page);
    column->setSizeConstraint(QLayout::SetMinimumSize);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(8);
    splitter->addWidget(area);
    return {area, column};
}

void SurfaceFairingDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (_split_done) return;
    _split_done = true;
    const int total = splitter->height();
    const int want = scroll->widget()->sizeHint().height() + 8;
    const int top = std::min(want, static_cast<int>(total * 0.7));
    splitter->setSizes({top, std::max(total - top, 240)});
    const int width = top_split->width();
    const int lines_width = lines_view->minimumWidth() + 8;
    // The handle between the panes takes its own width, so that the lines
    // drawing gets all of lines_width.
    if (width - lines_width >= curve_view->minimumWidth() + 40)
        top_split->setSizes({lines_width, width - lines_width - top_split->handleWidth()});
    lines_area->horizontalScrollBar()->setValue(0);
}

aircraft::AircraftSpec* SurfaceFairingDialog::spec() const {
    auto* view = qobject_cast<AircraftGLWidget*>(gl);
    return view ? &view->airframe : nullptr;
}

double SurfaceFairingDialog::_length() const {
    const aircraft::AircraftSpec* s = spec();
    return s ? s->fuselage_len_m : 1.0;
}

std::string SurfaceFairingDialog::_kind() const { return kind_combo->currentData().toString().toStdString(); }

// ------------------------------------------------------ fit and the table

void SurfaceFairingDialog::fetch_from_model() {
    aircraft::AircraftSpec* s = spec();
    if (!s) {
        status->setText(halvane::tr(QStringLiteral("機体がありません")));
        return;
    }
    const FuselageFit fit = fit_fuselage(*s);
    if (fit.stations.size() < 2) {
        status->setText(halvane::tr(QStringLiteral("読み取れる断面がありません")));
        return;
    }
    _stations = fit.stations;
    _changed = _unapplied = false;
    _fill_table();
    _refresh_preview();
    QString text = QStringLiteral("胴体の断面 ") + QString::number(_stations.size()) +
                   QStringLiteral(" 個から係数を当てはめました (式との平均ずれ ");
    // Only the stations fitted to their rings: one of no width agrees with
    // nothing, and counting it as no deviation would flatter the fit.
    const std::optional<double> mean = mean_rms_mm(fit);
    text += (mean ? fixed(*mean, 2) : QStringLiteral("—")) + QStringLiteral(" mm");
    if (fit.refused > 0) text += QStringLiteral("、当てはめられない断面 ") + QString::number(fit.refused) + QStringLiteral(" 個");
    text += QStringLiteral(")");
    // A stored table the fit could not take whole is said in the words of
    // the loading of the airframe. The rows it leaves out stay as stored,
    // applied or not (write_fuselage keeps them); text that is no table
    // stays as stored until the fairing is applied.
    if (const QString problems = table_problems_text(*s); !problems.isEmpty()) {
        text += QStringLiteral("。") + problems +
                (aircraft::table_text_readable(s->fuselage_json)
                     ? QStringLiteral("。その行は当てはめに使いません") +
                           QStringLiteral("。胴体へ反映しても、保存されているまま残します")
                     : QStringLiteral("。既定の断面から当てはめました。保存されている表は、胴体へ反映するまでそのまま残します"));
    }
    status->setText(halvane::tr(text));
}

void SurfaceFairingDialog::_fill_table() {
    _loading = true;
    const auto loaded = qScopeGuard([this] { _loading = false; });
    const int n = static_cast<int>(_stations.size());
    table->setRowCount(n);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < static_cast<int>(COLUMNS.size()); ++c) {
            auto* item = new QTableWidgetItem(fixed(column_value(_stations[r], c), COLUMNS[c].decimals));
            if (c == 0) {
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
                item->setBackground(QColor(0xee, 0xf2, 0xf6));
            }
            table->setItem(r, c, item);
        }
        table->setVerticalHeaderItem(r, new QTableWidgetItem(QString(QChar(station_name(static_cast<size_t>(r))))));
    }
    int height = table->horizontalHeader()->sizeHint().height() + 2 * table->frameWidth() + 4;
    for (int r = 0; r < n; ++r) height += table->rowHeight(r);
    table->setFixedHeight(height);
    _station_rows.resize(_stations.size());
    for (int r = 0; r < n; ++r) _station_rows[r] = r;
}

TableReading SurfaceFairingDialog::_read_back() const {
    std::vector<TableRow> cells(static_cast<size_t>(table->rowCount()));
    for (int r = 0; r < table->rowCount(); ++r)
        for (int c = 0; c < static_cast<int>(COLUMNS.size()); ++c)
            if (const QTableWidgetItem* item = table->item(r, c)) cells[r][c] = item->text().toStdString();
    return read_table(cells);
}

bool SurfaceFairingDialog::_table_reads_too_little() const {
    return table->rowCount() > 0 && _read_back().stations.size() < 2;
}

void SurfaceFairingDialog::_table_changed() {
    if (_loading) return;
    TableReading read = _read_back();
    if (read.stations.size() < 2) return;
    _stations = std::move(read.stations);
    _station_rows = std::move(read.rows);
    _changed = _unapplied = true;
    _refresh_preview();
}

void SurfaceFairingDialog::_graph_parameter_edited(int row, const QString& key, double value) {
    if (_loading || row < 0 || static_cast<size_t>(row) >= _station_rows.size()) return;
    const int table_row = _station_rows[static_cast<size_t>(row)];
    const int column = column_of(key.toStdString());
    if (table_row >= table->rowCount() || column < 0) return;
    const QString text = fixed(value, COLUMNS[column].decimals);
    // The cell change reads the whole table back and refreshes every figure
    // before setText returns.
    if (QTableWidgetItem* item = table->item(table_row, column)) {
        item->setText(text);
    } else {
        table->setItem(table_row, column, new QTableWidgetItem(text));
    }
    status->setText(halvane::tr(
        QStringLiteral("図の変更を係数表とプレビューに反映しました。3Dへ反映するには「データ機体反映」を押してください。")));
}

void SurfaceFairingDialog::_graph_surface_changed(int index) {
    dist_view->edit_lower = index == 1;
    dist_view->update();
}

void SurfaceFairingDialog::_representative_picked(const QString& letter, double x) {
    status->setText(halvane::tr(letter + QStringLiteral(" の断面を x = ") + fixed(x, 3) +
                                QStringLiteral(" m に切り替えました(下の輪切りもこの断面になります)")));
}

void SurfaceFairingDialog::_reset_fuselage() {
    aircraft::AircraftSpec* s = spec();
    if (!s) return;
    if (!_prompts->ask_yes_no(this, halvane::tr(QStringLiteral("胴体リセット")),
                              halvane::tr(QStringLiteral("胴体の形を既定に戻します。\n"
                                                         "編集した輪切り・基準曲線・主翼の高さ・係数は消えます。よろしいですか?"))))
        return;
    s->fuselage_json.clear();
    s->fuselage_spine_json.clear();
    s->wing_y_offset_m = 0.0;
    aircraft::seed_fuselage_stations(*s);
    if (auto* view = qobject_cast<AircraftGLWidget*>(gl)) {
        view->rebuild_model();
        view->refresh_planform();
    }
    fetch_from_model();
    status->setText(halvane::tr(QStringLiteral("胴体を既定の形に戻しました")));
}

// -------------------------------------------------- preview and applying

std::pair<std::vector<double>, std::vector<Section>> SurfaceFairingDialog::_preview_sections() const {
    std::vector<double> xs = output_positions(_stations, count_spin->value());
    std::vector<Section> sections = faired_sections(_stations, xs, OUTPUT_SAMPLES, _kind());
    return {std::move(xs), std::move(sections)};
}

void SurfaceFairingDialog::_refresh_preview() {
    if (_stations.size() < 2) return;
    const double length = _length();
    auto [xs, sections] = _preview_sections();
    const size_t output_count = sections.size();
    std::vector<double> marks;
    for (const auto& s : _stations) marks.push_back(s.x);
    lines_view->set_sections(std::move(sections), length, marks);
    const std::string kind = _kind();
    DenseCurves curves = dense_curves(_stations, xs.front(), xs.back(), kind);
    lines_view->smooth_sections = faired_sections(_stations, curves.xs, SMOOTH_SAMPLES, kind);
    dist_view->set_data(_stations, std::move(curves), length);
    dist_view->set_airframe(spec());
    std::vector<CurveFamilyView::Mark> family_marks;
    for (size_t i : marked_stations(_stations.size()))
        family_marks.emplace_back(_stations[i].params.mu, _stations[i].params.nu, QString(QChar(station_name(i))));
    curve_view->set_marks(std::move(family_marks));
    const FairingSummary sum = summary(_stations);
    info->setText(halvane::tr(QStringLiteral("最大半幅 ") + fixed(sum.a_max, 3) + QStringLiteral(" m / 最大高さ ") +
                              fixed(sum.h_max, 3) + QStringLiteral(" m / 代表断面 ") +
                              QString::number(_stations.size()) + QStringLiteral(" 個 → 出力 ") +
                              QString::number(output_count) + QStringLiteral(" 断面")));
}

void SurfaceFairingDialog::_apply_to_model() {
    aircraft::AircraftSpec* s = spec();
    if (!s || _stations.size() < 2) return;
    const double length = std::max(_length(), 1e-06);
    const std::vector<aircraft::FuselageSection> rows = fuselage_rows(_preview_sections().second, length);
    const bool replaces_damage = !aircraft::table_text_readable(s->fuselage_json);
    write_fuselage(*s, rows);
    _unapplied = false;
    const QString count = QString::number(rows.size());
    // The rows the body leaves out stay after the faired sections: said
    // where they now stand, in the words the next loading will use. Text
    // that was no table is gone, replaced.
    QString kept;
    if (replaces_damage) {
        kept = QStringLiteral("。読めなかった胴体断面の表を、整形した断面で置き換えました");
    } else if (const QString problems = table_problems_text(*s); !problems.isEmpty()) {
        kept = QStringLiteral("。") + problems + QStringLiteral("。その行は整形した断面の後に、保存されているまま残しました");
    }
    if (auto* view = qobject_cast<AircraftGLWidget*>(gl)) {
        view->rebuild_model();
        view->refresh_planform();
        // The main window's refresh of its actions.
        if (view->model_changed_callback) view->model_changed_callback();
        if (view->status_callback)
            view->status_callback(
                halvane::tr(QStringLiteral("機体表面整形: 胴体を ") + count + QStringLiteral(" 断面で整形しました")));
    }
    status->setText(halvane::tr(QStringLiteral("胴体へ反映しました (") + count + QStringLiteral(" 断面)") + kept));
}

void SurfaceFairingDialog::_apply_from_button() {
    // The stations are still those of the last table that read: applying
    // them would write values the table no longer shows.
    if (_table_reads_too_little()) {
        _prompts->warn(this, halvane::tr(QStringLiteral("胴体へ反映できません")), halvane::tr(TOO_FEW_ROWS));
        return;
    }
    try {
        _apply_to_model();
    } catch (const std::exception& e) {
        _prompts->warn(this, halvane::tr(QStringLiteral("胴体へ反映できません")), QString::fromStdString(error_message(e)));
    }
}

void SurfaceFairingDialog::_commit_open_edit() {
    // A cell still being typed into holds the user's value only in its editor
    // until the editor lets go of it; the window may end before that happens.
    const QModelIndex index = table->currentIndex();
    if (QWidget* editor = index.isValid() ? table->indexWidget(index) : nullptr)
        emit table->itemDelegateForIndex(index)->commitData(editor);
}

bool SurfaceFairingDialog::_may_close() {
    _commit_open_edit();
    if (_closed_applied || _stations.size() < 2) return true;
    const TableReading read = _read_back();
    if (read.rows.size() == static_cast<size_t>(table->rowCount())) return true;
    if (read.stations.size() < 2) {
        // Too few rows read for a fuselage: the stations are those of the last
        // table that read, not what it shows, so closing applies nothing.
        if (!_prompts->ask_yes_no(this, halvane::tr(QStringLiteral("機体表面整形")),
                                  halvane::tr(TOO_FEW_ROWS + QStringLiteral("\n胴体へ反映せずに閉じますか?"))))
            return false;
        _closed_applied = true;
        return true;
    }
    // Closing applies the stations without the rows that do not read; what
    // was typed there would be gone with the window.
    return _prompts->ask_yes_no(this, halvane::tr(QStringLiteral("機体表面整形")),
                                halvane::tr(QStringLiteral("係数表に数値として読めない行があります。\n"
                                                           "その行を除いて胴体へ反映し、閉じますか?")));
}

bool SurfaceFairingDialog::_apply_on_close() {
    if (_closed_applied) return true;
    _closed_applied = true;
    // Closing after only looking leaves the airframe as it was.
    if (_stations.size() < 2 || !_changed) return true;
    try {
        _apply_to_model();
        return true;
    } catch (const std::exception& e) {
        // Closed, the window would take the edits that could not be applied
        // with it: the user decides, and on No mends the table.
        if (_prompts->ask_yes_no(this, halvane::tr(QStringLiteral("胴体へ反映できません")),
                                 QString::fromStdString(error_message(e)) + QStringLiteral("\n胴体へ反映せずに閉じますか?")))
            return true;
        _closed_applied = false;
        return false;
    }
}

void SurfaceFairingDialog::closeEvent(QCloseEvent* event) {
    if (!agrees_to_close() || !_apply_on_close()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void SurfaceFairingDialog::done(int result) {
    if (!agrees_to_close() || !_apply_on_close()) return;
    QDialog::done(result);
}

// -------------------------------------------------------------------- CSV

bool SurfaceFairingDialog::_numbers_refused() {
    // A section count its box cannot read is told, not written or applied
    // with the count the box held before the typing; one typed and not
    // entered is taken in (and the preview follows it).
    return tell_typed_numbers_refusal(this, *_prompts, typed_numbers_refusal(this));
}

void SurfaceFairingDialog::_save_csv() {
    if (_numbers_refused()) return;
    if (_stations.size() < 2) return;
    const QString path = _prompts->ask_save_path(this, halvane::tr(QStringLiteral("CSV に保存")),
                                                 QStringLiteral("surface_fairing.csv"),
                                                 QStringLiteral("CSV (*.csv);;すべてのファイル (*)"));
    if (path.isEmpty()) return;
    try {
        save_fairing_csv(QFile::encodeName(path).toStdString(), _stations, _preview_sections().second);
    } catch (const std::exception& e) {
        _prompts->warn(this, halvane::tr(QStringLiteral("CSV に保存できません")),
                       LanguageManager::with_user_path(QString::fromStdString(error_message(e)), path));
        return;
    }
    // The path is the user's: shown as chosen in both languages.
    status->setText(LanguageManager::compose(QStringLiteral("CSV に保存しました: ") + LanguageManager::user_part(path)));
}

void run_surface_fairing(QWidget* view, QWidget* parent) {
    const auto dialog = std::make_unique<SurfaceFairingDialog>(view, parent);
    Prompts::standard().run_dialog(*dialog);
}

}  // namespace halvane::fairing
