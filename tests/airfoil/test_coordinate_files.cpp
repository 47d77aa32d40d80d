// The catalogue's Selig reader with its section metrics, and the same
// malformed files through both coordinate readers (catalogue and XFOIL).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "airfoil/airfoil_coordinates.h"
#include "airfoil/database.h"
#include "airfoil/xfoil_interface.h"
#include "common/language.h"
#include "common/number_text.h"
#include "common/text.h"
#include "naca_coordinates.h"
#include "support/test_support.h"

using namespace halvane;
using halvane::testing::TempDir;
using halvane::testing::write_file;

namespace {

std::filesystem::path write(const TempDir& dir, const std::string& name, const std::string& bytes) {
    const auto path = dir / name;
    write_file(path, bytes);
    return path;
}

std::string point_lines(const Eigen::MatrixX2d& p, const char* format = "%.6f %.6f", const char* eol = "\n") {
    std::string out;
    for (Eigen::Index i = 0; i < p.rows(); ++i) {
        out += cformat(format, p(i, 0), p(i, 1));
        out += eol;
    }
    return out;
}

Eigen::MatrixX2d loop(std::initializer_list<std::pair<double, double>> points) {
    Eigen::MatrixX2d m(static_cast<Eigen::Index>(points.size()), 2);
    Eigen::Index i = 0;
    for (const auto& [x, y] : points) m.row(i++) << x, y;
    return m;
}

}  // namespace

// ------------------------------------------------------------ catalogue reader

TEST(CatalogueReader, NameLineFileNameAndPoints) {
    TempDir dir;
    const auto p = halvane::testing::naca4(2, 4, 12, 17);  // 35 points
    const auto path = write(dir, "naca2412.dat", "NACA 2412\n" + point_lines(p));
    const auto parsed = database::parse_dat(path);
    EXPECT_EQ(parsed.name, "NACA 2412");
    EXPECT_EQ(parsed.filename, "naca2412.dat");
    EXPECT_EQ(parsed.point_count, 35);
    EXPECT_EQ(parsed.coordinates.rows(), 35);
    EXPECT_DOUBLE_EQ(parsed.coordinates(3, 0), std::stod(cformat("%.6f", p(3, 0))));
    EXPECT_EQ(parsed.repair_note, "");
    ASSERT_TRUE(parsed.max_thickness);
    EXPECT_NEAR(*parsed.max_thickness, 0.12, 0.003);
    EXPECT_NEAR(*parsed.max_camber, 0.02, 0.001);
    EXPECT_NEAR(*parsed.max_camber_x, 0.4, 0.1);  // the camber maximum is flat
}

