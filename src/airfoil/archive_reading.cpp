#include "airfoil/archive_reading.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <future>
#include <limits>
#include <mutex>
#include <string_view>
#include <thread>

#include "airfoil/analysis_archive.h"
#include "common/error_message.h"
#include "common/errors.h"
#include "common/json_scan.h"
#include "common/processors.h"
#include "common/number_text.h"
#include "common/text.h"

namespace halvane::analysis_archive {

namespace {

const char* const UNREADABLE = "データ書庫として読めません: ";
const char* const NOT_OURS = "Brisane のデータ書庫ではありません。";

// The reason a parser gives, short enough for a message box: the JSON
// parser quotes the whole token it stopped in, which may be a text of many
// megabytes.
std::string short_reason(std::string_view text) {
    constexpr size_t LIMIT = 300;
    return text.size() <= LIMIT ? std::string(text) : std::string(utf8_prefix(text, LIMIT)) + "…";
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// A member name as the user may see it: control characters escaped, at most
// 200 bytes.
std::string shown_name(const std::string& name) {
    std::string out;
    for (unsigned char c : name) {
        if (out.size() >= 200) return out + "…";
        if (c < 0x20 || c == 0x7f) {
            static const char* hex = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return is_valid_utf8(out) ? out : "(読めない名前)";
}

long long to_integer(const Json& value, const char* what) {
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (value.is_number_integer()) return value.get<long long>();
    if (value.is_number_float()) {
        const double x = value.get<double>();
        if (std::isfinite(x) && std::abs(x) < 9e18) return static_cast<long long>(x);
    }
    if (value.is_string()) {
        if (auto n = parse_int(strip(value.get<std::string>()))) return *n;
    }
    throw ArchiveError(std::string(UNREADABLE) + what + " が整数ではありません");
}

bool empty_value(const Json& v) {
    return v.is_null() || (v.is_boolean() && !v.get<bool>()) || (v.is_number() && v.get<double>() == 0.0) ||
           (v.is_string() && v.get_ref<const std::string&>().empty());
}

}  // namespace

std::vector<long long> version_tuple(const Json& text) {
    if (empty_value(text)) return {};
    const std::string s = text.is_string() ? text.get<std::string>() : dump_json(text, JsonStyle::compact());
    constexpr long long LARGEST = std::numeric_limits<long long>::max();
    std::vector<long long> out;
    for (size_t i = 0; i < s.size();) {
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) {
            ++i;
            continue;
        }
        long long n = 0;
        for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
            const int digit = s[i] - '0';
            n = n > (LARGEST - digit) / 10 ? LARGEST : n * 10 + digit;
        }
        out.push_back(n);
    }
    return out;
}

long long manifest_count(const Json& value) {
    if (value.is_number_unsigned()) return static_cast<long long>(std::min<uint64_t>(value.get<uint64_t>(), COUNT_CAP));
    if (value.is_number_integer()) return std::clamp<long long>(value.get<long long>(), 0, COUNT_CAP);
    if (value.is_number_float()) {
        const double x = value.get<double>();
        if (!std::isfinite(x)) return 0;
        return static_cast<long long>(std::clamp(x, 0.0, static_cast<double>(COUNT_CAP)));
    }
    return 0;
}

Json parse_archive_json(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) throw InvalidValue("byte-order mark before the JSON text");
    if (!is_valid_utf8(text)) throw InvalidValue("not UTF-8");
    // The nesting and the memory the parsed value takes are measured before
    // the parser builds anything: a value takes 16 bytes where it stands, a
    // container 64 more of its own, an object member 48 more, a text its
    // characters past the 15 held in place. "{}," is 3 bytes of text for 80
    // in memory, so that a line of empty objects within LINE_CAP would take
    // gigabytes.
    const size_t memory_cap = std::max(JSON_MEMORY_CAP, JSON_MEMORY_PER_BYTE * text.size());
    size_t memory = 0;
    auto take = [&](size_t bytes) {
        memory += bytes;
        if (memory > memory_cap)
            throw InvalidValue("JSON value too large to hold in memory (over " + std::to_string(memory_cap >> 20) + " MiB)");
    };
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            const size_t end = json_string_end(text, i + 1);
            const size_t length = end - (i + 1);
            take(16 + (length > 15 ? length + 1 : 0));
            i = end;
        } else if (c == '[' || c == '{') {
            if (++depth > JSON_DEPTH_CAP) throw InvalidValue("JSON nested deeper than " + std::to_string(JSON_DEPTH_CAP));
            take(16 + 64);
        } else if (c == ']' || c == '}') {
            --depth;
        } else if (c == ':') {
            take(48);
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            // true, false, null, NaN, Infinity
            take(16);
            while (i + 1 < text.size() && ((text[i + 1] >= 'a' && text[i + 1] <= 'z') || (text[i + 1] >= 'A' && text[i + 1] <= 'Z')))
                ++i;
        } else if ((c >= '0' && c <= '9') || c == '-') {
            take(16);
            // An integer token beyond 64 bits would turn into a rounded real
            // (18 digits always fit).
            size_t j = i + (c == '-' ? 1 : 0);
            size_t digits = 0;
            while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j, ++digits;
            const bool integer = j >= text.size() || (text[j] != '.' && text[j] != 'e' && text[j] != 'E');
            if (integer && digits > 18 &&
                !parse_int(std::string(text.substr(i, j - i))).has_value())
                throw InvalidValue("integer beyond 64 bits: " + std::string(text.substr(i, std::min<size_t>(j - i, 40))));
            // The rest of the number (a fraction, an exponent) is the same value.
            while (j < text.size() && ((text[j] >= '0' && text[j] <= '9') || text[j] == '.' || text[j] == 'e' ||
                                       text[j] == 'E' || text[j] == '+' || text[j] == '-'))
                ++j;
            i = j > i ? j - 1 : i;
        }
    }
    return parse_json(text);
}

