// moriguchi1938 [path]: computes the NACA 4412 example of Moriguchi's paper
// and the engine's checks, writes them to `path` (default
// "moriguchi1938_results.json" in the current folder) and prints a summary.
#include <exception>
#include <iostream>

#include "airfoil_theory/moriguchi1938.h"

int main(int argc, char** argv) {
    if (argc > 2) {
        std::cerr << "使い方: moriguchi1938 [出力ファイル]\n";
        return 2;
    }
    try {
        if (argc == 2)
            halvane::moriguchi::main(argv[1]);
        else
            halvane::moriguchi::main();
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    return 0;
}
