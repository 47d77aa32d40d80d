// The propeller viewer and the airfoil catalogue started on their own have
// no language manager and show their texts in Japanese whatever language is
// saved. Qt's own texts in them (the standard buttons of their questions and
// dialogs, the file dialogs, the context menus of their fields) are Japanese
// too, and go back to Qt's English once the program is over.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "airfoil/airfoil_source.h"
#include "airfoil/database.h"
#include "airfoil/ui/airfoil_database_main.h"
#include "app/ui/base_main_window.h"
#include "common/data_location.h"
#include "common/language.h"
#include "support/test_support.h"
#include "view3d/ui/view_constants.h"

namespace halvane {
namespace {

// What Qt says in its own words: a standard button and a field's menu.
struct QtTexts {
    std::string cancel;
    std::string copy;
};

QtTexts qt_texts_now() {
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    QLineEdit field(QStringLiteral("x"));
    const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    QtTexts texts{box.button(QDialogButtonBox::Cancel)->text().toStdString(), {}};
    // The entry names its key after a tab ("Copy\tCtrl+C").
    const QString key = QLatin1Char('\t') + QKeySequence(QKeySequence::Copy).toString(QKeySequence::NativeText);
    for (QAction* action : menu->actions()) {
        if (action->text().endsWith(key)) texts.copy = action->text().toStdString();
    }
    return texts;
}

// Runs a stand-alone entry until its window is up in its event loop, reads
// Qt's texts there and ends the loop.
QtTexts texts_in(const std::function<int()>& run, const char* window_class) {
    QtTexts shown;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The splash screen serves events before the loop runs; the loop
        // is left only from inside it.
        if (QThread::currentThread()->loopLevel() < 1) return;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible() || !top->inherits(window_class)) continue;
            poll.stop();
            shown = qt_texts_now();
            QCoreApplication::exit(0);
            return;
        }
    });
    poll.start();
    EXPECT_EQ(run(), 0);
    return shown;
}

class StandAloneQtTexts : public ::testing::Test {
protected:
    void SetUp() override {
        set_default_surface_format();
        set_store_folder(stores.path());
        catalogue_before = airfoil_source::catalogue_file();
        airfoil_source::set_catalogue_file(stores.path() / database::CATALOGUE_FILE_NAME);
        set_current_language("ja");
        ASSERT_FALSE(contains_japanese(qt_texts_now().cancel)) << "Qt's texts are Japanese before the program starts";
    }
    void TearDown() override {
        airfoil_source::set_catalogue_file(catalogue_before);
        set_store_folder({});
    }

    // Qt's texts inside the program are Japanese and English again after it.
    static void expect_japanese_inside(const QtTexts& inside) {
        EXPECT_TRUE(contains_japanese(inside.cancel)) << inside.cancel;
        EXPECT_TRUE(contains_japanese(inside.copy)) << inside.copy;
        const QtTexts after = qt_texts_now();
        EXPECT_NE(after.cancel.find("Cancel"), std::string::npos) << after.cancel;
        EXPECT_NE(after.copy.find("Copy"), std::string::npos) << after.copy;
    }

    testing::TempDir stores;
    std::filesystem::path catalogue_before;
};

TEST_F(StandAloneQtTexts, ThePropellerViewerOnItsOwn) {
    expect_japanese_inside(
        texts_in([] { return propeller_viewer::run_propeller_viewer_in(*qApp); }, "halvane::propeller_viewer::MainWindow"));
}

TEST_F(StandAloneQtTexts, TheAirfoilCatalogueOnItsOwn) {
    expect_japanese_inside(
        texts_in([] { return airfoil_database_main::run_standalone(*qApp); }, "halvane::airfoil_database_main::MainWindow"));
}

}  // namespace
}  // namespace halvane
