// Weissinger's two methods as method tabs: the linear method and the
// L-method (Multhopp series with the influence function L, or horseshoe
// vortices on the quarter-chord line). Both report progress, stop on
// request, and show a spanwise table besides the three distribution plots.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "common/errors.h"
#include "common/number_text.h"
#include "common/ui/text_room.h"
#include "wing/ui/span_loading_method_kit.h"
#include "wing/ui/span_loading_methods.h"
#include "wing/weissinger_l_method.h"
#include "wing/weissinger_lifting_line.h"

namespace halvane::wing {

namespace {

namespace ll = weissinger_lifting_line;
namespace lm = weissinger_l_method;

constexpr const char* ETA_AXIS = "無次元スパン位置 2y/b [-]";

PlotLook weissinger_look() {
    PlotLook look;
    look.left = 58.0;
    look.top = 26.0;
    look.right = 20.0;
    look.bottom = 40.0;
    look.minimum_height = 220;
    look.curve_width = 2.2;
    look.zero_line = true;
    return look;
}

// Runs the solver with the worker's progress and stop test. A stop passes
// with its own text; any other failure becomes "<kind>: <message>".
template <class Solve>
auto run_reporting(Solve&& solve) {
    return naming_failures([&] {
        return solve([](double value, const std::string& message) { SpanLoadingWorker::report(value, message); },
                     [] { return SpanLoadingWorker::stop_requested(); });
    });
}

// "CL …   CLα … 1/rad   α0L … °" and a line break, no zero shown with a minus.
std::string coefficient_line(double cl, double cl_alpha, double alpha_zero_deg) {
    return "CL       " + format_real_field(cl, 10, 5) + "   CLα      " + format_real_field(cl_alpha, 9, 4) +
           " 1/rad   α0L " + format_real_field(alpha_zero_deg, 7, 3) + " °\n";
}

// The overlay of both halves: stations η = y/(b/2) limited to ±1, chord,
// circulation, local cl and c·cl; no lift per span.
ResultFields overlay_fields(const Eigen::VectorXd& y, double span, const Eigen::VectorXd& chord,
                            const Eigen::VectorXd& gamma, const Eigen::VectorXd& cl, const Eigen::VectorXd& ccl) {
    ResultFields fields;
    fields.set("eta", (y / std::max(0.5 * span, 1e-9)).cwiseMax(-1.0).cwiseMin(1.0));
    fields.set("chord", chord);
    fields.set("gamma", gamma);
    fields.set("cl_strip", cl);
    fields.set("ccl", ccl);
    return fields;
}

std::string stage_tail(const aircraft::AircraftSpec& airframe) {
    const int stages = std::max(static_cast<int>(airframe.planform_sections().size()) - 1, 1);
    return "  平面形" + std::to_string(stages) + "段";
}

QComboBox* spacing_box() {
    auto* box = new QComboBox();
    box->addItem(QStringLiteral("余弦(翼端寄せ)"), QStringLiteral("cosine"));
    box->addItem(QStringLiteral("等間隔"), QStringLiteral("uniform"));
    return box;
}

std::string data_of(const QComboBox* box) { return box->currentData().toString().toStdString(); }

// The pages shared by both tabs; `loads` gives the first page's curves.
void add_pages(SpanLoadingOutcome& out, const Eigen::VectorXd& eta, std::vector<PlotCurve> loads,
               const Eigen::VectorXd& effective, const Eigen::VectorXd& induced, const Eigen::VectorXd& cl) {
    using namespace plot_colors;
    out.pages.insert_or_assign("loads", curve_page(eta, std::move(loads), ETA_AXIS, "循環 Γ [m²/s]・c·cl [m]"));
    out.pages.insert_or_assign(
        "angles", curve_page(eta, {curve(effective, "有効迎角 [°]", BLUE), curve(induced, "誘導角 [°]", ORANGE_RED)},
                             ETA_AXIS, "迎角 [°]"));
    out.pages.insert_or_assign("local_cl", curve_page(eta, {curve(cl, "局所揚力係数 cl", BLUE)}, ETA_AXIS, "局所揚力係数 cl [-]"));
}

// ------------------------------------------------------------ linear method

SpanLoadingTexts linear_texts() {
    SpanLoadingTexts t;
    t.caption = "線形Weissinger";
    t.description =
        "航空機設計の教科書 付録B B6.7「拡張された揚力線理論（Weissinger の方法）」ページ573 で現在の主翼を解析します。\n"
        "束縛渦を c/4 線（後退翼では翼根で折れる線）に集め、選点を 3c/4 線に置いて循環を連立方程式で解きます。"
        "多段平面形・後退角・ねじり下げに対応した平面（上反角なし）の解法です。";
    t.run_caption = "線形Weissinger解析を実行";
    t.running_text = "c/4 線の馬蹄渦と 3c/4 線の選点を作成しています…";
    t.failure_title = "線形Weissinger解析エラー";
    t.save_title = "線形Weissinger解析結果をCSV出力";
    t.csv_name = "weissinger_lifting_line.csv";
    t.result_height = 126;
    t.table_headers = {"2y/b", "y [m]", "コード [m]", "Γ [m²/s]", "局所cl", "誘導角 [°]"};
    return t;
}

std::vector<PlotPage> linear_pages() {
    return {{"loads", "循環・荷重", "循環 Γ と翼幅荷重 c·cl", weissinger_look()},
            {"angles", "迎角分布", "有効迎角・誘導角", weissinger_look()},
            {"local_cl", "局所揚力係数", "局所揚力係数", weissinger_look()}};
}

OutcomePtr present_linear(std::shared_ptr<const ll::WeissingerResult> result) {
    using namespace plot_colors;
    const ll::WeissingerResult& r = *result;
    auto out = std::make_shared<SpanLoadingOutcome>();
    out->record = result;
    out->summary = "B6.7 拡張された揚力線理論（Weissinger の方法）\n" + coefficient_line(r.cl, r.cl_alpha, r.alpha_zero_deg) +
                   "CDi      " + format_real_field(r.cdi, 10, 6) + "   翼幅効率 e " +
                   span_efficiency_text(r.span_efficiency, true) + "   風圧中心 η_cp " + format_real_shown(r.center_of_pressure, 4) +
                   "\n揚力     " + format_real_field(r.lift, 10, 2) + " N   誘導抗力 " +
                   format_real_field(r.induced_drag, 9, 3) + " N   S=" + format_real(r.area, 3) +
                   " m²  AR=" + format_real(r.aspect_ratio, 2) + "\n" +
                   cformat("馬蹄渦 %d 本   行列条件数 %.3e   残差 %.2e", r.panels, r.condition_number, r.residual_norm) +
                   planar_efficiency_note(r.span_efficiency, true);
    const Eigen::VectorXd eta = 2.0 * r.y / std::max(r.span, 1e-9);
    for (Eigen::Index i = 0; i < r.y.size(); ++i) {
        out->table_rows.push_back({cformat("%.5f", eta[i]), cformat("%.4f", r.y[i]), cformat("%.4f", r.chord[i]),
                                   cformat("%.6f", r.gamma[i]), cformat("%.6f", r.cl_strip[i]),
                                   cformat("%.5f", r.alpha_induced_deg[i])});
    }
    add_pages(*out, eta, {curve(r.gamma, "循環 Γ [m²/s]", PURPLE), curve(r.ccl, "c·cl [m]", GREEN)},
              r.alpha_effective_deg, r.alpha_induced_deg, r.cl_strip);
    out->csv_rows = csv_columns({{"y_m", &r.y},
                                 {"eta", &eta},
                                 {"chord_m", &r.chord},
                                 {"x_quarter_m", &r.x_quarter},
                                 {"x_control_m", &r.x_control},
                                 {"gamma_m2_s", &r.gamma},
                                 {"local_cl", &r.cl_strip},
                                 {"ccl_m", &r.ccl},
                                 {"alpha_effective_deg", &r.alpha_effective_deg},
                                 {"alpha_induced_deg", &r.alpha_induced_deg}});
    set_overlay(*out, overlay_fields(r.y, r.span, r.chord, r.gamma, r.cl_strip, r.ccl), "線形Weissinger 法", r.cl);
    return out;
}

class LinearMethod final : public BasicMethod {
public:
    LinearMethod() : BasicMethod(linear_texts(), linear_pages()) {}

