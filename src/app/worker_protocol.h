// Worker processes of the parallel jobs.
//
// A parallel job starts copies of the application's own executable with the
// worker marker and hand-over arguments of the form name=value (an integer
// or None) on the command line:
//
//     halvane --multiprocessing-fork protocol=1
//
// The launcher recognises the marker before it creates any window or OpenGL
// surface and runs `worker_main` instead of the application.
//
// Parent and worker talk through the worker's standard input and output in
// frames: a 4-byte big-endian length followed by that many bytes of JSON
// text. The parent sends one request frame per job,
//     {"job": <name>, "input": <any JSON>}
// and the worker answers each with one reply frame,
//     {"ok": true, "result": <any JSON>}   or
//     {"ok": false, "kind": <Error::kind()>, "message": <Japanese text>}.
// A worker handles requests one after another until its standard input is
// closed, then ends with status 0. Anything a job writes to standard output
// goes to standard error, so it never mixes with the frames.
//
// Jobs are plain functions from JSON to JSON registered by name before the
// worker runs them (`register_worker_job`); the application registers its
// jobs in `register_application_worker_jobs` (worker_jobs.h). On the parent
// side `WorkerProcess` starts one worker and runs jobs on it; an error raised
// by a job comes back as the same error kind with the same message.
#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/errors.h"
#include "common/json_text.h"

class QProcess;

namespace halvane::worker {

// A worker process that ended (or could not be started) without answering.
class WorkerLost : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "WorkerLost"; }
};

// Version of the frame and message layout, handed over as "protocol=1".
inline constexpr int PROTOCOL_VERSION = 1;
// Largest frame either side accepts (a length above it is a broken stream).
inline constexpr uint32_t MAX_FRAME_BYTES = 512u * 1024u * 1024u;
// Deepest nesting of arrays and objects either side accepts in a frame (a
// job's values nest a few levels; copying a value recurses once per level).
inline constexpr int MAX_FRAME_DEPTH = 512;

// ------------------------------------------------------------------ frames

// The length prefix followed by the payload. Throws InvalidValue for a
// payload above MAX_FRAME_BYTES.
std::string encode_frame(std::string_view payload);

// Collects bytes as they arrive and hands out whole frames.
class FrameReader {
public:
    void feed(std::string_view bytes);
    // The next complete payload; nothing while it has not fully arrived.
    // Throws InvalidValue when a length prefix exceeds MAX_FRAME_BYTES.
    std::optional<std::string> next();
    // Bytes received but not yet handed out.
    size_t pending() const { return buffer_.size() - start_; }

private:
    std::string buffer_;
    size_t start_ = 0;
};

// ------------------------------------------------------------- hand-over

// The name=value arguments that follow the marker; a value is an integer or
// absent (written None). Unreadable arguments are left out.
struct HandoverArgument {
    std::string name;
    std::optional<long long> value;
};
std::vector<HandoverArgument> parse_handover(int argc, const char* const* argv);

// The arguments the parent passes: the marker and "protocol=<version>".
QStringList worker_arguments();

// ----------------------------------------------------------------- jobs

using WorkerJob = std::function<Json(const Json& input)>;

// Makes `job` available under `name` in this process (a later registration
// of the same name replaces the earlier one).
void register_worker_job(const std::string& name, WorkerJob job);
// The job registered under `name`; null when there is none.
const WorkerJob* find_worker_job(const std::string& name);

// The reply to one request; never throws. An unknown job, a request of the
// wrong shape and every error raised by the job become an error reply.
Json handle_request(const Json& request);

// The worker loop on two file descriptors: reads request frames from
// `in_fd` and writes one reply frame each to `out_fd` until end of input.
// Returns 0 at a clean end of input and 2 when the input breaks off inside
// a frame, carries an oversized frame or the output cannot be written.
int run_worker(int in_fd, int out_fd);

// The worker role of the executable: keeps the real standard output for
// the frames, sends everything else written to standard output to standard
// error, and runs `run_worker` on standard input. Returns the exit status.
// A worker whose parent process is gone ends itself with status 0 within
// about 2 s, whatever it is doing.
int worker_main(int argc, const char* const* argv);

// ------------------------------------------------------------ parent side

// One worker process. Use it from one thread; `run` blocks that thread
// until the reply arrives (the GUI thread must not call it). The worker
// never outlives the thread that started it (a parent-death signal), so it
// ends with the application however the application ends.
class WorkerProcess {
public:
    // The program to start: the running application's own executable
    // unless another is given (tests).
    explicit WorkerProcess(QString program = QString());
    ~WorkerProcess();
    WorkerProcess(const WorkerProcess&) = delete;
    WorkerProcess& operator=(const WorkerProcess&) = delete;

    // Starts the worker (done by the first `run` when not called). Throws
    // FileNotFound when the program cannot be started.
    void start();
    bool running() const;

    // Runs one job and returns its result. `cancelled` is polled every
    // POLL_MS while waiting: when it answers true the worker is killed (see
    // `cancel_kill_time`) and Cancelled is thrown. After `timeout_ms`
    // (negative: no limit) the worker is killed and TimeoutError is thrown. A job's error is thrown
    // again with its kind and message; a worker that ends without a reply
    // throws WorkerLost. A killed worker is started afresh by the next `run`.
    Json run(const std::string& job, const Json& input, const std::function<bool()>& cancelled = {},
             int timeout_ms = -1);

    // Closes the worker's input so that it ends, waits up to `wait_ms` and
    // kills it when it is still there.
    void stop(int wait_ms = 3000);

    // Asks the worker to terminate, waits for it until `kill_at` and kills
    // it when it is still there.
    void end(std::chrono::steady_clock::time_point kill_at);

    // When set, a cancelled `run` ends the worker with `end` at the time
    // this answers instead of killing it at once.
    std::function<std::chrono::steady_clock::time_point()> cancel_kill_time;

    static constexpr int POLL_MS = 50;

private:
    void kill_worker();

    QString program_;
    std::unique_ptr<QProcess> process_;
    FrameReader reader_;
};

}  // namespace halvane::worker
