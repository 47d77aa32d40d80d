// Collects what the model code logs (common/log.h) while the capture lives.
#pragma once

#include <mutex>
#include <string>
#include <utility>

#include "common/log.h"

namespace halvane::testing {

class LogCapture {
public:
    LogCapture() {
        previous_ = set_log_handler([this](LogLevel, std::string_view source, std::string_view text) {
            std::lock_guard lock(mutex_);
            text_ += log_line(source, text) + "\n";
        });
    }
    ~LogCapture() { set_log_handler(std::move(previous_)); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The messages since the last take, one "[source] text" line each.
    std::string take() {
        std::lock_guard lock(mutex_);
        return std::exchange(text_, std::string());
    }

private:
    LogHandler previous_;
    std::mutex mutex_;
    std::string text_;
};

}  // namespace halvane::testing
