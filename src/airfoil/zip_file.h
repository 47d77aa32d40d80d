// A ZIP file written with libzip: members come from files or from bytes,
// each deflated at level 6, and the ZIP is built when it is closed. An
// unclosed writer discards everything; nothing is left at its path.
#pragma once

#include <filesystem>
#include <functional>
#include <list>
#include <string>

struct zip;
struct zip_source;

namespace halvane::zip_file {

class ZipWriter {
public:
    // Creates (or truncates) the ZIP at `path`. Throws Error naming the path.
    explicit ZipWriter(const std::filesystem::path& path);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Adds a member whose bytes are read from `file` when the ZIP is closed.
    void add_file(const std::string& name, const std::filesystem::path& file);
    // Adds a member holding `bytes`.
    void add_bytes(const std::string& name, std::string bytes);
    // Compresses the members and completes the file. `cancelled` is asked
    // while the members are compressed; a true answer (or an exception from
    // it, which is thrown on) discards the ZIP and throws Cancelled.
    void close(const std::function<bool()>& cancelled = {});

private:
    [[noreturn]] void fail(const std::string& what);
    void set_deflate(long long index);
    // Adds the source as a member; the source is freed on failure.
    void add_source(const std::string& name, struct zip_source* source);

    struct zip* zip_ = nullptr;
    std::filesystem::path path_;
    std::list<std::string> buffers_;  // member bytes live until the close
};

}  // namespace halvane::zip_file
