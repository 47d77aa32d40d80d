#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "airfoil/analysis_archive.h"
#include "airfoil/database.h"
#include "common/language.h"
#include "support/file_size_limit.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::analysis_archive;
using data_archive::ExportRequest;
using data_archive::ExportResult;

namespace {

// Every member of a ZIP file, by name, in the order stored.
std::vector<std::pair<std::string, std::string>> members_of(const Path& path) {
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &error);
    EXPECT_NE(z, nullptr);
    std::vector<std::pair<std::string, std::string>> out;
    if (z == nullptr) return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
        EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE) << st.name;
        std::string bytes(st.size, '\0');
        zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
        zip_fread(f, bytes.data(), st.size);
        zip_fclose(f);
        out.emplace_back(st.name, bytes);
    }
    zip_close(z);
    return out;
}

using halvane::testing::read_file;

std::vector<std::string> folder_listing(const Path& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A catalogue with one own airfoil used by one run of one point, and an
// airfoil of the UIUC collection that nothing uses.
class ArchiveExport : public ::testing::Test {
protected:
    void SetUp() override {
        database::initialize(db);
        sqlite::Connection conn(db);
        conn.exec(
            "INSERT INTO airfoils(id, name, filename, source, source_format, point_count, max_thickness, "
            "max_thickness_x, raw_text, imported_at) VALUES (1, '翼A', 'a.dat', 'own', 'Selig', 2, 0.12, 0.3, "
            "'翼A\n1 0\n0 0', '2024-01-01 00:00:00'), (2, 'U', 'u.dat', 'UIUC Airfoil Coordinates Database', 'Selig', "
            "0, NULL, NULL, '', '2024-01-01 00:00:00');"
            "INSERT INTO coordinates VALUES (1, 0, 1.0, 0.0), (1, 1, 0.0, 0.0);"
            "INSERT INTO solvers VALUES (1, 'XFOIL', '6.99', NULL);"
            "INSERT INTO analysis_runs(id, airfoil_id, solver_id, status, reynolds, mach, ncrit, xtr_top, xtr_bot, "
            "iter_limit, alpha_start, alpha_end, alpha_step, panel_count, converged_count, requested_count, log, "
            "error_message, created_at) VALUES (1, 1, 1, 'completed', 200000.0, 0.0, 9.0, 1.0, 1.0, 100, -5.0, 15.0, "
            "0.5, 160, 1, 1, '', '', '2024-05-01 10:00:00');"
            "INSERT INTO polar_points(id, run_id, sequence, request_alpha, converged, alpha, cl, cd, cdp, cm, "
            "top_xtr, bot_xtr, cp_json, bl_json, solver_data_json) VALUES (1, 1, 0, 1e-05, 1, 1e-05, 9e999, 0.01, NULL, -0.05, 1.0, 1.0, "
            "'[[1.0, 0.0, NaN]]', NULL, '{\"a\": 1}');");
        stores.aircraft = {{"glider", dir / "glider.db"}, {"hpa", dir / "hpa.db"}};
        stores.propeller = dir / "propeller.db";
        stores.flights = {{"glider", dir / "gliderSIM.db"}};
        sqlite::Connection(dir / "glider.db")
            .exec("CREATE TABLE aircraft(id INTEGER PRIMARY KEY, name TEXT); INSERT INTO aircraft VALUES (4, '機');");
        sqlite::Connection(dir / "gliderSIM.db")
            .exec(
                "CREATE TABLE flights(id INTEGER PRIMARY KEY, attempt_name TEXT);"
                "CREATE TABLE flight_samples(id INTEGER PRIMARY KEY, flight_id INTEGER, sequence INTEGER);"
                "INSERT INTO flights VALUES (1, 'f');"
                "INSERT INTO flight_samples VALUES (1, 1, 0), (2, 1, 1);");
        std::filesystem::create_directory(dir / "out");
    }

    ExportResult run(std::set<std::string> sections, bool include_cp = true, bool all_airfoils = false,
                     const data_archive::Progress& progress = {}, const data_archive::IsCancelled& cancelled = {},
                     std::optional<size_t> line_cap = std::nullopt) {
        return export_archive(ExportRequest{db, out, include_cp, all_airfoils, std::move(sections)}, stores, progress,
                              cancelled, line_cap);
    }

    halvane::testing::TempDir dir;
    Path db = dir / "catalogue.db";
    Path out = dir / "out" / "data.b2c";
    OtherStores stores;
};

const std::set<std::string> ALL = {"analyses", "aircraft", "propellers", "flights", "autocalc"};

}  // namespace

