// Reading archives from outside: the version rules of the inspection, the
// record streams, and hostile files, each refused with a clear message.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <atomic>
#include <filesystem>
#include <limits>

#include "airfoil/archive_reading.h"
#include "airfoil/analysis_archive.h"
#include "airfoil/zip_file.h"
#include "common/number_text.h"
#include "support/condition_wait.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::analysis_archive;
using halvane::testing::error_message;
using halvane::testing::read_file;
using halvane::testing::write_file;

namespace {

using Members = std::vector<std::pair<std::string, std::string>>;

Path make_zip(const Path& path, const Members& members) {
    zip_file::ZipWriter zip(path);
    for (const auto& [name, bytes] : members) zip.add_bytes(name, bytes);
    zip.close();
    return path;
}

std::string manifest(const std::string& inner) {
    return R"({"format": "brca-analysis-archive")" + (inner.empty() ? std::string() : ", " + inner) + "}";
}

std::vector<std::string> records(const Path& path, const std::string& member) {
    zip_file::ZipReader archive = open_archive(path);
    RecordStream stream(archive, member);
    std::vector<std::string> out;
    Json record;
    while (stream.next(record)) out.push_back(dump_json(record, JsonStyle::compact()));
    return out;
}

class ArchiveReading : public ::testing::Test {
protected:
    halvane::testing::TempDir dir;
    data_archive::Operations previous = data_archive::set_operations([] {
        data_archive::Operations ops;
        ops.app_version = "0.05";
        return ops;
    }());
    ~ArchiveReading() override { data_archive::set_operations(previous); }
};

}  // namespace

