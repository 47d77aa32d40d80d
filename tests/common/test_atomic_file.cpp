// The saving helper: whole files replaced at once, and every way a save can
// fail (full disk, a stream closed under the writer, a failing close, a
// folder without write permission or one that may not be entered, a shared
// folder that refuses the replacement, a folder in the target's place, a
// missing folder) leaving the previous file byte-identical and no temporary
// file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/atomic_file.h"
#include "common/csv.h"
#include "common/errors.h"
#include "common/language.h"
#include "support/failing_saves.h"
#include "support/file_size_limit.h"
#include "support/test_support.h"

namespace {

using namespace halvane;
namespace support = halvane::testing;
namespace fs = std::filesystem;
using halvane::testing::UnprivilegedFiles;

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Bytes that differ from position to position, so that a shifted or cut copy
// never compares equal.
std::string pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7919 + i / 251) & 0xFF);
    return bytes;
}

TEST(AtomicFile, SavesAndReplacesWholeFiles) {
    support::TempDir dir;
    const fs::path path = dir / "out.bin";
    save_file(path, "first");
    EXPECT_EQ(support::read_file(path), "first");

    // Small writes gathered across the buffer's size, then one larger than it.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const std::string big = pattern(300000);
    {
        AtomicFile file(path);
        for (size_t at = 0; at < 100000; at += 1000) file.write(std::string_view(big).substr(at, 1000));
        file.write(std::string_view(big).substr(100000));
        EXPECT_EQ(support::read_file(path), "first");  // nothing visible before the commit
        file.commit();
        EXPECT_FALSE(file.is_open());
    }
    EXPECT_EQ(support::read_file(path), big);
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.bin"});

    // Through a symbolic link: the file it points at is replaced, the link stays.
    fs::create_symlink(path, dir / "link.bin");
    save_file(dir / "link.bin", "via link");
    EXPECT_TRUE(fs::is_symlink(dir / "link.bin"));
    EXPECT_EQ(support::read_file(path), "via link");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"link.bin", "out.bin"}));
}

// A file another writer finished beside the target replaces it whole; where
// it cannot (no finished file, a folder in the target's place) the error
// names the target and the target stays.
TEST(AtomicFile, AFileFinishedElsewhereReplacesTheTarget) {
    support::TempDir dir;
    const fs::path target = dir / "all.zip", part = dir / "all.zip.part";
    save_file(target, "old");
    save_file(part, "new");
    replace_with_finished_file(part, target);
    EXPECT_EQ(support::read_file(target), "new");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"all.zip"});

    EXPECT_NE(support::error_message<Error>([&] { replace_with_finished_file(part, target); }).find(target.string()),
              std::string::npos);
    EXPECT_EQ(support::read_file(target), "new");
    const fs::path folder = dir / "folder";
    fs::create_directories(folder / "inside");
    save_file(part, "x");
    EXPECT_NE(support::error_message<Error>([&] { replace_with_finished_file(part, folder); }).find(folder.string()),
              std::string::npos);
    EXPECT_TRUE(fs::is_directory(folder / "inside"));
}

// A file finished elsewhere takes the replaced file's place as a save
// does: the permissions stay, and through a symbolic link the file it points
// at is replaced while the link stays a link.
TEST(AtomicFile, AFileFinishedElsewhereKeepsPermissionsAndLinks) {
    support::TempDir dir;
    const fs::path target = dir / "all.zip";
    // Owner rwx and group r: a mode a new file (0666 less the umask) never gets.
    const fs::perms kept = fs::perms::owner_all | fs::perms::group_read;
    save_file(target, "old");
    fs::permissions(target, kept);
    const fs::path part = file_replaced_by_save(target).string() + ".part";
    save_file(part, "new");
    replace_with_finished_file(part, target);
    EXPECT_EQ(support::read_file(target), "new");
    EXPECT_EQ(fs::status(target).permissions(), kept);

    fs::create_directory(dir / "links");
    const fs::path link = dir / "links" / "link.zip";
    fs::create_symlink(target, link);
    EXPECT_EQ(file_replaced_by_save(link), fs::canonical(target));
    const fs::path linked_part = file_replaced_by_save(link).string() + ".part";
    save_file(linked_part, "via link");
    replace_with_finished_file(linked_part, link);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(support::read_file(target), "via link");
    EXPECT_EQ(fs::status(target).permissions(), kept);
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"all.zip", "links"}));
    EXPECT_EQ(file_replaced_by_save(dir / "none.zip"), dir / "none.zip");
}

