// The catalogue airfoil drop-down of the dimension editors: in English the
// airfoils' stored names are the user's, its first item the program's; a
// typed text that names no airfoil does not stay in the box.
#include <QApplication>
#include <QLineEdit>
#include <QTest>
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

// Typing finds an airfoil (the list completes the name inline); a text that
// matches no item, entered or left, gives way to the airfoil still chosen,
// which the box shows instead of the typed text.
TEST(StableAirfoilComboBox, ATypedTextThatNamesNoAirfoilShowsTheOneInUse) {
    const StableAirfoilComboBox::Rows rows = {{3, "Clark Y", "clarky.dat", 0, {}, {}, {}, {}},
                                                {4, "NACA 4412", "naca4412.dat", 0, {}, {}, {}, {}}};
    const struct {
        const char* name;
        const char* typed;
        bool enter;  // else the focus leaves
        int id;
    } cases[] = {
        {"a name's start, entered", "NACA", true, 4},
        {"a whole item, left", "clark y  [clarky.dat]", false, 3},
        {"no airfoil, entered", "NACA 9999", true, 3},
        {"no airfoil, left", "xyz", false, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* combo = new StableAirfoilComboBox(&window, QStringLiteral("内蔵翼型"));
        combo->catalogue = [&]() -> const StableAirfoilComboBox::Rows& { return rows; };
        auto* other = new QLineEdit(&window);
        other->move(0, 40);
        select_airfoil(combo, 3);
        window.show();
        QApplication::setActiveWindow(&window);
        combo->setFocus();
        ASSERT_TRUE(combo->hasFocus());
        combo->lineEdit()->selectAll();
        QTest::keyClicks(combo->lineEdit(), QString::fromUtf8(c.typed));
        if (c.enter) {
            QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
        } else {
            other->setFocus();
            ASSERT_FALSE(combo->hasFocus());
        }
        EXPECT_EQ(selected_airfoil(combo), c.id);
        EXPECT_EQ(combo->currentText().toStdString(), combo->itemText(combo->currentIndex()).toStdString());
    }
}

}  // namespace
}  // namespace halvane
