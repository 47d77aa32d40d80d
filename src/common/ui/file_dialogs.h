// The file dialogs of the application: Qt's own dialog, whatever the desktop,
// whose file list names and draws files by their names alone. It never reads
// a file to guess its type, so a special file that blocks on reading (typing
// /proc/ into the name field lists /proc/kmsg) cannot freeze the program.
#pragma once

#include <QFileIconProvider>
#include <QString>

#include <memory>

class QFileDialog;
class QWidget;

namespace halvane {

// Icons and type names from the file name only: folders, drives and files
// get the generic icons; a file's type is the description of the type its
// suffix names.
class NameOnlyIconProvider : public QFileIconProvider {
public:
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;
    using QFileIconProvider::icon;
};

// A dialog that saves (`save`) or opens one file, titled `title`, starting at
// `proposed` (a file name or a path), offering the name filters of `filter`
// ("CSV (*.csv)"); built for the caller to run. A save dialog gives a name
// typed without a suffix that of the chosen filter's first pattern ("png"
// for "PNG (*.png)"; none for "*").
std::unique_ptr<QFileDialog> make_file_dialog(QWidget* parent, const QString& title, const QString& proposed,
                                              const QString& filter, bool save);

// Runs a save dialog; the chosen path, or an empty text when cancelled. An
// existing file is replaced only after the user agreed.
QString ask_save_file_name(QWidget* parent, const QString& title, const QString& proposed, const QString& filter);

}  // namespace halvane
