#pragma once

#include <QString>

namespace quenlyte {

// The progress bar with a caption that long operations drive: the main window's
// ProgressBar1. Value runs from 0 to 100; larger values are accepted and shown as full.
class IProgressView {
public:
    virtual ~IProgressView() = default;
    virtual double Value() const = 0;
    virtual void SetValue(double) = 0;
    virtual QString Text() const = 0;
    virtual void SetText(const QString&) = 0;
};

}  // namespace quenlyte
