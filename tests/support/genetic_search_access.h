// The tests' way to the genetic search's selection, crossover and mutation.
#pragma once

#include <vector>

#include "optimisation/autocalc_genetic.h"

namespace halvane::autocalc {

struct GeneticSearchTestAccess {
    static Genome select(GeneticSearch& s, const std::vector<EvaluationRecord>& scored) { return s._select(scored); }
    static Genome crossover(GeneticSearch& s, const Genome& a, const Genome& b) { return s._crossover(a, b); }
    static Genome mutate(GeneticSearch& s, const Genome& genome) { return s._mutate(genome); }
};

}  // namespace halvane::autocalc
