#include "panel/ui/katz_panel_view.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/error_message.h"
#include "common/language.h"
#include "common/number_text.h"
#include "common/ui/text_room.h"

namespace halvane::panel_ui {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Fixed point in the C locale; NaN as a dash.
std::string fixed(double v, int decimals) { return format_real_shown(v, decimals); }
// The same, right-aligned in 11 characters.
std::string f11(double v, int decimals) { return format_real_field(v, 11, decimals); }

// Smallest and largest value; NaN for none or when one is NaN.
std::pair<double, double> extremes(const std::vector<double>& values) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (values.empty() || std::any_of(values.begin(), values.end(), [](double v) { return std::isnan(v); })) {
        return {nan, nan};
    }
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    return {*lo, *hi};
}
std::pair<double, double> extremes(const Eigen::VectorXd& values) {
    return extremes(std::vector<double>(values.data(), values.data() + values.size()));
}

std::string joined(const std::vector<std::string>& names, const std::string& separator) {
    std::string out;
    for (const std::string& name : names) out += (out.empty() ? "" : separator) + name;
    return out;
}

}  // namespace

// ---------------------------------------------------------------- worker

KatzThread::KatzThread(PartMeshMap parts, aircraft::AircraftSpec airframe, katz::KatzSettings settings,
                       QObject* parent)
    : PanelRunThread(std::move(parts), std::move(airframe), parent), settings_(settings) {}

void KatzThread::run() {
    try {
        emit advanced(3, QStringLiteral("機体表面の四辺形パネルを作っています…"));
        katz::KatzAnalysis analysis = katz::analyze(
            parts_, airframe_, settings_,
            [this](int percent, const std::string& message) { emit advanced(percent, q(message)); },
            [this] { return isInterruptionRequested(); });
        auto model = std::make_shared<const katz::KatzModel>(std::move(analysis.model));
        auto result = std::make_shared<const katz::KatzPanelResult>(std::move(analysis.result));
        emit completed(std::move(model), std::move(result));
    } catch (const std::exception& e) {
        emit failed(QString::fromStdString(error_message(e)));
    } catch (...) {
        emit failed(QStringLiteral("パネル法（Katz）で予期しないエラーが発生しました"));
    }
}

// ---------------------------------------------------------------- tab

KatzPanelPanel::KatzPanelPanel(QWidget* parent)
    : PanelTabBase(parent,
                   {"影響係数行列を作ります。計算量はパネル数の2乗です…", "パネル法（Katz）エラー:",
                    "パネル法（Katz）を完了できませんでした"},
                   4, 2, 12, panel_method::FINEST_LOFT,
                   {QStringLiteral("部品"), QStringLiteral("パネル数"), QStringLiteral("面積 m²"), QStringLiteral("CX"),
                    QStringLiteral("CZ"), QStringLiteral("Cp最小"), QStringLiteral("Cp最大")}) {
    qRegisterMetaType<KatzModelPtr>();
    qRegisterMetaType<KatzResultPtr>();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 6, 5, 5);
    layout->setSpacing(6);
    auto* description = new QLabel(QStringLiteral(
        "Katz & Plotkin PROGRAM No.14（三次元 一定強さ 吹き出し＋二重吹き出しパネル法）です。SUSCAPと同じ機体表面の"
        "四辺形パネル（主翼と尾翼はこのタブの分割数で張り直したもの）を入力に、内部ディリクレ条件 ΣAμ+ΣBσ=0、"
        "後縁Kutta条件、後流パネルを解き、隣接パネルのμ差から表面速度とCpを求めます。"));
    description->setWordWrap(true);
    layout->addWidget(description);

    auto* group = new QGroupBox(QStringLiteral("パネル法（Katz）解析条件"));
    // The preview beside the conditions; under them in a dock.
    auto* group_row = new QBoxLayout(QBoxLayout::LeftToRight, group);
    auto* form_host = new QWidget;
    auto* form = new QFormLayout(form_host);
    form->setContentsMargins(0, 0, 0, 0);
    preview = new KatzModelPreview;
    group_row->addWidget(form_host, 3);
    group_row->addWidget(preview, 4);
    stack_when_narrow(group_row);
    form->addRow(QStringLiteral("迎角:"), alpha);
    form->addRow(QStringLiteral("横滑り角:"), sideslip);
    form->addRow(QStringLiteral("速度:"), speed);
    form->addRow(QStringLiteral("空気密度:"), rho);
    form->addRow(QStringLiteral("後流ステーション数:"), wake_stations);
    add_loft_rows(form);
    layout->addWidget(group);

    for (QCheckBox* box : {include_body, include_tail, include_fin}) box->setChecked(true);
    layout->addLayout(parts_row());

    run_button->setText(QStringLiteral("現在の機体をKatzパネル法で解析"));
    export_button->setText(QStringLiteral("CSV保存"));
    auto* run_row = new QHBoxLayout;
    run_row->addWidget(airframe_label, 1);
    for (QPushButton* button : {run_button, cancel_button, export_button}) run_row->addWidget(button);
    layout->addLayout(run_row);

    layout->addLayout(progress_row());

    result_text->setMaximumHeight(168);
    result_text->setToolTip(
        QStringLiteral("Cl・Cnはソルバー軸（x 下流・y 右翼・z 上）まわりのモーメント係数です"));
    layout->addWidget(result_text);
    layout->addWidget(patch_table);
    plot = new KatzResultPlot;
    layout->addWidget(plot, 1);
    connect_inputs();
}

