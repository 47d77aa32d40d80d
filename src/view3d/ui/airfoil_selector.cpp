#include "view3d/ui/airfoil_selector.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>

#include <exception>

#include "common/error_message.h"
#include "common/ui/language_manager.h"

namespace halvane {

namespace {

const QString COMBO_STYLE = QStringLiteral(
    "QComboBox { background: rgba(255,255,255,240); border: 1px solid #b02018; border-radius: 3px; "
    "font-size: 11px; combobox-popup: 0; padding: 1px 4px; }");

QString catalogue_name(int airfoil_id) {
    const std::string fallback = "翼型 #" + std::to_string(airfoil_id);
    return QString::fromStdString(airfoil_source::name_of(airfoil_id, fallback));
}

}  // namespace

StableAirfoilComboBox::StableAirfoilComboBox(QWidget* parent, const QString& first_item, int width)
    : QComboBox(parent), _first_item_text(first_item) {
    setStyleSheet(COMBO_STYLE);
    setFixedSize(width, 28);
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // Typing finds an item but never adds one: a text that matches none,
    // entered or left, gives way to the airfoil still chosen, so the box
    // never names another airfoil than the one in use.
    connect(lineEdit(), &QLineEdit::editingFinished, this, [this] {
        const QString chosen = itemText(currentIndex());
        if (currentIndex() >= 0 && lineEdit()->text() != chosen) setEditText(chosen);
    });
    setMaxVisibleItems(14);
    view()->setTextElideMode(Qt::ElideRight);
    view()->setMaximumWidth(320);
    addItem(first_item, 0);
}

void StableAirfoilComboBox::populate() {
    if (_airfoil_populated) return;
    const QVariant current = currentData();
    const int selected = current.isValid() ? current.toInt() : _pending_airfoil_id;
    const QSignalBlocker blocker(this);
    clear();
    addItem(_first_item_text, 0);
    if (catalogue) {
        for (const airfoil_source::CatalogueRow& row : catalogue()) {
            addItem(QString::fromStdString(row.name) + QStringLiteral("  [") + QString::fromStdString(row.filename) +
                        QStringLiteral("]"),
                    static_cast<int>(row.id));
            // The stored name is the user's (a DAT file's title), shown as stored.
            LanguageManager::keep_user_text(this, count() - 1);
        }
    }
    _airfoil_populated = true;
    int index = findData(selected);
    // An airfoil that this catalogue lacks stays chosen rather than turning
    // into the first item (which a later edit would store as 0).
    if (index < 0 && selected != 0) {
        addItem(catalogue_name(selected), selected);
        index = count() - 1;
    }
    setCurrentIndex(std::max(index, 0));
}

void StableAirfoilComboBox::showPopup() {
    populate();
    if (on_open) on_open();
    QComboBox::showPopup();
}

void StableAirfoilComboBox::focusInEvent(QFocusEvent* event) {
    populate();
    QComboBox::focusInEvent(event);
}

void StableAirfoilComboBox::hidePopup() {
    QComboBox::hidePopup();
    if (on_close) on_close();
}

void select_airfoil(StableAirfoilComboBox* combo, int airfoil_id) {
    combo->_pending_airfoil_id = airfoil_id;
    int index = combo->findData(airfoil_id);
    if (index < 0 && airfoil_id != 0) {
        combo->addItem(catalogue_name(airfoil_id), airfoil_id);
        index = combo->count() - 1;
    }
    combo->setCurrentIndex(std::max(index, 0));
}

int selected_airfoil(const QComboBox* combo) {
    const QVariant data = combo->currentData();
    return data.isValid() ? data.toInt() : 0;
}

AirfoilSelectors::AirfoilSelectors(QWidget* editor, QTimer* const& relayout_timer, std::function<void()> relayout,
                                   std::function<void(const QString&)> notify)
    : _editor(editor), _timer(relayout_timer), _relayout(std::move(relayout)), _notify(std::move(notify)) {}

StableAirfoilComboBox* AirfoilSelectors::make(int width, const QString& first_item) {
    auto* combo = new StableAirfoilComboBox(_editor, first_item, width);
    combo->catalogue = [this]() -> const Rows& { return rows(); };
    QPointer<StableAirfoilComboBox> guarded(combo);
    combo->on_open = [this, guarded] {
        _open = guarded.data();
        _timer->stop();
    };
    combo->on_close = [this] {
        _open = nullptr;
        QTimer::singleShot(0, _editor, [this] {
            if (_editor->isHidden() || popup_open()) return;
            _relayout();
            _timer->start();
        });
    };
    return combo;
}

const AirfoilSelectors::Rows& AirfoilSelectors::rows() {
    if (!_rows) {
        try {
            _rows = airfoil_source::search();
        } catch (const std::exception& e) {
            _rows = Rows{};
            _notify(QString::fromStdString(error_message(e)));
        }
    }
    return *_rows;
}

}  // namespace halvane
