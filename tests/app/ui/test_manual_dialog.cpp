// The manual window: rewriting, navigation, links and language.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>

#include "app/manual_content.h"
#include "common/ui/language_manager.h"
#include "app/ui/manual_dialog.h"
#include "app/ui/menu_text.h"
#include "support/ui/manual_dialog_access.h"
#include "support/ui/small_screen.h"

namespace halvane {
namespace {

// Named anchors and link targets of the shown document.
struct Anchors {
    QSet<QString> names;
    QStringList hrefs;
};

Anchors anchors_of(const QTextDocument* doc) {
    Anchors a;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            for (const QString& name : f.anchorNames()) a.names.insert(name);
            if (f.isAnchor() && !f.anchorHref().isEmpty() && !a.hrefs.contains(f.anchorHref())) {
                a.hrefs << f.anchorHref();
            }
        }
    }
    return a;
}


class ManualDialogTest : public ::testing::Test {
protected:
    void SetUp() override { set_current_language("ja"); }
    void TearDown() override { set_current_language("ja"); }
};

TEST_F(ManualDialogTest, NewWindowShowsTheHomePage) {
    ManualDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "取扱説明書");
    EXPECT_EQ(page_name(dialog.browser->source()), "intoro.html");
    EXPECT_TRUE(dialog.nav_buttons.at("intoro.html")->isChecked());
    EXPECT_FALSE(dialog.back_button->isEnabled());
    EXPECT_FALSE(dialog.forward_button->isEnabled());
    EXPECT_TRUE(dialog.browser->toPlainText().contains("Brisane＋Calvet とは"));
    EXPECT_EQ(dialog.nav_buttons.size(), 9u);
    EXPECT_TRUE(dialog.browser->property(LanguageManager::KEEP_TEXT_PROPERTY).toBool());
}

// The manual opens inside its screen (it opened 800 px high, past a laptop's
// 768, its buttons below the screen's edge).
TEST_F(ManualDialogTest, OpensInsideItsScreen) {
    ManualDialog window;
    EXPECT_TRUE(testing::opens_within_its_screen(&window)) << window.width() << "×" << window.height();
}

TEST_F(ManualDialogTest, LinksAndHistory) {
    ManualDialog dialog;
    ManualDialogTestAccess::open_link(dialog, QUrl("manual:///airfoil.html#qspec"));
    EXPECT_EQ(dialog.browser->source(), QUrl("manual:///airfoil.html#qspec"));
    EXPECT_TRUE(dialog.nav_buttons.at("airfoil.html")->isChecked());
    EXPECT_FALSE(dialog.nav_buttons.at("intoro.html")->isChecked());
    EXPECT_TRUE(dialog.back_button->isEnabled());
    dialog.back_button->click();
    EXPECT_EQ(page_name(dialog.browser->source()), "intoro.html");
    EXPECT_TRUE(dialog.forward_button->isEnabled());
    EXPECT_TRUE(dialog.nav_buttons.at("intoro.html")->isChecked());

    // A link within the page keeps the page and its button.
    dialog.nav_buttons.at("setup.html")->click();
    ManualDialogTestAccess::open_link(dialog, QUrl("manual:///setup.html#xfoil"));
    EXPECT_EQ(dialog.browser->source().fragment(), "xfoil");
    EXPECT_TRUE(dialog.nav_buttons.at("setup.html")->isChecked());

    // Unknown pages and other schemes are ignored.
    const QUrl before = dialog.browser->source();
    ManualDialogTestAccess::open_link(dialog, QUrl("manual:///missing.html"));
    ManualDialogTestAccess::open_link(dialog, QUrl("file:///etc/passwd"));
    EXPECT_EQ(dialog.browser->source(), before);

    // Web and mail links go to the desktop; the page stays.
    // (Two browsers stand in for the desktop's handlers: their setSource
    // slot takes the URL.)
    QTextBrowser web, mail;
    QDesktopServices::setUrlHandler("https", &web, "setSource");
    QDesktopServices::setUrlHandler("mailto", &mail, "setSource");
    ManualDialogTestAccess::open_link(dialog, QUrl("https://example.org/x"));
    ManualDialogTestAccess::open_link(dialog, QUrl("mailto:someone@example.org"));
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("mailto");
    EXPECT_EQ(web.source(), QUrl("https://example.org/x"));
    EXPECT_EQ(mail.source(), QUrl("mailto:someone@example.org"));
    EXPECT_EQ(dialog.browser->source(), before);
}

