#include "panel/ui/tr797_figures.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "common/language.h"
#include "common/number_text.h"
#include "common/ui/command_buttons.h"
#include "common/ui/language_manager.h"
#include "common/ui/qt_tr.h"
#include "panel/ui/tr797_figure_art.h"

// The resource lives in a library that may be static: registered by hand
// (outside any namespace, as the registration function is).
static void register_figure_resource() { Q_INIT_RESOURCE(tr797_figures); }

namespace halvane::panel_ui {

const std::vector<std::string>& tr797_figure_data() {
    static const std::vector<std::string> figures = [] {
        register_figure_resource();
        std::vector<std::string> out;
        for (int k = 1; k <= TR797_FIGURE_COUNT; ++k) {
            QFile file(QStringLiteral(":/tr797/figure_%1.png").arg(k, 2, 10, QLatin1Char('0')));
            if (!file.open(QIODevice::ReadOnly)) break;
            out.push_back(file.readAll().toBase64().toStdString());
        }
        return out;
    }();
    return figures;
}

std::vector<int> figure_files() {
    std::vector<int> out;
    for (int k = 0; k < static_cast<int>(tr797_figure_data().size()); ++k) out.push_back(k);
    return out;
}

const QStringList& TR797FigureView::CAPTIONS() {
    static const QStringList captions = {
        QStringLiteral("揚力  ΔL = ρUΓ×Δy、L = 2ΣΔL cos φi"),
        QStringLiteral("曲げモーメント  ΔM = ΔL cos φi × yi + ΔL sin φi × zi"),
        QStringLiteral("i 番目・j 番目のパネルの位置 (yi, zi, φi)"),
        QStringLiteral("j 番目のパネルを原点にとり直す (y′, z′)"),
        QStringLiteral("j 番目のパネルに合わせて座標を回す (y′ij, z′ij, φi−φj)"),
        QStringLiteral("後曳渦までの距離 R+ij"),
        QStringLiteral("後曳渦が作る誘導速度 V+ = Γj / (2πR+ij)"),
        QStringLiteral("V+ を y′・z′ 方向へ分解する"),
        QStringLiteral("もう一方の渦 (−Γj) による V− を分解する"),
        QStringLiteral("両者を足した誘導速度 Vy′, Vz′"),
        QStringLiteral("反対の翼 (j′ 番目のパネル) からの寄与  φi+φj"),
        QStringLiteral("地面効果  地面を挟んで反対側に同じ強さ逆向きの循環"),
    };
    return captions;
}

TR797FigureView::TR797FigureView(QWidget* parent) : QWidget(parent), files_(figure_files()), data_(&tr797_figure_data()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    image = new QLabel;
    image->setAlignment(Qt::AlignCenter);
    image->setStyleSheet(QStringLiteral("QLabel { background:#ffffff; }"));
    viewport = new QScrollArea;
    viewport->setWidget(image);
    viewport->setWidgetResizable(true);
    viewport->setAlignment(Qt::AlignCenter);
    viewport->setMinimumHeight(290);
    viewport->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    viewport->setStyleSheet(QStringLiteral("QScrollArea { background:#ffffff; border:1px solid #c3ccd8; }"));
    layout->addWidget(viewport, 1);

    caption = new QLabel;
    caption->setWordWrap(true);
    caption->setAlignment(Qt::AlignCenter);
    caption->setStyleSheet(QStringLiteral("color:#334e68;"));
    layout->addWidget(caption);

    const auto small_button = [](const QString& text, const QString& tip) {
        auto* b = new QPushButton(text);
        b->setFixedWidth(34);
        b->setToolTip(tip);
        return b;
    };
    auto* navigation = new QHBoxLayout;
    navigation->setSpacing(4);
    prev_button = small_button(QStringLiteral("◀"), QStringLiteral("前の図"));
    counter = new QLabel;
    counter->setAlignment(Qt::AlignCenter);
    counter->setStyleSheet(QStringLiteral("color:#1d3a63; font-weight:bold;"));
    next_button = small_button(QStringLiteral("▶"), QStringLiteral("次の図"));
    navigation->addWidget(prev_button);
    navigation->addWidget(counter, 1);
    navigation->addWidget(next_button);
    layout->addLayout(navigation);

    auto* zoom_row = new QHBoxLayout;
    zoom_row->setSpacing(4);
    zoom_out_button = small_button(QStringLiteral("−"), QStringLiteral("図を縮小する"));
    zoom_label = new QLabel;
    zoom_label->setAlignment(Qt::AlignCenter);
    zoom_label->setStyleSheet(QStringLiteral("color:#334e68;"));
    zoom_in_button = small_button(QStringLiteral("＋"), QStringLiteral("図を拡大する（枠からはみ出す分はスクロール）"));
    fit_button = new QPushButton(QStringLiteral("枠に合わせる"));
    fit_button->setToolTip(QStringLiteral("拡大率を戻して図全体を枠に収める"));
    // Turning and zooming the figure is no answer to Enter in a field: that
    // runs the design.
    for (QPushButton* b : {prev_button, next_button, zoom_out_button, zoom_in_button, fit_button}) take_own_enter_only(b);
    zoom_row->addWidget(zoom_out_button);
    zoom_row->addWidget(zoom_label, 1);
    zoom_row->addWidget(zoom_in_button);
    zoom_row->addWidget(fit_button);
    layout->addLayout(zoom_row);

    source = new QLabel(QStringLiteral("<a href=\"%1\" style=\"color:#1565c0;\">%1</a>")
                            .arg(QString::fromUtf8(SOURCE_URL)));
    source->setAlignment(Qt::AlignRight);
    source->setOpenExternalLinks(true);
    source->setTextInteractionFlags(Qt::TextBrowserInteraction);
    layout->addWidget(source);
    credit = new QLabel(QString::fromUtf8(CREDIT));
    credit->setAlignment(Qt::AlignRight);
    credit->setStyleSheet(QStringLiteral("color:#1565c0;"));
    // The line wraps rather than widening the figure (and its window) to
    // the whole line: the English one is longer than the figure's room.
    credit->setWordWrap(true);
    layout->addWidget(credit);

    connect(prev_button, &QPushButton::clicked, this, [this] { previous_figure(); });
    connect(next_button, &QPushButton::clicked, this, [this] { next_figure(); });
    connect(zoom_out_button, &QPushButton::clicked, this, [this] { zoom_out(); });
    connect(zoom_in_button, &QPushButton::clicked, this, [this] { zoom_in(); });
    connect(fit_button, &QPushButton::clicked, this, [this] { zoom_fit(); });
    // The figures carry their labels: a change of language shows the figure
    // in the new one, at the zoom it had.
    LanguageManager::follow_language(this, [this] { load(); });
    load();
}

void TR797FigureView::set_index(long long index) {
    const int n = count();
    if (n == 0) return;
    index_ = static_cast<int>(floor_mod(index, static_cast<long long>(n)));
    load();
}

void TR797FigureView::load() {
    const int n = count();
    if (n == 0) {
        pixmap_ = QPixmap();
        image->setPixmap(QPixmap());
        image->setText(QStringLiteral("解説図が埋め込まれていません。"));
        caption->setText(QString());
        counter->setText(QStringLiteral("0 / 0"));
        prev_button->setEnabled(false);
        next_button->setEnabled(false);
        zoom_label->setText(QString());
        zoom_in_button->setEnabled(false);
        zoom_out_button->setEnabled(false);
        fit_button->setEnabled(false);
        return;
    }
    pixmap_ = QPixmap();
    if (is_english() && data_ == &tr797_figure_data() && index_ < TR797_FIGURE_COUNT) {
        // The embedded figures are the Japanese drawings: another language
        // is painted afresh, at the same size and look.
        pixmap_ = QPixmap::fromImage(paint_tr797_figure(index_ + 1));
    } else if (static_cast<std::size_t>(index_) < data_->size()) {
        const std::string& text = (*data_)[static_cast<std::size_t>(index_)];
        pixmap_.loadFromData(QByteArray::fromBase64(QByteArray::fromStdString(text)));
    }
    counter->setText(QStringLiteral("%1 / %2").arg(index_ + 1).arg(n));
    caption->setText(index_ < CAPTIONS().size() ? CAPTIONS()[index_] : QStringLiteral("図 %1").arg(index_ + 1));
    prev_button->setEnabled(n > 1);
    next_button->setEnabled(n > 1);
    rescale();
}

double TR797FigureView::fit_scale() const {
    if (pixmap_.isNull()) return 1.0;
    const int margin = 2 * viewport->frameWidth() + 4;
    const int usable_w = viewport->width() - margin;
    const int usable_h = viewport->height() - margin;
    if (usable_w < 8 || usable_h < 8) return 1.0;
    return std::min(static_cast<double>(usable_w) / pixmap_.width(), static_cast<double>(usable_h) / pixmap_.height());
}

void TR797FigureView::zoom_in() {
    const double current = zoom_ ? *zoom_ : fit_scale();
    zoom_ = std::min(current * ZOOM_STEP, ZOOM_MAX);
    rescale();
}

void TR797FigureView::zoom_out() {
    const double current = zoom_ ? *zoom_ : fit_scale();
    const double z = std::max(current / ZOOM_STEP, ZOOM_MIN);
    if (z <= fit_scale()) {
        zoom_.reset();
    } else {
        zoom_ = z;
    }
    rescale();
}

void TR797FigureView::zoom_fit() {
    zoom_.reset();
    rescale();
}

void TR797FigureView::rescale() {
    if (pixmap_.isNull()) return;
    const bool fit = !zoom_;
    const Qt::ScrollBarPolicy policy = fit ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
    viewport->setHorizontalScrollBarPolicy(policy);
    viewport->setVerticalScrollBarPolicy(policy);
    viewport->setWidgetResizable(fit);
    const double scale = fit ? fit_scale() : *zoom_;
    const int w = std::max(static_cast<int>(pixmap_.width() * scale), 1);
    const int h = std::max(static_cast<int>(pixmap_.height() * scale), 1);
    // w and h come from one factor, so the picture keeps its aspect ratio.
    image->setPixmap(pixmap_.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    if (!fit) image->resize(w, h);
    zoom_label->setText(QString::fromStdString(format_fixed(scale * 100.0, 0)) + QStringLiteral(" %") +
                        (fit ? QString::fromUtf8(opening_bracket()) + halvane::tr(QStringLiteral("枠に合わせる")) +
                                   QString::fromUtf8(closing_bracket())
                             : QString()));
    zoom_out_button->setEnabled(!fit);
    zoom_in_button->setEnabled(scale < ZOOM_MAX - 1e-9);
    fit_button->setEnabled(!fit);
}

void TR797FigureView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    rescale();
}

}  // namespace halvane::panel_ui
