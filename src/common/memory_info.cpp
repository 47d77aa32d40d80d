#include "common/memory_info.h"

#include <sys/resource.h>
#include <sys/sysinfo.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "common/number_text.h"
#include "common/text.h"

namespace halvane {

std::optional<std::uint64_t> parse_mem_available(const std::string& meminfo_text) {
    for (const std::string& line : split_lines(meminfo_text)) {
        const std::string key = "MemAvailable:";
        if (line.compare(0, key.size(), key) != 0) continue;
        const std::vector<std::string> words = split_whitespace(line.substr(key.size()));
        if (words.empty()) return std::nullopt;
        const std::optional<long long> value = parse_int(words[0]);
        if (!value || *value < 0) return std::nullopt;
        std::uint64_t factor = 1;
        if (words.size() > 1) {
            const std::string unit = to_lower_ascii(words[1]);
            if (unit == "kb") {
                factor = 1024;
            } else if (unit == "mb") {
                factor = 1024 * 1024;
            } else if (unit == "gb") {
                factor = 1024ull * 1024 * 1024;
            } else if (unit != "b") {
                return std::nullopt;
            }
        }
        return static_cast<std::uint64_t>(*value) * factor;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> available_memory_bytes() {
    std::ifstream in("/proc/meminfo");
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return parse_mem_available(text.str());
}

std::optional<std::uint64_t> physical_memory_bytes() {
    struct sysinfo info {};
    if (sysinfo(&info) != 0 || info.totalram == 0) return std::nullopt;
    return static_cast<std::uint64_t>(info.totalram) * std::max<std::uint64_t>(1, info.mem_unit);
}

std::uint64_t peak_memory_bytes() {
    struct rusage usage {};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
    // ru_maxrss is in kilobytes on Linux.
    return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024u;
}

}  // namespace halvane
