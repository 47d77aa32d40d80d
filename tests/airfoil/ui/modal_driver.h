// Answers the modal windows that open while it lives, from the event loop
// they run: message boxes with `answer` (or their first button), file
// dialogs with `file` (cancelled when empty; a folder chooser is shown that
// folder). Records "title|text" of each box and the name a file dialog
// proposed.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>

#include <functional>
#include <vector>

#include "support/ui/modal_answers.h"

namespace halvane::testing {

class ModalDriver {
public:
    ModalDriver() {
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start(5);
    }
    QMessageBox::StandardButton answer = QMessageBox::Yes;
    QString file;
    std::vector<QString> boxes;
    std::vector<QString> proposed;
    // Runs once each box is open, before it is answered (what happens
    // elsewhere while the user reads it).
    std::function<void()> while_open;

private:
    void poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            boxes.push_back(box->windowTitle() + "|" + box->text());
            if (while_open) while_open();
            QAbstractButton* button = box->button(answer);
            if (button == nullptr) button = box->buttons().front();
            button->click();
        } else if (auto* files = qobject_cast<QFileDialog*>(modal)) {
            proposed.push_back(files->selectedFiles().value(0).section('/', -1));
            if (file.isEmpty()) {
                files->reject();
            } else {
                if (files->fileMode() == QFileDialog::Directory) files->setDirectory(file);
                type_file_name(files, file);
                static_cast<QDialog*>(files)->accept();
            }
        }
    }
    QTimer timer_;
};

}  // namespace halvane::testing
