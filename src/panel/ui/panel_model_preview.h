// The isometric (oblique) preview of a panel model: the body panels as a mesh
// or, after a run, filled with their Cp colours, and the wake panels running
// downstream from the trailing edges, with a title and a note line (in the
// interface language). It draws what it is given and rebuilds the picture on
// every paint.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "panel/suscap_geometry.h"

namespace halvane::panel_ui {

using suscap::Corners;
using suscap::Model;
using ModelPtr = std::shared_ptr<const Model>;

class PanelModelPreview : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* DEFAULT_NOTE = "解析部品と後流ステーション数がそのまま表示されます";
    static constexpr const char* TITLE = "パネル法表示モデルと後流パネル（等角図）";
    // Drawing strides start at twice these counts.
    static constexpr long SURFACE_CAP = 2600;
    static constexpr long WAKE_CAP = 1400;

    explicit PanelModelPreview(QWidget* parent = nullptr);

    // Shows `model` (with one Cp per body panel, or none); keeps the previous
    // note when none is given.
    void set_model(ModelPtr model, std::optional<Eigen::VectorXd> cp = std::nullopt,
                   std::optional<QString> note = std::nullopt);
    // Shows nothing but the note.
    void clear(std::optional<QString> note = std::nullopt);
    // Keeps the model and its colours on show under another note.
    void set_note(const QString& note);

    const ModelPtr& model() const { return model_; }
    const std::optional<Eigen::VectorXd>& cp() const { return cp_; }
    const QString& note() const { return note_; }

    // Screen points (model units, y down) and depth of solver-frame points.
    static std::pair<Eigen::MatrixX2d, Eigen::VectorXd> project(const suscap::Points& points);
    // Uniform scale and pixel offset that fit the screen points into w × h.
    static std::pair<double, Eigen::Vector2d> fit(const Eigen::MatrixX2d& screen, double w, double h);
    // Blue – green-blue – red ramp over low..high (alpha 225); `value` finite.
    static QColor cp_color(double value, double low, double high);

protected:
    // Whether there is a model to draw.
    virtual bool has_model() const { return model_ != nullptr; }
    // Forgets the model on show (a subclass that keeps its own model drops
    // it too).
    virtual void drop_model() { model_.reset(); }
    // Stores the Cp values and, when given, the note, and repaints.
    void set_colours(std::optional<Eigen::VectorXd> cp, std::optional<QString> note);
    // The body panels (rows of four corners); a subclass may take them from
    // another model.
    virtual Corners surface_quads() const;
    // The wake panels not wholly downstream of x_limit, wake by wake, strip
    // by strip, downstream within a strip.
    virtual Corners wake_quads(double x_limit) const;

    void paintEvent(QPaintEvent* event) override;

private:
    ModelPtr model_;
    std::optional<Eigen::VectorXd> cp_;
    QString note_;
};

}  // namespace halvane::panel_ui