TEST(AtomicFile, AnUnfinishedSaveKeepsTheOldFile) {
    support::TempDir dir;
    const fs::path path = dir / "keep.txt";
    save_file(path, "old");
    {
        AtomicFile file(path);
        file.write("new");
    }
    AtomicFile dropped(path);
    dropped.write("newer");
    dropped.discard();
    dropped.discard();
    EXPECT_FALSE(dropped.is_open());
    EXPECT_THROW(dropped.commit(), std::logic_error);
    EXPECT_EQ(support::read_file(path), "old");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"keep.txt"});
}

// A finished save holds its whole file beside the target and replaces
// nothing yet: it takes no more bytes, a drop still keeps the old file, and
// commit only renames.
TEST(AtomicFile, AFinishedSaveReplacesNothingUntilItIsCommitted) {
    support::TempDir dir;
    const fs::path path = dir / "set.csv";
    save_file(path, "old");
    {
        AtomicFile dropped(path);
        dropped.write("dropped");
        dropped.finish();
        EXPECT_TRUE(dropped.is_open());
        EXPECT_THROW(dropped.write("more"), std::logic_error);
        EXPECT_THROW(dropped.finish(), std::logic_error);
        EXPECT_EQ(names_in(dir.path()).size(), 2u);
        EXPECT_EQ(support::read_file(path), "old");
    }
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"set.csv"});
    AtomicFile kept(path);
    kept.write("new");
    kept.finish();
    EXPECT_EQ(support::read_file(path), "old");
    kept.commit();
    EXPECT_FALSE(kept.is_open());
    EXPECT_THROW(kept.commit(), std::logic_error);
    EXPECT_EQ(support::read_file(path), "new");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"set.csv"});
}

TEST(AtomicFile, AFailedSaveKeepsThePreviousFileByteIdentical) {
    support::TempDir dir;
    const fs::path path = dir / "data.csv";
    const std::string previous = pattern(5000);
    struct Case {
        support::SaveFault fault;
        size_t size;   // bytes the new save writes
        size_t limit;  // bytes that get through before the fault
        const char* reason;
    };
    const Case cases[] = {
        {support::SaveFault::full_disk, 1000, 100, "(ディスクの空き容量が足りません)"},
        {support::SaveFault::full_disk, 400000, 200000, "(ディスクの空き容量が足りません)"},  // after several flushes
        {support::SaveFault::closed, 1000, 10, "Bad file descriptor"},
        {support::SaveFault::closed, 400000, 70000, "Bad file descriptor"},
        {support::SaveFault::close, 1000, 0, "Input/output error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(support::fault_name(c.fault)) + ", " + std::to_string(c.size) + " bytes");
        support::write_file(path, previous);
        support::FailingSaves failing(c.fault, c.limit);
        const std::string message = support::error_message<Error>([&] {
            AtomicFile file(path);
            const std::string bytes = pattern(c.size + 1);
            for (size_t at = 0; at < c.size; at += 500) file.write(std::string_view(bytes).substr(at, 500));
            file.commit();
        });
        EXPECT_NE(message.find("ファイルを保存できませんでした: " + path.string()), std::string::npos) << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        EXPECT_EQ(support::read_file(path), previous);
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"data.csv"});
    }
}

