#pragma once

// The glide of greatest range from a fixed height: a point-mass glider in still air, in
// nondimensional form for the gradient-restoration solver. State [X, H, U, γ] (range over the
// best-glide range, height over h0, speed over the best-glide speed, path angle), control
// [C_L, ζ] with the bound |C_L| ≤ CLmax written as C_L = CLmax·sin ζ, parameter [T_f].

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "optimisation/scgra.h"

namespace halvane::scgra {

inline constexpr std::array<const char*, 3> TERMINAL_MODES{"h_V_gamma", "h_gamma", "h"};

// The largest grid the glide optimisation window offers (intervals N).
inline constexpr int MAX_INTERVALS = 120;

struct GliderSpec {
    double m_pilot = 50.0, m_airframe = 30.0;  // kg
    double span = 20.0, chord = 1.0;           // m
    double CD0 = 0.015, oswald = 1.0, CLmax = 1.5;
    double rho = 1.225;  // kg/m³
    double g = 9.81;     // m/s²
    double h0 = 10.0;    // m
    std::optional<double> CL_trim = std::nullopt;  // absent: the best-glide lift coefficient
    int N = 50;
    std::string terminal = "h_V_gamma";
};

// The solver settings the glider uses unless the caller gives them.
struct GliderSettings {
    double e1 = 1e-7, e2 = 1e-6, Past = 0.0001;
    double e1_rest = 1e-9;
    int max_iter = 100;
    double eps_gs = 0.0001;
    bool conjugate = true, verbose = true, save_enable = false;
};

// A trajectory of the glider in SI units (distance and height in m, speed in m/s, path angle in rad,
// times in s), one entry per grid node.
struct PhysicalPath {
    Vec t, x, h, V, gamma, CL, CD, LD;
    double tf = 0.0, range = 0.0;
};

struct GliderGuess {
    Mat x, u;
    Vec pi;
};

class Glider : public Scgra {
public:
    explicit Glider(const GliderSpec& spec = {}, const GliderSettings& settings = {});

    double drag_coefficient(double CL) const { return CD0 + k_ind * CL * CL; }

    bool is_admissible(const Mat& x, const Mat& u, const Vec& pi) const override;
    double f(double t, VecIn x, VecIn u, VecIn pi) const override;
    void fx(double t, VecIn x, VecIn u, VecIn pi, VecOut out) const override;
    void fu(double t, VecIn x, VecIn u, VecIn pi, VecOut out) const override;
    void fpi(double t, VecIn x, VecIn u, VecIn pi, VecOut out) const override;
    double g(VecIn x, VecIn pi) const override;
    void gx(VecIn x, VecIn pi, VecOut out) const override;
    void gpi(VecIn x, VecIn pi, VecOut out) const override;
    void Phi(double t, VecIn x, VecIn u, VecIn pi, VecOut out) const override;
    void Phix(double t, VecIn x, VecIn u, VecIn pi, MatOut out) const override;
    void Phiu(double t, VecIn x, VecIn u, VecIn pi, MatOut out) const override;
    void Phipi(double t, VecIn x, VecIn u, VecIn pi, MatOut out) const override;
    void S(double t, VecIn x, VecIn u, VecIn pi, VecOut out) const override;
    void Sx(double t, VecIn x, VecIn u, VecIn pi, MatOut out) const override;
    void Su(double t, VecIn x, VecIn u, VecIn pi, MatOut out) const override;
    void Spi(double t, VecIn x, VecIn u, VecIn pi, MatOut out) const override;
    void Psi(VecIn x, VecIn pi, VecOut out) const override;
    void Psix(VecIn x, VecIn pi, MatOut out) const override;
    void Psipi(VecIn x, VecIn pi, MatOut out) const override;
    // Past MAX_INTERVALS the grid cannot be refined enough: the turn of the fastest motion per
    // interval grows as g·h0·(L/D)/V² over N, so a faster glide (more mass, less wing area) or
    // another start is what is left.
    std::string finer_grid_advice(int needed_N) const override;
    // At MAX_INTERVALS no finer grid is left: another start or other figures of the airframe.
    std::string unsolvable_grid_advice() const override;

    // The starting trajectory: without CL the exact steady glide at CL_trim, with CL the glide at
    // that constant lift coefficient from the trim state down to the ground (a phugoid). Both start
    // at (0, 1, U0, gam0), the fixed initial state. Refuses a CL beyond CLmax (no slack angle),
    // a CL_trim beyond it (an equilibrium slower than the stall speed, which no start can leave
    // from) and a glide that never reaches the ground.
    GliderGuess initial_guess(std::optional<double> CL = std::nullopt) const;
    // SI form of the current point, or of the given one (on this grid).
    PhysicalPath physical() const;
    PhysicalPath physical(const Mat& x, const Mat& u, const Vec& pi) const;
    // Airframe, best glide and initial condition as 18 lines.
    std::string summary() const;

    std::string terminal;
    double mass, span, chord, Sw, AR, CD0, oswald, k_ind, CLmax, rho_air, g_acc, h0;
    double CL_star, CD_star, LD_star, V_star, l_ref, x_ref, V_ref, t_ref, mu_a, Ghat, h_over_x;
    double CL_trim, CD_trim, LD_trim, gam0, U0;

private:
    // The constant-CL glide from the trim state to H = 0 resampled at N + 1 equal times, and T_f.
    std::pair<Mat, double> _integrate_const_CL(double CL) const;
};

}  // namespace halvane::scgra
