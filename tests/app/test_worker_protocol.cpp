// The frames, requests and replies between a parallel job and its worker
// processes, in process and through real worker processes: the application
// executable and a worker program with failing, printing and hanging jobs.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>
#include <QtGlobal>

#include <new>
#include <optional>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "app/worker_jobs.h"
#include "app/worker_protocol.h"
#include "common/errors.h"
#include "support/condition_wait.h"
#include "support/test_support.h"

namespace halvane::worker {
namespace {

TEST(Frames, RoundTripInPiecesAndInOneStream) {
    const std::string a = encode_frame("{\"job\":\"echo\"}");
    const std::string b = encode_frame("");
    const std::string c = encode_frame(std::string(70000, 'x'));
    ASSERT_EQ(a.size(), 4u + 14u);
    EXPECT_EQ(a.substr(0, 4), std::string("\0\0\0\x0e", 4));
    const std::string stream = a + b + c;

    FrameReader reader;
    std::vector<std::string> got;
    for (char byte : stream) {  // one byte at a time
        reader.feed(std::string_view(&byte, 1));
        while (auto payload = reader.next()) got.push_back(*payload);
    }
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], "{\"job\":\"echo\"}");
    EXPECT_EQ(got[1], "");
    EXPECT_EQ(got[2], std::string(70000, 'x'));
    EXPECT_EQ(reader.pending(), 0u);
}

// Pieces that end inside a frame leave part of it behind a frame already
// handed out; the reader drops what it handed out and keeps that part whole.
TEST(Frames, PiecesThatEndInsideAFrameKeepItWhole) {
    std::vector<std::string> payloads;
    std::string stream;
    for (int k = 0; k < 60; ++k) {
        payloads.push_back(std::string(static_cast<size_t>(k * 7 % 23), static_cast<char>('a' + k % 26)) +
                           std::to_string(k));
        stream += encode_frame(payloads.back());
    }
    for (size_t piece : {2u, 3u, 5u, 9u, 17u, 31u, 64u}) {
        SCOPED_TRACE(piece);
        FrameReader reader;
        std::vector<std::string> got;
        for (size_t at = 0; at < stream.size(); at += piece) {
            reader.feed(std::string_view(stream).substr(at, piece));
            if (auto payload = reader.next()) got.push_back(*payload);  // at most one per piece
        }
        while (auto payload = reader.next()) got.push_back(*payload);
        EXPECT_EQ(got, payloads);
        EXPECT_EQ(reader.pending(), 0u);
    }
}

TEST(Frames, OversizedLengthIsABrokenStream) {
    FrameReader reader;
    reader.feed(std::string("\xff\xff\xff\xff", 4));
    EXPECT_THROW(reader.next(), InvalidValue);
}

TEST(Handover, NameValueArgumentsAfterTheMarker) {
    const char* argv[] = {"halvane", "-style", "x=2", "--multiprocessing-fork", "tracker_fd=5", "pipe_handle=None",
                          "junk", "bad=abc"};
    const auto args = parse_handover(8, argv);
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(args[0].name, "tracker_fd");
    EXPECT_EQ(args[0].value, 5);
    EXPECT_EQ(args[1].name, "pipe_handle");
    EXPECT_FALSE(args[1].value);
    EXPECT_EQ(worker_arguments(), (QStringList{"--multiprocessing-fork", "protocol=1"}));
}

class Requests : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        register_worker_job("test_double", [](const Json& input) { return Json(input.get<double>() * 2.0); });
        register_worker_job("test_invalid", [](const Json&) -> Json { throw InvalidValue("翼型がありません"); });
        register_worker_job("test_cancelled", [](const Json&) -> Json { throw Cancelled::for_method("GA探索"); });
        register_worker_job("test_std", [](const Json&) -> Json { throw std::out_of_range("index"); });
        register_worker_job("test_memory", [](const Json&) -> Json { throw std::bad_alloc(); });
    }
};