size_t json_memory(const Json& value) {
    const auto text_beyond_place = [](size_t length) { return length > 15 ? length + 1 : 0; };
    size_t memory = 16;
    if (value.is_object()) {
        memory += 64;
        for (const auto& [key, member] : value.items()) memory += 48 + text_beyond_place(key.size()) + json_memory(member);
    } else if (value.is_array()) {
        memory += 64;
        for (const Json& item : value) memory += json_memory(item);
    } else if (value.is_string()) {
        memory += text_beyond_place(value.get_ref<const std::string&>().size());
    }
    return memory;
}

bool Inspection::reads(const std::string& section) const {
    return std::find(readable.begin(), readable.end(), section) != readable.end();
}

Json Inspection::result() const {
    Json out = manifest;
    out["readable"] = readable;
    Json pairs = Json::array();
    for (const auto& [name, reason] : skipped) pairs.push_back(Json::array({name, reason}));
    out["skipped"] = std::move(pairs);
    out["newer"] = newer;
    return out;
}

zip_file::ZipReader open_archive(const std::filesystem::path& path) {
    try {
        return zip_file::ZipReader(path);
    } catch (const ArchiveError&) {
        throw;
    } catch (const std::exception& e) {
        throw ArchiveError(std::string(UNREADABLE) + error_message(e));
    }
}

