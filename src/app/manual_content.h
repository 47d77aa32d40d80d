// The user manual, compiled in: nine HTML pages in Japanese and the same nine
// in English. Both languages use the same page names, section anchors and
// markup classes, so that the manual window can switch a shown page to the
// other language in place. Nothing is read from disk.
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>

namespace halvane {

struct ManualPage {
    std::string_view name;   // "intoro.html", "setup.html", ...
    std::string_view title;  // the page button's title
};

using ManualPages = std::map<std::string, std::string, std::less<>>;

inline constexpr std::string_view MANUAL_TITLE = "翔説（取扱説明書）概要";
inline constexpr std::string_view MANUAL_VERSION = "version-0.05";

// In button order; the first page is the home page.
inline constexpr std::array<ManualPage, 9> MANUAL_PAGES = {{
    {"intoro.html", "はじめに"},
    {"setup.html", "動作環境と起動"},
    {"howto.html", "使用方法"},
    {"airfoil.html", "翼型解析"},
    {"config.html", "機体データの編集"},
    {"auto.html", "自動計算・最適化"},
    {"tech.html", "技術情報"},
    {"faq.html", "FAQ"},
    {"reserve.html", "サポート・その他"},
}};

// Page name to the complete Japanese document.
const ManualPages& manual_html();

inline constexpr std::string_view MANUAL_TITLE_EN = "User Manual (Overview)";

inline constexpr std::array<ManualPage, 9> MANUAL_PAGES_EN = {{
    {"intoro.html", "Introduction"},
    {"setup.html", "Setup"},
    {"howto.html", "Usage"},
    {"airfoil.html", "Airfoil Analysis"},
    {"config.html", "Aircraft Data"},
    {"auto.html", "Automation"},
    {"tech.html", "Technical Notes"},
    {"faq.html", "FAQ"},
    {"reserve.html", "Support"},
}};

// Page name to the English document.
const ManualPages& manual_html_en();

// An English document: the heading in the title element and the first-level
// heading, then the body as it stands.
std::string manual_english_page(std::string_view title, std::string_view body);

}  // namespace halvane