TEST(VersionTuple, NumbersOfAVersionText) {
    const std::vector<std::pair<Json, std::vector<long long>>> cases = {
        {"0.05", {0, 5}}, {"version-1.2.10b", {1, 2, 10}}, {"beta", {}}, {"", {}}, {nullptr, {}},
        {0, {}},          {false, {}},                     {3, {3}},    {"007.1", {7, 1}},
        // A number beyond 64 bits counts as the largest, without overflow.
        {"99999999999999999999", {std::numeric_limits<long long>::max()}},
        {"1.9223372036854775808.2", {1, std::numeric_limits<long long>::max(), 2}},
        {"9223372036854775807", {std::numeric_limits<long long>::max()}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(version_tuple(text), expected) << text.dump();
    EXPECT_GT(version_tuple("0.05.1"), version_tuple("0.05"));
    EXPECT_EQ(version_tuple("0.05"), version_tuple("0.5"));
}

TEST_F(ArchiveReading, VersionRulesOfTheSections) {
    struct Case {
        const char* what;
        std::string manifest;
        std::vector<std::string> readable;
        std::vector<std::pair<std::string, std::string>> skipped;
        bool newer;
    };
    const std::vector<Case> cases = {
        {"unknown kind", manifest(R"("format_version": 2, "sections": ["analyses", "gliders"])"),
         {"analyses"}, {{"gliders", "この版には無い種類"}}, false},
        {"newer section", manifest(R"("format_version": 2, "sections": ["flights"], "section_versions": {"flights": 3})"),
         {}, {{"シミュレーションの飛行記録", "中身が新しい形式 (ver 3)"}}, false},
        {"older section", manifest(R"("format_version": 2, "sections": ["flights"], "section_versions": {"flights": 1})"),
         {"flights"}, {}, false},
        {"empty version is 1", manifest(R"("format_version": 2, "sections": ["aircraft"], "section_versions": {"aircraft": false})"),
         {"aircraft"}, {}, false},
        {"format 1 carries analyses alone", manifest(R"("sections": ["aircraft", "analyses"])"), {"analyses"}, {}, false},
        {"format 2 without sections", manifest(R"("format_version": 2)"), {}, {}, false},
        {"newer format", manifest(R"("format_version": 3, "sections": ["aircraft"], "app_version": "0.01")"),
         {"aircraft"}, {}, true},
        {"newer program", manifest(R"("format_version": 2, "app_version": "0.06")"), {}, {}, true},
        {"same program, other spelling", manifest(R"("format_version": 2, "app_version": "0.5")"), {}, {}, false},
        {"later patch", manifest(R"("format_version": 2, "app_version": "0.05.1")"), {}, {}, true},
        {"a whole version written as a fraction", manifest(R"("format_version": 2.0, "sections": ["aircraft"])"),
         {"aircraft"}, {}, false},
        {"control characters of a name are shown escaped",
         manifest(R"("format_version": 2, "sections": ["a\u0007b\u001f", "\u007f"])"), {},
         {{"a\\x07b\\x1f", "この版には無い種類"}, {"\\x7f", "この版には無い種類"}}, false},
    };
    for (const Case& c : cases) {
        const Path path = make_zip(dir / "a.b2c", {{MANIFEST, c.manifest}});
        const Inspection i = describe_archive(path);
        EXPECT_EQ(i.readable, c.readable) << c.what;
        EXPECT_EQ(i.skipped, c.skipped) << c.what;
        EXPECT_EQ(i.newer, c.newer) << c.what;
        EXPECT_EQ(i.result()["newer"], c.newer) << c.what;
    }
    // Foreign members are listed once each, by name, after the sections,
    // the store this installation lacks is
    // not available yet.
    const Path path = make_zip(dir / "b.b2c", {{"notes.txt", ""},
                                               {"folder/", ""},
                                               {"../evil.jsonl", ""},
                                               {AUTOCALC, ""},
                                               {MANIFEST, manifest(R"("format_version": 2, "sections": ["autocalc"])")}});
    const Inspection i = describe_archive(path, false);
    EXPECT_EQ(i.readable, std::vector<std::string>{});
    EXPECT_EQ(i.skipped, (std::vector<std::pair<std::string, std::string>>{{"自動計算の記録", "まだ利用できません"},
                                                                           {"../evil.jsonl", "この版には無い入れ物"},
                                                                           {"folder/", "この版には無い入れ物"},
                                                                           {"notes.txt", "この版には無い入れ物"}}));
    EXPECT_EQ(describe_archive(path, true).readable, std::vector<std::string>{"autocalc"});
    // A hundred foreign members are named; the rest are counted.
    Members crowd = {{MANIFEST, manifest(R"("format_version": 2)")}};
    for (int k = 0; k < 103; ++k) crowd.emplace_back(cformat("x%03d", k), "");
    const Inspection crowded = describe_archive(make_zip(dir / "crowd.b2c", crowd));
    ASSERT_EQ(crowded.skipped.size(), 101u);
    EXPECT_EQ(crowded.skipped[99].first, "x099");
    EXPECT_EQ(crowded.skipped[100], (std::pair<std::string, std::string>{"ほか 3 件", "この版には無い入れ物"}));
    const data_archive::ArchiveDescription d =
        description_of(describe_archive(make_zip(dir / "c.b2c", {{MANIFEST, manifest(R"("counts": {"runs": 7}, "include_cp": false, "created_at": "2024-01-01 00:00:00")")}})));
    EXPECT_EQ(d.counts.of("runs"), 7);
    EXPECT_FALSE(d.include_cp);
    EXPECT_EQ(d.created_at, "2024-01-01 00:00:00");
}

TEST_F(ArchiveReading, RecordStreamsLineByLine) {
    const Path path = make_zip(dir / "a.b2c", {{MANIFEST, manifest("")},
                                               {AIRCRAFT, "{\"a\":1}\n\n   \n{\"b\":NaN}\r\n\t{\"c\":[1,2]}  "},
                                               {FLIGHTS, "{\"a\":1}\n{\"b\":2}\n{\"c\":\n{\"d\":4}\n"}});
    EXPECT_EQ(records(path, AIRCRAFT), (std::vector<std::string>{R"({"a":1})", R"({"b":NaN})", R"({"c":[1,2]})"}));
    EXPECT_EQ(records(path, PROPELLERS), std::vector<std::string>{}) << "a missing member is no failure";
    zip_file::ZipReader archive = open_archive(path);
    RecordStream stream(archive, FLIGHTS);
    Json record;
    EXPECT_TRUE(stream.next(record));
    EXPECT_TRUE(stream.next(record));
    EXPECT_EQ(record["b"], 2);
    EXPECT_THAT(error_message<ArchiveError>([&] { stream.next(record); }), ::testing::HasSubstr("3 行目"));
}

// Counts of a manifest are held to 0..COUNT_CAP before they become
// integers, whatever number or other value they are.
TEST_F(ArchiveReading, ManifestCountsAreCheckedBeforeTheyBecomeIntegers) {
    const Path path = make_zip(dir / "counts.b2c",
                               {{MANIFEST, manifest(R"("counts": {"a": 1e30, "b": 1e300, "c": NaN, "d": -Infinity,)"
                                                    R"( "e": 12, "f": 2.75, "g": -4, "h": 1e19,)"
                                                    R"( "i": "7", "j": Infinity, "k": -1e300})")}});
    const data_archive::ArchiveDescription d = description_of(describe_archive(path));
    const std::vector<std::pair<const char*, long long>> expected = {
        {"a", COUNT_CAP}, {"b", COUNT_CAP}, {"c", 0},         {"d", 0}, {"e", 12}, {"f", 2},
        {"g", 0},         {"h", COUNT_CAP}, {"j", 0},         {"k", 0}};
    for (const auto& [name, count] : expected) EXPECT_EQ(d.counts.of(name), count) << name;
    EXPECT_EQ(d.counts.count("i"), 0u) << "text is no count";
}

// The reader hands its lines over in batches (4,096 lines, or half a
// megabyte of records or of inflated text): a malformed line in a later
// batch is reported with its line number as one in the first is, after
// every record before it, and again at every later call.
TEST_F(ArchiveReading, ABadLinePastTheFirstBatchIsReportedWithItsLine) {
    struct Case {
        const char* what;
        int good;         // records before the bad line
        size_t padding;   // bytes of text in each record
    };
    const Case cases[] = {
        {"past two batches of lines", 9000, 0},
        {"past two batches of bytes", 1500, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string member;
        for (int i = 0; i < c.good; ++i) {
            member += "{\"i\":" + std::to_string(i) + ",\"t\":\"" + std::string(c.padding, 'x') + "\"}\n";
        }
        member += "{\"i\":\n{\"i\":0}\n";
        const Path path = make_zip(dir / "late.b2c", {{MANIFEST, manifest("")}, {AIRCRAFT, member}});
        zip_file::ZipReader archive = open_archive(path);
        RecordStream stream(archive, AIRCRAFT);
        Json record;
        int read = 0;
        for (; read < c.good && stream.next(record); ++read) ASSERT_EQ(record["i"], read);
        EXPECT_EQ(read, c.good);
        const std::string where = std::string(AIRCRAFT) + " の " + std::to_string(c.good + 1) + " 行目";
        EXPECT_THAT(error_message<ArchiveError>([&] { stream.next(record); }), ::testing::HasSubstr(where));
        EXPECT_THAT(error_message<ArchiveError>([&] { stream.next(record); }), ::testing::HasSubstr(where));
    }
}

// The parser quotes the token it stopped in; a line of a megabyte's text
// with a control character in it gives a message a box can show, not the
// megabyte.
TEST_F(ArchiveReading, ABadLongLineGivesAShortMessage) {
    const std::string member = "{\"t\": \"" + std::string(1 << 20, 'x') + "\x01\"}\n";
    const Path path = make_zip(dir / "long.b2c", {{MANIFEST, manifest("")}, {AIRCRAFT, member}});
    zip_file::ZipReader archive = open_archive(path);
    RecordStream stream(archive, AIRCRAFT);
    Json record;
    const std::string message = error_message<ArchiveError>([&] { stream.next(record); });
    EXPECT_THAT(message, ::testing::HasSubstr(std::string(AIRCRAFT) + " の 1 行目"));
    EXPECT_LT(message.size(), 1000u);
}

namespace {

// The threads of this process, from the kernel's list.
size_t thread_count() {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                             std::filesystem::directory_iterator()));
}

// The thread count once it has come down to `expected` (or after the limit
// of a wait): a joined thread leaves the kernel's list a moment after the
// join returns.
size_t thread_count_settled(size_t expected) {
    (void)halvane::testing::wait_until([&] { return thread_count() <= expected; });
    return thread_count();
}

}  // namespace

// A stream given up midway through a large member (its helper waiting for
// room, batches being parsed) ends at once, its threads joined, and leaves
// the archive to the next stream.
TEST_F(ArchiveReading, AStreamDestroyedMidwayJoinsItsThreads) {
    constexpr int LINES = 40000;
    std::string member;
    member.reserve(static_cast<size_t>(LINES) * 40);
    for (int i = 0; i < LINES; ++i) member += "{\"i\":" + std::to_string(i) + ",\"t\":\"abcdefghijklmnop\"}\n";
    const Path path = make_zip(dir / "large.b2c", {{MANIFEST, manifest("")}, {AIRCRAFT, member}});
    zip_file::ZipReader archive = open_archive(path);
    const size_t threads = thread_count();
    Json record;
    for (int taken : {0, 1, 9000}) {
        SCOPED_TRACE(taken);
        {
            RecordStream stream(archive, AIRCRAFT);
            for (int i = 0; i < taken; ++i) {
                ASSERT_TRUE(stream.next(record));
                ASSERT_EQ(record["i"], i);
            }
        }
        EXPECT_EQ(thread_count_settled(threads), threads);
    }
    RecordStream whole(archive, AIRCRAFT);
    int read = 0;
    while (whole.next(record)) ASSERT_EQ(record["i"], read++);
    EXPECT_EQ(read, LINES);
}

// The cancel test runs before every line and every block: a member of
// blank lines only (which give no record) stops at once when asked.
TEST_F(ArchiveReading, ACancelStopsAMemberOfBlankLinesAtOnce) {
    const Path path = make_zip(dir / "newlines.b2c", {{MANIFEST, manifest("")}, {AIRCRAFT, std::string(4 << 20, '\n')}});
    EXPECT_LT(std::filesystem::file_size(path), 200000u) << "a small file of many lines";
    zip_file::ZipReader archive = open_archive(path);
    Json record;
    {
        // Gone (its reading thread joined) before the next stream reads the archive.
        long long asked = 0;
        RecordStream stream(archive, AIRCRAFT, [&] {
            if (++asked > 1000) throw Cancelled("stopped");
        });
        EXPECT_THROW(stream.next(record), Cancelled);
        EXPECT_EQ(asked, 1001);
    }

    long long lines_asked = 0;
    RecordStream whole(archive, AIRCRAFT, [&] { ++lines_asked; });
    EXPECT_FALSE(whole.next(record));
    EXPECT_GT(lines_asked, 4 << 20) << "asked for every line";
}

// Every hostile file is refused with a message for the user and leaves the
// file as it was.
TEST_F(ArchiveReading, HostileArchivesAreRefused) {
    const Path good = make_zip(dir / "good.b2c", {{MANIFEST, manifest(R"("format_version": 2)")}});
    const std::string good_bytes = read_file(good);
    struct Case {
        const char* what;
        std::function<Path()> make;
        const char* message;  // the start of the message
    };
    auto bytes = [&](const char* name, std::string content) {
        write_file(dir / name, content);
        return dir / name;
    };
    const std::vector<Case> cases = {
        {"missing file", [&] { return dir / "none.b2c"; }, "データ書庫として読めません: "},
        {"not a ZIP", [&] { return bytes("text.b2c", "hello\n"); }, "データ書庫として読めません: "},
        {"truncated", [&] { return bytes("cut.b2c", good_bytes.substr(0, good_bytes.size() / 2)); }, "データ書庫として読めません: "},
        {"bad checksum",
         [&] {
             std::string b = good_bytes;
             b[30 + std::string(MANIFEST).size() + 3] ^= 0x55;  // inside the deflated manifest
             return bytes("crc.b2c", b);
         },
         "データ書庫として読めません: "},
        {"duplicate names",
         [&] {
             std::string b = read_file(make_zip(dir / "dup0.b2c", {{"manifest.jsoo", "{}"}, {MANIFEST, manifest("")}}));
             for (size_t at = b.find("manifest.jsoo"); at != std::string::npos; at = b.find("manifest.jsoo"))
                 b.replace(at, 13, MANIFEST);
             return bytes("dup.b2c", b);
         },
         "データ書庫として読めません: "},
        {"no manifest", [&] { return make_zip(dir / "nomani.b2c", {{AIRFOILS, ""}}); }, "データ書庫として読めません: "},
        {"manifest beyond its cap",
         [&] { return make_zip(dir / "big.b2c", {{MANIFEST, manifest(R"("pad": ")" + std::string(MANIFEST_CAP, 'x') + "\"")}}); },
         "データ書庫として読めません: "},
        {"deep JSON",
         [&] { return make_zip(dir / "deep.b2c", {{MANIFEST, std::string(10000, '[') + std::string(10000, ']')}}); },
         "データ書庫として読めません: "},
        {"byte-order mark", [&] { return make_zip(dir / "bom.b2c", {{MANIFEST, "\xEF\xBB\xBF" + manifest("")}}); },
         "データ書庫として読めません: "},
        {"array manifest", [&] { return make_zip(dir / "arr.b2c", {{MANIFEST, "[1]"}}); }, "データ書庫として読めません: "},
        {"bad format_version", [&] { return make_zip(dir / "fv.b2c", {{MANIFEST, manifest(R"("format_version": "abc")")}}); },
         "データ書庫として読めません: "},
        {"format_version past any integer",
         [&] { return make_zip(dir / "fv2.b2c", {{MANIFEST, manifest(R"("format_version": 1e300)")}}); },
         "データ書庫として読めません: format_version が整数ではありません"},
        {"section_versions not an object",
         [&] { return make_zip(dir / "sv.b2c", {{MANIFEST, manifest(R"("format_version": 2, "section_versions": [3])")}}); },
         "データ書庫として読めません: section_versions"},
        {"other format", [&] { return make_zip(dir / "other.b2c", {{MANIFEST, R"({"format": "x"})"}}); },
         "Brisane のデータ書庫ではありません。"},
        {"encrypted member",
         [&] {
             const Path path = dir / "secret.b2c";
             const std::string text = manifest("");
             int error = 0;
             zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
             zip_source_t* source = zip_source_buffer(zip, text.data(), text.size(), 0);
             const zip_int64_t index = zip_file_add(zip, MANIFEST, source, ZIP_FL_ENC_UTF_8);
             EXPECT_EQ(zip_file_set_encryption(zip, static_cast<zip_uint64_t>(index), ZIP_EM_AES_256, "secret"), 0);
             EXPECT_EQ(zip_close(zip), 0);
             return path;
         },
         "データ書庫として読めません: "},
        {"a member its manifest lists is missing",
         [&] {
             return make_zip(dir / "lost.b2c", {{MANIFEST, manifest(R"("format_version": 2, "files": ["airfoils.jsonl"])")}});
         },
         "データ書庫として読めません: airfoils.jsonl がありません"},
        {"too many members",
         [&] {
             Members m = {{MANIFEST, manifest("")}};
             for (int i = 0; i < 10001; ++i) m.emplace_back("m" + std::to_string(i), "");
             return make_zip(dir / "many.b2c", m);
         },
         "データ書庫として読めません: "},
    };
    for (const Case& c : cases) {
        const Path path = c.make();
        const std::string before = std::filesystem::exists(path) ? read_file(path) : "";
        EXPECT_THAT(error_message<ArchiveError>([&] { describe_archive(path); }), ::testing::StartsWith(c.message))
            << c.what;
        EXPECT_EQ(std::filesystem::exists(path) ? read_file(path) : "", before) << c.what;
    }
}

