#pragma once

#include <QElapsedTimer>
#include <functional>

namespace quenlyte {

// What a window gives a long operation of the core (a folder scan, a save) to run between
// its steps: the window's own events, so it stays responsive and can stop the operation.
// The core never runs events itself; without a pump it runs straight through.
using EventPump = std::function<void()>;

// Runs the window events that are waiting, so windows repaint and take input while a
// long operation works on the user-interface thread.
void PumpEvents();

// Pumps window events at most once a frame, for a loop that would otherwise pump far more
// often than a screen can show: each pump repaints whatever changed since the last one, so
// a loop over many quick steps would spend its time painting states nobody sees. The first
// call runs the events at once; later ones only when the interval has passed since the
// last pump. Input waits at most an interval or two longer than with a pump at every step.
class FramePump {
public:
    static constexpr int kFrameMilliseconds = 16;

    explicit FramePump(int intervalMilliseconds = kFrameMilliseconds)
        : mInterval(intervalMilliseconds) {}

    void Pump();
    // Pumps only when two intervals have passed: for a point in a loop that another pump
    // point usually follows within the same frame, so that the other one does the pumping.
    void PumpIfOverdue();

private:
    void PumpAfter(int milliseconds);

    int mInterval;
    QElapsedTimer mLast;
};

// Sleeps until at least one event arrives (a started program ended or wrote, a timer ran
// out, work handed back from another thread) and runs the events that are waiting.
void WaitForEvents();

}  // namespace quenlyte
