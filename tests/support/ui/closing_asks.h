// The check that a form holding changed values asks before it drops them:
// each way of closing it (Cancel, Escape, the window's close button) leaves
// an unchanged form closed unasked, and a changed one open with its changes
// on No and closed, rejected, on Yes, with the one question of
// agrees_to_drop_changes.
#pragma once

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "support/ui/scripted_prompts.h"

namespace halvane::testing {

inline const QString DROP_CHANGES_QUESTION =
    QStringLiteral("変更の確認|変更した値は反映されません。変更を破棄して閉じますか?");
// The question before wing tables holding edits not yet applied are loaded again.
inline const QString TABLE_RELOAD_QUESTION =
    QStringLiteral("変更の確認|表で変更した値は反映されていません。変更を破棄して表を読み込み直しますか?");

// `make(prompts)` builds the form answering through `prompts`; `change`
// makes `changes` changes that its changed_values() lists.
template <class Form>
void expect_closing_asks_before_dropping(const std::function<std::unique_ptr<Form>(Prompts&)>& make,
                                         const std::function<void(Form&)>& change, std::size_t changes) {
    const std::vector<std::pair<const char*, std::function<void(Form&)>>> ways = {
        {"Cancel", [](Form& d) { d.template findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click(); }},
        {"Escape", [](Form& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"close", [](Form& d) { d.close(); }},
    };
    for (const auto& [name, close] : ways) {
        SCOPED_TRACE(name);
        ScriptedPrompts prompts;
        const std::unique_ptr<Form> unchanged = make(prompts);
        unchanged->show();
        close(*unchanged);
        EXPECT_FALSE(unchanged->isVisible());
        EXPECT_TRUE(prompts.shown.isEmpty());

        const std::unique_ptr<Form> form = make(prompts);
        form->show();
        change(*form);
        prompts.answers = {QMessageBox::No};
        close(*form);
        EXPECT_TRUE(form->isVisible()) << "kept open with the changes";
        EXPECT_EQ(prompts.shown, QStringList{DROP_CHANGES_QUESTION});
        EXPECT_EQ(form->changed_values().size(), changes);
        prompts.answers = {QMessageBox::Yes};
        close(*form);
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(form->result(), QDialog::Rejected);
        EXPECT_EQ(prompts.shown.size(), 2);
    }
}

}  // namespace halvane::testing