katz::KatzSettings KatzPanelPanel::settings() const {
    katz::KatzSettings s;
    s.alpha_deg = alpha->value();
    s.sideslip_deg = sideslip->value();
    s.speed = speed->value();
    s.rho = rho->value();
    s.wake_station_count = wake_stations->value();
    s.include_body = include_body->isChecked();
    s.include_tail = include_tail->isChecked();
    s.include_fin = include_fin->isChecked();
    s.include_canopy = include_canopy->isChecked();
    s.loft = loft();
    return s;
}

PanelTabBase::PreviewJob KatzPanelPanel::preview_job() const {
    const katz::KatzSettings s = settings();
    KatzModelPreview* shown_on = preview;
    return [s, shown_on](const PartMeshMap& parts, const aircraft::AircraftSpec& airframe) -> PreviewShow {
        auto model = std::make_shared<const katz::KatzModel>(katz::build_model(
            parts, airframe, s.include_body, s.include_tail, s.include_canopy, s.include_fin, s.wake_station_count));
        const long wake = model->wake ? static_cast<long>(model->wake->size()) : 0;
        const QString note = q("物体パネル " + group_thousands(model->surface.size()) + " / 後流パネル " +
                               group_thousands(wake) + "\u3000(埋もれて除外 " + group_thousands(model->buried) +
                               "／後流ステーション " + std::to_string(std::lround(s.wake_station_count)) + ")");
        auto picture = KatzModelPreview::picture_of(*model);
        return [shown_on, model, note, picture] { shown_on->set_model(model, std::nullopt, note, picture); };
    };
}

QThread* KatzPanelPanel::make_worker(const PartMeshMap& parts, const aircraft::AircraftSpec& airframe) {
    auto* thread = new KatzThread(parts, airframe, settings(), this);
    connect(thread, &KatzThread::advanced, this, &KatzPanelPanel::show_progress);
    connect(thread, &KatzThread::completed, this, &KatzPanelPanel::completed);
    connect(thread, &KatzThread::failed, this, &KatzPanelPanel::show_failure);
    return thread;
}

void KatzPanelPanel::drop_result() {
    model_.reset();
    result_.reset();
    plot->set_result(nullptr);
}

