#pragma once

#include <QWidget>

#include "app/Pointer.h"
#include "app/Services.h"

namespace quenlyte {

class PointerBinder;

// The main window: the file list and the buttons that start every operation.
class Form1 : public QWidget {
    Q_OBJECT
public:
    explicit Form1(Services& services, QWidget* parent = nullptr);

    // The start-up sequence; main() calls it once before showing the window.
    void Form_Load();

    PointerState& Pointer() { return mPointer; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Services& mServices;
    PointerState mPointer;
    PointerBinder* mPointerBinder = nullptr;
};

}  // namespace quenlyte
