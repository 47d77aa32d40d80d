// The aerodynamic analysis page (wing/ui/aircraft_analysis_panel.h) as the
// "空力解析" tab of the aircraft and flight-record docks.
#pragma once

#include <memory>

#include "aircraft/ui/dock_analysis_tabs.h"

namespace halvane {

// The page without its own structural group, a child of `parent`. A dock's
// target of a modelling view reaches the page as that view (its wing tables
// write into the view's airframe and rebuild its model); any other target
// as its airframe, read only. The same dock target gives the same page target.
std::unique_ptr<DockAnalysisTab> make_aerodynamic_dock_page(QWidget* parent);

}  // namespace halvane
