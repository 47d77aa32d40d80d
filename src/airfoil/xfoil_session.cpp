#include "airfoil/xfoil_session.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "airfoil/xfoil_display.h"
#include "common/child_process.h"
#include "common/data_location.h"
#include "common/number_text.h"
#include "common/text.h"

namespace halvane::xfoil {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How often a waiting read looks at the abort flag.
constexpr milliseconds POLL_INTERVAL{20};
constexpr int START_TIMEOUT_MS = 10000;
constexpr int CLOSE_WAIT_MS = 3000;
constexpr size_t LOG_LIMIT = 40000;
constexpr size_t LOG_TRIM = 20000;
// XFOIL prints at most a few tens of KiB between two reports of its
// iterations (one line for each boundary-layer station that fails), however
// many iterations a point is given; output beyond this with neither a prompt
// nor an iteration report comes from a program that is no XFOIL, and only its
// tail goes to the log.
constexpr size_t MAX_ANSWER_BYTES = size_t{16} << 20;
constexpr size_t ANSWER_TAIL_BYTES = size_t{64} << 10;
// What a run keeps of its log (detail::record_log).
constexpr size_t RECORD_CHUNK_HEAD = size_t{4} << 10;
constexpr size_t RECORD_CHUNK_TAIL = size_t{8} << 10;
constexpr size_t RECORD_LIMIT = size_t{1} << 20;

const std::pair<const char*, const char*> MENU_BY_PREFIX[] = {
    {"XFOIL", MENU_TOP},        {"..VPAR", MENU_VPAR},       {"..CAMB", MENU_CAMB},
    {".OPER", MENU_OPER},       {".GDES", MENU_GDES},        {".MDES", MENU_MDES},
    {".QDES", MENU_QDES},       {"Change what ?", MENU_PPAR}, {"Option, Value", MENU_PLOP},
};

std::optional<std::string> enter_command(const std::string& menu) {
    for (const char* m : {MENU_OPER, MENU_GDES, MENU_MDES, MENU_QDES, MENU_PPAR, MENU_PLOP}) {
        if (menu == m) return std::string(m);
    }
    return std::nullopt;
}

bool is_ws_byte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool starts_with(const std::string& s, std::string_view prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

bool contains(const std::string& s, std::string_view what) { return s.find(what) != std::string::npos; }

// UTF-8 text as Latin-1 bytes; characters beyond Latin-1 become "?".
std::string utf8_to_latin1(std::string_view text) {
    std::string out;
    for (char32_t c : utf8_decode(text)) out.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
    return out;
}

// The output read so far ends in a prompt: " c>", " r>", " i>", " s>" after
// a whitespace byte, or "y/n>". Called when the last byte is ">".
bool prompt_tail(const std::string& buf) {
    const size_t n = buf.size();
    if (n < 3) return false;
    if (n >= 4 && buf.compare(n - 4, 4, "y/n>") == 0) return true;
    const char kind = buf[n - 2];
    return (kind == 'c' || kind == 'r' || kind == 'i' || kind == 's') && is_ws_byte(buf[n - 3]);
}

// Label and kind of the final prompt of `text`: the text of the prompt's own
// line before the whitespace that precedes the kind. Nothing when the kind is
// not preceded by whitespace.
std::optional<std::pair<std::string, std::string>> parse_prompt(const std::string& text) {
    size_t end = text.size();
    while (end > 0 && is_ws_byte(text[end - 1])) --end;
    if (end == 0 || text[end - 1] != '>') return std::nullopt;
    const size_t gt = end - 1;
    size_t kind_start;
    std::string kind;
    if (gt >= 3 && text.compare(gt - 3, 3, "y/n") == 0) {
        kind_start = gt - 3;
        kind = "y/n";
    } else if (gt >= 1 && std::string_view("cris").find(text[gt - 1]) != std::string_view::npos) {
        kind_start = gt - 1;
        kind = std::string(1, text[gt - 1]);
    } else {
        return std::nullopt;
    }
    size_t ws_start = kind_start;
    while (ws_start > 0 && is_ws_byte(text[ws_start - 1])) --ws_start;
    if (ws_start == kind_start) return std::nullopt;
    size_t line_start = ws_start;
    while (line_start > 0 && text[line_start - 1] != '\n' && text[line_start - 1] != '\r') --line_start;
    return std::make_pair(strip(text.substr(line_start, ws_start - line_start)), kind);
}

// Python-style quoted literal: in single quotes, backslashes doubled.
std::string quoted_literal(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\\') out += "\\\\";
        else out.push_back(c);
    }
    return out + "'";
}

std::string last_chars(const std::string& utf8, size_t count) {
    const std::u32string text = utf8_decode(utf8);
    if (text.size() <= count) return utf8;
    return utf8_encode(std::u32string_view(text).substr(text.size() - count));
}

// A line of XFOIL's iteration report whose drag is not a number ("CD =
// Infinity", "CD = NaN", gfortran's texts). Such a point never recovers. A
// drag that only overflows its printed field ("CD =*********", 1000 and
// more) is a finite iterate: XFOIL goes on and may still converge (ht14 at
// Re 1e5 and 10 degrees does, to CD 0.119), so it ends nothing; a point that
// stays diverged ends with XFOIL's iteration limit or the quiet time-out.
bool nonfinite_drag(std::string_view line) {
    const size_t at = line.find("CD =");
    if (at == std::string_view::npos) return false;
    const std::string_view rest = line.substr(at + 4);
    const size_t value = rest.find_first_not_of(" +-");
    if (value == std::string_view::npos) return false;
    const std::string_view word = rest.substr(value, 3);
    return word == "Inf" || word == "NaN";
}

// SIGKILL to the process group `group` (the child's own); no effect for 0.
void kill_group(long group) {
    if (group > 0) ::kill(-static_cast<pid_t>(group), SIGKILL);
}

}  // namespace

