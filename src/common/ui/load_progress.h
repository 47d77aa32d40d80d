// The dialog of a long load on the GUI thread (a stored design written into
// a modelling view, which then rebuilds): window-modal, shown at once,
// without a cancel button (stopping half-way would leave the shape half
// built), with a percentage and the current step. The application's events
// are processed after every update so that the windows keep painting.
#pragma once

#include <QString>

#include <functional>

class QProgressDialog;
class QWidget;

namespace halvane {

// 100 x done / max(steps, 1), rounded to the nearest integer, halves to even.
int step_percent(int done, int steps);

class LoadProgressDialog {
public:
    // The label is `heading`, two blanks, the percentage and " %", then on
    // a second line the step text, both in the current language; parts of
    // the heading marked with LanguageManager::user_part (a stored name)
    // are shown as typed.
    LoadProgressDialog(QWidget* parent, const QString& title, const QString& heading);
    // Closes the dialog, also when the load failed.
    ~LoadProgressDialog();
    LoadProgressDialog(const LoadProgressDialog&) = delete;
    LoadProgressDialog& operator=(const LoadProgressDialog&) = delete;

    void show_percent(int percent, const QString& message);
    QProgressDialog* dialog() const { return dialog_; }

    // Receives every state shown (percent, label) when set: for tests.
    static std::function<void(int, const QString&)>& observer();

private:
    QString heading_;
    QProgressDialog* dialog_ = nullptr;
};

}  // namespace halvane
