// The browser of the twelve explanatory figures of the nonplanar-wing
// method: one picture at a time in a scrollable frame, its caption, a
// wrapping counter with previous and next, zoom out / in / fit with a
// read-out, and the source link and credit of the figures.
//
// The figures are this program's own drawings (tr797_figure_art.h), stored
// as PNG resources (tr797_figures.qrc) and kept as Base64 texts that the
// browser decodes figure by figure. They are the Japanese drawings: in
// English the browser paints the figure with English labels instead, and a
// change of language replaces the figure shown.
#pragma once

#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;

namespace halvane::panel_ui {

// The figures as Base64 texts of PNG files, figure k at element k − 1.
const std::vector<std::string>& tr797_figure_data();
// 0 … N − 1, N the number of figures.
std::vector<int> figure_files();

class TR797FigureView : public QWidget {
    Q_OBJECT

public:
    static const QStringList& CAPTIONS();
    static constexpr double ZOOM_STEP = 1.25;
    static constexpr double ZOOM_MIN = 0.2;
    static constexpr double ZOOM_MAX = 8.0;
    // Where the method's report is found, and the credit of the drawings.
    static constexpr const char* SOURCE_URL = "https://ntrs.nasa.gov/search?q=TR-797";
    static constexpr const char* CREDIT = "解説図: TR-797 非平面翼最適設計法にもとづき Halvane で作図";

    explicit TR797FigureView(QWidget* parent = nullptr);

    int count() const { return static_cast<int>(files_.size()); }
    int index() const { return index_; }
    // Shows the figure at index modulo the count (−1: the last one).
    void set_index(long long index);
    void previous_figure() { set_index(static_cast<long long>(index_) - 1); }
    void next_figure() { set_index(static_cast<long long>(index_) + 1); }
    void zoom_in();
    void zoom_out();
    void zoom_fit();
    // The factor that fits the picture into the frame (1 without a picture
    // or in a frame under 8 px).
    double fit_scale() const;
    // Empty in fit mode.
    std::optional<double> zoom() const { return zoom_; }
    const QPixmap& pixmap() const { return pixmap_; }

    QScrollArea* viewport = nullptr;
    QLabel* image = nullptr;
    QLabel* caption = nullptr;
    QPushButton* prev_button = nullptr;
    QLabel* counter = nullptr;
    QPushButton* next_button = nullptr;
    QPushButton* zoom_out_button = nullptr;
    QLabel* zoom_label = nullptr;
    QPushButton* zoom_in_button = nullptr;
    QPushButton* fit_button = nullptr;
    QLabel* source = nullptr;
    QLabel* credit = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend struct TR797FigureViewTestAccess;
    void load();
    void rescale();

    std::vector<int> files_;
    // The figures shown (tr797_figure_data() unless a test sets others).
    const std::vector<std::string>* data_;
    int index_ = 0;
    QPixmap pixmap_;
    std::optional<double> zoom_;
};

}  // namespace halvane::panel_ui
