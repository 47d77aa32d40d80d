// Saving a file for the user without ever leaving a half-written one: the
// bytes go to a temporary file in the target's own folder, every write and
// the final flush and close are checked, and only the complete file is
// renamed over the target. A failure at any step removes the temporary file,
// leaves a file that stood at the target exactly as it was, and throws an
// Error whose message names the path and the reason.
//
// Every file the program writes for the user goes through here (exports,
// CSV, coordinate files, PNG figures and screenshots).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace halvane {

// Where the bytes of one save go. The real output is the temporary file; a
// test can wrap it (set_save_output_wrapper) to fail part way, as a full
// disk or a failing close would.
class SaveOutput {
public:
    virtual ~SaveOutput() = default;
    // Writes every byte; throws std::system_error with the reason otherwise.
    virtual void write(std::string_view bytes) = 0;
    // Makes the bytes durable and closes; throws std::system_error otherwise.
    // Called once, after the last write.
    virtual void close() = 0;
};

class AtomicFile {
public:
    // Creates the temporary file beside `target` (beside the file a symbolic
    // link points at, so that the link stays a link). Throws FileNotFound
    // when the folder does not exist, Error when the target is a folder, a
    // file this process may not write (one the user made read-only is kept,
    // though the rename would replace it), or the temporary file cannot be
    // created.
    explicit AtomicFile(const std::filesystem::path& target);
    // An unfinished save is dropped: the target stays as it was.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Appends bytes (buffered). Throws Error; the save is then dropped.
    void write(std::string_view bytes);
    // Writes what is buffered, makes it durable and closes the temporary
    // file, without putting it in place: after this only commit()'s rename
    // is left, so a set of files replaced together finishes every one before
    // it renames any. Throws Error; nothing of the save remains then.
    void finish();
    // Writes what is buffered, makes it durable, closes the temporary file
    // and renames it over the target (once finish() has run, only the
    // rename). Throws Error; nothing of the save remains then.
    void commit();
    // Drops the save: the temporary file goes, the target stays as it was.
    // Does nothing once the save is committed or dropped.
    void discard() noexcept;

    // The path the file is saved under, as given.
    const std::filesystem::path& target() const { return target_; }
    // True until the save is committed or dropped.
    bool is_open() const { return !temporary_.empty(); }

private:
    void flush_buffer();
    [[noreturn]] void fail(const std::string& reason);
    void require_open() const;

    std::filesystem::path target_;       // as given, for messages
    std::filesystem::path destination_;  // the file that is replaced
    std::filesystem::path temporary_;
    std::unique_ptr<SaveOutput> out_;
    std::string buffer_;
};

// Saves the whole file in one call.
void save_file(const std::filesystem::path& target, std::string_view bytes);

// The file a save of `target` replaces: for a symbolic link the file it
// points at (so that the link stays a link), otherwise `target` itself. A
// writer (a library) that finishes its own file beside the target puts it
// beside this one.
std::filesystem::path file_replaced_by_save(const std::filesystem::path& target);

// For a file that another writer (a library) finished beside the file a save
// of `target` replaces: makes it durable, gives it the permissions of the
// file it replaces (when there is one), renames it over that file and makes
// the new name durable. Throws Error naming the target, which then stays as
// it was.
void replace_with_finished_file(const std::filesystem::path& finished, const std::filesystem::path& target);

// The message of a failed save: "ファイルを保存できませんでした: <path> (<reason>)",
// the reason given as a text or as an errno value.
std::string save_failure_message(const std::filesystem::path& path, const std::string& reason);
std::string save_failure_message(const std::filesystem::path& path, int error_number);

// For tests: every save started from now on writes through wrapper(real
// output). An empty wrapper restores the plain output. Returns the previous
// wrapper.
using SaveOutputWrapper = std::function<std::unique_ptr<SaveOutput>(std::unique_ptr<SaveOutput>)>;
SaveOutputWrapper set_save_output_wrapper(SaveOutputWrapper wrapper);

}  // namespace halvane
