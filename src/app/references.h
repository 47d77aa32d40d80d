// The bibliography: the literature, reports, programs and material behind the
// application's methods, grouped by field, in Japanese and in English. Entry
// n of a category describes the same source in both tables.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace halvane {

struct Reference {
    std::string_view label;     // short topic name, shown in bold
    std::string_view citation;  // free text; several lines separated by "\n"
};

struct ReferenceCategory {
    std::string_view caption;  // tab text and page heading
    std::vector<Reference> entries;
};

using References = std::vector<ReferenceCategory>;

const References& references_ja();
const References& references_en();

// Replaces & < > " ' by character references (the apostrophe by &#x27;).
std::string html_escape(std::string_view text);

// The style block that opens a page, up to and including the opening of
// its heading.
extern const char* const REFERENCE_PAGE_STYLE;

// One category as an HTML page: heading, then one numbered row per entry
// with the bold label and the citation's lines.
std::string reference_page_html(const ReferenceCategory& category);

// Every category as plain text for the clipboard: "[caption]", then
// "n. label: first line" with further lines indented by four spaces, an
// empty line between categories, no line feed at the end.
std::string references_plain_text(const References& groups);

}  // namespace halvane
