#pragma once

#include "platform/Dialogs.h"
#include "platform/Environment.h"
#include "platform/Random.h"
#include "platform/Settings.h"
#include "platform/Shell.h"

namespace quenlyte {

// The services the windows and operations reach the platform through. main() composes
// the real ones; tests compose fakes for dialogs, shell and randomness and real others.
struct Services {
    IDialogs& dialogs;
    IShell& shell;
    IRandom& random;
    SettingsStore& settings;
    Environment& environment;
};

}  // namespace quenlyte
