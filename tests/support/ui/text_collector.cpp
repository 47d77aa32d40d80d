#include "support/ui/text_collector.h"

#include <QAbstractButton>
#include <QAbstractItemDelegate>
#include <QAbstractSlider>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <optional>

#include "common/language.h"
#include "common/ui/language_manager.h"
#include "common/ui/text_room.h"
#include "support/ui/event_wait.h"
#include "support/ui/painted_texts.h"
#include "support/ui/parent_cuts.h"

namespace halvane::testing {

namespace {

// Words with a small letter before a capital that are names, not two words
// run together.
const std::set<QString>& NAMES_WITH_CAPITALS() {
    static const std::set<QString> names = {"OpenGL", "QtWidgets", "QOpenGLWidget", "OpenBLAS", "NLopt", "SQLite",
                                            "McCormick", "DeLaurier", "LaTeX", "GitHub", "PyQt",
                                            // the flight-record files gliderSIM.db and hpaSIM.db
                                            "gliderSIM", "hpaSIM",
                                            // symbols of formulas, table headers and plot axes
                                            "dA", "dCl", "dCQ", "dCT", "dD", "dL", "dQ", "dT", "bV", "hE", "sV"};
    return names;
}

// Texts that are Japanese on purpose in the English interface: the
// language menu names Japanese in Japanese, and the lattice preview marks
// the strips it does not number with a dot.
bool japanese_on_purpose(const ShownText& text) {
    return text.shown == QStringLiteral("日本語") ||
           (text.shown == QStringLiteral("・") && text.where.endsWith(QStringLiteral("(painted)")));
}

// An absolute path (a temporary folder's random name), which holds no words.
const QString ABSOLUTE_PATH = QStringLiteral("(?:^|(?<=[\\s（(]))/[^\\s（）()]*/[^\\s（）()]+");

// A placeholder of QString::arg ("%1", "%L2") that nothing filled.
void unfilled_placeholder(const ShownText& text, QStringList& out) {
    static const QRegularExpression placeholder(QStringLiteral("%L?[1-9]"));
    const QRegularExpressionMatch found = placeholder.match(text.shown);
    if (found.hasMatch()) out << "placeholder '" + found.captured() + "' left";
}

}  // namespace

QStringList problems_of(const ShownText& text) {
    QStringList out;
    if (text.shown.isEmpty()) return out;
    unfilled_placeholder(text, out);
    // Figures paint their own signs and brackets (a full-width "＋" between
    // drawn terms), which the check of full-width forms below leaves them.
    const bool painted = text.where.endsWith(QStringLiteral("(painted)"));
    if (contains_japanese(text.shown.toStdString()) && !japanese_on_purpose(text)) out << "Japanese left";
    // Ideographic spacing and punctuation (、。「」【】〜) and the full-width
    // forms (（）：＋％), which English writes in ASCII; a caption of one
    // sign (a zoom button's "＋") is a glyph, not writing.
    if (!painted && text.shown.size() > 1) {
        // The product's name is written so in either language.
        const QString without_name = QString(text.shown).remove(QStringLiteral("Brisane＋Calvet"));
        for (const QChar c : without_name) {
            if ((c.unicode() >= 0x3000 && c.unicode() <= 0x303F) || (c.unicode() >= 0xFF01 && c.unicode() <= 0xFF65)) {
                out << "full-width '" + QString(c) + "'";
                break;
            }
        }
    }
    // Absolute paths (a temporary folder's random name) are not words.
    static const QRegularExpression path(ABSOLUTE_PATH);
    static const QRegularExpression word(QStringLiteral("[A-Za-z]+"));
    for (auto it = word.globalMatch(QString(text.shown).remove(path)); it.hasNext();) {
        const QString token = it.next().captured();
        for (qsizetype i = 1; i < token.size(); ++i) {
            if (token[i - 1].isLower() && token[i].isUpper() && !NAMES_WITH_CAPITALS().contains(token)) {
                out << "glued words '" + token + "'";
                break;
            }
        }
    }
    // An arrow that Japanese writes between two noun runs ("↑データ←GUI")
    // stays glued to the English words it was put between; English sets it
    // off by a space. "→" between figures or words ("root→tip") reads as "to".
    static const QRegularExpression glued_arrow(QStringLiteral("[A-Za-z][←↑↓]|[←↑↓][A-Za-z]"));
    if (const QRegularExpressionMatch m = glued_arrow.match(text.shown); m.hasMatch()) {
        out << "arrow glued '" + m.captured() + "'";
    }
    if (text.shown.contains(QStringLiteral("Details")) && !text.original.contains(QStringLiteral("詳細"))) {
        out << "unknown Japanese shown as Details";
    }
    return out;
}

QStringList japanese_problems_of(const ShownText& text) {
    QStringList out;
    if (text.shown.isEmpty()) return out;
    unfilled_placeholder(text, out);
    // The bibliography cites its works in their own language.
    if (text.where.contains(QStringLiteral("参考文献"))) return out;
    // Absolute paths, file names and the titles of works cited in quotation
    // marks are not words to translate; a paper's subject named in the
    // simulator's weight-shift line is such a title.
    static const QRegularExpression cited(ABSOLUTE_PATH +
                                          QStringLiteral("|\\S+\\.[A-Za-z0-9]{2,4}\\b|『[^』]*』|\"[^\"]*\"|“[^”]*”|"
                                                         "flight dynamics of the hang glider|"
                                                         // the Larrabee window's axis, titled in English in
                                                         // either language
                                                         "Reynolds number \\[-\\]"));
    // A symbol with its subscript ("Cl max", "Re ref") is no sentence.
    static const QRegularExpression words(QStringLiteral("\\b(?:[a-z]{2,}|[A-Z][a-z]{2,})(?: [a-z]{2,})+\\b"));
    const QRegularExpressionMatch english = words.match(QString(text.shown).remove(cited));
    if (english.hasMatch()) out << "English left '" + english.captured() + "'";
    return out;
}

QStringList number_problems_of(const ShownText& text, bool english) {
    QStringList out;
    if (text.shown.isEmpty()) return out;
    static const QRegularExpression raw(
        QStringLiteral("(?<![A-Za-z0-9_.])(?:[-+]?(?:nan|inf)(?![A-Za-z])|-0(?:\\.0*)?(?:e[-+]\\d+)?(?![0-9.]))"));
    // The coefficient table's rows keep printf's "%.5f", whose negative zero
    // (a side force at zero sideslip) shows its minus sign.
    const bool signed_zeros = text.where.contains(QStringLiteral("WingCoefficientTable"));
    for (auto it = raw.globalMatch(text.shown); it.hasNext();) {
        const QString found = it.next().captured();
        if (!(signed_zeros && found.startsWith(QStringLiteral("-0")))) out << "raw '" + found + "'";
    }
    // A unit of letters right after the digits of a number that stands on
    // its own (not an airfoil's or a part's name such as "E387" or "S1223",
    // nor a formula's coefficient and symbol: the balance V = √(2W/ρSC_L),
    // the local circulation method's n = 2m and b/(2 cos Λ)).
    static const QRegularExpression formulas(QStringLiteral("√\\(2W/|\\(= 2m\\)|2cosΛ"));
    // Nor, in Japanese, the rows whose form is fixed as they are: the
    // propeller tree's blade row ("D=254mm  P=127mm"), its design note
    // ("30〜127mm 20点)") and section rows ("コード 20.0mm   "), and the wing
    // analysis window's planform stations ("0.00m:1.00m"). English sets the
    // unit off there as everywhere ("D=254 mm", "Chord 20.0 mm").
    static const QRegularExpression japanese_rows(QStringLiteral(
        "D=\\d+mm +P=\\d+mm|\\d+mm \\d+点\\)|\\d+\\.\\dmm   |\\d+\\.\\d\\dm:\\d+\\.\\d\\dm"));
    // Nor a file's absolute path, whose folder names are the machine's own
    // (a temporary folder "halvane-test-8330-9anuta" read as a count glued).
    static const QRegularExpression path(ABSOLUTE_PATH);
    QString outside_formulas = QString(text.shown).remove(formulas).remove(path);
    if (!english) outside_formulas.remove(japanese_rows);
    static const QString units =
        QStringLiteral("(?:mm|cm|km|ms|m|s|kN|N·m|N m|Nm|N|kW|W|kg|g|deg|rad|rpm|Hz|kPa|MPa|GPa|Pa|kJ|J|min)");
    static const QRegularExpression glued(QStringLiteral("(?<![A-Za-z0-9_.])[-+]?\\d+(?:\\.\\d+)?(?:e[-+]?\\d+)?") +
                                          units + QStringLiteral("(?![A-Za-z0-9])"));
    for (auto it = glued.globalMatch(outside_formulas); it.hasNext();) out << "unit glued '" + it.next().captured() + "'";
    // Not a program and its file ("xfoil xfoil.exe").
    static const QRegularExpression twice(QStringLiteral("\\b([A-Za-z]{2,})\\s+\\1\\b(?!\\.)"),
                                          QRegularExpression::CaseInsensitiveOption);
    for (auto it = twice.globalMatch(text.shown); it.hasNext();) out << "said twice '" + it.next().captured() + "'";
    if (english) {
        // A count glued to its word ("2blades", "1Panel"), where Japanese
        // writes the counter right after the number.
        static const QRegularExpression counted(QStringLiteral("(?<![A-Za-z0-9_.])\\d+(?!") + units +
                                                QStringLiteral("\\b)(?:[A-Z][a-z]+|[a-z]{3,})\\b"));
        for (auto it = counted.globalMatch(outside_formulas); it.hasNext();)
            out << "count glued '" + it.next().captured() + "'";
        // "1 points": a plural form (not one that ends so in the singular:
        // "1 class", "1 axis", "1 radius", "1 series").
        static const QRegularExpression plural(
            QStringLiteral("(?<![\\d.,])\\b1 (?!series\\b|species\\b)([a-z]{2,}[^isu\\s]s)\\b"));
        for (auto it = plural.globalMatch(text.shown); it.hasNext();) out << "plural '" + it.next().captured() + "'";
    }
    return out;
}

namespace {

QString kept(const QObject* object, const char* key) {
    return object->property((QByteArray("_brca_original_") + key).constData()).toString();
}

}  // namespace

namespace {

// The caption a button or tab shows: "&&" is an ampersand, "&x" an underlined x.
QString shown_caption(const QString& text) {
    static const QRegularExpression mnemonic(QStringLiteral("&(.)"));
    return QString(text).replace(mnemonic, QStringLiteral("\\1"));
}

int widest_line(const QFontMetrics& metrics, const QString& text) {
    int width = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) width = std::max(width, metrics.horizontalAdvance(line));
    return width;
}

int lines_height(const QFontMetrics& metrics, const QString& text) {
    return int(text.count(QLatin1Char('\n'))) * metrics.lineSpacing() + metrics.height();
}

// One text on screen: the widget that draws it, where (in its window's
// coordinates, as far as its parents show it) and what it says.
struct Placed {
    const QWidget* owner;
    QRect rect;
    QString text;
};

// What one pass over a window found.
struct Measured {
    int texts = 0;
    QStringList clipped;
    std::vector<Placed> placed;
};

// The part of `local` (in the widget's coordinates) that the widget's
// parents up to its window show, in the window's coordinates.
QRect shown_rect(const QWidget* w, const QRect& local) {
    const QWidget* top = w->window();
    QRect out = local.translated(w->mapTo(top, QPoint(0, 0)));
    for (const QWidget* p = w; p != top && p->parentWidget(); p = p->parentWidget()) {
        const QWidget* parent = p->parentWidget();
        out &= QRect(parent->mapTo(top, QPoint(0, 0)), parent->size());
    }
    return out;
}

class Measure {
public:
    explicit Measure(Measured& out) : out_(out) {}

