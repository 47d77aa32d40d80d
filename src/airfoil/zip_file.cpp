#include "airfoil/zip_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <ctime>
#include <cstring>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <cstdint>
#include <exception>
#include <limits>
#include <optional>
#include <vector>

#include "common/atomic_file.h"
#include "common/errors.h"

namespace halvane::zip_file {

// A generated member: libzip pulls its bytes through `callback` while the
// ZIP is closed. The generator runs on a thread of its own from the member's
// open to its end, a few pieces ahead of libzip, so that making the bytes
// and deflating them overlap; at most QUEUED pieces wait, which bounds the
// memory. libzip asks for the same lengths whatever the pieces are, so the
// ZIP's bytes do not depend on them.
struct ZipWriter::Stream {
    static constexpr size_t PIECE = 256 * 1024;  // bytes made before a piece is handed over
    static constexpr size_t QUEUED = 4;

    std::function<bool(std::string&)> fill;
    std::exception_ptr* failure;
    const std::function<bool()>* const* cancelled;  // the close's cancel test, asked at each piece
    bool opened = false;
    zip_error_t error;

    // Shared with the generator's thread.
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> ready;  // pieces made and not yet taken
    bool finished = false;          // the generator has ended (completed or thrown)
    std::exception_ptr thrown;      // what the generator threw
    std::atomic<bool> stop{false};  // libzip wants no more
    std::thread producer;

    // libzip's side.
    std::string current;  // the piece being handed to libzip
    size_t read = 0;      // bytes of `current` already handed over

    Stream() { zip_error_init(&error); }
    ~Stream() {
        end_producer();
        zip_error_fini(&error);
    }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    static zip_int64_t callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        auto* s = static_cast<Stream*>(state);
        switch (command) {
            case ZIP_SOURCE_OPEN:
                // The generator runs once: a second pass cannot be made.
                if (s->opened) return fail(s, ZIP_ER_OPNOTSUPP);
                s->opened = true;
                try {
                    s->producer = std::thread([s] { s->produce(); });
                } catch (...) {
                    if (!*s->failure) *s->failure = std::current_exception();
                    return fail(s, ZIP_ER_INTERNAL);
                }
                return 0;
            case ZIP_SOURCE_READ:
                return s->pull(static_cast<char*>(data), length);
            case ZIP_SOURCE_CLOSE:
            case ZIP_SOURCE_FREE:
                s->end_producer();
                return 0;
            case ZIP_SOURCE_STAT:
                zip_stat_init(static_cast<zip_stat_t*>(data));
                return sizeof(zip_stat_t);
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&s->error, data, length);
            case ZIP_SOURCE_SUPPORTS:
                return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                      ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
            default:
                return fail(s, ZIP_ER_OPNOTSUPP);
        }
    }

    static zip_int64_t fail(Stream* s, int code) {
        zip_error_set(&s->error, code, 0);
        return -1;
    }

    void produce() {
        std::exception_ptr caught;
        try {
            for (bool more = true; more && !stop;) {
                std::string piece;
                while (more && piece.size() < PIECE && !stop) more = fill(piece);
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return stop || ready.size() < QUEUED; });
                if (stop) break;
                ready.push_back(std::move(piece));
                changed.notify_all();
            }
        } catch (...) {
            caught = std::current_exception();
        }
        std::lock_guard lock(mutex);
        thrown = caught;
        finished = true;
        changed.notify_all();
    }

    // Stops the generator after its current piece and waits for its end, so
    // that nothing it touches is in use once the member is closed.
    void end_producer() {
        if (!producer.joinable()) return;
        stop = true;
        {
            std::lock_guard lock(mutex);
            changed.notify_all();
        }
        producer.join();
    }

    // libzip asks for a cancel only for members of known size: a generated
    // member asks at each piece. A cancel (or an exception from the test)
    // becomes the close's failure.
    bool asked_to_cancel() {
        const std::function<bool()>* test = *cancelled;
        if (test == nullptr || !*test) return false;
        try {
            if (!(*test)()) return false;
            if (!*failure) *failure = std::make_exception_ptr(Cancelled(""));
        } catch (...) {
            if (!*failure) *failure = std::current_exception();
        }
        return true;
    }

    zip_int64_t pull(char* data, zip_uint64_t length) {
        size_t n = 0;
        while (n < length) {
            if (read == current.size()) {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return !ready.empty() || finished; });
                if (thrown) {
                    if (!*failure) *failure = thrown;
                    return fail(this, ZIP_ER_CANCELLED);
                }
                if (ready.empty()) break;  // the member is complete
                if (asked_to_cancel()) return fail(this, ZIP_ER_CANCELLED);
                current = std::move(ready.front());
                ready.pop_front();
                read = 0;
                changed.notify_all();
                continue;
            }
            const size_t k = std::min<size_t>(length - n, current.size() - read);
            std::copy_n(current.data() + read, k, data + n);
            read += k;
            n += k;
        }
        // At the member's end the generator has ended: join it before libzip
        // goes on, so that its effects are seen by the members after it.
        if (n == 0) end_producer();
        return static_cast<zip_int64_t>(n);
    }
};

