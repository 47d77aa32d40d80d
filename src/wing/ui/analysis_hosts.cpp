#include "wing/ui/analysis_hosts.h"

namespace halvane::wing {

AnalysisHostFactories& analysis_host_factories() {
    static AnalysisHostFactories factories;
    return factories;
}

}  // namespace halvane::wing
