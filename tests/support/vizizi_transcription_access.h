// The tests' way to where a transcription lays out its pieces.
#pragma once

#include <map>
#include <string>

#include "optimisation/vizizi_nlp.h"

namespace halvane::vizizi {

struct TranscriptionTestAccess {
    static const std::map<std::string, Slice>& slices(const Transcription& t) { return t._slices; }
};

}  // namespace halvane::vizizi
