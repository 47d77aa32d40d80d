// Long work run on a thread of its own behind a window-modal progress
// dialog; the GUI thread serves events until it ends.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <QThread>

#include <atomic>
#include <exception>
#include <functional>
#include <string>

namespace halvane {

// Shows `value` on a progress dialog that reports from another thread drive.
// QProgressDialog::setValue serves the application's events when the dialog
// is modal, so the end of the work, which closes and deletes the dialog,
// could be handled inside it, under the setValue still running; the work's
// own thread needs no such pass, so the dialog's bar takes the value alone.
void set_progress_value(QProgressDialog& dialog, int value);

// Gives the dialog a label of its own that shows `marked` (fixed texts
// around parts marked with `user_part`, a name the user typed) composed in
// the language on screen: translated as a whole by the language manager, the
// name would be translated with the sentence.
void show_progress_label(QProgressDialog& dialog, const QString& marked);

// Makes Escape on `dialog`, and a close the window system asks for (its
// close button in the title bar), do what its Cancel button does: emit
// canceled(), on which the dialog resets and hides itself. Left to Qt, Escape
// rejected the dialog and the close button hid it whether its work could stop
// or not, the work running on, unseen, under windows that take commands
// again. On a dialog without a Cancel button (work that cannot stop
// part-way), or with its Cancel button disabled, both are ignored and the
// dialog stays up. The code's own close(), hide() and reset() still put the
// dialog away.
void escape_cancels(QProgressDialog& dialog);

class ProgressJob {
public:
    // The work reports (value, label) from its thread; the dialog shows it,
    // the parts of the label marked with `user_part` as typed.
    using Report = std::function<void(int, const std::string&)>;

    explicit ProgressJob(QProgressDialog& dialog) : dialog_(dialog) {
        show_progress_label(dialog_, dialog_.labelText());
        escape_cancels(dialog_);
        QObject::connect(&dialog_, &QProgressDialog::canceled, &dialog_, [this] { cancelled_ = true; });
    }

    bool cancelled() const { return cancelled_.load(); }

    // Runs `work`; an exception it throws is thrown here once it has ended.
    void run(const std::function<void(const Report&, const ProgressJob&)>& work) {
        std::exception_ptr failure;
        QPointer<QProgressDialog> dialog(&dialog_);
        const Report report = [dialog](int value, const std::string& label) {
            QMetaObject::invokeMethod(
                dialog.data(),
                [dialog, value, label = QString::fromStdString(label)] {
                    if (!dialog) return;
                    set_progress_value(*dialog, value);
                    show_progress_label(*dialog, label);
                },
                Qt::QueuedConnection);
        };
        QThread* thread = QThread::create([&] {
            try {
                work(report, *this);
            } catch (...) {
                failure = std::current_exception();
            }
        });
        QEventLoop loop;
        QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
        thread->start();
        loop.exec();
        thread->wait();
        delete thread;
        QCoreApplication::sendPostedEvents(&dialog_);
        if (failure) std::rethrow_exception(failure);
    }

private:
    QProgressDialog& dialog_;
    std::atomic<bool> cancelled_{false};
};

// Runs one store operation (deleting every record, VACUUM) on a worker
// thread behind a window-modal busy dialog titled `title`, saying `label`: on
// a store of some hundred megabytes it takes seconds, and the windows keep
// being drawn meanwhile. Such an operation is a single SQLite statement that
// cannot stop part-way, so the busy dialog has no cancel button. Its
// exception is thrown here once it has ended.
void run_store_job(QWidget* parent, const QString& title, const QString& label, const std::function<void()>& work);

}  // namespace halvane
