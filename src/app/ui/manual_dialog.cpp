#include "app/ui/manual_dialog.h"

#include <QButtonGroup>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextDocument>
#include <QVBoxLayout>

#include "common/language.h"
#include "app/manual_content.h"
#include "app/ui/menu_text.h"
#include "common/ui/language_manager.h"
#include "common/ui/window_utils.h"

namespace halvane {

const char* const MANUAL_HOME_PAGE = "intoro.html";

// The Windows font families come first (the pages were written for them);
// the Noto and DejaVu families stand in for them on Linux.
const char* const MANUAL_STYLE = R"(
body { color:#222222; font-family:'Meiryo','Yu Gothic','MS PGothic','Noto Sans CJK JP',sans-serif; font-size:14px; }
p, li, td, th { line-height:125%; }
h1 { color:#990000; font-size:24px; text-align:center; margin-top:0px; margin-bottom:6px; }
p.lead { color:#777777; font-size:13px; text-align:center; margin-top:0px; margin-bottom:26px; }
h2 { color:#FF6600; font-size:17px; margin-top:0px; margin-bottom:0px; }
h3 { color:#6600FF; font-size:15px; margin-top:24px; margin-bottom:10px; }
h4 { font-size:14px; margin-top:18px; margin-bottom:8px; }
p { margin-top:0px; margin-bottom:14px; }
ul, ol { margin-top:0px; margin-bottom:14px; }
li { margin-bottom:5px; }
a { color:#336600; }
table.h2 { border-collapse:collapse; margin-top:22px; margin-bottom:14px; }
td.h2 { border-bottom:2px solid #FFD9B3; padding:0px 0px 5px 0px; }
table.spec { border-collapse:collapse; margin-bottom:18px; font-size:13px; }
table.spec th, table.spec td { border:1px solid #d8d8d8; padding:7px 10px; vertical-align:top; }
table.spec th { background-color:#f5f0e8; color:#663300; font-weight:bold; white-space:nowrap; }
table.spec td.k { background-color:#fbfaf7; font-weight:bold; white-space:nowrap; }
table.spec td.key { background-color:#f7f7fb; font-family:'Consolas','MS Gothic','Noto Sans Mono CJK JP','DejaVu Sans Mono',monospace; font-weight:bold; white-space:nowrap; padding-top:10px; }
kbd { font-family:'Consolas','MS Gothic','Noto Sans Mono CJK JP','DejaVu Sans Mono',monospace; font-size:12px; background-color:#ececec; }
code { font-family:'Consolas','MS Gothic','Noto Sans Mono CJK JP','DejaVu Sans Mono',monospace; font-size:13px; background-color:#f4f4f4; }
pre { font-family:'Consolas','MS Gothic','Noto Sans Mono CJK JP','DejaVu Sans Mono',monospace; font-size:13px; margin-top:0px; margin-bottom:0px; }
table.box { border-collapse:collapse; margin-top:2px; margin-bottom:18px; }
td.box-note { background-color:#fffaf0; border-left:4px solid #FFB366; padding:12px 16px; }
td.box-warn { background-color:#fff4f4; border-left:4px solid #cc3333; padding:12px 16px; }
td.box-pre { background-color:#f7f7f7; border-left:4px solid #FF6600; padding:12px 14px; }
td.box-formula { background-color:#f7f7ff; border:1px solid #ddddf0; padding:12px; text-align:center; font-family:'Cambria','Times New Roman','Noto Serif CJK JP','DejaVu Serif',serif; font-size:15px; }
.small { font-size:12px; color:#666666; }
)";

namespace {

const char* const STYLE_LINK = "<link rel=\"stylesheet\" href=\"style.css\">";

// Replaces every match of re in text by what `replace` makes of it; replaced
// text is not searched again.
template <typename F>
QString replace_matches(const QString& text, const QRegularExpression& re, F replace) {
    QString out;
    qsizetype from = 0;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(from, m.capturedStart() - from);
        out += replace(m);
        from = m.capturedEnd();
    }
    out += QStringView(text).mid(from);
    return out;
}

const QRegularExpression& id_heading_re() {
    static const QRegularExpression re(QStringLiteral(R"re(<(h[1-6]) id="([^"]+)">)re"));
    return re;
}
const QRegularExpression& keys_table_re() {
    static const QRegularExpression re(QStringLiteral(R"re(<table class="spec keys">(.*?)</table>)re"),
                                       QRegularExpression::DotMatchesEverythingOption);
    return re;
}
const QRegularExpression& box_re() {
    static const QRegularExpression re(QStringLiteral(R"re(<div class="(note|warn|formula)">(.*?)</div>)re"),
                                       QRegularExpression::DotMatchesEverythingOption);
    return re;
}
const QRegularExpression& pre_re() {
    static const QRegularExpression re(QStringLiteral(R"re(<pre>(.*?)</pre>)re"),
                                       QRegularExpression::DotMatchesEverythingOption);
    return re;
}
const QRegularExpression& h2_re() {
    static const QRegularExpression re(QStringLiteral(R"re(<h2>(.*?)</h2>)re"),
                                       QRegularExpression::DotMatchesEverythingOption);
    return re;
}
const QRegularExpression& key_row_re() {
    static const QRegularExpression re(QStringLiteral(R"re(<tr>(\s*)<td>)re"));
    return re;
}

const ManualPages& current_pages() { return is_english() ? manual_html_en() : manual_html(); }

}  // namespace

QUrl page_url(const QString& page, const QString& anchor) {
    QUrl url(QString::fromLatin1(MANUAL_SCHEME) + QStringLiteral(":///") + page);
    if (!anchor.isEmpty()) url.setFragment(anchor);
    return url;
}

QString page_name(const QUrl& url) {
    QString path = url.path();
    while (path.startsWith(QLatin1Char('/'))) path.remove(0, 1);
    return path;
}

QString manual_box(const QString& css_class, const QString& inner_html) {
    return QStringLiteral("<table width=\"100%\" class=\"box\"><tr><td class=\"") + css_class +
           QStringLiteral("\">") + inner_html + QStringLiteral("</td></tr></table>");
}

QString page_html(const QString& page) {
    QString html = page;
    html.replace(QLatin1String(STYLE_LINK),
                 QStringLiteral("<style>") + QString::fromUtf8(MANUAL_STYLE) + QStringLiteral("</style>"));
    // Qt's rich text scrolls to named anchors, not to ids.
    html = replace_matches(html, id_heading_re(), [](const QRegularExpressionMatch& m) {
        return QStringLiteral("<") + m.captured(1) + QStringLiteral("><a name=\"") + m.captured(2) +
               QStringLiteral("\"></a>");
    });
    // Qt shares spare width evenly among columns and honours no first-child
    // selector: the key cell of each data row gets its class and width 1%.
    html = replace_matches(html, keys_table_re(), [](const QRegularExpressionMatch& m) {
        QString rows = replace_matches(m.captured(1), key_row_re(), [](const QRegularExpressionMatch& r) {
            return QStringLiteral("<tr>") + r.captured(1) + QStringLiteral("<td class=\"key\" width=\"1%\">");
        });
        return QStringLiteral("<table class=\"spec keys\">") + rows + QStringLiteral("</table>");
    });
    html.replace(QStringLiteral("<td class=\"k\">"), QStringLiteral("<td class=\"k\" width=\"1%\">"));
    // Qt draws no border on a division: boxes become one-cell tables.
    html = replace_matches(html, box_re(), [](const QRegularExpressionMatch& m) {
        return manual_box(QStringLiteral("box-") + m.captured(1), m.captured(2));
    });
    html = replace_matches(html, pre_re(), [](const QRegularExpressionMatch& m) {
        return manual_box(QStringLiteral("box-pre"), QStringLiteral("<pre>") + m.captured(1) + QStringLiteral("</pre>"));
    });
    // The underline of a section heading is the bottom border of a cell.
    html = replace_matches(html, h2_re(), [](const QRegularExpressionMatch& m) {
        return QStringLiteral("<table width=\"100%\" class=\"h2\"><tr><td class=\"h2\"><h2>") + m.captured(1) +
               QStringLiteral("</h2></td></tr></table>");
    });
    html.replace(QStringLiteral("<table class=\"spec"), QStringLiteral("<table width=\"100%\" class=\"spec"));
    return html;
}

QVariant ManualBrowser::loadResource(int, const QUrl& url) {
    // Nothing is fetched from disk or the network.
    if (url.scheme() != QLatin1String(MANUAL_SCHEME)) return QVariant();
    try {
        const ManualPages& pages = current_pages();
        auto it = pages.find(page_name(url).toStdString());
        if (it == pages.end()) return QVariant();
        return page_html(QString::fromStdString(it->second));
    } catch (...) {
        return QVariant();
    }
}

ManualDialog::ManualDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("取扱説明書"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    // Inside the screen's usable area (a laptop of 1366×768 too), centred.
    fit_to_screen(this, 1040, 800);
    setMinimumSize(900, 520);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(build_header());

    browser = new ManualBrowser(this);
    browser->setOpenLinks(false);
    browser->setFrameShape(QFrame::NoFrame);
    browser->setStyleSheet(QStringLiteral("QTextBrowser{background:#ffffff;color:#222222;}"));
    browser->document()->setDocumentMargin(22);
    browser->setProperty(LanguageManager::KEEP_TEXT_PROPERTY, true);
    connect(browser, &QTextBrowser::anchorClicked, this, &ManualDialog::_open_link);
    connect(browser, &QTextBrowser::sourceChanged, this, &ManualDialog::_sync_nav);
    layout->addWidget(browser, 1);

    layout->addWidget(build_footer());
    connect(browser, &QTextBrowser::backwardAvailable, back_button, &QWidget::setEnabled);
    connect(browser, &QTextBrowser::forwardAvailable, forward_button, &QWidget::setEnabled);

    if (LanguageManager* manager = LanguageManager::of_application()) {
        connect(manager, &LanguageManager::language_changed, this, &ManualDialog::_sync_language);
    }
    _sync_language();
    open_page(QString::fromLatin1(MANUAL_HOME_PAGE));
}

QWidget* ManualDialog::build_header() {
    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("manualHeader"));
    header->setStyleSheet(QStringLiteral(
        "#manualHeader{background:#f2f2f4;border-bottom:1px solid #9a9aa2;}"
        "#manualHeader QLabel{background:transparent;font-family:'Meiryo','Noto Sans CJK JP';}"
        "QPushButton#manualNav{color:#336600;background:transparent;border:none;border-radius:3px;"
        "padding:3px 9px;font-family:'Meiryo','Noto Sans CJK JP';font-size:13px;}"
        "QPushButton#manualNav:hover{color:#ffffff;background:#FF6600;}"
        "QPushButton#manualNav:checked{color:#990000;background:#FFD9B3;}"
        "QPushButton#manualNav:checked:hover{color:#ffffff;background:#FF6600;}"));
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(10, 12, 10, 8);
    column->setSpacing(6);

    auto* title_row = new QHBoxLayout;
    title_row->addStretch(1);
    auto add_label = [&](const QString& text, const QString& style) {
        auto* label = new QLabel(text, header);
        label->setStyleSheet(style);
        title_row->addWidget(label, 0, Qt::AlignBottom);
        title_row->addSpacing(8);
        return label;
    };
    add_label(QStringLiteral("Brisane＋Calvet"), QStringLiteral("color:#990000;font-size:21px;font-weight:bold;"));
    manual_title_label = add_label(qstring(MANUAL_TITLE), QStringLiteral("color:#777777;font-size:21px;"));
    add_label(qstring(MANUAL_VERSION), QStringLiteral("color:#999999;font-size:12px;"));
    title_row->addStretch(1);
    column->addLayout(title_row);

    auto* page_row = new QHBoxLayout;
    page_row->setSpacing(2);
    page_row->addStretch(1);
    nav_group = new QButtonGroup(this);
    for (const ManualPage& page : MANUAL_PAGES) {
        const QString name = qstring(page.name);
        auto* button = new QPushButton(qstring(page.title), header);
        button->setObjectName(QStringLiteral("manualNav"));
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QPushButton::clicked, this, [this, name] { open_page(name); });
        nav_group->addButton(button);
        nav_buttons[name] = button;
        page_row->addWidget(button);
    }
    page_row->addStretch(1);
    column->addLayout(page_row);
    return header;
}

QWidget* ManualDialog::build_footer() {
    auto* footer = new QWidget(this);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(10, 8, 10, 8);
    back_button = new QPushButton(QStringLiteral("◀ 戻る"), footer);
    forward_button = new QPushButton(QStringLiteral("進む ▶"), footer);
    back_button->setEnabled(false);
    forward_button->setEnabled(false);
    connect(back_button, &QPushButton::clicked, browser, &QTextBrowser::backward);
    connect(forward_button, &QPushButton::clicked, browser, &QTextBrowser::forward);
    row->addWidget(back_button);
    row->addWidget(forward_button);
    row->addStretch(1);
    close_button = new QPushButton(QStringLiteral("閉じる"), footer);
    connect(close_button, &QPushButton::clicked, this, &QWidget::close);
    row->addWidget(close_button);
    return footer;
}

void ManualDialog::open_page(const QString& page, const QString& anchor) {
    browser->setSource(page_url(page, anchor));
}

void ManualDialog::_open_link(const QUrl& url) {
    const QString scheme = url.scheme();
    if (scheme == QLatin1String(MANUAL_SCHEME)) {
        if (manual_html().count(page_name(url).toStdString())) browser->setSource(url);
    } else if (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
               scheme == QLatin1String("mailto")) {
        QDesktopServices::openUrl(url);
    }
}

void ManualDialog::_sync_nav(const QUrl& url) {
    auto it = nav_buttons.find(page_name(url));
    if (it != nav_buttons.end()) it->second->setChecked(true);
}

void ManualDialog::_sync_language() {
    const bool english = is_english();
    setWindowTitle(english ? QStringLiteral("User Manual") : QStringLiteral("取扱説明書"));
    const std::string_view title = english ? MANUAL_TITLE_EN : MANUAL_TITLE;
    manual_title_label->setText(qstring(title));
    const auto& pages = english ? MANUAL_PAGES_EN : MANUAL_PAGES;
    for (const ManualPage& page : pages) {
        auto it = nav_buttons.find(qstring(page.name));
        if (it != nav_buttons.end()) it->second->setText(qstring(page.title));
    }
    back_button->setText(english ? QStringLiteral("◀ Back") : QStringLiteral("◀ 戻る"));
    forward_button->setText(english ? QStringLiteral("Forward ▶") : QStringLiteral("進む ▶"));
    close_button->setText(english ? QStringLiteral("Close") : QStringLiteral("閉じる"));
    if (browser && browser->source().isValid()) browser->reload();
}

}  // namespace halvane