TEST(ArchiveJson, CapsOfOneValue) {
    EXPECT_EQ(parse_archive_json(R"({"a":[1,-2.5e3,NaN,-Infinity,"x\"[["]})")["a"][0], 1);
    EXPECT_EQ(parse_archive_json("9223372036854775807"), std::numeric_limits<int64_t>::max());
    for (const std::string& text : {std::string("1180591620717411303424"), std::string("[-9223372036854775809]"),
                                   std::string(65, '[') + std::string(65, ']'), std::string("\xEF\xBB\xBF{}"),
                                   std::string("\"\xff\"")})
        EXPECT_THROW(parse_archive_json(text), InvalidValue) << text.substr(0, 30);
    EXPECT_NO_THROW(parse_archive_json(std::string(64, '[') + std::string(64, ']')));
    // Digits after a point or in an exponent are part of a real, not an integer of their own.
    const Json reals = parse_archive_json("[0.12345678901234567890123, 2.5e-0000000000000000000001]");
    EXPECT_NEAR(reals[0].get<double>(), 0.123456789012345678, 1e-15);
    EXPECT_NEAR(reals[1].get<double>(), 0.25, 1e-15);
}

// Lines are read whole wherever the member's blocks of 64 KiB end: short
// ones with every length around a block, and long ones over many blocks,
// each record as written and in order.
TEST_F(ArchiveReading, LinesAcrossReadBlocksComeWholeAndInOrder) {
    std::vector<std::string> written;
    std::string text;
    for (size_t length : {size_t{1} << 16, size_t{200000}, size_t{3}, (size_t{1} << 16) - 9, size_t{700000}}) {
        for (int k = 0; k < 3; ++k) {
            const std::string record = "{\"k\":\"" + std::string(length + static_cast<size_t>(k), 'a' + k) + "\"}";
            written.push_back(record);
            text += record + "\n";
        }
    }
    for (int k = 0; k < 2000; ++k) {
        written.push_back("[" + std::to_string(k) + "]");
        text += written.back() + (k % 7 == 0 ? "\r\n" : "\n");
    }
    const Path path = make_zip(dir / "lines.b2c", {{MANIFEST, manifest("")}, {AIRFOILS, text}});
    EXPECT_EQ(records(path, AIRFOILS), written);
}