    void widget(QWidget* w) {
        if (auto* label = qobject_cast<QLabel*>(w)) return this->label(label);
        if (auto* button = qobject_cast<QPushButton*>(w)) return push_button(button);
        if (auto* button = qobject_cast<QToolButton*>(w)) return tool_button(button);
        if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
            return check_button(static_cast<QAbstractButton*>(w));
        }
        if (auto* box = qobject_cast<QGroupBox*>(w)) return group_box(box);
        if (auto* bar = qobject_cast<QTabBar*>(w)) return tab_bar(bar);
        if (auto* header = qobject_cast<QHeaderView*>(w)) return this->header(header);
        if (auto* tree = qobject_cast<QTreeView*>(w)) return tree_rows(tree);
        if (auto* view = qobject_cast<QAbstractItemView*>(w)) return item_rows(view);
    }

private:
    // Counts the text, and notes it when it does not fit its room (the
    // widget, unless given).
    void fits(const QWidget* w, const QString& kind, const QString& text, bool clipped, QSize room = {}) {
        ++out_.texts;
        if (!room.isValid()) room = w->size();
        if (clipped) {
            out_.clipped << QString::fromLatin1(w->metaObject()->className()) + " " + kind + " \"" + text + "\" (" +
                                QString::number(room.width()) + "×" + QString::number(room.height()) + ")";
        }
    }
    void place(const QWidget* w, const QRect& local, const QString& text) {
        const QRect shown = shown_rect(w, local & w->rect());
        if (shown.width() > 1 && shown.height() > 1) out_.placed.push_back({w, shown, text});
    }

