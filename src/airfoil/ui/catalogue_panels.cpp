#include "airfoil/ui/catalogue_panels.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPolygonF>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

#include "airfoil/solver_registry.h"
#include "common/language.h"
#include "common/ui/text_room.h"
#include "airfoil_theory/theory_engines.h"

namespace halvane::airfoil_database_main {

namespace {

QString text(const std::string& s) { return QString::fromStdString(s); }

// Whether the catalogue can run the engine here: the catalogue's own flag,
// and for an analysis engine whether it is built into the program.
bool engine_available(const SolverSpec& spec) {
    return spec.available && (spec.design_only || theory_engines::available(spec.key));
}

}  // namespace

// ------------------------------------------------------------ arrow button

SpinArrowButton::SpinArrowButton(bool upward_, QWidget* parent) : QToolButton(parent), upward(upward_) {
    setAccessibleName(upward ? QStringLiteral("▲") : QStringLiteral("▼"));
}

void SpinArrowButton::paintEvent(QPaintEvent* event) {
    QToolButton::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(isEnabled() ? "#172033" : "#8993a2"));
    const double w = width();
    const double h = height();
    const double cx = w * 0.5;
    const double cy = h * 0.5;
    const double half_w = std::min(6.0, w * 0.24);
    const double half_h = std::min(4.0, h * 0.28);
    QPolygonF triangle;
    if (upward) {
        triangle << QPointF(cx, cy - half_h) << QPointF(cx - half_w, cy + half_h) << QPointF(cx + half_w, cy + half_h);
    } else {
        triangle << QPointF(cx - half_w, cy - half_h) << QPointF(cx + half_w, cy - half_h) << QPointF(cx, cy + half_h);
    }
    p.drawPolygon(triangle);
}

// ------------------------------------------------------------ spin box

SearchDoubleSpinBox::SearchDoubleSpinBox(QWidget* parent) : NumberBox(parent) {
    setObjectName(QStringLiteral("airfoilSearchSpin"));
    setMinimumHeight(34);
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    const auto make = [this](bool upward, const char* name, const QString& tip) {
        auto* button = new SpinArrowButton(upward, this);
        button->setObjectName(QString::fromUtf8(name));
        button->setAutoRepeat(true);
        button->setAutoRepeatDelay(350);
        button->setAutoRepeatInterval(90);
        button->setToolTip(tip);
        return button;
    };
    up_button = make(true, "airfoilSpinUp", QStringLiteral("値を増やす"));
    connect(up_button, &QToolButton::clicked, this, &QDoubleSpinBox::stepUp);
    down_button = make(false, "airfoilSpinDown", QStringLiteral("値を減らす"));
    connect(down_button, &QToolButton::clicked, this, &QDoubleSpinBox::stepDown);
    lineEdit()->setTextMargins(0, 0, BUTTON_WIDTH + 3, 0);
}

QSize SearchDoubleSpinBox::minimumSizeHint() const {
    return QDoubleSpinBox::minimumSizeHint() + QSize(BUTTON_WIDTH + 3, 0);
}

QSize SearchDoubleSpinBox::sizeHint() const { return QDoubleSpinBox::sizeHint() + QSize(BUTTON_WIDTH + 3, 0); }

void SearchDoubleSpinBox::resizeEvent(QResizeEvent* event) {
    QDoubleSpinBox::resizeEvent(event);
    const int frame = 1;
    const int w = BUTTON_WIDTH;
    const int h = std::max(1, height() - 2 * frame);
    const int upper = (h + 1) / 2;
    const int x = width() - w - frame;
    up_button->setGeometry(x, frame, w, upper);
    down_button->setGeometry(x, frame + upper, w, h - upper);
}

// ------------------------------------------------------------ filter panel

FilterPanel::FilterPanel() {
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("翼型検索"));
    QFont font = title->font();
    font.setBold(true);
    font.setPointSize(12);
    title->setFont(font);
    layout->addWidget(title);

    query = new QLineEdit;
    query->setPlaceholderText(QStringLiteral("名前またはファイル名…"));
    connect(query, &QLineEdit::textChanged, this, &FilterPanel::changed);
    layout->addWidget(query);

    auto* grid = new QGridLayout;
    grid->setColumnStretch(0, 0);
    grid->setColumnStretch(1, 1);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    tmin = _spin(0.0);
    tmax = _spin(100.0);
    cmin = _spin(0.0);
    cmax = _spin(100.0);
    const std::pair<const char*, SearchDoubleSpinBox*> rows[] = {
        {"翼厚 最小 [%]", tmin}, {"翼厚 最大 [%]", tmax}, {"キャンバー 最小 [%]", cmin}, {"キャンバー 最大 [%]", cmax}};
    int row = 0;
    for (const auto& [label_text, field] : rows) {
        auto* label = new QLabel(QString::fromUtf8(label_text));
        // Room for the caption in either language.
        const QFontMetrics metrics = label->fontMetrics();
        label->setMinimumWidth(std::max({105, metrics.horizontalAdvance(label->text()) + 4,
                                         metrics.horizontalAdvance(QString::fromStdString(english_form(label_text))) + 4}));
        filter_labels.push_back(label);
        // Narrow enough for the label beside it to show its text whole, wide
        // enough for "指定なし" in either language ("Not Specified" was cut
        // to "Specified", the opposite of what it says).
        keep_number_text_whole(field, 90);
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1);
        ++row;
    }
    layout->addLayout(grid);

    auto* clear_button = new QPushButton(QStringLiteral("条件をクリア"));
    connect(clear_button, &QPushButton::clicked, this, &FilterPanel::clear);
    layout->addWidget(clear_button);
    layout->addStretch();
}

