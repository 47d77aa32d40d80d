#include "propeller/ui/prop_planform_editor.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <exception>
#include <tuple>

#include "propeller/geometry.h"
#include "propeller/ui/propeller_view.h"

namespace halvane {

PropPlanformEditor::PropPlanformEditor(PropellerGLWidget* glwidget) : PlanformEditorBase(glwidget), gl(glwidget) {
    setAttribute(Qt::WA_NoSystemBackground, true);
    setAutoFillBackground(false);
    setMouseTracking(true);
    _build_widgets();
    _timer = new QTimer(this);
    _timer->setInterval(80);
    connect(_timer, &QTimer::timeout, this, [this] { _relayout(); });
    hide();
}

PropPlanformEditor::~PropPlanformEditor() = default;

geometry::PropellerSpec* PropPlanformEditor::spec() const { return gl ? &gl->spec : nullptr; }

QSpinBox* PropPlanformEditor::_int_spin(int lo, int hi, const QString& suffix, int width) {
    auto* box = new QSpinBox(this);
    box->setRange(lo, hi);
    box->setSingleStep(1);
    box->setSuffix(suffix);
    box->setStyleSheet(QString(overlay::BOX_STYLE).replace(QStringLiteral("QDoubleSpinBox"), QStringLiteral("QSpinBox")));
    box->setFixedSize(width, 38);
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    box->setKeyboardTracking(false);
    connect(box, &QSpinBox::valueChanged, this, [this] { _on_value_changed(); });
    return box;
}

QDoubleSpinBox* PropPlanformEditor::_spin(double lo, double hi, double step, int decimals, const QString& suffix,
                                          int width) {
    QDoubleSpinBox* box = overlay::make_spin(this, lo, hi, step, decimals, suffix, width);
    box->setFixedSize(width, 38);
    connect(box, &QDoubleSpinBox::valueChanged, this, [this] { _on_value_changed(); });
    return box;
}

const StableAirfoilComboBox::Rows& PropPlanformEditor::_airfoil_rows() {
    if (!_airfoil_cache) {
        try {
            _airfoil_cache = airfoil_source::search();
        } catch (const std::exception&) {
            _airfoil_cache = StableAirfoilComboBox::Rows{};
        }
    }
    return *_airfoil_cache;
}

StableAirfoilComboBox* PropPlanformEditor::_airfoil_combo_widget(int width, const QString& first_item) {
    auto* combo = new StableAirfoilComboBox(this, first_item, width);
    combo->catalogue = [this]() -> const StableAirfoilComboBox::Rows& { return _airfoil_rows(); };
    combo->on_open = [this] { _timer->stop(); };
    combo->on_close = [this] {
        QTimer::singleShot(0, this, [this] {
            if (isHidden()) return;
            _relayout();
            _timer->start();
        });
    };
    return combo;
}

void PropPlanformEditor::_build_widgets() {
    dia_box = _spin(20.0, 6000.0, 5.0, 1, QStringLiteral(" mm"), 112);
    hub_box = _spin(2.0, 1000.0, 1.0, 1, QStringLiteral(" mm"), 112);
    blades_box = _int_spin(1, 12, QStringLiteral(" 枚"), 92);
    blend_box = _spin(0.0, 0.5, 0.01, 3, QString(), 96);
    const std::pair<const char*, const char*> captions[] = {
        {"dia", "直径"}, {"hub", "ハブ半径"}, {"blades", "ブレード枚数"}, {"blend", "翼型の混合幅 r/R"},
        {"title", "プロペラ正面図 — 寸法と翼型"},
    };
    for (const auto& [key, text] : captions) labels.emplace_back(key, overlay::make_label(this, QString::fromUtf8(text)));
    blend_box->setToolTip(QStringLiteral("定義点の境目から外側へこの幅(r/R)だけ、内側の翼型と外側の翼型を\n"
                                         "線形に混ぜます (例: r/R 0.55 の境目・混合幅 0.04 → 0.55〜0.59 で移行)"));

    hide_button = new QPushButton(QStringLiteral("寸法を隠す"), this);
    hide_button->setStyleSheet(overlay::BUTTON_STYLE);
    hide_button->setFixedSize(140, 34);
    hide_button->setCheckable(true);
    hide_button->setToolTip(QStringLiteral("寸法線と入力欄をいったん隠して、ブレードの形だけを見ます。\n"
                                           "もう一度押すと戻ります (編集モードは続いたままです)"));
    connect(hide_button, &QPushButton::toggled, this, [this](bool hidden) { _on_hide_toggled(hidden); });

    add_button = new QPushButton(QStringLiteral("＋ 定義点を追加"), this);
    add_button->setStyleSheet(overlay::BUTTON_STYLE);
    add_button->setFixedSize(140, 34);
    add_button->setToolTip(QStringLiteral("いちばん広い区間の中央に、r/R の定義点を足します"));
    connect(add_button, &QPushButton::clicked, this, [this] { _add_station(); });

    airfoil_label = overlay::make_label(this, QStringLiteral("プロペラ全体の翼型"));
    airfoil_combo = _airfoil_combo_widget(230, QStringLiteral("内蔵翼型 (パラメータ生成)"));
    airfoil_combo->setToolTip(QStringLiteral("ブレードの基準になる翼型です。\n"
                                             "r/R ごとの欄で「プロペラ全体の翼型に従う」にしてある所は、これを使います。"));
    connect(airfoil_combo, &QComboBox::currentIndexChanged, this, [this] { _on_airfoil_changed(); });
}

void PropPlanformEditor::set_active(bool on, std::optional<DrawingView> mode) {
    geometry::PropellerSpec* propeller = spec();
    if (on && !propeller) return;
    if (mode && *mode != DrawingView::Plan) _view_mode = *mode;
    setVisible(on);
    if (on) {
        geometry::seed_blade_table(*propeller);
        raise();
        refresh();
        _timer->start();
    } else {
        _timer->stop();
    }
}

void PropPlanformEditor::paintEvent(QPaintEvent*) { overlay::paint_lines(this, _lines); }

void PropPlanformEditor::mousePressEvent(QMouseEvent* event) { event->ignore(); }
void PropPlanformEditor::mouseMoveEvent(QMouseEvent* event) { event->ignore(); }
void PropPlanformEditor::mouseReleaseEvent(QMouseEvent* event) { event->ignore(); }
void PropPlanformEditor::mouseDoubleClickEvent(QMouseEvent* event) { event->ignore(); }
void PropPlanformEditor::wheelEvent(QWheelEvent* event) { event->ignore(); }

double largest_station_chord(const std::vector<std::tuple<double, double, double>>& stations) {
    double largest = 0.001;
    bool any = false;
    for (const auto& station : stations) {
        const double chord = std::get<1>(station);
        largest = any ? std::max(largest, chord) : chord;
        any = true;
    }
    return largest;
}

}  // namespace halvane
