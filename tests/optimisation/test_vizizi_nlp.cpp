#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "common/errors.h"
#include "common/language.h"
#include "optimisation/scgra3.h"
#include "optimisation/vizizi_nlp.h"
#include "support/vizizi_transcription_access.h"

using namespace halvane::vizizi;

namespace {

OCP small_problem(int nx, int nu, bool free_tf) {
    OCP ocp;
    ocp.n_state = nx;
    ocp.n_control = nu;
    ocp.free_tf = free_tf;
    ocp.dynamics = [](const Column&, const Array& X, const Array&) { return Array(Array::Zero(X.rows(), X.cols())); };
    return ocp;
}

// Brachistochrone: from rest at the origin to 1 m across and 1 m down, x
// across, y down, speed v, the path angle θ from the vertical as control.
OCP brachistochrone() {
    OCP ocp;
    ocp.n_state = 3;
    ocp.n_control = 1;
    ocp.dynamics = [](const Column&, const Array& X, const Array& U) {
        Array f(X.rows(), 3);
        f.col(0) = X.col(2) * U.col(0).sin();
        f.col(1) = X.col(2) * U.col(0).cos();
        f.col(2) = 9.81 * U.col(0).cos();
        return f;
    };
    ocp.x0 = Vector::Zero(3);
    ocp.xf = (Vector(3) << 1.0, 1.0, NAN).finished();
    ocp.mayer_with_time = [](const Vector&, double tf) { return tf; };
    ocp.free_tf = true;
    ocp.tf = 0.6;
    ocp.tf_bounds = {0.1, 2.0};
    ocp.u_bounds = std::make_pair(Vector::Constant(1, 0.0), Vector::Constant(1, 3.0));
    return ocp;
}

}  // namespace

TEST(CollocationTranscription, LayoutsAndBounds) {
    const OCP fixed = small_problem(4, 1, false);
    const Transcription a(fixed, 10);
    EXPECT_EQ(a.n_var, 95);
    EXPECT_EQ(TranscriptionTestAccess::slices(a).at("XC").start, 44);
    EXPECT_EQ(TranscriptionTestAccess::slices(a).at("U").end, 95);
    const OCP free = small_problem(4, 1, true);
    const Transcription b(free, 10, "gl5", false);
    EXPECT_EQ(b.n_var, 126);
    EXPECT_EQ(TranscriptionTestAccess::slices(b).at("UC").start, 95);
    const Transcription c(fixed, 30, "dcnlp", false);
    EXPECT_EQ(n_nlp_variables(c), 185);
    try {
        Transcription(fixed, 3, "GL5");
        FAIL();
    } catch (const halvane::InvalidValue& e) {
        EXPECT_STREQ(e.what(), "kind must be one of ('dcnlp', 'simpson', 'gl4', 'gl5')");
    }

    OCP bounded = small_problem(2, 1, true);
    bounded.x_bounds = std::make_pair((Vector(2) << 0, -1).finished(), (Vector(2) << 10, 1).finished());
    bounded.u_bounds = std::make_pair(Vector::Constant(1, 0.2), Vector::Constant(1, 1.4));
    const auto pairs = Transcription(bounded, 2, "dcnlp").variable_bounds();
    ASSERT_EQ(pairs.size(), 10u);
    EXPECT_EXACT(pairs[1], std::make_pair(-1.0, 1.0));
    EXPECT_EXACT(pairs[6], std::make_pair(0.2, 1.4));
    EXPECT_EXACT(pairs[9], std::make_pair(0.001, 10000.0));

    // Free final time: the grid follows TF; pack and unpack agree.
    const Transcription d(free, 2, "dcnlp");
    Pieces p;
    p.X = Array::Random(3, 4);
    p.U = Array::Random(3, 1);
    p.TF = 2.0;
    const Vector z = d.pack(p);
    EXPECT_TRUE((d.unpack(z).X == p.X).all());
    // The final state is read in place, whatever lies after X in the layout.
    for (const Transcription* t : {&a, &b, &d}) {
        const Vector w = Vector::Random(t->n_var);
        EXPECT_TRUE((t->final_state(w) == t->unpack(w).X.row(t->n_seg).transpose()).all()) << t->kind;
        EXPECT_THROW(t->final_state(w.head(t->n_var - 1)), halvane::InvalidValue);
    }
    EXPECT_DOUBLE_EQ(d.times_of(z)[2], 2.0);
    EXPECT_DOUBLE_EQ(d.times[2], 1.0);
    Pieces missing = p;
    missing.U = Array();
    EXPECT_THROW(d.pack(missing), halvane::InvalidValue);
    const Column nodes = (Column(3) << 0, 1, 3).finished();
    const Array tc = d.collocation_times(nodes);
    EXPECT_DOUBLE_EQ(tc(1, 0), 2.0);

    OCP ends = small_problem(4, 1, false);
    ends.x0 = (Vector(4) << 20, NAN, 0, 10).finished();
    ends.xf = (Vector(4) << NAN, NAN, NAN, 0).finished();
    const Transcription e(ends, 3, "gl4");
    EXPECT_EQ(e.boundary(Vector::Zero(e.n_var)).size(), 4);
    EXPECT_EQ(e.defects(Vector::Zero(e.n_var)).size(), 24);
}

