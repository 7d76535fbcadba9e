#pragma once

namespace quenlyte {

// Runs the window events that are waiting, so windows repaint and take input while a
// long operation works on the user-interface thread.
void PumpEvents();

// Sleeps until at least one event arrives (a started program ended or wrote, a timer ran
// out, work handed back from another thread) and runs the events that are waiting.
void WaitForEvents();

}  // namespace quenlyte
