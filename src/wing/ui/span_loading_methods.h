// The span-loading methods as the tab frame shows them (span_loading_tab.h):
// each is its solver with its inputs, texts, summary, plot pages, CSV columns
// and overlay label.
//
//   key          tab caption   solver
//   "prandtl"    Zudezuz       analyze_prandtl (section data from the catalogue)
//   "multhopp"   Multhopp      analyze_multhopp
//   "lotz"       Lotz          analyze_lotz
//   "schrenk"    Schrenk       analyze_schrenk
//   "tani"       Tani          analyze_tani
//   "mutterperl" Mutterperl    analyze_mutterperl
//   "falkner"    Falkner       analyze_falkner
//   "sivells"    Sivells       analyze_sivells (section data from the catalogue)
//   "lippisch"   Lippisch      analyze_lippisch
//   "weissinger"   線形Weissinger  weissinger_lifting_line::analyze
//   "weissinger_l" Weiss-L-法      weissinger_l_method::analyze
//   "katz"       VLM(Katz)     katz::analyze
//   "ginbon"     VLM銀本       ginbon::analyze
//   "qvlm"       QVLM          qvlm::solve_wing on the airframe's planform and camber slope (qvlm_tab.h)
// The Weissinger and vortex-lattice tabs report progress, stop on request
// and show a spanwise table; the Weissinger CSV has one row per station only.
#pragma once

#include <array>
#include <memory>
#include <string_view>

#include "wing/ui/span_loading_tab.h"

class QWidget;

namespace halvane::wing {

std::unique_ptr<SpanLoadingMethod> prandtl_method();
std::unique_ptr<SpanLoadingMethod> multhopp_method();
std::unique_ptr<SpanLoadingMethod> lotz_method();
std::unique_ptr<SpanLoadingMethod> schrenk_method();
std::unique_ptr<SpanLoadingMethod> tani_method();
std::unique_ptr<SpanLoadingMethod> mutterperl_method();
std::unique_ptr<SpanLoadingMethod> falkner_method();
std::unique_ptr<SpanLoadingMethod> sivells_method();
std::unique_ptr<SpanLoadingMethod> lippisch_method();
std::unique_ptr<SpanLoadingMethod> weissinger_method();
std::unique_ptr<SpanLoadingMethod> weissinger_l_method_tab();
std::unique_ptr<SpanLoadingMethod> katz_method();
std::unique_ptr<SpanLoadingMethod> ginbon_method();

inline constexpr std::array<std::string_view, 9> SPAN_LOADING_METHOD_KEYS{
    "prandtl", "multhopp", "lotz", "schrenk", "tani", "mutterperl", "falkner", "sivells", "lippisch"};

inline constexpr std::array<std::string_view, 2> WEISSINGER_METHOD_KEYS{"weissinger", "weissinger_l"};

inline constexpr std::array<std::string_view, 3> LATTICE_METHOD_KEYS{"katz", "ginbon", "qvlm"};

// The method of a key (either list); null for an unknown key.
std::unique_ptr<SpanLoadingMethod> span_loading_method(std::string_view key);
// The tab of a key (null for an unknown key).
SpanLoadingTab* make_span_loading_tab(std::string_view key, QWidget* parent = nullptr);

}  // namespace halvane::wing
