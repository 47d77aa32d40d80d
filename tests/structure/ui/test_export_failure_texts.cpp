// A failed export of the wood spar panel, in English: the reason is
// translated and the path the user chose is shown as typed, whether the
// plot's own export (PNG or SVG through its save dialog) or the panel's CSV
// failed.
#include <gtest/gtest.h>

#include <QAction>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>

#include <filesystem>
#include <functional>
#include <memory>

#include "common/ui/language_manager.h"
#include "common/ui/plot_export.h"
#include "structure/ui/wood_spar_view.h"
#include "support/failing_saves.h"
#include "support/test_support.h"
#include "support/ui/installed_language.h"
#include "support/ui/modal_answers.h"
#include "support/ui/scripted_prompts.h"

namespace halvane::structure {
namespace {

namespace fs = std::filesystem;

// The text of the warning a plot's save shows once its save dialog was
// answered with `target`'s name in its folder.
QString plot_save_warning(LinePlot& plot, const char* action, const fs::path& target) {
    const std::unique_ptr<QMenu> menu(plot_export_menu(&plot));
    QString warning;
    testing::answering(
        [&](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                warning = box->text();
                box->button(QMessageBox::Ok)->click();
            } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
                dialog->setDirectory(QString::fromStdString(target.parent_path().string()));
                testing::type_file_name(dialog, QString::fromStdString(target.filename().string()));
                QMetaObject::invokeMethod(dialog, &QDialog::accept, Qt::QueuedConnection);
            }
        },
        [&] {
            menu->findChild<QAction*>(QString::fromLatin1(action))->trigger();
            return 0;
        });
    return warning;
}

TEST(ExportFailureTexts, TheChosenPathIsShownAsTypedInEnglish) {
    testing::InstalledLanguage language;
    language.manager->set_language("en", false);
    testing::TempDir dir;
    const fs::path folder = dir.path() / "翼データ";
    fs::create_directory(folder);

    WoodSparPanel panel;
    testing::ScriptedPrompts prompts;
    panel.prompts = &prompts;
    panel.run_button->click();
    ASSERT_TRUE(panel.result.has_value());
    LinePlot* plot = panel.findChild<LinePlot*>();
    ASSERT_NE(plot, nullptr);

    struct Case {
        const char* name;
        const char* file;
        // The fixed words the warning starts with before the reason.
        const char* opening;
        // Runs the export to `target` and gives the warning shown.
        std::function<QString(const fs::path& target)> warning;
    };
    const Case cases[] = {
        {"the plot as PNG", "機体.png", "", [&](const fs::path& t) { return plot_save_warning(*plot, "plotSavePng", t); }},
        {"the plot as SVG", "機体.svg", "", [&](const fs::path& t) { return plot_save_warning(*plot, "plotSaveSvg", t); }},
        {"the table as CSV", "機体.csv", "Could not save the CSV: ",
         [&](const fs::path& t) {
             prompts.paths = {QString::fromStdString(t.string())};
             prompts.shown.clear();
             panel.export_csv();
             return prompts.shown.isEmpty() ? QString()
                                            : LanguageManager::compose(prompts.shown.back().section(QLatin1Char('|'), 1));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = folder / c.file;
        QString warning;
        {
            testing::FailingSaves full(testing::SaveFault::full_disk, 10);
            warning = c.warning(target);
        }
        EXPECT_EQ(warning.toStdString(), std::string(c.opening) + "The file could not be saved: " + target.string() +
                                             " (not enough disk space)");
        EXPECT_TRUE(fs::is_empty(folder));
    }
}

}  // namespace
}  // namespace halvane::structure