Inspection inspect_archive(zip_file::ZipReader& archive, bool autocalc_ready) {
    Inspection out;
    try {
        out.manifest = parse_archive_json(archive.read_all(MANIFEST, MANIFEST_CAP));
    } catch (const std::exception& e) {
        throw ArchiveError(std::string(UNREADABLE) + short_reason(error_message(e)));
    }
    const Json& m = out.manifest;
    if (!m.is_object()) throw ArchiveError(std::string(UNREADABLE) + "manifest is not an object");
    if (!m.contains("format") || m["format"] != FORMAT) throw ArchiveError(NOT_OURS);
    auto get = [&](const char* key) -> const Json* {
        const auto it = m.find(key);
        return it == m.end() || it->is_null() ? nullptr : &*it;
    };
    const Json* versions = get("section_versions");
    if (versions != nullptr && !versions->is_object())
        throw ArchiveError(std::string(UNREADABLE) + "section_versions is not an object");
    const Json* format_version = get("format_version");
    std::vector<std::string> listed;
    if ((format_version ? to_integer(*format_version, "format_version") : 1) >= 2) {
        if (const Json* sections = get("sections")) {
            if (!sections->is_array()) throw ArchiveError(std::string(UNREADABLE) + "sections is not a list");
            for (const Json& s : *sections)
                listed.push_back(s.is_string() ? s.get<std::string>() : dump_json(s, JsonStyle::compact()));
        }
    } else {
        listed = {SECTION_ANALYSES};
    }
    for (const std::string& name : listed) {
        const Section* section = find_section(name);
        if (section == nullptr) {
            out.skipped.emplace_back(shown_name(name), "この版には無い種類");
            continue;
        }
        long long version = 1;
        if (versions != nullptr && versions->contains(name) && !empty_value((*versions)[name]))
            version = to_integer((*versions)[name], "section_versions");
        if (version > section->version) {
            out.skipped.emplace_back(section->label, "中身が新しい形式 (ver " + std::to_string(version) + ")");
        } else if (name == SECTION_AUTOCALC && !autocalc_ready) {
            out.skipped.emplace_back(section->label, NOT_AVAILABLE_YET);
        } else if (!out.reads(name)) {
            out.readable.push_back(name);
        }
    }
    std::vector<std::string> known = {MANIFEST};
    for (const Section& s : all_sections()) known.insert(known.end(), s.files.begin(), s.files.end());
    std::vector<std::string> foreign;
    for (const std::string& name : archive.names())
        if (std::find(known.begin(), known.end(), name) == known.end()) foreign.push_back(name);
    // A member that the manifest lists and this version reads was lost on
    // the way: importing the rest would report a partial archive as done.
    if (const Json* files = get("files"); files != nullptr && files->is_array())
        for (const Json& file : *files)
            if (file.is_string() && std::find(known.begin(), known.end(), file.get<std::string>()) != known.end() &&
                !archive.has(file.get<std::string>()))
                throw ArchiveError(std::string(UNREADABLE) + shown_name(file.get<std::string>()) + " がありません");
    std::sort(foreign.begin(), foreign.end());
    constexpr size_t SHOWN = 100;
    for (size_t i = 0; i < foreign.size() && i < SHOWN; ++i) out.skipped.emplace_back(shown_name(foreign[i]), "この版には無い入れ物");
    if (foreign.size() > SHOWN)
        out.skipped.emplace_back("ほか " + std::to_string(foreign.size() - SHOWN) + " 件", "この版には無い入れ物");
    const long long their_format = format_version ? to_integer(*format_version, "format_version") : 0;
    if (their_format > FORMAT_VERSION) {
        out.newer = true;
    } else {
        const auto theirs = version_tuple(get("app_version") ? *get("app_version") : Json());
        const auto ours = version_tuple(Json(app_version()));
        out.newer = !theirs.empty() && !ours.empty() && theirs > ours;
    }
    return out;
}

Inspection describe_archive(const std::filesystem::path& path, bool autocalc_ready) {
    try {
        zip_file::ZipReader archive = open_archive(path);
        return inspect_archive(archive, autocalc_ready);
    } catch (const ArchiveError& e) {
        throw naming_archive(e, path);
    }
}

ArchiveError naming_archive(const ArchiveError& error, const std::filesystem::path& path) {
    const std::string_view said = error.what();
    if (!said.starts_with(UNREADABLE) && said != NOT_OURS) return error;
    return ArchiveError(std::string(said) + "（ファイル: " + path.string() + "）");
}

