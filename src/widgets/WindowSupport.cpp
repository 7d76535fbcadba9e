/*
 * Shared window helpers: colours, button and font setup, the report-list setup, centring on the
 * screen, the drawn application icon, cursor loading, and PointerBinder, which ties a
 * PointerState's code to the cursor a window shows. LoadCaptionIconAndPointer runs trap steps 104,
 * 106 and 108 in order and hands a loaded cursor to the binder. The binder subscribes to the state
 * in its constructor, so both SetCustomCursor and later code changes end in Show. WatchChildren
 * covers only the children present when it is called, so it belongs after a window's controls are
 * built. CentreOnScreen may leave behind a CentreWhenFramed filter, which re-centres the window
 * once and then deletes itself.
 */
#include "widgets/WindowSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTreeView>

#include "base/Contact.h"
#include "base/ErrorTrap.h"
#include "base/SharedRoutines.h"
#include "platform/Environment.h"
#include "platform/PlatformError.h"

namespace quenlyte {

void ApplyWindowColors(QWidget* window) {
    // The colour comes from the application palette, not the window's own, so it does not depend
    // on a palette the window already had.
    const QColor buttonFace = QApplication::palette().color(QPalette::Button);
    auto paint = [&](QWidget* widget) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, buttonFace);
        widget->setPalette(palette);
        // Without auto-fill the widget does not paint its Window role, and the colour set above
        // would never show.
        widget->setAutoFillBackground(true);
    };
    paint(window);
    // findChildren searches all the way down, so controls inside frames are reached too; every
    // other widget type keeps its palette.
    for (QWidget* child : window->findChildren<QWidget*>()) {
        if (qobject_cast<QRadioButton*>(child) || qobject_cast<QCheckBox*>(child) ||
            qobject_cast<QGroupBox*>(child) || qobject_cast<QLabel*>(child)) {
            paint(child);
        }
    }
}

QPushButton* MakePushButton(QWidget* parent, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    // With auto-default on, a focused button can become the default and take Enter; turning it off
    // keeps Enter from clicking it.
    button->setAutoDefault(false);
    return button;
}

QFont WindowFont(qreal pointSize) {
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(pointSize);
    font.setBold(true);
    return font;
}

void SetUpReportView(QTreeView* view) {
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setUniformRowHeights(true);
    view->setAllColumnsShowFocus(true);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->header()->setStretchLastSection(false);
    view->header()->setSectionsMovable(false);
}

namespace {
void CentreFrame(QWidget* window) {
    // A window not yet placed on a screen falls back to the primary screen; if there is no screen
    // at all, nothing moves.
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    // Once the window is framed, frameGeometry includes the title bar and borders, so the frame
    // rather than the client area is centred.
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

// A window's frame (title bar and borders) is known only once the window manager has framed
// the shown window; until then the window alone is centred, which leaves the framed window
// low by half the title bar. This centres it once more, when the frame first shows.
class CentreWhenFramed : public QObject {
public:
    // The filter is parented to the window, so it is destroyed along with the window if the frame
    // never shows.
    explicit CentreWhenFramed(QWidget* window) : QObject(window), mWindow(window) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A frame size that differs from the client size means the window manager has framed the
        // window; until then, Move and Show pass by untouched.
        if (watched == mWindow &&
            (event->type() == QEvent::Move || event->type() == QEvent::Show) &&
            mWindow->frameGeometry().size() != mWindow->size()) {
            // The filter is removed before re-centring, so the Move that CentreFrame causes is not
            // handled a second time; deleteLater waits until control has left this filter.
            mWindow->removeEventFilter(this);
            CentreFrame(mWindow);
            deleteLater();
        }
        // Always false: the window still receives every event.
        return false;
    }

private:
    QWidget* mWindow;
};
}  // namespace

void CentreOnScreen(QWidget* window) {
    CentreFrame(window);
    // Example: on a hidden, unframed window the two sizes are equal, so a filter is left to centre
    // it again when it is first framed; a window that is already framed or visible needs no
    // filter.
    const bool framed = window->frameGeometry().size() != window->size();
    if (!framed && !window->isVisible()) new CentreWhenFramed(window);
}

