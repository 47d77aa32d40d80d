// The settings a structure panel reads for a run: what cannot be read is
// told under the panel's title in the user's words, and nothing runs.
#include <gtest/gtest.h>

#include <QWidget>

#include <new>
#include <stdexcept>

#include "common/errors.h"
#include "structure/ui/run_controls.h"
#include "support/ui/scripted_prompts.h"

namespace halvane::structure {
namespace {

TEST(RunControls, SettingsThatCannotBeReadAreToldAndNothingRuns) {
    struct Case {
        void (*fail)();
        const char* shown;
    };
    const Case cases[] = {
        {[] { throw InvalidValue("解析対象の機体がありません"); }, "構造|解析対象の機体がありません"},
        // Not the library's English "std::bad_alloc".
        {[] { throw std::bad_alloc(); }, "構造|メモリが足りません"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        QWidget panel;
        testing::ScriptedPrompts prompts;
        const auto taken = settings_for_run(&panel, prompts, QStringLiteral("構造"), [&c] {
            c.fail();
            return 1;
        });
        EXPECT_FALSE(taken.has_value());
        ASSERT_EQ(prompts.shown.size(), 1);
        EXPECT_EQ(prompts.shown.front().toStdString(), c.shown);
    }
}

}  // namespace
}  // namespace halvane::structure
