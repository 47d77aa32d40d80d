// The catalogue's table of built-in theories: stored names, availability,
// the stand-in of an engine not built in, and the stored-run test values
// that must equal what each engine records for the same settings; and the
// worker-process side of a batch that runs them (case payloads and records).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "airfoil/database.h"
#include "airfoil_theory/airfoil_batch_worker.h"
#include "airfoil_theory/theodorsen_naca.h"
#include "airfoil_theory/theory_engines.h"
#include "common/errors.h"
#include "support/test_support.h"
#include "validation/source_vortex_panels.h"

using namespace halvane;
using namespace halvane::theory_engines;

TEST(TheoryEngines, StoredNamesAndAvailability) {
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"xfoil", "XFOIL"},         {"theodorsen", "Theodorsen-Garrick"}, {"eppler", "Eppler-PROFIL"},
        {"imai", "Imai-1942"},      {"moriguchi", "Moriguchi-1938"},      {"moriya", "Moriya-1941"},
        {"mizuno_bem", "Mizuno-BEM"}};
    EXPECT_EQ(solver_db_names(), expected);
    EXPECT_EQ(solver_db_name("sato"), "");
    EXPECT_TRUE(available("xfoil"));
    EXPECT_TRUE(available("theodorsen"));
    EXPECT_TRUE(available("eppler"));
    EXPECT_FALSE(available("sato"));
    EXPECT_FALSE(available("nonsense"));
    EXPECT_THROW(engine("xfoil"), InvalidValue);
    for (const auto& [key, name] : solver_db_names()) {
        if (key == "xfoil") continue;
        EXPECT_EQ(engine(key)->solver_name(), name) << key;
    }
}

TEST(TheoryEngines, AnEngineNotBuiltInSaysSo) {
    for (const EngineEntry& e : entries()) {
        if (e.make != nullptr) continue;
        SCOPED_TRACE(e.key);
        const auto missing = engine(e.key);
        EXPECT_FALSE(missing->available());
        EXPECT_FALSE(available(e.key));
        try {
            missing->run_airfoil("x", Eigen::MatrixX2d(0, 2), Json::object());
            ADD_FAILURE();
        } catch (const FileNotFound& error) {
            EXPECT_EQ(std::string(error.what()), e.missing_text + missing->engine_file());
        }
    }
}

