// An archive's airfoil whose stated point count is not the number of its
// coordinates is refused, whatever the two numbers: a small stated count let
// any number of points in past the bound that a missing count is held to.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "airfoil/analysis_archive.h"
#include "airfoil/archive_import.h"
#include "airfoil/database.h"
#include "airfoil/zip_file.h"
#include "common/language.h"
#include "support/test_support.h"

using namespace halvane;
using namespace halvane::analysis_archive;

namespace {

std::map<std::string, std::string> members(const Path& path) {
    zip_file::ZipReader zip(path);
    std::map<std::string, std::string> out;
    for (const std::string& name : zip.names()) out[name] = zip.read_all(name, 1 << 26);
    return out;
}

void write_members(const Path& path, const std::map<std::string, std::string>& members) {
    zip_file::ZipWriter zip(path);
    for (const auto& [name, content] : members) zip.add_bytes(name, content);
    zip.close();
}

std::string airfoil_count(const Path& db) {
    sqlite::Connection conn(db);
    return sqlite::all_rows(conn, "SELECT COUNT(*) AS n FROM airfoils").front().text("n") + " airfoils, " +
           sqlite::all_rows(conn, "SELECT COUNT(*) AS n FROM coordinates").front().text("n") + " points";
}

}  // namespace

TEST(ArchivePointCount, AStatedCountThatIsNotTheCoordinatesIsRefused) {
    halvane::testing::TempDir dir;
    const Path source = dir / "source.db";
    database::initialize(source);
    sqlite::Connection(source).exec(
        "INSERT INTO airfoils(id, name, filename, source, point_count, raw_text) VALUES "
        "(1, 'A', 'a.dat', 'own', 3, 'A'), (2, 'B', 'b.dat', 'own', 0, 'B');"
        "INSERT INTO coordinates VALUES (1, 0, 1.0, 0.0), (1, 1, 0.0, 0.05), (1, 2, 1.0, 0.0);");
    const Path good = dir / "good.b2c";
    export_archive(data_archive::ExportRequest{source, good, true, true, {"analyses"}}, OtherStores{});
    const auto m = members(good);
    const std::string& lines = m.at(AIRFOILS);
    ASSERT_NE(lines.find("a.dat"), std::string::npos);
    const std::string first_line = lines.substr(0, lines.find('\n'));
    const Json record = parse_json(first_line);
    ASSERT_EQ(record.at("filename").get<std::string>(), "a.dat");

    std::string many = "[";
    for (size_t i = 0; i < 1000001; ++i) many += i == 0 ? "[0,0]" : ",[0,0]";
    many += "]";
    struct Case {
        const char* what;
        Json point_count;
        std::string coordinates;
    };
    const Case cases[] = {
        {"three stated, a million and one given", 3, many},
        {"three stated, two given", 3, "[[1.0, 0.0], [0.0, 0.0]]"},
        {"three stated, four given", 3.0, "[[1.0, 0.0], [0.0, 0.05], [0.0, -0.05], [1.0, 0.0]]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Json changed_record = record;
        changed_record["point_count"] = c.point_count;
        changed_record["coordinates"] = parse_json(c.coordinates);
        auto changed = m;
        changed[AIRFOILS] = dump_json(changed_record, JsonStyle::compact()) + "\n" + lines.substr(first_line.size() + 1);
        const Path bad = dir / "bad.b2c";
        write_members(bad, changed);
        const Path target = dir / "target.db";
        database::initialize(target);
        const std::string before = airfoil_count(target);
        const std::string message =
            halvane::testing::error_message<data_archive::ArchiveError>([&] { import_archive(target, bad, OtherStores{}); });
        EXPECT_NE(message.find("point_count"), std::string::npos) << message;
        EXPECT_NE(message.find("a.dat"), std::string::npos) << message;
        EXPECT_EQ(airfoil_count(target), before);
        set_current_language("en");
        const std::string shown = tr(message);
        set_current_language("ja");
        EXPECT_FALSE(contains_japanese(shown)) << shown;
    }
    // The archive as written comes in whole: the counts agree, and an
    // airfoil without coordinates keeps the count it states.
    const Path target = dir / "whole.db";
    database::initialize(target);
    EXPECT_EQ(import_archive(target, good, OtherStores{}).counts.of("airfoils_added"), 2);
    EXPECT_EQ(airfoil_count(target), "2 airfoils, 3 points");
}