    QDoubleSpinBox* build_conditions(SpanLoadingTab&, QFormLayout& form) override {
        flight_ = add_flight_rows(form);
        lift_slope_ = add_row(form, "2次元揚力傾斜:",
                              double_box(ll::TWO_PI, 1.0, 10.0, QStringLiteral(" /rad"), 4, 0.05));
        zero_lift_ = add_row(form, "零揚力迎角:", double_box(-3.0, -15.0, 10.0, QStringLiteral(" °"), 2, 0.25));
        panels_ = add_row(form, "馬蹄渦の数(全翼):", even_integer_box(62, 8, 200, 4));
        spacing_ = add_row(form, "翼幅方向の分割:", spacing_box());
        finite_slope_ = new QCheckBox(QStringLiteral("2次元揚力傾斜で循環を補正する"));
        form.addRow(finite_slope_);  // across both columns: its caption is longer than a field
        return flight_.alpha;
    }

    std::string take_target(const aircraft::AircraftSpec& airframe) override {
        take_zero_lift(*zero_lift_, airframe);
        return stage_tail(airframe);
    }

    ll::WeissingerSettings settings() const {
        ll::WeissingerSettings s;
        s.alpha_deg = flight_.alpha->value();
        s.speed = flight_.speed->value();
        s.rho = flight_.rho->value();
        s.n_panels = panels_->value();
        s.spacing = data_of(spacing_);
        s.zero_lift_deg = zero_lift_->value();
        s.lift_curve_slope = lift_slope_->value();
        s.finite_slope = finite_slope_->isChecked();
        return s;
    }

