// The settings forms' number boxes: a typed number with the locale's group
// separator is refused, not read as ten times itself.
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>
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
            // Refused, the box goes back to the number it held before the
            // typing (it read 25 once, then kept the "2" typed before the
            // separator: these boxes follow every key), and shows it.
            if (c.value == 0.0) {
                EXPECT_NEAR(box->value(), 3.0, 1e-12);
            } else {
                EXPECT_NEAR(box->value(), c.value, 1e-12);
            }
            EXPECT_EQ(box->text(), box->textFromValue(box->value()));
        }
    }
}

// In a dialog, Enter on a refused number leaves the dialog open with the old
// value shown (it closed on the part typed before the separator: a root chord
// of 1.2 typed under a decimal comma closed the dialog with 1.00), and a click
// on OK takes the old value, never that part. A number the box can read is
// taken by Enter as before.
TEST(SpinBoxes, ADialogIsNotClosedOnARefusedNumber) {
    struct Case {
        const char* locale;
        const char* typed;
        bool enter;   // else a click on OK
        double value;  // what the dialog ends with
        bool closed;
    };
    for (const Case& c : {Case{"de_DE", "1.2", true, 0.5, false}, Case{"C", "1,2", true, 0.5, false},
                          Case{"de_DE", "1.2", false, 0.5, true}, Case{"C", "1,2", false, 0.5, true},
                          Case{"de_DE", "1,2", true, 1.2, true}, Case{"C", "1.2", true, 1.2, true}}) {
        SCOPED_TRACE(::testing::Message() << c.locale << " " << c.typed << (c.enter ? " Enter" : " OK"));
        QDialog dialog;
        auto* layout = new QVBoxLayout(&dialog);
        QDoubleSpinBox* box = double_spin(0.5, 0.0, 10.0, 2, QStringLiteral(" m"));
        box->setLocale(QLocale(QString::fromLatin1(c.locale)));
        box->setValue(0.5);
        layout->addWidget(box);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        layout->addWidget(buttons);
        buttons->button(QDialogButtonBox::Ok)->setDefault(true);
        dialog.show();
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, QString::fromLatin1(c.typed));
        if (c.enter) {
            QTest::keyClick(box, Qt::Key_Return);
        } else {
            buttons->button(QDialogButtonBox::Ok)->setFocus();  // the focus leaves the box as a click moves it
            buttons->button(QDialogButtonBox::Ok)->click();
        }
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.closed);
        EXPECT_NEAR(box->value(), c.value, 1e-12);
        EXPECT_EQ(box->text(), box->textFromValue(box->value()) + QStringLiteral(" m"));
    }
}

}  // namespace
}  // namespace halvane