    void label(QLabel* label) {
        const QString text = label->text();
        if (text.isEmpty()) return;
        if (qobject_cast<ElidedLabel*>(label)) {
            // Cut with an ellipsis by design, whole in its tool tip.
            fits(label, "text", text, false);
            place(label, label->contentsRect(), text);
            return;
        }
        const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                          -label->margin());
        const bool rich = label->textFormat() == Qt::RichText ||
                          (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
        if (label->wordWrap()) {
            // Wrapped lines need the height the label asks for at its width.
            fits(label, "wrapped text", text, label->heightForWidth(label->width()) > label->height() + 1);
            place(label, room, text);
            return;
        }
        if (rich) {
            const QSize wanted = label->sizeHint();
            fits(label, "text", text, wanted.width() > label->width() + 1 || wanted.height() > label->height() + 1);
            place(label, QStyle::alignedRect(label->layoutDirection(), label->alignment(),
                                             wanted.boundedTo(label->size()), label->rect()),
                  text);
            return;
        }
        // A label with a buddy shows its mnemonic as an underline.
        const QString shown = label->buddy() ? shown_caption(text) : text;
        const QFontMetrics metrics = label->fontMetrics();
        const int indent = std::max(0, label->indent());
        fits(label, "text", shown,
             widest_line(metrics, shown) > room.width() - indent + 1 ||
                 lines_height(metrics, shown) > room.height() + 2);
        place(label, label->style()->itemTextRect(metrics, room, int(label->alignment()), label->isEnabled(), shown),
              shown);
    }

