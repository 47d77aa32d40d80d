#include "airfoil/ui/airfoil_picker.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "airfoil/airfoil_source.h"
#include "common/error_message.h"
#include "common/language.h"
#include "common/number_text.h"
#include "common/ui/language_manager.h"
#include "common/ui/qt_tr.h"
#include "common/ui/text_room.h"

namespace halvane {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

// |v| in percent with two decimals, or "—" (also for a stored figure that is
// no finite number in percent, another program's); with `unit` followed by " %".
QString percent(const std::optional<double>& v, bool unit) {
    if (!v || !std::isfinite(*v * 100.0)) return QStringLiteral("—");
    QString text = q(format_fixed(std::fabs(*v) * 100.0, 2));
    return unit ? text + QStringLiteral(" %") : text;
}

}  // namespace

// ------------------------------------------------------------ preview

AirfoilPreview::AirfoilPreview(QWidget* parent) : QWidget(parent) { setMinimumHeight(150); }

void AirfoilPreview::set_airfoil(const QString& label_, std::shared_ptr<const Eigen::MatrixX2d> points_) {
    label = label_;
    points = std::move(points_);
    update();
}

void AirfoilPreview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(16, 22, 40));
    const QRectF r = QRectF(rect()).adjusted(18, 18, -18, -18);
    p.setPen(QPen(QColor(70, 82, 110), 1));
    p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
    p.setPen(QColor(226, 232, 246));
    // An airfoil's name is the user's (a DAT file's title): painted as stored.
    p.drawText(QPointF(10, 16), label.isEmpty() ? halvane::tr(QStringLiteral("翼型を選んでください")) : label);
    if (!points || points->rows() < 4) return;
    const Eigen::MatrixX2d n = airfoil_source::normalized(*points);
    const double scale = r.width(), cx = r.left(), cy = r.center().y();
    QPainterPath path;
    for (Eigen::Index i = 0; i < n.rows(); ++i) {
        const QPointF at(cx + n(i, 0) * scale, cy - n(i, 1) * scale);
        if (i == 0) {
            path.moveTo(at);
        } else {
            path.lineTo(at);
        }
    }
    p.setPen(QPen(QColor(92, 210, 255), 2.0));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// ------------------------------------------------------------ single picker

AirfoilPickerDialog::AirfoilPickerDialog(const QString& title, int64_t current_id, bool scale, QWidget* parent,
                                         const QString& scale_label)
    : QDialog(parent) {
    setWindowTitle(title);
    resize(620, 560);
    // The name is only shown: a catalogue that cannot be read leaves it empty.
    QString current_name;
    try {
        current_name = q(airfoil_source::name_of(current_id, ""));
    } catch (const std::exception&) {
    }
    _chosen = {current_id, current_name};

    auto* root = new QVBoxLayout(this);
    auto* search_row = new QHBoxLayout;
    search_row->addWidget(new QLabel(QStringLiteral("検索:"), this));
    query = new QLineEdit(this);
    query->setPlaceholderText(QStringLiteral("翼型名 / ファイル名の一部 (例: naca 4412, e387, ag)"));
    search_row->addWidget(query, 1);
    root->addLayout(search_row);

    table = new QTableWidget(0, 4, this);
    table->setHorizontalHeaderLabels({QStringLiteral("翼型名"), QStringLiteral("ファイル"), QStringLiteral("翼厚 [%]"),
                                      QStringLiteral("キャンバー [%]")});
    table->verticalHeader()->setVisible(false);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The arrows choose a row and Tab goes on to the options and the buttons.
    // Moving cell by cell, Tab went round the rows for ever.
    table->setTabKeyNavigation(false);
    table->setAlternatingRowColors(true);
    table->horizontalHeader()->setStretchLastSection(true);
    keep_header_titles_whole(table->horizontalHeader());
    // Only a user's selection reaches this: refills select with signals blocked.
    connect(table, &QTableWidget::itemSelectionChanged, this, [this] { _on_selection(); });
    connect(table, &QTableWidget::itemDoubleClicked, this, [this] { accept(); });
    root->addWidget(table, 1);

    preview = new AirfoilPreview(this);
    root->addWidget(preview);
    info = new QLabel(this);
    info->setStyleSheet(QStringLiteral("color:#345;"));
    root->addWidget(info);
    scale_check = new QCheckBox(scale_label, this);
    scale_check->setChecked(scale);
    scale_check->setToolTip(QStringLiteral("外すとデータベースの翼型の比率をそのまま使います"));
    root->addWidget(scale_check);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btn_builtin = buttons->addButton(QStringLiteral("内蔵翼型に戻す"), QDialogButtonBox::ResetRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(btn_builtin, &QPushButton::clicked, this, [this] { _use_builtin(); });
    root->addWidget(buttons);

    _timer = new QTimer(this);
    _timer->setSingleShot(true);
    _timer->setInterval(SEARCH_DELAY_MS);
    connect(_timer, &QTimer::timeout, this, [this] { _reload(_chosen.id); });
    connect(query, &QLineEdit::textChanged, _timer, qOverload<>(&QTimer::start));

    _reload(_chosen.id);
}

bool AirfoilPickerDialog::scale_to_spec() const { return scale_check->isChecked(); }

void AirfoilPickerDialog::_reload(std::optional<int64_t> select_id) {
    // Runs from the search timer and the tab row: a catalogue that is locked
    // or damaged leaves the list as it was and says so.
    std::vector<airfoil_source::CatalogueRow> rows;
    try {
        rows = airfoil_source::search(query->text().toStdString());
    } catch (const std::exception& e) {
        _report_read_failure(e);
        return;
    }
    const QSignalBlocker block(table);
    table->setRowCount(static_cast<int>(rows.size()));
    int target = -1;
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        const int r = static_cast<int>(i);
        const QString texts[4] = {q(row.name), q(row.filename), percent(row.max_thickness, false),
                                  percent(row.max_camber, false)};
        for (int c = 0; c < 4; ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            if (c >= 2) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (c == 0) item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(row.id));
            // The name and the file name are shown as stored, in either language.
            if (c < 2) LanguageManager::keep_user_text(item, LanguageManager::KEEP_ITEM_TEXT);
            table->setItem(r, c, item);
        }
        if (select_id && *select_id != 0 && row.id == *select_id) target = r;
    }
    table->resizeColumnsToContents();
    // Removing rows may have moved the current row (and the selection with it).
    table->selectionModel()->clear();
    if (target >= 0) {
        table->selectRow(target);
        table->scrollToItem(table->item(target, 0));
    }
    _show_choice();
}

