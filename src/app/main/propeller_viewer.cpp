// The propeller viewer on its own: the base main window with the propeller
// view, without the application's modes.
#include "app/ui/base_main_window.h"

int main(int argc, char** argv) { return halvane::propeller_viewer::run_propeller_viewer(argc, argv); }