QString KatzPanelPanel::result_summary(const katz::KatzPanelResult& r) {
    const auto [cp_min, cp_max] = extremes(r.cp);
    const auto [mu_min, mu_max] = extremes(r.mu);
    const std::string excluded = r.excluded.empty() ? std::string("なし") : joined(r.excluded, is_english() ? ", " : "、");
    // Each label stands in its own cell, so that an English text keeps its
    // columns (result_rows).
    std::vector<ResultCell> residuals;
    if (!(r.linear.iterative && !r.linear.fell_back)) residuals.push_back({"条件数 ", format_real(r.condition_number, 3, 'e')});
    residuals.push_back({residuals.empty() ? "残差 " : "   残差 ", format_real(r.residual, 3, 'e')});
    residuals.push_back({"   解析除外: ", excluded});
    // A range's two ends: "〜" in Japanese, "to" in English.
    const std::string to = is_english() ? " to " : " 〜 ";
    const std::string text =
        result_line("Katz & Plotkin PROGRAM No.14 / 一定強さ 吹き出し＋二重吹き出し") + "\n" +
        result_rows({{{"物体パネル ", group_thousands(r.surface_panels)},
                      {"  後流パネル ", group_thousands(r.wake_panels)},
                      {"  他部品に埋もれて除外 ", group_thousands(r.buried)},
                      {"  計算時間 ", fixed(r.seconds, 2) + " s"}}}) +
        result_rows({{{"CL 圧力積分 ", f11(r.CL, 6)}, {"   CL 循環(Kutta-Joukowski) ", f11(r.CL_circulation, 6)}},
                     {{"CDi Trefftz ", f11(r.CDi, 7)}, {"   CD 圧力積分 ", f11(r.CD, 6)}},
                     {{"Cm ", f11(r.Cm, 6)}, {"   Cl ", f11(r.Cl, 6)}, {"   Cn ", f11(r.Cn, 6)}, {"   CY ", f11(r.CY, 6)}},
                     {{"揚力 ", f11(r.lift_newton, 2) + " N"},
                      {"   Cp ", fixed(cp_min, 4) + to + fixed(cp_max, 4)},
                      {"   μ ", fixed(mu_min, 4) + to + fixed(mu_max, 4)}}}) +
        result_rows({residuals}) + result_line(r.linear.summary()) + "\n" +
        result_line("注: 胴体・テールパイプのように細長い部品ではCpが荒れるため、揚力は循環値、抗力はTrefftz値が主値です。") +
        (r.wing_wake_breaks ? "\n" + result_line(panel_method::WAKE_BREAKS_AT_ROOT_NOTE) : std::string());
    return q(text);
}

void KatzPanelPanel::completed(KatzModelPtr model, KatzResultPtr result) {
    if (!model || !result) return;
    model_ = model;
    result_ = result;
    // A stale result takes no chord or span from the airframe now on show.
    const bool current = result_is_current();
    show_result_text([result] { return result_summary(*result); });
    populate_patches(*model, *result);
    plot->set_result(result);
    if (current) {
        drop_preview_build();
        preview->set_model(model, result->cp,
                           q("Cp 分布 — 物体パネル " + group_thousands(result->surface_panels) + " / 後流パネル " +
                             group_thousands(result->wake_panels)));
    }
    show_completed(QStringLiteral("パネル法（Katz）の計算が終わりました"));
    if (current && overlay_callback) {
        auto overlay = std::make_shared<const wing::AnalysisOverlay>(make_overlay(*model, *result, *target_airframe()));
        if (overlay->is_valid()) overlay_callback(overlay);
    }
}

void KatzPanelPanel::populate_patches(const katz::KatzModel& model, const katz::KatzPanelResult& r) {
    // Force coefficients of each part on the run's reference: F / (q∞ S_ref).
    const double reference = r.dynamic_pressure * model.s_ref;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    patch_table->setRowCount(static_cast<int>(r.patch_names.size()));
    for (size_t k = 0; k < r.patch_names.size(); ++k) {
        long count = 0;
        double area = 0.0;
        Eigen::Vector3d force = Eigen::Vector3d::Zero();
        std::vector<double> cp;
        for (Eigen::Index i = 0; i < r.patch.size(); ++i) {
            if (r.patch[i] != static_cast<std::int64_t>(k)) continue;
            ++count;
            area += r.area[i];
            force += r.force.row(i).transpose();
            cp.push_back(r.cp[i]);
        }
        std::vector<std::string> cells{r.patch_names[k], "0", "0.000", "-", "-", "-", "-"};
        if (count > 0) {
            const auto [lo, hi] = extremes(cp);
            cells = {r.patch_names[k],
                     group_thousands(count),
                     fixed(area, 3),
                     fixed(reference > 0.0 ? force.x() / reference : nan, 6),
                     fixed(reference > 0.0 ? force.z() / reference : nan, 6),
                     fixed(lo, 4),
                     fixed(hi, 4)};
        }
        for (int c = 0; c < 7; ++c) patch_table->setItem(static_cast<int>(k), c, new QTableWidgetItem(q(cells[c])));
    }
}