TEST(TheoryEngines, StoredRunTestValues) {
    const Json angles = {{"alpha_start", -4.0}, {"alpha_end", 14.0}, {"alpha_step", 1.0}};
    const auto with = [&angles](Json extra) {
        Json s = angles;
        for (const auto& [k, v] : extra.items()) s[k] = v;
        return s;
    };
    struct Case {
        const char* key;
        Json settings;
        RunSettings expected;  // without the settings key
    };
    const std::vector<Case> cases = {
        {"theodorsen", with({{"resolution", 1024}, {"max_iter", 80}}), {0, 0, 0, 1, 1, 80, -4, 14, 1, 1024}},
        {"eppler",
         with({{"reynolds", 2e5}, {"mach", 0.1}, {"mu", 4}, {"xtr_top", 1.0}, {"xtr_bot", 1.0}, {"n_panel", 81}}),
         {2e5, 0.1, 4.0, 1, 1, 1, -4, 14, 1, 81}},
        {"imai", with({{"resolution", 256}, {"max_iter", 120}}), {0, 0, 0, 1, 1, 120, -4, 14, 1, 256}},
        // The run files the clamped grid and iteration limit.
        {"imai", with({{"resolution", 5000}, {"max_iter", 0}}), {0, 0, 0, 1, 1, 5, -4, 14, 1, 4096}},
        {"moriguchi", with({{"half_points", 90}, {"iterations", 4}}), {0, 0, 0, 1, 1, 4, -4, 14, 1, 180}},
        {"moriya", with({{"method", "prager1937"}, {"contour_points", 120}, {"max_iter", 300}}),
         {0, 0, 0, 1, 1, 300, -4, 14, 1, 120}},
        {"moriya", with({{"method", "mapping1941"}, {"n_theta", 720}, {"n_modes", 200}, {"max_iter", 300}}),
         {0, 0, 0, 1, 1, 300, -4, 14, 1, 800}},
        {"moriya", with({{"method", "fourier1938"}, {"n_theta", 720}, {"n_modes", 100}, {"max_iter", 300}}),
         {0, 0, 0, 1, 1, 300, -4, 14, 1, 720}},
        {"mizuno_bem", with({{"n_elements", 40}}), {0, 0, 0, 1, 1, 1, -4, 14, 1, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.settings.dump());
        const RunSettings got = stored_run_settings(c.key, c.settings);
        RunSettings expected = c.expected;
        if (std::string(c.key) != "imai") expected.settings_key = database::settings_key(c.settings, {"want_cp"});
        EXPECT_EXACT(got.reynolds, expected.reynolds);
        EXPECT_EXACT(got.mach, expected.mach);
        EXPECT_EXACT(got.ncrit, expected.ncrit);
        EXPECT_EXACT(got.xtr_top, expected.xtr_top);
        EXPECT_EXACT(got.xtr_bot, expected.xtr_bot);
        EXPECT_EQ(got.iter_limit, expected.iter_limit);
        EXPECT_EXACT(got.start, expected.start);
        EXPECT_EXACT(got.end, expected.end);
        EXPECT_EXACT(got.step, expected.step);
        EXPECT_EQ(got.n_panel, expected.n_panel);
        if (expected.settings_key) {
            EXPECT_EQ(got.settings_key, expected.settings_key);
        }
    }
    // A changed method setting changes the key; the pressure switch does not.
    const Json report = with({{"axis", "report"}, {"want_cp", true}});
    const Json chord = with({{"axis", "chord"}, {"want_cp", true}});
    Json no_cp = report;
    no_cp["want_cp"] = false;
    EXPECT_NE(stored_run_settings("theodorsen", report).settings_key,
              stored_run_settings("theodorsen", chord).settings_key);
    EXPECT_EQ(stored_run_settings("theodorsen", report).settings_key,
              stored_run_settings("theodorsen", no_cp).settings_key);
    EXPECT_THROW(stored_run_settings("theodorsen", Json::object()), InvalidValue);

    // Imai compares its clamped harmonics, tolerance, relaxation and the
    // pressure switch: settings that clamp alike are the same run.
    const auto imai_key = [&](Json extra) { return stored_run_settings("imai", with(extra)).settings_key; };
    const Json base = {{"resolution", 512}, {"n_harmonics", 40}, {"relax", 0.3}, {"want_cp", true}};
    const auto changed = [&](const char* key, Json value) {
        Json s = base;
        s[key] = value;
        return imai_key(s);
    };
    EXPECT_NE(imai_key(base), changed("want_cp", false));
    EXPECT_NE(imai_key(base), changed("n_harmonics", 41));
    EXPECT_NE(imai_key(base), changed("relax", 0.5));
    EXPECT_EQ(changed("n_harmonics", 300), changed("n_harmonics", 255));
    EXPECT_EQ(changed("relax", 2.0), changed("relax", 1.0));
}

TEST(TheoryEngines, ABuiltInEngineRunIsFoundByItsStoredRunTest) {
    halvane::testing::TempDir dir;
    const auto db = dir / "airfoils.sqlite3";
    const theodorsen::Contour naca = theodorsen::naca4("0012", 81);
    Eigen::MatrixX2d coords(naca.x.size(), 2);
    coords.col(0) = naca.x.matrix();
    coords.col(1) = naca.y.matrix();
    const int64_t id = database::save_airfoil(db, "NACA 0012", "naca0012.dat", coords, "test");
    const std::vector<std::pair<const char*, Json>> cases = {
        {"theodorsen",
         {{"alpha_start", 0.0}, {"alpha_end", 2.0}, {"alpha_step", 2.0}, {"resolution", 256}, {"max_iter", 60},
          {"axis", "report"}, {"tolerance", 1e-10}, {"want_cp", false}}},
        {"eppler",
         {{"reynolds", 5e5}, {"mach", 0.0}, {"mu", 4}, {"xtr_top", 0.5}, {"xtr_bot", 1.0}, {"alpha_start", 0.0},
          {"alpha_end", 2.0}, {"alpha_step", 2.0}, {"n_panel", 61}, {"want_cp", false}, {"want_bl", true}}},
        {"imai",
         {{"alpha_start", 0.0}, {"alpha_end", 2.0}, {"alpha_step", 2.0}, {"resolution", 100}, {"max_iter", 30},
          {"n_harmonics", 20}, {"tolerance", 1e-10}, {"relax", 0.3}, {"want_cp", false}}},
        {"mizuno_bem", {{"alpha_start", 0.0}, {"alpha_end", 2.0}, {"alpha_step", 2.0}, {"n_elements", 100}}},
        // Beyond the limits of 1 to 5000 passes and 10 to 720 half points: run with 5000 and 10.
        {"moriguchi",
         {{"alpha_start", 0.0}, {"alpha_end", 2.0}, {"alpha_step", 2.0}, {"iterations", 9000}, {"half_points", 5},
          {"want_cp", false}}},
    };
    for (const auto& [key, settings] : cases) {
        SCOPED_TRACE(key);
        const auto e = engine(key);
        TheoryRun run = e->run_airfoil("NACA 0012", coords, settings);
        const RunSettings c = stored_run_settings(key, settings);
        run.settings.settings_key = c.settings_key;
        database::save_analysis(db, id, run.settings, &run.result, run.engine_file, "", e->solver_name(),
                                e->solver_version());
        EXPECT_TRUE(database::analysis_exists(db, id, c.reynolds, c.mach, c.ncrit, c.start, c.end, c.step, c.xtr_top,
                                              c.xtr_bot, c.n_panel, c.iter_limit, e->solver_name(), c.settings_key));
    }
}

// An angle of the sweep that is no finite number is refused by every built-in
// theory: a sweep from it has no angle, and a point computed at it would be
// filed as a converged polar point of NaN lift.
TEST(TheoryEngines, AnAngleThatIsNoFiniteNumberIsRefused) {
    const theodorsen::Contour naca = theodorsen::naca4("2412", 81);
    Eigen::MatrixX2d coords(naca.x.size(), 2);
    coords.col(0) = naca.x.matrix();
    coords.col(1) = naca.y.matrix();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const EngineEntry& e : entries()) {
        if (e.make == nullptr) continue;
        const auto theory = engine(e.key);
        for (const char* key : {"alpha_start", "alpha_end", "alpha_step"}) {
            for (const double bad : {nan, inf, -inf}) {
                SCOPED_TRACE(std::string(e.key) + " " + key + " = " + std::to_string(bad));
                Json settings = {{"alpha_start", 0.0}, {"alpha_end", 4.0}, {"alpha_step", 2.0}, {"want_cp", false}};
                settings[key] = bad;
                EXPECT_THROW(theory->run_airfoil("NACA 2412", coords, settings), InvalidValue);
            }
        }
    }
}

