#include "app/worker_protocol.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <signal.h>
#include <thread>
#include <unistd.h>

#include "app/halvane_main.h"
#include "common/child_process.h"
#include "common/error_message.h"
#include "common/errors.h"
#include "common/json_scan.h"
#include "common/number_text.h"
#include "common/ordered_map.h"

namespace halvane::worker {

namespace {

constexpr size_t PREFIX_BYTES = 4;

uint32_t read_length(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return (uint32_t(u[0]) << 24) | (uint32_t(u[1]) << 16) | (uint32_t(u[2]) << 8) | uint32_t(u[3]);
}

struct JobTable {
    std::mutex mutex;
    OrderedMap<std::string, WorkerJob> jobs;
};

JobTable& job_table() {
    static JobTable table;
    return table;
}

Json error_reply(const std::string& kind, const std::string& message) {
    Json reply = Json::object();
    reply["ok"] = false;
    reply["kind"] = kind;
    reply["message"] = message;
    return reply;
}

// Reads exactly n bytes. 1: done; 0: end of input before the first byte;
// -1: end of input or an error part of the way.
int read_exact(int fd, char* out, size_t n) {
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd, out + got, n - got);
        if (r < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (r == 0) return got == 0 ? 0 : -1;
        got += static_cast<size_t>(r);
    }
    return 1;
}

bool write_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(w);
    }
    return true;
}

}  // namespace

// ------------------------------------------------------------------ frames

std::string encode_frame(std::string_view payload) {
    if (payload.size() > MAX_FRAME_BYTES) throw InvalidValue("ワーカーへ送るデータが大きすぎます");
    const auto n = static_cast<uint32_t>(payload.size());
    std::string out;
    out.reserve(PREFIX_BYTES + payload.size());
    out.push_back(static_cast<char>((n >> 24) & 0xff));
    out.push_back(static_cast<char>((n >> 16) & 0xff));
    out.push_back(static_cast<char>((n >> 8) & 0xff));
    out.push_back(static_cast<char>(n & 0xff));
    out.append(payload);
    return out;
}

void FrameReader::feed(std::string_view bytes) {
    // Drop what has been handed out before the buffer grows again.
    if (start_ > 0 && start_ >= buffer_.size() / 2) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    buffer_.append(bytes);
}

std::optional<std::string> FrameReader::next() {
    if (pending() < PREFIX_BYTES) return std::nullopt;
    const uint32_t n = read_length(buffer_.data() + start_);
    if (n > MAX_FRAME_BYTES) throw InvalidValue("ワーカーとの通信データが壊れています");
    if (pending() < PREFIX_BYTES + n) return std::nullopt;
    std::string payload = buffer_.substr(start_ + PREFIX_BYTES, n);
    start_ += PREFIX_BYTES + n;
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    }
    return payload;
}

// ------------------------------------------------------------- hand-over

std::vector<HandoverArgument> parse_handover(int argc, const char* const* argv) {
    std::vector<HandoverArgument> out;
    int i = 1;
    while (i < argc && !(argv[i] && std::string_view(argv[i]) == WORKER_MARKER)) ++i;
    for (++i; i < argc; ++i) {
        if (!argv[i]) continue;
        const std::string_view arg(argv[i]);
        const size_t eq = arg.find('=');
        if (eq == std::string_view::npos || eq == 0) continue;
        HandoverArgument item{std::string(arg.substr(0, eq)), std::nullopt};
        const std::string_view value = arg.substr(eq + 1);
        if (value != "None") {
            const auto number = parse_int(value);
            if (!number) continue;
            item.value = *number;
        }
        out.push_back(std::move(item));
    }
    return out;
}

QStringList worker_arguments() {
    return {QString::fromUtf8(WORKER_MARKER.data(), static_cast<qsizetype>(WORKER_MARKER.size())),
            QStringLiteral("protocol=%1").arg(PROTOCOL_VERSION)};
}

// ----------------------------------------------------------------- jobs

void register_worker_job(const std::string& name, WorkerJob job) {
    JobTable& table = job_table();
    std::lock_guard lock(table.mutex);
    table.jobs.insert_or_assign(name, std::move(job));
}

