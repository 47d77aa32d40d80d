// The inverse-design tab of the airfoil catalogue window: the user picks
// Eppler's design from design angles, Sato's exact design (Japanese or
// English version) or Lighthill's design from log q0 harmonics, runs it, sees
// the contour and the method's curve, and keeps the result as a coordinate
// file or a new catalogue airfoil.
#pragma once

#include <QColor>
#include <QFutureWatcher>
#include <QPointer>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <Eigen/Core>
#include <array>
#include <exception>
#include <functional>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

#include "airfoil/ui/inverse_design_page.h"
#include "airfoil_theory/eppler_inverse.h"
#include "airfoil_theory/lighthill_design.h"
#include "airfoil_theory/sato_design.h"

class QComboBox;
class QCheckBox;
class QDoubleSpinBox;
class QPlainTextEdit;
class QProgressDialog;
class QSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableWidget;

namespace halvane {
class Prompts;
}

namespace halvane::inverse_design_view {

using airfoil_database_main::METHOD_EPPLER;
using airfoil_database_main::METHOD_LIGHTHILL;
using airfoil_database_main::METHOD_SATO_ENG;
using airfoil_database_main::METHOD_SATO_JP;

// Explanatory text of each method, shown above its settings.
const std::map<QString, QString>& METHOD_HEADERS();

// The ways of giving the Sato target: (key, caption), in the chooser's order.
const std::vector<std::pair<QString, QString>>& SATO_SOURCES();

// One curve of the plot's lower frame: values paired by index.
struct Curve {
    std::vector<double> x;
    std::vector<double> y;
    QColor colour;
    QString legend;
};

// The page's drawing: the designed contour to true shape in the upper frame,
// the method's curves on common axes in the lower one, titles drawn as given.
class InverseDesignPlot : public QWidget {
    Q_OBJECT

public:
    explicit InverseDesignPlot(QWidget* parent = nullptr);

    // Curves of fewer than two x values are dropped. The lower frame's axes
    // carry the titles `axis_titles` (x, then y; Japanese, shown through tr).
    void set_curves(const Eigen::MatrixX2d& coordinates, const std::vector<Curve>& curves,
                    const QString& bottom_title, const QString& top_title = QStringLiteral("逆設計翼型形状"),
                    const std::array<QString, 2>& axis_titles = {});
    // An Eppler design: the contour and alpha* over nu.
    void set_result(const Eigen::MatrixX2d& coordinates, const std::vector<double>& nu,
                    const std::vector<double>& alpha_star);

    const Eigen::MatrixX2d& coordinates() const { return coordinates_; }
    const std::vector<Curve>& curves() const { return curves_; }
    const QString& top_title() const { return top_title_; }
    const QString& bottom_title() const { return bottom_title_; }

    // At least 240 px wide, and wide enough for the frames' first titles in
    // the language on screen; a longer title is cut short with an ellipsis.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend struct InverseDesignPlotTestAccess;

    // Data to pixels: equal scale centred on the area, or stretched over the
    // whole area; `bounds` (xmin, xmax, ymin, ymax) replaces the data's
    // ranges. Pairs up to the shorter array; non-finite values do not count
    // for the ranges.
    static QPolygonF _map_points(const std::vector<double>& x, const std::vector<double>& y, const QRectF& area,
                                 bool equal_scale = false,
                                 const std::optional<std::array<double, 4>>& bounds = std::nullopt);

    Eigen::MatrixX2d coordinates_;
    std::vector<Curve> curves_;
    QString top_title_ = QStringLiteral("逆設計翼型形状");
    QString bottom_title_ = QStringLiteral("設計迎角 α* 分布");
    std::array<QString, 2> axis_titles_;
};

class InverseDesignWidget : public airfoil_database_main::InverseDesignPage {
    Q_OBJECT

public:
    explicit InverseDesignWidget(const std::filesystem::path& db_path, QWidget* parent = nullptr,
                                 Prompts* prompts = nullptr);

    ~InverseDesignWidget() override;
    QComboBox* method_combo() const override { return method_combo_; }
    // The last design, until it is registered or written to a file.
    bool holds_unsaved_design() const override { return coordinates.rows() > 0 && !design_kept_; }
    bool store_design() override;

    std::filesystem::path db_path;
    // The last successful design: at most one holder is set.
    std::optional<eppler::DesignSummary> result;
    std::optional<sato_design::SatoDesignResult> sato_result;
    std::optional<lighthill_design::DesignResult> lighthill_result;
    Eigen::MatrixX2d coordinates;
    QString method = QString::fromLatin1(METHOD_EPPLER);

