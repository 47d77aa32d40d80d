#include "common/log.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace halvane {

namespace {

std::mutex g_mutex;
LogHandler g_handler;
std::atomic<bool> g_enabled{false};

}  // namespace

LogHandler set_log_handler(LogHandler handler) {
    std::lock_guard lock(g_mutex);
    g_enabled = static_cast<bool>(handler);
    return std::exchange(g_handler, std::move(handler));
}

void log_message(LogLevel level, std::string_view source, std::string_view text) {
    if (!g_enabled) return;
    LogHandler handler;
    {
        std::lock_guard lock(g_mutex);
        handler = g_handler;
    }
    if (handler) handler(level, source, text);
}

std::string log_line(std::string_view source, std::string_view text) {
    std::string line = "[";
    line += source;
    line += "] ";
    line += text;
    return line;
}

}  // namespace halvane
