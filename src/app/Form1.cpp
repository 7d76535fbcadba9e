#include "app/Form1.h"

#include <QCloseEvent>
#include <QCoreApplication>

#include "app/Contact.h"
#include "app/WindowSupport.h"

namespace quenlyte {

Form1::Form1(Services& services, QWidget* parent) : QWidget(parent), mServices(services) {
    setObjectName(QStringLiteral("Form1"));
    setFixedSize(Twips(8040), Twips(5310));
    mPointerBinder = new PointerBinder(this, mPointer);
}

void Form1::Form_Load() {
    setWindowTitle(contact::kProductName);
    setWindowIcon(ApplicationIcon());
}

void Form1::closeEvent(QCloseEvent* event) {
    // Closing the main window ends the program at once, also in the middle of a run.
    event->accept();
    QCoreApplication::exit(0);
}

}  // namespace quenlyte
