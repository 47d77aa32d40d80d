// A named pipe with a writer standing ready: a reader that opens the pipe
// (which would wait there for a writer) is given `bytes` and then the end of
// the file, so that a program reading a pipe as a file is seen to read it
// instead of hanging the test. finish() takes the bytes itself when nothing
// opened the pipe, then joins the writer; the destructor calls it.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

namespace halvane::testing {

class PipeWriter {
public:
    PipeWriter(std::filesystem::path path, std::string bytes) : path_(std::move(path)), bytes_(std::move(bytes)) {
        if (::mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("no pipe could be made at " + path_.string());
        writer_ = std::thread([this] {
            const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);  // waits for a reader
            if (fd < 0) return;
            for (size_t done = 0; done < bytes_.size();) {
                const ssize_t n = ::write(fd, bytes_.data() + done, bytes_.size() - done);
                if (n <= 0) break;
                done += static_cast<size_t>(n);
            }
            written_ = true;  // before the close, which ends the reader's file
            ::close(fd);
        });
    }
    PipeWriter(const PipeWriter&) = delete;
    PipeWriter& operator=(const PipeWriter&) = delete;
    ~PipeWriter() { finish(); }

    const std::filesystem::path& path() const { return path_; }
    // Whether every byte went to a reader.
    bool written() const { return written_; }

    void finish() {
        if (!writer_.joinable()) return;
        if (!written_) {  // nothing read the pipe: the writer waits for a reader, taken here
            const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
            char block[1 << 16];
            while (fd >= 0 && ::read(fd, block, sizeof block) > 0) {
            }
            if (fd >= 0) ::close(fd);
        }
        writer_.join();
    }

private:
    std::filesystem::path path_;
    std::string bytes_;
    std::atomic<bool> written_{false};
    std::thread writer_;
};

}  // namespace halvane::testing
