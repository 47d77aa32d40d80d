// The catalogue airfoil drop-down of the dimension editors in English: the
// airfoils' stored names are the user's, its first item the program's.
#include <QApplication>
#include <gtest/gtest.h>

#include "common/ui/language_manager.h"
#include "view3d/ui/airfoil_selector.h"

namespace halvane {
namespace {

TEST(StableAirfoilComboBox, InEnglishTheCatalogueNamesStayAsStored) {
    const StableAirfoilComboBox::Rows rows = {{3, "主翼用", "main.dat", 0, {}, {}, {}, {}},
                                                {4, "NACA 4412", "naca4412.dat", 0, {}, {}, {}, {}}};
    LanguageManager* manager = LanguageManager::install(qApp);
    manager->set_language("en", false);
    QWidget window;
    auto* combo = new StableAirfoilComboBox(&window, QStringLiteral("内蔵翼型"));
    combo->catalogue = [&]() -> const StableAirfoilComboBox::Rows& { return rows; };
    window.show();
    QCoreApplication::processEvents();
    combo->showPopup();
    QCoreApplication::processEvents();
    combo->hidePopup();
    combo->setCurrentIndex(1);
    QCoreApplication::processEvents();
    QStringList listed;
    for (int i = 0; i < combo->count(); ++i) listed << combo->itemText(i);
    manager->set_language("ja", false);
    delete manager;
    ASSERT_EQ(listed.size(), 3);
    EXPECT_EQ(listed[0], QStringLiteral("Built-in Airfoil"));
    EXPECT_EQ(listed[1], QStringLiteral("主翼用  [main.dat]"));
    EXPECT_EQ(listed[2], QStringLiteral("NACA 4412  [naca4412.dat]"));
}

}  // namespace
}  // namespace halvane