TEST_F(ArchiveExport, GoldenMembersAndManifest) {
    std::vector<std::tuple<long long, long long, std::string>> calls;
    const ExportResult r = run(ALL, true, false, [&](long long done, long long total, const std::string& text) {
        calls.emplace_back(done, total, text);
    });
    ASSERT_FALSE(r.cancelled);
    EXPECT_EQ(r.path, out);
    EXPECT_EQ(r.size, static_cast<long long>(std::filesystem::file_size(out)));
    EXPECT_EQ(folder_listing(dir / "out"), std::vector<std::string>{"data.b2c"});

    const auto members = members_of(out);
    std::vector<std::string> names;
    for (const auto& [name, bytes] : members) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"airfoils.jsonl", "analyses.jsonl", "aircraft.jsonl", "propellers.jsonl",
                                               "flights.jsonl", "autocalc.jsonl", "manifest.json"}));
    std::map<std::string, std::string> m(members.begin(), members.end());
    EXPECT_EQ(m["airfoils.jsonl"],
              "{\"name\":\"翼A\",\"filename\":\"a.dat\",\"source\":\"own\",\"source_format\":\"Selig\","
              "\"point_count\":2,\"max_thickness\":0.12,\"max_thickness_x\":0.3,\"max_camber\":null,"
              "\"max_camber_x\":null,\"raw_text\":\"翼A\\n1 0\\n0 0\",\"imported_at\":\"2024-01-01 00:00:00\","
              "\"source_id\":1,\"coordinates\":[[1.0,0.0],[0.0,0.0]]}\n");
    EXPECT_EQ(m["analyses.jsonl"],
              "{\"key\":\"5baafa16c0bee063c714\",\"airfoil\":\"a.dat\","
              "\"solver\":{\"name\":\"XFOIL\",\"version\":\"6.99\",\"executable\":null},"
              "\"run\":{\"status\":\"completed\",\"reynolds\":200000.0,\"mach\":0.0,\"ncrit\":9.0,\"xtr_top\":1.0,"
              "\"xtr_bot\":1.0,\"iter_limit\":100,\"alpha_start\":-5.0,\"alpha_end\":15.0,\"alpha_step\":0.5,"
              "\"panel_count\":160,\"converged_count\":1,\"requested_count\":1,\"log\":\"\",\"error_message\":\"\","
              "\"created_at\":\"2024-05-01 10:00:00\"},"
              "\"points\":[[0,1e-05,1,1e-05,Infinity,0.01,null,-0.05,1.0,1.0,\"[[1.0, 0.0, NaN]]\",null,"
              "\"{\\\"a\\\": 1}\"]]}\n");
    EXPECT_EQ(m["aircraft.jsonl"], "{\"kind\":\"glider\",\"row\":{\"id\":4,\"name\":\"機\"}}\n");
    EXPECT_EQ(m["propellers.jsonl"], "");
    EXPECT_EQ(m["flights.jsonl"],
              "{\"kind\":\"glider\",\"row\":{\"id\":1,\"attempt_name\":\"f\"},\"samples\":"
              "[{\"id\":1,\"flight_id\":1,\"sequence\":0},{\"id\":2,\"flight_id\":1,\"sequence\":1}]}\n");
    EXPECT_EQ(m["autocalc.jsonl"], "");

    std::string manifest = m["manifest.json"];
    const size_t at = manifest.find("\"created_at\": \"");
    ASSERT_NE(at, std::string::npos);
    manifest.replace(at + 15, 19, "YYYY-MM-DD hh:mm:ss");
    EXPECT_EQ(manifest,
              "{\n \"format\": \"brca-analysis-archive\",\n \"format_version\": 2,\n \"app_version\": \"\",\n"
              " \"created_at\": \"YYYY-MM-DD hh:mm:ss\",\n \"source_database\": \"catalogue.db\",\n"
              " \"sections\": [\n  \"aircraft\",\n  \"analyses\",\n  \"autocalc\",\n  \"flights\",\n  \"propellers\"\n ],\n"
              " \"section_versions\": {\n  \"aircraft\": 1,\n  \"analyses\": 1,\n  \"autocalc\": 1,\n  \"flights\": 2,\n"
              "  \"propellers\": 1\n },\n"
              " \"files\": [\n  \"airfoils.jsonl\",\n  \"analyses.jsonl\",\n  \"aircraft.jsonl\",\n  \"propellers.jsonl\",\n"
              "  \"flights.jsonl\",\n  \"autocalc.jsonl\"\n ],\n"
              " \"airfoil_columns\": [\n  \"name\",\n  \"filename\",\n  \"source\",\n  \"source_format\",\n"
              "  \"point_count\",\n  \"max_thickness\",\n  \"max_thickness_x\",\n  \"max_camber\",\n"
              "  \"max_camber_x\",\n  \"raw_text\",\n  \"imported_at\"\n ],\n"
              " \"run_columns\": [\n  \"status\",\n  \"reynolds\",\n  \"mach\",\n  \"ncrit\",\n  \"xtr_top\",\n"
              "  \"xtr_bot\",\n  \"iter_limit\",\n  \"alpha_start\",\n  \"alpha_end\",\n  \"alpha_step\",\n"
              "  \"panel_count\",\n  \"converged_count\",\n  \"requested_count\",\n  \"log\",\n  \"error_message\",\n"
              "  \"created_at\"\n ],\n"
              " \"point_columns\": [\n  \"sequence\",\n  \"request_alpha\",\n  \"converged\",\n  \"alpha\",\n"
              "  \"cl\",\n  \"cd\",\n  \"cdp\",\n  \"cm\",\n  \"top_xtr\",\n  \"bot_xtr\",\n  \"cp_json\",\n"
              "  \"bl_json\",\n  \"solver_data_json\"\n ],\n"
              " \"include_cp\": true,\n"
              " \"counts\": {\n  \"airfoils\": 1,\n  \"runs\": 1,\n  \"points\": 1,\n  \"aircraft\": 1,\n"
              "  \"propellers\": 0,\n  \"flights\": 1,\n  \"flight_samples\": 2,\n  \"autocalc\": 0\n }\n}");
    EXPECT_EQ(r.counts.of("flight_samples"), 2);

    using Call = std::tuple<long long, long long, std::string>;
    // The records' names are marked as the user's, for the dialog to show as typed.
    EXPECT_EQ(calls, (std::vector<Call>{{2, 4, "解析 " + user_part("XFOIL") + " / " + user_part("a.dat") + " を書き出しています…"},
                                        {3, 4, "機体 " + user_part("機") + " を書き出しています…"},
                                        {4, 4, "書き出しが終わりました"}}));
    const std::string command = "unzip -tq '" + out.string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << "unzip -t accepts the archive";
}

