#include "panel/ui/panel_method_view.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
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

#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "common/error_message.h"
#include "common/ui/language_manager.h"
#include "common/number_text.h"
#include "common/ui/qt_tr.h"
#include "common/ui/text_room.h"
#include "wing/ui/span_loading_method_kit.h"

namespace halvane::panel_ui {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Fixed point in the C locale; NaN as a dash.
std::string fixed(double v, int decimals) { return format_real_shown(v, decimals); }
// The same, right-aligned in 11 characters.
std::string fmt11(int decimals, double v) { return format_real_field(v, 11, decimals); }

long wake_panel_count(const suscap::Model& model) {
    long n = 0;
    for (const suscap::Wake& w : model.wakes) n += (w.lines.n_lines() - 1) * (w.lines.n_nodes() - 1);
    return n;
}

}  // namespace

// ---------------------------------------------------------------- worker

PanelMethodThread::PanelMethodThread(PartMeshMap parts, aircraft::AircraftSpec airframe,
                                     panel_method::PanelAnalysisSettings settings, QObject* parent)
    : PanelRunThread(std::move(parts), std::move(airframe), parent), settings_(std::move(settings)) {}

void PanelMethodThread::run() {
    try {
        emit advanced(8, QStringLiteral("機体表面の四辺形パネルを作っています…"));
        if (isInterruptionRequested()) throw Cancelled(STOPPED);
        emit advanced(22, QStringLiteral("後縁Kutta条件と後流渦面を生成しています…"));
        emit advanced(30, QStringLiteral("影響係数行列と連立方程式を計算しています…"));
        auto output = std::make_shared<const panel_method::PanelAnalysisResult>(
            panel_method::analyze(parts_, airframe_, settings_, [this] { return isInterruptionRequested(); }));
        if (isInterruptionRequested()) throw Cancelled(STOPPED);
        emit advanced(96, QStringLiteral("圧力係数・循環揚力・Trefftz誘導抗力を集計しています…"));
        emit completed(output);
    } catch (const std::exception& e) {
        emit failed(QString::fromStdString(error_message(e)));
    } catch (...) {
        emit failed(QStringLiteral("パネル法解析で予期しないエラーが発生しました"));
    }
}

// ---------------------------------------------------------------- tab

