// The side panels of the airfoil catalogue window: the search column (name
// text and thickness and camber bounds in spin boxes with large painted
// arrow buttons) and the analysis-engine panel. Both only report: the window
// reads their state when they signal and does the work itself.
#pragma once

#include <QDoubleSpinBox>
#include <QFrame>
#include <QGroupBox>
#include <QToolButton>

#include <optional>
#include <string>
#include <vector>

#include "common/ui/spin_boxes.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace halvane {
class SolverSpec;
}

namespace halvane::airfoil_database_main {

// A step button that paints a filled triangle itself, whatever the style or
// the fonts of the platform.
class SpinArrowButton : public QToolButton {
    Q_OBJECT

public:
    explicit SpinArrowButton(bool upward, QWidget* parent = nullptr);

    const bool upward;

    // The room of its painted triangle (at most 12×8) and a margin: it has
    // no text or icon, and its spin box lays it out, half its height.
    QSize minimumSizeHint() const override { return {16, 12}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A number field whose native arrows are replaced by a column of two large
// SpinArrowButtons at its right edge; a number holding the locale's group
// separator is refused as in the other number boxes.
class SearchDoubleSpinBox : public NumberBox {
    Q_OBJECT

public:
    static constexpr int BUTTON_WIDTH = 30;

    explicit SearchDoubleSpinBox(QWidget* parent = nullptr);

    SpinArrowButton* up_button = nullptr;
    SpinArrowButton* down_button = nullptr;

    // With room for the painted buttons, which the text keeps clear of.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

// The search text and the four bounds, each bound a fraction of the chord or
// absent (a field standing at 0 or at 100 % bounds nothing).
struct FilterValues {
    std::string query;
    std::optional<double> min_thickness;
    std::optional<double> max_thickness;
    std::optional<double> min_camber;
    std::optional<double> max_camber;
};

class FilterPanel : public QFrame {
    Q_OBJECT

public:
    FilterPanel();

    FilterValues values() const;
    // Empties the text and resets the bounds; each field that changes emits
    // changed.
    void clear();

    QLineEdit* query = nullptr;
    SearchDoubleSpinBox* tmin = nullptr;
    SearchDoubleSpinBox* tmax = nullptr;
    SearchDoubleSpinBox* cmin = nullptr;
    SearchDoubleSpinBox* cmax = nullptr;
    std::vector<QLabel*> filter_labels;

signals:
    // Every edit of the text or of a bound.
    void changed();

private:
    SearchDoubleSpinBox* _spin(double value = 0.0);
};

// The group box "解析エンジン": the engines of the solver catalogue, whether
// the chosen one can run here, what it does and yields, and the buttons for
// one airfoil and for the whole catalogue.
class SolverPanel : public QGroupBox {
    Q_OBJECT

public:
    SolverPanel();

    // The key of the chosen engine ("" while none is chosen).
    std::string solver_key() const;
    // The chosen engine's row of the solver catalogue; null while the
    // chooser shows none.
    const SolverSpec* solver() const;

    QComboBox* combo = nullptr;
    QLabel* status = nullptr;
    QLabel* description = nullptr;
    QLabel* capabilities = nullptr;
    QPushButton* single = nullptr;
    QPushButton* batch = nullptr;

signals:
    void singleRequested();
    void batchRequested();

private:
    // Shows the chosen engine's state and sets the buttons.
    void _refresh();
};

}  // namespace halvane::airfoil_database_main
