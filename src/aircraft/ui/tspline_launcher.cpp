#include "aircraft/ui/tspline_launcher.h"

#include <QFile>
#include <QWidget>

#include "aircraft/ui/tspline_wireframe.h"
#include "common/ui/prompts.h"

namespace halvane {

std::function<void(QWidget* editor)>& recumbent_iga_launcher() {
    static std::function<void(QWidget*)> launcher;
    return launcher;
}

std::shared_ptr<const tspline::TSSurface> choose_recumbent_surface(QWidget* editor, Prompts& prompts) {
    const QString path = prompts.ask_open_path(editor, QStringLiteral("リカンベント胴体 IGA を開く"), QString(),
                                               QStringLiteral("IGA / T-Spline (*.iga);;すべてのファイル (*)"));
    if (path.isEmpty()) return nullptr;
    try {
        return std::make_shared<const tspline::TSSurface>(tspline::load(QFile::encodeName(path).toStdString()));
    } catch (const Error& error) {
        // Read errors and IgaFormatError: the reader lets nothing else out.
        prompts.warn(editor, QStringLiteral("IGAを読み込めません"), QString::fromStdString(error.what()));
        return nullptr;
    }
}

void open_recumbent_iga(QWidget* editor, Prompts& prompts) {
    auto surface = choose_recumbent_surface(editor, prompts);
    if (!surface) return;
    IgaWireframeDialog dialog(surface, editor ? editor->window() : nullptr);
    dialog.exec();
}

}  // namespace halvane
