// The isometric (oblique) preview of a panel model: the body panels as a mesh
// or, after a run, filled with their Cp colours, and the wake panels running
// downstream from the trailing edges, with a title and a note line (in the
// interface language). What it draws of a model (its picture: the panels
// projected, thinned and in depth order) is worked out once per model, by
// the caller off the GUI thread or else at the first paint; a paint only
// scales it to the widget.
#pragma once

#include <QColor>
#include <QPolygonF>
#include <QString>
#include <QWidget>

#include <functional>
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

    // What a paint draws of a model, in projected model units (y down).
    struct Picture {
        // The drawn body panels, farthest first, and the panel each one is.
        std::vector<QPolygonF> faces;
        std::vector<Eigen::Index> face_panels;
        std::vector<QPolygonF> wakes;
        // The bounds of every body panel and every wake panel kept.
        Eigen::Vector2d low = Eigen::Vector2d::Zero();
        Eigen::Vector2d high = Eigen::Vector2d::Zero();
        Eigen::Index surface_panels = 0;
        bool empty = true;  // nothing to draw
    };
    using PicturePtr = std::shared_ptr<const Picture>;

    explicit PanelModelPreview(QWidget* parent = nullptr);

    // Shows `model` (with one Cp per body panel, or none) drawn as `picture`
    // (picture_of(*model); null: made at the first paint); keeps the
    // previous note when none is given.
    void set_model(ModelPtr model, std::optional<Eigen::VectorXd> cp = std::nullopt,
                   std::optional<QString> note = std::nullopt, PicturePtr picture = nullptr);
    // Shows nothing but the note.
    void clear(std::optional<QString> note = std::nullopt);
    // Keeps the model and its colours on show under another note.
    void set_note(const QString& note);

    const ModelPtr& model() const { return model_; }
    const std::optional<Eigen::VectorXd>& cp() const { return cp_; }
    const QString& note() const { return note_; }

    // Uniform scale and pixel offset that fit a picture's screen bounds
    // low..high into w × h, below the title; the drawing's own fit.
    static std::pair<double, Eigen::Vector2d> fit(const Eigen::Vector2d& low, const Eigen::Vector2d& high, double w,
                                                  double h);
    // Blue – green-blue – red ramp over low..high (alpha 225); grey for a NaN
    // value (a panel without a pressure).
    static QColor cp_color(double value, double low, double high);

    // The picture of body panels (rows of four corners) and of the wake that
    // `wake_quads` keeps before a streamwise limit; any thread.
    static PicturePtr picture_of(const Corners& surface, const std::function<Corners(double x_limit)>& wake_quads);
    // That of a panel model.
    static PicturePtr picture_of(const Model& model);
    // The body panels of a model, and its wake panels not wholly downstream
    // of x_limit, wake by wake, strip by strip, downstream within a strip.
    static Corners surface_quads_of(const Model& model);
    static Corners wake_quads_of(const Model& model, double x_limit);

protected:
    // Whether there is a model to draw.
    virtual bool has_model() const { return model_ != nullptr; }
    // Forgets the model on show (a subclass that keeps its own model drops
    // it too).
    virtual void drop_model() { model_.reset(); }
    // Stores the picture of the model now on show (null: made at the next
    // paint), the Cp values and, when given, the note, and repaints.
    void set_colours(PicturePtr picture, std::optional<Eigen::VectorXd> cp, std::optional<QString> note);
    // The body panels (rows of four corners) of the model on show; a
    // subclass may take them from another model.
    virtual Corners surface_quads() const;
    // Its wake panels before x_limit (see wake_quads_of).
    virtual Corners wake_quads(double x_limit) const;

    void paintEvent(QPaintEvent* event) override;

private:
    ModelPtr model_;
    PicturePtr picture_;
    std::optional<Eigen::VectorXd> cp_;
    QString note_;
};

}  // namespace halvane::panel_ui