// Every link of every shown page leads to a page of the table and to a
// named anchor on it, in both languages.
TEST_F(ManualDialogTest, InternalLinksResolveInBothLanguages) {
    for (const char* code : {"ja", "en"}) {
        set_current_language(code);
        ManualDialog dialog;
        int internal = 0;
        for (const ManualPage& page : MANUAL_PAGES) {
            dialog.open_page(qstring(page.name));
            const QUrl here = dialog.browser->source();
            const Anchors shown = anchors_of(dialog.browser->document());
            for (const QString& href : shown.hrefs) {
                const QUrl target = here.resolved(QUrl(href));
                if (target.scheme() != "manual") {
                    EXPECT_TRUE(QStringList({"https", "http", "mailto"}).contains(target.scheme()))
                        << href.toStdString();
                    continue;
                }
                ++internal;
                ManualDialogTestAccess::open_link(dialog, target);
                EXPECT_EQ(dialog.browser->source(), target) << code << " " << href.toStdString();
                EXPECT_FALSE(dialog.browser->toPlainText().isEmpty()) << href.toStdString();
                if (target.hasFragment()) {
                    EXPECT_TRUE(anchors_of(dialog.browser->document()).names.contains(target.fragment()))
                        << code << " " << href.toStdString();
                }
                dialog.open_page(qstring(page.name));
            }
        }
        EXPECT_EQ(internal > 0, std::string(code) == "ja") << code;
        // The section anchors exist in both languages.
        for (auto [page, anchor] : {std::pair{"setup.html", "xfoil"}, {"howto.html", "scene"}, {"airfoil.html", "cp"},
                                    {"airfoil.html", "csv"}, {"airfoil.html", "clean"}, {"airfoil.html", "qspec"},
                                    {"config.html", "db"}, {"auto.html", "ga"}, {"auto.html", "parallel"}}) {
            dialog.open_page(page, anchor);
            EXPECT_TRUE(anchors_of(dialog.browser->document()).names.contains(anchor)) << code << " " << page;
        }
    }
}

TEST_F(ManualDialogTest, LanguageSwitchKeepsPageAndAnchor) {
    LanguageManager* manager = LanguageManager::install(qApp);
    {
        ManualDialog dialog;
        dialog.show();
        dialog.open_page("airfoil.html", "cp");
        const QString product = "Brisane＋Calvet";
        EXPECT_TRUE(dialog.browser->toPlainText().contains("Cp 分布を見る"));

        manager->set_language("en", false);
        EXPECT_EQ(dialog.browser->source(), QUrl("manual:///airfoil.html#cp"));
        EXPECT_TRUE(dialog.browser->toPlainText().contains("View the Cp distribution"));
        EXPECT_EQ(dialog.windowTitle(), "User Manual");
        EXPECT_EQ(dialog.manual_title_label->text(), "User Manual (Overview)");
        EXPECT_EQ(dialog.nav_buttons.at("setup.html")->text(), "Setup");
        EXPECT_EQ(dialog.nav_buttons.at("auto.html")->text(), "Automation");
        EXPECT_EQ(dialog.back_button->text(), "◀ Back");
        EXPECT_EQ(dialog.forward_button->text(), "Forward ▶");
        EXPECT_EQ(dialog.close_button->text(), "Close");
        QStringList labels;
        for (QLabel* label : dialog.findChildren<QLabel*>()) labels << label->text();
        EXPECT_TRUE(labels.contains(product));
        EXPECT_TRUE(labels.contains("version-0.05"));
        EXPECT_TRUE(dialog.nav_buttons.at("airfoil.html")->isChecked());

        manager->set_language("ja", false);
        EXPECT_EQ(dialog.windowTitle(), "取扱説明書");
        EXPECT_EQ(dialog.nav_buttons.at("setup.html")->text(), "動作環境と起動");
        EXPECT_EQ(dialog.back_button->text(), "◀ 戻る");
        EXPECT_TRUE(dialog.browser->toPlainText().contains("Cp 分布を見る"));

        // Closing only hides: the page and the history survive.
        dialog.close();
        EXPECT_FALSE(dialog.isVisible());
        dialog.show();
        EXPECT_EQ(dialog.browser->source(), QUrl("manual:///airfoil.html#cp"));
    }
    delete manager;
}