// A line of empty objects takes some 27 times its text in memory: 42 MB of
// "{}," (within LINE_CAP, and deflated to a few tens of kilobytes) would be
// over a gigabyte once parsed. It is refused, naming its line, before the
// parser builds any of it.
TEST_F(ArchiveReading, ARecordThatWouldFillTheMemoryIsRefusedBeforeItIsBuilt) {
    std::string line = "[";
    line.reserve(size_t{42} << 20);
    for (size_t i = 0; i < size_t{14} << 20; ++i) line += "{},";
    line += "{}]";
    ASSERT_LT(line.size(), LINE_CAP);
    const Path path = make_zip(dir / "objects.b2c", {{MANIFEST, manifest("")}, {AIRFOILS, "{}\n" + line + "\n"}});
    EXPECT_THAT(error_message<ArchiveError>([&] { records(path, AIRFOILS); }),
                ::testing::StartsWith("データ書庫として読めません: airfoils.jsonl の 2 行目: JSON value too large"));
}

// A directory that declares more members or bytes than the caps is refused
// from its end record alone, before libzip reads it: the records here
// declare a million members that are not there at all.
TEST(ZipReaderCaps, AnOversizedDirectoryIsRefusedFromItsEndRecord) {
    halvane::testing::TempDir dir;
    auto le = [](uint64_t v, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
        return out;
    };
    auto end_record = [&](uint64_t entries, uint64_t directory_bytes, uint64_t directory_at) {
        return le(0x06054b50, 4) + le(0, 4) + le(std::min<uint64_t>(entries, 0xffff), 2) +
               le(std::min<uint64_t>(entries, 0xffff), 2) + le(std::min<uint64_t>(directory_bytes, 0xffffffff), 4) +
               le(std::min<uint64_t>(directory_at, 0xffffffff), 4) + le(0, 2);
    };
    const std::string padding(4096, '\0');
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a million members, ZIP64",
         [&] {
             const std::string zip64 = le(0x06064b50, 4) + le(44, 8) + le(45, 2) + le(45, 2) + le(0, 4) + le(0, 4) +
                                       le(1000000, 8) + le(1000000, 8) + le(46000000, 8) + le(0, 8);
             const uint64_t zip64_at = padding.size();
             const std::string locator = le(0x07064b50, 4) + le(0, 4) + le(zip64_at, 8) + le(1, 4);
             return padding + zip64 + locator + end_record(0xffff, 0xffffffff, 0xffffffff);
         }()},
        {"60000 members", padding + end_record(60000, 60000 * 46, 0)},
        {"a directory larger than the file", padding + end_record(3, 1 << 20, 0)},
    };
    for (const auto& [what, bytes] : cases) {
        const Path path = dir / "huge.zip";
        write_file(path, bytes);
        EXPECT_THAT(error_message<Error>([&] { zip_file::ZipReader{path}; }), ::testing::HasSubstr("書庫の"))
            << what;
    }
    // The file's size scales the inflate cap: a small file inflates less.
    const Path zeros = make_zip(dir / "zeros.zip", {{"zeros", std::string(4 << 20, '\0')}});
    zip_file::ZipReader scaled(zeros, zip_file::ReadCaps{.inflated = 0, .inflated_per_byte = 100});
    EXPECT_THROW(scaled.read_all("zeros", size_t{8} << 20), Error);
}