// The ZIP's bytes go straight into the writer's file: libzip is given an
// output of its own instead of a file name, for which it would write a
// temporary file "<path>.XXXXXX" beside it and rename that, a file that a
// killed program leaves behind and nothing could tell as its own.
struct ZipWriter::Output {
    static zip_int64_t callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        auto* w = static_cast<ZipWriter*>(state);
        switch (command) {
            case ZIP_SOURCE_OPEN:
            case ZIP_SOURCE_CLOSE:
            case ZIP_SOURCE_FREE:
            case ZIP_SOURCE_SEEK:
            case ZIP_SOURCE_TELL:
            case ZIP_SOURCE_READ:  // an archive made new: nothing to read
                return 0;
            case ZIP_SOURCE_STAT: {
                auto* st = static_cast<zip_stat_t*>(data);
                zip_stat_init(st);
                st->size = 0;
                st->valid |= ZIP_STAT_SIZE;
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_BEGIN_WRITE:
                if (::ftruncate(w->fd_, 0) != 0 || ::lseek(w->fd_, 0, SEEK_SET) != 0) return failed(w);
                return 0;
            case ZIP_SOURCE_WRITE: {
                const char* bytes = static_cast<const char*>(data);
                for (zip_uint64_t done = 0; done < length;) {
                    const ssize_t n = ::write(w->fd_, bytes + done, static_cast<size_t>(length - done));
                    if (n < 0 && errno == EINTR) continue;
                    if (n <= 0) return failed(w);
                    done += static_cast<zip_uint64_t>(n);
                }
                return static_cast<zip_int64_t>(length);
            }
            case ZIP_SOURCE_SEEK_WRITE: {
                if (length < sizeof(zip_source_args_seek_t)) return invalid(w);
                const auto* args = static_cast<const zip_source_args_seek_t*>(data);
                if (::lseek(w->fd_, static_cast<off_t>(args->offset), args->whence) < 0) return failed(w);
                return 0;
            }
            case ZIP_SOURCE_TELL_WRITE: {
                const off_t at = ::lseek(w->fd_, 0, SEEK_CUR);
                return at < 0 ? failed(w) : static_cast<zip_int64_t>(at);
            }
            case ZIP_SOURCE_COMMIT_WRITE:
                if (::fsync(w->fd_) != 0) return failed(w);
                w->committed_ = true;
                return 0;
            case ZIP_SOURCE_ROLLBACK_WRITE:
            case ZIP_SOURCE_REMOVE:
                w->committed_ = false;
                return ::ftruncate(w->fd_, 0) == 0 ? 0 : failed(w);
            case ZIP_SOURCE_ERROR: {
                zip_error_t e;
                zip_error_init(&e);
                zip_error_set(&e, w->output_error_ != 0 ? ZIP_ER_WRITE : ZIP_ER_INVAL, w->output_error_);
                const zip_int64_t n = zip_error_to_data(&e, data, length);
                zip_error_fini(&e);
                return n;
            }
            case ZIP_SOURCE_SUPPORTS:
                return zip_source_make_command_bitmap(
                    ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
                    ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_WRITE,
                    ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE,
                    ZIP_SOURCE_REMOVE, ZIP_SOURCE_SUPPORTS, -1);
            default:
                return invalid(w);
        }
    }
    static zip_int64_t failed(ZipWriter* w) {
        w->output_error_ = errno != 0 ? errno : EIO;
        return -1;
    }
    static zip_int64_t invalid(ZipWriter* w) {
        w->output_error_ = 0;
        return -1;
    }
};

