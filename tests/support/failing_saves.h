// Saves that fail part way: while a FailingSaves lives, every save of the
// saving helper (common/atomic_file.h) writes through an output that breaks
// as a full disk, a stream closed under the writer or a failing close would.
#pragma once

#include <cerrno>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "common/atomic_file.h"

namespace halvane::testing {

enum class SaveFault {
    full_disk,  // the bytes after the first `limit` fail with ENOSPC
    closed,     // the stream is closed after `limit` bytes; later writes fail with EBADF
    close,      // every byte is written, the final close fails with EIO
};

class FailingOutput final : public SaveOutput {
public:
    FailingOutput(std::unique_ptr<SaveOutput> inner, SaveFault fault, size_t limit)
        : inner_(std::move(inner)), fault_(fault), limit_(limit) {}

    void write(std::string_view bytes) override {
        if (fault_ == SaveFault::close || written_ + bytes.size() <= limit_) {
            inner_->write(bytes);
            written_ += bytes.size();
            return;
        }
        if (closed_) throw std::system_error(EBADF, std::generic_category());
        inner_->write(bytes.substr(0, limit_ - written_));
        written_ = limit_;
        if (fault_ == SaveFault::full_disk) throw std::system_error(ENOSPC, std::generic_category());
        inner_->close();
        closed_ = true;
        throw std::system_error(EBADF, std::generic_category());
    }

    void close() override {
        if (closed_) throw std::system_error(EBADF, std::generic_category());
        inner_->close();
        if (fault_ == SaveFault::close) throw std::system_error(EIO, std::generic_category());
    }

private:
    std::unique_ptr<SaveOutput> inner_;
    SaveFault fault_;
    size_t limit_;
    size_t written_ = 0;
    bool closed_ = false;
};

class FailingSaves {
public:
    explicit FailingSaves(SaveFault fault, size_t limit = 100) {
        previous_ = set_save_output_wrapper([fault, limit](std::unique_ptr<SaveOutput> inner) {
            return std::make_unique<FailingOutput>(std::move(inner), fault, limit);
        });
    }
    ~FailingSaves() { set_save_output_wrapper(std::move(previous_)); }
    FailingSaves(const FailingSaves&) = delete;
    FailingSaves& operator=(const FailingSaves&) = delete;

private:
    SaveOutputWrapper previous_;
};

inline const char* fault_name(SaveFault fault) {
    switch (fault) {
        case SaveFault::full_disk:
            return "full disk";
        case SaveFault::closed:
            return "closed mid-write";
        case SaveFault::close:
            return "failing close";
    }
    return "?";
}

inline constexpr SaveFault ALL_SAVE_FAULTS[] = {SaveFault::full_disk, SaveFault::closed, SaveFault::close};

}  // namespace halvane::testing
