#include "wing/ui/wing_coefficients_view.h"

#include <QBrush>
#include <QColor>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>

#include <exception>

#include "common/error_message.h"
#include "common/ui/grid_keys.h"
#include "wing/ui/span_loading_tab.h"
#include "wing/ui/wing_analysis_geometry.h"

namespace halvane::wing {

WingCoefficientTable::WingCoefficientTable(QDoubleSpinBox* alpha_source_, QWidget* parent)
    : QTableWidget(parent), alpha_source(alpha_source_) {
    setRowCount(0);
    setColumnCount(3);
    setHorizontalHeaderLabels({QStringLiteral("計算"), QStringLiteral("値"), QStringLiteral("単位")});
    verticalHeader()->setVisible(false);
    verticalHeader()->setDefaultSectionSize(20);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    setAlternatingRowColors(true);
    setMinimumHeight(110);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    take_grid_keys(this);
    setStyleSheet(QStringLiteral("QTableWidget { font-size: 11px; }"));
    horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    setToolTip(QStringLiteral("Weissinger 法(線形・誘導抵抗のみ)で求めた空力係数と安定微係数です。\n"
                              "微係数は α, β, p, r を微小に振った中央差分です。\n"
                              "等価上反角・等価後退角は y·c(y) で重み付けした平均、等価テーパー比は推定定義です。"));
}

WingCoefficientTable::~WingCoefficientTable() = default;

void WingCoefficientTable::set_target(TargetPtr target) {
    target_ = std::move(target);
    refresh();
}

const coefficients::WeissingerModel& WingCoefficientTable::model_for(const coefficients::WingShape& shape) {
    if (!model_ || !model_key_ || !(*model_key_ == shape)) {
        model_.reset();
        model_key_.reset();
        model_ = std::make_unique<coefficients::WeissingerModel>(shape);
        model_key_ = shape;
        ++models_built_;
    }
    return *model_;
}

void WingCoefficientTable::refresh() {
    const aircraft::AircraftSpec* spec = target_ ? target_->airframe() : nullptr;
    if (!spec) {
        setRowCount(0);
        return;
    }
    std::vector<coefficients::CoefficientRow> rows;
    try {
        const double alpha = alpha_source ? alpha_source->value() : 3.0;
        const coefficients::WingShape shape = coefficients::shape_from_airframe(*spec);
        rows = coefficients::compute_rows(*spec, alpha, 0.0, 0.0, 0.0, &model_for(shape));
    } catch (const std::exception& e) {
        // The failure row alone: no value or unit of the earlier rows stays beside it.
        clearContents();
        setRowCount(1);
        setItem(0, 0, new QTableWidgetItem(QStringLiteral("計算できません: ") + QString::fromStdString(error_message(e))));
        return;
    } catch (...) {
        clearContents();
        setRowCount(1);
        setItem(0, 0, new QTableWidgetItem(QStringLiteral("計算できません: ")));
        return;
    }
    setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < rowCount(); ++r) {
        const auto& row = rows[static_cast<std::size_t>(r)];
        auto* label = new QTableWidgetItem(QString::fromStdString(row.label));
        auto* value = new QTableWidgetItem(QString::fromStdString(row.value));
        value->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* unit = new QTableWidgetItem(QString::fromStdString(row.unit));
        unit->setForeground(QBrush(QColor(QStringLiteral("#5f6b7a"))));
        setItem(r, 0, label);
        setItem(r, 1, value);
        setItem(r, 2, unit);
    }
}

WingCoefficientTable* attach_coefficient_table(QWidget* conditions, WingAnalysisGeometryEditor* geometry,
                                               QDoubleSpinBox* alpha) {
    if (!conditions || !conditions->layout()) return nullptr;
    auto* table = new WingCoefficientTable(alpha);
    // What the numbers mean, stated beside them: axes, moment point, how the
    // sideslip enters and which area the coefficients refer to.
    auto* note = new QLabel(QString::fromUtf8(COEFFICIENT_TABLE_NOTE));
    note->setObjectName(QStringLiteral("coefficient_table_note"));
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: #5f6b7a; font-size: 11px;"));
    if (auto* form = qobject_cast<QFormLayout*>(conditions->layout())) {
        form->addRow(note);
        form->addRow(table);
    } else {
        conditions->layout()->addWidget(note);
        conditions->layout()->addWidget(table);
    }
    if (alpha)
        QObject::connect(alpha, qOverload<double>(&QDoubleSpinBox::valueChanged), table,
                         &WingCoefficientTable::refresh);
    if (geometry)
        QObject::connect(geometry, &WingAnalysisGeometryEditor::geometry_applied, table,
                         &WingCoefficientTable::refresh);
    return table;
}

}  // namespace halvane::wing
