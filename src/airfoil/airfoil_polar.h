// The analysis runs stored in the airfoil catalogue, prepared for propeller
// design and the span-loading methods: the completed runs of an airfoil, one
// polar curve per Reynolds number, the polar sets that interpolate drag and
// angle of attack over Reynolds number and lift coefficient (for one airfoil,
// or blended along a blade), and fitted section coefficients.
//
// Runs, curves and fits are read or computed at most once per airfoil and
// kept in three process-wide caches until clear_cache() (or
// airfoil_source::clear_airfoil_caches) removes them: runs stored meanwhile
// are seen after that. The caches are shared by the GUI thread and worker
// threads; one lock guards each single access and is never held during a
// database read or a fit, so two threads that miss the same entry both read
// it and the later store wins.
//
// Texts returned as data (summaries, descriptions, fit sources) are Japanese
// and not translated.
#pragma once

#include <Eigen/Core>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace halvane::airfoil_polar {

// The catalogue file exists (airfoil_source::available).
bool available();

// One completed run with at least one converged point.
struct RunRow {
    int64_t id = 0;
    // 0 when not stored (NULL); NaN when the store holds text or a blob there.
    double reynolds = 0.0;
    double mach = 0.0;
    double ncrit = 0.0;
    // None when the store holds no whole number there (text, a fraction, an
    // infinity): such a run ranks below every run with a count.
    std::optional<int64_t> converged_count = 0;
    std::optional<std::string> solver;  // absent when the solver row is missing
};

// The airfoil's completed runs with converged points, by ascending Reynolds
// number. Empty, without opening the catalogue, for id 0 or without a
// catalogue (not cached then). Database errors reach the caller.
std::shared_ptr<const std::vector<RunRow>> runs(int64_t airfoil_id);

// Empties the three caches, or removes one airfoil's runs, curves and every
// section fit of it. Never fails.
void clear_cache(std::optional<int64_t> airfoil_id = std::nullopt);

// Equally long arrays in ascending angle of attack, at least two points, cut
// after the point of largest lift coefficient; cl strictly rising.
struct PolarCurve {
    Eigen::VectorXd cl;
    Eigen::VectorXd cd;
    Eigen::VectorXd alpha_deg;
};

// One curve per distinct Reynolds number (ascending), both possibly empty.
struct Curves {
    Eigen::VectorXd re_list;
    std::vector<PolarCurve> polars;
};

// The airfoil's curves: per Reynolds number (finite, > 0) the run with the most
// converged points (the first listed on a tie; a run of unknown count after
// every run with one), its converged points with cl
// and cd by angle, dropped with fewer than 3 of them, cut to its rising part
// (detail::monotonic) and dropped with fewer than 2 left. Empty for id 0,
// without a catalogue, or without usable runs; cached either way.
std::shared_ptr<const Curves> curves(int64_t airfoil_id);

// n copies of the geometric mean of the curves' Reynolds numbers: the first
// guess of a design loop that iterates on the Reynolds number.
Eigen::VectorXd mean_reynolds(const Curves& curves, Eigen::Index n);

// (cd, alpha_deg) with one value per entry of cl, entry j at (re[j], cl[j]):
// linear in cl along every curve (end values held), then linear in Re across
// the curves (end values held; of equal Reynolds numbers the last one counts
// at that number). InvalidValue when re is shorter than cl.
std::pair<Eigen::VectorXd, Eigen::VectorXd> interpolate_curves(const Curves& curves, const Eigen::VectorXd& re,
                                                               const Eigen::VectorXd& cl);

// (least, largest) lift coefficient that the curves reach at each of the
// first n entries of re: the first and last cl of every curve, linear in Re
// across the curves as interpolate_curves has it (end values held).
// InvalidValue when re is shorter than n.
std::pair<Eigen::VectorXd, Eigen::VectorXd> lift_reach_of_curves(const Curves& curves, const Eigen::VectorXd& re,
                                                                 Eigen::Index n);

// curves() has at least one curve.
bool has_polar(int64_t airfoil_id);

// One line about the airfoil's stored polars: "翼型が指定されていません" for
// id 0; "<name>: 解析結果なし(airfoil 解析モードで解析してください)" without
// curves; otherwise "<name>: Re <min>〜<max> の <n> ポーラ / 計 <points> 点".
std::string summary(int64_t airfoil_id);

// ------------------------------------------------------------ airfoil models