const WorkerJob* find_worker_job(const std::string& name) {
    JobTable& table = job_table();
    std::lock_guard lock(table.mutex);
    auto it = table.jobs.find(name);
    return it == table.jobs.end() ? nullptr : &it->second;
}

Json handle_request(const Json& request) {
    try {
        if (!request.is_object() || !request.contains("job") || !request["job"].is_string()) {
            return error_reply("InvalidValue", "ワーカーへの依頼の形式が正しくありません");
        }
        const std::string name = request["job"].get<std::string>();
        const WorkerJob* job = find_worker_job(name);
        if (!job) return error_reply("InvalidValue", "ワーカーに登録されていない計算です: " + name);
        const Json input = request.contains("input") ? request["input"] : Json();
        Json reply = Json::object();
        reply["ok"] = true;
        reply["result"] = (*job)(input);
        return reply;
    } catch (const Error& e) {
        return error_reply(e.kind(), e.what());
    } catch (const std::exception& e) {
        return error_reply("Error", error_message(e));
    } catch (...) {
        return error_reply("Error", "ワーカーの計算が不明なエラーで失敗しました");
    }
}

int run_worker(int in_fd, int out_fd) {
    for (;;) {
        char prefix[PREFIX_BYTES];
        const int got = read_exact(in_fd, prefix, PREFIX_BYTES);
        if (got == 0) return 0;
        if (got < 0) return 2;
        const uint32_t n = read_length(prefix);
        if (n > MAX_FRAME_BYTES) return 2;
        std::string payload(n, '\0');
        if (n > 0 && read_exact(in_fd, payload.data(), n) != 1) return 2;

        const bool within = json_nests_within(payload, MAX_FRAME_DEPTH);
        const Json request = within ? try_parse_json(payload) : Json(Json::value_t::discarded);
        const Json reply = request.is_discarded()
                               ? error_reply("InvalidValue", "ワーカーへの依頼を読み取れません")
                               : handle_request(request);
        std::string frame;
        try {
            frame = encode_frame(dump_json(reply, JsonStyle::compact()));
        } catch (const std::exception& e) {
            frame = encode_frame(dump_json(error_reply("InvalidValue", error_message(e)), JsonStyle::compact()));
        }
        if (!write_all(out_fd, frame)) return 2;
    }
}

namespace {

// Ends this worker at once, running no clean-up, when the process that
// started it is gone (its parent then changes); tested at once and every
// 2 s on a thread that does not keep the process alive.
void watch_parent() {
    const pid_t parent = ::getppid();
    if (parent <= 1) return;
    std::thread([parent] {
        for (;;) {
            if (::getppid() != parent) ::_exit(0);
            std::this_thread::sleep_for(std::chrono::seconds(2));
        }
    }).detach();
}

}  // namespace

int worker_main(int /*argc*/, const char* const* /*argv*/) {
    // Ctrl+C in the terminal that started the application, and that
    // terminal's hang-up, reach its whole process group: the application
    // asks the user before it ends, and its workers end with it (its death
    // signal, the end of their input, the pool's terminate request), not on
    // their own while the user may still keep the program.
    ::signal(SIGINT, SIG_IGN);
    ::signal(SIGHUP, SIG_IGN);
    watch_parent();
    std::fflush(stdout);
    const int frames_fd = ::dup(STDOUT_FILENO);
    if (frames_fd < 0) return 2;
    ::fcntl(frames_fd, F_SETFD, FD_CLOEXEC);
    // Whatever a job prints goes to standard error from here on.
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    const int status = run_worker(STDIN_FILENO, frames_fd);
    ::close(frames_fd);
    return status;
}

// ------------------------------------------------------------ parent side

WorkerProcess::WorkerProcess(QString program) : program_(std::move(program)) {}

WorkerProcess::~WorkerProcess() { stop(1000); }

bool WorkerProcess::running() const { return process_ && process_->state() != QProcess::NotRunning; }

