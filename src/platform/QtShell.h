#pragma once

#include "platform/Shell.h"

namespace quenlyte {

// The real desktop shell, through the desktop's URL handlers.
class QtShell : public IShell {
public:
    bool OpenFolder(const QString& folder) override;
    bool OpenWebPage(const QString& url) override;
};

}  // namespace quenlyte
