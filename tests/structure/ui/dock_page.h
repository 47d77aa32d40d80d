// A structural panel's dock tab in a host of its own, sized by each test as
// the library dock is.
#pragma once

#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include "structure/ui/structural_analysis_view.h"

namespace halvane::testing {

template <class Panel>
struct DockPage {
    DockPage() {
        auto* layout = new QVBoxLayout(&dock);
        layout->addWidget(tab.widget());
    }

    QWidget dock;
    structure::PanelDockTab<Panel> tab{&dock};
    Panel* const panel = dock.findChild<Panel*>();
    QScrollArea* const scroll = qobject_cast<QScrollArea*>(tab.widget());
};

}  // namespace halvane::testing