TEST(CatalogueReader, LineRules) {
    struct Case {
        const char* what;
        std::string body;
        std::string name;
        std::vector<std::pair<double, double>> points;
    };
    const std::string four = "1 0\n0.5 0.1\n0 0\n0.5 -0.1\n";
    const std::vector<Case> cases = {
        {"comments and blanks anywhere", "# head\n\nfoil\n1 0\n  # mid\n\n0.5 0.1\n0 0\n0.5 -0.1\n", "foil",
         {{1, 0}, {0.5, 0.1}, {0, 0}, {0.5, -0.1}}},
        {"hash after blank is a further token", "foil\n1 0 #x\n0.5 0.1\n0 0\n0.5 -0.1\n0.2 0.05#\n", "foil",
         {{1, 0}, {0.5, 0.1}, {0, 0}, {0.5, -0.1}}},
        {"commas count as blanks", "foil\n1.0,0.0\n0.5, 0.1\n0 0\n0.5 -0.1\n", "foil",
         {{1, 0}, {0.5, 0.1}, {0, 0}, {0.5, -0.1}}},
        {"decimal comma", "foil\n1,0 0,5\n0.5 0.1\n0 0\n0.5 -0.1\n", "foil",
         {{1, 0}, {0.5, 0.1}, {0, 0}, {0.5, -0.1}}},
        {"third number ignored", "foil\n1 0\n0.5 0.1 0.0\n0 0\n0.5 -0.1\n", "foil",
         {{1, 0}, {0.5, 0.1}, {0, 0}, {0.5, -0.1}}},
        {"last header line wins", "first\nsecond, with comma\n" + four + "later text\n", "second, with comma",
         {{1, 0}, {0.5, 0.1}, {0, 0}, {0.5, -0.1}}},
        {"numeric header far from the outline is text", "2412 12\n" + four, "stem",
         {{1, 0}, {0.5, 0.1}, {0, 0}, {0.5, -0.1}}},
        {"no header", four, "stem", {{1, 0}, {0.5, 0.1}, {0, 0}, {0.5, -0.1}}},
        {"non-finite rows dropped, not a name", "foil\nnan 0.5\ninf inf\n" + four, "foil",
         {{1, 0}, {0.5, 0.1}, {0, 0}, {0.5, -0.1}}},
        {"unicode blanks and line separators", "foil\u3000\n1\u00a00\u20280.5 0.1\x0b" "0 0\r0.5 -0.1\r\n", "foil",
         {{1, 0}, {0.5, 0.1}, {0, 0}, {0.5, -0.1}}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const auto parsed = database::parse_dat(write(dir, "stem.dat", c.body));
        EXPECT_EQ(parsed.name, c.name) << c.what;
        ASSERT_EQ(parsed.coordinates.rows(), static_cast<Eigen::Index>(c.points.size())) << c.what;
        for (size_t i = 0; i < c.points.size(); ++i) {
            EXPECT_EXACT(parsed.coordinates(static_cast<Eigen::Index>(i), 0), c.points[i].first) << c.what;
            EXPECT_EXACT(parsed.coordinates(static_cast<Eigen::Index>(i), 1), c.points[i].second) << c.what;
        }
    }
}

TEST(CatalogueReader, TooFewPointsNamesTheFile) {
    TempDir dir;
    const auto path = write(dir, "three.dat", "foil\n1 0\n0 0\n1 0\n");
    try {
        database::parse_dat(path);
        FAIL();
    } catch (const InvalidValue& e) {
        EXPECT_STREQ(e.what(), "有効な座標が4点未満です: three.dat");
    }
    EXPECT_THROW(database::parse_dat(dir / "missing.dat"), FileNotFound);
}

TEST(CatalogueReader, OnlyRegularFilesOfACoordinateFilesSizeAreRead) {
    TempDir dir;
    const std::string foil = "foil\n" + point_lines(halvane::testing::naca4(0, 0, 12, 10));  // 21 points
    // A logger's "*.dat" among the coordinate files: an airfoil followed by
    // megabytes of other data is refused before it is read, not stored with
    // all of it as the airfoil's text.
    const auto big = write(dir, "log.dat", foil);
    std::filesystem::resize_file(big, airfoil_coordinates::MAX_FILE_BYTES + 1);
    const auto at_cap = write(dir, "cap.dat", foil);
    std::filesystem::resize_file(at_cap, airfoil_coordinates::MAX_FILE_BYTES);
    EXPECT_EQ(database::parse_dat(at_cap).point_count, 21);
    EXPECT_THAT(halvane::testing::error_message<Error>([&] { database::parse_dat(big); }),
                ::testing::StartsWith("座標ファイルとしては大きすぎます (上限 16 MiB): "));
    EXPECT_THROW(xfoil::parse_airfoil_dat(big.string()), Error);

    // A pipe so named is not opened: a writer waiting on it sees no reader.
    const auto fifo = dir / "pipe.dat";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        if (fd >= 0) {
            EXPECT_EQ(::write(fd, foil.data(), foil.size()), static_cast<ssize_t>(foil.size()));
            ::close(fd);
        }
    });
    bool refused = false;
    try {
        database::parse_dat(fifo);
    } catch (const Error&) {
        refused = true;
    }
    // Releases the writer either way.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    writer.join();
    if (reader >= 0) ::close(reader);
    ASSERT_TRUE(refused) << "a pipe was read as a coordinate file";

    // A folder import lists both as failed files and stores the others.
    std::filesystem::create_directories(dir / "in");
    std::filesystem::rename(big, dir / "in" / "log.dat");
    std::filesystem::rename(fifo, dir / "in" / "pipe.dat");
    write(dir, "in/good.dat", foil);
    const auto result = database::import_directory(dir / "c.sqlite3", dir / "in", {}, false);
    EXPECT_EQ(result.imported, 1);
    EXPECT_EQ(result.errors.size(), 2u);
}

