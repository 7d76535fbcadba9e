/*
 * Keeps a window's pointer code and calls the change callback only when the code really changes,
 * so repeated hover events redraw nothing.
 */
#include "base/Pointer.h"

namespace quenlyte {

void PointerState::Set(int code) {
    if (code == mCode) return;
    mCode = code;
    if (mOnChange) mOnChange(code);
}

void PointerState::OverButton() {
    if (!IsBusy()) Set(kCustom);
}

void PointerState::OverSurface() {
    if (!IsBusy()) Set(kDefault);
}

}  // namespace quenlyte