// A sweep of more angles than one run takes (-90° to 90° by the dialogs'
// smallest step of 0.05°) is refused by every built-in theory, before any
// angle is computed: such a list asked for terabytes (allocation abort), a
// count that overflowed (std::overflow_error), or ran on just past the bound.
TEST(TheoryEngines, ASweepOfMoreAnglesThanOneRunTakesIsRefused) {
    const theodorsen::Contour naca = theodorsen::naca4("2412", 81);
    Eigen::MatrixX2d coords(naca.x.size(), 2);
    coords.col(0) = naca.x.matrix();
    coords.col(1) = naca.y.matrix();
    struct Sweep {
        double start, end, step;
    };
    for (const EngineEntry& e : entries()) {
        if (e.make == nullptr) continue;
        const auto theory = engine(e.key);
        for (const Sweep& s : {Sweep{-90.0, 90.0, 0.0499}, Sweep{-90.0, 90.0, 1e-300}, Sweep{-1e12, 1e12, 1.0}}) {
            SCOPED_TRACE(std::string(e.key) + " step " + std::to_string(s.step) + " from " + std::to_string(s.start));
            const Json settings = {{"alpha_start", s.start}, {"alpha_end", s.end}, {"alpha_step", s.step}, {"want_cp", false}};
            EXPECT_THROW(theory->run_airfoil("NACA 2412", coords, settings), InvalidValue);
        }
    }
}

