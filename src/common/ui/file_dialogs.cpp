#include "common/ui/file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStringList>

#include <filesystem>

#include "common/sqlite_db.h"
#include "common/ui/language_manager.h"
#include "common/ui/prompts.h"

namespace halvane {

QIcon NameOnlyIconProvider::icon(const QFileInfo& info) const {
    if (info.isRoot()) return QFileIconProvider::icon(QAbstractFileIconProvider::Drive);
    if (info.isDir()) return QFileIconProvider::icon(QAbstractFileIconProvider::Folder);
    return QFileIconProvider::icon(QAbstractFileIconProvider::File);
}

QString NameOnlyIconProvider::type(const QFileInfo& info) const {
    // Folders are named without reading anything; files by their suffix.
    if (info.isDir()) return QFileIconProvider::type(info);
    return QMimeDatabase().mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension).comment();
}

namespace {

// One provider for every dialog: a dialog keeps a pointer to it.
NameOnlyIconProvider& icon_provider() {
    static NameOnlyIconProvider provider;
    return provider;
}

// The patterns of a name filter ("CSV (*.csv *.txt)" gives "*.csv" and
// "*.txt"; a bare "*.csv" is its own pattern).
QStringList filter_patterns(const QString& filter) {
    QString patterns = filter;
    const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
    const qsizetype close = filter.lastIndexOf(QLatin1Char(')'));
    if (open >= 0 && close > open) patterns = filter.mid(open + 1, close - open - 1);
    return patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The suffix a name typed without one takes under a name filter: that of its
// first pattern when it names one ("PNG (*.png)" gives "png"), none for a
// pattern such as "*".
QString filter_suffix(const QString& filter) {
    const QString first = filter_patterns(filter).value(0);
    if (!first.startsWith(QStringLiteral("*."))) return QString();
    const QString suffix = first.mid(2);
    if (suffix.isEmpty() || suffix.contains(QLatin1Char('*')) || suffix.contains(QLatin1Char('?')) ||
        suffix.contains(QLatin1Char('['))) {
        return QString();
    }
    return suffix;
}

// A save dialog whose chosen name always fits the chosen file type: a name
// the type's patterns do not match ("x.v2" under "CSV (*.csv)") takes the
// type's suffix ("x.v2.csv") before the question about replacing a file, so
// that the question is asked of the file actually written. A name without
// any suffix takes it through the default suffix, as Qt's dialog does.
class SaveFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    // The file to write, once accepted.
    QString chosen() const { return chosen_.isEmpty() ? selectedFiles().value(0) : chosen_; }

    void accept() override {
        chosen_.clear();
        const QString typed = selectedFiles().value(0);
        const QString filter = selectedNameFilter();
        const QString suffix = filter_suffix(filter);
        const QFileInfo info(typed);
        if (typed.isEmpty() || suffix.isEmpty() || info.isDir() ||
            QDir::match(filter_patterns(filter), info.fileName())) {
            if (!refused_store(typed)) QFileDialog::accept();  // Qt's own checks and question
            return;
        }
        const QString path = typed + QLatin1Char('.') + suffix;
        const QFileInfo target(path);
        if (target.isDir() || refused_store(path)) return;
        if (target.exists() && !testOption(QFileDialog::DontConfirmOverwrite)) {
            // The question Qt's dialog asks, in its words and translation.
            const QString text = QFileDialog::tr("%1 already exists.\nDo you want to replace it?").arg(target.fileName());
            if (QMessageBox::warning(this, windowTitle(), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) !=
                QMessageBox::Yes) {
                return;
            }
        }
        chosen_ = path;
        QDialog::accept();
    }

private:
    // A store file the application is using (under any name) is never
    // replaced by a save: whatever was written over it would take all its
    // rows at once. Says so, before any question about replacing, and keeps
    // the dialog open for another name.
    bool refused_store(const QString& path) {
        if (path.isEmpty() || QFileInfo(path).isDir()) return false;
        const std::filesystem::path target = std::filesystem::path(path.toStdString());
        if (!sqlite::store_in_use(target)) return false;
        const QString text = QString::fromStdString(sqlite::store_in_use_text(target));
        show_message(this, QMessageBox::Warning, windowTitle(), LanguageManager::with_user_path(text, path));
        return true;
    }

    QString chosen_;
};

}  // namespace

std::unique_ptr<QFileDialog> make_file_dialog(QWidget* parent, const QString& title, const QString& proposed,
                                              const QString& filter, bool save) {
    std::unique_ptr<QFileDialog> dialog;
    if (save) {
        dialog = std::make_unique<SaveFileDialog>(parent, title);
    } else {
        dialog = std::make_unique<QFileDialog>(parent, title);
    }
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setIconProvider(&icon_provider());
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!filter.isEmpty()) dialog->setNameFilters(filter.split(QStringLiteral(";;")));
    if (save) {
        // A name typed without a suffix takes that of the chosen file type
        // before the dialog checks whether the file exists, so that the
        // question about replacing it is asked of the file actually written.
        QFileDialog* d = dialog.get();
        d->setDefaultSuffix(filter_suffix(d->selectedNameFilter()));
        QObject::connect(d, &QFileDialog::filterSelected, d,
                         [d](const QString& chosen) { d->setDefaultSuffix(filter_suffix(chosen)); });
    }
    if (!proposed.isEmpty()) {
        const QFileInfo info(proposed);
        if (info.isDir()) {
            dialog->setDirectory(proposed);
        } else {
            if (info.dir().exists() && proposed.contains(QLatin1Char('/'))) dialog->setDirectory(info.dir());
            dialog->selectFile(info.fileName());
        }
    }
    return dialog;
}

QString ask_save_file_name(QWidget* parent, const QString& title, const QString& proposed, const QString& filter) {
    const std::unique_ptr<QFileDialog> dialog = make_file_dialog(parent, title, proposed, filter, true);
    if (dialog->exec() != QDialog::Accepted) return QString();
    return static_cast<const SaveFileDialog&>(*dialog).chosen();
}

}  // namespace halvane