    QLineEdit* name = nullptr;
    QLineEdit* filename = nullptr;
    QLabel* header = nullptr;
    QStackedWidget* pages = nullptr;
    InverseDesignPlot* plot = nullptr;
    QPushButton* calculate_button = nullptr;
    QPushButton* save_dat = nullptr;
    QPushButton* save_db = nullptr;
    QLabel* summary = nullptr;
    // Set by the frame on the method pages.
    QLabel* sato_note = nullptr;
    QGroupBox* sato_joukowski = nullptr;
    QGroupBox* sato_iteration = nullptr;
    QLabel* lighthill_note = nullptr;
    // Eppler: the segments (end nu, alpha* in degrees) and the trailing-edge
    // recovery of each surface (lambda*, lambda, K, mu).
    QTableWidget* segments = nullptr;
    std::pair<QGroupBox*, std::vector<QDoubleSpinBox*>> upper_controls;
    std::pair<QGroupBox*, std::vector<QDoubleSpinBox*>> lower_controls;

    // Sato: the target and the settings of the design.
    QComboBox* sato_source = nullptr;
    QSpinBox* sato_grid = nullptr;
    QDoubleSpinBox* sato_c = nullptr;
    QDoubleSpinBox* sato_beta = nullptr;
    QGroupBox* sato_table_group = nullptr;
    QLabel* sato_table_hint = nullptr;
    QPlainTextEdit* sato_text = nullptr;
    QDoubleSpinBox* sato_alpha = nullptr;
    QCheckBox* sato_split_alpha = nullptr;
    QDoubleSpinBox* sato_alpha_lower = nullptr;
    QCheckBox* sato_input_cp = nullptr;
    QDoubleSpinBox* sato_tau = nullptr;
    QSpinBox* sato_iter = nullptr;
    QDoubleSpinBox* sato_tol = nullptr;
    QDoubleSpinBox* sato_relax = nullptr;
    QDoubleSpinBox* sato_alpha_start = nullptr;
    QDoubleSpinBox* sato_alpha_end = nullptr;
    QDoubleSpinBox* sato_alpha_step = nullptr;

    // Lighthill: the harmonics (n, a_n, b_n) of log q0 and the settings.
    QTableWidget* lighthill_harmonics = nullptr;
    QSpinBox* lighthill_grid = nullptr;
    QCheckBox* lighthill_enforce = nullptr;
    QDoubleSpinBox* lighthill_alpha = nullptr;
    QDoubleSpinBox* lighthill_alpha_start = nullptr;
    QDoubleSpinBox* lighthill_alpha_end = nullptr;
    QDoubleSpinBox* lighthill_alpha_step = nullptr;

    // True while a design runs on the worker (calculate is disabled then).
    bool busy() const { return watcher_ != nullptr; }
    // Waits for the running design, if any, and takes its result.
    void wait_for_run();

public slots:
    void calculate();
    void export_dat();
    void register_database();

private:
    friend struct InverseDesignWidgetAccess;
    // The coordinate-file text of the last design.
    QString _dat_text() const;
    // True unless the shown design is an iteration that did not converge and
    // the user, asked under `title`, declines to keep it.
    bool _keeps_unconverged(const QString& title);
    void _method_changed();
    // Takes a successful design: holders, points, plot, summary, buttons.
    // `holder` sets its own member and clears the other two.
    void _show_design(const std::function<void()>& holder, Eigen::MatrixX2d points, const QString& text);
    QWidget* _settings_panel();
    QWidget* _sato_panel();
    QWidget* _lighthill_panel();
    QString _sato_engine_note(const QString& version) const;
    void _sato_source_changed();
    void _load_table1();
    void _load_sato_file();
    void _fill_from_joukowski();
    QString _lighthill_engine_note() const;
    void calculate_sato();
    void calculate_lighthill();
    void calculate_eppler();
    std::pair<QGroupBox*, std::vector<QDoubleSpinBox*>> _recovery_group(const QString& title,
                                                                        const std::vector<double>& defaults);
    std::vector<std::pair<double, double>> _nu_alpha() const;
    static std::vector<double> _recovery(const std::vector<QDoubleSpinBox*>& controls);
    // Runs `work` on a worker with the page busy; its returned step is taken
    // here on success, an error goes to a warning titled `error_title`.
    using Apply = std::function<void()>;
    // `on_cancel` runs when the work stopped at the user's request.
    void _run(const QString& error_title, std::function<Apply()> work, std::function<void()> on_cancel = {});
    sato_design::SatoDesignSettings _sato_settings() const;
    static QString _sato_summary(const sato_design::SatoDesignResult& r);
    Json _lighthill_harmonics_values() const;
    Json _lighthill_settings() const;
    static QString _lighthill_summary(const lighthill_design::DesignResult& r);
    void _run_finished();

    struct Outcome {
        Apply apply;
        std::exception_ptr error;
    };
    QFutureWatcher<Outcome>* watcher_ = nullptr;
    QString error_title_;
    std::function<void()> on_cancel_;
    QPointer<QProgressDialog> progress_;

    QComboBox* method_combo_ = nullptr;
    Prompts* prompts_;
    // The last design has been registered in the catalogue or written to a
    // coordinate file since it was shown.
    bool design_kept_ = false;
};

}  // namespace halvane::inverse_design_view