std::optional<int64_t> AirfoilPickerDialog::_selected_id() const {
    const auto items = table->selectedItems();
    if (items.isEmpty()) return std::nullopt;
    const QTableWidgetItem* first = table->item(items.first()->row(), 0);
    if (first == nullptr) return std::nullopt;
    return first->data(Qt::UserRole).toLongLong();
}

void AirfoilPickerDialog::_on_selection() {
    const auto id = _selected_id();
    if (!id) return;
    std::optional<airfoil_source::CatalogueRow> record;
    try {
        record = airfoil_source::info(*id);
    } catch (const std::exception& e) {
        _report_read_failure(e);
        return;
    }
    if (!record) return;
    _chosen = {*id, q(record->name)};
    _show_choice();
}

void AirfoilPickerDialog::_report_read_failure(const std::exception& error) {
    // The catalogue's path (the user's folders) is shown as it is.
    const QString catalogue = q(airfoil_source::catalogue_file().string());
    const QString reason = QString::fromStdString(error_message(error));
    LanguageManager::show_composed(info, QStringLiteral("翼型データベースを読めませんでした: ") +
                                             LanguageManager::with_user_path(reason, catalogue));
}

void AirfoilPickerDialog::_show_choice() {
    if (_chosen.id == 0) return;
    std::optional<airfoil_source::CatalogueRow> record;
    std::shared_ptr<const Eigen::MatrixX2d> points;
    try {
        record = airfoil_source::info(_chosen.id);
        if (record) points = airfoil_source::coordinates(_chosen.id);
    } catch (const std::exception& e) {
        preview->set_airfoil(_chosen.name, nullptr);
        _report_read_failure(e);
        return;
    }
    if (!record) {
        // An airfoil the catalogue no longer holds: no outline of another one
        // stays on show under its name.
        preview->set_airfoil(_chosen.name, nullptr);
        LanguageManager::show_composed(info, LanguageManager::user_part(_chosen.name));
        return;
    }
    preview->set_airfoil(q(record->name), std::move(points));
    // The line composed in the language on show, the name and file name as stored.
    LanguageManager::show_composed(
        info, LanguageManager::user_part(q(record->name)) + QStringLiteral("  (") +
                  LanguageManager::user_part(q(record->filename)) + QStringLiteral(")   座標点 ") +
                  (record->point_count ? QString::number(*record->point_count) : QStringLiteral("—")) +
                  QStringLiteral("   最大翼厚 ") + percent(record->max_thickness, true) +
                  QStringLiteral("   最大キャンバー ") + percent(record->max_camber, true));
}

void AirfoilPickerDialog::_use_builtin() {
    _chosen = {0, QString()};
    accept();
}

// ------------------------------------------------------------ multi-section picker

