// Exports in English: the reason or the fixed words are translated and the
// path the user chose is shown as typed, whether the wood spar panel's plot
// (PNG or SVG through its save dialog) or CSV, the lifting-line comparison's
// CSV or a propeller design's file failed, and in the texts that say where a
// file was saved.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "aircraft/aircraft_kinds.h"
#include "common/atomic_file.h"
#include "common/ui/language_manager.h"
#include "common/ui/plot_export.h"
#include "propeller/ui/design_support.h"
#include "structure/ui/wood_spar_view.h"
#include "support/failing_saves.h"
#include "support/test_support.h"
#include "support/ui/event_wait.h"
#include "support/ui/installed_language.h"
#include "support/ui/lifting_line_sweep_dialog_access.h"
#include "support/ui/modal_answers.h"
#include "support/ui/scripted_prompts.h"
#include "wing/span_loading_fixtures.h"
#include "wing/ui/analysis_target.h"
#include "wing/ui/lifting_line_sweep_dialog.h"
#include "wing/ui/wing_analysis_dialog.h"

namespace halvane::structure {
namespace {

namespace fs = std::filesystem;
using Sweep = wing::LiftingLineSweepDialogTestAccess;

// The last warning of a propeller design dialog.
struct DesignWarnings : DesignPrompts {
    void warn(QWidget*, const QString&, const QString& text) override { last = text; }
    QString last;
};

// The lifting-line comparison of a rectangular wing, run to its end.
struct SweptDialog {
    SweptDialog() : dialog(airframe, nullptr, &prompts) {
        // Shown, as the language manager treats what is on show.
        dialog.show();
        Sweep::start(dialog);
        EXPECT_TRUE(testing::pump_until([&] { return Sweep::worker(dialog) == nullptr; }));
        EXPECT_TRUE(Sweep::sweep(dialog));
    }
    // Exports the CSV to `target`; the last text shown, composed in the
    // language on show.
    QString export_csv(const fs::path& target) {
        prompts.paths = {QString::fromStdString(target.string())};
        prompts.shown.clear();
        Sweep::export_csv(dialog);
        return prompts.shown.isEmpty() ? QString()
                                       : LanguageManager::compose(prompts.shown.back().section(QLatin1Char('|'), 1));
    }
    const aircraft::AircraftSpec airframe = testing::rectangular_wing(8.0);
    testing::ScriptedPrompts prompts;
    wing::LiftingLineSweepDialog dialog;
};

// No stored airframes to pick from while it lives.
struct NoStoredAirframes {
    NoStoredAirframes() {
        aircraft::set_stored_aircraft_source([](const std::string&) { return std::vector<aircraft::StoredAircraft>{}; });
    }
    ~NoStoredAirframes() { aircraft::set_stored_aircraft_source(nullptr); }
};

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

    SweptDialog swept;
    DesignWarnings design_prompts;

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
        {"the lifting-line comparison as CSV", "比較.csv", "Error: ", [&](const fs::path& t) { return swept.export_csv(t); }},
        {"a propeller design's file", "設計.csv", "",
         [&](const fs::path& t) {
             const QString path = QString::fromStdString(t.string());
             design_prompts.last.clear();
             guarded_action(
                 design_prompts, nullptr, QStringLiteral("出力できません"), [&] { save_file(t, "r,c\n0.1,0.02\n"); },
                 {path});
             return LanguageManager::compose(design_prompts.last);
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

// Once saved, the label that says where shows the path as typed in English;
// back in Japanese it reads as it always did.
TEST(ExportFailureTexts, TheSavedPathIsShownAsTypedInEnglish) {
    testing::InstalledLanguage language;
    testing::TempDir dir;
    const fs::path folder = dir.path() / "翼データ";
    fs::create_directory(folder);

    SweptDialog swept;
    const NoStoredAirframes no_stored;
    testing::ScriptedPrompts prompts;
    wing::WingAnalysisDialog analysis(std::make_shared<wing::AirframeTarget>(testing::rectangular_wing(8.0)), nullptr,
                                      &prompts);
    analysis.show();
    analysis.btn_run->click();
    WoodSparPanel spar;
    spar.prompts = &prompts;
    spar.run_button->click();
    ASSERT_TRUE(spar.result.has_value());

    struct Case {
        const char* name;
        const char* file;
        const char* english;
        const char* japanese;
        // Saves to `target`; the label that says so.
        std::function<QLabel*(const fs::path& target)> save;
    };
    const Case cases[] = {
        {"the lifting-line comparison", "比較.csv", "12 methods' distributions saved: ", "12 手法ぶんの分布を保存しました: ",
         [&](const fs::path& t) {
             swept.export_csv(t);
             return Sweep::summary(swept.dialog);
         }},
        {"the wing analysis", "分布.csv", "CSV saved: ", "CSV を保存しました: ",
         [&](const fs::path& t) {
             prompts.paths = {QString::fromStdString(t.string())};
             analysis.btn_csv->click();
             return analysis.status;
         }},
        {"the wood spar", "桁.csv", "CSV saved: ", "CSV を保存しました: ",
         [&](const fs::path& t) {
             prompts.paths = {QString::fromStdString(t.string())};
             spar.export_csv();
             return spar.status;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        language.manager->set_language("en", false);
        const fs::path target = folder / c.file;
        QLabel* label = c.save(target);
        ASSERT_TRUE(fs::exists(target));
        testing::settle();
        EXPECT_EQ(label->text().toStdString(), c.english + target.string());
        language.manager->set_language("ja", false);
        EXPECT_EQ(label->text().toStdString(), c.japanese + target.string());
    }
}

}  // namespace
}  // namespace halvane::structure