// ------------------------------------------------------------- life cycle

XfoilSession::XfoilSession(const std::string& exe_path, const std::optional<std::string>& workdir, EchoFn echo,
                           SessionOptions options)
    : echo_(std::move(echo)), options_(options) {
    std::error_code ec;
    if (exe_path.empty() || !std::filesystem::is_regular_file(exe_path, ec)) {
        throw XfoilError("xfoil.exe が見つかりません: " + quoted_literal(exe_path));
    }
    exe_path_ = std::filesystem::absolute(exe_path).lexically_normal().string();
    if (workdir && !workdir->empty()) {
        workdir_ = *workdir;
        std::filesystem::create_directories(workdir_);
    } else {
        workdir_ = make_temp_folder(SESSION_FOLDER_PREFIX);
    }
}

XfoilSession::~XfoilSession() { dispose(); }

bool XfoilSession::alive() {
    if (!proc_) return false;
    if (proc_->state() == QProcess::NotRunning) return false;
    proc_->waitForFinished(0);  // notices an exit that happened meanwhile
    return proc_->state() != QProcess::NotRunning;
}

std::string XfoilSession::menu() const {
    for (const auto& [prefix, menu] : MENU_BY_PREFIX) {
        if (starts_with(prompt_label_, prefix)) return menu;
    }
    return MENU_UNKNOWN;
}

std::string XfoilSession::start() {
    if (alive()) return "";
    // A session aborted before its child started does not start one.
    if (stopping()) throw XfoilError("中断されました");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("GFORTRAN_UNBUFFERED_ALL", "y");
    if (options_.private_display) {
        env.insert("DISPLAY", QString::fromStdString(private_display()));
    } else {
        env.remove("DISPLAY");
    }
    auto proc = std::make_unique<QProcess>();
    proc->setProgram(QString::fromStdString(exe_path_));
    proc->setArguments({});
    proc->setWorkingDirectory(QString::fromStdString(workdir_));
    proc->setProcessEnvironment(env);
    proc->setProcessChannelMode(QProcess::MergedChannels);
    // Its own process group, so that ending the child also ends what it
    // started: a configured wrapper script runs the real program as its child.
    proc->setChildProcessModifier([end_with_us = end_with_parent()] {
        ::setpgid(0, 0);
        end_with_us();
    });
    proc->start(QIODevice::ReadWrite);
    if (!proc->waitForStarted(START_TIMEOUT_MS)) {
        throw XfoilError("xfoil.exe を起動できません: " + proc->errorString().toStdString());
    }
    proc_ = std::move(proc);
    child_pid_ = static_cast<long>(proc_->processId());
    // XFOIL's graphics stay on: this build stops on a floating-point trap at
    // the first operating point when they are switched off ("PLOP", "G F").
    return read_until_prompt();
}

