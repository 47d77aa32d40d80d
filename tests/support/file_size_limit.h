// A disk that fills up, for real: the work runs in a child process whose
// files may not grow past a size limit (RLIMIT_FSIZE, with SIGXFSZ ignored),
// so that the write that reaches the limit is cut short and the next one
// fails with EFBIG, as writes on a full disk fail with ENOSPC. The limit is
// the child's alone: the test process and its own files are untouched.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/sqlite_db.h"

namespace halvane::testing {

// What `work` said under a limit of `limit` bytes per file: the text it
// returned, else the message of what it threw. Fails the calling test when
// the child does not end by itself; call under ASSERT_NO_FATAL_FAILURE.
inline void report_with_file_size_limit(rlim_t limit, const std::function<std::string()>& work, std::string& outcome) {
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(channel[0]);
        std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending the process
        const rlimit limits{limit, limit};
        std::string report;
        if (::setrlimit(RLIMIT_FSIZE, &limits) != 0) {
            report = "setrlimit failed";
        } else {
            try {
                report = work();
            } catch (const std::exception& e) {
                report = e.what();
                if (report.empty()) report = "an exception without a message";
            }
        }
        for (size_t done = 0; done < report.size();) {
            const ssize_t n = ::write(channel[1], report.data() + done, report.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    outcome.clear();
    char buffer[4096];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        outcome.append(buffer, static_cast<size_t>(n));
    ::close(channel[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the child ended with status " << status << ": " << outcome;
}

// What `work` did under a limit of `limit` bytes per file: "" when it
// returned, else the message of what it threw.
inline void run_with_file_size_limit(rlim_t limit, const std::function<void()>& work, std::string& outcome) {
    report_with_file_size_limit(
        limit,
        [&] {
            work();
            return std::string();
        },
        outcome);
}

// A store on a disk that fills up: a copy of the SQLite store `store`, made
// as `copy`, and what `work` said of the copy in a child process whose files
// may grow by `room` bytes past the store's size. The text `work` returned,
// "refused <SQLite's code> <message>" where the store refused, else "other
// <message>". The limit is off a page boundary: the write that reaches it is
// cut short, as on a disk that fills up. Call under ASSERT_NO_FATAL_FAILURE.
inline void report_of_store_with_room(const std::filesystem::path& store, const std::filesystem::path& copy,
                                      rlim_t room,
                                      const std::function<std::string(const std::filesystem::path&)>& work,
                                      std::string& report) {
    const auto size = static_cast<rlim_t>(std::filesystem::file_size(store));
    std::filesystem::copy_file(store, copy);
    report_with_file_size_limit(
        size + room + 100,
        [&] {
            try {
                return work(copy);
            } catch (const sqlite::DatabaseError& e) {
                return "refused " + std::to_string(e.code()) + " " + e.what();
            } catch (const std::exception& e) {
                return std::string("other ") + e.what();
            }
        },
        report);
}

// Whether `report` (of report_of_store_with_room) is the store's refusal for
// want of room: SQLite's "database or disk is full" (13) where the write was
// cut short, its I/O error (10) where the limit refused it whole.
inline bool refused_for_room(const std::string& report) {
    return report.starts_with("refused 13 ") || report.starts_with("refused 10 ");
}

}  // namespace halvane::testing
