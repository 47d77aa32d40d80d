// libFuzzer target of the T-spline reader (built by tools/fuzz_tspline.sh,
// not by CMake): every input must end as a surface or an IgaFormatError.
// With HALVANE_FUZZ_SEEDS it writes the fixture files as seeds instead.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "aircraft/tspline.h"
#include "aircraft/tspline_fixture.h"

#ifdef HALVANE_FUZZ_SEEDS
int main(int argc, char** argv) {
    namespace fx = halvane::tspline::fixture;
    if (argc != 2) return 2;
    const std::string folder = argv[1];
    const auto seeds = fx::seed_files();
    for (size_t k = 0; k < seeds.size(); ++k) {
        const std::string& bytes = seeds[k];
        std::ofstream out(folder + "/seed" + std::to_string(k) + ".iga", std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) return 1;
    }
    return 0;
}
#else
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    try {
        const auto surface = halvane::tspline::parse_iga(
            std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.iga");
        for (const auto& element : surface.bezier_elements) {
            try {
                element.evaluate(0.5, 0.5);
            } catch (const halvane::tspline::IgaFormatError&) {
            }
        }
    } catch (const halvane::tspline::IgaFormatError&) {
    }
    return 0;
}
#endif
