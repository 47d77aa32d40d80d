#pragma once

// An archive of named numeric arrays in numpy's NPZ form: a ZIP archive of uncompressed NPY 1.0
// members (little-endian, row-order elements, header padded so the data starts at a multiple of 64).

#include <Eigen/Core>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace halvane::npz {

struct Member {
    std::string name;                 // without ".npy"
    std::vector<std::int64_t> shape;  // empty: zero-dimensional
    std::string descr;                // "<f8" or "<i8"
    std::string data;                 // little-endian elements in row order
};

// One NPY file: magic, version 1.0, header dictionary, elements.
std::string npy_bytes(const Member& m);

Member float_array(std::string name, const Eigen::MatrixXd& a);  // shape (rows, cols)
Member float_vector(std::string name, const Eigen::VectorXd& v); // shape (size,)
Member int_scalar(std::string name, std::int64_t value);         // shape ()

// Writes the members in the given order through a temporary file that is then renamed.
void save_npz(const std::filesystem::path& path, const std::vector<Member>& members);

}  // namespace halvane::npz
