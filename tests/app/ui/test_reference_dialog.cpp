// The bibliography dialog in both languages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>

#include "common/ui/language_manager.h"
#include "app/ui/reference_dialog.h"

namespace halvane {
namespace {

QStringList texts_of(const QDialog& dialog) {
    QStringList t;
    for (auto* label : dialog.findChildren<QLabel*>()) t << label->text();
    for (auto* button : dialog.findChildren<QPushButton*>()) t << button->text();
    return t;
}

TEST(ReferenceDialog, JapaneseTabsEntriesAndCopy) {
    set_current_language("ja");
    ReferenceDialog dialog;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "参考文献");
    ASSERT_EQ(dialog.tabs->count(), 8);
    EXPECT_EQ(dialog.tabs->tabText(0), "翼型解析");
    EXPECT_EQ(dialog.tabs->tabText(7), "ソフトウェア・データ");
    EXPECT_TRUE(dialog.tabs->documentMode());
    auto* first = qobject_cast<QTextBrowser*>(dialog.tabs->widget(0));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->openExternalLinks());
    const QString page = first->toPlainText();
    EXPECT_TRUE(page.contains("翼型解析"));
    EXPECT_TRUE(page.contains("XFOIL"));
    EXPECT_TRUE(page.contains("16"));
    EXPECT_TRUE(page.contains("R&M No. 2112"));  // shown once, unescaped
    EXPECT_TRUE(texts_of(dialog).contains("全一覧をコピー"));
    auto buttons = dialog.findChildren<QPushButton*>();
    QPushButton* close = nullptr;
    QPushButton* copy = nullptr;
    for (auto* b : buttons) (b->text() == "閉じる" ? close : copy) = b;
    ASSERT_TRUE(close && copy);
    EXPECT_TRUE(close->isDefault());

    QString box_text;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            box_text = box->windowTitle() + "|" + box->text();
            box->accept();
        }
    });
    poll.start(5);
    copy->click();
    EXPECT_EQ(box_text, "参考文献|参考文献の全一覧をコピーしました。");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(references_plain_text(references_ja())));
    EXPECT_TRUE(dialog.isVisible());
    close->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(ReferenceDialog, EnglishDialogIsEnglishAndKeepsItsPagesWhenShown) {
    LanguageManager manager(qApp);
    manager.set_language("en", false);
    {
        ReferenceDialog dialog;
        std::vector<QString> before;
        for (int i = 0; i < dialog.tabs->count(); ++i) {
            before.push_back(qobject_cast<QTextBrowser*>(dialog.tabs->widget(i))->toHtml());
        }
        dialog.show();
        EXPECT_EQ(dialog.windowTitle(), "References");
        EXPECT_EQ(dialog.tabs->tabText(2), "Wing / Aircraft Aerodynamics");
        for (int i = 0; i < dialog.tabs->count(); ++i) {
            auto* page = qobject_cast<QTextBrowser*>(dialog.tabs->widget(i));
            EXPECT_EQ(page->toHtml(), before[static_cast<size_t>(i)]) << i;
            EXPECT_FALSE(contains_japanese(page->toPlainText().toStdString())) << i;
        }
        for (const QString& text : texts_of(dialog)) EXPECT_FALSE(contains_japanese(text.toStdString()));
        EXPECT_TRUE(texts_of(dialog).contains("Copy All"));
    }
    manager.set_language("ja", false);
}

}  // namespace
}  // namespace halvane