void XfoilSession::abort() { aborted_ = true; }

bool XfoilSession::stopping() {
    if (!aborted_ && options_.stop_test && options_.stop_test()) aborted_ = true;
    return aborted_;
}

void XfoilSession::end_child() {
    if (!proc_) return;
    kill_group(child_pid_);
    if (proc_->state() != QProcess::NotRunning) {
        proc_->kill();
        proc_->waitForFinished(CLOSE_WAIT_MS);
    }
    proc_.reset();
    child_pid_ = 0;
}

void XfoilSession::close() {
    std::unique_ptr<QProcess> proc = std::move(proc_);
    const long group = child_pid_.exchange(0);
    if (!proc) return;
    if (proc->state() != QProcess::NotRunning) {
        proc->write("\n\n\nQUIT\n");
        proc->waitForBytesWritten(CLOSE_WAIT_MS);
        if (!proc->waitForFinished(CLOSE_WAIT_MS)) {
            kill_group(group);
            proc->kill();
            proc->waitForFinished(CLOSE_WAIT_MS);
        }
    }
    // Whatever the child left running in its group (the group's number is
    // not given to another process while a member lives).
    kill_group(group);
    proc->closeWriteChannel();
    proc->close();
}

void XfoilSession::dispose() {
    try {
        close();
    } catch (...) {
    }
    std::error_code ec;
    if (!workdir_.empty()) std::filesystem::remove_all(workdir_, ec);
}

// ------------------------------------------------------------ conversation

void XfoilSession::log_text(const std::string& text) {
    if (text.empty()) return;
    log_chunks_.push_back(text);
    if (log_chunks_.size() > LOG_LIMIT) {
        log_chunks_.erase(log_chunks_.begin(), log_chunks_.begin() + static_cast<std::ptrdiff_t>(LOG_TRIM));
    }
    if (echo_) echo_(text);
}

std::string XfoilSession::log() const {
    std::string out;
    for (const auto& chunk : log_chunks_) out += chunk;
    return out;
}

std::string XfoilSession::record_log() const { return detail::record_log(log_chunks_); }

namespace detail {

namespace {

// The first position at or after `at` that does not split a UTF-8 character.
size_t character_start(const std::string& text, size_t at) {
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    return at;
}

// "…途中の 12 行 (3456 バイト) を省略しました…" and a line break.
std::string cut_note(size_t lines, size_t bytes) {
    return "…途中の " + std::to_string(lines) + " 行 (" + std::to_string(bytes) + " バイト) を省略しました…\n";
}

std::string condensed_chunk(const std::string& chunk) {
    if (chunk.size() <= RECORD_CHUNK_HEAD + RECORD_CHUNK_TAIL) return chunk;
    // The head ends after the last line break within its share, the tail
    // starts after the first line break within its share.
    const size_t head_break = chunk.rfind('\n', RECORD_CHUNK_HEAD - 1);
    const size_t head_end = head_break != std::string::npos ? head_break + 1
                                                            : character_start(chunk, RECORD_CHUNK_HEAD);
    const size_t tail_from = chunk.size() - RECORD_CHUNK_TAIL;
    const size_t tail_break = chunk.find('\n', tail_from);
    const size_t tail_start =
        tail_break != std::string::npos && tail_break + 1 < chunk.size() ? tail_break + 1
                                                                        : character_start(chunk, tail_from);
    if (tail_start <= head_end) return chunk;
    const auto cut_begin = chunk.begin() + static_cast<std::ptrdiff_t>(head_end);
    const auto cut_end = chunk.begin() + static_cast<std::ptrdiff_t>(tail_start);
    const size_t lines = static_cast<size_t>(std::count(cut_begin, cut_end, '\n'));
    std::string out = chunk.substr(0, head_end);
    if (!out.empty() && out.back() != '\n') out += '\n';
    out += cut_note(lines, tail_start - head_end);
    out.append(cut_end, chunk.end());
    return out;
}

}  // namespace

std::string record_log(const std::vector<std::string>& chunks) {
    std::vector<std::string> kept;
    kept.reserve(chunks.size());
    size_t total = 0;
    for (const auto& chunk : chunks) {
        kept.push_back(condensed_chunk(chunk));
        total += kept.back().size();
    }
    size_t front = kept.size();  // chunks [0, front) and [back, size) are kept
    size_t back = kept.size();
    if (total > RECORD_LIMIT) {
        front = 0;
        size_t front_bytes = 0;
        while (front < kept.size() && front_bytes + kept[front].size() <= RECORD_LIMIT / 4)
            front_bytes += kept[front++].size();
        size_t back_bytes = 0;
        while (back > front && front_bytes + back_bytes + kept[back - 1].size() + 128 <= RECORD_LIMIT)
            back_bytes += kept[--back].size();
    }
    std::string out;
    for (size_t i = 0; i < front; ++i) out += kept[i];
    if (front < back) {
        size_t lines = 0;
        size_t bytes = 0;
        for (size_t i = front; i < back; ++i) {
            lines += static_cast<size_t>(std::count(chunks[i].begin(), chunks[i].end(), '\n'));
            bytes += chunks[i].size();
        }
        if (!out.empty() && out.back() != '\n') out += '\n';
        out += cut_note(lines, bytes);
    }
    for (size_t i = back; i < kept.size(); ++i) out += kept[i];
    return out;
}

}  // namespace detail

