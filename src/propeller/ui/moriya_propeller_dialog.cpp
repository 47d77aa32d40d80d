#include "propeller/ui/moriya_propeller_dialog.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <numbers>
#include <optional>

#include "common/eigen_values.h"
#include "common/error_message.h"
#include "common/errors.h"
#include "common/ui/command_buttons.h"
#include "common/ui/language_manager.h"
#include "common/ui/plot_widget.h"
#include "common/ui/qt_tr.h"
#include "common/ui/qt_number_text.h"
#include "common/ui/spin_boxes.h"
#include "common/ui/window_utils.h"

namespace halvane {

namespace {

constexpr double DEG = 180.0 / std::numbers::pi;

// The least pitch the rotation is proposed from (below it the rotation that
// advances 0.7 of the pitch a turn runs off past any the box holds).
constexpr double MIN_PROPOSING_PITCH_MM = 0.1;

QString no_rpm_proposal_note() {
    return QStringLiteral("ピッチが 0.1 mm 未満のため、回転数は提案しません（ピッチの 0.7 倍ずつ前進する回転数が決まりません）。"
                          "回転数を入力してください。");
}

QDoubleSpinBox* grouped_spin(double value, double lo, double hi, const QString& suffix, int decimals, double step) {
    QDoubleSpinBox* box = design_spin(value, lo, hi, suffix, decimals, step);
    QLocale c = QLocale::c();  // the C locale omits its group separator unless told
    c.setNumberOptions(QLocale::DefaultNumberOptions);
    box->setLocale(c);
    box->setGroupSeparatorShown(true);
    box->setValue(value);
    return box;
}

PlotSeriesInput series(const QString& label, const Eigen::VectorXd& x, const Eigen::VectorXd& y) {
    return {label, to_vector(x), to_vector(y), std::nullopt};
}

QWidget* page(std::initializer_list<QWidget*> widgets) {
    auto* w = new QWidget;
    auto* layout = new QVBoxLayout(w);
    for (QWidget* child : widgets) layout->addWidget(child, 1);
    return w;
}

}  // namespace

MoriyaPropellerDialog::MoriyaPropellerDialog(std::unique_ptr<DesignTarget> target, QWidget* parent,
                                             DesignPrompts* prompts)
    : QDialog(parent),
      _target(std::move(target)),
      _prompts(prompts ? prompts : &DesignPrompts::standard()),
      _runner(new DesignRunner(this)) {
    setWindowTitle(QStringLiteral("守屋解（プロペラ揚力線理論）— 詳細解析"));
    // Inside the screen's usable area (a laptop of 1366×768 too), centred.
    fit_to_screen(this, 1120, 760);
    QHBoxLayout* buttons = dialog_frame(this, _inputs(), _outputs());
    status = new QLabel(QStringLiteral("現在の3Dモデルのコード長・ピッチ分布を使います"));
    buttons->addWidget(status, 1);
    auto* calc = new QPushButton(QStringLiteral("守屋解で計算"));
    calc->setDefault(true);
    connect(calc, &QPushButton::clicked, this, [this] { calculate(); });
    _calc_button = calc;
    csv_button = plain_button(QStringLiteral("CSVで保存"), false);
    connect(csv_button, &QPushButton::clicked, this, [this] { export_csv(); });
    buttons->addWidget(calc);
    buttons->addWidget(csv_button);
    buttons->addWidget(close_button(this, true));

    _load_model_defaults();
}

MoriyaPropellerDialog::~MoriyaPropellerDialog() { _runner->stop_and_wait(); }

void MoriyaPropellerDialog::reject() {
    _runner->stop_and_wait();
    _calc_button->setEnabled(true);
    QDialog::reject();
}

QWidget* MoriyaPropellerDialog::_inputs() {
    auto* group = new QGroupBox(QStringLiteral("解析条件（カルデン 8.4.4・式471）"));
    auto* form = new QFormLayout(group);
    velocity = grouped_spin(15.0, 0.1, 150.0, QStringLiteral(" m/s"), 2, 0.5);
    rpm = grouped_spin(7000.0, 10.0, 100000.0, QStringLiteral(" rpm"), 0, 100.0);
    rho = grouped_spin(1.225, 0.1, 2.0, QStringLiteral(" kg/m³"), 3, 0.005);
    slope_factor = grouped_spin(1.0, 0.2, 2.0, QStringLiteral(" ×2π"), 3, 0.05);
    zero_lift = grouped_spin(0.0, -20.0, 20.0, QStringLiteral(" °"), 2, 0.5);
    cd0 = grouped_spin(0.02, 0.0, 0.5, QString(), 4, 0.002);
    terms = design_int_spin(4, 24, 1);
    terms->setValue(10);
    form->addRow(QStringLiteral("飛行速度 V:"), velocity);
    form->addRow(QStringLiteral("回転数:"), rpm);
    form->addRow(QStringLiteral("空気密度:"), rho);
    form->addRow(QStringLiteral("2次元揚力傾斜 m₀:"), slope_factor);
    form->addRow(QStringLiteral("ゼロ揚力角 α₀:"), zero_lift);
    form->addRow(QStringLiteral("断面抗力係数 Cd₀:"), cd0);
    form->addRow(QStringLiteral("正弦級数・選点数:"), terms);
    model_info = new QLabel;
    model_info->setWordWrap(true);
    model_info->setStyleSheet(QStringLiteral("color:#345; padding-top:8px;"));
    form->addRow(model_info);
    auto* reload = new QPushButton(QStringLiteral("3Dモデルの諸元を再読込"));
    take_own_enter_only(reload);
    connect(reload, &QPushButton::clicked, this, [this] { _load_model_defaults(); });
    form->addRow(reload);
    group->setMaximumWidth(340);
    return group;
}

QWidget* MoriyaPropellerDialog::_outputs() {
    const QString x = QStringLiteral("半径位置 r/R");
    plot_gamma = new PlotWidget(x, QStringLiteral("無次元循環 Γ*"));
    plot_cl = new PlotWidget(x, QStringLiteral("局所揚力係数 Cl"));
    plot_angles = new PlotWidget(x, QStringLiteral("角度 [deg]"));
    plot_load = new PlotWidget(x, QStringLiteral("係数密度"));
    plot_curve = new PlotWidget(QStringLiteral("前進率 J"), QStringLiteral("性能係数"));
    // The empty charts name this window's own run button.
    for (PlotWidget* plot : {plot_gamma, plot_cl, plot_angles, plot_load, plot_curve}) {
        plot->prompt = QStringLiteral("「守屋解で計算」を押すとグラフが表示されます");
    }
    summary = new QPlainTextEdit;
    summary->setReadOnly(true);
    summary->setMaximumHeight(230);
    auto* tabs = new QTabWidget;
    tabs->addTab(page({plot_gamma, plot_cl}), QStringLiteral("循環・揚力分布"));
    tabs->addTab(page({plot_angles, plot_load}), QStringLiteral("誘導角・荷重"));
    QWidget* curve_page = page({plot_curve});
    curve_page->layout()->addWidget(summary);
    tabs->addTab(curve_page, QStringLiteral("性能曲線・数値"));
    return tabs;
}

void MoriyaPropellerDialog::_load_model_defaults() {
    const geometry::PropellerSpec& spec = _target->spec();
    const double d = spec.diameter_mm / 1000.0;
    const double p = spec.pitch_mm / 1000.0;
    // The speed the rotation is set from is told when its box cannot read
    // what it holds, not taken as the value the box held before the typing.
    if (tell_typed_numbers_refusal(this, *_prompts, typed_numbers_refusal({velocity}))) return;
    // The rotation at which the propeller advances 0.7 of its pitch a turn.
    // Below a pitch of 0.1 mm (none, or a reversed one) there is no such
    // rotation: the division went to the box's 100,000 rpm, which the
    // calculation then found past the speed of sound. Nothing is proposed
    // then, the rotation stays as it is and the model text says why.
    const bool proposable = std::isfinite(spec.pitch_mm) && spec.pitch_mm >= MIN_PROPOSING_PITCH_MM;
    if (proposable) rpm->setValue(std::max(velocity->value() * 60.0 / (0.7 * p), 100.0));
    model_info->setText(QStringLiteral("対象: ") + QString::fromStdString(spec.label()) + QStringLiteral("\n直径 ") +
                        fixed_text(d, 3) + QStringLiteral(" m / ピッチ ") +
                        (std::isfinite(p) ? fixed_text(p, 3) : QStringLiteral("—")) + QStringLiteral(" m / ") +
                        QString::number(spec.n_blades) +
                        QStringLiteral("枚\n多段ブレードまたは設計済み分布がある場合も、その形状を直接使います。") +
                        (proposable ? QString() : QStringLiteral("\n") + no_rpm_proposal_note()));
}

moriya::MoriyaSettings MoriyaPropellerDialog::settings() const {
    moriya::MoriyaSettings s;
    s.velocity = velocity->value();
    s.rpm = rpm->value();
    s.rho = rho->value();
    s.lift_slope_factor = slope_factor->value();
    s.zero_lift_deg = zero_lift->value();
    s.cd0 = cd0->value();
    s.stations = terms->value();
    return s;
}

void MoriyaPropellerDialog::calculate() {
    if (_runner->busy()) return;
    // A condition a box cannot read is told, not run with the value the box
    // held before the typing; one typed and not entered is taken in.
    if (tell_typed_numbers_refusal(this, *_prompts, typed_numbers_refusal(this))) return;
    const moriya::MoriyaSettings s = settings();
    const geometry::PropellerSpec spec = _target->spec();
    // The solution at the operating point, then the performance curve point
    // by point (about a quarter of a second at 24 terms): on the runner's
    // thread, with its progress and cancel.
    struct Outcome {
        std::optional<moriya::MoriyaResult> result;
        moriya::PerformancePoints points;
        QString text;
    };
    auto outcome = std::make_shared<Outcome>();
    auto work = [outcome, s, spec](const quorvel::Progress& progress) {
        moriya::MoriyaResult r = moriya::analyze(spec, s);
        if (!r.convergence.converged()) throw InvalidValue(r.convergence.message());
        const std::vector<double> rpms = moriya::sweep_rpms(s.rpm);
        const int steps = int(rpms.size()) + 1;
        progress(100 / steps);
        for (size_t k = 0; k < rpms.size(); ++k) {
            const auto point = moriya::performance_curve(spec, s.velocity, {rpms[k]}, s.rho, s.lift_slope_factor,
                                                         s.zero_lift_deg, s.cd0, s.stations);
            if (point.front()) outcome->points.emplace_back(rpms[k], *point.front());
            progress(100 * (int(k) + 2) / steps);
        }
        outcome->text = QString::fromStdString(moriya::summary_text(r));
        outcome->result = std::move(r);
    };
    csv_button->setEnabled(false);
    _calc_button->setEnabled(false);
    _runner->start_work(QStringLiteral("守屋解プロペラ解析"), QStringLiteral("守屋解で計算中..."), std::move(work),
                        [this, outcome, s, spec](std::exception_ptr error) {
                            _calc_button->setEnabled(true);
                            if (error || !outcome->result) return _calculation_failed(error);
                            _show_result(std::move(*outcome->result), s, spec, std::move(outcome->points),
                                         outcome->text);
                        });
}

void MoriyaPropellerDialog::_calculation_failed(std::exception_ptr error) {
    // A failure keeps the previous result on screen whole, made for what the
    // boxes held then: the CSV button, off since the calculation started,
    // stays off until a calculation succeeds.
    try {
        if (error) std::rethrow_exception(error);
    } catch (const CalculationCancelled&) {
        LanguageManager::show_composed(status, QStringLiteral("守屋解の計算をキャンセルしました"));
    } catch (const std::exception& e) {
        _prompts->critical(this, QStringLiteral("守屋解プロペラ解析"),
                           QStringLiteral("計算できませんでした。\n") + QString::fromStdString(error_message(e)));
        LanguageManager::show_composed(status, QStringLiteral("計算エラー"));
    } catch (...) {
        _prompts->critical(this, QStringLiteral("守屋解プロペラ解析"), QStringLiteral("計算できませんでした。\n"));
        LanguageManager::show_composed(status, QStringLiteral("計算エラー"));
    }
}

void MoriyaPropellerDialog::_show_result(moriya::MoriyaResult r, const moriya::MoriyaSettings& s,
                                         const geometry::PropellerSpec& spec, moriya::PerformancePoints points,
                                         const QString& text) {
    _result = std::move(r);
    _result_settings = s;
    _result_spec = spec;
    _performance = std::move(points);
    const moriya::MoriyaResult& m = *_result;
    plot_gamma->set_series({series(QStringLiteral("Γ*"), m.rr, m.circulation_star)});
    plot_cl->set_series({series(QStringLiteral("Cl"), m.rr, m.local_cl)});
    plot_angles->set_series({series(QStringLiteral("流入角 φ"), m.rr, m.inflow_rad * DEG),
                             series(QStringLiteral("誘導角 αi"), m.rr, m.induced_rad * DEG),
                             series(QStringLiteral("取付角 β"), m.rr, m.beta_rad * DEG)});
    plot_load->set_series({series(QStringLiteral("dCT/d(r/R)"), m.rr, m.thrust_density),
                           series(QStringLiteral("dCQ/d(r/R)"), m.rr, m.torque_density)});
    std::vector<double> j, ct, cq10, eta;
    for (const auto& [speed, p] : _performance) {
        j.push_back(p.advance_ratio);
        ct.push_back(p.thrust_coefficient);
        cq10.push_back(10.0 * p.torque_coefficient);
        eta.push_back(p.efficiency);
    }
    plot_curve->set_series({{QStringLiteral("CT"), j, ct, std::nullopt},
                            {QStringLiteral("10×CQ"), j, cq10, std::nullopt},
                            {QStringLiteral("η"), j, eta, std::nullopt}});
    summary->setPlainText(text);
    const bool beyond = m.efficiency > moriya::ideal_efficiency(m.thrust_coefficient, m.advance_ratio);
    // The lifting line takes the air as incompressible: a tip at or past the
    // speed of sound (the 10x5 at the box's 100,000 rpm runs at Mach 3.9)
    // leaves figures that the status line does not pass as a solution.
    if (auto past = geometry::tip_past_sound(spec.radius_mm() * geometry::MM, s.rpm, s.velocity)) {
        LanguageManager::show_composed(status, QString::fromStdString(*past));
        csv_button->setEnabled(true);
        return;
    }
    LanguageManager::show_composed(status, beyond ? QStringLiteral("守屋式(471)を解きました。効率が理想効率を超えています(要注意)")
                                                  : QStringLiteral("守屋式(471)を解き、翼素力を半径方向に積分しました"));
    csv_button->setEnabled(true);
}

void MoriyaPropellerDialog::export_csv() {
    if (!_result) return;
    const QString path = _prompts->ask_save_path(this, QStringLiteral("守屋解の計算結果をCSVで保存"),
                                                 QStringLiteral("moriya_propeller_result.csv"),
                                                 QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty()) return;
    try {
        moriya::write_result_csv(std::filesystem::path(path.toStdString()), _result_spec, _result_settings, *_result,
                                 _performance);
    } catch (const std::exception& e) {
        // The chosen path (the user's folders) is shown as it is.
        _prompts->critical(this, QStringLiteral("CSV保存"),
                           QStringLiteral("保存できませんでした。\n") +
                               LanguageManager::with_user_path(QString::fromStdString(error_message(e)), path));
        return;
    }
    LanguageManager::show_composed(status, QStringLiteral("守屋解の計算結果を保存しました: ") + LanguageManager::user_part(path));
}

}  // namespace halvane