TEST_F(ArchiveExport, SectionsAndOptions) {
    struct Case {
        const char* what;
        std::set<std::string> sections;
        bool include_cp;
        bool all_airfoils;
        std::vector<std::string> members;  // non-empty members
        long long airfoils;
    };
    const std::vector<Case> cases = {
        {"nothing chosen", {}, true, false, {}, 0},
        {"unknown names ignored", {"aircraft", "weather"}, true, false, {"aircraft.jsonl"}, 0},
        {"all airfoils without the analyses", {"propellers"}, true, true, {}, 0},
        {"all airfoils", {"analyses"}, true, true, {"airfoils.jsonl", "analyses.jsonl"}, 2},
        {"without pressure data", {"analyses"}, false, false, {"airfoils.jsonl", "analyses.jsonl"}, 1},
    };
    for (const Case& c : cases) {
        const ExportResult r = run(c.sections, c.include_cp, c.all_airfoils);
        std::vector<std::string> filled, names;
        std::map<std::string, std::string> m;
        for (const auto& [name, bytes] : members_of(out)) {
            names.push_back(name);
            m[name] = bytes;
            if (!bytes.empty() && name != MANIFEST) filled.push_back(name);
        }
        EXPECT_EQ(filled, c.members) << c.what;
        EXPECT_EQ(names.at(0), AIRFOILS) << c.what;
        EXPECT_EQ(names.at(1), ANALYSES) << c.what;
        EXPECT_EQ(r.counts.of("airfoils"), c.airfoils) << c.what;
        const Json manifest = parse_json(m[MANIFEST]);
        EXPECT_EQ(manifest["include_cp"], c.include_cp) << c.what;
        EXPECT_EQ(manifest["sections"].size(), c.sections.size() - c.sections.count("weather")) << c.what;
        if (c.sections.contains("analyses")) {
            const Json record = parse_json(m[ANALYSES].substr(0, m[ANALYSES].find('\n')));
            const Json& point = record["points"][0];
            ASSERT_EQ(point.size(), 13u);
            EXPECT_EQ(point[10].is_null(), !c.include_cp) << c.what;
            EXPECT_EQ(point[12], "{\"a\": 1}") << c.what;
        }
    }
}