// An output that runs out of memory, in a write or in the final close.
class OutOfMemoryOutput final : public SaveOutput {
public:
    OutOfMemoryOutput(std::unique_ptr<SaveOutput> inner, bool in_close)
        : inner_(std::move(inner)), in_close_(in_close) {}
    void write(std::string_view bytes) override {
        if (!in_close_) throw std::bad_alloc();
        inner_->write(bytes);
    }
    void close() override {
        if (in_close_) throw std::bad_alloc();
        inner_->close();
    }

private:
    std::unique_ptr<SaveOutput> inner_;
    bool in_close_;
};

// While one lives, every save writes through an OutOfMemoryOutput.
class OutOfMemorySaves {
public:
    explicit OutOfMemorySaves(bool in_close)
        : previous_(set_save_output_wrapper([in_close](std::unique_ptr<SaveOutput> inner) {
              return std::make_unique<OutOfMemoryOutput>(std::move(inner), in_close);
          })) {}
    ~OutOfMemorySaves() { set_save_output_wrapper(std::move(previous_)); }
    OutOfMemorySaves(const OutOfMemorySaves&) = delete;
    OutOfMemorySaves& operator=(const OutOfMemorySaves&) = delete;

private:
    SaveOutputWrapper previous_;
};

// A failed allocation is told in the user's words, not as the library's
// "std::bad_alloc", and the previous file stays.
TEST(AtomicFile, AFailedAllocationIsToldInTheUsersWords) {
    support::TempDir dir;
    const fs::path path = dir / "data.csv";
    for (const bool in_close : {false, true}) {
        SCOPED_TRACE(in_close ? "in the close" : "in a write");
        support::write_file(path, "previous");
        std::string message;
        {
            const OutOfMemorySaves saves(in_close);
            message = support::error_message<Error>([&] { save_file(path, pattern(1000)); });
        }
        EXPECT_EQ(message, "ファイルを保存できませんでした: " + path.string() + " (メモリが足りません)");
        EXPECT_EQ(support::read_file(path), "previous");
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"data.csv"});
    }
}

// The same on a disk that really fills up: each writer the exports use, cut
// off before its first byte, within the first buffer, after a flush and one
// byte short of the end, fails naming the file and the reason, and leaves the
// previous file and no temporary file; with room enough it writes every byte.
TEST(AtomicFile, AFullDiskKeepsThePreviousFileAndSaysSo) {
    support::TempDir dir;
    const fs::path path = dir / "polar.csv";
    const std::string previous = pattern(5000);
    const std::string bytes = pattern(300000);
    std::vector<std::vector<std::string>> rows;
    std::string csv_text = "\xEF\xBB\xBF";
    for (size_t i = 0; i < 20000; ++i) {
        rows.push_back({std::to_string(i), std::to_string(i * 7919 % 100003)});
        csv_text += rows.back()[0] + "," + rows.back()[1] + "\r\n";
    }
    struct Writer {
        const char* name;
        std::function<void()> write;
        const std::string& written;
    };
    const Writer writers[] = {
        {"save_file", [&] { save_file(path, bytes); }, bytes},
        {"AtomicFile in pieces",
         [&] {
             AtomicFile file(path);
             for (size_t at = 0; at < bytes.size(); at += 1000) file.write(std::string_view(bytes).substr(at, 1000));
             file.commit();
         },
         bytes},
        {"CsvWriter",
         [&] {
             CsvWriter csv(path);
             for (const std::vector<std::string>& row : rows) csv.write_record(row);
             csv.close();
         },
         csv_text},
    };
    const std::string refused = "ファイルを保存できませんでした: " + path.string() + " (ファイルが大きすぎてこの場所には書けません)";
    for (const Writer& w : writers) {
        for (const rlim_t limit : {rlim_t{0}, rlim_t{100}, rlim_t{70000}, rlim_t{w.written.size() - 1}}) {
            SCOPED_TRACE(std::string(w.name) + ", room for " + std::to_string(limit) + " bytes");
            support::write_file(path, previous);
            std::string outcome;
            ASSERT_NO_FATAL_FAILURE(support::run_with_file_size_limit(limit, w.write, outcome));
            EXPECT_EQ(outcome, refused);
            EXPECT_EQ(support::read_file(path), previous);
            EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"polar.csv"});
        }
        SCOPED_TRACE(std::string(w.name) + " with room enough");
        std::string outcome;
        ASSERT_NO_FATAL_FAILURE(support::run_with_file_size_limit(w.written.size(), w.write, outcome));
        EXPECT_EQ(outcome, "");
        EXPECT_TRUE(support::read_file(path) == w.written);
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"polar.csv"});
    }
}