    SpanLoadingJob prepare(aircraft::AircraftSpec airframe) const override {
        return [airframe = std::move(airframe), s = settings()] {
            return present_linear(run_reporting([&](const auto& progress, const auto& cancel) {
                return ll::analyze(airframe, s, progress, cancel);
            }));
        };
    }

private:
    FlightInputs flight_;
    QDoubleSpinBox* lift_slope_ = nullptr;
    QDoubleSpinBox* zero_lift_ = nullptr;
    QSpinBox* panels_ = nullptr;
    QComboBox* spacing_ = nullptr;
    QCheckBox* finite_slope_ = nullptr;
};

// ------------------------------------------------------------------ L-method

SpanLoadingTexts l_texts() {
    SpanLoadingTexts t;
    t.caption = "Weiss-L-法";
    t.description =
        "NACA TM 1120 第II章「THE LIFTING-LINE METHOD (WEISSINGER-L-METHOD)」で現在の主翼を解析します。"
        "束縛渦を c/4 線に置き、3/4 コード線で吹き下ろしを合わせる式(31)〜(34)のモデルで、後退翼は式(37)の影響関数 "
        "L_φ を使います。局所アスペクト比 λ(ȳ)=b/t(ȳ) に多段平面形のコード分布を、後退角には段ごとの c/4 "
        "後退角を入れます。";
    t.run_caption = "Weissinger-L解析を実行";
    t.running_text = "影響関数 L と選点の係数を計算しています…";
    t.failure_title = "Weissinger-L解析エラー";
    t.save_title = "Weissinger-L解析結果をCSV出力";
    t.csv_name = "weissinger_l_method.csv";
    t.result_height = 126;
    t.table_headers = {"2y/b", "y [m]", "コード [m]", "c·cl [m]", "局所cl", "誘導角 [°]", "局所φc/4 [°]"};
    return t;
}

std::vector<PlotPage> l_pages() {
    return {{"loads", "荷重・循環", "翼幅荷重 c·cl と循環 Γ", weissinger_look()},
            {"angles", "迎角分布", "有効迎角・誘導角", weissinger_look()},
            {"local_cl", "局所揚力係数", "局所揚力係数", weissinger_look()}};
}

// v in the order of `order`.
Eigen::VectorXd ordered(const Eigen::VectorXd& v, const std::vector<Eigen::Index>& order) {
    Eigen::VectorXd out(static_cast<Eigen::Index>(order.size()));
    for (size_t k = 0; k < order.size(); ++k) out[static_cast<Eigen::Index>(k)] = v[order[k]];
    return out;
}

OutcomePtr present_l(std::shared_ptr<const lm::WeissingerLResult> result) {
    using namespace plot_colors;
    const lm::WeissingerLResult& r = *result;
    auto out = std::make_shared<SpanLoadingOutcome>();
    out->record = result;
    const std::string method = r.mode == lm::SERIES ? "L関数 + Multhopp選点  m=" + std::to_string(r.stations)
                                                    : "c/4 馬蹄渦  " + std::to_string(r.stations) + " 本";
    out->summary = "NACA TM 1120  L-Method（" + method + "）  等価 c/4 後退角 " + format_real(r.sweep_quarter_deg, 2) +
                   "°\n" + coefficient_line(r.cl, r.cl_alpha, r.alpha_zero_deg) + "CDi後流  " +
                   format_real_field(r.cdi_trefftz, 10, 6) + "   CDi原著  " + format_real_field(r.cdi, 9, 6) +
                   "   翼幅効率 e " + span_efficiency_text(r.span_efficiency, true) + "   風圧中心 η_cp " +
                   format_real_shown(r.center_of_pressure, 4) + "\n揚力     " + format_real_field(r.lift, 10, 2) +
                   " N   誘導抗力 " + format_real_field(r.induced_drag, 9, 3) + " N   S=" + format_real(r.area, 3) +
                   " m²  MAC=" + format_real(r.cbar, 3) + " m  AR=" + format_real(r.aspect_ratio, 2) + "\n" +
                   cformat("行列条件数 %.3e   残差 %.2e", r.condition_number, r.residual_norm) +
                   "   ※CDi原著は α_i と cl の積分、CDi後流は Trefftz 面の値" +
                   planar_efficiency_note(r.span_efficiency, true);

    // Every view of the stations runs from the left tip to the right.
    std::vector<Eigen::Index> order(static_cast<size_t>(r.y.size()));
    std::iota(order.begin(), order.end(), Eigen::Index{0});
    std::stable_sort(order.begin(), order.end(), [&](Eigen::Index a, Eigen::Index b) { return r.y[a] < r.y[b]; });
    const Eigen::VectorXd y = ordered(r.y, order), chord = ordered(r.chord, order), ccl = ordered(r.ccl, order),
                          cl = ordered(r.cl_strip, order), gamma = ordered(r.gamma, order),
                          effective = ordered(r.alpha_effective_deg, order),
                          induced = ordered(r.alpha_induced_deg, order), sweep = ordered(r.local_sweep_deg, order);
    const Eigen::VectorXd eta = 2.0 * y / std::max(r.span, 1e-9);
    for (Eigen::Index i = 0; i < y.size(); ++i) {
        out->table_rows.push_back({cformat("%.5f", eta[i]), cformat("%.4f", y[i]), cformat("%.4f", chord[i]),
                                   cformat("%.6f", ccl[i]), cformat("%.6f", cl[i]), cformat("%.5f", induced[i]),
                                   cformat("%.3f", sweep[i])});
    }
    add_pages(*out, eta, {curve(ccl, "c·cl [m]", GREEN), curve(gamma, "循環 Γ [m²/s]", PURPLE)}, effective, induced,
              cl);
    out->csv_rows = csv_columns({{"y_m", &y},
                                 {"eta", &eta},
                                 {"chord_m", &chord},
                                 {"ccl_m", &ccl},
                                 {"local_cl", &cl},
                                 {"gamma_m2_s", &gamma},
                                 {"alpha_effective_deg", &effective},
                                 {"alpha_induced_deg", &induced},
                                 {"local_sweep_quarter_deg", &sweep}});
    set_overlay(*out, overlay_fields(y, r.span, chord, gamma, cl, ccl), "Weissinger-L 法", r.cl);
    return out;
}

class LMethod final : public BasicMethod {
public:
    LMethod() : BasicMethod(l_texts(), l_pages()) {}