// What the propeller design asks of an airfoil model: drag coefficient and
// angle of attack (degrees) per blade station from its Reynolds number and
// design lift coefficient.
class AirfoilModel {
public:
    virtual ~AirfoilModel() = default;
    // The coefficients depend on the Reynolds number: a design loop repeats
    // its pass with the Reynolds numbers of the previous one until they settle.
    virtual bool needs_iteration() const = 0;
    // The first Reynolds-number guess of n stations.
    virtual Eigen::VectorXd initial_re(Eigen::Index n) const = 0;
    // (cd, alpha_deg), one value per entry of cl; entry j uses re[j].
    virtual std::pair<Eigen::VectorXd, Eigen::VectorXd> coefficients(const Eigen::VectorXd& re,
                                                                     const Eigen::VectorXd& cl) const = 0;
    // (least, largest) lift coefficient that the model's data reach at each
    // of n stations, entry j at re[j]. Past them the coefficients are the
    // data's end values, the angle of attack of a lift the section does not
    // give there. A model without data (the default) reaches every lift
    // coefficient: (-inf, +inf).
    virtual std::pair<Eigen::VectorXd, Eigen::VectorXd> lift_reach(const Eigen::VectorXd& re, Eigen::Index n) const;
    // One line naming the model and its data.
    std::string describe() const { return describe_with(false); }
    // The same with the airfoil names marked as the user's (user_part), for
    // a window that shows the line in either language.
    std::string describe_marked() const { return describe_with(true); }
    // describe, the names marked when `mark_names`.
    virtual std::string describe_with(bool mark_names) const = 0;

    // One station.
    std::pair<double, double> coefficients(double re, double cl) const;
};

// The stored polars of one catalogue airfoil. A snapshot: it keeps the curves
// it was built with when the caches are cleared later.
class PolarSet final : public AirfoilModel {
public:
    // name empty: the catalogue name (default "翼型"). InvalidValue
    // "翼型「<name>」には解析結果(ポーラ)がありません。\nairfoil 解析モードで先に解析してください。"
    // when the airfoil has no curve; database errors pass through.
    explicit PolarSet(int64_t airfoil_id, const std::string& name = "");

    bool needs_iteration() const override { return true; }
    // n copies of the geometric mean of the stored Reynolds numbers.
    Eigen::VectorXd initial_re(Eigen::Index n) const override;
    // Linear in cl along every stored curve (end values held), then linear in
    // Re across the curves (end values held). InvalidValue when re is shorter
    // than cl.
    std::pair<Eigen::VectorXd, Eigen::VectorXd> coefficients(const Eigen::VectorXd& re,
                                                             const Eigen::VectorXd& cl) const override;
    using AirfoilModel::coefficients;
    // lift_reach_of_curves of the stored curves.
    std::pair<Eigen::VectorXd, Eigen::VectorXd> lift_reach(const Eigen::VectorXd& re, Eigen::Index n) const override;
    // "翼型DB  <name>   Re = <min> 〜 <max> (<n>点)"
    std::string describe_with(bool mark_names) const override;

    int64_t airfoil_id() const { return airfoil_id_; }
    const std::string& name() const { return name_; }
    const Eigen::VectorXd& re_list() const { return curves_->re_list; }
    const std::vector<PolarCurve>& polars() const { return curves_->polars; }

private:
    int64_t airfoil_id_;
    std::string name_;
    std::shared_ptr<const Curves> curves_;
};

class RadialPolarSetTestAccess;

// Airfoils assigned along a propeller blade: each design station takes the
// polar set of the airfoil assigned at its radius, blended linearly over
// `blend` (in r/R) just outboard of every change of airfoil.
class RadialPolarSet final : public AirfoilModel {
public:
    // stations: (r/R, airfoil id) in any order, id 0 meaning no airfoil of its
    // own. An airfoil without stored polars is noted in missing() and its
    // stations take the nearest airfoil with polars toward the root (the first
    // one with polars for stations ahead of it). InvalidValue
    // "解析結果のある翼型が 1 つも指定されていません。" when no assigned airfoil
    // has polars and there is no fallback.
    explicit RadialPolarSet(std::vector<std::pair<double, int64_t>> stations, double x_root = 0.0,
                            std::shared_ptr<const AirfoilModel> fallback = nullptr, double blend = 0.05);

    bool needs_iteration() const override { return true; }
    // The mean over stations of the station models' guesses; 150000 each
    // without any model.
    Eigen::VectorXd initial_re(Eigen::Index n) const override;
    // The n = size(cl) design stations lie evenly from x_root to 1.0.
    std::pair<Eigen::VectorXd, Eigen::VectorXd> coefficients(const Eigen::VectorXd& re,
                                                             const Eigen::VectorXd& cl) const override;
    using AirfoilModel::coefficients;
    // The station models' reaches blended with the weights of coefficients.
    std::pair<Eigen::VectorXd, Eigen::VectorXd> lift_reach(const Eigen::VectorXd& re, Eigen::Index n) const override;
    // "翼型DB(半径方向)  r/R 0.25: <name> / r/R 1.00: —"
    std::string describe_with(bool mark_names) const override;

