#pragma once

#include <QString>

namespace quenlyte {

// The desktop shell: opening a folder in the file browser or a web page in the browser.
// Both return without waiting; the result says only whether the request was handed over.
class IShell {
public:
    virtual ~IShell() = default;
    virtual bool OpenFolder(const QString& folder) = 0;
    virtual bool OpenWebPage(const QString& url) = 0;
};

}  // namespace quenlyte
