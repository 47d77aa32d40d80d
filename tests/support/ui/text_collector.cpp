#include "support/ui/text_collector.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>

#include "common/language.h"
#include "common/ui/language_manager.h"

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
                                            "dA", "dCl", "dL", "hE", "sV"};
    return names;
}

// Texts that are Japanese on purpose in the English interface: the
// language menu names Japanese in Japanese.
bool japanese_on_purpose(const ShownText& text) { return text.shown == QStringLiteral("日本語"); }

}  // namespace

QStringList problems_of(const ShownText& text) {
    QStringList out;
    if (text.shown.isEmpty()) return out;
    if (contains_japanese(text.shown.toStdString()) && !japanese_on_purpose(text)) out << "Japanese left";
    // Absolute paths (a temporary folder's random name) are not words.
    static const QRegularExpression path(QStringLiteral("(?:^|(?<=[\\s（(]))/[^\\s（）()]*/[^\\s（）()]+"));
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
    if (text.shown.contains(QStringLiteral("Details")) && !text.original.contains(QStringLiteral("詳細"))) {
        out << "unknown Japanese shown as Details";
    }
    return out;
}

namespace {

QString kept(const QObject* object, const char* key) {
    return object->property((QByteArray("_brca_original_") + key).constData()).toString();
}

}  // namespace

QString clipped_text(const QWidget* w) {
    if (!w->isVisible() || w->width() <= 0) return QString();
    const QFontMetrics metrics = w->fontMetrics();
    auto widest = [&metrics](const QString& text) {
        int width = 0;
        for (const QString& line : text.split(QLatin1Char('\n'))) width = std::max(width, metrics.horizontalAdvance(line));
        return width;
    };
    if (auto* label = qobject_cast<const QLabel*>(w)) {
        QString text = label->text();
        if (text.isEmpty() || label->wordWrap() || Qt::mightBeRichText(text) || label->textFormat() == Qt::RichText) {
            return QString();
        }
        // A label with a buddy shows its mnemonic as an underline.
        if (label->buddy()) text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
        const int room = label->contentsRect().width() - 2 * label->margin() - std::max(0, label->indent());
        return widest(text) > room + 1 ? text : QString();
    }
    if (auto* button = qobject_cast<const QPushButton*>(w)) {
        const QString text = QString(button->text()).remove(QLatin1Char('&'));
        if (text.isEmpty()) return QString();
        const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        // The style's frame and margins take about 4 px a side.
        return widest(text) + icon > button->width() - 8 ? text : QString();
    }
    if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) {
        const auto* button = static_cast<const QAbstractButton*>(w);
        if (button->text().isEmpty()) return QString();
        return button->sizeHint().width() > button->width() + 1 ? button->text() : QString();
    }
    return QString();
}

QStringList clipped_texts(QWidget* top, const QString& where) {
    QStringList out;
    for (QWidget* w : top->findChildren<QWidget*>()) {
        if (const QString cut = clipped_text(w); !cut.isEmpty()) {
            out << where + " / " + QString::fromLatin1(w->metaObject()->className()) + ": \"" + cut + "\"";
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

bool read_modal(TextCollector& collector, const QString& where, const std::function<void()>& open,
                const std::function<void(QWidget*)>& answer) {
    int shown_count = 0;
    QPointer<QWidget> last;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* shown = QApplication::activePopupWidget();
        if (!shown) shown = QApplication::activeModalWidget();
        if (!shown || shown == last) return;
        last = shown;
        ++shown_count;
        collector.window(shown, where);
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
