// The wing coefficient and stability-derivative table: a read-only table of
// the 44 rows of wing/wing_coefficients.h (item, value, unit) for the
// airframe of the analysis target at the angle of attack of a method page,
// with zero sideslip and rates, by the linear Weissinger model (flat-plate
// sections, induced drag only).
//
// Hosting it: attach_coefficient_table puts a table at the foot of a page's
// conditions group (a form layout gets it as a full-width row), with the note
// COEFFICIENT_TABLE_NOTE just above it, and connects
// the page's angle box and the wing table's geometry_applied to refresh; the
// host then hands it each new target with set_target.
//
// The table reads the target's airframe afresh at every refresh (the target
// reads as empty once its view is gone). It computes on the GUI thread: the
// influence matrix is built once per wing shape and kept (one model, keyed on
// the exact shape), so a change of angle costs one evaluation set. Any
// failure shows as one row "計算できません: <message>".
#pragma once

#include <QTableWidget>

#include <memory>
#include <optional>

#include "wing/ui/analysis_target.h"
#include "wing/wing_coefficients.h"

class QDoubleSpinBox;

namespace halvane::wing {

class WingAnalysisGeometryEditor;

// What the table's numbers mean: axes, moment point, the sideslip's entry and
// the reference area of the coefficients against the area row.
inline constexpr const char* COEFFICIENT_TABLE_NOTE =
    "体軸(x 前方・y 右翼側・z 下向き)、微係数は毎ラジアン・無次元角速度あたり。モーメントも角速度 p, r の回転も"
    "翼根の 1/4 翼弦点まわりです。横滑り角は v = cos α·sin β として入ります。係数の基準面積は上反角に沿った展開面積、"
    "「翼面積」の行は投影面積です。";

class WingCoefficientTable : public QTableWidget {
    Q_OBJECT

public:
    // `alpha_source`: the angle box read at each refresh (3° without one).
    explicit WingCoefficientTable(QDoubleSpinBox* alpha_source = nullptr, QWidget* parent = nullptr);
    ~WingCoefficientTable() override;

    // Null, or a target without airframe: no rows. Refreshes.
    void set_target(TargetPtr target);
    const TargetPtr& target() const { return target_; }
    // The model of `shape`, built when the shape differs from the cached one.
    const coefficients::WeissingerModel& model_for(const coefficients::WingShape& shape);
    // How many models this table has built (the cache at work).
    int models_built() const { return models_built_; }

    QDoubleSpinBox* const alpha_source;

public slots:
    void refresh();

private:
    TargetPtr target_;
    std::optional<coefficients::WingShape> model_key_;
    std::unique_ptr<coefficients::WeissingerModel> model_;
    int models_built_ = 0;
};

// Adds a table under the rows of `conditions` (its form layout, or another
// layout) reading `alpha`, refreshed by alpha's valueChanged and by the wing
// table's geometry_applied (either may be null). Null, and nothing made, when
// `conditions` is null or has no layout.
WingCoefficientTable* attach_coefficient_table(QWidget* conditions, WingAnalysisGeometryEditor* geometry,
                                               QDoubleSpinBox* alpha);

}  // namespace halvane::wing
