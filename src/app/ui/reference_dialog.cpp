#include "app/ui/reference_dialog.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "app/ui/menu_text.h"
#include "common/language.h"

namespace halvane {

ReferenceDialog::ReferenceDialog(QWidget* parent) : QDialog(parent) {
    // Every text of the dialog is in the language of this moment.
    const bool english = is_english();
    const References& groups = english ? references_en() : references_ja();
    auto pick = [english](const char* ja, const char* en) {
        return english ? QString::fromUtf8(en) : QString::fromUtf8(ja);
    };

    setWindowTitle(pick("参考文献", "References"));
    resize(1080, 720);
    setMinimumSize(760, 500);

    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(pick("本ソフトの解析・モデリング・最適化・飛行力学で参照した文献・資料を分野別に示します。",
                                  "References used by the implemented analysis, modeling, optimization, and "
                                  "flight-dynamics methods."),
                             this);
    intro->setWordWrap(true);
    intro->setStyleSheet(QStringLiteral("font-weight:bold;color:#263d5a;padding:4px 2px 8px 2px;"));
    layout->addWidget(intro);

    tabs = new QTabWidget(this);
    tabs->setDocumentMode(true);
    for (const ReferenceCategory& category : groups) tabs->addTab(_page(category), qstring(category.caption));
    layout->addWidget(tabs, 1);

    auto* note = new QLabel(pick("注: ソース移植・ユーザー提供資料に基づく項目は、実装時に参照した資料名を記載しています。",
                                 "Note: Entries describing supplied source code or documents identify the material "
                                 "used for the implementation."),
                            this);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color:#607086;"));
    layout->addWidget(note);

    auto* buttons = new QHBoxLayout;
    auto* copy = new QPushButton(pick("全一覧をコピー", "Copy All"), this);
    auto* close = new QPushButton(pick("閉じる", "Close"), this);
    close->setDefault(true);
    buttons->addWidget(copy);
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    connect(copy, &QPushButton::clicked, this, [this, &groups, english] { _copy_all(groups, english); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

QTextBrowser* ReferenceDialog::_page(const ReferenceCategory& category) {
    auto* browser = new QTextBrowser;
    browser->setOpenExternalLinks(true);
    browser->setHtml(QString::fromStdString(reference_page_html(category)));
    return browser;
}

void ReferenceDialog::_copy_all(const References& groups, bool english) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(references_plain_text(groups)));
    QMessageBox::information(this, english ? QStringLiteral("References") : QStringLiteral("参考文献"),
                             english ? QStringLiteral("The complete bibliography was copied.")
                                     : QStringLiteral("参考文献の全一覧をコピーしました。"));
}

}  // namespace halvane