// A prompt is final only when XFOIL has nothing more to say after it: text
// that XFOIL merely echoes (an airfoil name holding " c>") is followed at
// once by more output on the same line.
bool XfoilSession::prompt_stands() {
    if (proc_->bytesAvailable() == 0) proc_->waitForReadyRead(0);
    const QByteArray ahead = proc_->peek(proc_->bytesAvailable());
    for (char c : ahead) {
        if (!is_ws_byte(c)) return false;
        if (c == '\n' || c == '\r') break;
    }
    return true;
}

std::string XfoilSession::read_until_prompt() {
    if (!proc_) throw XfoilError("XFOIL プロセスが起動していません");
    std::string buf;
    const auto deadline = Clock::now() + options_.read_timeout;
    auto quiet_deadline = Clock::now() + options_.quiet_timeout;
    size_t line_start = 0;
    size_t since_report = 0;  // where the output after XFOIL's last iteration report starts
    for (;;) {
        if (stopping()) {
            end_child();
            log_text(latin1_to_utf8(buf));
            throw XfoilError("中断されました");
        }
        char c = 0;
        bool got = false;
        while (proc_->getChar(&c)) {
            got = true;
            buf.push_back(c);
            if (c == '\n') {
                if (nonfinite_drag(std::string_view(buf).substr(line_start))) {
                    end_child();
                    log_text(latin1_to_utf8(buf));
                    throw XfoilStalled("XFOIL の解が発散しました (抗力が有限の値になりません)");
                }
                if (std::string_view(buf).substr(line_start).find("rms:") != std::string_view::npos)
                    since_report = buf.size();
                line_start = buf.size();
            }
            if (buf.size() - since_report > MAX_ANSWER_BYTES) {
                end_child();
                log_text(latin1_to_utf8(buf.substr(buf.size() - ANSWER_TAIL_BYTES)));
                throw XfoilError("XFOIL の出力が多すぎます (プロンプトのないまま 16 MiB を超えました)");
            }
            if (c == '>' && prompt_tail(buf) && prompt_stands()) {
                const std::string text = latin1_to_utf8(buf);
                log_text(text);
                if (auto prompt = parse_prompt(text)) {
                    prompt_label_ = prompt->first;
                    prompt_kind_ = prompt->second;
                }
                last_output_ = text;
                return text;
            }
        }
        if (proc_->state() == QProcess::NotRunning && proc_->bytesAvailable() == 0) {
            const std::string text = latin1_to_utf8(buf);
            log_text(text);
            kill_group(child_pid_);
            proc_.reset();
            child_pid_ = 0;
            if (aborted_) throw XfoilError("中断されました");
            throw XfoilDied("XFOIL プロセスが予期せず終了しました。\n" + last_chars(text, 1200));
        }
        const auto now = Clock::now();
        if (got) quiet_deadline = now + options_.quiet_timeout;
        if (now >= deadline) {
            end_child();
            log_text(latin1_to_utf8(buf));
            const auto seconds = std::chrono::duration_cast<std::chrono::duration<double>>(options_.read_timeout);
            throw XfoilTimeout("XFOIL が " + format_g(seconds.count()) + " 秒以内に応答しませんでした");
        }
        if (now >= quiet_deadline) {
            end_child();
            log_text(latin1_to_utf8(buf));
            throw XfoilStalled("XFOIL が何も出力しなくなり、計算が進みませんでした");
        }
        const auto wait = std::min<milliseconds>(
            POLL_INTERVAL, std::chrono::ceil<milliseconds>(std::min(deadline, quiet_deadline) - now));
        proc_->waitForReadyRead(static_cast<int>(wait.count()));
    }
}