// A member the archive holds encrypted, or compressed by a method libzip
// cannot inflate, is refused by name when it is opened; the other members
// stay readable.
TEST(ZipReaderCaps, EncryptedAndUnknownCompressedMembersAreRefusedByName) {
    halvane::testing::TempDir dir;
    // Stored members; the second's method then set to 6 (imploded) in its
    // local header and its directory entry.
    const Path unknown = dir / "unknown.zip";
    {
        int error = 0;
        zip_t* z = zip_open(unknown.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(z, nullptr);
        for (const char* name : {"plain.json", "odd.json"}) {
            zip_source_t* source = zip_source_buffer(z, "{}", 2, 0);
            const zip_int64_t index = zip_file_add(z, name, source, ZIP_FL_ENC_UTF_8);
            ASSERT_GE(index, 0);
            zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        }
        ASSERT_EQ(zip_close(z), 0);
        std::string bytes = read_file(unknown);
        const auto patch = [&](const std::string& signature, size_t method_at) {
            for (size_t at = bytes.find(signature); at != std::string::npos; at = bytes.find(signature, at + 4)) {
                if (bytes.compare(at + (signature[2] == '\x01' ? 46 : 30), 8, "odd.json") == 0) bytes[at + method_at] = 6;
            }
        };
        patch(std::string("PK\x03\x04", 4), 8);
        patch(std::string("PK\x01\x02", 4), 10);
        write_file(unknown, bytes);
    }
    zip_file::ZipReader odd(unknown);
    EXPECT_EQ(odd.read_all("plain.json", 100), "{}");
    EXPECT_EQ(error_message<Error>([&] { odd.read_all("odd.json", 100); }), "odd.json は対応していない方式で圧縮されています");

    if (!zip_encryption_method_supported(ZIP_EM_TRAD_PKWARE, 1)) GTEST_SKIP() << "libzip cannot encrypt here";
    const Path locked = dir / "locked.zip";
    {
        int error = 0;
        zip_t* z = zip_open(locked.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(z, nullptr);
        for (const char* name : {"plain.json", "secret.json"}) {
            const zip_int64_t index = zip_file_add(z, name, zip_source_buffer(z, "{}", 2, 0), ZIP_FL_ENC_UTF_8);
            ASSERT_GE(index, 0);
            if (std::string(name) == "secret.json") {
                ASSERT_EQ(zip_file_set_encryption(z, static_cast<zip_uint64_t>(index), ZIP_EM_TRAD_PKWARE, "pw"), 0);
            }
        }
        ASSERT_EQ(zip_close(z), 0);
    }
    zip_file::ZipReader archive(locked);
    EXPECT_EQ(archive.read_all("plain.json", 100), "{}");
    EXPECT_EQ(error_message<Error>([&] { archive.read_all("secret.json", 100); }), "secret.json は暗号化されています");
}

TEST(ZipReaderCaps, InflatedBytesAreCountedWhileRead) {
    halvane::testing::TempDir dir;
    const Path path = make_zip(dir / "bomb.zip", {{"zeros", std::string(4 << 20, '\0')}});
    EXPECT_LT(std::filesystem::file_size(path), 20000u) << "a small file that inflates far";
    zip_file::ZipReader archive(path, zip_file::ReadCaps{.entries = 10, .inflated = 1 << 20});
    EXPECT_THROW(archive.read_all("zeros", size_t{8} << 20), Error);
    zip_file::ZipReader roomy(path);
    EXPECT_THROW(roomy.read_all("zeros", 1 << 20), Error) << "the caller's cap on one member";
    EXPECT_EQ(roomy.read_all("zeros", size_t{8} << 20).size(), 4u << 20);
}

namespace {

// The deflated bytes of every member, as stored in the ZIP.
Members compressed_members(const Path& path) {
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &error);
    EXPECT_NE(z, nullptr);
    Members out;
    if (z == nullptr) return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
        std::string bytes(st.comp_size, '\0');
        zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), ZIP_FL_COMPRESSED);
        EXPECT_EQ(zip_fread(f, bytes.data(), st.comp_size), static_cast<zip_int64_t>(st.comp_size));
        zip_fclose(f);
        out.emplace_back(st.name, bytes);
    }
    zip_close(z);
    return out;
}

}  // namespace

