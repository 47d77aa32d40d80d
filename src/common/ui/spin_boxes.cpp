#include "common/ui/spin_boxes.h"

#include <QLocale>
#include <QStringView>
#include <QValidator>

namespace halvane {

namespace {

class NumberBox : public QDoubleSpinBox {
public:
    using QDoubleSpinBox::QDoubleSpinBox;

    QValidator::State validate(QString& text, int& pos) const override {
        if (grouped(text)) return QValidator::Intermediate;
        return QDoubleSpinBox::validate(text, pos);
    }
    // The base fixup drops group separators, which would let the grouped
    // text through after all.
    void fixup(QString& text) const override {
        if (!grouped(text)) QDoubleSpinBox::fixup(text);
    }

private:
    // The number between prefix and suffix holds a group separator.
    bool grouped(const QString& text) const {
        const QString group = locale().groupSeparator();
        if (group.isEmpty()) return false;
        QStringView number(text);
        if (number.startsWith(prefix())) number = number.mid(prefix().size());
        if (number.endsWith(suffix())) number.chop(suffix().size());
        return number.contains(group);
    }
};

}  // namespace

QDoubleSpinBox* new_number_box(QWidget* parent) { return new NumberBox(parent); }

}  // namespace halvane
