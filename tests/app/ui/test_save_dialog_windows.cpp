// The windows that save a file through the application's save dialog write
// the file the dialog asked about: a name typed with a suffix of its own
// ("x.v2") where "x.v2.csv" exists is asked about, and answering No leaves
// that file as it was. (The data archive of the airfoil catalogue is checked
// alike in the catalogue's tests.)
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "aircraft/aircraft_spec.h"
#include "app/ui/halvane_main_window.h"
#include "app/ui/main_window_fakes.h"
#include "app/ui/window_test_support.h"
#include "common/ui/prompts.h"
#include "panel/ui/katz_panel_view.h"
#include "propeller/ui/view_test_support.h"
#include "structure/ui/wing_aeroelastic_view.h"
#include "support/test_support.h"
#include "support/ui/event_wait.h"
#include "support/ui/main_window_access.h"
#include "support/ui/modal_answers.h"
#include "support/ui/panel_tab_base_access.h"
#include "support/ui/scripted_prompts.h"
#include "wing/ui/span_loading_host.h"

namespace halvane {
namespace {

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Scripted answers for every box but the save dialog, which is the
// application's own.
struct DialogSavePrompts : testing::ScriptedPrompts {
    QString ask_save_path(QWidget* parent, const QString& title, const QString& proposed,
                          const QString& filter) override {
        return Prompts::ask_save_path(parent, title, proposed, filter);
    }
};

// A span-loading tab that keeps its own save dialog.
struct DialogSaveTab : wing::SpanLoadingTab {
    explicit DialogSaveTab(std::string_view key) : SpanLoadingTab(wing::span_loading_method(key)) {}
    QStringList warnings;

protected:
    void warn(const QString&, const QString& text) override { warnings << text; }
};

struct Case {
    const char* window;
    const char* existing;  // the file the typed name "x.v2" stands for
    // Brings the window to where it saves and asks it to save.
    std::function<void()> save;
};

TEST(SaveDialogWindows, ANameWithAnotherSuffixIsAskedAboutBeforeItsFileIsReplaced) {
    testing::use_temp_tree_icon_dir();
    testing::TempDir dir;
    const QString folder = QString::fromStdString(dir.path().string());

    DialogSavePrompts prompts;
    structure::WingAeroelasticPanel aeroelastic;
    aeroelastic.prompts = &prompts;
    DialogSaveTab schrenk("schrenk");
    panel_ui::KatzPanelPanel katz;
    testing::Record record;
    testing::Prompted<HalvaneMainWindow> window(testing::full_registry(record));
    window.real_save_dialog = true;

    const Case cases[] = {
        {"aeroelastic panel", "x.v2.csv",
         [&] {
             aeroelastic.set_target(std::make_shared<wing::AirframeTarget>(aircraft::AircraftSpec{}));
             aeroelastic.stations->setValue(11);
             aeroelastic.calculate();
             ASSERT_TRUE(testing::pump_until([&] {
                 return !aeroelastic.worker && aeroelastic.run_button->isEnabled();
             }));
             ASSERT_TRUE(aeroelastic.result && aeroelastic.result->converged);
             aeroelastic.export_csv();
         }},
        {"span-loading tab", "x.v2.csv",
         [&] {
             schrenk.set_target(wing::span_loading_host::target_of(aircraft::glider_airframe()));
             schrenk.run_analysis();
             ASSERT_TRUE(wing::span_loading_host::wait_idle(schrenk));
             ASSERT_TRUE(schrenk.last_result());
             schrenk.export_csv();
         }},
        {"panel-method tab", "x.v2.csv",
         [&] { panel_ui::PanelTabBaseTestAccess::save_csv(katz, "CSV保存", "katz.csv", "x\n"); }},
        {"main window's STL", "x.v2.stl",
         [&] {
             window.set_mode(AppMode::GliderModel);
             HalvaneMainWindowTestAccess::export_stl(window);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        const std::filesystem::path existing = dir / c.existing;
        std::ofstream(existing.string()) << "kept";
        const testing::ReplaceQuestion question =
            testing::answer_replace_question(folder, "x.v2", QMessageBox::No, [&] { c.save(); });
        EXPECT_TRUE(question.text.contains(QString::fromUtf8(c.existing))) << question.text.toStdString();
        EXPECT_TRUE(question.cancelled_after);
        const std::string now = read_file(existing);
        EXPECT_TRUE(now == "kept") << now.substr(0, 60);
        EXPECT_FALSE(std::filesystem::exists(dir / "x.v2"));
        std::filesystem::remove(existing);
    }
    EXPECT_TRUE(record.stl_paths.empty());
    EXPECT_TRUE(schrenk.warnings.isEmpty());
}

}  // namespace
}  // namespace halvane