// Whenever the export stops (a cancel at any of its cancel tests, the
// compression included, or a failure thrown from the progress callback) the
// destination keeps its bytes and nothing else is left beside it.
TEST_F(ArchiveExport, StoppingAnywhereLeavesTheDestination) {
    std::ofstream(out, std::ios::binary) << "old archive";
    int completed_at = 0;
    for (int stop = 1; stop < 100 && completed_at == 0; ++stop) {
        int asked = 0;
        const ExportResult r = run(ALL, true, true, {}, [&] { return ++asked >= stop; });
        if (!r.cancelled) {
            completed_at = stop;
            break;
        }
        EXPECT_TRUE(r.path.empty());
        EXPECT_EQ(read_file(out), "old archive") << "cancel at test " << stop;
        EXPECT_EQ(folder_listing(dir / "out"), std::vector<std::string>{"data.b2c"}) << "cancel at test " << stop;
    }
    EXPECT_GT(completed_at, 5) << "every record section and the compression ask";

    std::ofstream(out, std::ios::binary | std::ios::trunc) << "old archive";
    EXPECT_THROW(run(ALL, true, true, [](long long, long long, const std::string&) { throw InvalidValue("stop"); }),
                 InvalidValue);
    EXPECT_EQ(read_file(out), "old archive");
    EXPECT_EQ(folder_listing(dir / "out"), std::vector<std::string>{"data.b2c"});
}

// A disk that fills up while the archive is written, anywhere from its first
// byte to its end, fails the export in the words of every save, naming the
// file the user chose (not the temporary one beside it); so does a folder
// that is gone. The earlier archive stays and nothing is left beside it.
TEST_F(ArchiveExport, AFullDiskOrAMissingFolderFailsNamingTheChosenFile) {
    ASSERT_FALSE(run(ALL, true, true).cancelled);
    const auto size = static_cast<rlim_t>(std::filesystem::file_size(out));
    ASSERT_GT(size, 1000u);
    const std::string refused = "ファイルを保存できませんでした: " + out.string() + " (ファイルが大きすぎてこの場所には書けません)";
    // The manifest's time may deflate a few bytes shorter in another second.
    for (const rlim_t room : {rlim_t{0}, rlim_t{100}, size / 2, size - 64}) {
        SCOPED_TRACE("room for " + std::to_string(room) + " of " + std::to_string(size) + " bytes");
        std::ofstream(out, std::ios::binary | std::ios::trunc) << "old archive";
        std::string outcome;
        ASSERT_NO_FATAL_FAILURE(
            halvane::testing::run_with_file_size_limit(room, [&] { run(ALL, true, true); }, outcome));
        EXPECT_EQ(outcome, refused);
        EXPECT_EQ(read_file(out), "old archive");
        EXPECT_EQ(folder_listing(dir / "out"), std::vector<std::string>{"data.b2c"});
    }

    const Path gone = dir / "gone";
    out = gone / "data.b2c";
    EXPECT_EQ(halvane::testing::error_message<FileNotFound>([&] { run(ALL); }),
              "保存先のフォルダがありません: " + gone.string());
    EXPECT_FALSE(std::filesystem::exists(gone));
}