TEST(CatalogueReader, Decodings) {
    TempDir dir;
    const std::string pts = "1 0\n0.5 0.1\n0 0\n0.5 -0.1\n";
    EXPECT_EQ(database::parse_dat(write(dir, "a.dat", "Eppler \xE9 387\n" + pts)).name, "Eppler é 387");
    EXPECT_EQ(database::parse_dat(write(dir, "b.dat", "\xEF\xBB\xBFnaca\n" + pts)).name, "naca");
    EXPECT_EQ(database::parse_dat(write(dir, "c.dat", "x\x81y\n" + pts)).name, "x\u0081y");  // Latin-1
    EXPECT_EQ(database::parse_dat(write(dir, "d.dat", "\x93q\x94\n" + pts)).name, "\u201cq\u201d");  // 1252
    EXPECT_EQ(database::read_text(write(dir, "e.dat", "a\r\nb\rc")), "a\r\nb\rc");
}

// Japanese names in Shift-JIS (as Japanese Windows writes them) read as
// Japanese; Latin names in Windows-1252 whose bytes also pair up as Shift-JIS
// read as before. The byte strings are the code pages' own encodings.
TEST(CatalogueReader, ShiftJisNamesAndLatinNamesThatLookAlike) {
    TempDir dir;
    const std::string pts = "1 0\n0.5 0.1\n0 0\n0.5 -0.1\n";
    struct Case {
        const char* what;
        std::string name_bytes;
        std::string name;
    };
    const std::vector<Case> cases = {
        {"kanji and katakana", "\x97\x83\x8C\x5E\x83\x65\x83\x58\x83\x67", "翼型テスト"},
        {"two kanji", "\x8E\xE5\x97\x83", "主翼"},
        {"with ASCII, backslash and tilde", "HPA \x97\x83\x8C\x5E 2\\3~", "HPA 翼型 2\\3~"},
        {"prolonged sound mark", "\x83\x8A\x83\x75 \x83\x8C\x81\x5B\x83\x58", "リブ レース"},
        {"NEC extension", "\x87\x40\x97\x83", "①翼"},
        // One kana or kanji among ASCII, whose bytes read in Windows-1252 as
        // no Latin text writes them ("—ƒ", "Œ^", "‹@", "ƒA").
        {"one kanji beside ASCII", "HPA \x97\x83 2", "HPA 翼 2"},
        {"one kanji after a figure", "NACA4412\x8C\x5E", "NACA4412型"},
        {"one kanji before ASCII", "\x8B\x40-01", "機-01"},
        {"one katakana", "\x83\x41 12", "ア 12"},
        // One kanji whose bytes read as a Latin letter before an accented
        // letter that no language writing the first puts after it ("Žå").
        {"one kanji read as Ž and å", "HPA \x8E\xE5 2", "HPA 主 2"},
        // Windows-1252 (and one Latin-1) names: every accented letter below
        // followed by an ASCII letter is a valid Shift-JIS pair.
        {"Hélène", "H\xE9l\xE8ne", "Hélène"},
        {"Bob’s foil", "Bob\x92s foil", "Bob’s foil"},
        {"Rénard", "R\xE9nard", "Rénard"},
        {"Eppler é 12", "Eppler \xE9 12", "Eppler é 12"},
        {"Göttingen 535", "G\xF6ttingen 535", "Göttingen 535"},
        {"ÖSTERREICH", "\xD6STERREICH", "ÖSTERREICH"},
        {"quoted", "\x93q\x94", "\u201cq\u201d"},
        {"Šimon Žák", "\x8Aimon \x8E\xE1k", "Šimon Žák"},
        {"ŠÉF in capitals", "\x8A\xC9" "F", "ŠÉF"},
        {"Latin-1 with 0x81", "x\x81y", "x\u0081y"},
        {"Japanese run cut short", "\x97\x83\x8C\x5E\x83", "\u2014\u0192\u0152^\u0192"},
    };
    for (const auto& c : cases) {
        const auto path = write(dir, "f.dat", c.name_bytes + "\n" + pts);
        EXPECT_EQ(database::parse_dat(path).name, c.name) << c.what;
        EXPECT_EQ(airfoil_coordinates::read_coordinates(airfoil_coordinates::read_text(path), "f.dat").name, c.name)
            << c.what;
    }
}

