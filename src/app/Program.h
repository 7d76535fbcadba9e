#pragma once

#include <QStringList>

class QApplication;

namespace quenlyte {

struct Services;

// The window program from its start to its end, with the services main() composed: removes
// the work folders that ended programs left, shows the main window centred, and runs the
// event loop until the program ends. A termination signal (SIGTERM, SIGINT, SIGHUP) or the
// end of the desktop session ends it as closing its shown window does. The files and
// folders named at start join the list once the window shows. Returns the exit code.
int RunProgram(QApplication& app, Services& services, const QStringList& startPaths = {});

}  // namespace quenlyte