// A setting may come as number text, as a stored settings map holds it; the
// stored-run test reads it as the number, and refuses what is no number.
TEST(TheoryEngines, TheStoredRunTestReadsNumberTextAndRefusesOtherValues) {
    const Json numbers = {{"alpha_start", -2.0}, {"alpha_end", 6.0}, {"alpha_step", 0.5}, {"n_elements", 30}};
    const Json texts = {{"alpha_start", "-2"}, {"alpha_end", "6.0"}, {"alpha_step", "0.5"}, {"n_elements", "30"}};
    const RunSettings a = stored_run_settings("mizuno_bem", numbers);
    const RunSettings b = stored_run_settings("mizuno_bem", texts);
    EXPECT_NEAR(b.start, -2.0, 1e-15);
    EXPECT_NEAR(b.end, 6.0, 1e-15);
    EXPECT_NEAR(b.step, 0.5, 1e-15);
    EXPECT_EQ(b.n_panel, a.n_panel);
    EXPECT_EQ(b.n_panel, 30);
    for (const Json& bad : {Json(true), Json("two"), Json(""), Json::array({1.0}), Json()}) {
        SCOPED_TRACE(bad.dump());
        Json s = numbers;
        s["alpha_end"] = bad;
        EXPECT_THROW(stored_run_settings("mizuno_bem", s), InvalidValue);
    }
}

namespace {

Json batch_payload(const std::string& solver, const Eigen::MatrixX2d& coordinates, const std::string& label) {
    airfoil_batch_worker::CasePayload p{{}, solver, "NACA 0012", coordinates,
                                        Json{{"alpha_start", 0.0}, {"alpha_end", 2.0}, {"alpha_step", 2.0},
                                             {"n_elements", 40}},
                                        7, label};
    return airfoil_batch_worker::payload_json(p);
}

Eigen::MatrixX2d naca0012(int n) {
    const theodorsen::Contour naca = theodorsen::naca4("0012", n);
    Eigen::MatrixX2d coords(naca.x.size(), 2);
    coords.col(0) = naca.x.matrix();
    coords.col(1) = naca.y.matrix();
    return coords;
}

}  // namespace

// A case whose engine fails comes back as the error record with the case's
// label, never as a result record that the application would store.
TEST(AirfoilBatchWorker, AFailingCaseReturnsTheErrorRecord) {
    for (const char* solver : {"theodorsen", "mizuno_bem"}) {
        SCOPED_TRACE(solver);
        const Json out = airfoil_batch_worker::run_case(batch_payload(solver, Eigen::MatrixX2d(2, 2), "case 3"));
        ASSERT_TRUE(out.contains("error")) << out.dump();
        EXPECT_FALSE(out.contains("result"));
        EXPECT_EQ(out.at("label"), "case 3");
        const std::string error = out.at("error").get<std::string>();
        EXPECT_EQ(error.rfind("case 3: ", 0), 0u) << error;
        EXPECT_GT(error.size(), std::string("case 3: ").size());
        EXPECT_THROW(airfoil_batch_worker::record_from_json(out), InvalidValue);
    }
}

// Every theory of the table runs its own engine in the worker and files its
// result under that engine's name and stored-run test, so that a batch of it
// finds the case it has done; only a key the table does not know falls back
// to the boundary-element method.
TEST(AirfoilBatchWorker, EachTheoryRunsItsOwnEngine) {
    const Eigen::MatrixX2d coords = naca0012(81);
    for (const EngineEntry& e : entries()) {
        SCOPED_TRACE(e.key);
        const Json payload = batch_payload(e.key, coords, e.key);
        const Json record = airfoil_batch_worker::run_case(payload);
        ASSERT_FALSE(record.contains("error")) << record.dump();
        const auto back = airfoil_batch_worker::record_from_json(record);
        EXPECT_EQ(back.solver_name, e.solver_name);
        EXPECT_EQ(back.cfg.settings_key, stored_run_settings(e.key, payload.at("settings")).settings_key);
    }
    const auto other = airfoil_batch_worker::record_from_json(
        airfoil_batch_worker::run_case(batch_payload("bem", coords, "other")));
    EXPECT_EQ(other.solver_name, "Mizuno-BEM");
}

