#pragma once

#include <functional>

namespace quenlyte {

// A window's pointer code: 0 the default arrow, 11 the hourglass of a long operation,
// 99 the window's custom pointer. While the hourglass shows, moving over controls changes
// nothing; only the operation that set it puts it back. The window draws the code it is
// told through the change callback.
class PointerState {
public:
    static constexpr int kDefault = 0;
    static constexpr int kBusy = 11;
    static constexpr int kCustom = 99;

    int Code() const { return mCode; }
    bool IsBusy() const { return mCode == kBusy; }

    // Sets the code unconditionally (long operations use this for 11 and back to 0).
    void Set(int code);

    // Pointer moved over a push button: the custom pointer, unless busy.
    void OverButton();
    // Pointer moved over the window's surface or one of its plain controls: default, unless busy.
    void OverSurface();

    void OnChange(std::function<void(int)> callback) { mOnChange = std::move(callback); }

private:
    int mCode = kDefault;
    std::function<void(int)> mOnChange;
};

}  // namespace quenlyte
