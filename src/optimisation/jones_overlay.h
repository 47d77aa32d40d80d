// A Jones result as the overlay the modelling view draws on the 3-D model:
// lift vectors and the circulation along both wings, at most about 80
// stations. The result already covers both wings, so nothing is mirrored.
#pragma once

#include "optimisation/jones.h"
#include "wing/analysis_overlay.h"

namespace halvane::jones {

// Stations η = y/s (clipped to ±1), thinned to every (n div 80)-th; chords
// from the result, else the airframe's chord at |η|; Γ and the lift per span
// as they are.
wing::AnalysisOverlay jones_overlay(const JonesResult& result, const aircraft::AircraftSpec& airframe);

}  // namespace halvane::jones
