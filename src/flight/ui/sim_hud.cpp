#include "flight/ui/sim_hud.h"

#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPainter>
#include <QPolygon>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "common/language.h"
#include "common/ui/language_manager.h"
#include "flight/flight_model.h"
#include "flight/lake_scene.h"
#include "flight/sim_hud_layout.h"
#include "flight/sim_hud_text.h"
#include "flight/ui/sim_pictures.h"
#include "view3d/ui/outline_text.h"

namespace halvane::flight {

namespace {

void move_to(QWidget* widget, PixelPoint p) { widget->move(p.x, p.y); }

// Raises `labels` over their parent's other children, the last on top,
// unless they lie so already: a raise over the OpenGL view repaints the
// whole view and the window around it, even when the order stays.
void raise_in_order(std::initializer_list<QLabel*> labels) {
    const QObjectList& siblings = (*labels.begin())->parent()->children();
    const auto count = static_cast<qsizetype>(labels.size());
    if (siblings.size() >= count && std::equal(labels.begin(), labels.end(), siblings.end() - count)) return;
    for (QLabel* label : labels) label->raise();
}

QString label_style(const QString& color) {
    return QStringLiteral("QLabel { background: transparent; color: ") + color +
           QStringLiteral("; border: none; padding: 2px 4px; }");
}

// A label over the view: plain text in the heads-up font, see-through for
// the mouse, with a glow (white unless given) that keeps it legible on
// any background.
QLabel* make_label(QWidget* view, int size = 10, bool bold = false, const QString& color = QStringLiteral("#000000"),
                   const std::optional<QColor>& glow = std::nullopt) {
    auto* label = new QLabel(view);
    label->setTextFormat(Qt::PlainText);
    label->setFont(hud_font(size, bold));
    label->setStyleSheet(label_style(color));
    label->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    auto* effect = new QGraphicsDropShadowEffect(label);
    effect->setOffset(0, 0);
    effect->setBlurRadius(glow ? 7 : 9);
    effect->setColor(glow.value_or(QColor(255, 255, 255, 235)));
    label->setGraphicsEffect(effect);
    return label;
}

void set_glow(QLabel* label, const QColor& glow) {
    if (auto* effect = qobject_cast<QGraphicsDropShadowEffect*>(label->graphicsEffect())) effect->setColor(glow);
}

// The column where the readings' labels with their blanks end.
constexpr int READING_COLUMN = 7;

// The columns `text` fills in the readings as written: a wide (CJK)
// character two, any other one.
int written_columns(const QString& text) {
    int columns = 0;
    for (const QChar c : text) columns += c.unicode() >= 0x2E80 ? 2 : 1;
    return columns;
}

// Whether a reading's value begins here: a number, its sign, or the dash
// of a number not known.
bool starts_a_number(QChar c) {
    return c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('.') ||
           c == QChar(0x2014);
}

// `text` on lines no wider than `width` as `label` shows them, broken only
// between its phrases (set apart by two blanks, or by an ideographic space)
// so that no figure parts from its unit; a phrase wider than that stands on
// a line of its own.
QString broken_between_phrases(QLabel* label, const QString& text, int width) {
    static const QRegularExpression gap(QStringLiteral("  +|\u3000"));
    QStringList lines;
    QString line;
    qsizetype from = 0;
    auto add = [&](const QString& phrase, const QString& before) {
        if (line.isEmpty()) {
            line = phrase;
            return;
        }
        label->setText((lines + QStringList{line + before + phrase}).join(QLatin1Char('\n')));
        if (label->sizeHint().width() <= width) {
            line += before + phrase;
        } else {
            lines << line;
            line = phrase;
        }
    };
    QString before;
    for (QRegularExpressionMatchIterator it = gap.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        add(text.mid(from, m.capturedStart() - from), before);
        before = m.captured();
        from = m.capturedEnd();
    }
    add(text.mid(from), before);
    lines << line;
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

QString compose_readings(const QString& marked, const QFont& font) {
    const QFontMetricsF metrics(font);
    const qreal blank = std::max<qreal>(metrics.horizontalAdvance(QLatin1Char(' ')), 1.0);
    auto columns = [&](const QString& text) {
        return static_cast<int>(std::ceil(metrics.horizontalAdvance(text) / blank - 1e-6));
    };
    struct Reading {
        QString label, value;
        int extra = 0;  // blanks past the readings' column
    };
    // A line is either a reading or, with an empty label, a line shown whole.
    std::vector<Reading> lines;
    int widest = 0;
    for (const QString& line : marked.split(QLatin1Char('\n'))) {
        const qsizetype first_blank = line.indexOf(QLatin1Char(' '));
        qsizetype value_start = first_blank;
        while (value_start >= 0 && value_start < line.size() && line.at(value_start) == QLatin1Char(' ')) ++value_start;
        const QString label = first_blank > 0 ? line.left(first_blank) : QString();
        const int label_columns = written_columns(label);
        const int value_column = label_columns + static_cast<int>(value_start - first_blank);
        const bool reading = first_blank > 0 && value_start < line.size() && starts_a_number(line.at(value_start)) &&
                             label_columns < READING_COLUMN && value_column >= READING_COLUMN &&
                             !label.contains(QChar(static_cast<char16_t>(USER_PART_OPEN)));
        if (!reading) {
            lines.push_back({QString(), LanguageManager::compose(line)});
            continue;
        }
        Reading r{LanguageManager::compose(label), LanguageManager::compose(line.mid(value_start)),
                  value_column - READING_COLUMN};
        widest = std::max(widest, columns(r.label));
        lines.push_back(std::move(r));
    }
    QStringList out;
    for (const Reading& r : lines) {
        if (r.label.isEmpty()) {
            out << r.value;
            continue;
        }
        out << r.label + QString(widest - columns(r.label) + 1 + r.extra, QLatin1Char(' ')) + r.value;
    }
    return out.join(QLatin1Char('\n'));
}

SimHud::SimHud(QWidget* view) : _scale_font(hud_font(9)) {
    _help = make_label(view);
    _info = make_label(view);
    _rank = make_label(view);
    _stat = make_label(view);
    _result = make_label(view, 46, true, _result_color.name(), QColor(200, 0, 0, 255));
    _result->setAlignment(Qt::AlignCenter);
    _result->hide();
    _result_sub = make_label(view, 18, true);
    _result_sub->setAlignment(Qt::AlignCenter);
    _result_sub->hide();
    // The view writes these in the language on show, and again after a
    // change of language: the manager's word-by-word pass leaves them alone.
    for (QLabel* label : {_help, _result, _result_sub}) LanguageManager::keep_user_text(label);
}

// ------------------------------------------------------------------- labels

void SimHud::set_texts(const QString& info, const QString& rank, const QString& stat, bool shown, bool big_result) {
    _big_result = big_result;
    _info->setText(info);
    if (rank.isEmpty()) _rank->clear();
    else _rank->setText(rank);
    _stat->setText(stat);
    for (QLabel* label : {_info, _rank, _stat}) {
        label->adjustSize();
        label->setVisible(shown && !label->text().isEmpty());
    }
    _result->setVisible(shown && big_result && _result_text && !_result_text->isEmpty());
    _result_sub->setVisible(shown && _result_sub_text && !_result_sub_text->isEmpty());
}

void SimHud::set_help(const QString& text) {
    _help->setText(text);
    _help->adjustSize();
}

void SimHud::set_help_rows(const QString& title, const std::vector<std::pair<QString, QString>>& rows) {
    // The font is monospaced: the keys are padded with blanks, a key
    // counted in the blanks its width covers (an arrow of the CJK font
    // covers two), and three more before the action.
    const QFontMetricsF metrics(_help->font());
    const qreal blank = std::max<qreal>(metrics.horizontalAdvance(QLatin1Char(' ')), 1.0);
    auto columns = [&](const QString& keys) {
        return static_cast<int>(std::ceil(metrics.horizontalAdvance(keys) / blank - 1e-6));
    };
    int widest = 0;
    for (const auto& row : rows) widest = std::max(widest, columns(row.first));
    QStringList lines{title};
    for (const auto& [keys, action] : rows) {
        lines << (action.isEmpty() ? keys : keys + QString(widest - columns(keys) + 3, QLatin1Char(' ')) + action);
    }
    set_help(lines.join(QLatin1Char('\n')));
}

bool SimHud::layout(int width, int height, std::optional<PixelRect> keep_clear) {
    move_to(_info, INFO_LABEL_POS);
    move_to(_rank, rank_label_pos(height, _rank->height()));
    move_to(_stat, stat_label_pos(width, height, _stat->width(), _stat->height()));
    const bool shown = _result_text && (!_result->isHidden() || !_result_sub->isHidden());
    const ResultLaidFor laid_for{width,           height, shown ? keep_clear : std::nullopt, _big_result,
                                 _result->font(), _result_sub->font()};
    if (_result_text && laid_for != _result_laid_for) {
        _result_laid_for = laid_for;
        _result_clear = true;
        _result_lines_left = 0;
        _result_lines_right = width;
        ResultPlace place = _size_result(HUD_MARGIN, width - HUD_MARGIN, height);
        if (laid_for.keep_clear) {
            const QRect avoided(keep_clear->x, keep_clear->y, keep_clear->w, keep_clear->h);
            if (place.covered.intersects(avoided)) {
                // Centred right of it, the result has to fit between it
                // and the view's margin; else it stays centred in the view.
                const int left = avoided.x() + avoided.width() + HUD_GAP;
                const ResultPlace beside = _size_result(left, width - HUD_MARGIN, height);
                _result_clear = !beside.covered.intersects(avoided) &&
                                beside.covered.x() + beside.covered.width() <= width - HUD_MARGIN;
                if (_result_clear) {
                    _result_lines_left = left;
                    place = beside;
                } else {
                    place = _size_result(HUD_MARGIN, width - HUD_MARGIN, height);
                }
            }
        }
        // Moved once, to where they stay.
        _result->move(place.figure);
        _result_sub->move(place.line);
    }
    // The key help gives way to a result it would meet (in a small view).
    const QRect help = place_help(width);
    QRect result;
    if (_result_text && !_result->isHidden() && !_result_text->isEmpty()) result = _result->geometry();
    if (_result_sub_text && !_result_sub->isHidden() && !_result_sub_text->isEmpty()) result |= _result_sub->geometry();
    _help->setVisible(_help_wanted && !help.intersects(result));
    if (_result->isVisible()) raise_in_order({_result, _result_sub, _info, _rank, _stat, _help});
    else raise_in_order({_info, _rank, _stat, _help});
    return !_result_text || _result_clear;
}

SimHud::ResultPlace SimHud::_size_result(int left, int right, int height) {
    const int band = right - left;
    _result->adjustSize();
    // The line is broken again (each break tried on the label) only when
    // its text, its font or its band changed.
    if (band != _sub_laid_band || _result_sub->font() != _sub_laid_font) {
        _result_sub->setWordWrap(false);
        _result_sub->setText(broken_between_phrases(_result_sub, _result_sub_text.value_or(QString()), band));
        _result_sub->adjustSize();
        if (_result_sub->width() > band) {
            _result_sub->setWordWrap(true);
            _result_sub->resize(band, _result_sub->heightForWidth(band));
        }
        _sub_laid_band = band;
        _sub_laid_font = _result_sub->font();
    }
    // The line below keeps its place under the large readout also while
    // that is switched off.
    const PixelPoint top = result_label_pos(band, height, _result->width());
    const PixelPoint sub = result_sub_label_pos(band, _result_sub->width(), top.y, _result->height());
    ResultPlace place{QPoint(left + top.x, top.y), QPoint(left + sub.x, sub.y), QRect()};
    if (_big_result && !_result_text->isEmpty()) place.covered = QRect(place.figure, _result->size());
    if (_result_sub_text && !_result_sub_text->isEmpty()) place.covered |= QRect(place.line, _result_sub->size());
    return place;
}

QRect SimHud::place_help(int width) {
    std::optional<PixelRect> info;
    if (_info->isVisible()) info = PixelRect{INFO_LABEL_POS.x, INFO_LABEL_POS.y, _info->width(), _info->height()};
    move_to(_help, help_label_pos(width, _help->width(), info));
    return _help->geometry();
}

// ------------------------------------------------------------------- result

void SimHud::show_result(const QString& text, const QString& sub, bool disqualified) {
    _result_text = text;
    _result_sub_text = sub;
    _apply_result_color(disqualified);
    _result->setText(text);
    _result->setVisible(_big_result);
    _result_sub->setText(sub);
    _sub_laid_band = -1;  // to be broken for its band
    _result_laid_for.reset();
    _result_sub->show();
}

bool SimHud::clear_result() {
    const bool shown = _result->isVisible() || _result_sub->isVisible();
    _result_text.reset();
    _result_sub_text.reset();
    _result_laid_for.reset();
    _result->hide();
    _result_sub->hide();
    return shown;
}

bool SimHud::result_shown() const { return _result->isVisible() && _result_text && !_result_text->isEmpty(); }

void SimHud::_apply_result_color(bool disqualified) {
    const QString text = disqualified ? QStringLiteral("#ff4030") : _result_color.name();
    const QColor glow = disqualified ? QColor(255, 255, 255, 255) : QColor(200, 0, 0, 255);
    _result->setStyleSheet(QStringLiteral("QLabel { background: transparent; color: ") + text +
                           QStringLiteral("; }"));
    set_glow(_result, glow);
    _result_laid_for.reset();  // its style sheet may give it another size
}

void SimHud::set_result_color(const QColor& color) {
    _result_color = color;
    _apply_result_color(false);
}

void SimHud::set_rank_color(const QColor& color) {
    _rank_color = color;
    _rank->setStyleSheet(label_style(color.name()));
    set_glow(_rank, color.lightness() > 127 ? QColor(0, 0, 0, 220) : QColor(255, 255, 255, 235));
}

// -------------------------------------------------------------- instruments

void SimHud::paint(QPainter& painter, int width, int height, const FlightModel& model, double deck_height_m,
                   bool altitude_scale) const {
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The wind arrow.
    painter.save();
    painter.translate(250, 78);
    painter.rotate(-model.wind_dir_deg);
    painter.setPen(QPen(QColor(255, 255, 255), 2));
    painter.setBrush(QColor(255, 220, 120));
    painter.drawPolygon(QPolygon({QPoint(0, -14), QPoint(7, 6), QPoint(0, 1), QPoint(-7, 6)}));
    painter.restore();
    if (altitude_scale && model.state == FlightModel::FLYING)
        _paint_altitude_scale(painter, width, height, model, deck_height_m);
    if (result_shown()) {
        painter.setPen(QPen(_result_line_color, 3));
        const QRect r = _result->geometry();
        painter.drawLine(_result_lines_left, r.y() - 4, _result_lines_right, r.y() - 4);
        painter.drawLine(_result_lines_left, r.y() + r.height() + 4, _result_lines_right, r.y() + r.height() + 4);
    }
}

void SimHud::_paint_altitude_scale(QPainter& painter, int width, int height, const FlightModel& model,
                                   double deck_height_m) const {
    std::optional<int> help_bottom;
    if (_help->isVisible()) help_bottom = _help->y() + _help->height();
    const std::optional<AltitudeScale> s =
        altitude_scale(width, height, help_bottom, deck_height_m, model.pos.y() - lake_scene::WATER_LEVEL);
    if (!s) return;
    painter.setPen(QPen(QColor(235, 242, 250), 2));
    painter.drawLine(s->x, s->y0, s->x, s->y1);
    const QColor tick_ink(225, 235, 245);
    for (int i = 0; i <= 5; ++i) {
        const int y = s->tick_y[static_cast<std::size_t>(i)];
        painter.setPen(QPen(tick_ink, 1));
        painter.drawLine(s->x - 7, y, s->x + 7, y);
        draw_outline_text(painter, QPointF(s->x + 11, y + 4), QString::fromStdString(altitude_tick_text(s->top_m, i)),
                          _scale_font, tick_ink);
    }
    painter.setBrush(QColor(255, 60, 40));
    painter.setPen(QPen(QColor(255, 235, 235), 1));
    painter.drawPolygon(QPolygon({QPoint(s->x - 3, s->marker_y), QPoint(s->x - 17, s->marker_y - 6),
                                  QPoint(s->x - 17, s->marker_y + 6)}));
    painter.setPen(QPen(QColor(255, 210, 90), 1, Qt::DashLine));
    painter.drawLine(s->x - 14, s->deck_y, s->x + 8, s->deck_y);
}

}  // namespace halvane::flight