TEST_F(Requests, ResultsAndErrorsBecomeReplies) {
    Json ok = handle_request(Json{{"job", "test_double"}, {"input", 2.5}});
    EXPECT_EQ(ok["ok"], true);
    EXPECT_EXACT(ok["result"], 5.0);

    struct Case {
        Json request;
        const char* kind;
        const char* message;
    };
    const Case cases[] = {
        {Json{{"job", "test_invalid"}}, "InvalidValue", "翼型がありません"},
        {Json{{"job", "test_cancelled"}}, "Cancelled", "GA探索を停止しました"},
        {Json{{"job", "test_std"}}, "Error", "index"},
        // A heavy job that runs out of memory says so, not the library's "std::bad_alloc".
        {Json{{"job", "test_memory"}}, "Error", "メモリが足りません"},
        {Json{{"job", "no_such_job"}}, "InvalidValue", "ワーカーに登録されていない計算です: no_such_job"},
        {Json::array(), "InvalidValue", "ワーカーへの依頼の形式が正しくありません"},
    };
    for (const Case& c : cases) {
        const Json reply = handle_request(c.request);
        EXPECT_EQ(reply["ok"], false) << c.kind;
        EXPECT_EQ(reply["kind"], c.kind);
        EXPECT_EQ(reply["message"], c.message);
    }
}

