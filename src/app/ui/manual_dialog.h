// The user manual window: the compiled-in pages shown in a rich-text browser
// in the current interface language, with page buttons, back and forward, and
// a switch of the shown page when the language changes. Pages come only
// through the private URL scheme "manual"; web and mail links go to the
// desktop.
#pragma once

#include <QDialog>
#include <QString>
#include <QTextBrowser>
#include <QUrl>

#include <map>

class QButtonGroup;
class QLabel;
class QPushButton;

namespace halvane {

inline constexpr const char* MANUAL_SCHEME = "manual";
// The first page of the page list.
extern const char* const MANUAL_HOME_PAGE;
// The style sheet put in place of the pages' style-sheet link.
extern const char* const MANUAL_STYLE;

// manual:///<page>[#<anchor>]
QUrl page_url(const QString& page, const QString& anchor = QString());
// The page name of a manual URL: its path without leading "/".
QString page_name(const QUrl& url);
// A one-cell full-width table whose cell has the given class.
QString manual_box(const QString& css_class, const QString& inner_html);
// A page rewritten for Qt's rich-text engine; the wording stays as it is.
QString page_html(const QString& page);

// Serves manual pages from the table of the current language.
class ManualBrowser : public QTextBrowser {
    Q_OBJECT

public:
    using QTextBrowser::QTextBrowser;
    QVariant loadResource(int type, const QUrl& url) override;
};

class ManualDialog : public QDialog {
    Q_OBJECT

public:
    explicit ManualDialog(QWidget* parent = nullptr);

    // Shows a page, scrolled to the anchor when one is given.
    void open_page(const QString& page, const QString& anchor = QString());

    ManualBrowser* browser = nullptr;
    QLabel* manual_title_label = nullptr;
    QButtonGroup* nav_group = nullptr;
    std::map<QString, QPushButton*> nav_buttons;
    QPushButton* back_button = nullptr;
    QPushButton* forward_button = nullptr;
    QPushButton* close_button = nullptr;

private:
    friend struct ManualDialogTestAccess;

    void _open_link(const QUrl& url);
    void _sync_nav(const QUrl& url);
    void _sync_language();
    QWidget* build_header();
    QWidget* build_footer();
};

}  // namespace halvane
