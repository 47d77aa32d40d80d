#include "view3d/ui/background_dialog.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/ui/view_background.h"
#include "view3d/ui/view_constants.h"

namespace halvane {

BackgroundTarget BackgroundTarget::of(BackgroundView* view) {
    BackgroundTarget target;
    if (!view) return target;
    target.solid = view->bg_color;
    target.gradient_top = view->bg_gradient_top;
    target.gradient_bottom = view->bg_gradient_bottom;
    target.gradient_enabled = view->bg_gradient_enabled;
    target.set_solid = [view](const QColor& color) { view->set_background_solid(color); };
    target.set_gradient = [view](const QColor& top, const QColor& bottom) {
        view->set_background_gradient(top, bottom);
    };
    return target;
}

BackgroundSettingsDialog::BackgroundSettingsDialog(const BackgroundTarget& target, QWidget* parent)
    : QDialog(parent), target_(target) {
    build();
}

BackgroundSettingsDialog::BackgroundSettingsDialog(BackgroundView* view, QWidget* parent)
    : BackgroundSettingsDialog(BackgroundTarget::of(view), parent) {}

void BackgroundSettingsDialog::build() {
    setWindowTitle(QStringLiteral("背景設定"));
    _solid_color = QColor(target_.solid);
    _grad_top = QColor(target_.gradient_top);
    _grad_bottom = QColor(target_.gradient_bottom);

    auto* layout = new QVBoxLayout(this);
    chk_gradient = new QCheckBox(QStringLiteral("グラデーションを使用する"), this);
    chk_gradient->setChecked(target_.gradient_enabled);
    layout->addWidget(chk_gradient);

    auto* form = new QFormLayout;
    btn_solid = new QPushButton(this);
    btn_top = new QPushButton(this);
    btn_bottom = new QPushButton(this);
    form->addRow(QStringLiteral("背景色(単色時):"), btn_solid);
    form->addRow(QStringLiteral("グラデーション: 上の色"), btn_top);
    form->addRow(QStringLiteral("グラデーション: 下の色"), btn_bottom);
    layout->addLayout(form);

    btn_default = new QPushButton(QStringLiteral("既定の青→紫グラデーションに戻す"), this);
    layout->addWidget(btn_default);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    connect(btn_solid, &QPushButton::clicked, this, [this] { _pick_solid(); });
    connect(btn_top, &QPushButton::clicked, this, [this] { _pick_top(); });
    connect(btn_bottom, &QPushButton::clicked, this, [this] { _pick_bottom(); });
    connect(btn_default, &QPushButton::clicked, this, [this] { _reset_default(); });

    _update_button_colors();
}

QString BackgroundSettingsDialog::swatch_text_color(const QColor& color) {
    return color.lightness() < 140 ? QStringLiteral("#fff") : QStringLiteral("#000");
}

QString BackgroundSettingsDialog::swatch_style(const QColor& color) {
    return QStringLiteral("background-color: ") + color.name() + QStringLiteral("; color: ") +
           swatch_text_color(color) + QStringLiteral(";");
}

void BackgroundSettingsDialog::_update_button_colors() {
    const std::pair<QPushButton*, const QColor*> swatches[] = {
        {btn_solid, &_solid_color}, {btn_top, &_grad_top}, {btn_bottom, &_grad_bottom}};
    for (const auto& [button, color] : swatches) {
        button->setText(color->name());
        button->setStyleSheet(swatch_style(*color));
    }
}

QColor BackgroundSettingsDialog::choose_color(const QColor& initial, const QString& title) {
    return QColorDialog::getColor(initial, this, title);
}

void BackgroundSettingsDialog::pick(QColor& working, const QString& title) {
    const QColor chosen = choose_color(working, title);
    if (!chosen.isValid()) return;
    working = chosen;
    _update_button_colors();
}

void BackgroundSettingsDialog::_pick_solid() { pick(_solid_color, QStringLiteral("背景色を選択")); }
void BackgroundSettingsDialog::_pick_top() { pick(_grad_top, QStringLiteral("グラデーション(上)の色を選択")); }
void BackgroundSettingsDialog::_pick_bottom() { pick(_grad_bottom, QStringLiteral("グラデーション(下)の色を選択")); }

void BackgroundSettingsDialog::_reset_default() {
    chk_gradient->setChecked(true);
    _grad_top = DEFAULT_BG_GRADIENT_TOP;
    _grad_bottom = DEFAULT_BG_GRADIENT_BOTTOM;
    _solid_color = DEFAULT_BG_SOLID;
    _update_button_colors();
}

void BackgroundSettingsDialog::apply() {
    if (chk_gradient->isChecked()) {
        if (target_.set_gradient) target_.set_gradient(_grad_top, _grad_bottom);
    } else if (target_.set_solid) {
        target_.set_solid(_solid_color);
    }
}

}  // namespace halvane