namespace {

bool same_inode(int fd, const std::filesystem::path& path) {
    struct stat held {}, named {};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

}  // namespace

ZipWriter::ZipWriter(const std::filesystem::path& path, const std::filesystem::path& shown_as)
    : path_(path), shown_(shown_as.empty() ? path : shown_as) {
    auto give_up = [&]() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    };
    auto refuse = [&](const std::string& reason) -> void {
        give_up();
        throw Error("書庫を作れませんでした: " + shown_.string() + " (" + reason + ")");
    };
    // A file that cannot be made or written is told as every save tells it.
    auto cannot_save = [&](int error_number) -> void {
        give_up();
        throw Error(save_failure_message(shown_, error_number));
    };
    // The file at `path` is this writer's once its lock is taken on the file
    // still standing there (another writer may have renamed it away meanwhile).
    for (int attempt = 0; fd_ < 0; ++attempt) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno == ENOENT) {
            throw FileNotFound("保存先のフォルダがありません: " + path_.parent_path().string());
        }
        if (fd_ < 0) cannot_save(errno);
        if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) refuse("別の書き出しがこのファイルを書いています");
            refuse(std::strerror(errno));
        }
        if (same_inode(fd_, path)) break;
        ::close(fd_);
        fd_ = -1;
        if (attempt == 8) refuse("別の書き出しがこのファイルを書いています");
    }
    struct stat kind {};
    if (::fstat(fd_, &kind) != 0 || !S_ISREG(kind.st_mode)) refuse("not a regular file");
    if (::ftruncate(fd_, 0) != 0) cannot_save(errno);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_function_create(&Output::callback, this, &error);
    if (source != nullptr) {
        zip_ = zip_open_from_source(source, ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (zip_ == nullptr) zip_source_free(source);
    }
    if (zip_ == nullptr) {
        const std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        ::unlink(path.c_str());
        refuse(reason);
    }
    zip_error_fini(&error);
}

ZipWriter::~ZipWriter() {
    if (zip_ != nullptr) zip_discard(zip_);
    zip_ = nullptr;
    if (fd_ < 0) return;
    // An incomplete ZIP goes; a complete one stays for the caller to move.
    if (!committed_ && same_inode(fd_, path_)) ::unlink(path_.c_str());
    ::close(fd_);
}

bool remove_abandoned(const std::filesystem::path& path, std::chrono::seconds unchanged_for) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct Close {
        int fd;
        ~Close() { ::close(fd); }
    } close_fd{fd};
    // A live writer holds its file's lock: that file is never touched. The
    // lock is kept until the file is gone, so no writer takes it meanwhile.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return false;
    const std::time_t now = std::time(nullptr);
    if (now - st.st_mtime < static_cast<std::time_t>(unchanged_for.count())) return false;
    // A ZIP begun (its first local header) or nothing written yet: another
    // program's file of the same name holds anything else.
    if (st.st_size > 0) {
        char head[4] = {};
        if (::pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head) || std::memcmp(head, "PK\x03\x04", 4) != 0)
            return false;
    }
    if (!same_inode(fd, path)) return false;
    return ::unlink(path.c_str()) == 0;
}

void ZipWriter::fail(const std::string& what) {
    throw Error("書庫を書けませんでした: " + shown_.string() + " (" + what + ": " + zip_strerror(zip_) + ")");
}

void ZipWriter::set_deflate(long long index) {
    if (zip_set_file_compression(zip_, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 6) != 0) fail("deflate");
}

void ZipWriter::add_source(const std::string& name, zip_source_t* source) {
    if (source == nullptr) fail(name);
    const zip_int64_t index = zip_file_add(zip_, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
        zip_source_free(source);
        fail(name);
    }
    set_deflate(index);
}

void ZipWriter::add_bytes(const std::string& name, std::string bytes) {
    const std::string& kept = buffers_.emplace_back(std::move(bytes));
    add_source(name, zip_source_buffer(zip_, kept.data(), kept.size(), 0));
}

void ZipWriter::add_stream(const std::string& name, std::function<bool(std::string&)> fill) {
    Stream& stream = streams_.emplace_back();
    stream.fill = std::move(fill);
    stream.failure = &failure_;
    stream.cancelled = &cancelled_;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_function_create(&Stream::callback, &stream, &error);
    zip_error_fini(&error);
    add_source(name, source);
}

namespace {

struct CancelState {
    const std::function<bool()>* cancelled;
    std::exception_ptr* error;
};

int ask_cancel(zip_t*, void* ud) {
    auto* state = static_cast<CancelState*>(ud);
    try {
        return (*state->cancelled)() ? 1 : 0;
    } catch (...) {
        if (!*state->error) *state->error = std::current_exception();
        return 1;
    }
}

}  // namespace

