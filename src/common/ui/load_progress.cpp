#include "common/ui/load_progress.h"

#include <QApplication>
#include <QLabel>
#include <QProgressDialog>

#include <algorithm>
#include <cmath>

#include "common/ui/language_manager.h"
#include "common/ui/progress_job.h"

namespace halvane {

int step_percent(int done, int steps) {
    return static_cast<int>(std::nearbyint(100.0 * done / std::max(steps, 1)));
}

std::function<void(int, const QString&)>& LoadProgressDialog::observer() {
    static std::function<void(int, const QString&)> hook;
    return hook;
}

LoadProgressDialog::LoadProgressDialog(QWidget* parent, const QString& title, const QString& heading)
    : heading_(heading) {
    dialog_ = new QProgressDialog(QString(), QString(), 0, 100, parent);
    // The label is composed here in the language on screen: translated as a
    // whole, the user's name in the heading would be translated with it.
    auto* label = new QLabel(dialog_);
    LanguageManager::keep_user_text(label);
    dialog_->setLabel(label);
    dialog_->setLabelText(LanguageManager::compose(heading) + QStringLiteral("  0 %"));
    dialog_->setWindowTitle(title);
    dialog_->setWindowModality(Qt::WindowModal);
    dialog_->setMinimumDuration(0);
    dialog_->setCancelButton(nullptr);
    // Escape would only hide it, and the windows under it would take
    // commands in the middle of the load.
    escape_cancels(*dialog_);
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    dialog_->setValue(0);
    QApplication::processEvents();
}

LoadProgressDialog::~LoadProgressDialog() {
    dialog_->close();
    delete dialog_;
}

void LoadProgressDialog::show_percent(int percent, const QString& message) {
    const QString label =
        LanguageManager::compose(heading_) + QStringLiteral("  %1 %\n").arg(percent) + LanguageManager::compose(message);
    dialog_->setValue(percent);
    dialog_->setLabelText(label);
    if (observer()) observer()(percent, label);
    QApplication::processEvents();
}

}  // namespace halvane
