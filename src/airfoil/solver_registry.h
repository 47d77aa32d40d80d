// The fixed catalogue of analysis engines the airfoil catalogue offers: key,
// caption, version, kind of method, capabilities and description of each.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace halvane {

// One engine of the catalogue. Immutable: every field is set at construction.
class SolverSpec {
public:
    SolverSpec(std::string key, std::string name, std::string version, std::string category, bool available,
               std::vector<std::string> capabilities, std::string description, bool design_only = false);

    const std::string key;          // identifier in program code, unique in the table
    const std::string name;         // caption of the engine
    const std::string version;      // version or source tag; may be empty
    const std::string category;     // caption of the kind of method
    const bool available;           // can be run from the catalogue
    const std::vector<std::string> capabilities;  // short captions, display order
    const std::string description;  // paragraph shown when the engine is chosen
    const bool design_only;         // inverse-design engine (inverse-design tab)

    // name alone when version is empty, else name, a blank and version.
    std::string display_name() const;

    bool operator==(const SolverSpec& other) const;
};

// The ten engines, in display order.
extern const std::vector<SolverSpec> SOLVERS;

// The row whose key equals `key` exactly; InvalidValue when there is none.
const SolverSpec& get_solver(const std::string& key);

}  // namespace halvane

template <>
struct std::hash<halvane::SolverSpec> {
    size_t operator()(const halvane::SolverSpec& s) const noexcept;
};