    void push_button(QPushButton* button) {
        const QString text = shown_caption(button->text());
        if (text.isEmpty()) return;
        const QFontMetrics metrics = button->fontMetrics();
        int needed = widest_line(metrics, text);
        if (!button->icon().isNull()) needed += button->iconSize().width() + 4;
        if (button->menu()) needed += button->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, button);
        // The style's frame and margins take about 4 px a side.
        fits(button, "caption", text, needed > button->width() - 8 || lines_height(metrics, text) > button->height());
        place(button, button->rect(), text);
    }

    void tool_button(QToolButton* button) {
        const QString text = shown_caption(button->text());
        if (text.isEmpty() || button->toolButtonStyle() == Qt::ToolButtonIconOnly) return;
        const int text_width = widest_line(button->fontMetrics(), text);
        const bool icon = !button->icon().isNull() && button->toolButtonStyle() != Qt::ToolButtonTextOnly;
        const int icon_width = icon ? button->iconSize().width() : 0;
        const int needed = button->toolButtonStyle() == Qt::ToolButtonTextUnderIcon
                               ? std::max(text_width, icon_width)
                               : text_width + (icon ? icon_width + 4 : 0);
        fits(button, "caption", text, needed > button->width() - 4);
        place(button, button->rect(), text);
    }

    void check_button(QAbstractButton* button) {
        if (button->text().isEmpty()) return;
        fits(button, "caption", button->text(), button->sizeHint().width() > button->width() + 1);
        place(button, button->rect(), button->text());
    }

    void group_box(QGroupBox* box) {
        const QString title = shown_caption(box->title());
        if (title.isEmpty()) return;
        int needed = box->fontMetrics().horizontalAdvance(title) + 12;
        if (box->isCheckable()) needed += box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) + 6;
        fits(box, "title", title, needed > box->width());
    }

    // A tab is narrower than its text and padding only when the bar elides
    // or squeezes it.
    void tab_bar(QTabBar* bar) {
        const QFontMetrics metrics = bar->fontMetrics();
        const int padding = bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
        const bool vertical = bar->shape() == QTabBar::RoundedWest || bar->shape() == QTabBar::RoundedEast ||
                              bar->shape() == QTabBar::TriangularWest || bar->shape() == QTabBar::TriangularEast;
        for (int i = 0; i < bar->count(); ++i) {
            const QString text = shown_caption(bar->tabText(i));
            if (text.isEmpty() || !bar->isTabVisible(i)) continue;
            int needed = metrics.horizontalAdvance(text) + padding;
            if (!bar->tabIcon(i).isNull()) needed += bar->iconSize().width() + 4;
            for (auto side : {QTabBar::LeftSide, QTabBar::RightSide}) {
                if (const QWidget* inside = bar->tabButton(i, side)) needed += inside->width();
            }
            const QRect rect = bar->tabRect(i);
            fits(bar, "tab", text, needed > (vertical ? rect.height() : rect.width()) + 1, rect.size());
            place(bar, rect, text);
        }
    }

    void header(QHeaderView* header) {
        const QAbstractItemModel* model = header->model();
        if (!model) return;
        const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        const int mark = header->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header);
        for (int i = 0; i < header->count(); ++i) {
            if (header->isSectionHidden(i) || header->sectionSize(i) <= 0) continue;
            const QString text = model->headerData(i, header->orientation(), Qt::DisplayRole).toString();
            if (text.isEmpty()) continue;
            const QVariant font = model->headerData(i, header->orientation(), Qt::FontRole);
            const QFontMetrics metrics = font.isValid() ? QFontMetrics(font.value<QFont>()) : header->fontMetrics();
            int needed = widest_line(metrics, text) + 2 * margin;
            if (header->isSortIndicatorShown() && header->sortIndicatorSection() == i) needed += mark + margin;
            const bool across = header->orientation() == Qt::Horizontal;
            const int room = across ? header->sectionSize(i) : header->width();
            const int height_room = across ? header->height() : header->sectionSize(i);
            fits(header, "section", text, needed > room + 1 || lines_height(metrics, text) > height_room,
                 QSize(room, height_room));
        }
    }

    // The width the cell's delegate asks for (its text with the icon and
    // check box), against the cell's width.
    void cell(QAbstractItemView* view, const QModelIndex& index) {
        const QString text = index.data(Qt::DisplayRole).toString();
        QRect rect = view->visualRect(index);
        // Without a horizontal scroll bar the viewport's edge cuts the row.
        if (view->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) {
            rect.setRight(std::min(rect.right(), view->viewport()->width() - 1));
        }
        if (text.isEmpty() || rect.width() <= 0) return;
        QStyleOptionViewItem option;
        option.initFrom(view->viewport());
        option.font = view->font();
        option.fontMetrics = view->fontMetrics();
        option.decorationSize =
            view->iconSize().isValid()
                ? view->iconSize()
                : QSize(view->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view),
                        view->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view));
        option.rect = rect;
        const int needed = view->itemDelegateForIndex(index)->sizeHint(option, index).width();
        fits(view, "row", text, needed > rect.width() + 1, rect.size());
    }

    // The rows a tree shows (those under expanded rows), each column; and
    // where they lie, for texts drawn over them.
    void tree_rows(QTreeView* tree) {
        const QAbstractItemModel* model = tree->model();
        if (!model) return;
        constexpr int MAX_ROWS = 2000;
        int rows = 0;
        QRect covered;
        std::vector<QModelIndex> parents{tree->rootIndex()};
        while (!parents.empty() && rows < MAX_ROWS) {
            const QModelIndex parent = parents.back();
            parents.pop_back();
            for (int r = 0; r < model->rowCount(parent) && rows < MAX_ROWS; ++r, ++rows) {
                if (tree->isRowHidden(r, parent)) continue;
                for (int c = 0; c < model->columnCount(parent); ++c) {
                    if (tree->isColumnHidden(c)) continue;
                    const QModelIndex index = model->index(r, c, parent);
                    cell(tree, index);
                    covered |= tree->visualRect(index);
                }
                const QModelIndex first = model->index(r, 0, parent);
                if (tree->isExpanded(first)) parents.push_back(first);
            }
        }
        place(tree->viewport(), covered, QStringLiteral("(rows)"));
    }

    // A table's or list's rows only matter where a text lies on them.
    void item_rows(QAbstractItemView* view) {
        const QAbstractItemModel* model = view->model();
        if (!model || model->rowCount(view->rootIndex()) == 0) return;
        QRect covered;
        const QModelIndex root = view->rootIndex();
        for (const QModelIndex& corner : {model->index(0, 0, root),
                                          model->index(model->rowCount(root) - 1,
                                                       std::max(0, model->columnCount(root) - 1), root)}) {
            covered |= view->visualRect(corner);
        }
        place(view->viewport(), covered, QStringLiteral("(rows)"));
    }

    Measured& out_;
};

