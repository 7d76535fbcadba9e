#pragma once

#include <QString>

#include "reduce/FaithfulCopy.h"

namespace quenlyte::fuzz {

// Plans the faithful copy of source, writes it (with a stand-in for SoX's output where the
// plan runs SoX: the right number of frames of a known pattern) and checks that the copy
// reads back as a finished one-channel WAV in the source's format, holding the source's
// carried chunks byte for byte in their order and place, and the right samples.
// Returns the plan (a plan where SoX writes the copy itself checked as one with its raw mix).
FaithfulPlan CopyAndCheck(const QString& source);

}  // namespace quenlyte::fuzz