TEST(CollocationTranscription, BrachistochroneTendsToTheCycloid) {
    // The cycloid through (1, 1) from rest with g = 9.81 takes 0.582895 s.
    const OCP ocp = brachistochrone();
    for (const char* kind : {"dcnlp", "simpson", "gl4", "gl5"}) {
        double previous = INFINITY;
        for (int N : {4, 12}) {
            const Transcription t(ocp, N, kind);
            Pieces guess;
            guess.X = Array(N + 1, 3);
            for (int i = 0; i <= N; ++i) {
                const double s = static_cast<double>(i) / N;
                guess.X.row(i) << s, s, 4.4 * s;
            }
            if (t.has("XC")) guess.XC = 0.5 * (guess.X.topRows(N) + guess.X.bottomRows(N));
            guess.U = Array::Constant(N + 1, 1, 0.8);
            guess.TF = 0.6;
            const TranscriptionResult r = t.solve(t.pack(guess), "SLSQP", 400, 1e-12);
            EXPECT_TRUE(r.success) << kind << " " << N << " " << r.message;
            const double error = std::fabs(t.tf_of(r.x) - 0.582895);
            EXPECT_LT(error, N == 12 ? 2e-4 : 5e-3) << kind << " " << N;
            EXPECT_LE(error, previous + 1e-9) << kind;
            previous = error;
            EXPECT_LT(r.max_defect, 1e-8);
        }
    }
}

// The record of a solve: the constraint violation of every iteration; a dynamics that turns NaN
// past some speed is diverged and never a success, whatever the minimiser reports.
TEST(CollocationTranscription, NonFiniteDynamicsNeverConverge) {
    OCP ocp = brachistochrone();
    const Transcription good(ocp, 4, "dcnlp");
    Pieces guess;
    guess.X = Array(5, 3);
    for (int i = 0; i <= 4; ++i) guess.X.row(i) << i / 4.0, i / 4.0, 1.1 * i;
    guess.U = Array::Constant(5, 1, 0.8);
    guess.TF = 0.6;
    const TranscriptionResult solved = good.solve(good.pack(guess), "SLSQP", 400, 1e-12);
    EXPECT_TRUE(solved.convergence.converged());
    EXPECT_GT(solved.convergence.iterations(), 1);
    EXPECT_LE(solved.convergence.last_residual(), 1e-8);

    // Stopped by its limit, the record counts the iterations of the limit, not the evaluation
    // that found the limit used up nor the verdict on the point handed back.
    const TranscriptionResult limited = good.solve(good.pack(guess), "SLSQP", 3, 1e-12);
    EXPECT_FALSE(limited.success);
    EXPECT_EQ(limited.nit, 3);
    EXPECT_EQ(limited.convergence.iterations(), 3);
    EXPECT_NE(limited.convergence.message().find("(反復 3 回、"), std::string::npos) << limited.convergence.message();

    const auto dynamics = ocp.dynamics;
    ocp.dynamics = [dynamics](const Column& t, const Array& X, const Array& U) {
        Array f = dynamics(t, X, U);
        for (Eigen::Index i = 0; i < X.rows(); ++i)
            if (X(i, 2) > 2.0) f(i, 2) = std::nan("");
        return f;
    };
    const Transcription bad(ocp, 4, "dcnlp");
    const TranscriptionResult r = bad.solve(bad.pack(guess), "SLSQP", 400, 1e-12);
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.convergence.state(), halvane::ConvergenceState::diverged);
    EXPECT_NE(r.convergence.message().find("発散しました"), std::string::npos);
}