TEST(PageHtml, RewritesForQtsRichText) {
    const QRegularExpression heading_id("<h[1-6] id=");
    const QRegularExpression bare_pre("(?<!<td class=\"box-pre\">)<pre>");
    const QRegularExpression h2_outside("(?<!<td class=\"h2\">)<h2>");
    for (const auto* table : {&manual_html(), &manual_html_en()}) {
        for (const auto& [name, page] : *table) {
            const QString html = page_html(QString::fromStdString(page));
            EXPECT_FALSE(html.contains("<link rel=\"stylesheet\" href=\"style.css\">")) << name;
            EXPECT_EQ(html.count("<style>"), 1) << name;
            EXPECT_FALSE(html.contains(heading_id)) << name;
            for (const char* kind : {"note", "warn", "formula"}) {
                EXPECT_FALSE(html.contains(QString("<div class=\"%1\">").arg(kind))) << name;
            }
            EXPECT_FALSE(html.contains(bare_pre)) << name;
            EXPECT_FALSE(html.contains(h2_outside)) << name;
            EXPECT_FALSE(html.contains("<table class=\"spec")) << name;
            EXPECT_EQ(html.count("<h2>"), QString::fromStdString(page).count("<h2"));
        }
    }
}

TEST(PageHtml, PiecesOfTheRewrite) {
    EXPECT_EQ(page_url("airfoil.html", "qspec"), QUrl("manual:///airfoil.html#qspec"));
    EXPECT_EQ(page_url("setup.html").toString(), "manual:///setup.html");
    EXPECT_EQ(page_name(QUrl("manual:///setup.html#xfoil")), "setup.html");
    EXPECT_EQ(manual_box("box-note", "x"),
              "<table width=\"100%\" class=\"box\"><tr><td class=\"box-note\">x</td></tr></table>");
    EXPECT_EQ(page_html("<h3 id=\"ga\">・GA</h3>"), "<h3><a name=\"ga\"></a>・GA</h3>");
    // Key rows keep the white space between row and cell; header rows stay.
    EXPECT_EQ(page_html("<table class=\"spec keys\"><tr><th>Key</th></tr><tr>\n  <td>R</td><td>x</td></tr></table>"),
              "<table width=\"100%\" class=\"spec keys\"><tr><th>Key</th></tr><tr>\n  "
              "<td class=\"key\" width=\"1%\">R</td><td>x</td></tr></table>");
    EXPECT_EQ(page_html("<td class=\"k\">a</td>"), "<td class=\"k\" width=\"1%\">a</td>");
    EXPECT_EQ(page_html("<h2 id=\"db\">DB</h2>"),
              "<table width=\"100%\" class=\"h2\"><tr><td class=\"h2\"><h2><a name=\"db\"></a>DB</h2>"
              "</td></tr></table>");
    EXPECT_EQ(page_html("<pre>a\nb</pre>"), manual_box("box-pre", "<pre>a\nb</pre>"));
    EXPECT_EQ(page_html("<div class=\"warn\">w</div><div class=\"note\">n</div>"),
              manual_box("box-warn", "w") + manual_box("box-note", "n"));
}

}  // namespace
}  // namespace halvane

