#include "common/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "common/error_message.h"
#include "common/errors.h"

namespace halvane {

namespace {

namespace fs = std::filesystem;

// Writes are gathered up to this size, so that a table written record by
// record does not cost one system call per record.
constexpr size_t kBufferSize = size_t{1} << 16;
// Room left for the temporary file's prefix and suffix within the 255 bytes
// a file name may have.
constexpr size_t kLongestKeptName = 200;

[[noreturn]] void throw_errno(int error_number) { throw std::system_error(error_number, std::generic_category()); }

class TemporaryFileOutput final : public SaveOutput {
public:
    explicit TemporaryFileOutput(int fd) : fd_(fd) {}
    ~TemporaryFileOutput() override {
        if (fd_ >= 0) ::close(fd_);
    }
    TemporaryFileOutput(const TemporaryFileOutput&) = delete;
    TemporaryFileOutput& operator=(const TemporaryFileOutput&) = delete;

    void write(std::string_view bytes) override {
        const char* data = bytes.data();
        size_t left = bytes.size();
        while (left > 0) {
            const ssize_t n = ::write(fd_, data, left);
            if (n < 0) {
                if (errno == EINTR) continue;
                throw_errno(errno);
            }
            if (n == 0) throw_errno(ENOSPC);
            data += n;
            left -= static_cast<size_t>(n);
        }
    }

    void close() override {
        const int fd = std::exchange(fd_, -1);
        if (::fsync(fd) != 0) {
            const int error_number = errno;
            ::close(fd);
            throw_errno(error_number);
        }
        // Linux releases the descriptor even when close reports EINTR, and
        // the data is on the disk already.
        if (::close(fd) != 0 && errno != EINTR) throw_errno(errno);
    }

private:
    int fd_;
};

std::mutex g_wrapper_mutex;
SaveOutputWrapper g_wrapper;

std::string reason_text(int error_number) {
    switch (error_number) {
        case ENOSPC:
        case EDQUOT:
            return "ディスクの空き容量が足りません";
        case EACCES:
        case EPERM:
            return "書き込みの権限がありません";
        case EROFS:
            return "読み取り専用の場所です";
        case EISDIR:
            return "同じ名前のフォルダがあります";
        case ENAMETOOLONG:
            return "名前が長すぎます";
        case EFBIG:
            // A file system's largest file (4 GiB on FAT32) or the process's
            // file size limit.
            return "ファイルが大きすぎてこの場所には書けません";
        default:
            return std::generic_category().message(error_number);
    }
}

// ".<name>.<random>.tmp": hidden, and never a name the program reads.
fs::path temporary_name(const std::string& name) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix(8, 'x');
    for (char& c : suffix) c = kLetters[random() % (sizeof(kLetters) - 1)];
    return "." + name.substr(0, kLongestKeptName) + "." + suffix + ".tmp";
}

// Runs f and turns what it throws into the reason of a failed save.
template <class F>
std::optional<std::string> failure_of(F&& f) {
    try {
        std::forward<F>(f)();
    } catch (const std::system_error& e) {
        return reason_text(e.code().value());
    } catch (const std::exception& e) {
        return error_message(e);
    }
    return std::nullopt;
}

// The new name on the disk too; a folder that cannot be synced still holds
// the complete file.
void sync_folder_of(const fs::path& file) {
    const fs::path folder = file.parent_path();
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
}

// The errno of a file at `destination` that this process may not write (a
// file the user made read-only, or someone else's), 0 when there is none.
// The rename that puts a save in place needs only the folder's permission,
// so without this a protected file would be replaced all the same, as a
// plain write or the rename on Windows would refuse to. Opening for writing
// without truncating changes nothing in the file.
int unwritable_file(const fs::path& destination) {
    struct stat existing {};
    if (::stat(destination.c_str(), &existing) != 0 || !S_ISREG(existing.st_mode)) return 0;
    const int fd = ::open(destination.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd >= 0) {
        ::close(fd);
        return 0;
    }
    return errno == EACCES || errno == EPERM || errno == EROFS ? errno : 0;
}

}  // namespace

std::string save_failure_message(const fs::path& path, const std::string& reason) {
    return "ファイルを保存できませんでした: " + path.string() + " (" + reason + ")";
}

std::string save_failure_message(const fs::path& path, int error_number) {
    return save_failure_message(path, reason_text(error_number));
}