// Bounds that admit no value leave nothing to solve: a lower bound above its upper one or a NaN
// bound is a refusal, never a crash nor a success.
TEST(CollocationTranscription, ContradictoryBoundsAreRefused) {
    struct Row {
        const char* what;
        void (*spoil)(OCP&);
    };
    const Row rows[] = {
        {"control lower above upper",
         [](OCP& o) { o.u_bounds = std::make_pair(Vector::Constant(1, 2.0), Vector::Constant(1, 1.0)); }},
        {"final time lower above upper", [](OCP& o) { o.tf_bounds = {2.0, 0.1}; }},
        {"NaN state bound",
         [](OCP& o) { o.x_bounds = std::make_pair(Vector::Constant(1, NAN), Vector::Constant(1, 5.0)); }},
    };
    for (const Row& row : rows) {
        OCP ocp = brachistochrone();
        row.spoil(ocp);
        const Transcription tr(ocp, 4, "dcnlp");
        Pieces guess;
        guess.X = Array::Constant(5, 3, 0.5);
        guess.U = Array::Constant(5, 1, 0.8);
        guess.TF = 0.6;
        const TranscriptionResult r = tr.solve(tr.pack(guess), "SLSQP", 50, 1e-12);
        EXPECT_FALSE(r.success) << row.what;
        EXPECT_EQ(r.convergence.state(), halvane::ConvergenceState::not_converged) << row.what;
        EXPECT_FALSE(r.convergence.message().empty()) << row.what;
    }
}

// Every way NLopt can stop short reaches the user in our words, in both languages; NLopt's own
// English text is at most a parenthesised detail, and the converging codes give no reason at all.
TEST(CollocationTranscription, NloptOutcomesAreToldInOurOwnWords) {
    for (int code : {1, 2, 3, 4}) EXPECT_TRUE(nlopt_stop_reason(code, "ignored").empty()) << code;
    struct Case {
        int code;
        const char* detail;
        const char* japanese;
        const char* english;
    };
    const Case cases[] = {
        {5, "", "反復上限に達しました", "the iteration limit was reached"},
        {-5, "", "反復上限に達しました", "the iteration limit was reached"},
        {6, "", "時間の上限に達したため収束前に停止しました", "stopped on the time limit before converging"},
        {-4, "", "丸め誤差のため停止しました", "stopped by round-off"},
        {-1, "bug: more than iter SQP iterations", "最適化が収束前に失敗しました (NLopt: bug: more than iter SQP iterations)",
         "the optimizer failed before converging (NLopt: bug: more than iter SQP iterations)"},
        {-2, "invalid argument", "最適化の設定が不正なため解けませんでした (NLopt: invalid argument)",
         "could not be solved because the optimizer's settings are invalid (NLopt: invalid argument)"},
        {-3, "", "メモリが足りないため最適化できませんでした", "could not be optimized for lack of memory"},
        {-99, "", "最適化が収束前に失敗しました", "the optimizer failed before converging"},
    };
    for (const Case& c : cases) {
        const std::string said = nlopt_stop_reason(c.code, c.detail);
        EXPECT_EQ(said, c.japanese) << c.code;
        EXPECT_EQ(halvane::english_form(said), c.english) << c.code;
        EXPECT_FALSE(halvane::contains_japanese(halvane::english_form(said))) << c.code;
    }
}