// A generated member is made on a helper thread some pieces ahead of the
// compression: its deflated bytes are those of the same bytes given whole,
// however the generator cuts them and however far it runs ahead, and the
// members after it see everything it did.
TEST(ZipWriterStream, GeneratedMembersDeflateAsTheirBytesGivenWhole) {
    halvane::testing::TempDir dir;
    std::string text;  // some megabytes of varied lines, several pieces of the generator
    for (int i = 0; text.size() < (6u << 20); ++i)
        text += "{\"sequence\":" + std::to_string(i) + ",\"x\":" + std::to_string(i * 0.37 - 11.0) + ",\"name\":\"翼" +
                std::to_string(i % 97) + "\"}\n";
    const Path whole = make_zip(dir / "whole.zip", {{"a.jsonl", text}, {"b.json", std::to_string(text.size())}});
    for (const size_t cut : {size_t{1} << 10, size_t{777}, size_t{1} << 20, text.size()}) {
        const Path made = dir / "made.zip";
        zip_file::ZipWriter zip(made);
        size_t at = 0;
        zip.add_stream("a.jsonl", [&](std::string& out) {
            out.append(text, at, cut);
            at = std::min(text.size(), at + cut);
            return at < text.size();
        });
        zip.add_stream("b.json", [&](std::string& out) {
            out += std::to_string(at);  // the member before it has ended
            return false;
        });
        zip.close();
        EXPECT_TRUE(compressed_members(made) == compressed_members(whole)) << "pieces of " << cut << " bytes";
    }
}

// A generator that throws, or a cancel asked while it runs ahead, stops the
// close at once and leaves no file.
TEST(ZipWriterStream, AFailingOrCancelledGeneratorLeavesNothing) {
    halvane::testing::TempDir dir;
    const Path path = dir / "stopped.zip";
    {
        zip_file::ZipWriter zip(path);
        int pieces = 0;
        zip.add_stream("a", [&](std::string& out) {
            out.append(100000, 'x');
            if (++pieces == 40) throw InvalidValue("generator failed");
            return true;
        });
        EXPECT_THROW(zip.close(), InvalidValue);
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    {
        zip_file::ZipWriter zip(path);
        std::atomic<int> pieces{0};
        zip.add_stream("a", [&](std::string& out) {
            out.append(100000, static_cast<char>('a' + pieces % 26));
            return ++pieces < 400;
        });
        EXPECT_THROW(zip.close([&] { return pieces > 100; }), Cancelled);
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}