void WorkerProcess::start() {
    if (running()) return;
    QString program = program_;
    if (program.isEmpty()) program = QCoreApplication::applicationFilePath();
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_->setProgram(program);
    process_->setArguments(worker_arguments());
    process_->setChildProcessModifier(end_with_parent());
    reader_ = FrameReader();
    process_->start(QIODevice::ReadWrite);
    if (!process_->waitForStarted(30000)) {
        const std::string text = program.toStdString();
        process_.reset();
        throw FileNotFound("ワーカープロセスを起動できませんでした: " + text);
    }
}

void WorkerProcess::kill_worker() {
    if (!process_) return;
    if (process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(5000);
    }
    process_.reset();
    reader_ = FrameReader();
}

Json WorkerProcess::run(const std::string& job, const Json& input, const std::function<bool()>& cancelled,
                        int timeout_ms) {
    if (!running()) start();
    Json request = Json::object();
    request["job"] = job;
    request["input"] = input;
    const std::string frame = encode_frame(dump_json(request, JsonStyle::compact()));
    process_->write(frame.data(), static_cast<qint64>(frame.size()));

    QElapsedTimer clock;
    clock.start();
    std::optional<std::string> payload;
    // A stream that is no longer frames cannot be brought back in step: the
    // worker is ended (it would go on computing and answer into the broken
    // stream) and the next run starts a fresh one.
    const auto next_payload = [this] {
        try {
            return reader_.next();
        } catch (const InvalidValue&) {
            kill_worker();
            throw;
        }
    };
    for (;;) {
        payload = next_payload();
        if (payload) break;
        if (cancelled && cancelled()) {
            if (cancel_kill_time) {
                end(cancel_kill_time());
            } else {
                kill_worker();
            }
            throw Cancelled::for_method("並列計算");
        }
        if (timeout_ms >= 0 && clock.elapsed() >= timeout_ms) {
            kill_worker();
            throw TimeoutError("ワーカープロセスが時間内に応答しませんでした");
        }
        if (process_->state() == QProcess::NotRunning) {
            reader_.feed(process_->readAllStandardOutput().toStdString());
            payload = next_payload();
            if (payload) break;
            kill_worker();
            throw WorkerLost("ワーカープロセスが結果を返さずに終了しました");
        }
        if (process_->bytesToWrite() > 0) process_->waitForBytesWritten(0);
        process_->waitForReadyRead(POLL_MS);
        const QByteArray bytes = process_->readAllStandardOutput();
        if (!bytes.isEmpty()) reader_.feed(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    }

    // A reply nested deeper than any job's answer would overflow the stack
    // where it is copied; it reads as no reply.
    Json reply = json_nests_within(*payload, MAX_FRAME_DEPTH) ? try_parse_json(*payload) : Json(Json::value_t::discarded);
    // A reply of another shape (an "ok" that is no truth value, a kind or
    // message that is no text) comes from a worker that is out of step.
    const auto text_or_absent = [&reply](const char* key) { return !reply.contains(key) || reply[key].is_string(); };
    if (reply.is_discarded() || !reply.is_object() || !reply.contains("ok") || !reply["ok"].is_boolean() ||
        !text_or_absent("kind") || !text_or_absent("message")) {
        kill_worker();
        throw Error("ワーカープロセスの応答を読み取れません");
    }
    if (reply["ok"].get<bool>()) return reply.contains("result") ? std::move(reply["result"]) : Json();
    const std::string kind = reply.value("kind", std::string("Error"));
    const std::string message = reply.value("message", std::string());
    throw_error_of_kind(kind, message);
}

void WorkerProcess::stop(int wait_ms) {
    if (!process_) return;
    if (process_->state() != QProcess::NotRunning) {
        process_->closeWriteChannel();
        if (!process_->waitForFinished(wait_ms)) {
            process_->kill();
            process_->waitForFinished(5000);
        }
    }
    process_.reset();
    reader_ = FrameReader();
}

void WorkerProcess::end(std::chrono::steady_clock::time_point kill_at) {
    if (!process_) return;
    if (process_->state() != QProcess::NotRunning) {
        process_->terminate();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(kill_at - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !process_->waitForFinished(static_cast<int>(left.count()))) kill_worker();
    }
    process_.reset();
    reader_ = FrameReader();
}

}  // namespace halvane::worker