// A problem NLopt cannot meet (a state that may not change yet must go from 0 to 1): whatever
// way the solver gives up, the window's text is ours in both languages, never NLopt's bare words.
TEST(CollocationTranscription, AnInfeasibleProblemFailsInOurOwnWords) {
    OCP ocp = small_problem(1, 1, false);
    ocp.x0 = Vector::Constant(1, 0.0);
    ocp.xf = Vector::Constant(1, 1.0);
    ocp.mayer = [](const Vector& x) { return x[0]; };
    const Transcription tr(ocp, 2, "dcnlp");
    Pieces guess;
    guess.X = Array::Constant(3, 1, 0.5);
    guess.U = Array::Constant(3, 1, 0.8);
    for (const char* method : {"SLSQP", "AUGLAG"}) {
        const TranscriptionResult r = tr.solve(tr.pack(guess), method, 50, 1e-12);
        EXPECT_FALSE(r.success) << method;
        EXPECT_EQ(r.convergence.state(), halvane::ConvergenceState::not_converged) << method;
        std::string english = halvane::english_form(r.convergence.message());
        EXPECT_FALSE(halvane::contains_japanese(english)) << english;
        // NLopt's own words may stand only inside the parenthesised detail.
        const auto detail = english.find(" (NLopt: ");
        if (detail != std::string::npos) english.erase(detail);
        for (const char* raw : {"nlopt", "failure", "bug", "roundoff"})
            EXPECT_EQ(english.find(raw), std::string::npos) << method << ": " << english;
    }
}

// SLSQP's stacked inequalities (the problem's and both bounds of every unknown) take one inert
// row where they would lie a multiple of 128 apart, and none elsewhere.
TEST(CollocationTranscription, SpacerRowsOnlyWhereTheInequalitiesWouldLieAMultipleOf128Apart) {
    const struct {
        Eigen::Index inequalities, variables;
        int rows;
    } cases[] = {
        {0, 256, 1},  // the glide on 50 segments: 512 apart
        {4, 126, 1},  // the paper model on 24 segments: 256 apart
        {0, 64, 1},   {64, 32, 1}, {0, 192, 1},
        {4, 206, 0},  // the paper model on its 40 segments
        {0, 126, 0},  // the glide on the window's 24
        {0, 251, 0},  {0, 261, 0}, {1, 256, 0}, {0, 32, 0}, {4, 62, 1}, {4, 60, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(slsqp_spacer_rows(c.inequalities, c.variables), c.rows)
            << c.inequalities << " + 2 × " << c.variables;
}

// The spacer row is met everywhere and never binds: the paper model on 24 segments, whose
// inequalities lie 4 + 2 · 126 apart, takes the same iterates with it as without it.
TEST(CollocationTranscription, ASpacerRowLeavesTheSolveAsItWas) {
    const auto [ocp, model] = halvane::scgra3::paper_glider_problem(22.5, 25.0, false);
    ASSERT_EQ(slsqp_spacer_rows(4, 5 * 25 + 1), 1);
    halvane::scgra3::PaperTranscription spaced(ocp, 24, "dcnlp", true), plain(ocp, 24, "dcnlp", true);
    ASSERT_EQ(spaced.n_var, 5 * 25 + 1);
    TranscriptionTestAccess::set_spacer_rows(plain, false);
    const Vector z0 = halvane::scgra3::paper_glider_initial_guess(spaced, 22.5, 25.0);
    const TranscriptionResult a = spaced.solve(z0, "SLSQP", 1000, 1e-11), b = plain.solve(z0, "SLSQP", 1000, 1e-11);
    EXPECT_EQ(a.nit, b.nit);
    EXPECT_EQ(a.message, b.message);
    EXPECT_EQ(a.success, b.success);
    ASSERT_EQ(a.x.size(), b.x.size());
    for (Eigen::Index i = 0; i < a.x.size(); ++i)
        EXPECT_NEAR(a.x[i], b.x[i], 1e-12 * std::max(1.0, std::fabs(b.x[i]))) << i;
    ASSERT_EQ(a.convergence.residuals().size(), b.convergence.residuals().size());
    for (size_t i = 0; i < a.convergence.residuals().size(); ++i)
        EXPECT_NEAR(a.convergence.residuals()[i], b.convergence.residuals()[i],
                    1e-12 * std::max(1.0, std::fabs(b.convergence.residuals()[i])))
            << i;
}