// A widget of this program that paints its own texts (a figure, a preview,
// a plot): one of its classes, or a QWidget (a class without a meta-object of
// its own reads as its base). Qt's own widgets are measured from their
// contents by Measure; a scroll area's viewport is painted by its view, which
// draws the rows outside it too; containers paint no text, and drawings on
// OpenGL are pictures.
bool paints_own_texts(const QWidget* w) {
    const QByteArray name = w->metaObject()->className();
    if (name != "QWidget" && !name.startsWith("halvane::")) return false;
    if (const auto* area = qobject_cast<const QAbstractScrollArea*>(w->parentWidget())) {
        if (area->viewport() == w) return false;
    }
    return !qobject_cast<const QLabel*>(w) && !qobject_cast<const QAbstractButton*>(w) &&
           !qobject_cast<const QGroupBox*>(w) && !qobject_cast<const QTabBar*>(w) &&
           !qobject_cast<const QAbstractScrollArea*>(w) && !qobject_cast<const QLineEdit*>(w) &&
           !qobject_cast<const QComboBox*>(w) && !qobject_cast<const QAbstractSpinBox*>(w) &&
           !w->inherits("QOpenGLWidget");
}

QString described(const Placed& p) {
    return QString::fromLatin1(p.owner->metaObject()->className()) + " \"" + p.text + "\"";
}

}  // namespace

void LayoutCheck::window(QWidget* top, const QString& where) {
    Measured found;
    Measure measure(found);
    std::vector<QWidget*> shown{top};
    for (QWidget* w : top->findChildren<QWidget*>()) {
        if (w->isVisible() && w->window() == top && w->width() > 0 && w->height() > 0) shown.push_back(w);
    }
    for (QWidget* w : shown) measure.widget(w);
    for (QWidget* w : shown) {
        if (!paints_own_texts(w)) continue;
        const std::vector<PaintedText> painted = painted_texts(w);
        found.texts += static_cast<int>(painted.size());
        for (const QString& fault : painted_text_faults(painted, w->size())) {
            faults << where + ": " + QString::fromLatin1(w->metaObject()->className()) + " (" +
                          QString::number(w->width()) + "×" + QString::number(w->height()) + "): " + fault;
        }
    }
    ++windows;
    texts += found.texts;
    for (const QString& cut : found.clipped) faults << where + ": clipped " + cut;
    if (panes) {
        for (const QString& cut : texts_cut_by_their_parents(top)) faults << where + ": " + cut;
    }
    for (std::size_t i = 0; i < found.placed.size(); ++i) {
        for (std::size_t j = i + 1; j < found.placed.size(); ++j) {
            const Placed& a = found.placed[i];
            const Placed& b = found.placed[j];
            // A widget drawn inside another (a cell's button in a table's
            // rows) lies on it by design.
            if (a.owner == b.owner || a.owner->isAncestorOf(b.owner) || b.owner->isAncestorOf(a.owner)) continue;
            const QRect both = a.rect & b.rect;
            if (both.width() > 1 && both.height() > 1) {
                faults << where + ": overlapping " + described(a) + " and " + described(b);
            }
        }
    }
}

namespace {

// A window on screen takes a new size when the window system confirms it,
// which on a busy machine comes some events later: waits (within the limit of
// a wait) until the window has at least its minimum size, or `wanted` as far
// as its minimum and maximum allow, and its layout has placed the children
// for it. The minimum is taken as it stands at each look: a text that wraps
// needs more height at the narrower width it was asked for (a dialog asked
// for its minimum 650×482 settles at 650×484). The events served meanwhile
// may close the window and delete it (a progress box whose work has ended):
// false when it is gone.
bool reach_size(const QPointer<QWidget>& top, const std::optional<QSize>& wanted = std::nullopt) {
    // A window that never gets there is measured as it stands, and what it
    // clips is reported.
    [[maybe_unused]] const bool reached = QTest::qWaitFor(
        [&] {
            settle();
            if (!top) return true;
            const QSize least = top->minimumSize();
            if (wanted) return top->size() == wanted->expandedTo(least).boundedTo(top->maximumSize());
            return top->width() >= least.width() && top->height() >= least.height();
        },
        EVENTUAL_MS);
    if (top) settle();
    return !top.isNull();
}

}  // namespace

