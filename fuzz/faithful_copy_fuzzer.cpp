// The faithful copy of arbitrary bytes: the plan, the copy written from it, and the copy read
// back through the chunk walker (see CopyAndCheck).
#include <cstdint>

#include "CopyCheck.h"
#include "FuzzSupport.h"

using namespace quenlyte;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QString path = fuzz::ScratchPath("source.wav");
    fuzz::WriteFile(path, reinterpret_cast<const char*>(data), size);
    fuzz::CopyAndCheck(path);
    return 0;
}