data_archive::ArchiveDescription description_of(const Inspection& inspection) {
    data_archive::ArchiveDescription d;
    const Json& m = inspection.manifest;
    if (auto it = m.find("counts"); it != m.end() && it->is_object())
        for (const auto& [key, value] : it->items())
            if (value.is_number()) d.counts[key] = manifest_count(value);
    const auto text = [&](const char* key) {
        const auto it = m.find(key);
        return it != m.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    if (auto it = m.find("include_cp"); it != m.end()) d.include_cp = json_truthy(*it);
    d.app_version = text("app_version");
    d.created_at = text("created_at");
    d.newer = inspection.newer;
    d.skipped = inspection.skipped;
    return d;
}

// A run of a member's lines: each either a record (its text, then its
// value once parsed) or a mark that the caller's cancel test is due (a
// blank line, a block about to be inflated).
struct RecordStream::Batch {
    struct Line {
        bool record = false;
        long long number = 0;
        std::string text;
        Json value;
    };
    std::vector<Line> lines;
    std::exception_ptr error;  // the reading stopped after the lines
    bool last = false;         // nothing follows

    // Parses the records; a line that is no JSON ends the batch with its error.
    void parse(const std::string& member) {
        for (size_t k = 0; k < lines.size(); ++k) {
            Line& line = lines[k];
            if (!line.record) continue;
            try {
                line.value = parse_archive_json(line.text);
            } catch (const std::exception& e) {
                error = std::make_exception_ptr(ArchiveError(std::string(UNREADABLE) + member + " の " +
                                                             std::to_string(line.number) + " 行目: " +
                                                             short_reason(error_message(e))));
                lines.resize(k);
                last = true;
                return;
            }
            std::string().swap(line.text);
        }
    }
};

// The helper that inflates the member, cuts its lines into batches and
// starts each batch's parse, at most BATCHES_AHEAD ahead of the caller.
struct RecordStream::Reader {
    static constexpr size_t BATCH_BYTES = size_t{1} << 19;
    static constexpr size_t BATCH_LINES = 4096;
    // Record batches parsed ahead of their use.
    static constexpr size_t BATCHES_AHEAD = 8;

    std::string name;
    std::unique_ptr<zip_file::ZipReader::Member> member;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::future<std::unique_ptr<Batch>>> ready;
    bool stop = false;
    std::thread thread;

    static size_t batches_ahead() {
        return std::min<size_t>(static_cast<size_t>(max_workers()), BATCHES_AHEAD);
    }

    // Waits for room, then starts the batch's parse; false when stopped. The
    // parse's thread is started outside the lock, so that the caller's
    // next() never waits for a thread to be made; the room stays, since only
    // this thread adds batches.
    bool hand_over(std::unique_ptr<Batch> batch) {
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return stop || ready.size() < batches_ahead(); });
            if (stop) return false;
        }
        const bool records = std::any_of(batch->lines.begin(), batch->lines.end(), [](const auto& l) { return l.record; });
        std::future<std::unique_ptr<Batch>> parsed;
        std::promise<std::unique_ptr<Batch>> at_once;  // a batch with nothing to parse, or no thread to be had
        try {
            if (records) {
                parsed = std::async(std::launch::async, [b = std::move(batch), this]() mutable {
                    b->parse(name);
                    return std::move(b);
                });
            } else {
                at_once.set_value(std::move(batch));
                parsed = at_once.get_future();
            }
        } catch (...) {  // the caller gets the failure in the batch's place
            at_once = {};
            at_once.set_exception(std::current_exception());
            parsed = at_once.get_future();
        }
        {
            const std::lock_guard lock(mutex);
            ready.push_back(std::move(parsed));
        }
        changed.notify_all();
        return true;
    }

    void run() {
        auto batch = std::make_unique<Batch>();
        size_t bytes = 0;     // of the batch's records
        size_t inflated = 0;  // since the batch began: a long line still reaches the caller's cancel test
        long long number = 0;
        auto add = [&](std::string_view text) {
            ++number;
            size_t a = 0, b = text.size();
            while (a < b && blank(text[a])) ++a;
            while (b > a && blank(text[b - 1])) --b;
            Batch::Line& line = batch->lines.emplace_back();
            line.number = number;
            if (a == b) return;
            line.record = true;
            line.text.assign(text.substr(a, b - a));
            bytes += b - a;
        };
        try {
            std::vector<char> block(size_t{1} << 16);
            std::string buffer;
            size_t start = 0;
            // The buffer before this holds no newline at or after start: a
            // long line is searched once, not again from its start after
            // every block (200 MiB took 13 s).
            size_t scanned = 0;
            bool end = false;
            while (true) {
                const size_t newline = buffer.find('\n', std::max(start, scanned));
                if (newline == std::string::npos) {
                    scanned = buffer.size();
                    if (buffer.size() - start > LINE_CAP)
                        throw ArchiveError(std::string(UNREADABLE) + name + " の行が長すぎます");
                    if (end) {
                        if (start < buffer.size()) add(std::string_view(buffer).substr(start));
                        break;
                    }
                    batch->lines.emplace_back();  // the cancel test before the block
                    buffer.erase(0, start);
                    scanned -= start;
                    start = 0;
                    size_t got = 0;
                    try {
                        got = member->read(block.data(), block.size());
                    } catch (const std::exception& e) {
                        throw ArchiveError(std::string(UNREADABLE) + error_message(e));
                    }
                    if (got == 0) {
                        end = true;
                        member.reset();
                    } else {
                        buffer.append(block.data(), got);
                        inflated += got;
                    }
                } else {
                    add(std::string_view(buffer).substr(start, newline - start));
                    start = newline + 1;
                }
                if (bytes >= BATCH_BYTES || inflated >= BATCH_BYTES || batch->lines.size() >= BATCH_LINES) {
                    if (!hand_over(std::exchange(batch, std::make_unique<Batch>()))) return;
                    bytes = inflated = 0;
                }
            }
        } catch (...) {
            batch->error = std::current_exception();
        }
        batch->last = true;
        hand_over(std::move(batch));
    }
};

