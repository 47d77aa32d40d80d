#include "common/ui/progress_job.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "common/ui/language_manager.h"

namespace halvane {

void set_progress_value(QProgressDialog& dialog, int value) {
    if (auto* bar = dialog.findChild<QProgressBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        bar->setValue(value);
    } else {
        dialog.setValue(value);
    }
}

namespace {

// The property that marks the label show_progress_label gave a dialog.
constexpr const char* OWN_LABEL_PROPERTY = "_halvane_progress_label";

}  // namespace

void show_progress_label(QProgressDialog& dialog, const QString& marked) {
    auto* label = dialog.findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    if (!label || !label->property(OWN_LABEL_PROPERTY).toBool()) {
        // The dialog's first label may hold a translation the manager made:
        // a new one starts from the marked text alone.
        label = new QLabel(&dialog);
        label->setProperty(OWN_LABEL_PROPERTY, true);
        dialog.setLabel(label);
    }
    LanguageManager::show_composed(label, marked);
}

namespace {

// Escape, and a close the window system asks for, count as the dialog's
// Cancel button; a close the code asks for is not spontaneous and goes on to
// the dialog.
class CancelRequests final : public QObject {
public:
    explicit CancelRequests(QProgressDialog* dialog) : QObject(dialog), dialog_(dialog) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != dialog_) return false;
        const bool escape =
            event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel);
        const bool close_button = event->type() == QEvent::Close && event->spontaneous();
        if (!escape && !close_button) return false;
        // The Cancel button is the dialog's only push button; it is deleted
        // when the dialog is given none.
        auto* button = dialog_->findChild<QPushButton*>(QString(), Qt::FindDirectChildrenOnly);
        if (button && button->isEnabled()) emit dialog_->canceled();
        // Refused as a close: only Cancel, where there is one, puts it away.
        if (close_button) event->ignore();
        return true;
    }

private:
    QProgressDialog* dialog_;
};

}  // namespace

void escape_cancels(QProgressDialog& dialog) { dialog.installEventFilter(new CancelRequests(&dialog)); }

namespace {

// The busy dialog of a store job stays up until the job has ended: Escape
// and its close button would only hide it, and the windows under it would
// take commands while the store is still being written.
class BusyDialog final : public QProgressDialog {
public:
    using QProgressDialog::QProgressDialog;
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

}  // namespace

void run_store_job(QWidget* parent, const QString& title, const QString& label, const std::function<void()>& work) {
    BusyDialog busy(label, QString(), 0, 0, parent);
    busy.setWindowTitle(title);
    busy.setCancelButton(nullptr);
    busy.setWindowModality(Qt::WindowModal);
    busy.setAutoClose(false);
    busy.setAutoReset(false);
    busy.setMinimumDuration(0);
    busy.show();
    ProgressJob job(busy);
    job.run([&work](const ProgressJob::Report&, const ProgressJob&) { work(); });
}

}  // namespace halvane