void XfoilSession::write_line(const std::string& line) {
    // A child that exited while it waited for this line (it closed its
    // input with it) is left to the read, which reports its death with what
    // it printed last; a write refused by a child that still runs is a
    // failure of its own.
    const auto refused = [this] {
        if (proc_->state() != QProcess::NotRunning) proc_->waitForFinished(CLOSE_WAIT_MS);
        if (aborted_ || proc_->state() == QProcess::NotRunning) return;
        throw XfoilError("XFOIL への書き込みに失敗しました: " + proc_->errorString().toStdString());
    };
    const std::string bytes = utf8_to_latin1(line) + "\n";
    if (proc_->write(bytes.data(), static_cast<qint64>(bytes.size())) < 0) return refused();
    const auto deadline = Clock::now() + options_.read_timeout;
    while (proc_->bytesToWrite() > 0) {
        if (stopping() || proc_->state() == QProcess::NotRunning) return;  // the read reports it
        if (Clock::now() >= deadline) {
            end_child();
            throw XfoilTimeout("XFOIL への書き込みが終わりませんでした");
        }
        if (!proc_->waitForBytesWritten(static_cast<int>(POLL_INTERVAL.count())) &&
            proc_->error() == QProcess::WriteError) {
            return refused();
        }
    }
}

std::string XfoilSession::cmd(const std::string& line) {
    if (!proc_) throw XfoilError("XFOIL プロセスが起動していません");
    log_text(line + "\n");
    write_line(line);
    return read_until_prompt();
}

std::string XfoilSession::cmds(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) out += cmd(line);
    return out;
}

void XfoilSession::to_top(int limit) {
    for (int i = 0; i < limit; ++i) {
        if (menu() == MENU_TOP && !awaiting_value()) return;
        cmd("");
    }
    if (menu() == MENU_TOP) return;
    throw XfoilError("トップレベルに戻れません (prompt=" + quoted_literal(prompt_label_) + ")");
}

void XfoilSession::enter(const std::string& target) {
    if (target == MENU_TOP) {
        to_top();
        return;
    }
    if (menu() == target && !awaiting_value()) return;
    if (target == MENU_VPAR) {
        enter(MENU_OPER);
        cmd("VPAR");
    } else if (target == MENU_CAMB) {
        enter(MENU_GDES);
        cmd("CAMB");
    } else {
        to_top();
        const auto command = enter_command(target);
        if (!command) throw std::out_of_range(target);
        cmd(*command);
    }
    if (menu() != target) {
        std::string lines;
        for (const auto& line : split_lines(last_output_)) {
            if (strip(line).empty()) continue;
            if (!lines.empty()) lines += "\n";
            lines += line;
        }
        throw XfoilError(target + " メニューに入れませんでした。先に翼型を読み込んでください。\n" +
                         last_chars(lines, 300));
    }
}

std::string XfoilSession::run_in(const std::string& menu_name, const std::vector<std::string>& lines) {
    enter(menu_name);
    return cmds(lines);
}

std::string XfoilSession::path(const std::string& name) const {
    return (std::filesystem::path(workdir_) / name).string();
}

std::string XfoilSession::temp_name(const std::string& prefix, const std::string& ext) {
    ++counter_;
    return prefix + cformat("%04d", counter_) + "." + ext;
}

