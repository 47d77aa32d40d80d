// Listens, for its lifetime, to the style changes the application's widgets
// are told of, and says which widgets of a page were told more than once: a
// widget built inside one parent chain and then moved to another takes its
// style anew, every widget of it.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <set>

namespace halvane::testing {

class StyleChanges : public QObject {
public:
    StyleChanges() { qApp->installEventFilter(this); }
    ~StyleChanges() override { qApp->removeEventFilter(this); }
    StyleChanges(const StyleChanges&) = delete;
    StyleChanges& operator=(const StyleChanges&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::StyleChange && watched->isWidgetType()) {
            if (told_.insert(watched).second) {
                // A widget gone is forgotten: its address may come back as another's.
                connect(watched, &QObject::destroyed, this, [this](QObject* gone) {
                    told_.erase(gone);
                    told_again_.erase(gone);
                });
            } else {
                told_again_.insert(watched);
            }
        }
        return false;
    }
    // How many of `page` and the widgets inside it were told more than once.
    int told_again_in(const QWidget* page) const {
        int count = told_again_.count(const_cast<QWidget*>(page)) ? 1 : 0;
        for (QWidget* widget : page->findChildren<QWidget*>()) count += told_again_.count(widget) ? 1 : 0;
        return count;
    }

private:
    std::set<QObject*> told_;
    std::set<QObject*> told_again_;
};

}  // namespace halvane::testing
