// A ZIP file written with libzip: members come from files, bytes or a generator,
// each deflated at level 6, and the ZIP is built when it is closed. The ZIP
// is written at its path itself, never in a file of libzip's own naming, so
// that a writer killed midway leaves only that path behind, which the next
// writer of it takes over. The file is locked (flock) while its writer lives:
// a second writer of the same path is refused. An unclosed writer discards
// everything; nothing is left at its path.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <exception>
#include <list>
#include <string>
#include <vector>

struct zip;
struct zip_source;
struct zip_file;

namespace halvane::zip_file {

class ZipWriter {
public:
    // Creates (or truncates) the ZIP at `path`. Every failure names
    // `shown_as` (the file the user chose, which the finished ZIP at `path`
    // will replace; `path` itself when empty): a missing folder throws
    // FileNotFound; a file that cannot be made or written, here or when the
    // ZIP is closed (a full disk), throws Error in the words of every save
    // (save_failure_message). Throws Error also when another writer, in this
    // process or another, holds `path`.
    explicit ZipWriter(const std::filesystem::path& path, const std::filesystem::path& shown_as = {});
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Adds a member holding `bytes`.
    void add_bytes(const std::string& name, std::string bytes);
    // Adds a member whose bytes are made while the ZIP is closed, so that a
    // member of any size passes through memory a piece at a time: `fill`
    // appends the next piece to its argument and returns false once the
    // member is complete. `fill` runs on a helper thread a few pieces ahead
    // of the compression (one member's at a time, ended before the next
    // member starts), so what it touches must not be used by the caller
    // during close(). An exception from `fill` stops the close, discards the
    // ZIP and is thrown from close().
    void add_stream(const std::string& name, std::function<bool(std::string&)> fill);
    // Compresses the members and completes the file. `cancelled` is asked
    // while the members are compressed; a true answer (or an exception from
    // it, which is thrown on) discards the ZIP and throws Cancelled.
    void close(const std::function<bool()>& cancelled = {});

private:
    [[noreturn]] void fail(const std::string& what);
    void set_deflate(long long index);
    // Adds the source as a member; the source is freed on failure.
    void add_source(const std::string& name, struct zip_source* source);
    // libzip's output: the file open as `fd_`.
    struct Output;

    struct zip* zip_ = nullptr;
    std::filesystem::path path_;
    std::filesystem::path shown_;  // the path messages name
    int fd_ = -1;              // the file at `path_`, its lock held
    bool committed_ = false;   // the ZIP is complete in it
    int output_error_ = 0;     // errno of the last failed output command
    std::list<std::string> buffers_;  // member bytes live until the close
    struct Stream;
    std::list<Stream> streams_;  // generated members live until the close
    std::exception_ptr failure_;  // the first exception thrown inside the close
    const std::function<bool()>* cancelled_ = nullptr;  // the cancel test while closing
};

// Removes the file at `path` when it is a writer's file left behind: no
// writer holds its lock, it is a regular file of this user's, unchanged for
// at least `unchanged_for`, and empty or begun as a ZIP. True when it was
// removed. A file a live writer holds is never touched; a writer that takes
// no lock (a program of an earlier version) is told apart only by the time
// its file went unchanged.
bool remove_abandoned(const std::filesystem::path& path, std::chrono::seconds unchanged_for);

// A ZIP file read with libzip, for files from outside. The size and member
// count that the end-of-directory records declare are checked before libzip
// reads the directory (libzip reads all of it at once); the directory is
// checked when opened (two members of one name are refused), encrypted
// members and unknown compressions are refused, and every byte inflated is
// counted against the caps, since a member's declared size cannot be
// trusted. Failures throw Error with a reason for the user (in Japanese,
// libzip's own text in brackets).
struct ReadCaps {
    long long entries = 10000;                // members in the directory
    long long directory_bytes = 32LL << 20;   // bytes of the central directory
    // Bytes inflated over all reads: `inflated`, and `inflated_per_byte`
    // more for every byte of the file (deflate reaches about 1000 to 1 on
    // repeated bytes, real records a few to a few tens).
    long long inflated = 64LL << 20;
    long long inflated_per_byte = 100;
};

class ZipReader {
public:
    using Caps = ReadCaps;
    explicit ZipReader(const std::filesystem::path& path, Caps caps = {});
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // The member names, in directory order.
    const std::vector<std::string>& names() const { return names_; }
    bool has(const std::string& name) const;

    // One member opened for reading; its bytes come in pieces.
    class Member {
    public:
        Member(ZipReader& reader, const std::string& name);
        ~Member();
        Member(const Member&) = delete;
        Member& operator=(const Member&) = delete;
        // Reads up to `n` further bytes into `data`; 0 at the end. A damaged
        // member (its checksum included, found at its end) throws.
        size_t read(char* data, size_t n);

    private:
        ZipReader& reader_;
        std::string name_;
        ::zip_file* file_ = nullptr;
    };

    // The whole member; more than `cap` bytes throw Error.
    std::string read_all(const std::string& name, size_t cap);

private:
    [[noreturn]] void fail(const std::string& what) const;

    struct zip* zip_ = nullptr;
    std::filesystem::path path_;
    Caps caps_;
    long long inflated_ = 0;
    long long inflated_cap_ = 0;  // from the caps and the file's size
    std::vector<std::string> names_;
};

}  // namespace halvane::zip_file
