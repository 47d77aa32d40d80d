// The heads-up display over the simulator view: the key help, the
// information, ranking and statistics labels, the landing result's two
// labels with their colours, and the instruments painted over each frame
// (the wind arrow, the altitude scale and the lines around the result).
#pragma once

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "flight/sim_hud_layout.h"

class QLabel;
class QPainter;
class QWidget;

namespace halvane::flight {

class FlightModel;

// The flight's readings (marked text, one reading a line) composed line by
// line in the language on show, their values lined up in `font`. A reading
// is a line whose first word, its label, is padded with blanks to the
// readings' column (a Japanese character counted two): the label and the
// value are read apart and the values set after the widest label, each with
// the blanks it had past that column (the padding of its number). Other
// lines are composed whole. Read whole, a line would lose its blanks.
QString compose_readings(const QString& marked, const QFont& font);

class SimHud {
public:
    // The labels are made as children of `view`.
    explicit SimHud(QWidget* view);

    QLabel* help_label() const { return _help; }
    QLabel* info_label() const { return _info; }
    QLabel* rank_label() const { return _rank; }
    QLabel* stat_label() const { return _stat; }
    QLabel* result_label() const { return _result; }
    QLabel* result_sub_label() const { return _result_sub; }

    // The information, ranking and statistics texts (an empty text empties
    // its label); with `shown`, every label with a text is visible, the
    // result's two among them, its large distance readout only with
    // `big_result` (the line below it stays).
    void set_texts(const QString& info, const QString& rank, const QString& stat, bool shown, bool big_result = true);
    void set_help(const QString& text);
    // The title over rows of keys and their actions, the actions lined up
    // in one column after the widest keys (measured in the label's font).
    void set_help_rows(const QString& title, const std::vector<std::pair<QString, QString>>& rows);
    // Puts the labels in their places in a view of the size given, the key
    // help at the top right below the information label where the two
    // would meet. The landing result keeps within the view, its line below
    // broken between its phrases where it is wider; where it would lie over
    // `keep_clear` (the scene tree) it is centred in the width right of
    // that. False when a shown result finds no room there: it then lies over
    // `keep_clear`, which is to give way while the result shows. The key
    // help gives way (hides) while a shown result would meet it. A result
    // laid out before for the same view, texts and fonts is left where it
    // lies: the labels are refreshed several times a second.
    bool layout(int width, int height, std::optional<PixelRect> keep_clear = std::nullopt);
    // Moves the key help to its place in a view `width` wide and returns
    // that place; nothing else moves.
    QRect place_help(int width);
    // Whether the key help is to show (with the rest of the display); it
    // does unless a shown result would meet it.
    bool help_wanted() const { return _help_wanted; }
    void set_help_wanted(bool wanted) { _help_wanted = wanted; }

    // The landing result: the distance (or the disqualification) and the
    // line below it, shown until cleared.
    const std::optional<QString>& result_text() const { return _result_text; }
    const std::optional<QString>& result_sub() const { return _result_sub_text; }
    void show_result(const QString& text, const QString& sub, bool disqualified);
    // Empties the result and hides its labels: true when they were shown.
    bool clear_result();
    // A result shown with text, and whether it is a distance.
    bool result_shown() const;

    // The ranking's text colour, with a glow that contrasts with it.
    const QColor& rank_color() const { return _rank_color; }
    void set_rank_color(const QColor& color);
    // The colour of a valid result's text (disqualified: light red with a
    // white glow; valid: this colour with a dark red glow) and of the lines
    // around it.
    const QColor& result_color() const { return _result_color; }
    void set_result_color(const QColor& color);
    const QColor& result_line_color() const { return _result_line_color; }
    void set_result_line_color(const QColor& color) { _result_line_color = color; }

    // The instruments of the flight over a view of the size given: the wind
    // arrow, the altitude scale in flight (with `altitude_scale`) and the
    // result's lines.
    void paint(QPainter& painter, int width, int height, const FlightModel& model, double deck_height_m,
               bool altitude_scale) const;

private:
    void _apply_result_color(bool disqualified);
    // Where the result's labels go, sized and centred between x = `left`
    // and `right`: they are sized for it but not moved.
    struct ResultPlace {
        QPoint figure;
        QPoint line;
        QRect covered;  // by the shown ones
    };
    ResultPlace _size_result(int left, int right, int height);
    // What the result was last laid out for.
    struct ResultLaidFor {
        int width = 0;
        int height = 0;
        std::optional<PixelRect> keep_clear;
        bool big = true;
        QFont figure_font;
        QFont line_font;
        bool operator==(const ResultLaidFor&) const = default;
    };
    void _paint_altitude_scale(QPainter& painter, int width, int height, const FlightModel& model,
                               double deck_height_m) const;

    QLabel* _help = nullptr;
    QLabel* _info = nullptr;
    QLabel* _rank = nullptr;
    QLabel* _stat = nullptr;
    QLabel* _result = nullptr;
    QLabel* _result_sub = nullptr;
    QFont _scale_font;
    std::optional<QString> _result_text;
    std::optional<QString> _result_sub_text;
    bool _big_result = true;
    // The width the lines over and under the result span.
    int _result_lines_left = 0;
    int _result_lines_right = 0;
    // The result's layout, kept while nothing it depends on changes; and
    // whether it found room clear of `keep_clear`.
    std::optional<ResultLaidFor> _result_laid_for;
    bool _result_clear = true;
    bool _help_wanted = true;
    // The band and font the line below was last broken for (-1: not yet).
    int _sub_laid_band = -1;
    QFont _sub_laid_font;
    QColor _rank_color{0, 0, 0};
    QColor _result_color{255, 224, 0};
    QColor _result_line_color{214, 22, 18};
};

}  // namespace halvane::flight