MultiSectionAirfoilPickerDialog::MultiSectionAirfoilPickerDialog(const QString& title,
                                                                 const std::vector<AirfoilTarget>& targets, bool scale,
                                                                 QWidget* parent, const QString& scale_label,
                                                                 const std::pair<QString, QString>& follow_label)
    : AirfoilPickerDialog(title, targets.empty() ? 0 : targets.front().id, scale, parent, scale_label),
      _follow_label(follow_label),
      _targets(targets) {
    for (const auto& t : _targets) _target_choices.push_back({t.id, t.id != 0 ? t.name : QString()});
    resize(760, 650);
    target_tabs = new QTabWidget(this);
    target_tabs->setDocumentMode(true);
    for (const auto& t : _targets) target_tabs->addTab(new QWidget(target_tabs), t.label);
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, target_tabs);
    // Tab goes through the target tabs first, as they stand above the search
    // row, then through the other stops in their order: each, from the last,
    // is put right after the tabs.
    std::vector<QWidget*> stops;
    for (QWidget* w = nextInFocusChain(); w != this; w = w->nextInFocusChain()) {
        if (w != target_tabs && !target_tabs->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus)) stops.push_back(w);
    }
    for (auto w = stops.rbegin(); w != stops.rend(); ++w) setTabOrder(target_tabs, *w);
    connect(target_tabs, &QTabWidget::currentChanged, this, [this](int index) { _change_target(index); });
    _track_target = true;
    _load_target(0);
}

void MultiSectionAirfoilPickerDialog::_on_selection() {
    AirfoilPickerDialog::_on_selection();
    if (_track_target && _selected_id() && _active_target < static_cast<int>(_target_choices.size())) {
        _target_choices[static_cast<size_t>(_active_target)] = _chosen;
    }
}

void MultiSectionAirfoilPickerDialog::_change_target(int index) {
    if (index >= 0 && index < static_cast<int>(_target_choices.size())) _load_target(index);
}

void MultiSectionAirfoilPickerDialog::_load_target(int index) {
    if (index < 0 || index >= static_cast<int>(_target_choices.size())) return;
    _active_target = index;
    _chosen = _target_choices[static_cast<size_t>(index)];
    _reload(_chosen.id);
    if (_chosen.id == 0) {
        {
            const QSignalBlocker block(table);
            table->selectionModel()->clear();
        }
        const QString text = index == 0 ? (is_english() ? QStringLiteral("Built-in airfoil") : QStringLiteral("内蔵翼型"))
                                        : _follow_text();
        preview->set_airfoil(text, nullptr);
        LanguageManager::show_composed(info, text);
    }
    btn_builtin->setText(index == 0 ? (is_english() ? QStringLiteral("Restore Built-in Airfoil")
                                                    : QStringLiteral("内蔵翼型に戻す"))
                                    : _follow_text());
}

QString MultiSectionAirfoilPickerDialog::_follow_text() const {
    return is_english() ? _follow_label.second : _follow_label.first;
}

void MultiSectionAirfoilPickerDialog::_use_builtin() {
    _chosen = {0, QString()};
    if (_active_target < static_cast<int>(_target_choices.size())) {
        _target_choices[static_cast<size_t>(_active_target)] = _chosen;
    }
    _load_target(_active_target);
}

// ------------------------------------------------------------ entry points

std::optional<PickedAirfoil> pick_airfoil(QWidget* parent, const QString& title, int64_t current_id, bool scale,
                                          const std::optional<QString>& scale_label) {
    if (!airfoil_source::available()) return std::nullopt;
    AirfoilPickerDialog dialog(title, current_id, scale, parent,
                               scale_label.value_or(QString::fromUtf8(DEFAULT_SCALE_LABEL)));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return PickedAirfoil{dialog.chosen().id, dialog.chosen().name, dialog.scale_to_spec()};
}

std::optional<std::pair<std::vector<AirfoilChoice>, bool>> pick_planform_airfoils(
    QWidget* parent, const QString& title, const std::vector<AirfoilTarget>& targets, bool scale,
    const std::optional<QString>& scale_label, const std::optional<std::pair<QString, QString>>& follow_label) {
    if (!airfoil_source::available() || targets.empty()) return std::nullopt;
    MultiSectionAirfoilPickerDialog dialog(
        title, targets, scale, parent, scale_label.value_or(QString::fromUtf8(DEFAULT_SCALE_LABEL)),
        follow_label.value_or(
            std::make_pair(QString::fromUtf8(DEFAULT_FOLLOW_LABEL_JA), QString::fromUtf8(DEFAULT_FOLLOW_LABEL_EN))));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return std::make_pair(dialog.chosen_all(), dialog.scale_to_spec());
}

}  // namespace halvane
