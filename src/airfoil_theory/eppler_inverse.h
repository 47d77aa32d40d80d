// The conformal-mapping inverse design of the Eppler airfoil program.
//
// trapro() designs an airfoil from the TRA1 and TRA2 cards that the caller
// has put into the program state: the circle is divided into segments, each
// with the angle of attack alpha* at which its velocity is constant (ANI,
// ALFR, JAB, JST), and each surface ends in a pressure recovery and a
// trailing-edge region (PURES 1..10); PURES 11..13 select the K+H iteration.
// The routine solves the closure conditions for the boundary between upper
// and lower surface, iterates K+H towards its target, builds the velocity
// distribution on the circle, integrates its conjugate function to the
// contour and normalises it to unit chord. It leaves the contour (X, Y, NQ),
// the design velocity distribution (VF, ARG), the panel lengths (DS), CM,
// ETA, DARG/ALN, DLT, DLTU and ITP = 1 in the state, writes its report lines
// through State::write, and returns the DesignSummary, whose JSON form it
// also stores in st.results.inverse.
//
// Cards that admit no design end with InverseDesignError; nothing written
// into the state before the failure is rolled back, and results.inverse
// keeps the summary of the last successful design.
//
// The program's variable names are explained at the top of eppler_state.h.
#pragma once

#include <Eigen/Core>
#include <array>
#include <string>
#include <vector>

#include "airfoil_theory/eppler_state.h"
#include "common/errors.h"
#include "common/json_text.h"

namespace halvane::eppler {

// Wrong TRA1/TRA2 cards: the transcendental equation of the design has no
// solution for them, or a bounded iteration of the design did not end.
class InverseDesignError : public Error {
public:
    using Error::Error;
    const char* kind() const noexcept override { return "InverseDesignError"; }
};

// One applied step of the K+H iteration.
struct IterationRecord {
    int iteration = 0;       // MER of the pass, from 0
    double K_plus_H = 0.0;   // HKS of the pass
    double delta = 0.0;      // the step applied after the pass (rounded)

    // {"iteration", "K_plus_H", "delta"} in this order.
    Json to_json() const;
};

// What a design returns. Arrays are zero-based copies; pairs hold the upper
// surface at [0] and the lower surface at [1].
struct DesignSummary {
    std::string name;                    // NAMP
    int number = 0;                      // NUPRO
    int nq = 0;                          // NQ
    Eigen::VectorXd x, y, vf, arg;       // X, Y, VF, ARG (1..NQ)
    double thickness_percent = 0.0;      // maximum thickness, per cent of chord
    double cm0 = 0.0;                    // CM
    double alpha0_deg = 0.0;             // DARG
    double eta = 0.0;                    // ETA
    double K_plus_H = 0.0;               // HKS = HK[0] + HK[1]
    std::array<double, 2> HK{};          // each surface's term of K+H
    std::array<double, 2> K{};           // DRAK
    std::array<double, 2> mu{};          // DRAM
    std::array<double, 2> lambda{};      // FLA
    std::array<double, 2> lambda_star{}; // FLS
    double phi_s = 0.0;                  // PHISH [deg]
    Eigen::VectorXd nu;                  // ANI(1..JAB), the boundary end included
    Eigen::VectorXd alpha_star;          // ALFA_STAR(1..JAB) [deg]
    int jst = 0;                         // JST
    std::vector<IterationRecord> iterations;

    // The 22 keys "name", "number", "nq", "x", "y", "vf", "arg",
    // "thickness_percent", "cm0", "alpha0_deg", "eta", "K_plus_H", "HK", "K",
    // "mu", "lambda", "lambda_star", "phi_s", "nu", "alpha_star", "jst",
    // "iterations", in this order; pairs and arrays as JSON arrays.
    Json to_json() const;
};

// The three integrals of the trailing-edge recovery function over a region of
// FL steps of AG degrees. MA = 0: DK is the parameter K of a surface; any
// other MA: DK is the factor of the formulas itself.
struct RecoveryIntegrals {
    double WC = 0.0;
    double WS = 0.0;
    double WL = 0.0;
};
RecoveryIntegrals edraw(double DK, double DM, double FL, double AG, int MA);

// The inverse design of the TRA1/TRA2 cards in st (see the top of the file).
// Refuses before any stage runs, with InverseDesignError: a requested
// division count ANI(JAB) below 3.6 or of 259.6 and more (the per-point
// arrays hold 260 points), and JAB outside 1..28. Also raises
// InverseDesignError for cards whose closure cannot be solved, and when one
// of its iterations reaches its cap.
DesignSummary trapro(State& st);

// Values the table of transcendental-equation results prints; the routine
// fills it from its work record each time it writes the table.
struct IterationTable {
    int MER = 0;
    int ITMR = 0;
    int JAB = 0;
    const RealArray* ANI = nullptr;   // 1..JAB
    const RealArray* ALFA = nullptr;  // 1..JAB
    std::array<double, 3> DRAK{}, DRAM{}, HK{}, FLA{}, FLS{};  // slots 1, 2
    double ABGR = 0.0;
};

// Writes the table of transcendental-equation results into st's report.
void print_table(State& st, const IterationTable& t);

}  // namespace halvane::eppler