    QDoubleSpinBox* build_conditions(SpanLoadingTab& tab, QFormLayout& form) override {
        mode_ = add_row(form, "解法:", new QComboBox());
        mode_->addItem(QStringLiteral("原著 L関数 + Multhopp選点"), QString::fromUtf8(lm::SERIES));
        mode_->addItem(QStringLiteral("c/4 馬蹄渦 (Biot-Savart)"), QString::fromUtf8(lm::BIOT));
        flight_ = add_flight_rows(form);
        zero_lift_ = add_row(form, "零揚力迎角:", double_box(-3.0, -15.0, 10.0, QStringLiteral(" °"), 2, 0.25));
        stations_ = add_row(form, "選点数 m:", odd_integer_box(41, 7, 121, 2));
        integration_ = add_row(form, "積分点数 M:", integer_box(0, 0, 201, 2));
        integration_->setSpecialValueText(QStringLiteral("自動 (m+2)"));
        keep_number_text_whole(integration_);
        sweep_ = add_row(form, "後退角の取り方:", new QComboBox());
        sweep_->addItem(QStringLiteral("段ごとの局所 c/4 後退角"), QStringLiteral("local"));
        sweep_->addItem(QStringLiteral("翼根〜翼端の等価 c/4 後退角"), QStringLiteral("equivalent"));
        panels_ = add_row(form, "馬蹄渦の数(全翼):", even_integer_box(62, 8, 200, 4));
        spacing_ = add_row(form, "翼幅方向の分割:", spacing_box());
        mode_changed();
        QObject::connect(mode_, &QComboBox::currentIndexChanged, &tab, [this] { mode_changed(); });
        return flight_.alpha;
    }