constexpr fs::perms kReadOnlyFolder = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec;  // 0555
constexpr fs::perms kNoEntry = fs::perms::owner_read | fs::perms::owner_write;  // 0600
constexpr fs::perms kOpenFolder = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec;  // 0755
constexpr fs::perms kAnyoneWrites = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                    fs::perms::group_write | fs::perms::others_read |
                                    fs::perms::others_write;  // 0666
constexpr fs::perms kReadOnlyFile = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;  // 0444

// The writers a save goes through: the helper's one call, and the record by
// record writer of the CSV exports (a polar, a table of a window).
struct Writer {
    const char* name;
    void (*save)(const fs::path& target);
};
const Writer kWriters[] = {
    {"save_file", [](const fs::path& target) { save_file(target, "new contents\n"); }},
    {"CsvWriter",
     [](const fs::path& target) {
         CsvWriter csv(target);
         for (int i = 0; i < 2000; ++i) csv.write_record({std::to_string(i), "0.25", "0.0125"});
         csv.close();
     }},
};

std::string refused_for_want_of_permission(const fs::path& target) {
    return "ファイルを保存できませんでした: " + target.string() + " (書き込みの権限がありません)";
}

// The test's folders, made by the test's own user and opened again when the
// test ends; the saves themselves run under UnprivilegedFiles.
class AtomicFileFolder : public ::testing::Test {
protected:
    void SetUp() override { fs::permissions(dir.path(), kOpenFolder); }

    void TearDown() override {
        std::error_code ignored;
        fs::permissions(locked, fs::perms::owner_all, ignored);
        for (const fs::path& f : folders_) fs::permissions(f, fs::perms::owner_all, ignored);
    }

    // A new folder of the test with the permissions `mode`.
    fs::path folder(const std::string& name, fs::perms mode) {
        const fs::path made = dir / name;
        fs::create_directory(made);
        fs::permissions(made, mode);
        folders_.push_back(made);
        return made;
    }

    // True when saves are refused for want of permission in this process:
    // a file may not be made in a read-only folder without privileges.
    bool permissions_hold() {
        const fs::path probe = folder("probe", kReadOnlyFolder) / "probe";
        UnprivilegedFiles unprivileged;
        const int made = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (made < 0) return true;
        ::close(made);
        ::unlink(probe.c_str());
        return false;
    }

    support::TempDir dir;
    fs::path locked = dir / "locked";

private:
    std::vector<fs::path> folders_;
};

