#include "common/ui/prompts.h"

#include <memory>

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QInputDialog>
#include <QLineEdit>

#include "common/ui/file_dialogs.h"
#include "common/ui/language_manager.h"

namespace halvane {

bool Prompts::ask_yes_no(QWidget* parent, const QString& title, const QString& text) {
    return ask_question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton) ==
           QMessageBox::Yes;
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

}  // namespace

void show_message(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
    const std::unique_ptr<QMessageBox> box = message_box(parent, icon, title, text);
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

}  // namespace halvane