wing::AnalysisOverlay KatzPanelPanel::make_overlay(const katz::KatzModel& model, const katz::KatzPanelResult& r,
                                                   const aircraft::AircraftSpec& airframe) {
    wing::AnalysisOverlay overlay;
    overlay.label = "パネル法 (Katz) Cp・循環・後流";
    overlay.method = "panel";
    for (const katz::Points& line : model.wake_lines) {
        if (line.rows() < 2) continue;
        wing::Points3 points(line.rows(), 3);
        for (Eigen::Index j = 0; j < line.rows(); ++j) {
            points.row(j) = wing::aircraft_axes(line.row(j).transpose()).transpose();
        }
        overlay.wake_lines.push_back(std::move(points));
    }
    // The wing's strips of both halves, left tip to right tip.
    std::vector<Eigen::Index> wing;
    for (size_t s = 0; s < r.strip_part.size(); ++s) {
        if (r.strip_part[s] == "wing" && static_cast<Eigen::Index>(s) < r.strip_y.size()) {
            wing.push_back(static_cast<Eigen::Index>(s));
        }
    }
    if (!wing.empty()) {
        const double half = std::max(0.5 * airframe.span_m, 1e-9);
        std::stable_sort(wing.begin(), wing.end(), [&](Eigen::Index a, Eigen::Index b) { return r.strip_y[a] < r.strip_y[b]; });
        const auto n = static_cast<Eigen::Index>(wing.size());
        overlay.eta.resize(n);
        overlay.chord.resize(n);
        Eigen::VectorXd gamma(n);
        for (Eigen::Index i = 0; i < n; ++i) {
            overlay.eta[i] = std::clamp(r.strip_y[wing[i]] / half, -1.0, 1.0);
            overlay.chord[i] = airframe.chord_at(std::abs(overlay.eta[i]));
            // Signed −Γ: positive where the strip lifts upward.
            gamma[i] = -r.circulation[wing[i]];
        }
        overlay.gamma = std::move(gamma);
    }
    overlay.summary = "CL " + fixed(r.CL_circulation, 4) + " / CDi " + fixed(r.CDi, 5);
    overlay.details = {{"物体パネル", group_thousands(r.surface_panels)},
                       {"後流パネル", group_thousands(r.wake_panels)},
                       {"CL (循環)", fixed(r.CL_circulation, 5)},
                       {"CL (圧力積分)", fixed(r.CL, 5)},
                       {"CDi (Trefftz)", fixed(r.CDi, 6)},
                       {"Cm", fixed(r.Cm, 5)}};
    if (auto data = wing::surface_cp_data(model.surface.corners, r.cp)) data->apply_to(overlay);
    return overlay;
}

std::string KatzPanelPanel::panel_csv(const katz::KatzPanelResult& r) {
    std::string text = "x_flow_m,y_span_m,z_up_m,area_m2,Cp,mu,sigma,speed_mps,fx_N,fy_N,fz_N,patch_id\n";
    for (Eigen::Index i = 0; i < r.cp.size(); ++i) {
        const double values[12] = {r.collocation(i, 0), r.collocation(i, 1), r.collocation(i, 2), r.area[i],
                                   r.cp[i],             r.mu[i],             r.sigma[i],          r.speed[i],
                                   r.force(i, 0),       r.force(i, 1),       r.force(i, 2),
                                   static_cast<double>(r.patch[i])};
        for (int c = 0; c < 12; ++c) {
            if (c) text += ',';
            text += format_real(values[c], 18, 'e');
        }
        text += '\n';
    }
    return text;
}

void KatzPanelPanel::export_results() {
    if (!result_) return;
    save_csv(QStringLiteral("パネル法（Katz）の結果をCSV保存"), QStringLiteral("katz_panel_cp.csv"),
             [&] { return panel_csv(*result_); }, QStringLiteral("パネルごとの結果を保存しました: "));
}

}  // namespace halvane::panel_ui