TEST_F(AtomicFileFolder, WithoutWritePermissionKeepsThePreviousFile) {
    const std::string previous = "previous contents\n";
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    fs::create_directory(locked);
    support::write_file(locked / "a.stl", previous);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    UnprivilegedFiles unprivileged;
    const int probe = ::open((locked / "probe").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (probe >= 0) {
        ::close(probe);
        ::unlink((locked / "probe").c_str());
        GTEST_SKIP() << "this process may write into any folder";
    }
    const std::string message = support::error_message<Error>([&] { save_file(locked / "a.stl", "new"); });
    EXPECT_EQ(message,
              "ファイルを保存できませんでした: " + (locked / "a.stl").string() + " (書き込みの権限がありません)");
    EXPECT_EQ(support::read_file(locked / "a.stl"), previous);
    EXPECT_EQ(names_in(locked), std::vector<std::string>{"a.stl"});
}

// A file the user protected (read-only, or someone else's) in a folder open
// to writing: the rename alone could replace it, but a save is refused as a
// plain write would be, whether the bytes come through the helper or from a
// library's finished file.
TEST_F(AtomicFileFolder, AFileThatMayNotBeWrittenIsKept) {
    fs::permissions(dir.path(), fs::perms::all);
    const fs::path file = dir / "polar.csv";
    const fs::path finished = dir / "finished.part";
    const std::string previous = "previous contents\r\n";
    support::write_file(file, previous);
    support::write_file(finished, "new");
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(finished, fs::perms::all);
    UnprivilegedFiles unprivileged;
    const fs::path probe = dir / "probe";
    const int made = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (made < 0) GTEST_SKIP() << "the folder cannot be reached without privileges";
    ::close(made);
    ::unlink(probe.c_str());
    const int opened = ::open(file.c_str(), O_WRONLY);
    if (opened >= 0) {
        ::close(opened);
        GTEST_SKIP() << "this process may write any file";
    }
    const std::string refused = "ファイルを保存できませんでした: " + file.string() + " (書き込みの権限がありません)";
    EXPECT_EQ(support::error_message<Error>([&] { save_file(file, "new"); }), refused);
    EXPECT_EQ(support::error_message<Error>([&] { replace_with_finished_file(finished, file); }), refused);
    EXPECT_EQ(support::read_file(file), previous);
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"finished.part", "polar.csv"}));
}

// Each place where the system refuses the save, for both writers: a new
// file or a replacement in a read-only folder, a read-only file in a folder
// open to all (which the rename alone could replace, as the system allows a
// rename over it), a folder one may not enter, and a folder within one (it
// may well be there: it is not reported missing). The save says why, keeps
// the file that stood there byte for byte with its permissions, and leaves
// no temporary file.
TEST_F(AtomicFileFolder, ARefusedSaveSaysWhyAndLeavesThePlaceAsItWas) {
    if (!permissions_hold()) GTEST_SKIP() << "this process may write into any folder";
    struct Case {
        const char* name;
        // Of the folder the file is saved in, or of the one that holds it.
        fs::perms folder_mode;
        // Of the file that stands at the target, when there is one.
        std::optional<fs::perms> previous_mode;
        // The folder within that one that holds the target; "" for none.
        const char* within;
    };
    const Case cases[] = {
        {"a new file in a read-only folder", kReadOnlyFolder, std::nullopt, ""},
        {"a writable file in a read-only folder", kReadOnlyFolder, kAnyoneWrites, ""},
        {"a read-only file in a folder open to all", fs::perms::all, kReadOnlyFile, ""},
        {"a new file in a folder one may not enter", kNoEntry, std::nullopt, ""},
        {"a writable file in a folder one may not enter", kNoEntry, kAnyoneWrites, ""},
        {"a new file in a folder within one that may not be entered", kNoEntry, std::nullopt, "inner"},
    };
    const std::string previous = "previous contents\r\n1,2,3\r\n";
    int place = 0;
    for (const Case& c : cases) {
        for (const Writer& w : kWriters) {
            SCOPED_TRACE(std::string(c.name) + ", " + w.name);
            const fs::path outer = folder("place" + std::to_string(place++), kOpenFolder);
            const fs::path holder = *c.within ? outer / c.within : outer;
            if (*c.within) fs::create_directory(holder);
            const fs::path target = holder / "polar.csv";
            if (c.previous_mode) {
                support::write_file(target, previous);
                fs::permissions(target, *c.previous_mode);
            }
            const std::vector<std::string> before = names_in(holder);
            fs::permissions(outer, c.folder_mode);
            std::string message;
            {
                UnprivilegedFiles unprivileged;
                message = support::error_message([&] { w.save(target); });
            }
            fs::permissions(outer, fs::perms::owner_all);
            EXPECT_EQ(message, refused_for_want_of_permission(target));
            EXPECT_EQ(names_in(holder), before);
            if (c.previous_mode) {
                EXPECT_EQ(support::read_file(target), previous);
                EXPECT_EQ(fs::status(target).permissions(), *c.previous_mode);
            }
        }
    }
}

