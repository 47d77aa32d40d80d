#include "airfoil/zip_file.h"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <exception>

#include "common/errors.h"

namespace halvane::zip_file {

ZipWriter::ZipWriter(const std::filesystem::path& path) : path_(path) {
    int error = 0;
    zip_ = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (zip_ == nullptr) {
        zip_error_t e;
        zip_error_init_with_code(&e, error);
        const std::string reason = zip_error_strerror(&e);
        zip_error_fini(&e);
        throw Error("書庫を作れませんでした: " + path.string() + " (" + reason + ")");
    }
}

ZipWriter::~ZipWriter() {
    if (zip_ != nullptr) zip_discard(zip_);
}

void ZipWriter::fail(const std::string& what) {
    throw Error("書庫を書けませんでした: " + path_.string() + " (" + what + ": " + zip_strerror(zip_) + ")");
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

void ZipWriter::add_file(const std::string& name, const std::filesystem::path& file) {
    add_source(name, zip_source_file(zip_, file.c_str(), 0, 0));
}

void ZipWriter::add_bytes(const std::string& name, std::string bytes) {
    const std::string& kept = buffers_.emplace_back(std::move(bytes));
    add_source(name, zip_source_buffer(zip_, kept.data(), kept.size(), 0));
}

namespace {

struct CancelState {
    const std::function<bool()>* cancelled;
    std::exception_ptr error;
};

int ask_cancel(zip_t*, void* ud) {
    auto* state = static_cast<CancelState*>(ud);
    try {
        return (*state->cancelled)() ? 1 : 0;
    } catch (...) {
        state->error = std::current_exception();
        return 1;
    }
}

}  // namespace

void ZipWriter::close(const std::function<bool()>& cancelled) {
    CancelState state{&cancelled, nullptr};
    if (cancelled) zip_register_cancel_callback_with_state(zip_, ask_cancel, nullptr, &state);
    if (zip_close(zip_) == 0) {
        zip_ = nullptr;
        buffers_.clear();
        // The bytes reach the disk before the caller renames the file.
        const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        const bool synced = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0) ::close(fd);
        if (!synced) throw Error("書庫を書けませんでした: " + path_.string());
        return;
    }
    const bool was_cancelled = zip_error_code_zip(zip_get_error(zip_)) == ZIP_ER_CANCELLED;
    const std::string reason = zip_strerror(zip_);
    zip_discard(zip_);
    zip_ = nullptr;
    if (state.error) std::rethrow_exception(state.error);
    if (was_cancelled) throw Cancelled("");
    throw Error("書庫を書けませんでした: " + path_.string() + " (" + reason + ")");
}

}  // namespace halvane::zip_file
