// The translucent model tree laid over the top-left corner of the propeller
// view: the propeller's parts and main dimensions, each row opening its
// editor on a double click and the propeller menu on a right click.
#pragma once

#include <QIcon>
#include <QPoint>

#include "view3d/ui/model_tree_base.h"

namespace halvane {

class PropellerGLWidget;

// Row tags (item data of column 0 under Qt::UserRole): a list whose first
// element is the kind text.
class ModelTreeWidget : public ModelTreeBase {
    Q_OBJECT

public:
    explicit ModelTreeWidget(PropellerGLWidget* glwidget, QWidget* parent = nullptr);

    void rebuild() override;

    PropellerGLWidget* glwidget = nullptr;

protected:
    // A double click opens the row's editor, a right click on a tagged row
    // the propeller menu.
    virtual void _on_item_double_clicked(QTreeWidgetItem* item, int column);
    virtual void _show_context_menu(const QPoint& pos);

private:
    QIcon _icon_root;
    QIcon _icon_group;
};

}  // namespace halvane
