// A widget that lives over a 3-D view, shown on screen in a window of its
// own (the view needs OpenGL, which the offscreen platform lacks), as the
// language manager treats what is shown; given back to its parent, hidden,
// at the end of the scope.
#pragma once

#include <QWidget>

namespace halvane::testing {

class ShownAlone {
public:
    explicit ShownAlone(QWidget* widget) : _widget(widget), _owner(widget->parentWidget()) {
        _widget->setParent(&_window);
        _window.show();
        _widget->show();
    }
    ~ShownAlone() {
        _widget->hide();
        _widget->setParent(_owner);
    }
    ShownAlone(const ShownAlone&) = delete;
    ShownAlone& operator=(const ShownAlone&) = delete;

private:
    QWidget _window;
    QWidget* _widget;
    QWidget* _owner;
};

}  // namespace halvane::testing
