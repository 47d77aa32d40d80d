#include "common/ui/prompts.h"

#include <algorithm>
#include <memory>

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextDocument>
#include <QVBoxLayout>

#include "common/ui/file_dialogs.h"
#include "common/ui/language_manager.h"

namespace halvane {

bool Prompts::ask_yes_no(QWidget* parent, const QString& title, const QString& text) {
    return ask_question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

QMessageBox::StandardButton Prompts::ask_yes_no_cancel(QWidget* parent, const QString& title, const QString& text) {
    return ask_question(parent, title, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                        QMessageBox::Cancel);
}

namespace {

// The box of every message and question: no buttons yet, the text composed
// in the current language with the user's marked parts as typed, also after
// a change of language while it is open. `icon` NoIcon shows the
// application's icon.
std::unique_ptr<QMessageBox> message_box(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                         const QString& text) {
    auto box = std::make_unique<QMessageBox>(icon == QMessageBox::NoIcon ? QMessageBox::Information : icon, title,
                                             QString(), QMessageBox::NoButton, parent);
    if (icon == QMessageBox::NoIcon) {
        const QIcon app_icon = box->windowIcon();
        box->setIconPixmap(app_icon.pixmap(app_icon.actualSize(QSize(64, 64))));
    }
    LanguageManager::set_composed_text(box.get(), text);
    return box;
}

// The widest a message box grows for a long text (half its screen, at most
// MESSAGE_BOX_WIDTH), what its margins and its icon leave its text of that
// (MESSAGE_BOX_FRAME besides the icon: 43 px measured, a few more kept), and
// the height of text above which the box, with its margins, title and button
// row, would not fit a small laptop's screen of 720 pixels.
constexpr int MESSAGE_BOX_WIDTH = 500;
constexpr int MESSAGE_BOX_FRAME = 48;
constexpr int MOST_MESSAGE_TEXT_HEIGHT = 520;

bool too_tall_for_a_box(const QMessageBox& box, const QString& shown) {
    const QScreen* screen = box.screen();
    const int box_width = std::min(MESSAGE_BOX_WIDTH, screen ? screen->geometry().width() / 2 : MESSAGE_BOX_WIDTH);
    // The text wraps at the label's width, not the box's: measured at the
    // box's, a page of long lines passed for a box and opened 746 px high.
    const int icon = box.iconPixmap().isNull() ? 0 : box.iconPixmap().width();
    const QRect room(0, 0, std::max(box_width - MESSAGE_BOX_FRAME - icon, 100), 1 << 20);
    return QFontMetrics(box.font()).boundingRect(room, Qt::TextWordWrap | Qt::TextExpandTabs, shown).height() >
           MOST_MESSAGE_TEXT_HEIGHT;
}

// A message too long for a box (a page of help) in a window of its own: the
// icon of the box and the text in a read-only pane that scrolls, composed as
// a box's text is, with one OK button.
void show_scrolled_message(QWidget* parent, const QIcon& icon, const QString& title, const QString& text) {
    QDialog dialog(parent);
    dialog.setWindowTitle(title);
    auto* root = new QVBoxLayout(&dialog);
    auto* body = new QHBoxLayout;
    auto* mark = new QLabel(&dialog);
    const int side = dialog.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &dialog);
    mark->setPixmap(icon.pixmap(icon.actualSize(QSize(side, side))));
    mark->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    body->addWidget(mark);
    auto* pane = new QPlainTextEdit(&dialog);
    pane->setReadOnly(true);
    LanguageManager::show_composed(pane, text);
    body->addWidget(pane, 1);
    root->addLayout(body, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    root->addWidget(buttons);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    // As wide as the longest line and as tall as the text, within the screen.
    const QFontMetrics metrics(pane->font());
    int widest = 0;
    for (const QString& line : pane->toPlainText().split(QLatin1Char('\n'))) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    const int lines = static_cast<int>(pane->document()->blockCount());
    QSize wanted(widest + side + 80, lines * metrics.lineSpacing() + 120);
    if (const QScreen* screen = parent ? parent->screen() : dialog.screen()) {
        wanted = wanted.boundedTo(screen->availableSize() * 9 / 10);
    }
    dialog.resize(wanted.expandedTo(dialog.minimumSizeHint()));
    dialog.exec();
}

}  // namespace

void show_message(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
    std::unique_ptr<QMessageBox> box = message_box(parent, icon, title, text);
    if (too_tall_for_a_box(*box, box->text())) {
        const QIcon shown_icon(box->iconPixmap());
        box.reset();
        show_scrolled_message(parent, shown_icon, title, text);
        return;
    }
    box->setStandardButtons(QMessageBox::Ok);
    box->exec();
}

QMessageBox::StandardButton ask_question(QWidget* parent, const QString& title, const QString& text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton default_button) {
    const std::unique_ptr<QMessageBox> box = message_box(parent, QMessageBox::Question, title, text);
    const auto* button_box = box->findChild<QDialogButtonBox*>();
    // The buttons in Qt's order; without a default button given, the first
    // of the accept role is the default, as in QMessageBox::question.
    for (uint mask = QMessageBox::FirstButton; mask <= QMessageBox::LastButton; mask <<= 1) {
        const uint which = buttons & mask;
        if (!which) continue;
        QPushButton* button = box->addButton(static_cast<QMessageBox::StandardButton>(which));
        if (box->defaultButton()) continue;
        const bool first_accept = default_button == QMessageBox::NoButton && button_box &&
                                  button_box->buttonRole(button) == QDialogButtonBox::AcceptRole;
        if (first_accept || (default_button != QMessageBox::NoButton && which == uint(default_button))) {
            box->setDefaultButton(button);
        }
    }
    if (box->exec() == -1) return QMessageBox::Cancel;
    return box->standardButton(box->clickedButton());
}

void Prompts::inform(QWidget* parent, const QString& title, const QString& text) {
    show_message(parent, QMessageBox::Information, title, text);
}

void Prompts::warn(QWidget* parent, const QString& title, const QString& text) {
    show_message(parent, QMessageBox::Warning, title, text);
}

void Prompts::critical(QWidget* parent, const QString& title, const QString& text) {
    show_message(parent, QMessageBox::Critical, title, text);
}

bool Prompts::ask_choice(QWidget* parent, const QString& title, const QString& text, const QString& accept,
                         const QString& reject) {
    const std::unique_ptr<QMessageBox> box = message_box(parent, QMessageBox::Warning, title, text);
    QPushButton* first = box->addButton(accept, QMessageBox::AcceptRole);
    QPushButton* second = box->addButton(reject, QMessageBox::RejectRole);
    box->setDefaultButton(second);
    box->exec();
    return box->clickedButton() == first;
}

std::optional<QString> Prompts::ask_text(QWidget* parent, const QString& title, const QString& label,
                                         const QString& initial) {
    bool ok = false;
    const QString text = QInputDialog::getText(parent, title, label, QLineEdit::Normal, initial, &ok);
    if (!ok) return std::nullopt;
    return text;
}

// The application's own file dialogs (file_dialogs.h): they never read a
// file to tell its type, and a save name typed without a suffix takes the
// file type's.
QString Prompts::ask_save_path(QWidget* parent, const QString& title, const QString& proposed, const QString& filter) {
    return ask_save_file_name(parent, title, proposed, filter);
}

QString Prompts::ask_open_path(QWidget* parent, const QString& title, const QString& folder, const QString& filter) {
    const std::unique_ptr<QFileDialog> dialog = make_file_dialog(parent, title, folder, filter, false);
    if (dialog->exec() != QDialog::Accepted) return QString();
    return dialog->selectedFiles().value(0);
}

QString Prompts::ask_folder(QWidget* parent, const QString& title, const QString& folder) {
    return QFileDialog::getExistingDirectory(parent, title, folder);
}

int Prompts::run_dialog(QDialog& dialog) { return dialog.exec(); }

Prompts& Prompts::standard() {
    static Prompts prompts;
    return prompts;
}

bool agrees_to_drop_changes(QWidget* window, Prompts& prompts) {
    return prompts.ask_yes_no(window, QStringLiteral("変更の確認"),
                              QStringLiteral("変更した値は反映されません。変更を破棄して閉じますか?"));
}

bool keeps_unconverged_design(QWidget* window, Prompts& prompts, const QString& title,
                              const ConvergenceRecord& convergence) {
    if (convergence.converged()) return true;
    return prompts.ask_yes_no(window, title,
                              QString::fromStdString(convergence.message()) + QStringLiteral("\n\n") +
                                  QStringLiteral("逆設計の反復が収束していない翼型です。それでも保存しますか?"));
}

}  // namespace halvane