std::string XfoilSession::fresh(const std::string& name) {
    const std::string p = path(name);
    if (std::filesystem::exists(p)) std::filesystem::remove(p);
    return p;
}

// -------------------------------------------------------------- commands

namespace {

std::optional<int> buffer_point_count(const std::string& answer) {
    const std::string_view key = "Buffer airfoil set using";
    size_t at = answer.find(key);
    while (at != std::string::npos) {
        size_t i = at + key.size();
        while (i < answer.size() && is_ws_byte(answer[i])) ++i;
        const size_t d0 = i;
        while (i < answer.size() && answer[i] >= '0' && answer[i] <= '9') ++i;
        const size_t d1 = i;
        while (i < answer.size() && is_ws_byte(answer[i])) ++i;
        if (d1 > d0 && answer.compare(i, 6, "points") == 0) return std::stoi(answer.substr(d0, d1 - d0));
        at = answer.find(key, at + 1);
    }
    return std::nullopt;
}

std::string grouped_thousands(double value) {
    const double r = round_half_even(value);
    std::string digits = cformat("%.0f", std::fabs(r));
    std::string out;
    const size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return (r < 0 ? "-" : "") + out;
}

}  // namespace

std::string XfoilState::summary() const {
    std::string flow = viscous ? "Re=" + grouped_thousands(reynolds) : "非粘性";
    if (mach > 0) flow += "  M=" + format_g(mach);
    if (viscous) {
        flow += "  Ncrit=" + format_g(ncrit);
        if (xtr_top < 1.0 || xtr_bot < 1.0) flow += "  xtr=" + format_g(xtr_top) + "/" + format_g(xtr_bot);
    }
    return (name.empty() ? std::string("(翼型なし)") : name) + "   " + flow + "   パネル " + std::to_string(n_current);
}

XfoilState XfoilSession::read_state() {
    XfoilState st;
    to_top();
    const std::string file = fresh("state.def");
    const std::string answer = cmd("WDEF state.def");
    std::vector<std::string> lines;
    if (std::ifstream in{file, std::ios::binary}) {
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (auto& line : split_lines(latin1_to_utf8(bytes))) {
            if (contains(line, "|")) lines.push_back(std::move(line));
        }
    }
    auto whole = [](double v) { return static_cast<int>(trunc_to_int(v)); };
    for (const auto& line : lines) {
        const size_t bar = line.find('|');
        const auto n = scan_numbers(line.substr(0, bar));
        const std::string label = strip(line.substr(bar + 1));
        if (starts_with(label, "Npan")) {
            if (n.size() >= 1) st.npan = whole(n[0]);
            if (n.size() >= 4) st.cvpar = n[1], st.cterat = n[2], st.ctrrat = n[3];
        } else if (starts_with(label, "XrefS1")) {
            if (n.size() >= 4) st.xsref1 = n[0], st.xsref2 = n[1], st.xpref1 = n[2], st.xpref2 = n[3];
        } else if (starts_with(label, "MAtype")) {
            if (n.size() >= 1) st.matyp = whole(n[0]);
            if (n.size() >= 3) st.mach = n[1], st.vaccel = n[2];
        } else if (starts_with(label, "REtype")) {
            if (n.size() >= 1) st.retyp = whole(n[0]);
            if (n.size() >= 2) st.reynolds = n[1] * 1000000.0;
            if (n.size() >= 3) st.ncrit = n[2];
        } else if (starts_with(label, "XtripT")) {
            if (n.size() >= 2) st.xtr_top = n[0], st.xtr_bot = n[1];
        }
    }
    try {
        enter(MENU_OPER);
        st.viscous = viscous();
    } catch (const XfoilError&) {
    }
    to_top();
    if (auto count = buffer_point_count(answer)) st.n_buffer = *count;
    return st;
}

std::pair<std::string, std::optional<Eigen::MatrixX2d>> XfoilSession::read_geometry() {
    to_top();
    const std::string file = fresh("geom.dat");
    const std::string answer = cmd("SAVE geom.dat");
    std::error_code ec;
    if (contains(answer, "not saved") || !std::filesystem::exists(file, ec)) return {"", std::nullopt};
    try {
        auto [name, coords] = parse_airfoil_dat(file);
        nodes_ = coords;
        return {name, std::move(coords)};
    } catch (const Error&) {
        return {"", std::nullopt};
    }
}