void ZipWriter::close(const std::function<bool()>& cancelled) {
    CancelState state{&cancelled, &failure_};
    if (cancelled) zip_register_cancel_callback_with_state(zip_, ask_cancel, nullptr, &state);
    cancelled_ = &cancelled;
    const int closed = zip_close(zip_);
    cancelled_ = nullptr;
    if (closed == 0) {
        zip_ = nullptr;
        buffers_.clear();
        streams_.clear();
        // The bytes reach the disk before the caller renames the file.
        const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        const bool synced = fd >= 0 && ::fsync(fd) == 0;
        const int sync_error = errno;
        if (fd >= 0) ::close(fd);
        if (!synced) throw Error(save_failure_message(shown_, sync_error));
        return;
    }
    const int code = zip_error_code_zip(zip_get_error(zip_));
    const std::string reason = zip_strerror(zip_);
    zip_discard(zip_);
    zip_ = nullptr;
    if (failure_) std::rethrow_exception(failure_);
    if (code == ZIP_ER_CANCELLED) throw Cancelled("");
    // The file refused the bytes (a full disk, most often).
    if (code == ZIP_ER_WRITE && output_error_ != 0) throw Error(save_failure_message(shown_, output_error_));
    throw Error("書庫を書けませんでした: " + shown_.string() + " (" + reason + ")");
}

}  // namespace halvane::zip_file