fs::path file_replaced_by_save(const fs::path& target) {
    std::error_code ec;
    if (fs::is_symlink(target, ec)) {
        fs::path real = fs::canonical(target, ec);
        if (!ec) return real;
    }
    return target;
}

AtomicFile::AtomicFile(const fs::path& target) : target_(target), destination_(file_replaced_by_save(target)) {
    std::error_code ec;
    const fs::path folder = destination_.parent_path();
    if (!folder.empty()) {
        // A folder that may not be reached (one on its way may not be
        // entered) is refused for that reason: it may well be there.
        const bool found = fs::is_directory(folder, ec);
        if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted)
            throw Error(save_failure_message(target_, ec.value()));
        if (!found) throw FileNotFound("保存先のフォルダがありません: " + folder.string());
    }
    if (destination_.filename().empty() || fs::is_directory(destination_, ec)) {
        throw Error(save_failure_message(target_, EISDIR));
    }
    if (const int refused = unwritable_file(destination_)) throw Error(save_failure_message(target_, refused));
    struct stat existing {};
    const bool keep_mode = ::stat(destination_.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);

    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temporary_ = folder / temporary_name(destination_.filename().string());
        fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && (errno != EEXIST || attempt >= 100)) {
            const int error_number = errno;
            temporary_.clear();
            throw Error(save_failure_message(target_, error_number));
        }
    }
    // A replaced file keeps its permissions; a new one gets the usual ones
    // (0666 less the umask).
    if (keep_mode) (void)::fchmod(fd, existing.st_mode & 07777);
    out_ = std::make_unique<TemporaryFileOutput>(fd);

    SaveOutputWrapper wrapper;
    {
        std::lock_guard lock(g_wrapper_mutex);
        wrapper = g_wrapper;
    }
    if (wrapper) out_ = wrapper(std::move(out_));
}

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::require_open() const {
    if (!out_) throw std::logic_error("AtomicFile: the save is already finished");
}

void AtomicFile::fail(const std::string& reason) {
    discard();
    throw Error(save_failure_message(target_, reason));
}

void AtomicFile::flush_buffer() {
    if (buffer_.empty()) return;
    if (auto reason = failure_of([&] { out_->write(buffer_); })) fail(*reason);
    buffer_.clear();
}

void AtomicFile::write(std::string_view bytes) {
    require_open();
    if (buffer_.size() + bytes.size() <= kBufferSize) {
        buffer_.append(bytes);
        return;
    }
    flush_buffer();
    if (bytes.size() < kBufferSize) {
        buffer_.append(bytes);
    } else if (auto reason = failure_of([&] { out_->write(bytes); })) {
        fail(*reason);
    }
}

void AtomicFile::finish() {
    require_open();
    flush_buffer();
    if (auto reason = failure_of([&] { out_->close(); })) fail(*reason);
    out_.reset();
}

void AtomicFile::commit() {
    if (temporary_.empty()) throw std::logic_error("AtomicFile: the save is already finished");
    if (out_) finish();
    if (::rename(temporary_.c_str(), destination_.c_str()) != 0) {
        const int error_number = errno;
        discard();
        throw Error(save_failure_message(target_, error_number));
    }
    temporary_.clear();
    sync_folder_of(destination_);
}

void AtomicFile::discard() noexcept {
    out_.reset();
    buffer_.clear();
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

void save_file(const fs::path& target, std::string_view bytes) {
    AtomicFile file(target);
    file.write(bytes);
    file.commit();
}

void replace_with_finished_file(const fs::path& finished, const fs::path& target) {
    const fs::path destination = file_replaced_by_save(target);
    if (const int refused = unwritable_file(destination)) throw Error(save_failure_message(target, refused));
    const int fd = ::open(finished.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Error(save_failure_message(target, errno));
    // The replaced file's permissions, as a save through AtomicFile keeps them.
    struct stat existing {};
    if (::stat(destination.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        (void)::fchmod(fd, existing.st_mode & 07777);
    const int synced = ::fsync(fd);
    const int sync_error = errno;
    ::close(fd);
    if (synced != 0) throw Error(save_failure_message(target, sync_error));
    if (::rename(finished.c_str(), destination.c_str()) != 0) throw Error(save_failure_message(target, errno));
    sync_folder_of(destination);
}

SaveOutputWrapper set_save_output_wrapper(SaveOutputWrapper wrapper) {
    std::lock_guard lock(g_wrapper_mutex);
    return std::exchange(g_wrapper, std::move(wrapper));
}

}  // namespace halvane