void LayoutCheck::window_at_both_sizes(QWidget* shown, const QString& where) {
    // A text set just before (a translation, a row shown) reaches the
    // window's minimum through a chain of posted layout requests, one per
    // level of nesting: the window's own layout is brought up to date before
    // anything is measured, as the event loop would before it paints. A
    // window that goes away meanwhile is not measured.
    const QPointer<QWidget> top(shown);
    settle();
    if (!top) return;
    if (QLayout* layout = top->layout()) layout->activate();
    if (!reach_size(top)) return;
    window(top, where);
    const QSize before = top->size();
    QSize smallest = top->minimumSize();
    if (smallest.isEmpty()) smallest = top->minimumSizeHint();
    if (!smallest.isValid() || smallest == before) return;
    top->resize(smallest);
    if (!reach_size(top, smallest)) return;
    window(top, where + " (smallest, " + QString::number(top->width()) + "×" + QString::number(top->height()) + ")");
    top->resize(before);
    reach_size(top, before);
}

void LayoutCheck::window_at_size(QWidget* shown, QSize size, const QString& where) {
    const QPointer<QWidget> top(shown);
    settle();
    if (!top) return;
    const QSize before = top->size();
    QSize smallest = top->minimumSize();
    if (smallest.isEmpty()) smallest = top->minimumSizeHint();
    const QSize wanted = size.expandedTo(smallest);
    top->resize(wanted);
    if (!reach_size(top, wanted)) return;
    window(top, where + " (" + QString::number(top->width()) + "×" + QString::number(top->height()) + ")");
    top->resize(before);
    reach_size(top, before);
}

namespace {

// What a field is called: its caption, its label in a form, or its class
// and object name.
QString field_name(const QWidget* w) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(w); button && !button->text().isEmpty()) {
        return "\"" + shown_caption(button->text()) + "\"";
    }
    for (const QLabel* label : w->window()->findChildren<QLabel*>()) {
        if (label->buddy() == w) return "\"" + shown_caption(label->text()) + "\"";
    }
    for (const QWidget* up = w; up && !up->isWindow(); up = up->parentWidget()) {
        const QWidget* parent = up->parentWidget();
        auto* form = parent ? qobject_cast<QFormLayout*>(parent->layout()) : nullptr;
        if (!form) continue;
        for (int row = 0; row < form->rowCount(); ++row) {
            QLayoutItem* field = form->itemAt(row, QFormLayout::FieldRole);
            QLayoutItem* label = form->itemAt(row, QFormLayout::LabelRole);
            auto* text = label ? qobject_cast<QLabel*>(label->widget()) : nullptr;
            if (field && field->widget() == up && text) return "\"" + shown_caption(text->text()) + "\"";
        }
    }
    return QString::fromLatin1(w->metaObject()->className()) +
           (w->objectName().isEmpty() ? QString() : " " + w->objectName());
}

bool is_field(const QWidget* w) {
    if (const auto* edit = qobject_cast<const QLineEdit*>(w)) {
        // The edit box of a spin or combo box takes the focus for its owner.
        return !edit->isReadOnly() && !qobject_cast<const QAbstractSpinBox*>(w->parentWidget()) &&
               !qobject_cast<const QComboBox*>(w->parentWidget());
    }
    return qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QCheckBox*>(w) || (qobject_cast<const QAbstractSlider*>(w) && !qobject_cast<const QScrollBar*>(w));
}

// The widgets of a layout's items in the order a reader meets them: a
// grid's and a form's row by row, a box layout's along its direction; an
// item that is a layout gives its own in turn.
void reading_order(QLayout* layout, std::vector<QWidget*>& out) {
    std::vector<std::pair<std::pair<int, int>, QLayoutItem*>> items;
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        for (int i = 0; i < grid->count(); ++i) {
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(i, &row, &column, &rows, &columns);
            items.push_back({{row, column}, grid->itemAt(i)});
        }
    } else if (auto* form = qobject_cast<QFormLayout*>(layout)) {
        for (int i = 0; i < form->count(); ++i) {
            int row = 0;
            QFormLayout::ItemRole role{};
            form->getItemPosition(i, &row, &role);
            items.push_back({{row, role == QFormLayout::FieldRole ? 1 : 0}, form->itemAt(i)});
        }
    } else {
        const auto* box = qobject_cast<QBoxLayout*>(layout);
        const bool backwards = box && (box->direction() == QBoxLayout::RightToLeft ||
                                       box->direction() == QBoxLayout::BottomToTop);
        for (int i = 0; i < layout->count(); ++i) {
            items.push_back({{backwards ? -i : i, 0}, layout->itemAt(i)});
        }
    }
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [place, item] : items) {
        if (QWidget* w = item->widget()) {
            out.push_back(w);
        } else if (QLayout* inner = item->layout()) {
            reading_order(inner, out);
        }
    }
}

}  // namespace