// Someone else's file that one may write, in a shared folder that lets
// only the owners replace their files (the sticky bit, as on /tmp): the
// file is written out beside it, then the rename is refused; the save says
// so and its temporary file goes.
TEST_F(AtomicFileFolder, AReplacementTheSharedFolderRefusesLeavesNoTemporaryFile) {
    const fs::path shared = folder("shared", fs::perms::all | fs::perms::sticky_bit);
    const fs::path target = shared / "polar.csv";
    const std::string previous = "someone else's contents\n";
    support::write_file(target, previous);
    fs::permissions(target, kAnyoneWrites);
    // Another user than the one the saves run as.
    constexpr uid_t kOwner = 65533;
    if (::geteuid() != 0 || ::chown(shared.c_str(), kOwner, kOwner) != 0 ||
        ::chown(target.c_str(), kOwner, kOwner) != 0) {
        GTEST_SKIP() << "files of another user can be made only by root";
    }
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.name);
        std::string message;
        {
            UnprivilegedFiles unprivileged;
            message = support::error_message([&] { w.save(target); });
        }
        EXPECT_EQ(message, refused_for_want_of_permission(target));
        EXPECT_EQ(support::read_file(target), previous);
        EXPECT_EQ(names_in(shared), std::vector<std::string>{"polar.csv"});
    }
}

// The reason reads in the language on show: a window shows the message
// through the translation, the path as it is.
TEST_F(AtomicFileFolder, TheReasonReadsInEitherLanguage) {
    if (!permissions_hold()) GTEST_SKIP() << "this process may write into any folder";
    const fs::path target = folder("read-only", kReadOnlyFolder) / "polar.csv";
    std::string message;
    {
        UnprivilegedFiles unprivileged;
        message = support::error_message([&] {
            CsvWriter csv(target);
            csv.write_record({"alpha", "CL", "CD"});
            csv.close();
        });
    }
    EXPECT_EQ(tr(message), refused_for_want_of_permission(target));
    struct English {
        English() { set_current_language(LANG_EN); }
        ~English() { set_current_language(LANG_JA); }
    };
    const English english;
    EXPECT_EQ(tr(message), "The file could not be saved: " + target.string() + " (no permission to write)");
}

TEST_F(AtomicFileFolder, AFolderInPlaceOfTheFileOrNoFolder) {
    fs::create_directory(locked);
    EXPECT_EQ(support::error_message<Error>([&] { save_file(locked, "x"); }),
              "ファイルを保存できませんでした: " + locked.string() + " (同じ名前のフォルダがあります)");
    EXPECT_TRUE(fs::is_empty(locked));
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"locked"});
    EXPECT_EQ(support::error_message<FileNotFound>([&] { save_file(dir / "missing" / "a.csv", "x"); }),
              "保存先のフォルダがありません: " + (dir / "missing").string());
}

// A folder that takes the target's name while the file is being written
// fails the rename: the save reports it, the temporary file goes and the
// folder keeps what it holds.
TEST_F(AtomicFileFolder, AFolderMadeInPlaceOfTheFileDuringTheSaveFailsIt) {
    const fs::path target = dir / "a.csv";
    AtomicFile file(target);
    file.write(pattern(1000));
    fs::create_directory(target);
    support::write_file(target / "inside.txt", "kept");
    EXPECT_EQ(support::error_message<Error>([&] { file.commit(); }),
              "ファイルを保存できませんでした: " + target.string() + " (同じ名前のフォルダがあります)");
    EXPECT_FALSE(file.is_open());
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"a.csv"});
    EXPECT_EQ(support::read_file(target / "inside.txt"), "kept");
}

}  // namespace
