// The tests' way to where a transcription lays out its pieces, and to its SLSQP spacer rows.
#pragma once

#include <map>
#include <string>

#include "optimisation/vizizi_nlp.h"

namespace halvane::vizizi {

struct TranscriptionTestAccess {
    static const std::map<std::string, Slice>& slices(const Transcription& t) { return t._slices; }
    static void set_spacer_rows(Transcription& t, bool on) { t._spacer_rows = on; }
};

}  // namespace halvane::vizizi
