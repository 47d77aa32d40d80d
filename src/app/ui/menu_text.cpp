#include "app/ui/menu_text.h"

#include <QVariant>

#include "common/ui/qt_tr.h"

namespace halvane {

void set_original_text(QAction* action, const QString& japanese) {
    if (!action) return;
    action->setProperty(ORIGINAL_TEXT_PROPERTY, japanese);
    action->setText(halvane::tr(japanese));
}

QAction* make_action(const QString& japanese, QObject* parent) {
    auto* action = new QAction(japanese, parent);
    action->setProperty(ORIGINAL_TEXT_PROPERTY, japanese);
    return action;
}

QMenu* make_menu(const QString& japanese_title, QWidget* parent) {
    auto* menu = new QMenu(japanese_title, parent);
    menu->menuAction()->setProperty(ORIGINAL_TEXT_PROPERTY, japanese_title);
    return menu;
}

QString original_text(const QAction* action) {
    if (!action) return {};
    const QVariant kept = action->property(ORIGINAL_TEXT_PROPERTY);
    if (kept.isValid()) return kept.toString();
    const QVariant translated = action->property("_brca_original_text");
    if (translated.isValid() && !translated.toString().isEmpty()) return translated.toString();
    return action->text();
}

void set_checked_quietly(QAction* action, bool checked) {
    if (!action) return;
    const bool blocked = action->blockSignals(true);
    action->setChecked(checked);
    action->blockSignals(blocked);
}

QString qstring(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace halvane