QStringList tab_order_faults(QWidget* top) {
    // Where Tab stops, in its order.
    std::vector<QWidget*> stops;
    for (QWidget* w = top->nextInFocusChain(); w && w != top; w = w->nextInFocusChain()) {
        if (w->window() == top && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(top) && w->isEnabled()) {
            stops.push_back(w);
        }
    }
    const auto first_stop = [&](const QWidget* w) {
        for (std::size_t i = 0; i < stops.size(); ++i) {
            if (stops[i] == w || w->isAncestorOf(stops[i])) return static_cast<long>(i);
        }
        return -1L;
    };
    QStringList out;
    for (QWidget* w : top->findChildren<QWidget*>()) {
        if (w->window() != top || !w->isVisibleTo(top) || !w->isEnabled() || !is_field(w)) continue;
        if (!(w->focusPolicy() & Qt::TabFocus) && (!w->focusProxy() || first_stop(w->focusProxy()) < 0)) {
            out << "Tab never reaches " + field_name(w);
        }
    }
    for (QLayout* layout : top->findChildren<QLayout*>()) {
        // Nested layouts are read with the layout that holds them.
        if (!layout->parentWidget() || layout->parentWidget()->layout() != layout ||
            !layout->parentWidget()->isVisibleTo(top) || layout->parentWidget()->window() != top) {
            continue;
        }
        std::vector<QWidget*> order;
        reading_order(layout, order);
        long last_stop = -1;
        for (QWidget* w : order) {
            if (!w->isVisibleTo(top)) continue;
            const long stop = first_stop(w);
            if (stop < 0) continue;
            if (stop < last_stop) {
                out << "Tab reaches " + field_name(stops[std::size_t(stop)]) + " before " +
                           field_name(stops[std::size_t(last_stop)]) + ", which comes first in " +
                           QString::fromLatin1(layout->parentWidget()->metaObject()->className());
            }
            last_stop = stop;
        }
    }
    return out;
}

void TextCollector::add(const QString& where, const QString& shown, const QString& original) {
    if (!shown.trimmed().isEmpty()) texts.push_back({where, shown, original});
}

void TextCollector::action(QAction* action, const QString& where, std::set<QAction*>& seen) {
    if (!action || action->isSeparator() || !seen.insert(action).second) return;
    const QString here = where + " > " + action->text();
    add(here, action->text(), kept(action, "text"));
    add(here + " (tool tip)", action->toolTip() == action->text() ? QString() : action->toolTip(),
        kept(action, "tooltip"));
    add(here + " (status tip)", action->statusTip(), kept(action, "statustip"));
    if (QMenu* menu = action->menu()) {
        for (QAction* inner : menu->actions()) this->action(inner, here, seen);
    }
}

void TextCollector::widget(QWidget* w, const QString& where) {
    const QString here = where + " / " + QString::fromLatin1(w->metaObject()->className());
    if (w->isWindow()) add(here + " (title)", w->windowTitle(), kept(w, "windowtitle"));
    add(here + " (tool tip)", w->toolTip(), kept(w, "tooltip"));
    add(here + " (status tip)", w->statusTip(), kept(w, "statustip"));
    if (auto* label = qobject_cast<QLabel*>(w)) add(here, label->text(), kept(w, "text"));
    if (auto* button = qobject_cast<QAbstractButton*>(w)) add(here, button->text(), kept(w, "text"));
    if (auto* box = qobject_cast<QGroupBox*>(w)) add(here, box->title(), kept(w, "title"));
    if (auto* menu = qobject_cast<QMenu*>(w)) add(here, menu->title(), kept(w, "menutitle"));
    if (auto* edit = qobject_cast<QLineEdit*>(w)) add(here, edit->placeholderText(), kept(w, "placeholder"));
    if (auto* spin = qobject_cast<QSpinBox*>(w)) {
        add(here, spin->prefix() + spin->suffix(), kept(w, "prefix") + kept(w, "suffix"));
        add(here, spin->specialValueText(), kept(w, "specialvaluetext"));
    }
    if (auto* spin = qobject_cast<QDoubleSpinBox*>(w)) {
        add(here, spin->prefix() + spin->suffix(), kept(w, "prefix") + kept(w, "suffix"));
        add(here, spin->specialValueText(), kept(w, "specialvaluetext"));
    }
    if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
        for (int i = 0; i < tabs->count(); ++i) {
            add(here + " (tab)", tabs->tabText(i),
                tabs->widget(i) ? tabs->widget(i)->property("_brca_original_tab").toString() : QString());
        }
    }
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        for (int i = 0; i < combo->count(); ++i) {
            add(here, combo->itemText(i), combo->itemData(i, LanguageManager::ROLE_ORIGINAL).toString());
        }
    }
    if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
        std::vector<QTreeWidgetItem*> items;
        for (int i = 0; i < tree->topLevelItemCount(); ++i) items.push_back(tree->topLevelItem(i));
        while (!items.empty()) {
            QTreeWidgetItem* item = items.back();
            items.pop_back();
            for (int c = 0; c < item->childCount(); ++c) items.push_back(item->child(c));
            for (int c = 0; c < tree->columnCount(); ++c) {
                add(here + " (row)", item->text(c), item->data(c, LanguageManager::ROLE_ORIGINAL).toString());
                add(here + " (row tip)", item->toolTip(c));
            }
        }
    }
    if (auto* table = qobject_cast<QTableWidget*>(w)) {
        for (int r = 0; r < table->rowCount(); ++r) {
            for (int c = 0; c < table->columnCount(); ++c) {
                if (QTableWidgetItem* item = table->item(r, c)) {
                    add(here + " (cell)", item->text(), item->data(LanguageManager::ROLE_ORIGINAL).toString());
                }
            }
        }
        for (int c = 0; c < table->columnCount(); ++c) {
            if (QTableWidgetItem* item = table->horizontalHeaderItem(c)) add(here + " (header)", item->text());
        }
    }
    if (auto* list = qobject_cast<QListWidget*>(w)) {
        for (int i = 0; i < list->count(); ++i) add(here, list->item(i)->text());
    }
    if (auto* edit = qobject_cast<QTextEdit*>(w)) {
        add(here + " (placeholder)", edit->placeholderText(), kept(w, "placeholder"));
        for (const QString& line : edit->toPlainText().split('\n')) add(here + " (text)", line);
    }
    if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) {
        add(here + " (placeholder)", edit->placeholderText(), kept(w, "placeholder"));
        for (const QString& line : edit->toPlainText().split('\n')) add(here + " (text)", line);
    }
    if (w->isVisible() && !w->size().isEmpty() && paints_own_texts(w)) {
        for (const PaintedText& painted : painted_texts(w)) add(here + " (painted)", painted.text);
    }
}