XfoilState XfoilSession::read_status() {
    XfoilState st = read_state();
    auto [name, coords] = read_geometry();
    st.name = name;
    st.n_current = coords ? static_cast<int>(coords->rows()) : 0;
    return st;
}

std::string XfoilSession::load_naca(const std::string& digits) {
    std::string d;
    for (char c : digits) {
        if (c >= '0' && c <= '9') d.push_back(c);
    }
    if (d.size() < 4 || d.size() > 5) {
        throw XfoilError("NACA 番号は 4 桁か 5 桁で指定してください: '" + d + "'");
    }
    to_top();
    const std::string answer = cmd("NACA " + d);
    if (contains(answer, "not implemented")) throw XfoilError("XFOIL がこの NACA 番号を扱えません: " + d);
    nodes_.reset();
    airfoil_steps_ = {{"NACA " + d}};
    return answer;
}

std::string XfoilSession::load_file(const std::string& dat_path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(dat_path, ec)) throw XfoilError("座標ファイルが見つかりません: " + dat_path);
    auto [name, coords] = parse_airfoil_dat(dat_path);
    write_airfoil_dat(path("input.dat"), name, coords);
    to_top();
    const std::string answer = cmd("LOAD input.dat");
    // A refused load names points too ("Buffer array size exceeded / Maximum
    // number of points: 1480 / *** LOAD NOT COMPLETED ***") and keeps no
    // airfoil; only a load that read the file counts them.
    if (!contains(answer, "Number of input coordinate points") || contains(answer, "NOT COMPLETED")) {
        throw XfoilError("XFOIL が座標ファイルを読み込めませんでした。\n" + last_chars(answer, 600));
    }
    nodes_.reset();
    airfoil_steps_ = {{"LOAD input.dat"}};
    return answer;
}

std::string XfoilSession::repanel(const PanelSettings& s) {
    to_top();
    std::vector<std::string> lines = {"PPAR"};
    if (s.npan) lines.push_back("N " + std::to_string(*s.npan));
    if (s.cvpar) lines.push_back("P " + format_fixed(*s.cvpar, 4));
    if (s.cterat) lines.push_back("T " + format_fixed(*s.cterat, 4));
    if (s.ctrrat) lines.push_back("R " + format_fixed(*s.ctrrat, 4));
    if (s.xtop) lines.push_back("XT " + format_fixed(s.xtop->first, 4) + " " + format_fixed(s.xtop->second, 4));
    if (s.xbot) lines.push_back("XB " + format_fixed(s.xbot->first, 4) + " " + format_fixed(s.xbot->second, 4));
    lines.emplace_back("");
    const std::string answer = cmds(lines);
    to_top();
    nodes_.reset();
    // XFOIL caps a larger count at its array size and says so: the run would
    // be filed with a panel count it never used.
    if (contains(answer, "reduced to array limit")) {
        throw XfoilError("パネル数が XFOIL の上限を超えています。\n" + last_chars(answer, 300));
    }
    airfoil_steps_.push_back(std::move(lines));
    return answer;
}

void XfoilSession::restart() {
    end_child();
    start();
    for (const auto& step : airfoil_steps_) {
        to_top();
        cmds(step);
    }
    to_top();
    nodes_.reset();
}

bool XfoilSession::viscous() const { return starts_with(prompt_label_, ".OPERv"); }

bool XfoilSession::accumulating() const {
    return starts_with(prompt_label_, ".OPER") && !prompt_label_.empty() && prompt_label_.back() == 'a';
}