// A flight whose line would pass the readers' cap (a flight of hours) makes
// an archive that no import reads: the export fails, naming the flight,
// instead of reporting it written.
TEST_F(ArchiveExport, AFlightPastTheLineCapFailsTheExport) {
    // The fixture's flight, with samples of 64 KiB enough to pass a cap of
    // 1 MiB (the readers' 256 MiB take a flight of some three and a half
    // hours at 30 Hz; the export's check is the same at any cap).
    const int64_t sample_bytes = 64 << 10;
    const size_t cap = size_t{1} << 20;
    sqlite::Connection conn(dir / "gliderSIM.db");
    conn.exec("ALTER TABLE flight_samples ADD COLUMN state TEXT; BEGIN");
    auto add = conn.prepare("INSERT INTO flight_samples(flight_id, sequence, state) VALUES (1, ?, printf('%.*c', ?, 's'))");
    for (int64_t i = 2; (i - 2) * sample_bytes <= static_cast<int64_t>(cap); ++i) {
        add.reset();
        add.bind_all(i, sample_bytes).run();
    }
    conn.exec("COMMIT");
    conn.close();
    std::ofstream(out, std::ios::binary) << "old archive";
    const std::string message =
        halvane::testing::error_message<InvalidValue>([&] { run({"flights"}, true, false, {}, {}, cap); });
    EXPECT_NE(message.find(user_part("f")), std::string::npos) << message;
    EXPECT_NE(message.find(std::to_string(cap)), std::string::npos) << message;
    EXPECT_EQ(read_file(out), "old archive");
    EXPECT_EQ(folder_listing(dir / "out"), std::vector<std::string>{"data.b2c"});
}

TEST_F(ArchiveExport, StoreFilesAreNoDestination) {
    // A store under a second name (a hard link), the journal beside the file
    // a store's link points at, and a store this process uses that the
    // export does not carry (a catalogue it opened elsewhere) are stores too.
    std::filesystem::create_hard_link(db, dir / "out" / "catalogue-link.b2c");
    std::filesystem::create_directory(dir / "elsewhere");
    sqlite::Connection(dir / "elsewhere" / "hpa-real.db").exec("CREATE TABLE aircraft(id INTEGER PRIMARY KEY, name TEXT)");
    std::filesystem::create_symlink(dir / "elsewhere" / "hpa-real.db", dir / "hpa.db");
    const Path other_catalogue = dir / "elsewhere" / "other.sqlite3";
    database::initialize(other_catalogue);
    for (const Path& target : {db, dir / "glider.db", dir / "out" / ".." / "propeller.db",
                               Path(db.string() + "-wal"), dir / "glider.db-journal", dir / "propeller.db-shm",
                               dir / "out" / "catalogue-link.b2c", dir / "elsewhere" / "hpa-real.db-journal",
                               other_catalogue, Path(other_catalogue.string() + "-journal")}) {
        const std::string before = std::filesystem::exists(target) ? read_file(target) : "";
        EXPECT_THROW(export_archive(ExportRequest{db, target, true, false, ALL}, stores), InvalidValue) << target;
        EXPECT_EQ(std::filesystem::exists(target) ? read_file(target) : "", before);
    }
}

