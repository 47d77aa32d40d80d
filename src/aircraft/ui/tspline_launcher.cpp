#include "aircraft/ui/tspline_launcher.h"

#include <QFile>
#include <QProgressDialog>
#include <QWidget>

#include "aircraft/ui/tspline_wireframe.h"
#include "common/ui/language_manager.h"
#include "common/ui/progress_job.h"
#include "common/ui/prompts.h"

namespace halvane {

std::function<void(QWidget* editor)>& recumbent_iga_launcher() {
    static std::function<void(QWidget*)> launcher;
    return launcher;
}

std::shared_ptr<const tspline::TSSurface> choose_recumbent_surface(QWidget* editor, Prompts& prompts,
                                                                   const IgaReader& read) {
    const QString title = QStringLiteral("リカンベント胴体 IGA を開く");
    const QString path =
        prompts.ask_open_path(editor, title, QString(), QStringLiteral("IGA / T-Spline (*.iga);;すべてのファイル (*)"));
    if (path.isEmpty()) return nullptr;
    const std::filesystem::path file = QFile::encodeName(path).toStdString();
    // A large file takes a good part of a second to read and check: the
    // read runs on a worker, and the window is drawn and can stop it.
    const QString label = QStringLiteral("IGAファイルを読み込んでいます…");
    QProgressDialog progress(label, QStringLiteral("中止"), 0, 100, editor);
    progress.setWindowTitle(title);
    progress.setWindowModality(Qt::WindowModal);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setMinimumDuration(0);
    progress.setValue(0);
    ProgressJob job(progress);
    std::optional<tspline::TSSurface> surface;
    try {
        job.run([&](const ProgressJob::Report& report, const ProgressJob& self) {
            const tspline::LoadControl control{[&report, text = label.toStdString()](int percent) { report(percent, text); },
                                               [&self] { return self.cancelled(); }};
            surface = read ? read(file, control) : tspline::load(file, control);
        });
    } catch (const Error& error) {
        // Read errors and IgaFormatError: the reader lets nothing else out.
        progress.hide();
        prompts.warn(editor, QStringLiteral("IGAを読み込めません"),
                     LanguageManager::with_user_path(QString::fromStdString(error.what()), path));
        return nullptr;
    }
    if (job.cancelled() || !surface) return nullptr;
    return std::make_shared<const tspline::TSSurface>(std::move(*surface));
}

void open_recumbent_iga(QWidget* editor, Prompts& prompts) {
    auto surface = choose_recumbent_surface(editor, prompts);
    if (!surface) return;
    IgaWireframeDialog dialog(surface, editor ? editor->window() : nullptr);
    dialog.exec();
}

}  // namespace halvane
