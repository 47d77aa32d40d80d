// A store file as another instance of the program leaves it when it is
// killed in the middle of a save: its transaction has written pages into the
// file (more than its page cache holds) and changed rows that were there, its
// rollback journal lies beside the file, and no process holds a lock on it
// any more (a "hot" journal, which the next connection that reads the file
// has to play back).
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "common/sqlite_db.h"

namespace halvane::testing {

// Runs `sql` (statements without parameters) in one transaction of a child
// process on `store`, with a page cache of two pages, and kills the child
// with SIGKILL before it commits. Fails the calling test unless the child
// died so and left the journal beside the file. Call under
// ASSERT_NO_FATAL_FAILURE.
inline void kill_a_writer_mid_transaction(const std::filesystem::path& store, const std::string& sql) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            sqlite::Connection conn(store);
            conn.exec("PRAGMA cache_size = 2");
            conn.begin();
            conn.exec(sql);
            ::kill(::getpid(), SIGKILL);  // the transaction still open
        } catch (...) {
        }
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer ended by itself: " << status;
    ASSERT_TRUE(std::filesystem::exists(store.string() + "-journal")) << "no journal beside " << store;
}

}  // namespace halvane::testing
