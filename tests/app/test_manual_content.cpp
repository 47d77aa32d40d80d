// The compiled-in manual pages: names, shape, anchors and links.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "airfoil/solver_registry.h"
#include "common/data_location.h"
#include "common/language.h"
#include "common/number_text.h"
#include "common/processors.h"
#include "flight/flight_model.h"
#include "flight/scene_config.h"
#include "flight/sim_hud_text.h"
#include "flight/walk_model.h"
#include "app/manual_content.h"

namespace halvane {
namespace {

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
    return n;
}

// The text between each occurrence of `open` and the next `close`.
std::vector<std::string> between(const std::string& text, const std::string& open, const std::string& close) {
    std::vector<std::string> out;
    for (size_t pos = text.find(open); pos != std::string::npos; pos = text.find(open, pos + 1)) {
        const size_t start = pos + open.size();
        const size_t end = text.find(close, start);
        if (end == std::string::npos) break;
        out.push_back(text.substr(start, end - start));
    }
    return out;
}

std::set<std::string> ids(const std::string& page) {
    auto v = between(page, "id=\"", "\"");
    return {v.begin(), v.end()};
}

// Ids that stand alone on a heading: <hN id="...">.
size_t heading_ids(const std::string& page) {
    size_t n = 0;
    for (char level = '1'; level <= '6'; ++level) {
        for (const auto& rest : between(page, std::string("<h") + level + " id=\"", ">")) {
            n += rest.find('"') == rest.size() - 1 ? 1 : 0;
        }
    }
    return n;
}

// Sets the language of the translation lookup for one test and goes back to
// Japanese when the test ends, however it ends.
struct LanguageFor {
    LanguageFor() = default;
    LanguageFor(const LanguageFor&) = delete;
    LanguageFor& operator=(const LanguageFor&) = delete;
    ~LanguageFor() { set_current_language(LANG_JA); }
    void set(std::string_view language) const { set_current_language(language); }
};

// Where each anchor sits, the same in both languages.
const std::map<std::string, std::set<std::string>> ANCHORS = {
    {"setup.html", {"xfoil"}},
    {"howto.html", {"scene"}},
    {"airfoil.html", {"cp", "csv", "clean", "qspec"}},
    {"config.html", {"db"}},
    {"auto.html", {"ga", "parallel"}},
};

TEST(ManualPages, BothLanguagesHoldTheSameNinePages) {
    ASSERT_EQ(MANUAL_PAGES.size(), 9u);
    EXPECT_EQ(MANUAL_PAGES[0].name, "intoro.html");
    for (size_t i = 0; i < MANUAL_PAGES.size(); ++i) {
        EXPECT_EQ(MANUAL_PAGES[i].name, MANUAL_PAGES_EN[i].name);
        EXPECT_EQ(manual_html().count(MANUAL_PAGES[i].name), 1u);
        EXPECT_EQ(manual_html_en().count(MANUAL_PAGES[i].name), 1u);
    }
    EXPECT_EQ(manual_html().size(), 9u);
    EXPECT_EQ(manual_html_en().size(), 9u);
}

TEST(ManualPages, EveryPageHasTheStyleLinkOnceAndNoOutsideResources) {
    for (const auto* table : {&manual_html(), &manual_html_en()}) {
        for (const auto& [name, page] : *table) {
            EXPECT_EQ(count(page, "<link rel=\"stylesheet\" href=\"style.css\">"), 1u) << name;
            for (const char* tag : {"<img", "<script", "<iframe", "<frame", "<style", "<object"}) {
                EXPECT_EQ(count(page, tag), 0u) << name << " " << tag;
            }
            // Boxes hold no further division and preformatted blocks do not nest.
            for (const char* kind : {"note", "warn", "formula"}) {
                for (const auto& box : between(page, std::string("<div class=\"") + kind + "\">", "</div>")) {
                    EXPECT_EQ(count(box, "<div"), 0u) << name;
                }
            }
            for (const auto& pre : between(page, "<pre>", "</pre>")) EXPECT_EQ(count(pre, "<pre"), 0u) << name;
            // An id only ever sits alone on a heading.
            EXPECT_EQ(count(page, "id=\""), heading_ids(page)) << name;
            // Every page opens a page heading and closes its document.
            EXPECT_EQ(count(page, "<h1>"), 1u) << name;
            EXPECT_NE(page.find("</html>"), std::string::npos) << name;
        }
    }
}

TEST(ManualPages, AnchorsSitOnTheSamePagesInBothLanguages) {
    for (const auto* table : {&manual_html(), &manual_html_en()}) {
        for (const auto& [name, page] : *table) {
            auto want = ANCHORS.count(name) ? ANCHORS.at(name) : std::set<std::string>{};
            EXPECT_EQ(ids(page), want) << name;
        }
    }
}

// Every link between pages names a page of the same table and, with an
// anchor, an id on that page.
void check_links(const ManualPages& table, std::set<std::string>* seen) {
    for (const auto& [name, page] : table) {
        for (const auto& href : between(page, "<a href=\"", "\"")) {
            if (href.rfind("https://", 0) == 0 || href.rfind("http://", 0) == 0 ||
                href.rfind("mailto:", 0) == 0) {
                continue;
            }
            const auto hash = href.find('#');
            std::string target = href.substr(0, hash);
            std::string anchor = hash == std::string::npos ? "" : href.substr(hash + 1);
            if (target.empty()) target = name;
            ASSERT_EQ(table.count(target), 1u) << name << " -> " << href;
            if (!anchor.empty()) {
                EXPECT_EQ(ids(table.at(target)).count(anchor), 1u) << name << " -> " << href;
            }
            if (seen) seen->insert(name + " -> " + href);
        }
    }
}

TEST(ManualPages, LinksBetweenPagesResolve) {
    std::set<std::string> japanese;
    check_links(manual_html(), &japanese);
    for (const char* link :
         {"intoro.html -> airfoil.html#qspec", "intoro.html -> airfoil.html#cp", "intoro.html -> airfoil.html#csv",
          "intoro.html -> auto.html#ga", "intoro.html -> auto.html#parallel", "intoro.html -> howto.html#scene",
          "setup.html -> #xfoil", "setup.html -> airfoil.html#clean", "howto.html -> airfoil.html",
          "howto.html -> config.html#db", "howto.html -> auto.html", "airfoil.html -> config.html",
          "config.html -> airfoil.html", "auto.html -> #parallel", "auto.html -> #ga",
          "faq.html -> setup.html#xfoil", "faq.html -> airfoil.html#cp", "faq.html -> airfoil.html#csv",
          "faq.html -> airfoil.html#qspec", "faq.html -> tech.html", "faq.html -> auto.html#parallel",
          "reserve.html -> setup.html#xfoil"}) {
        EXPECT_EQ(japanese.count(link), 1u) << link;
    }
    // The reading guide links every other page.
    for (const auto& page : MANUAL_PAGES) {
        if (page.name == "intoro.html") continue;
        EXPECT_EQ(japanese.count("intoro.html -> " + std::string(page.name)), 1u) << page.name;
    }
    std::set<std::string> english;
    check_links(manual_html_en(), &english);
    EXPECT_TRUE(english.empty());  // the English pages link no other page
    const std::string& support = manual_html_en().at("reserve.html");
    EXPECT_EQ(count(support, "<a href=\"mailto:"), 1u);
    EXPECT_EQ(count(support, "<a href=\"https://"), 1u);
    EXPECT_EQ(count(manual_html().at("reserve.html"), "<a href=\"mailto:"), 1u);
}

TEST(ManualPages, JapaneseDocumentShape) {
    for (const auto& page : MANUAL_PAGES) {
        const std::string& html = manual_html().at(std::string(page.name));
        EXPECT_EQ(html.rfind("<!DOCTYPE html>\n<html lang=\"ja\">", 0), 0u) << page.name;
        EXPECT_NE(html.find("<title>" + std::string(page.title) + "</title>"), std::string::npos) << page.name;
        EXPECT_EQ(count(html, "<div class=\"wrap\">"), 1u) << page.name;
        const bool lead = page.name != "faq.html" && page.name != "reserve.html";
        EXPECT_EQ(count(html, "<p class=\"lead\">"), lead ? 1u : 0u) << page.name;
        // Subsections begin with "・", the one release-note subheading excepted.
        size_t plain = 0;
        for (const auto& h3 : between(html, "<h3", "</h3>")) {
            const std::string text = h3.substr(h3.find('>') + 1);
            plain += text.rfind("・", 0) == 0 ? 0 : 1;
        }
        EXPECT_EQ(plain, page.name == "intoro.html" ? 1u : 0u) << page.name;
    }
    EXPECT_EQ(count(manual_html().at("howto.html"), "<h4>"), 2u);
    EXPECT_EQ(count(manual_html().at("howto.html"), "<table class=\"spec keys\">"), 4u);
    EXPECT_EQ(count(manual_html_en().at("howto.html"), "<table class=\"spec keys\">"), 1u);
    EXPECT_NE(manual_html().at("faq.html").find("<h1>よくある質問と答え</h1>"), std::string::npos);
}

// An English reader finds every section and every question that a
// Japanese reader does.
TEST(ManualPages, EnglishPagesHoldWhatTheJapaneseOnesHold) {
    for (const auto& page : MANUAL_PAGES) {
        const std::string& japanese = manual_html().at(std::string(page.name));
        const std::string& english = manual_html_en().at(std::string(page.name));
        EXPECT_EQ(count(english, "<h2"), count(japanese, "<h2")) << page.name;
    }
    EXPECT_EQ(count(manual_html_en().at("faq.html"), "<h3"), count(manual_html().at("faq.html"), "<h3"));
}

TEST(ManualPages, EnglishDocumentsAreEnglish) {
    for (const auto& [name, page] : manual_html_en()) {
        EXPECT_FALSE(contains_japanese(page)) << name;
        EXPECT_NE(page.find("<p class=\"lead\">"), std::string::npos) << name;
    }
    EXPECT_EQ(manual_english_page("Usage", ""),
              "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"UTF-8\"><title>Usage</title>\n"
              "<link rel=\"stylesheet\" href=\"style.css\"></head><body>\n<h1>Usage</h1></body></html>");
    EXPECT_NE(manual_html_en().at("setup.html").find("<title>Setup and Startup</title>"), std::string::npos);
    EXPECT_NE(manual_html_en().at("faq.html").find("<h1>Frequently Asked Questions</h1>"), std::string::npos);
}

// The figures the pages quote from the program's defaults: the height of the
// launch platform, the spacing of the distance buoys, and the parallel limit
// on an 8- and a 4-thread processor (the piloting search's default), and the
// tail-angle step and rate of the pitch keys.
TEST(ManualPages, QuotedFiguresAreThoseOfTheProgram) {
    const lake_scene::SceneConfig scene;
    const std::string height = format_fixed(scene.deck_height_m(), 0) + " m";
    const std::string buoys = format_fixed(scene.marker_interval_m(), 0) + " m";
    const std::string eight = std::to_string(max_workers_for(8));
    const std::string four = std::to_string(max_workers_for(4));
    const std::string& howto = manual_html().at("howto.html");
    const std::string& howto_en = manual_html_en().at("howto.html");
    EXPECT_NE(howto.find("高さ " + height + " の発進台"), std::string::npos);
    EXPECT_NE(howto.find(buoys + " ごとに距離ブイ"), std::string::npos);
    EXPECT_NE(howto_en.find("the " + height + " platform"), std::string::npos);
    EXPECT_NE(howto_en.find("every " + buoys), std::string::npos);
    const std::string& automatic = manual_html().at("auto.html");
    const std::string& automatic_en = manual_html_en().at("auto.html");
    EXPECT_NE(automatic.find("8 スレッドの CPU なら " + eight + " つ、4 スレッドなら " + four + " つ"), std::string::npos);
    EXPECT_NE(automatic.find("既定は並列の数の上限、8 スレッドの CPU なら " + eight + "）"), std::string::npos);
    EXPECT_NE(automatic_en.find(eight + " workers on 8 threads, " + four + " on 4"), std::string::npos);
    EXPECT_NE(automatic_en.find("by default the parallel limit, " + eight + " on an 8-thread CPU"), std::string::npos);
    // What the pitch keys do to the tail angle of the longitudinal engine.
    const std::string step = format_fixed(flight::FlightModel::TAIL_KEY_STEP_DEG, 1) + "°";
    const std::string rate = format_fixed(flight::FlightModel::TAIL_KEY_RATE_DEG_PER_S, 0) + "°";
    EXPECT_NE(howto.find("押すたびに尾翼角を " + step + " ずつ変えます（押し続けると毎秒 " + rate + "）"), std::string::npos);
    EXPECT_NE(howto_en.find("by " + step + " (" + rate + " per second while held)"), std::string::npos);
}

// The walking section in each language: the read-out as the usage page
// prints it is the one the walk shows at that spot, line for line (the pages
// quote it so that a user can tell what each line means), and the depth of
// water a walker can enter is the walk's own.
TEST(ManualPages, TheWalkingSectionQuotesTheWalk) {
    const std::string wade = format_fixed(flight::WalkModel::WADE_DEPTH, 1) + " m";
    EXPECT_NE(manual_html().at("howto.html").find("水には深さ " + wade + " まで入れます"), std::string::npos);
    EXPECT_NE(manual_html_en().at("howto.html").find("up to a depth of " + wade), std::string::npos);
    const lake_scene::SceneConfig scene;
    flight::WalkModel walk(scene);
    walk.x = 1.0;     // X  1.00 m in the modelling frame
    walk.y = 10.0;    // Z 10.00 m
    walk.z = -45.5;   // Y -45.50 m
    walk.yaw = -90.0;
    const LanguageFor lookup;
    for (const std::string_view language : {LANG_JA, LANG_EN}) {
        lookup.set(language);
        const std::string shown = tr(flight::walk_position_text(walk, scene));
        const ManualPages& table = language == LANG_JA ? manual_html() : manual_html_en();
        const std::vector<std::string> blocks = between(table.at("howto.html"), "<pre>", "</pre>");
        ASSERT_EQ(blocks.size(), 1u) << language;
        EXPECT_EQ(blocks[0], shown) << language;
    }
}

// Where the databases go when the program's folder cannot be written: the
// per-user data folder, which both setup pages name (a reader of a read-only
// installation otherwise looks for the files beside the executable).
TEST(ManualPages, SetupPagesNameTheFolderTheDataGoesToWhenTheProgramFolderIsReadOnly) {
    const std::string folder = "<code>~/.local/share/" + user_data_folder().filename().string() + "</code>";
    for (const auto* table : {&manual_html(), &manual_html_en()}) {
        const std::string& setup = table->at("setup.html");
        EXPECT_NE(setup.find(folder), std::string::npos) << folder;
        EXPECT_NE(setup.find("<code>XDG_DATA_HOME</code>"), std::string::npos);
    }
}

// The engine table of the airfoil page gives every analysis engine of the
// engine chooser by the name it has there and with its version, in each
// language (the inverse-design engines have their own section).
TEST(ManualPages, TheEngineTableNamesEveryAnalysisEngineWithItsVersion) {
    const LanguageFor lookup;
    for (const std::string_view language : {LANG_JA, LANG_EN}) {
        lookup.set(language);
        const ManualPages& table = language == LANG_JA ? manual_html() : manual_html_en();
        const std::string heading = language == LANG_JA ? "<h2>解析エンジンの選択</h2>" : "<h2>Choosing an analysis engine</h2>";
        const std::vector<std::string> sections = between(table.at("airfoil.html"), heading, "</table>");
        ASSERT_EQ(sections.size(), 1u) << language;
        const std::vector<std::string> rows = between(sections[0], "<tr><td class=\"k\">", "</td>");
        for (const SolverSpec& engine : SOLVERS) {
            if (engine.design_only) continue;
            const std::string name = tr(engine.name);
            const bool listed = std::any_of(rows.begin(), rows.end(), [&](const std::string& cell) {
                return cell.rfind(name, 0) == 0 && cell.find(engine.version) != std::string::npos;
            });
            EXPECT_TRUE(listed) << language << ": " << name << " " << engine.version;
        }
    }
}

}  // namespace
}  // namespace halvane
