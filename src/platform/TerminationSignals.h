#pragma once

#include <QObject>

class QSocketNotifier;

namespace quenlyte {

// Turns the signals that ask a program to end (SIGTERM, SIGINT from Ctrl+C, SIGHUP when its
// terminal goes away at a logout) into the Qt signal Received, delivered by the event loop
// (also while events are pumped during a long operation), so the program can end as it
// does when its window is closed: stop its work, delete its temporary files, return from
// main. The handlers only write the signal's number into a pipe; everything else happens
// in the event loop. A signal that was ignored when the object was made (as nohup ignores
// SIGHUP) stays ignored. One object per process; its destruction restores the actions the
// signals had before. Does nothing on Windows.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

signals:
    void Received(int signalNumber);

private:
    void ReadPipe();

    QSocketNotifier* mNotifier = nullptr;
};

}  // namespace quenlyte