namespace {

// UTF-8 text as UTF-16 bytes in the given order, with a byte-order mark or not.
std::string utf16_bytes(const std::string& utf8, bool little, bool mark) {
    std::u16string units = mark ? u"\uFEFF" : u"";
    for (char32_t c : utf8_decode(utf8)) {
        if (c < 0x10000) {
            units.push_back(static_cast<char16_t>(c));
        } else {
            units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
    }
    std::string out;
    for (char16_t u : units) {
        const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
        out += little ? std::string{low, high} : std::string{high, low};
    }
    return out;
}

struct Utf16Form {
    const char* what;
    bool little;
    bool mark;
};
constexpr Utf16Form UTF16_FORMS[] = {
    {"little-endian with its mark", true, true},
    {"big-endian with its mark", false, true},
    {"little-endian without a mark", true, false},
    {"big-endian without a mark", false, false},
};

}  // namespace

// A coordinate file saved as UTF-16 text (Windows' "Unicode"), in either byte
// order, with or without its byte-order mark, reads as the same file in UTF-8:
// its name (kanji, kana, a character beyond the BMP, a full-width blank) and
// every point. Text with a stray zero byte that is no UTF-16 reads as before.
TEST(CatalogueReader, Utf16TextReadsAsTheSameText) {
    TempDir dir;
    const std::string text = "翼型テスト\u3000\U0001D538 12%\r\n1.0 0.0\r\n0.5 0.06\r\n0.0 0.0\r\n0.5 -0.05\r\n1.0 0.0\r\n";
    const auto reference = airfoil_coordinates::read_coordinates(text, "f.dat");
    for (const auto& form : UTF16_FORMS) {
        const auto path = write(dir, "f.dat", utf16_bytes(text, form.little, form.mark));
        EXPECT_EQ(airfoil_coordinates::read_text(path), text) << form.what;
        const auto parsed = database::parse_dat(path);
        EXPECT_EQ(parsed.name, reference.name) << form.what;
        EXPECT_EQ(parsed.coordinates.rows(), 5) << form.what;
    }
    const std::string stray_zero = std::string("NACA 0012\n1 0\n0.5 0.06\0\n0 0\n0.5 -0.06\n");
    EXPECT_EQ(airfoil_coordinates::decode_text(stray_zero), stray_zero);
}

// Every real file in UTF-16, in each form, decodes to its own bytes.
TEST(CatalogueReader, RealFilesInUtf16) {
    HALVANE_NEED_AIRFOIL_DATA();
    int wrong = 0;
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(halvane::testing::airfoil_data_dir())) {
        const std::string bytes = halvane::testing::read_file(e.path());
        ++files;
        for (const auto& form : UTF16_FORMS) {
            if (airfoil_coordinates::decode_text(utf16_bytes(bytes, form.little, form.mark)) != bytes && ++wrong <= 3) {
                ADD_FAILURE() << e.path().filename() << " " << form.what;
            }
        }
    }
    EXPECT_EQ(files, 2174u);
    EXPECT_EQ(wrong, 0);
}

