#pragma once

#include <QCursor>
#include <QFont>
#include <QIcon>
#include <QObject>

#include "base/Pointer.h"

class QPushButton;
class QTreeView;
class QWidget;

namespace quenlyte {

// Window layouts are given in twips; 15 twips make one pixel at 96 dots per inch.
constexpr int Twips(int twips) { return twips / 15; }

// Names a control and places it by its layout in twips, relative to its container.
template <typename Control>
Control* Place(Control* control, const QString& name, int left, int top, int width, int height) {
    control->setObjectName(name);
    control->setGeometry(Twips(left), Twips(top), Twips(width), Twips(height));
    return control;
}

// A push button that never acts as the window's default button.
QPushButton* MakePushButton(QWidget* parent, const QString& caption);

// The windows' text face: Arial, bold, at the given size.
QFont WindowFont(qreal pointSize);

// A tree view set up as a plain report list: rows of columns, whole rows selected, nothing
// to expand or edit, fixed column order.
void SetUpReportView(QTreeView* view);

// Gives the window, and every option button, check box, frame and label on it, the
// system's button-face colour. Other controls keep their colours.
void ApplyWindowColors(QWidget* window);

// Places a top-level window, with its frame, in the middle of its screen. Called before the
// window is first shown, it centres it again once the window manager has framed it.
void CentreOnScreen(QWidget* window);

// The application icon that every window shows.
QIcon ApplicationIcon();

// Loads a cursor image file (the custom pointer). Throws PlatformError when it cannot be read.
QCursor LoadCursorFile(const QString& path);

class ErrorTrap;
class Environment;
class PointerBinder;

// The load steps every window shares: [104] caption "Quenlyte" and the application icon,
// [106] whether the cursor file HAND-M.CUR is beside the program, [108] loading it as the
// window's custom pointer.
void LoadCaptionIconAndPointer(ErrorTrap& trap, QWidget* window, PointerBinder& binder,
                               const Environment& environment);

// Connects a window's pointer code to what the window shows and to the pointer moving
// over its controls: push buttons ask for the custom pointer, everything else (except the
// widgets marked as neutral) for the default one, and a busy code is left alone.
class PointerBinder : public QObject {
    Q_OBJECT
public:
    PointerBinder(QWidget* window, PointerState& pointer);

    void SetCustomCursor(const QCursor& cursor);
    // What the custom pointer code shows while no cursor file is loaded.
    void SetCustomFallback(Qt::CursorShape shape) { mCustomFallback = shape; }
    // Moving over this widget (and its children) changes nothing.
    void MarkNeutral(QWidget* widget);
    // Installs the move watch on every child widget now on the window.
    void WatchChildren();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Show(int code);

    QWidget* mWindow;
    PointerState& mPointer;
    QCursor mCustomCursor;
    bool mHasCustomCursor = false;
    Qt::CursorShape mCustomFallback = Qt::PointingHandCursor;
};

}  // namespace quenlyte