RecordStream::RecordStream(zip_file::ZipReader& archive, const std::string& name, std::function<void()> check)
    : check_(std::move(check)) {
    if (!archive.has(name)) return;
    auto reader = std::make_unique<Reader>();
    reader->name = name;
    try {
        reader->member = std::make_unique<zip_file::ZipReader::Member>(archive, name);
    } catch (const std::exception& e) {
        throw ArchiveError(std::string(UNREADABLE) + error_message(e));
    }
    reader_ = std::move(reader);
    reader_->thread = std::thread([r = reader_.get()] { r->run(); });
}

RecordStream::~RecordStream() {
    if (!reader_) return;
    {
        std::lock_guard lock(reader_->mutex);
        reader_->stop = true;
        reader_->changed.notify_all();
    }
    if (reader_->thread.joinable()) reader_->thread.join();
    // The batches still being parsed end as their futures go.
}

bool RecordStream::next(Json& record) {
    while (true) {
        if (!batch_ || at_ == batch_->lines.size()) {
            if (batch_ && batch_->error) std::rethrow_exception(batch_->error);
            if (!reader_ || (batch_ && batch_->last)) {
                if (reader_ && reader_->thread.joinable()) reader_->thread.join();  // it has handed over its last
                return false;
            }
            std::future<std::unique_ptr<Batch>> parsed;
            {
                std::unique_lock lock(reader_->mutex);
                reader_->changed.wait(lock, [&] { return !reader_->ready.empty(); });
                parsed = std::move(reader_->ready.front());
                reader_->ready.pop_front();
                reader_->changed.notify_all();
            }
            batch_ = parsed.get();
            at_ = 0;
            continue;
        }
        Batch::Line& line = batch_->lines[at_++];
        if (check_) check_();
        if (line.record) {
            record = std::move(line.value);
            return true;
        }
    }
}

}  // namespace halvane::analysis_archive