// Every real file with a Japanese (Shift-JIS) or Latin (Windows-1252) name
// put before its name line reads as the same file written in UTF-8: the same
// name and the same points. The files themselves are ASCII and read as they are.
TEST(CatalogueReader, RealFilesWithJapaneseOrLatinNames) {
    HALVANE_NEED_AIRFOIL_DATA();
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(halvane::testing::airfoil_data_dir())) {
        files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files.size(), 2174u);
    const std::pair<std::string, std::string> names[] = {
        {"\x97\x83\x8C\x5E\x83\x65\x83\x58\x83\x67 ", "翼型テスト "},
        {"H\xE9l\xE8ne R\xE9nard\x92s ", "Hélène Rénard’s "},
    };
    int wrong = 0;
    for (const auto& file : files) {
        const std::string bytes = halvane::testing::read_file(file);
        EXPECT_EQ(airfoil_coordinates::decode_text(bytes), bytes) << file.filename();
        for (const auto& [encoded, utf8] : names) {
            const auto read = airfoil_coordinates::read_coordinates(airfoil_coordinates::decode_text(encoded + bytes), "f.dat");
            const auto reference = airfoil_coordinates::read_coordinates(utf8 + bytes, "f.dat");
            const bool same = read.name == reference.name && read.points.rows() == reference.points.rows() &&
                              (read.points.array() == reference.points.array()).all();
            if (!same && ++wrong <= 3) ADD_FAILURE() << file.filename() << ": read as " << read.name;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(CatalogueReader, SectionMetrics) {
    // Symmetric loop, single leading-edge point on y = 0: camber 0 everywhere,
    // the first station (the leading edge) wins the tie.
    const auto sym = loop({{1, 0}, {0.5, 0.06}, {0.25, 0.05}, {0, 0}, {0.25, -0.05}, {0.5, -0.06}, {1, 0}});
    auto m = database::geometry_metrics(sym);
    ASSERT_TRUE(m.max_thickness);
    EXPECT_NEAR(*m.max_thickness, 0.12, 1e-12);
    EXPECT_DOUBLE_EQ(*m.max_thickness_x, 0.5);
    EXPECT_EXACT(*m.max_camber, 0.0);
    EXPECT_EXACT(*m.max_camber_x, 0.0);

    // Written lower surface first: the same figures.
    const auto cambered = halvane::testing::naca4(4, 4, 10, 20);
    Eigen::MatrixX2d reversed = cambered.colwise().reverse();
    const auto a = database::geometry_metrics(cambered);
    const auto b = database::geometry_metrics(reversed);
    EXPECT_NEAR(*a.max_thickness, *b.max_thickness, 1e-12);
    EXPECT_NEAR(*a.max_camber, *b.max_camber, 1e-12);
    EXPECT_NEAR(*a.max_camber_x, *b.max_camber_x, 1e-12);

    // Mirrored: negative camber of the same size.
    Eigen::MatrixX2d mirrored = cambered;
    mirrored.col(1) *= -1.0;
    EXPECT_DOUBLE_EQ(*database::geometry_metrics(mirrored).max_camber, -*a.max_camber);

    // A loop that starts at its leading edge, or too few points: all absent.
    EXPECT_FALSE(database::geometry_metrics(loop({{0, 0}, {0.5, 0.1}, {1, 0}, {0.5, -0.1}})).max_thickness);
    EXPECT_FALSE(database::geometry_metrics(loop({{1, 0}, {0, 0}, {1, 0}})).max_camber);
}

TEST(CatalogueReader, SurfaceHeights) {
    using database::detail::interp;
    const database::detail::Surface blunt = {{0.0, 0.01}, {0.0, 0.03}, {1.0, 0.0}};
    EXPECT_DOUBLE_EQ(*interp(blunt, 0.0), 0.02);  // two points at the same x: their mean
    EXPECT_DOUBLE_EQ(*interp(blunt, 0.5), 0.015);
    EXPECT_FALSE(interp(blunt, -0.1));
    EXPECT_FALSE(interp(blunt, 1.1));
    EXPECT_FALSE(interp({}, 0.0));
    EXPECT_DOUBLE_EQ(*interp({{0.3, 0.7}}, 0.3), 0.7);
}

TEST(CatalogueReader, RealFilesReadWithPlausibleFigures) {
    HALVANE_NEED_AIRFOIL_DATA();
    const auto data = halvane::testing::airfoil_data_dir();
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(data)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    int read = 0;
    for (size_t i = 0; i < files.size(); i += 23) {
        const auto parsed = database::parse_dat(files[i]);
        ++read;
        ASSERT_GE(parsed.point_count, 4) << files[i];
        if (parsed.max_thickness) {
            EXPECT_GT(*parsed.max_thickness, 0.0) << files[i];
            EXPECT_LT(*parsed.max_thickness, 0.6) << files[i];
        }
        // The XFOIL reader accepts the same files (all have 10 points or more).
        const auto [name, coords] = xfoil::parse_airfoil_dat(files[i].string());
        EXPECT_GE(coords.rows(), 10) << files[i];
    }
    EXPECT_GT(read, 80);
}

// ------------------------------------------------- malformed files, both readers

namespace {

struct Malformed {
    const char* what;
    std::string bytes;
    int catalogue_points;       // -1: the catalogue reader refuses the file
    std::string catalogue_name;
    int xfoil_points;           // -1: the XFOIL reader refuses the file
    std::string xfoil_message;  // part of the XFOIL reader's refusal
};

std::vector<Malformed> malformed_files() {
    const auto foil = halvane::testing::naca4(0, 0, 12, 10);  // 21 points
    const std::string pts = point_lines(foil);
    // Lednicer: count line, upper surface from the leading edge, lower surface
    // from the leading edge, each with the leading edge.
    std::string lednicer = "LEDNICER FOIL\n11. 11.\n\n";
    for (Eigen::Index i = 10; i >= 0; --i) lednicer += cformat("%.6f %.6f\n", foil(i, 0), foil(i, 1));
    lednicer += "\n";
    for (Eigen::Index i = 10; i <= 20; ++i) lednicer += cformat("%.6f %.6f\n", foil(i, 0), foil(i, 1));
    std::string junk;
    for (int i = 0; i < 300; ++i) junk.push_back(i % 40 == 39 ? '\n' : static_cast<char>(0x80 + (i * 37) % 128));
    return {
        {"plain", "NACA 0012\n" + pts, 21, "NACA 0012", 21, ""},
        {"byte-order mark", "\xEF\xBB\xBFNACA 0012\n" + pts, 21, "NACA 0012", 21, ""},
        {"byte-order mark, no name", "\xEF\xBB\xBF" + pts, 21, "f", 21, ""},
        {"Windows-1252 name", "Eppler \xE9 12\n" + pts, 21, "Eppler é 12", 21, ""},
        {"CR line ends", "NACA 0012\r" + point_lines(foil, "%.6f %.6f", "\r"), 21, "NACA 0012", 21, ""},
        {"CRLF line ends", "NACA 0012\r\n" + point_lines(foil, "%.6f %.6f", "\r\n"), 21, "NACA 0012", 21, ""},
        {"comma separated", "NACA 0012\n" + point_lines(foil, "%.6f,%.6f"), 21, "NACA 0012", 21, ""},
        {"NaN rows", "NACA 0012\nnan nan\n0.5 inf\n" + pts + "NaN 0.1\n", 21, "NACA 0012", 21, ""},
        {"too few points", "tiny\n1 0\n0 0\n1 0\n", -1, "", -1, "(3 点、"},
        {"fewer than XFOIL needs", "six\n1 0\n0.5 0.1\n0 0\n0.5 -0.1\n1 0\n0.7 0.01\n", 6, "six", -1, "(6 点、"},
        {"Lednicer with its count line", lednicer, 21, "LEDNICER FOIL", 21, ""},
        {"empty", "", -1, "", -1, "座標ファイルが空です"},
        {"binary junk", junk, -1, "", -1, "座標点が読み取れません"},
    };
}

void check_both_readers(const Malformed& c) {
    TempDir dir;
    const auto path = write(dir, "f.dat", c.bytes);
    if (c.catalogue_points < 0) {
        EXPECT_THROW(database::parse_dat(path), InvalidValue) << c.what;
    } else {
        const auto parsed = database::parse_dat(path);
        EXPECT_EQ(parsed.point_count, c.catalogue_points) << c.what;
        EXPECT_EQ(parsed.name, c.catalogue_name) << c.what;
        EXPECT_TRUE(parsed.coordinates.allFinite()) << c.what;
    }
    if (c.xfoil_points < 0) {
        try {
            xfoil::parse_airfoil_dat(path.string());
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const xfoil::XfoilError& e) {
            EXPECT_NE(std::string(e.what()).find(c.xfoil_message), std::string::npos) << c.what << ": " << e.what();
        }
    } else {
        const auto [name, coords] = xfoil::parse_airfoil_dat(path.string());
        EXPECT_EQ(coords.rows(), c.xfoil_points) << c.what;
        EXPECT_TRUE(coords.allFinite()) << c.what;
        EXPECT_NEAR(coords(0, 0), 1.0, 1e-6) << c.what << ": XFOIL order starts at the trailing edge";
        // The leading edge appears once.
        for (Eigen::Index i = 1; i < coords.rows(); ++i) {
            EXPECT_FALSE(coords(i, 0) == coords(i - 1, 0) && coords(i, 1) == coords(i - 1, 1)) << c.what << " " << i;
        }
    }
}

}  // namespace

TEST(MalformedCoordinateFiles, BothReadersGiveACleanTableOrAClearError) {
    for (const auto& c : malformed_files()) check_both_readers(c);
}

// A real outline cut down to a few of its points, every reader given the same
// file: each takes it from its own least (the catalogue 4 points, XFOIL 10),
// and below that its refusal says the file holds too few points, in both
// languages. XFOIL's reader said the points of such a file "cannot be read",
// and a loop of 3 or 4 points whose nose lies forward of all its other points
// was refused as holding a point far from the others.
TEST(MalformedCoordinateFiles, TooFewPointsAreRefusedAsTooFewByEveryReader) {
    HALVANE_NEED_AIRFOIL_DATA("clarky.dat");
    const Eigen::MatrixX2d clarky =
        database::parse_dat(halvane::testing::airfoil_data_dir() / "clarky.dat").coordinates;
    ASSERT_EQ(clarky.rows(), 121);  // the nose is point 60, (0, 0)
    // n points spread over the loop from its first to its last, both at the
    // trailing edge.
    auto spread = [&clarky](Eigen::Index n) {
        std::vector<Eigen::Index> picks;
        for (Eigen::Index i = 0; i < n; ++i) picks.push_back(i * (clarky.rows() - 1) / (n - 1));
        return picks;
    };
    struct Row {
        std::vector<Eigen::Index> picks;
        bool catalogue_takes;
        bool xfoil_takes;
    };
    const Row rows[] = {
        {spread(3), false, false},  // trailing edge, nose, trailing edge
        {spread(4), true, false},
        {{0, 10, 60, 120}, true, false},  // the upper point at 84 % of the chord
        {spread(5), true, false},
        {spread(8), true, false},
        {spread(9), true, false},
        {spread(10), true, true},
        {spread(clarky.rows()), true, true},
    };
    for (const Row& row : rows) {
        const auto points = static_cast<Eigen::Index>(row.picks.size());
        Eigen::MatrixX2d cut(points, 2);
        for (Eigen::Index i = 0; i < points; ++i) cut.row(i) = clarky.row(row.picks[static_cast<size_t>(i)]);
        SCOPED_TRACE(point_lines(cut));
        TempDir dir;
        const auto path = write(dir, "cut.dat", "CLARK Y AIRFOIL\n" + point_lines(cut, "%.7f %.7f"));
        if (row.catalogue_takes) {
            EXPECT_EQ(database::parse_dat(path).point_count, points);
        } else {
            EXPECT_EQ(halvane::testing::error_message<InvalidValue>([&] { database::parse_dat(path); }),
                      "有効な座標が4点未満です: cut.dat");
        }
        if (row.xfoil_takes) {
            EXPECT_EQ(xfoil::parse_airfoil_dat(path.string()).second.rows(), points);
            continue;
        }
        const std::string refusal =
            halvane::testing::error_message<xfoil::XfoilError>([&] { xfoil::parse_airfoil_dat(path.string()); });
        const std::string count = std::to_string(points);
        EXPECT_EQ(refusal, "座標点が足りません (" + count + " 点、最低 10 点必要です): " + path.string());
        set_current_language(LANG_EN);
        const std::string english = tr(refusal);
        set_current_language(LANG_JA);
        EXPECT_EQ(english, "Too few coordinate points (" + count + " read, at least 10 needed): " + path.string());
    }
}

TEST(MalformedCoordinateFiles, SameUnderADecimalCommaLocale) {
    halvane::testing::DecimalCommaLocale locale;
    if (!locale.active()) GTEST_SKIP() << "no decimal-comma locale on this machine";
    for (const auto& c : malformed_files()) check_both_readers(c);
    // Writing for XFOIL keeps the decimal point too.
    TempDir dir;
    xfoil::write_airfoil_dat((dir / "w.dat").string(), "w", loop({{0.5, -0.25}}));
    EXPECT_EQ(halvane::testing::read_file(dir / "w.dat"), "w\n    0.500000000000   -0.250000000000\n");
}
