// The key help over the simulator view in both languages: each key and each
// action read on its own, in Japanese as written, with the actions lined up
// in one column in the label's font (read as one English text, the table had
// every run of blanks closed up; the Japanese tables as written count an
// arrow one column, which the CJK font draws two wide).
#include <QFontMetricsF>
#include <QLabel>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/language.h"
#include "common/ui/qt_tr.h"
#include "flight/sim_view_test_support.h"

namespace halvane::flight {
namespace {

QString qt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The modes whose key tables the view shows.
struct Mode {
    const char* name;
    bool walk;
    const char* engine;
    bool weight_shift;
    const KeyTable& (*table)();
};
const Mode MODES[] = {
    {"walking", true, "point_mass", false, WALK_KEYS},
    {"point mass", false, "point_mass", false, FLIGHT_KEYS},
    {"hang glider", false, "point_mass", true, HANG_GLIDER_KEYS},
    {"3DOF", false, "zephrim3dof", false, ZEPHRIM_KEYS},
    {"6DOF", false, "zephrim6dof", false, SIXDOF_KEYS},
    {"ZIRI 6DOF", false, "ziri6dof", false, ZIRI6DOF_KEYS},
};

void show(FlightSimWidget& view, const Mode& mode) {
    view.set_walk_mode(false);
    view.set_weight_shift_mode(false);
    view.set_flight_engine(mode.engine);
    if (mode.weight_shift) view.set_weight_shift_mode(true);
    if (mode.walk) view.set_walk_mode(true);
}

TEST(SimKeyHelp, TheActionsLineUpInEitherLanguage) {
    testing::use_temp_tree_icon_dir();
    struct Language {
        ~Language() { set_current_language(LANG_JA); }
    } restore;
    for (const std::string_view language : {LANG_JA, LANG_EN}) {
        SCOPED_TRACE(language);
        set_current_language(language);
        auto view = std::make_unique<FlightSimWidget>();
        view->resize(960, 640);
        for (const Mode& mode : MODES) {
            SCOPED_TRACE(mode.name);
            show(*view, mode);
            const KeyTable& table = mode.table();
            ASSERT_EQ(&help_keys(view->walk_mode, view->model), &table);
            const QLabel* label = view->hud().help_label();
            const QStringList lines = label->text().split(QLatin1Char('\n'));
            ASSERT_EQ(lines.size(), static_cast<qsizetype>(table.size()) + 1);
            EXPECT_EQ(lines[0], halvane::tr(qt(help_title(mode.walk))));
            const QFontMetricsF metrics(label->font());
            const qreal blank = metrics.horizontalAdvance(QLatin1Char(' '));
            static const QRegularExpression row(QStringLiteral("^(\\S(?:.*?\\S)?) {2,}(\\S.*)$"));
            std::vector<qreal> starts;
            for (size_t i = 0; i < table.size(); ++i) {
                const QString& line = lines[static_cast<qsizetype>(i) + 1];
                SCOPED_TRACE(line.toStdString());
                if (is_english()) {
                    EXPECT_FALSE(contains_japanese(line.toStdString()));
                    EXPECT_FALSE(line.contains(QStringLiteral("Details")));
                }
                const QRegularExpressionMatch m = row.match(line);
                ASSERT_TRUE(m.hasMatch()) << "no column of actions";
                // Each cell is its own Japanese cell, or that cell's English.
                const KeyRow japanese = split_key_row(table[i]);
                EXPECT_EQ(m.captured(1), halvane::tr(qt(japanese.keys)));
                EXPECT_EQ(m.captured(2), halvane::tr(qt(japanese.action)));
                const qreal start = metrics.horizontalAdvance(line.left(m.capturedStart(2)));
                EXPECT_GE(start, metrics.horizontalAdvance(m.captured(1)) + 2 * blank);
                starts.push_back(start);
            }
            // One column, to within what a glyph wider than a column (an
            // arrow in a CJK font) leaves over a whole number of blanks.
            const auto [first, last] = std::minmax_element(starts.begin(), starts.end());
            EXPECT_LT(*last - *first, blank) << "actions from " << *first << " to " << *last << " px";
        }
    }
}

}  // namespace
}  // namespace halvane::flight