// A result record read back in the application: a sound one gives back the
// run; one whose table sizes disagree with its data, or whose numbers are
// not numbers, is refused as InvalidValue (it names no allocation to try).
TEST(AirfoilBatchWorker, AResultRecordIsCheckedBeforeUse) {
    const Json record = airfoil_batch_worker::run_case(batch_payload("mizuno_bem", naca0012(61), "n0012"));
    ASSERT_FALSE(record.contains("error")) << record.dump();
    const auto back = airfoil_batch_worker::record_from_json(record);
    EXPECT_EQ(back.airfoil_id, 7);
    EXPECT_EQ(back.label, "n0012");
    EXPECT_EQ(back.solver_name, "Mizuno-BEM");
    ASSERT_EQ(back.result.points.size(), 2u);
    EXPECT_TRUE(back.cfg.settings_key.has_value());

    Json with_cp = record;
    Json& point = with_cp["result"]["points"][0];
    point["cp"] = Json{{"rows", 2}, {"cols", 3}, {"data", Json::array({0.0, 0.1, -0.5, 1.0, 0.0, 0.2})}};
    const auto table = airfoil_batch_worker::record_from_json(with_cp).result.points[0].cp;
    ASSERT_TRUE(table.has_value());
    ASSERT_EQ(table->rows(), 2);
    EXPECT_NEAR((*table)(1, 2), 0.2, 1e-15);
    EXPECT_NEAR((*table)(0, 2), -0.5, 1e-15);

    const int64_t wrap = int64_t{1} << 32;  // wrap * wrap is 2^64: zero once it wraps round
    const std::vector<Json> damaged = {
        Json{{"rows", 2}, {"cols", 3}, {"data", Json::array({0.0, 0.1, -0.5, 1.0, 0.0})}},
        Json{{"rows", -2}, {"cols", -3}, {"data", Json::array({0.0, 0.1, -0.5, 1.0, 0.0, 0.2})}},
        Json{{"rows", wrap}, {"cols", wrap}, {"data", Json::array()}},
        Json{{"rows", 1}, {"cols", 2}, {"data", Json::array({0.0, "x"})}},
        Json{{"rows", 1}, {"cols", 2}, {"data", "0 1"}},
        Json{{"rows", 1}, {"data", Json::array({0.0})}},
    };
    for (const Json& cp : damaged) {
        SCOPED_TRACE(cp.dump());
        Json bad = record;
        bad["result"]["points"][0]["cp"] = cp;
        EXPECT_THROW(airfoil_batch_worker::record_from_json(bad), InvalidValue);
    }
}

namespace {

// NACA 4412 with its thickness laid off square to the chord (y = yc +- yt,
// closed trailing edge): both surfaces share their abscissae, so that the
// leading edge (0, 0) is the point of least x and the chord line runs from it
// to the trailing edge (1, 0). Trailing edge, upper surface, leading edge,
// lower surface, trailing edge; 2 n + 1 rows.
Eigen::MatrixX2d vertical_naca4412(int n) {
    Eigen::MatrixX2d m(2 * n + 1, 2);
    for (int k = 0; k <= n; ++k) {
        const double x = 0.5 * (1.0 - std::cos(std::numbers::pi * k / n));
        const double yt = 0.6 * (0.2969 * std::sqrt(x) - 0.126 * x - 0.3516 * x * x + 0.2843 * x * x * x -
                                 0.1036 * x * x * x * x);
        const double yc = x < 0.4 ? 0.04 / 0.16 * (0.8 * x - x * x) : 0.04 / 0.36 * (0.2 + 0.8 * x - x * x);
        m.row(n - k) << x, yc + yt;
        m.row(n + k) << x, yc - yt;
    }
    m(0, 1) = m(2 * n, 1) = 0.0;
    return m;
}

}  // namespace

