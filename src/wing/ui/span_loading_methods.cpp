#include "wing/ui/span_loading_methods.h"

#include "wing/ui/qvlm_tab.h"

namespace halvane::wing {

std::unique_ptr<SpanLoadingMethod> span_loading_method(std::string_view key) {
    if (key == "prandtl") return prandtl_method();
    if (key == "multhopp") return multhopp_method();
    if (key == "lotz") return lotz_method();
    if (key == "schrenk") return schrenk_method();
    if (key == "tani") return tani_method();
    if (key == "mutterperl") return mutterperl_method();
    if (key == "falkner") return falkner_method();
    if (key == "sivells") return sivells_method();
    if (key == "lippisch") return lippisch_method();
    if (key == "weissinger") return weissinger_method();
    if (key == "weissinger_l") return weissinger_l_method_tab();
    if (key == "katz") return katz_method();
    if (key == "ginbon") return ginbon_method();
    if (key == "qvlm") return qvlm_method();
    return nullptr;
}

SpanLoadingTab* make_span_loading_tab(std::string_view key, QWidget* parent) {
    std::unique_ptr<SpanLoadingMethod> method = span_loading_method(key);
    return method ? new SpanLoadingTab(std::move(method), parent) : nullptr;
}

}  // namespace halvane::wing