namespace halvane::zip_file {

namespace {

// The end-of-central-directory records, as libzip will read them: the ZIP
// format is read by hand here only to refuse a directory beyond the caps
// before libzip reads it whole.
constexpr uint32_t EOCD_SIGNATURE = 0x06054b50;
constexpr uint32_t EOCD64_SIGNATURE = 0x06064b50;
constexpr uint32_t EOCD64_LOCATOR_SIGNATURE = 0x07064b50;
constexpr size_t EOCD_SIZE = 22;
constexpr size_t EOCD64_LOCATOR_SIZE = 20;
constexpr size_t EOCD64_SIZE = 56;

uint64_t little_endian(const unsigned char* p, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

bool read_at(int fd, unsigned char* data, size_t n, uint64_t offset) {
    size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd, data + done, n - done, static_cast<off_t>(offset + done));
        if (got <= 0) return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

// The largest member count and directory size that any end record at the
// end of the file declares (a record counts when its comment ends exactly
// at the end of the file, as libzip requires when it checks consistency);
// nothing when the file cannot be read or holds no such record, which
// libzip then refuses itself.
struct DeclaredDirectory {
    uint64_t entries = 0;
    uint64_t bytes = 0;
};

std::optional<DeclaredDirectory> declared_directory(const std::filesystem::path& path, uint64_t file_size) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    const uint64_t tail_size = std::min<uint64_t>(file_size, EOCD_SIZE + 0xffff);
    std::vector<unsigned char> tail(static_cast<size_t>(tail_size));
    const uint64_t tail_start = file_size - tail_size;
    if (!read_at(fd, tail.data(), tail.size(), tail_start)) return std::nullopt;
    std::optional<DeclaredDirectory> out;
    for (size_t at = tail.size() >= EOCD_SIZE ? tail.size() - EOCD_SIZE + 1 : 0; at-- > 0;) {
        const unsigned char* r = tail.data() + at;
        if (little_endian(r, 4) != EOCD_SIGNATURE) continue;
        if (at + EOCD_SIZE + little_endian(r + 20, 2) != tail.size()) continue;
        DeclaredDirectory d{little_endian(r + 10, 2), little_endian(r + 12, 4)};
        // A ZIP64 locator just before the record points at the record whose
        // counts libzip takes.
        const uint64_t record = tail_start + at;
        unsigned char locator[EOCD64_LOCATOR_SIZE];
        unsigned char eocd64[EOCD64_SIZE];
        if (record >= EOCD64_LOCATOR_SIZE && read_at(fd, locator, sizeof locator, record - EOCD64_LOCATOR_SIZE) &&
            little_endian(locator, 4) == EOCD64_LOCATOR_SIGNATURE) {
            const uint64_t where = little_endian(locator + 8, 8);
            if (file_size >= EOCD64_SIZE && where <= file_size - EOCD64_SIZE && read_at(fd, eocd64, sizeof eocd64, where) &&
                little_endian(eocd64, 4) == EOCD64_SIGNATURE) {
                d.entries = std::max(d.entries, little_endian(eocd64 + 32, 8));
                d.bytes = std::max(d.bytes, little_endian(eocd64 + 40, 8));
            }
        }
        if (!out) out = d;
        out->entries = std::max(out->entries, d.entries);
        out->bytes = std::max(out->bytes, d.bytes);
    }
    return out;
}

std::string count_text(uint64_t n) { return std::to_string(n); }

}  // namespace

ZipReader::ZipReader(const std::filesystem::path& path, Caps caps)
    : path_(path), caps_(caps), inflated_cap_(caps.inflated) {
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    if (!ec) {
        if (const auto declared = declared_directory(path, size)) {
            if (declared->entries > static_cast<uint64_t>(caps_.entries)) {
                throw Error("書庫の中身が多すぎます（" + count_text(declared->entries) + " 個。上限 " +
                            count_text(static_cast<uint64_t>(caps_.entries)) + " 個）");
            }
            if (declared->bytes > static_cast<uint64_t>(caps_.directory_bytes) || declared->bytes > size) {
                throw Error("書庫の目次が大きすぎます（" + count_text(declared->bytes) + " バイト）");
            }
        }
        const long double cap = static_cast<long double>(caps_.inflated) +
                                static_cast<long double>(caps_.inflated_per_byte) * static_cast<long double>(size);
        inflated_cap_ = cap >= static_cast<long double>(std::numeric_limits<long long>::max())
                            ? std::numeric_limits<long long>::max()
                            : static_cast<long long>(cap);
    }
    int error = 0;
    zip_ = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (zip_ == nullptr) {
        zip_error_t e;
        zip_error_init_with_code(&e, error);
        const std::string reason = zip_error_strerror(&e);
        zip_error_fini(&e);
        throw Error("ZIP 書庫として開けません（" + reason + "）");
    }
    const zip_int64_t count = zip_get_num_entries(zip_, 0);
    if (count < 0 || count > caps_.entries) {
        zip_discard(zip_);
        zip_ = nullptr;
        throw Error("書庫の中身が多すぎます（" + std::to_string(count) + " 個。上限 " + std::to_string(caps_.entries) +
                    " 個）");
    }
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(zip_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        names_.emplace_back(name != nullptr ? name : "");
    }
}

ZipReader::~ZipReader() {
    if (zip_ != nullptr) zip_discard(zip_);
}

void ZipReader::fail(const std::string& what) const {
    throw Error(what + " を読めません（" + zip_strerror(zip_) + "）");
}

bool ZipReader::has(const std::string& name) const {
    return std::find(names_.begin(), names_.end(), name) != names_.end();
}

ZipReader::Member::Member(ZipReader& reader, const std::string& name) : reader_(reader), name_(name) {
    zip_stat_t st;
    if (zip_stat(reader_.zip_, name.c_str(), ZIP_FL_ENC_GUESS, &st) != 0) reader_.fail(name);
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
        throw Error(name + " は暗号化されています");
    if ((st.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(st.comp_method, 0))
        throw Error(name + " は対応していない方式で圧縮されています");
    file_ = zip_fopen(reader_.zip_, name.c_str(), ZIP_FL_ENC_GUESS);
    if (file_ == nullptr) reader_.fail(name);
}

ZipReader::Member::~Member() {
    if (file_ != nullptr) zip_fclose(file_);
}

size_t ZipReader::Member::read(char* data, size_t n) {
    const zip_int64_t got = zip_fread(file_, data, n);
    if (got < 0) throw Error(name_ + " を読めません（" + zip_file_strerror(file_) + "）");
    reader_.inflated_ += got;
    if (reader_.inflated_ > reader_.inflated_cap_) {
        throw Error("書庫を展開すると大きすぎます（上限 " + std::to_string(reader_.inflated_cap_) + " バイト）");
    }
    return static_cast<size_t>(got);
}

std::string ZipReader::read_all(const std::string& name, size_t cap) {
    Member member(*this, name);
    std::string out;
    char block[1 << 14];
    for (size_t got; (got = member.read(block, sizeof block)) > 0;) {
        out.append(block, got);
        if (out.size() > cap) throw Error(name + " が大きすぎます（上限 " + std::to_string(cap) + " バイト）");
    }
    return out;
}

}  // namespace halvane::zip_file
