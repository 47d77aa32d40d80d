// Stands for an application killed during an XFOIL sweep: runs one catalogue
// sweep of NACA 0012 on the private display and, once the sweep is under way
// (its second point), prints its running children as "children <pid>...".
//     xfoil_run_owner <xfoil program> <settings as JSON text>
#include <iostream>

#include "airfoil/xfoil_analysis.h"
#include "airfoil_test_support.h"
#include "naca_coordinates.h"

int main(int argc, char** argv) {
    using namespace halvane;
    if (argc != 3) return 2;
    bool told = false;
    auto progress = [&](int i, int, const std::string&) {
        if (i < 1 || told) return;
        told = true;
        std::cout << "children";
        for (long pid : testing::running_children()) std::cout << ' ' << pid;
        std::cout << std::endl;
    };
    try {
        xfoil::run_airfoil("NACA 0012", testing::naca4(0, 0, 12), parse_json(argv[2]), progress, std::string(argv[1]));
    } catch (const std::exception& e) {
        std::cout << "error " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
