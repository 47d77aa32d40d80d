// The settings forms' number boxes: a typed number with the locale's group
// separator is refused, not read as ten times itself.
#include <QDoubleSpinBox>
#include <QLocale>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

#include "common/ui/spin_boxes.h"

namespace halvane {
namespace {

TEST(SpinBoxes, AGroupedNumberIsRefusedInEveryForm) {
    struct Case {
        const char* locale;
        const char* typed;
        double value;  // 0: refused
    };
    for (const Case& c : {Case{"C", "2,5", 0.0}, Case{"C", "2.5", 2.5}, Case{"de_DE", "2.5", 0.0},
                          Case{"de_DE", "2,5", 2.5}}) {
        SCOPED_TRACE(::testing::Message() << c.locale << " " << c.typed);
        QWidget form;
        for (QDoubleSpinBox* box : {double_spin(3.0, 0.0, 100.0, 2), reaching_double_spin(3.0, 0.0, 100.0, 2)}) {
            box->setParent(&form);
            box->setLocale(QLocale(QString::fromLatin1(c.locale)));
            box->setValue(3.0);
        }
        form.show();
        for (QDoubleSpinBox* box : form.findChildren<QDoubleSpinBox*>()) {
            box->setFocus();
            box->selectAll();
            QTest::keyClicks(box, QString::fromLatin1(c.typed));
            QTest::keyClick(box, Qt::Key_Return);
            // Refused, the box keeps the last number it could read (the "2"
            // typed before the separator: these boxes follow every key), and
            // shows it; it read 25 before.
            if (c.value == 0.0) {
                EXPECT_NEAR(box->value(), 2.0, 1e-12);
            } else {
                EXPECT_NEAR(box->value(), c.value, 1e-12);
            }
            EXPECT_EQ(box->text(), box->textFromValue(box->value()));
        }
    }
}

}  // namespace
}  // namespace halvane
