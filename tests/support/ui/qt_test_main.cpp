// main() of the tests that need a QApplication; a program whose application
// object must be of its own class has its own main() calling run_qt_tests.
#include "support/ui/qt_test_run.h"

int main(int argc, char** argv) { return halvane::testing::run_qt_tests(argc, argv); }
