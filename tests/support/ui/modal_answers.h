// Answers, as a user would, the modal windows that come up while a call runs.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace halvane::testing {

// Types `name` into a file dialog's name box, as a user would. Qt's
// selectFile() leaves the box alone while it has the keyboard focus, which a
// shown dialog gives it once its window is active: answered that way, a
// dialog the window system had focused first kept its old name, refused the
// accept and waited for ever.
inline void type_file_name(QFileDialog* dialog, const QString& name) {
    if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        edit->setText(name);
    } else {
        dialog->selectFile(name);
    }
}

// Runs `answer` on each modal window that comes up while `run` is going (a
// save dialog, then the question it may ask), and returns what `run` returns.
template <class Run>
auto answering(const std::function<void(QWidget*)>& answer, Run run) {
    QTimer poll;
    // Guarded: a dialog made after the last one has gone may take its address.
    QPointer<QWidget> last;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != last && modal->isVisible()) {
            last = modal;
            answer(modal);
        }
    });
    poll.start(10);
    return run();
}

// What a save dialog gave back when a name was typed into it in `folder`,
// and whether it asked before replacing a file (answered Yes).
struct TypedSave {
    QString path;
    bool asked_to_replace = false;
};

inline TypedSave type_into_save_dialog(const QString& folder, const QString& typed,
                                       const std::function<QString()>& run) {
    TypedSave out;
    out.path = answering(
        [&](QWidget* modal) {
            if (auto* question = qobject_cast<QMessageBox*>(modal)) {
                out.asked_to_replace = true;
                question->button(QMessageBox::Yes)->click();
            } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                dialog->setDirectory(folder);
                type_file_name(dialog, typed);
                // Queued: the question it may ask runs a modal loop of its own.
                QMetaObject::invokeMethod(dialog, &QDialog::accept, Qt::QueuedConnection);
            }
        },
        run);
    return out;
}

// A save dialog answered as a user would who types `typed` in `folder` and
// answers the question about replacing a file with `answer`: the question's
// text (empty when none was asked), and whether the dialog, back on screen
// after a No, was cancelled.
struct ReplaceQuestion {
    QString text;
    bool cancelled_after = false;
};

template <class Run>
ReplaceQuestion answer_replace_question(const QString& folder, const QString& typed,
                                        QMessageBox::StandardButton answer, Run run) {
    ReplaceQuestion out;
    answering(
        [&](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                out.text = box->text();
                box->button(answer)->click();
                return;
            }
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (dialog == nullptr) return;
            if (!out.text.isEmpty()) {  // back in the dialog after No
                out.cancelled_after = true;
                dialog->reject();
                return;
            }
            dialog->setDirectory(folder);
            type_file_name(dialog, typed);
            // Queued: the question it asks runs a modal loop of its own.
            QMetaObject::invokeMethod(dialog, &QDialog::accept, Qt::QueuedConnection);
        },
        [&] {
            run();
            return 0;
        });
    return out;
}

}  // namespace halvane::testing