void TextCollector::window(QWidget* top, const QString& where) {
    std::set<QAction*> seen;
    widget(top, where);
    for (QAction* a : top->actions()) action(a, where, seen);
    for (QWidget* child : top->findChildren<QWidget*>()) {
        if (!child->isVisible()) continue;
        widget(child, where);
        for (QAction* a : child->actions()) action(a, where, seen);
    }
}

namespace {

// The tab widgets on show in `top` that no other tab widget below `top`
// holds.
std::vector<QTabWidget*> outer_tab_widgets(QWidget* top) {
    std::vector<QTabWidget*> out;
    for (QTabWidget* tabs : top->findChildren<QTabWidget*>()) {
        if (!tabs->isVisible()) continue;
        bool nested = false;
        for (QWidget* up = tabs->parentWidget(); up && up != top; up = up->parentWidget()) {
            if (qobject_cast<QTabWidget*>(up)) nested = true;
        }
        if (!nested) out.push_back(tabs);
    }
    return out;
}

}  // namespace

void LayoutCheck::pages_behind(QWidget* top, const QString& where) { _pages_behind(QPointer<QWidget>(top), top, where); }

void LayoutCheck::_pages_behind(const QPointer<QWidget>& top, QWidget* root, const QString& where) {
    for (QTabWidget* found : outer_tab_widgets(root)) {
        const QPointer<QTabWidget> tabs(found);
        const int front = tabs->currentIndex();
        for (int i = 0; tabs && i < tabs->count(); ++i) {
            if (!tabs->isTabEnabled(i)) continue;
            const QString page = where + " / " + tabs->tabText(i);
            if (i != front) {
                tabs->setCurrentIndex(i);
                // The page's layout requests (its texts in the language on
                // screen) are served before it is measured.
                settle();
                if (!top || !tabs) return;
                window(top, page);
            }
            _pages_behind(top, tabs->widget(i), page);
            if (!top) return;
        }
        if (tabs) tabs->setCurrentIndex(front);
    }
}

void TextCollector::window_every_tab(QWidget* top, const QString& where) {
    window(top, where);
    _pages_behind(top, where);
}

void TextCollector::_pages_behind(QWidget* top, const QString& where) {
    for (QTabWidget* tabs : outer_tab_widgets(top)) {
        const int front = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            if (!tabs->isTabEnabled(i)) continue;
            const QString page = where + " / " + tabs->tabText(i);
            if (i != front) {
                tabs->setCurrentIndex(i);
                // What the page does as it comes to the front (a hand-over
                // of the analysis target, the language manager's pass over
                // it) runs in the event loop, and so does the pass over a
                // result that arrives meanwhile.
                settle();
                window(tabs->widget(i), page);
            }
            _pages_behind(tabs->widget(i), page);
        }
        tabs->setCurrentIndex(front);
    }
}

bool read_modal(TextCollector& collector, const QString& where, const std::function<void()>& open,
                const std::function<void(QWidget*)>& answer) {
    int shown_count = 0;
    // A window already up when `open` runs belongs to an outer reader.
    const auto front = [] {
        QWidget* shown = QApplication::activePopupWidget();
        return shown ? shown : QApplication::activeModalWidget();
    };
    // It is in front again when what `open` showed over it has closed. A
    // popup still closing when `open` starts (the menu that opened the
    // dialog) hides the modal dialog behind it: that one is outer too, not a
    // window `open` showed.
    const QPointer<QWidget> outer = front();
    const QPointer<QWidget> outer_modal = QApplication::activeModalWidget();
    QPointer<QWidget> last = outer;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* shown = front();
        if (!shown || shown == last || shown == outer || shown == outer_modal) return;
        last = shown;
        ++shown_count;
        collector.window_every_tab(shown, where);
        if (auto* menu = qobject_cast<QMenu*>(shown)) {
            std::set<QAction*> actions;
            for (QAction* a : menu->actions()) collector.action(a, where, actions);
        }
        if (answer) {
            answer(shown);
        } else if (auto* dialog = qobject_cast<QDialog*>(shown)) {
            dialog->reject();
        } else {
            shown->close();
        }
    });
    timer.start();
    open();
    timer.stop();
    return shown_count > 0;
}

}  // namespace halvane::testing