PanelMethodPanel::PanelMethodPanel(QWidget* parent)
    : PanelTabBase(parent,
                   {"SUSCAP影響係数行列を構築します。計算量はパネル数の2乗です…", "パネル法解析エラー:",
                    "パネル法解析を完了できませんでした"},
                   8, 4, 16, panel_method::FINEST_LOFT,
                   {QStringLiteral("部品"), QStringLiteral("パネル数"), QStringLiteral("CX"), QStringLiteral("CZ"),
                    QStringLiteral("CL圧力"), QStringLiteral("Cm"), QStringLiteral("Cp最小")}) {
    qRegisterMetaType<OutputPtr>();
    preview = new PanelModelPreview;
    mach = wing::double_box(0.035, 0.0, 0.85, QString(), 3, 0.01);
    wake_iterations = wing::integer_box(0, 0, 3, 1);
    velocity_method = new QComboBox;
    velocity_method->addItem(QStringLiteral("表面ポテンシャル勾配（推奨）"), QStringLiteral("gradient"));
    velocity_method->addItem(QStringLiteral("速度影響係数（論文 式10～13）"), QStringLiteral("influence"));
    include_body->setToolTip(QStringLiteral("翼根と胴体の表示メッシュが重なるため干渉解析は試験機能です"));
    include_fin->setToolTip(QStringLiteral("横滑り解析用。翼胴交差部のCp特異値が増える場合があります"));
    run_button->setText(QStringLiteral("現在の機体をパネル法解析"));
    progress_bar->setValue(0);
    result_text->setMaximumHeight(172);
    plot = new CpDistributionPlot;
    export_button->setText(QStringLiteral("Cp・パネル結果CSV保存…"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 6, 5, 5);
    layout->setSpacing(6);
    auto* description = new QLabel(
        QStringLiteral("SUSCAP（NAL SP-3）四辺形一定要素パネル法です。\n"
                       "機体表面の四辺形パネル（主翼と尾翼はこのタブの分割数で後縁を閉じて張り直し、他の部品に埋もれた"
                       "パネルは除く）を入力し、Morino型ポテンシャル法、Kutta条件、後流渦面、Prandtl–Glauert補正を計算します。"));
    description->setWordWrap(true);
    layout->addWidget(description);
    auto* group = new QGroupBox(QStringLiteral("パネル法解析条件"));
    // The preview beside the conditions; under them in a dock.
    auto* group_row = new QBoxLayout(QBoxLayout::LeftToRight, group);
    auto* form_host = new QWidget;
    auto* form = new QFormLayout(form_host);
    form->setContentsMargins(0, 0, 0, 0);
    form->addRow(QStringLiteral("迎角:"), alpha);
    form->addRow(QStringLiteral("横滑り角:"), sideslip);
    form->addRow(QStringLiteral("速度:"), speed);
    form->addRow(QStringLiteral("空気密度:"), rho);
    form->addRow(QStringLiteral("Mach数:"), mach);
    form->addRow(QStringLiteral("後流更新回数:"), wake_iterations);
    form->addRow(QStringLiteral("後流ステーション数:"), wake_stations);
    add_loft_rows(form);
    form->addRow(QStringLiteral("表面速度:"), velocity_method);
    group_row->addWidget(form_host, 3);
    group_row->addWidget(preview, 4);
    stack_when_narrow(group_row);
    layout->addWidget(group);
    layout->addLayout(parts_row());
    auto* run_row = new QHBoxLayout;
    run_row->addWidget(airframe_label, 1);
    run_row->addWidget(run_button);
    run_row->addWidget(cancel_button);
    layout->addLayout(run_row);
    layout->addLayout(progress_row());
    layout->addWidget(result_text);
    layout->addWidget(patch_table);
    layout->addWidget(plot, 1);
    auto* export_row = new QHBoxLayout;
    export_row->addStretch();
    export_row->addWidget(export_button);
    layout->addLayout(export_row);
    connect_inputs();
}

panel_method::PanelAnalysisSettings PanelMethodPanel::settings() const {
    panel_method::PanelAnalysisSettings s;
    s.alpha_deg = alpha->value();
    s.sideslip_deg = sideslip->value();
    s.speed = speed->value();
    s.rho = rho->value();
    s.mach = mach->value();
    s.wake_iterations = wake_iterations->value();
    s.wake_station_count = wake_stations->value();
    s.velocity_method = velocity_method->currentData().toString().toStdString();
    s.parts.include_body = include_body->isChecked();
    s.parts.include_tail = include_tail->isChecked();
    s.parts.include_fin = include_fin->isChecked();
    s.parts.include_canopy = include_canopy->isChecked();
    s.loft = loft();
    return s;
}

PanelTabBase::PreviewJob PanelMethodPanel::preview_job() const {
    const panel_method::PanelAnalysisSettings s = settings();
    PanelModelPreview* shown_on = preview;
    return [s, shown_on](const PartMeshMap& parts, const aircraft::AircraftSpec& airframe) -> PreviewShow {
        auto built = panel_method::build_model(parts, airframe, s.parts, s.wake_station_count);
        auto model = std::make_shared<const suscap::Model>(std::move(built.model));
        const QString note = q("物体パネル " + group_thousands(model->n_panels()) + " / 後流パネル " +
                               group_thousands(wake_panel_count(*model)) + "\u3000(後流ステーション " +
                               std::to_string(s.wake_station_count) + ")");
        auto picture = PanelModelPreview::picture_of(*model);
        return [shown_on, model, note, picture] { shown_on->set_model(model, std::nullopt, note, picture); };
    };
}

QThread* PanelMethodPanel::make_worker(const PartMeshMap& parts, const aircraft::AircraftSpec& airframe) {
    auto* thread = new PanelMethodThread(parts, airframe, settings(), this);
    connect(thread, &PanelMethodThread::advanced, this, &PanelMethodPanel::show_progress);
    connect(thread, &PanelMethodThread::completed, this, &PanelMethodPanel::completed);
    connect(thread, &PanelMethodThread::failed, this, &PanelMethodPanel::show_failure);
    return thread;
}

void PanelMethodPanel::drop_result() {
    last_output_.reset();
    plot->set_output(nullptr);
}

QString PanelMethodPanel::result_summary(const panel_method::PanelAnalysisResult& o) {
    std::string excluded;
    for (const std::string& name : o.excluded_parts) excluded += (excluded.empty() ? "" : ", ") + name;
    if (excluded.empty()) excluded = "なし";
    // Each label stands in its own cell, so that an English text keeps its
    // columns (result_rows).
    const std::string heading =
        result_line("SUSCAP / Morino型 四辺形一定要素パネル法") + "\n" +
        result_rows({{{"物体パネル ", group_thousands(o.source_panels)},
                      {"  後流パネル ", group_thousands(o.wake_panels)},
                      {"  他部品に埋もれて除外 ", group_thousands(o.buried_panels)},
                      {"  計算時間 ", fixed(o.result.seconds, 2) + " s"}}});
    const ResultCell residual{"境界条件残差 ", format_real(o.result.bc_residual, 3, 'e')};
    std::string last = result_rows({{{"解析除外: ", excluded}}});
    last.pop_back();
    // A wake relaxation that did not converge shows its state in place of
    // every coefficient of its last pass; how that pass's system was solved
    // stays.
    if (const auto state = unsettled_wake_state(o)) {
        return q(heading + result_line(*state) + "\n" + result_rows({{residual}}) + result_line(o.result.linear.summary()) +
                 "\n" + last);
    }
    const double ratio = std::abs(o.circulation_lift) > 1e-12 ? o.pressure_lift / o.circulation_lift : std::nan("");
    const Eigen::VectorXd& cp = o.result.cp;
    const bool any_nan = cp.size() == 0 || cp.hasNaN();
    const double cp_min = any_nan ? std::nan("") : cp.minCoeff();
    const double cp_max = any_nan ? std::nan("") : cp.maxCoeff();
    const std::string text =
        heading +
        result_rows({{{"CL 循環（主値） ", fmt11(6, o.circulation_lift)}, {"   CL 圧力積分 ", fmt11(6, o.pressure_lift)}},
                     {{"圧力CL/循環CL   ", fmt11(5, ratio)}, {"   CDi Trefftz ", fmt11(7, o.induced_drag)}},
                     {{"揚力 ", fmt11(2, o.lift_newton) + " N"}, {"   誘導抗力 ", fmt11(3, o.induced_drag_newton) + " N"}},
                     {{"Cm ", fmt11(6, o.result.cm[1])}, {"  CY ", fmt11(6, o.result.CY)}, {"  " + residual.label, residual.figure}}}) +
        result_line(o.result.linear.summary()) + "\n" +
        result_rows({{{"Cp min/max ", fixed(cp_min, 4) + " / " + fixed(cp_max, 4)}, {"   解析除外: ", excluded}}}) +
        result_line("注: 揚力 N は後流循環の値です。") +
        (o.wing_wake_breaks ? "\n" + result_line(panel_method::WAKE_BREAKS_AT_ROOT_NOTE) : std::string());
    return q(text);
}

void PanelMethodPanel::completed(OutputPtr output) {
    if (!output) return;
    last_output_ = output;
    const bool current = result_is_current();
    show_result_text([output] { return result_summary(*output); });
    populate_patches(*output);
    plot->set_output(output);
    if (current) show_result_on_preview(output);
    show_completed(QStringLiteral("パネル法解析完了"));
    // A wake that did not settle: its state, and no CSV of the pass.
    if (const auto state = unsettled_wake_state(*output)) {
        export_button->setEnabled(false);
        LanguageManager::show_state(progress_bar, QStringLiteral("未収束"));
        progress_label->setText(q(*state));
    }
    if (current) publish_overlay(*output);
}

void PanelMethodPanel::populate_patches(const panel_method::PanelAnalysisResult& o) {
    // The run's own angle of attack, not the box's value now.
    const double a = o.alpha_deg * suscap::DEG;
    const suscap::PanelSet& s = o.model.surface;
    const auto& names = s.patch_names();
    // After a wake relaxation that did not converge, each part's figures are
    // one cell of its state.
    const std::optional<std::string> state = unsettled_wake_state(o);
    patch_table->clearSpans();
    patch_table->setRowCount(0);
    patch_table->setRowCount(static_cast<int>(names.size()));
    for (size_t k = 0; k < names.size(); ++k) {
        long count = 0;
        double cp_min = std::numeric_limits<double>::infinity();
        for (Eigen::Index i = 0; i < s.n(); ++i) {
            if (s.patch()[i] != static_cast<std::int64_t>(k)) continue;
            ++count;
            if (i < o.result.cp.size()) cp_min = std::isnan(o.result.cp[i]) || std::isnan(cp_min) ? std::nan("")
                                                                                                   : std::min(cp_min, o.result.cp[i]);
        }
        const int row = static_cast<int>(k);
        if (state) {
            patch_table->setItem(row, 0, new QTableWidgetItem(q(names[k])));
            patch_table->setItem(row, 1, new QTableWidgetItem(q(group_thousands(count))));
            patch_table->setItem(row, 2, new QTableWidgetItem(q(*state)));
            patch_table->setSpan(row, 2, 1, patch_table->columnCount() - 2);
            continue;
        }
        suscap::PatchForces f;
        if (auto it = o.result.patch_forces.find(names[k]); it != o.result.patch_forces.end()) f = it->second;
        const double cl = -f.cf[0] * std::sin(a) + f.cf[2] * std::cos(a);
        const std::string cells[7] = {names[k],         group_thousands(count), fixed(f.cf[0], 6),
                                      fixed(f.cf[2], 6), fixed(cl, 6),   fixed(f.cm[1], 6),
                                      count ? fixed(cp_min, 4) : std::string(NO_NUMBER_TEXT)};
        for (int c = 0; c < 7; ++c) patch_table->setItem(row, c, new QTableWidgetItem(q(cells[c])));
    }
}

void PanelMethodPanel::show_result_on_preview(const OutputPtr& output) {
    drop_preview_build();
    // A wake that did not settle: the body without its relaxed wake, no Cp
    // colour, and the state.
    if (const auto state = unsettled_wake_state(*output)) {
        auto body = std::make_shared<suscap::Model>(output->model);
        body->wakes.clear();
        preview->set_model(std::move(body), std::nullopt, q(*state));
        return;
    }
    ModelPtr model(output, &output->model);
    const QString note = q("Cp 分布 — 物体パネル " + group_thousands(output->model.n_panels()) + " / 後流パネル " +
                           group_thousands(wake_panel_count(output->model)));
    preview->set_model(std::move(model), output->result.cp, note);
}

wing::AnalysisOverlay PanelMethodPanel::make_overlay(const panel_method::PanelAnalysisResult& o) {
    wing::AnalysisOverlay overlay;
    overlay.label = "パネル法 (SUSCAP) Cp・後流";
    overlay.method = "panel";
    overlay.details = {{"物体パネル", group_thousands(o.source_panels)},
                       {"後流パネル", group_thousands(o.wake_panels)}};
    // A wake that did not settle: its state, and neither the figures nor the
    // Cp nor the wake shape of its last pass.
    if (const auto state = unsettled_wake_state(o)) {
        overlay.summary = *state;
        return overlay;
    }
    for (const suscap::Wake& w : o.model.wakes) {
        for (Eigen::Index i = 0; i < w.lines.n_lines(); ++i) {
            wing::Points3 line(w.lines.n_nodes(), 3);
            for (Eigen::Index j = 0; j < w.lines.n_nodes(); ++j) {
                line.row(j) = wing::aircraft_axes(w.lines.node(i, j)).transpose();
            }
            overlay.wake_lines.push_back(std::move(line));
        }
    }
    overlay.summary = "CL " + fixed(o.circulation_lift, 4) + " / CDi " + fixed(o.induced_drag, 5);
    overlay.details.push_back({"CL (循環)", fixed(o.circulation_lift, 5)});
    overlay.details.push_back({"CDi (Trefftz)", fixed(o.induced_drag, 6)});
    if (auto data = wing::surface_cp_data(o.model.surface.corners(), o.result.cp)) data->apply_to(overlay);
    return overlay;
}

void PanelMethodPanel::publish_overlay(const panel_method::PanelAnalysisResult& output) {
    if (!overlay_callback) return;
    overlay_callback(std::make_shared<const wing::AnalysisOverlay>(make_overlay(output)));
}

std::string PanelMethodPanel::panel_csv(const panel_method::PanelAnalysisResult& o) {
    const suscap::PanelSet& s = o.model.surface;
    std::string text = "x_flow_m,y_span_m,z_up_m,nx,ny,nz,area_m2,Cp,patch_id\n";
    auto e18 = [](double v) { return format_real(v, 18, 'e'); };
    for (Eigen::Index i = 0; i < s.n(); ++i) {
        const double values[9] = {s.centroid()(i, 0), s.centroid()(i, 1), s.centroid()(i, 2),
                                  s.normal()(i, 0),   s.normal()(i, 1),   s.normal()(i, 2),
                                  s.area()[i],        i < o.result.cp.size() ? o.result.cp[i] : std::nan(""),
                                  static_cast<double>(s.patch()[i])};
        for (int c = 0; c < 9; ++c) {
            if (c) text += ',';
            text += e18(values[c]);
        }
        text += '\n';
    }
    return text;
}

void PanelMethodPanel::export_results() {
    // No file of the Cp of a pass whose wake did not settle.
    if (!last_output_ || unsettled_wake_state(*last_output_)) return;
    save_csv(QStringLiteral("パネル法Cp結果をCSV保存"), QStringLiteral("panel_method_cp.csv"),
             [&] { return panel_csv(*last_output_); }, QStringLiteral("Cp・パネル結果を保存しました: "));
}

}  // namespace halvane::panel_ui