SearchDoubleSpinBox* FilterPanel::_spin(double value) {
    auto* spin = new SearchDoubleSpinBox;
    spin->setRange(0.0, 100.0);
    spin->setDecimals(2);
    spin->setValue(value);
    spin->setSpecialValueText(QStringLiteral("指定なし"));
    connect(spin, &QDoubleSpinBox::valueChanged, this, &FilterPanel::changed);
    return spin;
}

FilterValues FilterPanel::values() const {
    const auto bound = [](const QDoubleSpinBox* field) -> std::optional<double> {
        const double v = field->value();
        if (v == 0.0 || v == 100.0) return std::nullopt;
        return v / 100.0;
    };
    return {query->text().toStdString(), bound(tmin), bound(tmax), bound(cmin), bound(cmax)};
}

void FilterPanel::clear() {
    query->clear();
    tmin->setValue(0.0);
    tmax->setValue(100.0);
    cmin->setValue(0.0);
    cmax->setValue(100.0);
}

// ------------------------------------------------------------ engine panel

SolverPanel::SolverPanel() : QGroupBox(QStringLiteral("解析エンジン")) {
    auto* layout = new QVBoxLayout(this);
    combo = new QComboBox;
    for (const SolverSpec& spec : SOLVERS) {
        std::string label = spec.display_name();
        if (spec.design_only) {
            label += "  （逆翼型設計）";
        } else if (!engine_available(spec) && spec.name.find("実装") == std::string::npos) {
            label += "  （実装予定）";
        }
        combo->addItem(text(label), text(spec.key));
    }
    connect(combo, &QComboBox::currentIndexChanged, this, [this] { _refresh(); });
    layout->addWidget(combo);

    status = new QLabel;
    status->setObjectName(QStringLiteral("solverStatus"));
    layout->addWidget(status);
    description = new QLabel;
    description->setWordWrap(true);
    description->setObjectName(QStringLiteral("solverDescription"));
    layout->addWidget(description);
    capabilities = new QLabel;
    capabilities->setWordWrap(true);
    layout->addWidget(capabilities);

    auto* buttons = new QHBoxLayout;
    single = new QPushButton(QStringLiteral("単一翼型を解析"));
    single->setObjectName(QStringLiteral("primaryButton"));
    connect(single, &QPushButton::clicked, this, &SolverPanel::singleRequested);
    batch = new QPushButton(QStringLiteral("全翼型バッチ"));
    connect(batch, &QPushButton::clicked, this, &SolverPanel::batchRequested);
    buttons->addWidget(single);
    buttons->addWidget(batch);
    layout->addLayout(buttons);
    _refresh();
}

std::string SolverPanel::solver_key() const { return combo->currentData().toString().toStdString(); }

const SolverSpec* SolverPanel::solver() const {
    const std::string key = solver_key();
    for (const SolverSpec& spec : SOLVERS) {
        if (spec.key == key) return &spec;
    }
    return nullptr;
}

void SolverPanel::_refresh() {
    const SolverSpec* chosen = solver();
    if (chosen == nullptr) {
        // Nothing chosen: a plain state, nothing to run.
        status->setText(QStringLiteral("○ 解析エンジンが選ばれていません"));
        status->setProperty("available", false);
        status->style()->unpolish(status);
        status->style()->polish(status);
        description->clear();
        capabilities->clear();
        single->setEnabled(false);
        batch->setEnabled(false);
        return;
    }
    const SolverSpec& spec = *chosen;
    const bool available = engine_available(spec);
    if (spec.design_only) {
        status->setText(QStringLiteral("● 利用可能（「逆翼型設計」タブで実行）"));
    } else {
        status->setText(available ? QStringLiteral("● 利用可能") : QStringLiteral("○ アダプター追加予定"));
    }
    status->setProperty("available", available);
    status->style()->unpolish(status);
    status->style()->polish(status);
    description->setText(text(spec.description));
    std::string line = "対応:  ";
    for (size_t i = 0; i < spec.capabilities.size(); ++i) {
        if (i > 0) line += "  ·  ";
        line += spec.capabilities[i];
    }
    capabilities->setText(text(line));
    const bool runnable = available && !spec.design_only;
    single->setEnabled(runnable);
    batch->setEnabled(runnable);
}

}  // namespace halvane::airfoil_database_main