TEST_F(ArchiveExport, CountsBeforeAnExport) {
    const data_archive::Counts c = database_counts(db);
    EXPECT_EQ(c, (data_archive::Counts{{"runs", 1}, {"points", 1}, {"cp_points", 1}, {"airfoils", 2},
                                       {"used_airfoils", 1}, {"own_airfoils", 1}}));
    const Path fresh = dir / "new" ;
    std::filesystem::create_directory(fresh);
    EXPECT_EQ(database_counts(fresh / "c.db").of("runs"), 0);
    EXPECT_TRUE(std::filesystem::exists(fresh / "c.db")) << "a missing catalogue is created";

    // The aircraft names u.dat, which only its row carries; the unreadable
    // stores below add nothing, and take nothing from the readable one.
    sqlite::Connection(dir / "glider.db").exec("ALTER TABLE aircraft ADD COLUMN wing_airfoil_id INTEGER;"
                                               "UPDATE aircraft SET wing_airfoil_id=2");
    std::ofstream(dir / "propeller.db") << "not a database, but long enough to be read as a file header....";
    EXPECT_EQ(database_counts(db, stores).of("export_airfoils"), 2);
    stores.autocalc = dir / "autocalc.db";
    std::ofstream(stores.autocalc) << "not a database, but long enough to be read as a file header....";
    stores.flights.emplace_back("hpa", dir / "hpaSIM.db");
    const data_archive::StoreCounts others = other_counts(stores);
    EXPECT_EQ(others.counts, (data_archive::Counts{{"aircraft", 1}, {"propellers", 0}, {"flights", 1},
                                                   {"flight_samples", 2}, {"autocalc", 0}}));
    // The two files that are no databases count 0 but are named, each once.
    ASSERT_EQ(others.unreadable.size(), 2u);
    EXPECT_EQ(others.unreadable[0].rfind("propeller.db: ", 0), 0u) << others.unreadable[0];
    EXPECT_EQ(others.unreadable[1].rfind("autocalc.db: ", 0), 0u) << others.unreadable[1];
    EXPECT_FALSE(std::filesystem::exists(dir / "hpaSIM.db")) << "counting creates no store";
    EXPECT_FALSE(std::filesystem::exists(dir / "hpa.db"));
}

// An archive written over an earlier one replaces it as every other save
// does: the replaced file keeps its permissions (an archive kept private stays
// private), and through a symbolic link the file the link points at is
// replaced while the link stays a link.
TEST_F(ArchiveExport, ReplacesTheEarlierArchiveAsSavesDo) {
    namespace fs = std::filesystem;
    // Owner rwx and group r: a mode a new file (0666 less the umask) never gets.
    const fs::perms kept = fs::perms::owner_all | fs::perms::group_read;
    std::ofstream(out, std::ios::binary) << "old archive";
    fs::permissions(out, kept);
    ASSERT_FALSE(run(ALL).cancelled);
    EXPECT_EQ(members_of(out).back().first, "manifest.json");
    EXPECT_EQ(fs::status(out).permissions(), kept);
    EXPECT_EQ(folder_listing(dir / "out"), std::vector<std::string>{"data.b2c"});

    const Path elsewhere = dir / "kept";
    fs::create_directory(elsewhere);
    std::ofstream(elsewhere / "real.b2c", std::ios::binary) << "old archive";
    fs::remove(out);
    fs::create_symlink(elsewhere / "real.b2c", out);
    const ExportResult r = run(ALL);
    ASSERT_FALSE(r.cancelled);
    EXPECT_TRUE(fs::is_symlink(out));
    EXPECT_EQ(members_of(elsewhere / "real.b2c").back().first, "manifest.json");
    EXPECT_EQ(r.size, static_cast<long long>(fs::file_size(elsewhere / "real.b2c")));
    EXPECT_EQ(folder_listing(dir / "out"), std::vector<std::string>{"data.b2c"});
    EXPECT_EQ(folder_listing(elsewhere), std::vector<std::string>{"real.b2c"});
}