TEST_F(Requests, WorkerLoopAnswersEachFrameUntilEndOfInput) {
    int to_worker[2];
    int from_worker[2];
    ASSERT_EQ(pipe(to_worker), 0);
    ASSERT_EQ(pipe(from_worker), 0);
    // A request nested far deeper than any job's values is refused like
    // unreadable text (copying it would overflow the worker's stack); the
    // frames fit the pipe before the loop reads them.
    const std::string deep = R"({"job":"test_double","input":)" + std::string(10000, '[') + "1" +
                             std::string(10000, ']') + "}";
    const std::string input = encode_frame(R"({"job":"test_double","input":21})") + encode_frame("not json") +
                              encode_frame(R"({"job":"test_invalid"})") + encode_frame(deep);
    ASSERT_EQ(write(to_worker[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    close(to_worker[1]);
    const int status = run_worker(to_worker[0], from_worker[1]);
    close(to_worker[0]);
    close(from_worker[1]);
    EXPECT_EQ(status, 0);

    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = read(from_worker[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<size_t>(n));
    close(from_worker[0]);
    FrameReader reader;
    reader.feed(output);
    std::vector<Json> replies;
    while (auto payload = reader.next()) replies.push_back(parse_json(*payload));
    ASSERT_EQ(replies.size(), 4u);
    EXPECT_EXACT(replies[0]["result"], 42.0);
    EXPECT_EQ(replies[1]["kind"], "InvalidValue");
    EXPECT_EQ(replies[2]["message"], "翼型がありません");
    EXPECT_EQ(replies[3]["message"], "ワーカーへの依頼を読み取れません");
}

TEST_F(Requests, InputBrokenOffInsideAFrameEndsWithAnError) {
    int to_worker[2];
    int from_worker[2];
    ASSERT_EQ(pipe(to_worker), 0);
    ASSERT_EQ(pipe(from_worker), 0);
    const std::string frame = encode_frame(R"({"job":"test_double","input":1})");
    ASSERT_EQ(write(to_worker[1], frame.data(), frame.size() - 3), static_cast<ssize_t>(frame.size() - 3));
    close(to_worker[1]);
    EXPECT_EQ(run_worker(to_worker[0], from_worker[1]), 2);
    for (int fd : {to_worker[0], from_worker[0], from_worker[1]}) close(fd);
}

// ------------------------------------------------------------ real processes

// Sets environment variables for the processes started in its lifetime.
class ScopedEnv {
public:
    void set(const char* name, const char* value) {
        saved_.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        if (value) {
            qputenv(name, value);
        } else {
            qunsetenv(name);
        }
    }
    ~ScopedEnv() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                qputenv(it->first, *it->second);
            } else {
                qunsetenv(it->first);
            }
        }
    }

private:
    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved_;
};

TEST(ApplicationWorker, TheExecutableRunsTheEchoJobWithoutAWindow) {
    // No display at all: a worker that tried to open a window would fail.
    ScopedEnv env;
    env.set("DISPLAY", nullptr);
    env.set("QT_QPA_PLATFORM", "xcb");
    env.set("ASAN_OPTIONS", "detect_leaks=0");
    WorkerProcess process(QStringLiteral(HALVANE_EXECUTABLE));
    const Json input = Json{{"values", {1.5, 2.5}}, {"name", "翼型"}};
    EXPECT_EQ(process.run(std::string(ECHO_JOB), input), input);
    EXPECT_EQ(process.run(std::string(ECHO_JOB), Json(7)), 7);
    EXPECT_TRUE(process.running());
    process.stop();
    EXPECT_FALSE(process.running());
}

// Ctrl+C in the terminal that started the application, and its hang-up,
// reach the workers too: they leave the end to the application (which asks
// the user first), answer on and end normally at the end of their input.
TEST(ApplicationWorker, TerminalSignalsLeaveTheEndToTheApplication) {
    ScopedEnv env;
    env.set("DISPLAY", nullptr);
    env.set("QT_QPA_PLATFORM", "xcb");
    env.set("ASAN_OPTIONS", "detect_leaks=0");
    QProcess worker;
    worker.setProgram(QStringLiteral(HALVANE_EXECUTABLE));
    worker.setArguments(worker_arguments());
    worker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    worker.start();
    ASSERT_TRUE(worker.waitForStarted(halvane::testing::EVENTUAL_MS));
    FrameReader reader;
    // The echo of `value`, once the worker has answered.
    auto echo = [&](const Json& value) -> std::optional<Json> {
        const std::string frame = encode_frame(Json{{"job", std::string(ECHO_JOB)}, {"input", value}}.dump());
        worker.write(frame.data(), static_cast<qint64>(frame.size()));
        if (!worker.waitForBytesWritten(halvane::testing::EVENTUAL_MS)) return std::nullopt;
        for (;;) {
            if (std::optional<std::string> reply = reader.next()) return Json::parse(*reply).value("result", Json());
            if (!worker.waitForReadyRead(halvane::testing::EVENTUAL_MS)) return std::nullopt;
            reader.feed(worker.readAllStandardOutput().toStdString());
        }
    };
    ASSERT_EQ(echo(Json(1)), std::optional<Json>(Json(1)));  // in its loop
    const auto pid = static_cast<pid_t>(worker.processId());
    for (int number : {SIGINT, SIGHUP}) {
        ASSERT_EQ(::kill(pid, number), 0);
        EXPECT_EQ(echo(Json(number)), std::optional<Json>(Json(number))) << number;
    }
    worker.closeWriteChannel();
    ASSERT_TRUE(worker.waitForFinished(halvane::testing::EVENTUAL_MS));
    EXPECT_EQ(worker.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(worker.exitCode(), 0);
}

class FixtureWorker : public ::testing::Test {
protected:
    WorkerProcess process{QStringLiteral(WORKER_FIXTURE)};
};

TEST_F(FixtureWorker, ErrorsComeBackWithTheirKindAndMessage) {
    try {
        process.run("invalid", Json{{"message", "コード長が負です"}});
        FAIL() << "no error";
    } catch (const InvalidValue& e) {
        EXPECT_STREQ(e.what(), "コード長が負です");
    }
    EXPECT_THROW(process.run("timeout", Json()), TimeoutError);
    try {
        process.run("plain", Json());
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.kind(), "Error");
        EXPECT_STREQ(e.what(), "plain failure");
    }
    // The worker survives its jobs' errors.
    EXPECT_EQ(process.run("echo", Json("still here")), "still here");
}

TEST_F(FixtureWorker, OutputOfAJobDoesNotMixWithTheFrames) {
    EXPECT_EQ(process.run("noisy", Json{{"a", 1}}), (Json{{"a", 1}}));
    EXPECT_EQ(process.run("noisy", Json(2)), 2);
}

TEST_F(FixtureWorker, CancellingKillsTheWorkerAndTheNextRunStartsAFreshOne) {
    int polls = 0;
    EXPECT_THROW(process.run("hang", Json(), [&] { return ++polls > 2; }), Cancelled);
    EXPECT_FALSE(process.running());
    EXPECT_EQ(process.run("echo", Json(1)), 1);
}

TEST_F(FixtureWorker, TimeoutAndAWorkerThatEndsWithoutAReply) {
    EXPECT_THROW(process.run("hang", Json(), {}, 100), TimeoutError);
    try {
        process.run("die", Json());
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "ワーカープロセスが結果を返さずに終了しました");
    }
    EXPECT_EQ(process.run("echo", Json(3)), 3);
}

