// The two small plots of the airfoil catalogue window, painted on the
// catalogue's dark ground: the outline of the selected airfoil to true scale,
// and the polar of one stored run in four views.
#pragma once

#include <QWidget>

#include <Eigen/Core>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "airfoil/database.h"

namespace halvane::airfoil_database_main {

// The outline of one airfoil, fitted and centred in a framed area with the
// same scale on both axes, optionally with a marker on every point.
class AirfoilPlot : public QWidget {
    Q_OBJECT

public:
    AirfoilPlot();

    // Stores both, repaints and emits coordinatesChanged (on every call).
    void set_airfoil(const std::string& name, std::shared_ptr<const Eigen::MatrixX2d> coords);

    std::string name;
    std::shared_ptr<const Eigen::MatrixX2d> coords;  // drawing order; null or empty: none
    // Written by the window, which then calls update().
    bool show_points = false;

signals:
    void coordinatesChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The polar of one run in the view `mode` indexes in MODES: CL over α, CL
// over CD, CM over α or CL/CD over α. Points are joined in the order given;
// a point without the values a view needs is left out.
class PolarPlot : public QWidget {
    Q_OBJECT

public:
    struct Mode {
        const char* caption;
        const char* x_key;  // "alpha", "cd"
        const char* y_key;  // "cl", "cm", or "ratio" (cl / cd)
    };
    static constexpr std::array<Mode, 4> MODES = {{{"CL–α", "alpha", "cl"},
                                                   {"CL–CD", "cd", "cl"},
                                                   {"CM–α", "alpha", "cm"},
                                                   {"CL/CD–α", "alpha", "ratio"}}};

    PolarPlot();

    void set_data(const std::string& title, std::vector<database::PointSummary> points,
                  std::optional<int> mode = std::nullopt);

    std::string title = "解析結果を選択してください";
    // The airfoil's name when title begins with it (empty for none): the
    // user's text, shown as typed while the words after it follow the
    // language on show. Written by the result page before set_data.
    std::string name;
    std::vector<database::PointSummary> points;
    // Written by the result page, which then calls update().
    int mode = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace halvane::airfoil_database_main
