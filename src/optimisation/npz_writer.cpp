#include "optimisation/npz_writer.h"

#include <zip.h>

#include <bit>
#include <cstring>
#include <memory>

#include "common/atomic_file.h"
#include "common/errors.h"

namespace halvane::npz {

namespace {

static_assert(std::endian::native == std::endian::little, "NPY members are written in native little-endian order");

template <class T>
void append(std::string& out, T value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

std::string shape_text(const std::vector<std::int64_t>& shape) {
    std::string s = "(";
    for (size_t i = 0; i < shape.size(); ++i) {
        if (i > 0) s += ", ";
        s += std::to_string(shape[i]);
    }
    if (shape.size() == 1) s += ",";
    return s + ")";
}

[[noreturn]] void zip_failure(const std::filesystem::path& path, zip_error_t* error) {
    const std::string reason = zip_error_strerror(error);
    zip_error_fini(error);
    throw Error(save_failure_message(path, reason));
}

}  // namespace

std::string npy_bytes(const Member& m) {
    std::string header = "{'descr': '" + m.descr + "', 'fortran_order': False, 'shape': " + shape_text(m.shape) + ", }";
    // magic (6) + version (2) + length (2) + header + newline: a multiple of 64.
    const size_t unpadded = 10 + header.size() + 1;
    header.append((64 - unpadded % 64) % 64, ' ');
    header += '\n';
    std::string out("\x93NUMPY\x01\x00", 8);
    append(out, static_cast<std::uint16_t>(header.size()));
    out += header;
    out += m.data;
    return out;
}

Member float_array(std::string name, const Eigen::MatrixXd& a) {
    Member m{std::move(name), {a.rows(), a.cols()}, "<f8", {}};
    m.data.reserve(static_cast<size_t>(a.size()) * 8);
    for (Eigen::Index i = 0; i < a.rows(); ++i)
        for (Eigen::Index j = 0; j < a.cols(); ++j) append(m.data, a(i, j));
    return m;
}

Member float_vector(std::string name, const Eigen::VectorXd& v) {
    Member m{std::move(name), {v.size()}, "<f8", {}};
    for (Eigen::Index i = 0; i < v.size(); ++i) append(m.data, v[i]);
    return m;
}

Member int_scalar(std::string name, std::int64_t value) {
    Member m{std::move(name), {}, "<i8", {}};
    append(m.data, value);
    return m;
}

void save_npz(const std::filesystem::path& path, const std::vector<Member>& members) {
    // The archive is built in memory and saved by the saving helper (temporary file, rename).
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer) zip_failure(path, &error);
    zip_source_keep(buffer);
    const std::unique_ptr<zip_source_t, void (*)(zip_source_t*)> hold(buffer, zip_source_free);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive) zip_failure(path, &error);
    std::vector<std::string> files;
    files.reserve(members.size());
    for (const Member& m : members) {
        files.push_back(npy_bytes(m));
        zip_source_t* src = zip_source_buffer(archive, files.back().data(), files.back().size(), 0);
        const zip_int64_t index = src ? zip_file_add(archive, (m.name + ".npy").c_str(), src, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            if (src) zip_source_free(src);
            const std::string reason = zip_strerror(archive);
            zip_discard(archive);
            throw Error(save_failure_message(path, reason));
        }
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    if (zip_close(archive) != 0) {
        const std::string reason = zip_strerror(archive);
        zip_discard(archive);
        throw Error(save_failure_message(path, reason));
    }
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(buffer, &st) != 0 || zip_source_open(buffer) != 0)
        throw Error(save_failure_message(path, zip_error_strerror(zip_source_error(buffer))));
    std::string bytes(static_cast<size_t>(st.size), '\0');
    const zip_int64_t got = zip_source_read(buffer, bytes.data(), st.size);
    zip_source_close(buffer);
    if (got < 0 || static_cast<zip_uint64_t>(got) != st.size) throw Error(save_failure_message(path, "zip"));
    save_file(path, bytes);
}

}  // namespace halvane::npz