std::string XfoilSession::setup_flow(bool want_viscous, double reynolds, double mach, double ncrit, double xtr_top,
                                     double xtr_bot, int iter_limit, int flow_type, std::optional<double> vaccel) {
    enter(MENU_OPER);
    std::string out;
    if (accumulating()) out += cmd("PACC");
    const bool now_viscous = viscous();
    if (want_viscous && now_viscous) out += cmd("RE " + format_fixed(reynolds, 1));
    if (want_viscous && !now_viscous) out += cmd("VISC " + format_fixed(reynolds, 1));
    if (!want_viscous && now_viscous) out += cmd("VISC");
    out += cmd("MACH " + format_fixed(mach, 5));
    out += cmd("TYPE " + std::to_string(flow_type));
    out += cmd("ITER " + std::to_string(iter_limit));
    out += cmd("VPAR");
    out += cmd("N " + format_fixed(ncrit, 4));
    out += cmd("XTR " + format_fixed(xtr_top, 4) + " " + format_fixed(xtr_bot, 4));
    if (vaccel) out += cmd("VACC " + format_fixed(*vaccel, 5));
    out += cmd("");
    return out;
}

std::string XfoilSession::polar_begin(const std::string& filename) {
    enter(MENU_OPER);
    if (accumulating()) cmd("PACC");
    fresh(filename);
    return cmds({"PACC", filename, ""});
}

std::string XfoilSession::polar_end() {
    enter(MENU_OPER);
    if (accumulating()) return cmd("PACC");
    return "";
}

namespace detail {

std::string oper_command(const std::string& mode) {
    if (mode == "alpha") return "ALFA";
    if (mode == "cl") return "CL";
    if (mode == "cli") return "CLI";
    throw std::out_of_range(mode);
}

}  // namespace detail

std::pair<bool, std::string> XfoilSession::solve_point(const std::string& mode, double value, int retries) {
    enter(MENU_OPER);
    const std::string command = detail::oper_command(mode);
    const std::string_view phrase = "Point added to stored polar";
    std::string answer = cmd(command + " " + format_fixed(value, 5));
    bool added = contains(answer, phrase);
    for (int i = 0; i < retries && !added; ++i) {
        answer += cmd("!");
        added = contains(answer, phrase);
    }
    return {added, answer};
}

void XfoilSession::restart_boundary_layer() {
    enter(MENU_OPER);
    // Before any viscous point the flag is already "initialise"; the toggle
    // then claims an initialised layer that does not exist, and XFOIL would
    // stop on a floating-point trap at the next point.
    if (contains(cmd("INIT"), "assumed to be initialized")) cmd("INIT");
}

std::optional<Table> XfoilSession::dump_cp() {
    const std::string name = temp_name("cp", "txt");
    run_in(MENU_OPER, {"CPWR " + name});
    std::optional<Table> cp = parse_cp_file(path(name));
    // This build writes only x and Cp (the file reads with y as NaN): y comes
    // from the panel nodes, which must be the same points in the same order.
    // The file always runs anticlockwise, while SAVE gives a clockwise
    // outline back clockwise: such nodes are turned first (a symmetric
    // section's x would match either way, with its surfaces swapped).
    if (!cp || !cp->col(1).hasNaN()) return cp;
    auto anticlockwise = [](const std::optional<Eigen::MatrixX2d>& nodes) -> std::optional<Eigen::MatrixX2d> {
        if (!nodes) return std::nullopt;
        const Eigen::Index n = nodes->rows();
        double twice_area = 0.0;
        for (Eigen::Index i = 0; i < n; ++i) {
            const Eigen::Index j = (i + 1) % n;
            twice_area += (*nodes)(i, 0) * (*nodes)(j, 1) - (*nodes)(j, 0) * (*nodes)(i, 1);
        }
        return twice_area < 0.0 ? Eigen::MatrixX2d(nodes->colwise().reverse()) : *nodes;
    };
    auto fill = [&cp](const std::optional<Eigen::MatrixX2d>& nodes) {
        if (!nodes || cp->rows() != nodes->rows() ||
            !((cp->col(0) - nodes->col(0)).cwiseAbs().array() <= 1e-4).all())
            return false;
        cp->col(1) = nodes->col(1);
        return true;
    };
    if (!fill(anticlockwise(nodes_))) {
        read_geometry();
        fill(anticlockwise(nodes_));
    }
    return cp;
}

std::optional<Table> XfoilSession::dump_bl() {
    const std::string name = temp_name("bl", "txt");
    run_in(MENU_OPER, {"DUMP " + name});
    return parse_bl_file(path(name));
}

PolarFile XfoilSession::read_polar_file(const std::string& filename) const { return parse_polar_file(path(filename)); }

}  // namespace halvane::xfoil