    double x_root() const { return x_root_; }
    double blend() const { return blend_; }
    const std::vector<std::pair<double, int64_t>>& stations() const { return stations_; }
    const std::vector<std::string>& missing() const { return missing_; }
    bool has_set(int64_t airfoil_id) const { return sets_.count(airfoil_id) != 0; }

private:
    friend class RadialPolarSetTestAccess;
    const AirfoilModel* _model_for(int64_t foil) const;
    Eigen::VectorXd _x_grid(Eigen::Index n) const;
    // stations x points; every column sums to 1.
    Eigen::MatrixXd _weights(const Eigen::VectorXd& x) const;
    // Pairs of n values that `of` gives for each station model, blended with
    // the weights of the n design stations (entries of zero weight left out);
    // the first model's where no station weighs in.
    std::pair<Eigen::VectorXd, Eigen::VectorXd> _blended(
        Eigen::Index n, const std::function<std::pair<Eigen::VectorXd, Eigen::VectorXd>(const AirfoilModel&)>& of) const;

    double x_root_;
    double blend_;
    std::shared_ptr<const AirfoilModel> fallback_;
    std::vector<std::pair<double, int64_t>> stations_;
    std::map<int64_t, std::shared_ptr<const PolarSet>> sets_;
    std::vector<std::string> missing_;
};

// ------------------------------------------------------------ section fits

// Section coefficients fitted to one airfoil's stored polars.
struct SectionParams {
    double zero_lift_deg = 0.0;  // zero-lift angle, degrees
    double dcl_dalpha = 0.0;     // lift slope, per radian
    double max_cl = 0.0;         // of the reference polar
    double min_cl = 0.0;
    double min_cd = 0.0;         // of the fitted drag parabola
    double cl_at_min_cd = 0.0;
    double dcd_dcl2 = 0.0;       // k of cd = k (cl - cl_at_min_cd)^2 + min_cd
    double re_ref = 0.0;         // Reynolds number of the reference polar
    double re_exp = 0.0;         // exponent of cd ∝ (Re / re_ref)^re_exp
    std::string name;            // catalogue name, "翼型" without one
    std::string source;          // "<name>  Re = <Re> のポーラ <n> 点から同定 (Re は <m> 通り)"
};

// The fit of the polar nearest to `re` in logarithm (the middle one without
// `re`), with the Reynolds exponent over all polars; null without polars
// or for a non-finite `re` (not cached then). Cached per airfoil and re
// rounded to a whole number.
std::shared_ptr<const SectionParams> section_params(int64_t airfoil_id, std::optional<double> re = std::nullopt);

// a + t (b - a) coefficient by coefficient (lift limits included); name,
// source and re_ref of the nearer.
SectionParams blend(const SectionParams& a, const SectionParams& b, double t);

// The section at Reynolds number `re`: the fits of the two stored polars
// whose Reynolds numbers bracket it, every coefficient (lift limits
// included) linear in ln Re between them, re_ref = re; beyond the stored
// range the nearest polar's fit as it is. Name and source of the nearer
// polar. Absent without polars.
std::optional<SectionParams> section_params_at(int64_t airfoil_id, double re);

// (lift slope per radian, zero-lift angle in degrees) of section_params.
std::optional<std::pair<double, double>> lift_line(int64_t airfoil_id, std::optional<double> re = std::nullopt);

namespace detail {

// The converged points of a run with angle, cl and cd present, by angle;
// absent with fewer than 3. Database errors pass through.
std::optional<PolarCurve> polar_of_run(int64_t run_id);

// The rising part of a polar, its attached branch: from the negative stall
// (the least cl met walking down in angle from zero lift, once the lift has
// stayed at or above it for more than a degree and two points; the first
// point when that one already lifts) to the first largest cl, keeping the
// start and each later point whose cl exceeds the last kept cl by more than
// 1e-9, so the kept cl never fall. Absent with fewer than 2 kept.
std::optional<PolarCurve> monotonic(const Eigen::VectorXd& cl, const Eigen::VectorXd& cd,
                                    const Eigen::VectorXd& alpha_deg);

// (zero-lift angle in degrees, slope per radian) of the least-squares line
// through the points with -0.3 < cl < 0.9 (all points with fewer than 3
// there), points with a non-finite value left out; (0.0, 6.28) for a slope
// below 1e-9 per degree or no line to fit.
std::pair<double, double> linear_lift_fit(const Eigen::VectorXd& cl, const Eigen::VectorXd& alpha_deg);

// (min_cd, cl_at_min_cd, k) of the least-squares parabola through the points
// with cd <= 3 * min(cd); the smallest-cd point with k = 0.004 when the
// parabola opens downward, its vertex lies more than 0.1 outside the used cl
// range, its minimum is 1e-5 or less, or it cannot be fitted.
std::tuple<double, double, double> drag_polar_fit(const Eigen::VectorXd& cl, const Eigen::VectorXd& cd);

// Slope of ln(cd_min) over ln(Re), clamped to [-1.2, 0]; -0.4 with fewer
// than 2 Reynolds numbers.
double re_exponent(const Eigen::VectorXd& re_list, const Eigen::VectorXd& cd_min_list);

}  // namespace detail

}  // namespace halvane::airfoil_polar
