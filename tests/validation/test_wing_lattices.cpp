#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <numbers>
#include "validation/validation.h"
#include "wing/ginbon_vlm.h"
#include "wing/katz_vlm.h"
#include "wing/qvlm_airframe.h"
#include "wing/wing_coefficients.h"
#include "wing/span_loading_fixtures.h"
namespace wing = halvane::wing;
using namespace halvane::testing;
constexpr double PI = std::numbers::pi;
constexpr double DEG = PI / 180;
TEST(Explore, All) {
  struct W { const char* name; halvane::aircraft::AircraftSpec spec; };
  std::vector<W> wings{{"rect6", flat(rectangular_wing(6))}, {"ell6", flat(elliptic_wing(6))}, {"ell12", flat(elliptic_wing(12))}, {"sw45", flat(rectangular_wing(5, 45))}};
  for (auto& w : wings) {
    for (int n : {12, 24, 48}) {
      wing::katz::KatzOptions o; o.alpha_deg = 4; o.camber = false; o.tails = false; o.n_span = n;
      auto r = wing::katz::analyze(w.spec, o);
      printf("%s katz n%d CLa %.4f CL/a %.4f e %.4f\n", w.name, n, r.cl_alpha, r.cl/(4*DEG), r.span_efficiency);
    }
    for (std::string m : {"horseshoe", "ring"}) for (int n : {40, 80, 160}) {
      wing::ginbon::GinbonOptions o; o.alpha_deg = 4; o.camber = false; o.n_span = n; o.method = m;
      if (m == "ring" && n == 160) continue;
      auto r = wing::ginbon::analyze(w.spec, o);
      printf("%s %s n%d CLa %.4f CL/a %.4f e %.4f AR %.4f\n", w.name, m.c_str(), n, r.cl_alpha, r.cl/(4*DEG), r.span_efficiency, r.aspect_ratio);
    }
    for (int n : {24, 48}) {
      auto pf = wing::qvlm::planform_from_airframe(w.spec, n);
      auto r = wing::qvlm::solve_wing(pf, 6, 4*DEG);
      printf("%s qvlm n%d CLa %.4f CL/a %.4f e %.4f strips %zu\n", w.name, n, r.CL_alpha, r.CL/(4*DEG), r.CL*r.CL/(PI*pf.AR()*r.CDi), r.strips.size());
    }
    for (int n : {16, 32}) {
      wing::coefficients::WeissingerModel model(wing::coefficients::shape_from_airframe(w.spec), n);
      auto rows = wing::coefficients::compute_rows(w.spec, 4, 0, 0, 0, &model);
      printf("%s table n%d", w.name, n);
      for (auto& row : rows) if (row.label=="揚力傾斜"||row.label=="空力効率"||row.label=="Cl/beta"||row.label=="Cl/p"||row.label=="Cl/n"||row.label=="Cn/p"||row.label=="Cm/alpha") printf(" %s %s", row.label.c_str(), row.value.c_str());
      printf("\n");
    }
    fflush(stdout);
  }
}