QIcon ApplicationIcon() {
    // Two waves becoming one: drawn here so the program carries no image of anyone else's.
    QIcon icon;
    // One pixmap is drawn for each common icon size, so each size gets its own drawing.
    for (int size : {16, 24, 32, 48, 64, 128}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // Every coordinate is a fraction of s, so one drawing fits every size; at 16 the corner
        // radius is 3.2 and the white line is 1.6 wide, and the qMax floors keep strokes visible
        // at smaller sizes.
        const qreal s = size;
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x1f, 0x6f, 0x8b));
        painter.drawRoundedRect(QRectF(0, 0, s, s), s * 0.2, s * 0.2);
        auto wave = [&](qreal y, qreal amplitude, const QColor& color, qreal width) {
            QPainterPath path;
            path.moveTo(s * 0.12, y);
            // Each wave starts near the left edge at height y and curves to the shared point
            // (0.55s, 0.5s); the negative amplitude passed for the lower wave mirrors its curve.
            path.cubicTo(s * 0.3, y - amplitude, s * 0.4, y + amplitude, s * 0.55, s * 0.5);
            painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(path);
        };
        wave(s * 0.3, s * 0.18, QColor(0xbf, 0xe9, 0xf2), qMax(1.0, s * 0.07));
        wave(s * 0.7, -s * 0.18, QColor(0xbf, 0xe9, 0xf2), qMax(1.0, s * 0.07));
        painter.setPen(QPen(Qt::white, qMax(1.5, s * 0.1), Qt::SolidLine, Qt::RoundCap));
        // A white line runs from the meeting point to the right edge: the single wave that the two
        // become.
        painter.drawLine(QPointF(s * 0.55, s * 0.5), QPointF(s * 0.88, s * 0.5));
        // The painter is ended before the pixmap goes into the icon, so all drawing is finished
        // first.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QCursor LoadCursorFile(const QString& path) {
    QImageReader reader(path);
    const QImage image = reader.read();
    // A missing file and an unreadable format both produce a null image; the reader's error text
    // goes into the message.
    if (image.isNull()) {
        throw PlatformError(errors::kInvalidCall, QStringLiteral("Invalid picture: ") + path +
                                                      QStringLiteral(" (") + reader.errorString() +
                                                      QStringLiteral(")"));
    }
    // The hot spot is the image's top-left corner.
    return QCursor(QPixmap::fromImage(image), 0, 0);
}

void LoadCaptionIconAndPointer(ErrorTrap& trap, QWidget* window, PointerBinder& binder,
                               const Environment& environment) {
    trap.Step(104, [&] {
        window->setWindowTitle(contact::kProductName);
        window->setWindowIcon(ApplicationIcon());
    });
    const QString cursorFile = environment.InProgramFolder(QStringLiteral("HAND-M.CUR"));
    // If the cursor file is missing, step 108 is skipped; an unreadable file makes LoadCursorFile
    // throw inside step 108, and the trap reports that step.
    if (trap.TestOrTrue(106, [&] { return PathExists(cursorFile); })) {
        trap.Step(108, [&] { binder.SetCustomCursor(LoadCursorFile(cursorFile)); });
    }
}

PointerBinder::PointerBinder(QWidget* window, PointerState& pointer)
    : QObject(window), mWindow(window), mPointer(pointer) {
    // From here on, every change of the state's code goes through Show and changes the window's
    // cursor.
    mPointer.OnChange([this](int code) { Show(code); });
    // Mouse tracking delivers moves with no button held, which the filter needs to follow the
    // pointer.
    window->setMouseTracking(true);
    window->installEventFilter(this);
}

void PointerBinder::SetCustomCursor(const QCursor& cursor) {
    mCustomCursor = cursor;
    mHasCustomCursor = true;
    // The current code is applied again, so a window already in the custom state switches to the
    // loaded cursor at once.
    Show(mPointer.Code());
}

void PointerBinder::MarkNeutral(QWidget* widget) {
    // eventFilter reads this property while walking up from the widget under the pointer.
    widget->setProperty("quenlytePointerNeutral", true);
}

void PointerBinder::WatchChildren() {
    // Only children that exist now are covered; controls created later need another call.
    for (QWidget* child : mWindow->findChildren<QWidget*>()) {
        child->setMouseTracking(true);
        child->installEventFilter(this);
    }
}

bool PointerBinder::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter) {
        // A move that a child ignored travels on to its parents, and entering a child from
        // outside enters its parents too: only the widget right under the pointer counts.
        auto* widget = qobject_cast<QWidget*>(watched);
        const auto* pointerEvent = dynamic_cast<const QSinglePointEvent*>(event);
        if (widget != nullptr && pointerEvent != nullptr &&
            widget->childAt(pointerEvent->position().toPoint()) != nullptr) {
            return false;
        }
        // The walk stops at the window, so a mark placed on the window itself is never read.
        for (QObject* object = watched; object != nullptr && object != mWindow;
             object = object->parent()) {
            if (object->property("quenlytePointerNeutral").toBool()) return false;
        }
        // Only the watched widget's own type counts: a push button asks for the button pointer and
        // anything else for the surface pointer; PointerState decides whether either call changes
        // a busy code.
        if (qobject_cast<QPushButton*>(watched)) {
            mPointer.OverButton();
        } else {
            mPointer.OverSurface();
        }
    }
    // Always false: the filter only watches, and the widgets still get their events.
    return false;
}

void PointerBinder::Show(int code) {
    switch (code) {
        case PointerState::kBusy:
            mWindow->setCursor(Qt::WaitCursor);
            break;
        case PointerState::kCustom:
            // With no cursor file loaded, the fallback shape is shown; it is a pointing hand
            // unless SetCustomFallback changed it.
            mWindow->setCursor(mHasCustomCursor ? mCustomCursor : QCursor(mCustomFallback));
            break;
        // Every other code, kDefault included, shows the arrow.
        default:
            mWindow->setCursor(Qt::ArrowCursor);
            break;
    }
}

}  // namespace quenlyte