// A worker whose output is no longer a frame stream is ended: it does not
// keep computing, and the next run starts a fresh one instead of failing on
// the broken stream again.
TEST_F(FixtureWorker, AWorkerThatWritesGarbageIsEndedAndReplaced) {
    EXPECT_THROW(process.run("garbage", Json(), {}, 20000), Error);
    EXPECT_FALSE(process.running());
    EXPECT_EQ(process.run("echo", Json(5)), 5);
}

// A whole frame whose reply has the wrong shape is unreadable as well, and
// so is one nested far deeper than any job's answer (copying it overflowed
// the stack of the application).
TEST_F(FixtureWorker, AReplyOfTheWrongShapeIsUnreadableAndItsWorkerEnded) {
    const std::string deep = R"({"ok": true, "result": )" + std::string(10000, '[') + std::string(10000, ']') + "}";
    for (const std::string& payload : {std::string(R"({"ok": false, "kind": 5, "message": "x"})"),
                                       std::string(R"({"ok": false, "kind": "InvalidValue", "message": [1]})"),
                                       std::string(R"({"ok": "yes", "result": 1})"), std::string(R"({"ok": null})"),
                                       deep}) {
        SCOPED_TRACE(payload.substr(0, 40));
        try {
            process.run("raw_reply", Json{{"payload", payload}}, {}, 20000);
            FAIL() << "no error";
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "ワーカープロセスの応答を読み取れません");
        } catch (const std::exception& e) {
            FAIL() << "foreign error: " << e.what();
        }
        EXPECT_FALSE(process.running());
        EXPECT_EQ(process.run("echo", Json(6)), 6);
    }
}

// The worker of an application killed during a parallel job ends with it:
// through its parent-death signal, or, started by a plain fork and exec
// without one, by its own parent watch, even inside a job.
TEST(WorkerLife, AWorkerEndsWithTheApplicationThatStartedIt) {
    const struct {
        const char* mode;
        std::chrono::seconds limit;
    } cases[] = {{"--own-worker", std::chrono::seconds(10)}, {"--own-plain-worker", std::chrono::seconds(3)}};
    for (const auto& c : cases) {
        halvane::testing::ChildProgram owner({WORKER_FIXTURE, c.mode});
        const auto worker = owner.line_after("worker ", std::chrono::seconds(60));
        ASSERT_TRUE(worker) << c.mode;
        const long pid = std::stol(*worker);
        EXPECT_FALSE(halvane::testing::wait_until_ended(pid, std::chrono::milliseconds(0)));
        owner.kill();
        const bool ended = halvane::testing::wait_until_ended(pid, c.limit);
        if (!ended) ::kill(static_cast<pid_t>(pid), SIGKILL);  // it would hold the test's output open
        EXPECT_TRUE(ended) << c.mode;
    }
}

TEST(MissingProgram, CannotStart) {
    WorkerProcess process(QStringLiteral("/nonexistent/halvane"));
    EXPECT_THROW(process.run("echo", Json()), FileNotFound);
}

}  // namespace
}  // namespace halvane::worker
