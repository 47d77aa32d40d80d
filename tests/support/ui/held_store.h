// A window command run while a second writer holds its SQLite store (BEGIN
// IMMEDIATE), the writer letting go once the command's busy box is up: what
// a command that waits for the store off the window's thread shows
// meanwhile, and what the store held then.
#pragma once

#include <QApplication>
#include <QProgressDialog>
#include <QTimer>

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace halvane::testing {

struct WhileHeld {
    bool held = false;              // the second writer took the store
    std::string busy_label;         // the busy box's text; empty when none came up
    int64_t stored_meanwhile = -1;  // `count` read while the busy box was up
};

inline WhileHeld run_while_store_held(const std::filesystem::path& store, const std::function<int64_t()>& count,
                                      const std::function<void()>& act) {
    WhileHeld out;
    sqlite3* holder = nullptr;
    if (sqlite3_open(store.string().c_str(), &holder) != SQLITE_OK ||
        sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close(holder);
        return out;
    }
    out.held = true;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* busy = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        if (!busy || !busy->isVisible() || !out.busy_label.empty()) return;
        out.busy_label = busy->labelText().toStdString();
        out.stored_meanwhile = count();
        sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    });
    watch.start(5);
    act();
    watch.stop();
    sqlite3_close(holder);
    return out;
}

}  // namespace halvane::testing
