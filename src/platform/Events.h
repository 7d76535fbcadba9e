#pragma once

namespace quenlyte {

// Runs the window events that are waiting, so windows repaint and take input while a
// long operation works on the user-interface thread.
void PumpEvents();

}  // namespace quenlyte