// The moment coefficient about the quarter chord of the chord line (leading
// to trailing edge) is a property of the section: every theory that gives
// one gives it whether the file lists the section 3 chords below y = 0 or
// 3 chords up and aft, at a tenth or ten times its size, in the other
// listing order or with its chord pitched 2 degrees nose up (at the same
// angle from the chord line); and it lies on the source and vortex panel
// solution of the exact contour (extrapolated from 400 and 800 panels a
// surface), about the same point.
TEST(TheoryEngines, QuarterChordMomentIsAPropertyOfTheSection) {
    const Eigen::MatrixX2d given = vertical_naca4412(50);
    const std::vector<double> alphas = {0.0, 4.0, 8.0};
    std::vector<double> reference;
    for (const double alpha : alphas) {
        double cm[2];
        for (int k = 0; k < 2; ++k) {
            const Eigen::MatrixX2d fine = vertical_naca4412(400 << k);
            const std::vector<double> x(fine.col(0).data(), fine.col(0).data() + fine.rows() - 1),
                y(fine.col(1).data(), fine.col(1).data() + fine.rows() - 1);
            cm[k] = halvane::testing::SourceVortexPanels(x, y).flow(alpha).cm_quarter;
        }
        reference.push_back(2.0 * cm[1] - cm[0]);
    }
    const double pitch = 2.0 * std::numbers::pi / 180.0;
    struct Case {
        const char* name;
        Eigen::MatrixX2d rows;
        double alpha_offset;  // the file's angle less the angle from the chord line
    };
    std::vector<Case> cases;
    cases.push_back({"as given", given, 0.0});
    cases.push_back({"3 chords down", given.rowwise() - Eigen::RowVector2d(0.0, 3.0), 0.0});
    cases.push_back({"3 chords up and aft", given.rowwise() + Eigen::RowVector2d(3.0, 3.0), 0.0});
    cases.push_back({"scale 0.1", 0.1 * given, 0.0});
    cases.push_back({"scale 10", 10.0 * given, 0.0});
    cases.push_back({"other listing", given.colwise().reverse(), 0.0});
    Eigen::Matrix2d nose_up;
    nose_up << std::cos(pitch), std::sin(pitch), -std::sin(pitch), std::cos(pitch);
    cases.push_back({"pitched 2 degrees", (nose_up * given.transpose()).transpose(), -2.0});
    // The share of the method's error against the panel solution, and the
    // invariance of a tilt (the least x moves round the nose with it).
    const std::pair<const char*, double> theories[] = {
        {"theodorsen", 1e-3}, {"imai", 1e-3}, {"moriya", 2e-3}, {"eppler", 3e-3}};
    for (const auto& [key, tolerance] : theories) {
        const auto theory = engine(key);
        std::vector<double> first;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(key) + ", " + c.name);
            Json settings = {{"alpha_start", alphas.front() + c.alpha_offset},
                             {"alpha_end", alphas.back() + c.alpha_offset},
                             {"alpha_step", 4.0},
                             {"want_cp", false},
                             {"want_bl", false}};
            const TheoryRun run = theory->run_airfoil("4412", c.rows, settings);
            if (run.result.points.size() != alphas.size()) {
                ADD_FAILURE() << run.result.points.size() << " points";
                continue;
            }
            for (size_t i = 0; i < alphas.size(); ++i) {
                const TheoryPoint& p = run.result.points[i];
                if (!p.converged) {
                    ADD_FAILURE() << "no result at " << alphas[i];
                    continue;
                }
                const double cm = p.values.at("CM").value();
                EXPECT_NEAR(cm, reference[i], tolerance) << alphas[i];
                if (first.size() < alphas.size()) {
                    first.push_back(cm);
                } else {
                    EXPECT_NEAR(cm, first[i], c.alpha_offset != 0.0 ? 2e-4 : 1e-7) << alphas[i];
                }
            }
        }
    }
}
