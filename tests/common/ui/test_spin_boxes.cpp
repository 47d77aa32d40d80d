// The settings forms' number boxes: a point or a comma is the decimal
// separator, a number grouped otherwise is refused, not read as ten times
// itself; what is typed and not yet entered is taken in, or told when it
// cannot be read, before a form goes on with it.
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "common/language.h"
#include "common/ui/language_manager.h"
#include "common/ui/spin_boxes.h"
#include "support/ui/event_wait.h"
#include "support/ui/typing.h"

namespace halvane {
namespace {

using testing::Enter;
using testing::Focus;
using testing::select_and_type;
using testing::type_over;

// A point or a comma typed in the number is the decimal separator in every
// locale: "1,5" typed key by key under a decimal point ended as 1 (the box
// followed the "1" and then refused the rest), a pasted "1,5" left the old
// value. The box shows the number with the locale's own separator.
TEST(SpinBoxes, EitherDecimalSeparatorIsReadInEveryForm) {
    struct Case {
        const char* locale;
        const char* typed;
    };
    for (const Case& c : {Case{"C", "1,5"}, Case{"C", "1.5"}, Case{"ja_JP", "1,5"}, Case{"de_DE", "1.5"},
                          Case{"de_DE", "1,5"}, Case{"fr_FR", "1.5"}}) {
        for (const bool pasted : {false, true}) {
            SCOPED_TRACE(::testing::Message() << c.locale << " " << c.typed << (pasted ? " pasted" : " typed"));
            const QLocale locale{QString::fromLatin1(c.locale)};
            QWidget form;
            for (QDoubleSpinBox* box :
                 {double_spin(3.0, 0.0, 100.0, 2, QStringLiteral(" m")), reaching_double_spin(3.0, 0.0, 100.0, 2)}) {
                box->setParent(&form);
                box->setLocale(locale);
                box->setValue(3.0);
            }
            form.show();
            for (QDoubleSpinBox* box : form.findChildren<QDoubleSpinBox*>()) {
                box->setFocus();
                box->selectAll();
                if (pasted) {
                    box->findChild<QLineEdit*>()->insert(QString::fromLatin1(c.typed));
                } else {
                    QTest::keyClicks(box, QString::fromLatin1(c.typed));
                }
                // Read as it stands, before any Enter: these boxes follow
                // every key.
                EXPECT_NEAR(box->value(), 1.5, 1e-12);
                QTest::keyClick(box, Qt::Key_Return);
                EXPECT_NEAR(box->value(), 1.5, 1e-12);
                EXPECT_EQ(box->text(), locale.toString(1.5, 'f', 2) + box->suffix());
            }
        }
    }
}

// A grouped number is refused, not read as ten times itself nor guessed:
// "1,500" is a thousand and a half as much as one and a half. On Enter the
// box goes back to the number it held before the typing (key by key, it
// followed the "1,50" typed before the last digit).
TEST(SpinBoxes, AGroupedNumberIsRefusedInEveryForm) {
    struct Case {
        const char* locale;
        QString typed;
        bool pasted;
        int decimals = 2;
    };
    const QString swiss = QStringLiteral("2") + QLocale(QStringLiteral("de_CH")).groupSeparator() + QStringLiteral("5");
    const QString french = QStringLiteral("2") + QLocale(QStringLiteral("fr_FR")).groupSeparator() + QStringLiteral("5");
    for (const Case& c : {Case{"C", QStringLiteral("1,500"), false}, Case{"de_DE", QStringLiteral("1.500"), false},
                          Case{"C", QStringLiteral("1,234.5"), false}, Case{"de_DE", QStringLiteral("1.234,5"), false},
                          Case{"C", QStringLiteral("1,000,000"), true}, Case{"de_CH", swiss, true},
                          Case{"fr_FR", french, true},
                          // Key by key, "1,500" in a box of no decimals
                          // stopped at "1," and read 1; "1,234" in a box of
                          // two is a thousands group too.
                          Case{"C", QStringLiteral("1,234"), false}, Case{"C", QStringLiteral("1,500"), false, 0},
                          Case{"de_DE", QStringLiteral("1.500"), false, 0}}) {
        SCOPED_TRACE(::testing::Message() << c.locale << " " << c.typed.toStdString());
        const QLocale locale{QString::fromLatin1(c.locale)};
        QWidget form;
        for (QDoubleSpinBox* box :
             {double_spin(3.0, 0.0, 100.0, c.decimals), reaching_double_spin(3.0, 0.0, 100.0, c.decimals)}) {
            box->setParent(&form);
            box->setLocale(locale);
            box->setValue(3.0);
        }
        form.show();
        for (QDoubleSpinBox* box : form.findChildren<QDoubleSpinBox*>()) {
            box->setFocus();
            box->selectAll();
            if (c.pasted) {
                box->findChild<QLineEdit*>()->insert(c.typed);
            } else {
                QTest::keyClicks(box, c.typed);
            }
            QTest::keyClick(box, Qt::Key_Return);
            EXPECT_NEAR(box->value(), 3.0, 1e-12);
            EXPECT_EQ(box->text(), box->textFromValue(box->value()));
        }
    }
}

// In a dialog, Enter on a number typed with either separator takes it and
// closes the dialog (a root chord of 1.2 typed under a decimal comma closed
// it with 1.00 once, and later kept it open on the old value); a click on OK
// takes it too. Enter on a refused grouped number leaves the dialog open
// with the old value shown.
TEST(SpinBoxes, ADialogTakesANumberTypedWithEitherSeparator) {
    struct Case {
        const char* locale;
        const char* typed;  // a blank: the locale's group separator
        bool enter;         // else a click on OK
        double value;       // what the dialog ends with
        bool closed;
    };
    for (const Case& c : {Case{"de_DE", "1.2", true, 1.2, true}, Case{"C", "1,2", true, 1.2, true},
                          Case{"de_DE", "1.2", false, 1.2, true}, Case{"C", "1,2", false, 1.2, true},
                          Case{"de_DE", "1,2", true, 1.2, true}, Case{"C", "1.2", true, 1.2, true},
                          Case{"C", "1,500", true, 0.5, false}, Case{"de_CH", "1 2", true, 0.5, false}}) {
        SCOPED_TRACE(::testing::Message() << c.locale << " " << c.typed << (c.enter ? " Enter" : " OK"));
        const QLocale locale{QString::fromLatin1(c.locale)};
        QDialog dialog;
        auto* layout = new QVBoxLayout(&dialog);
        QDoubleSpinBox* box = double_spin(0.5, 0.0, 10.0, 2, QStringLiteral(" m"));
        box->setLocale(locale);
        box->setValue(0.5);
        layout->addWidget(box);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        layout->addWidget(buttons);
        buttons->button(QDialogButtonBox::Ok)->setDefault(true);
        dialog.show();
        box->setFocus();
        box->selectAll();
        const QString typed = QString::fromLatin1(c.typed).replace(QLatin1Char(' '), locale.groupSeparator());
        if (typed.contains(locale.groupSeparator())) {
            box->findChild<QLineEdit*>()->insert(typed);  // not a key of its own
        } else {
            QTest::keyClicks(box, typed);
        }
        if (c.enter) {
            QTest::keyClick(box, Qt::Key_Return);
        } else {
            buttons->button(QDialogButtonBox::Ok)->setFocus();  // the focus leaves the box as a click moves it
            buttons->button(QDialogButtonBox::Ok)->click();
        }
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.closed);
        EXPECT_NEAR(box->value(), c.value, 1e-12);
        if (!c.closed) {
            EXPECT_EQ(box->text(), box->textFromValue(box->value()) + QStringLiteral(" m"));
        }
    }
}

// Enter on a number the box cannot read, below its range or emptied, gives
// way to the value the box held and leaves the dialog open: the dialog
// closed on that value as if it were the one typed.
TEST(SpinBoxes, EnterOnANumberTheBoxCannotReadKeepsTheDialogOpen) {
    for (const char* typed : {"1", ""}) {
        SCOPED_TRACE(typed);
        QDialog dialog;
        auto* layout = new QVBoxLayout(&dialog);
        QDoubleSpinBox* box = double_spin(4.0, 2.0, 8.0, 1, QStringLiteral(" m/s"));
        box->setLocale(QLocale::c());
        box->setValue(4.0);
        layout->addWidget(box);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        layout->addWidget(buttons);
        buttons->button(QDialogButtonBox::Ok)->setDefault(true);
        dialog.show();
        type_over(box, QString::fromLatin1(typed), Focus::first, Enter::yes);
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_NEAR(box->value(), 4.0, 1e-12);
        EXPECT_EQ(box->text(), QStringLiteral("4.0 m/s"));
    }
}

// Before an OK or a run goes on with a form: a number typed in full and not
// entered (the box takes it on Enter or focus loss, and a shortcut or a tool
// button moves no focus) is taken in; one the box cannot read (empty, beyond
// its range) is told with the range and left as typed, the box focused, and
// nothing is taken in. So is one the box turned back as the focus left it,
// as a click on the OK or run button moves it: the form went on with the
// value shown before the typing.
TEST(SpinBoxes, AFormGoesOnWithWhatIsTypedOrTellsWhatCannotBeRead) {
    struct Case {
        const char* typed;
        bool left;  // the focus left the box before the form goes on
        std::optional<double> taken;  // none: refused
        const char* told;
    };
    for (const Case& c : {Case{"6,5", false, 6.5, ""}, Case{"7", false, 7.0, ""},
                          Case{"1", false, std::nullopt, "「1」は数値として読めません"},
                          Case{"", false, std::nullopt, "数値が入力されていません"},
                          Case{"1", true, std::nullopt, "「1」は数値として読めません"},
                          Case{"", true, std::nullopt, "数値が入力されていません"}}) {
        SCOPED_TRACE(::testing::Message() << c.typed << (c.left ? " focus left" : ""));
        QWidget form;
        auto* layout = new QVBoxLayout(&form);
        QDoubleSpinBox* speed = typed_in_full(double_spin(4.0, 2.0, 8.0, 1, QStringLiteral(" m/s")));
        speed->setLocale(QLocale::c());
        speed->setValue(4.0);
        QDoubleSpinBox* other = typed_in_full(double_spin(20.0, 0.0, 100.0, 0));
        layout->addWidget(other);
        layout->addWidget(speed);
        form.show();
        form.activateWindow();
        ASSERT_TRUE(testing::window_active(&form));
        select_and_type(other, QStringLiteral("30"), Focus::first);
        // The other box takes its 30 as the focus leaves it.
        type_over(speed, QString::fromLatin1(c.typed), Focus::first);
        ASSERT_NEAR(speed->value(), 4.0, 1e-12);  // not yet taken in
        if (c.left) {
            other->setFocus();
            ASSERT_EQ(speed->text(), QStringLiteral("4.0 m/s"));  // turned back
        }
        const std::optional<QString> refusal = typed_numbers_refusal(&form);
        EXPECT_NEAR(other->value(), 30.0, 1e-12);
        if (c.taken) {
            EXPECT_FALSE(refusal.has_value());
            EXPECT_NEAR(speed->value(), *c.taken, 1e-12);
        } else {
            ASSERT_TRUE(refusal.has_value());
            const QString told = LanguageManager::compose(*refusal);
            EXPECT_TRUE(told.startsWith(QString::fromUtf8(c.told))) << told.toStdString();
            EXPECT_TRUE(told.contains(QStringLiteral("2.0 m/s から 8.0 m/s まで"))) << told.toStdString();
            EXPECT_NEAR(speed->value(), 4.0, 1e-12);
            EXPECT_EQ(speed->text(), QString::fromLatin1(c.typed) + QStringLiteral(" m/s"));  // left to be mended
            EXPECT_TRUE(speed->hasFocus());
            // In English the line is the table's whole sentence, the numbers as shown.
            set_current_language("en");
            const QString english = LanguageManager::compose(*refusal);
            set_current_language("ja");
            EXPECT_TRUE(english.endsWith(QStringLiteral("Enter a number from 2.0 m/s to 8.0 m/s."))) << english.toStdString();
            EXPECT_FALSE(contains_japanese(english.toStdString())) << english.toStdString();
        }
    }
}

// A whole-number box read a point or a comma as a group separator and
// dropped it: "1,5" typed in a count of 3 ended as 15 (and "1.5" under a
// decimal comma). Such a number is refused, typed or pasted, and gives way
// on Enter to the count the box held; an OK or a run is told it with the
// range, as the focus stayed or left. A whole number is taken.
TEST(SpinBoxes, AWholeNumberBoxRefusesANumberWithAPointOrAComma) {
    struct Case {
        const char* locale;
        const char* typed;
    };
    for (const Case& c : {Case{"C", "1,5"}, Case{"C", "1.5"}, Case{"en_US", "1,5"}, Case{"de_DE", "1.5"},
                          Case{"de_DE", "1,5"}, Case{"ja_JP", "1,000"}}) {
        for (const bool pasted : {false, true}) {
            SCOPED_TRACE(::testing::Message() << c.locale << " " << c.typed << (pasted ? " pasted" : " typed"));
            QWidget form;
            auto* layout = new QVBoxLayout(&form);
            QSpinBox* count = int_spin(3, 1, 2000, QStringLiteral(" 枚"));
            count->setLocale(QLocale(QString::fromLatin1(c.locale)));
            count->setValue(3);
            QSpinBox* other = int_spin(20, 0, 100);
            layout->addWidget(count);
            layout->addWidget(other);
            form.show();
            form.activateWindow();
            ASSERT_TRUE(testing::window_active(&form));
            count->setFocus();
            count->selectAll();
            if (pasted) {
                count->findChild<QLineEdit*>()->insert(QString::fromLatin1(c.typed));
            } else {
                QTest::keyClicks(count, QString::fromLatin1(c.typed));
            }
            EXPECT_FALSE(count->hasAcceptableInput());
            const std::optional<QString> refusal = typed_numbers_refusal(&form);
            ASSERT_TRUE(refusal.has_value());
            const QString told = LanguageManager::compose(*refusal);
            EXPECT_TRUE(told.startsWith(QStringLiteral("「%1」は数値として読めません").arg(QString::fromLatin1(c.typed))))
                << told.toStdString();
            EXPECT_TRUE(told.contains(QStringLiteral("1 枚 から 2000 枚 まで"))) << told.toStdString();
            // Told again once the focus has left the box and turned it back.
            other->setFocus();
            EXPECT_EQ(count->value(), 3);
            EXPECT_TRUE(typed_numbers_refusal(&form).has_value());
            count->setFocus();
            QTest::keyClick(count, Qt::Key_Return);
            EXPECT_EQ(count->value(), 3);
            EXPECT_EQ(count->text(), QStringLiteral("3 枚"));
            select_and_type(count, QStringLiteral("15"));
            EXPECT_FALSE(typed_numbers_refusal(&form).has_value());
            EXPECT_EQ(count->value(), 15);
        }
    }
}

// A box that shows its group separators ("7,000 rpm", "200,000") could not
// read its own text: an OK was refused on the number it showed, and a
// number typed grouped as shown was turned back. It reads it as grouped;
// a text grouped otherwise is still refused.
TEST(SpinBoxes, ABoxShowingItsGroupSeparatorsReadsNumbersGroupedAsItShowsThem) {
    struct Case {
        const char* locale;
        const char* typed;
        std::optional<double> read;  // none: refused
    };
    for (const Case& c : {Case{"C", "8,000", 8000.0}, Case{"C", "1,234,567.5", 1234567.5}, Case{"de_DE", "8.000", 8000.0},
                          Case{"de_DE", "8.000,5", 8000.5}, Case{"C", "1,23,456", std::nullopt},
                          Case{"C", "1,234.5.6", std::nullopt}}) {
        SCOPED_TRACE(::testing::Message() << c.locale << " " << c.typed);
        QLocale locale{QString::fromLatin1(c.locale)};
        locale.setNumberOptions(QLocale::DefaultNumberOptions);  // C omits its group separator unless told
        QWidget form;
        auto* layout = new QVBoxLayout(&form);
        QDoubleSpinBox* rpm = double_spin(7000.0, 10.0, 2e6, 1, QStringLiteral(" rpm"));
        rpm->setLocale(locale);
        rpm->setGroupSeparatorShown(true);
        rpm->setValue(7000.0);
        QSpinBox* count = int_spin(7000, 0, 100000);
        count->setLocale(locale);
        count->setGroupSeparatorShown(true);
        count->setValue(7000);
        layout->addWidget(rpm);
        layout->addWidget(count);
        form.show();
        EXPECT_EQ(rpm->text(), locale.toString(7000.0, 'f', 1) + QStringLiteral(" rpm"));
        EXPECT_TRUE(rpm->hasAcceptableInput());
        EXPECT_TRUE(count->hasAcceptableInput());
        EXPECT_FALSE(typed_numbers_refusal(&form).has_value());
        select_and_type(rpm, QString::fromLatin1(c.typed), Focus::first);
        const std::optional<QString> refusal = typed_numbers_refusal(&form);
        EXPECT_EQ(refusal.has_value(), !c.read.has_value());
        if (c.read) {
            EXPECT_NEAR(rpm->value(), *c.read, 1e-9);
        }
        if (QString::fromLatin1(c.typed).contains(locale.decimalPoint())) continue;  // no whole number
        rpm->setValue(7000.0);
        select_and_type(count, QString::fromLatin1(c.typed), Focus::first);
        EXPECT_EQ(typed_numbers_refusal(&form).has_value(), !c.read.has_value());
        if (c.read) {
            EXPECT_EQ(count->value(), int(*c.read));
        }
    }
}

// "1,500" typed key by key: the box followed the 1.5 of "1,50" and gave way
// to the 3 it held before as the focus left it, and that change of value
// forgot the refused text: a click on a run went on with 3 without a word.
TEST(SpinBoxes, ANumberRefusedAfterTheBoxFollowedPartOfItIsToldOnceTheFocusLeft) {
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    QDoubleSpinBox* chord = double_spin(3.0, 0.0, 10.0, 3, QStringLiteral(" m"));
    chord->setLocale(QLocale::c());
    chord->setValue(3.0);
    QDoubleSpinBox* other = double_spin(20.0, 0.0, 100.0, 0);
    layout->addWidget(chord);
    layout->addWidget(other);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(testing::window_active(&form));
    select_and_type(chord, QStringLiteral("1,500"), Focus::first);
    other->setFocus();
    ASSERT_NEAR(chord->value(), 3.0, 1e-12);
    const std::optional<QString> refusal = typed_numbers_refusal(&form);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_TRUE(LanguageManager::compose(*refusal).startsWith(QStringLiteral("「1,500」は数値として読めません")));
    EXPECT_EQ(chord->text(), QStringLiteral("1,500 m"));
}

// A value beyond the box's range is shown as it is, with the decimals it
// needs, and the box reaches out to it; within the range the box keeps its
// own decimals.
TEST(ReachingDoubleSpin, AValueBeyondTheRangeIsShownAsItIs) {
    const struct {
        double value;
        int decimals;
        double shown;
    } cases[] = {{0.01, 2, 0.01}, {0.004, 3, 0.004}, {250.125, 3, 250.125}, {-0.5, 1, -0.5}, {3.24, 1, 3.2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        std::unique_ptr<QDoubleSpinBox> box(reaching_double_spin(c.value, 0.1, 100.0, 1));
        EXPECT_NEAR(box->value(), c.shown, 1e-12);
        EXPECT_EQ(box->decimals(), c.decimals);
        EXPECT_LE(box->minimum(), c.value);
        EXPECT_GE(box->maximum(), c.value);
    }
}

}  // namespace
}  // namespace halvane