    std::string take_target(const aircraft::AircraftSpec& airframe) override {
        take_zero_lift(*zero_lift_, airframe);
        return stage_tail(airframe);
    }

    lm::WeissingerLSettings settings() const {
        lm::WeissingerLSettings s;
        s.mode = data_of(mode_);
        s.alpha_deg = flight_.alpha->value();
        s.speed = flight_.speed->value();
        s.rho = flight_.rho->value();
        s.stations = stations_->value();
        s.integration = integration_->value();
        s.sweep = data_of(sweep_);
        s.n_panels = panels_->value();
        s.spacing = data_of(spacing_);
        s.zero_lift_deg = zero_lift_->value();
        return s;
    }

    SpanLoadingJob prepare(aircraft::AircraftSpec airframe) const override {
        return [airframe = std::move(airframe), s = settings()] {
            return present_l(run_reporting([&](const auto& progress, const auto& cancel) {
                return lm::analyze(airframe, s, progress, cancel);
            }));
        };
    }

private:
    // The series inputs serve the series mode, the horseshoe inputs the
    // other; a disabled input keeps its value.
    void mode_changed() {
        const bool series = data_of(mode_) == lm::SERIES;
        for (QWidget* w : std::initializer_list<QWidget*>{stations_, integration_, sweep_}) w->setEnabled(series);
        for (QWidget* w : std::initializer_list<QWidget*>{panels_, spacing_}) w->setEnabled(!series);
    }

    QComboBox* mode_ = nullptr;
    FlightInputs flight_;
    QDoubleSpinBox* zero_lift_ = nullptr;
    QSpinBox* stations_ = nullptr;
    QSpinBox* integration_ = nullptr;
    QComboBox* sweep_ = nullptr;
    QSpinBox* panels_ = nullptr;
    QComboBox* spacing_ = nullptr;
};

}  // namespace

std::unique_ptr<SpanLoadingMethod> weissinger_method() { return std::make_unique<LinearMethod>(); }
std::unique_ptr<SpanLoadingMethod> weissinger_l_method_tab() { return std::make_unique<LMethod>(); }

}  // namespace halvane::wing
