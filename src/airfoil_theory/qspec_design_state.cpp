#include "airfoil_theory/qspec_design_state.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "airfoil/airfoil_coordinates.h"
#include "airfoil/database.h"
#include "airfoil_theory/theodorsen_naca.h"
#include "airfoil_theory/theory_adapter.h"
#include "common/error_message.h"
#include "common/errors.h"
#include "common/language.h"
#include "common/number_text.h"
#include "common/text.h"

namespace halvane::qspec_design {

namespace {

void check_cancel(const CancelTest& cancel) {
    if (cancel && cancel()) throw CalculationCancelled();
}

// Whether a loop crosses itself. A sharp trailing edge's point repeated at
// the end closes the loop and is left out.
bool crosses(const Contour& c) {
    Eigen::Index n = std::min(c.x.size(), c.y.size());
    if (n > 1 && c.x[n - 1] == c.x[0] && c.y[n - 1] == c.y[0]) --n;
    Eigen::MatrixX2d loop(n, 2);
    loop.col(0) = c.x.head(n).matrix();
    loop.col(1) = c.y.head(n).matrix();
    return theory_adapter::crosses_itself(loop, true);
}

// A designed outline that is no airfoil: a point that is no number, or a
// loop that crosses itself. A run that reshapes a contour crossing itself
// already (one dragged so) is not blamed for the crossing.
void refuse_no_airfoil(const Contour& c, const Contour* start = nullptr) {
    if (!c.x.allFinite() || !c.y.allFinite()) throw Error("設計された輪郭に数でない値があります");
    if (crosses(c) && !(start && crosses(*start))) {
        throw Error("設計された輪郭が自己交差します。目標の速度分布を見直してください");
    }
}

std::string first_line(const std::string& text) {
    const auto lines = split_lines(text);
    return lines.empty() ? std::string() : lines.front();
}

MapAttempt attempt_map(const Contour& coords, const std::string& name, const Engines& engines,
                       const CancelTest& cancel) {
    MapAttempt out;
    try {
        auto section = std::make_shared<const MapSection>(engines.fit_map(coords.x, coords.y, name, cancel));
        const auto& n = section->notes;
        const std::size_t from = n.size() > 2 ? n.size() - 2 : 0;
        for (std::size_t i = from; i < n.size(); ++i)
            out.notes += (i > from ? "\n" : "") + n[i];
        out.section = std::move(section);
    } catch (const CalculationCancelled&) {
        throw;
    } catch (const std::exception& e) {
        out.failed = true;
        out.notes = "完全逆解法は使えません: " + first_line(error_message(e));
    }
    return out;
}

// Thickness and camber with the surfaces split at the leading edge, so that
// a lower surface above y = 0 stays lower.
theodorsen::ShapeTable shape_of(const Samples& x, const Samples& y) {
    Eigen::Index n = x.size();
    if (n > 1 && x[0] == x[n - 1] && y[0] == y[n - 1]) --n;
    const auto s = inverse_design::split_at_leading_edge(x.head(n), y.head(n));
    return theodorsen::thickness_and_camber(s.upper, s.lower);
}

}  // namespace

Engines Engines::standard() {
    Engines e;
    e.panel_solve = [](const Samples& x, const Samples& y, double alpha) {
        return qspec_panel::solve(x, y, alpha);
    };
    e.fit_map = [](const Samples& x, const Samples& y, const std::string& label, const CancelTest& cancel) {
        return inverse_design::from_coordinates(x, y, inverse_design::DEFAULT_HARMONICS,
                                                inverse_design::DEFAULT_PHI_POINTS, label,
                                                inverse_design::SHAPE_TOLERANCE, 200, cancel);
    };
    e.mixed_solve = [](const Samples& x, const Samples& y, double alpha, const Samples& q, const Mask& mask,
                       const CancelTest& cancel) {
        return qspec_mixed::solve(x, y, alpha, q, mask, qspec_mixed::DEFAULT_MODES, qspec_mixed::DEFAULT_LAMBDA, 30,
                                  20.0, cancel);
    };
    e.full_solve = [](const MapSection& s, const Samples& u, const std::string& label, const CancelTest& cancel) {
        return inverse_design::solve(s, u, std::nullopt, inverse_design::DEFAULT_LAMBDA, 200.0, 40,
                                     label, cancel);
    };
    return e;
}

Opening prepare_opening(const Eigen::MatrixX2d& coordinates, const std::string& name,
                        const Engines& engines, const CancelTest& cancel) {
    // Stored points that no coordinate file could hold are refused before any
    // solve, whoever opens the window.
    airfoil_coordinates::check_outline(coordinates, user_part(name));
    const Samples x = coordinates.col(0).array();
    const Samples y = coordinates.col(1).array();
    Opening out;
    out.coords = qspec_panel::resample(x, y, RESAMPLE_POINTS);
    out.rebuild = compute_rebuild(out.coords, START_ALPHA, name, true, engines, cancel);
    return out;
}

RebuildResult compute_rebuild(const Contour& coords, double alpha, const std::string& name,
                              bool attempt, const Engines& engines, const CancelTest& cancel) {
    check_cancel(cancel);
    RebuildResult out;
    out.flow = std::make_shared<const PanelFlow>(engines.panel_solve(coords.x, coords.y, alpha));
    check_cancel(cancel);
    if (attempt) {
        out.map = attempt_map(coords, name, engines, cancel);
        check_cancel(cancel);
    }
    return out;
}

RunResult compute_run(const RunInput& in, const Engines& engines, const CancelTest& cancel) {
    check_cancel(cancel);
    // Neither inverse can meet a speed that is no number: both would run on
    // it and report a NaN residual, or a narrow edit.
    if (!in.qspec.isFinite().all()) throw Error("目標の速度分布に数値でない値があります");
    RunResult out;
    if (in.method == METHOD_THEODORSEN) {
        if (!in.section) throw Error("この翼型は Theodorsen 写像で扱えません");
        const Samples target = inverse_design::target_from_speed(*in.section, in.qspec, in.alpha);
        auto solved = engines.full_solve(*in.section, target, in.name, cancel);
        check_cancel(cancel);
        // Every point of the file contour: the resampling drops a last point
        // that repeats the first (a closed trailing edge) itself, and with an
        // open one the last point is the lower end of the gap, without which
        // the lower surface would be drawn up to the upper end.
        const Contour dat = solved.section.dat_coordinates();
        out.coords = qspec_panel::resample(dat.x, dat.y, RESAMPLE_POINTS);
        // A target the map cannot meet can leave a section whose outline
        // loops over itself.
        refuse_no_airfoil(out.coords);
        out.flow = std::make_shared<const PanelFlow>(
            engines.panel_solve(out.coords.x, out.coords.y, in.alpha));
        out.section = std::make_shared<const MapSection>(std::move(solved.section));
        out.report = solved.report;
        return out;
    }
    const Samples delta = in.qspec - in.q_now;
    const double big = delta.abs().maxCoeff();
    Mask mask(static_cast<std::size_t>(delta.size()), false);
    bool any = false;
    for (Eigen::Index i = 0; i < delta.size(); ++i) {
        const bool usable = static_cast<std::size_t>(i) < in.usable.size() && in.usable[i];
        mask[i] = std::abs(delta[i]) > 0.5 * big && usable;
        any = any || mask[i];
    }
    if (!any) throw Error("書き換えた範囲が狭すぎます");
    auto mixed = engines.mixed_solve(in.coords.x, in.coords.y, in.alpha, in.qspec, mask, cancel);
    check_cancel(cancel);
    out.coords = Contour{std::move(mixed.x), std::move(mixed.y)};
    // The stretch moves along its normals by up to MAX_SHIFT chords unpenalised,
    // more than a thin section's thickness: a speed lowered far enough pushes
    // one surface through the other.
    refuse_no_airfoil(out.coords, &in.coords);
    out.report = mixed.report;
    RebuildResult rebuilt = compute_rebuild(out.coords, in.alpha, in.name, true, engines, cancel);
    out.flow = std::move(rebuilt.flow);
    out.map = std::move(rebuilt.map);
    return out;
}

double bump_width(int s) { return s / 100.0 * 1.2; }
double bump_width_x(int s) { return std::max(0.02, s / 60.0 * 0.22); }
double bump_points(int s, std::size_t rows) {
    return std::max(3.0, s / 60.0 * static_cast<double>(rows) * 0.12);
}

QspecDesignState::QspecDesignState(std::string name, Opening opening, std::string db_path,
                                   Engines engines)
    : name_(std::move(name)), db_path_(std::move(db_path)), engines_(std::move(engines)) {
    coords_ = opening.coords;
    origin_coords_ = Contour{Samples(opening.coords.x), Samples(opening.coords.y)};
    apply_rebuild(opening.rebuild, true);
    origin_section_ = section_;
    origin_flow_ = flow_;
    qspec_ = q_now_;
    origin_speed_ = q_now_;
}

QspecDesignState::QspecDesignState(std::string name, const Eigen::MatrixX2d& coordinates,
                                   std::string db_path, Engines engines)
    : QspecDesignState(name, prepare_opening(coordinates, name, engines), std::move(db_path),
                       engines) {}

bool QspecDesignState::full_source() const {
    return method_ == METHOD_THEODORSEN && section_ != nullptr;
}

bool QspecDesignState::exec_enabled() const {
    return method_ == METHOD_PANEL || section_ != nullptr;
}

bool QspecDesignState::filter_available() const { return full_source(); }

void QspecDesignState::set_mode(const std::string& mode) { mode_ = mode; }

void QspecDesignState::set_method(const std::string& method) {
    Speeds s = speeds_for(coords_, flow_, section_, method);
    method_ = method;
    report_.reset();
    commit_speeds(std::move(s), true);
}

void QspecDesignState::set_alpha(double alpha_deg) {
    const double old = alpha_;
    alpha_ = alpha_deg;
    try {
        commit_speeds(speeds_for(coords_, flow_, section_, method_), true);
    } catch (...) {
        alpha_ = old;
        throw;
    }
}

void QspecDesignState::push_undo() {
    Snapshot s;
    s.coords = coords_;
    s.section = section_;
    s.flow = flow_;
    if (qspec_.size() > 0) s.qspec = qspec_;
    s.map_failed = map_failed_;
    s.notes = notes_;
    history_.push_back(std::move(s));
    while (history_.size() > HISTORY_LIMIT) history_.pop_front();
}

bool QspecDesignState::undo() {
    if (history_.empty()) return false;
    const Snapshot& s = history_.back();
    Speeds speeds = speeds_for(s.coords, s.flow, s.section, method_);
    coords_ = s.coords;
    section_ = s.section;
    flow_ = s.flow;
    qspec_ = s.qspec ? *s.qspec : Samples();
    map_failed_ = s.map_failed;
    notes_ = s.notes;
    history_.pop_back();
    report_.reset();
    commit_speeds(std::move(speeds), false);
    return true;
}

void QspecDesignState::qset() {
    push_undo();
    qspec_ = q_now_;
    report_.reset();
}

void QspecDesignState::smooth() {
    push_undo();
    qspec_ = full_source() ? inverse_design::smooth_speed(qspec_, section_->phi(), std::nullopt, 8)
                           : qspec_mixed::smooth_speed(qspec_, std::nullopt, 8);
}

bool QspecDesignState::filter(int n_keep) {
    if (!filter_available()) return false;
    Samples filtered = inverse_design::filter_speed(qspec_, n_keep);
    push_undo();
    qspec_ = std::move(filtered);
    return true;
}

void QspecDesignState::drag_target(const Samples& base, Eigen::Index i, double q, int slider) {
    const double delta = q - base[i];
    if (full_source()) {
        const Samples& phi = section_->phi();
        qspec_ = inverse_design::drag_speed(base, phi, phi[i], delta, bump_width(slider));
        return;
    }
    const Samples moved = qspec_mixed::drag_speed(base, q_x_, q_x_[i], delta, bump_width_x(slider));
    const bool upper = upper_mask_[i];
    Samples out = base;
    for (Eigen::Index k = 0; k < out.size(); ++k)
        if (upper_mask_[k] == upper) out[k] = moved[k];
    qspec_ = std::move(out);
}

void QspecDesignState::drag_contour(const Contour& base, Eigen::Index i, double dx, double dy,
                                    int slider) {
    const double w = bump_points(slider, static_cast<std::size_t>(base.x.size()));
    coords_ = inverse_design::nudge_coordinates(base.x, base.y, static_cast<double>(i), dx, dy, w);
}

QspecDesignState::Speeds QspecDesignState::speeds_for(const Contour& coords, const FlowPtr& flow_in,
                                                      const SectionPtr& section,
                                                      const std::string& method) const {
    Speeds s;
    s.flow = flow_in;
    if (!s.flow || s.flow->alpha_deg != alpha_)
        s.flow = std::make_shared<const PanelFlow>(engines_.panel_solve(coords.x, coords.y, alpha_));
    if (method == METHOD_THEODORSEN && section) {
        s.q_x = section->coordinates().x;
        s.q_now = section->speed(alpha_);
        const double te = section->phi_te();
        s.upper_mask.resize(static_cast<std::size_t>(s.q_now.size()));
        for (Eigen::Index i = 0; i < s.q_now.size(); ++i) s.upper_mask[i] = section->phi()[i] < te;
        s.usable.assign(static_cast<std::size_t>(s.q_now.size()), true);
    } else {
        s.q_x = s.flow->mid_x;
        s.q_now = s.flow->q;
        Eigen::Index i_le = 0;
        s.q_x.minCoeff(&i_le);
        s.upper_mask.resize(static_cast<std::size_t>(s.q_now.size()));
        for (Eigen::Index i = 0; i < s.q_now.size(); ++i) s.upper_mask[i] = i < i_le;
        s.usable = s.flow->reliable();
    }
    if (method == METHOD_THEODORSEN && origin_section_) {
        s.origin_speed = origin_section_->speed(alpha_);
    } else if (origin_flow_ && method == METHOD_PANEL) {
        s.origin_speed = engines_.panel_solve(origin_coords_.x, origin_coords_.y, alpha_).q;
    }
    return s;
}

void QspecDesignState::commit_speeds(Speeds s, bool reset) {
    flow_ = std::move(s.flow);
    q_x_ = std::move(s.q_x);
    q_now_ = std::move(s.q_now);
    upper_mask_ = std::move(s.upper_mask);
    usable_ = std::move(s.usable);
    if (reset || qspec_.size() != q_now_.size()) qspec_ = q_now_;
    if (s.origin_speed) origin_speed_ = std::move(*s.origin_speed);
}

bool QspecDesignState::map_attempt_due(bool force) const { return !map_failed_ || force; }

QspecDesignState::MapState QspecDesignState::map_state(SectionPtr section,
                                                      const std::optional<MapAttempt>& attempt) const {
    MapState m{std::move(section), map_failed_, notes_, method_, false};
    if (attempt) {
        m.section = attempt->section;
        m.failed = attempt->failed;
        m.notes = attempt->notes;
    }
    m.fell_back = m.failed && m.method == METHOD_THEODORSEN;
    if (m.fell_back) m.method = METHOD_PANEL;
    return m;
}

void QspecDesignState::commit_map(MapState m) {
    section_ = std::move(m.section);
    map_failed_ = m.failed;
    notes_ = std::move(m.notes);
    method_ = std::move(m.method);
    if (m.fell_back) report_.reset();
}

bool QspecDesignState::apply_rebuild(const RebuildResult& result, bool first) {
    // A skipped attempt keeps no section: the one held may belong to another contour.
    MapState m = map_state(nullptr, result.map);
    Speeds s = speeds_for(coords_, result.flow, m.section, m.method);
    const bool fell_back = m.fell_back;
    commit_map(std::move(m));
    commit_speeds(std::move(s), !first || fell_back);
    if (first) qspec_ = q_now_;
    return fell_back;
}

bool QspecDesignState::rebuild(bool force) {
    return apply_rebuild(compute_rebuild(coords_, alpha_, name_, map_attempt_due(force), engines_));
}

std::optional<RunInput> QspecDesignState::run_input() const {
    if (qspec_.size() != q_now_.size() || (qspec_ - q_now_).abs().maxCoeff() < 1e-9)
        return std::nullopt;
    RunInput in;
    in.method = method_;
    in.name = name_;
    in.alpha = alpha_;
    in.coords = coords_;
    in.section = section_;
    in.qspec = qspec_;
    in.q_now = q_now_;
    in.usable = usable_;
    return in;
}

bool QspecDesignState::apply_run(RunResult r) {
    MapState m = map_state(r.section, r.map);
    Speeds s = speeds_for(r.coords, r.flow, m.section, m.method);
    const bool fell_back = m.fell_back;
    coords_ = std::move(r.coords);
    commit_map(std::move(m));
    report_ = r.report;
    commit_speeds(std::move(s), true);
    return fell_back;
}

bool QspecDesignState::execute() {
    auto in = run_input();
    if (!in) return false;
    push_undo();
    apply_run(compute_run(*in, engines_));
    return true;
}

std::string QspecDesignState::report_text() const {
    const auto now = shape_of(coords_.x, coords_.y);
    const auto base = shape_of(origin_coords_.x, origin_coords_.y);
    std::vector<std::string> lines;
    lines.push_back(cformat("厚み    %.4f @ x/c %.3f", now.at("t_c"), now.at("x_t_c")));
    lines.push_back(cformat("キャンバ %+.4f @ x/c %.3f", now.at("camber_c"), now.at("x_camber_c")));
    lines.push_back(cformat("C_L     %+.4f  (α=%.2f°)", flow_->cl(), alpha_));
    lines.push_back(cformat("C_M     %+.4f  (c/4 まわり)", flow_->cm()));
    if (section_) lines.push_back(cformat("α_0L    %+.3f °", -section_->geometry().at("beta_deg")));
    lines.emplace_back();
    lines.push_back(cformat("元: 厚み %.4f / キャンバ %+.4f / C_L %+.4f", base.at("t_c"),
                            base.at("camber_c"), origin_flow_->cl()));
    if (report_) {
        std::visit(
            [&](const auto& r) {
                lines.emplace_back();
                lines.push_back(cformat("%s: %s %d 回 %.2f 秒",
                                        method_ == METHOD_PANEL ? "混合逆解法" : "完全逆解法",
                                        r.converged() ? "収束" : "打ち切り", r.iterations, r.seconds));
                if (!r.converged()) lines.push_back(r.convergence.message());
                lines.push_back(cformat("指定の実現率 %.0f %%", 100.0 * std::min(r.ratio(), 9.99)));
                lines.push_back(cformat("残差 rms %.2e / 最大 %.2e", r.rms_miss, r.max_miss));
                if constexpr (std::is_same_v<std::decay_t<decltype(r)>, qspec_mixed::MixedReport>)
                    lines.push_back(cformat("輪郭を動かした量 最大 %.4f 翼弦 / 節点 %d 個",
                                            r.max_shift, r.nodes));
            },
            *report_);
    }
    if (!notes_.empty()) {
        lines.emplace_back();
        lines.push_back(notes_);
    }
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
    return text;
}

std::string QspecDesignState::output_name() const {
    return cformat("%s (逆設計 α=%.1f°)", name_.c_str(), alpha_);
}

Contour QspecDesignState::output_coords() const {
    Contour c = coords_;
    const Eigen::Index n = c.x.size();
    if (n > 0 && (std::abs(c.x[0] - c.x[n - 1]) > 1e-12 || std::abs(c.y[0] - c.y[n - 1]) > 1e-12)) {
        c.x.conservativeResize(n + 1);
        c.y.conservativeResize(n + 1);
        c.x[n] = c.x[0];
        c.y[n] = c.y[0];
    }
    return c;
}

std::string QspecDesignState::default_dat_name() const {
    return inverse_design::safe_stem(name_) + "_inv.dat";
}

void QspecDesignState::save_dat(const std::string& path) const {
    const Contour c = output_coords();
    inverse_design::write_dat(path, output_name(), c.x, c.y);
}

long long QspecDesignState::save_db(const std::string& entered) const {
    if (db_path_.empty()) throw Error("データベースがありません。");
    const Contour c = output_coords();
    Eigen::MatrixX2d points(c.x.size(), 2);
    points.col(0) = c.x.matrix();
    points.col(1) = c.y.matrix();
    return database::save_airfoil(db_path_, strip(entered), inverse_design::safe_stem(entered) + ".dat",
                                  points, DESIGN_SOURCE, "Selig");
}

}  // namespace halvane::qspec_design
