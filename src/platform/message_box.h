#pragma once
// Message boxes shown to the operator, behind one function so that tests can
// record the texts instead of blocking on a modal box.

#include "platform/test_seam.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QWidget;

namespace platform {

// The program's title, the caption of its message boxes. Window captions stay
// as each window sets them (nothing is appended to them).
void setApplicationTitle(const QString& title);
QString applicationTitle();

// The window the message boxes belong to (the main window): the window manager
// keeps them above it. Null (or a closed window) leaves them on their own.
void setMessageBoxOwner(QWidget* owner);

// When nobody sees the windows (platform::windowsSeen), a box does not wait for a
// click that will never come: its caption and text go to the log as a warning and
// it takes its only answer, OK, at once; a non-modal box is closed at once too.

// Shows a modal box with the text and an OK button; returns when it is closed.
void messageBox(const QString& text);
// The same with a caption of the caller's own.
void messageBox(const QString& text, const QString& caption);

// Shows a box that does not block the caller and does not take the keyboard from
// the window in use; it closes itself when the operator presses OK. The pointer
// tells the caller whether the box is still open (it is null once the box has
// closed, and null for a recorded box or one that nobody can see).
QPointer<QObject> messageBoxNonModal(const QString& text);

// Test seam: while it lasts, both functions hand the text to the recorder instead
// (an empty recorder shows real boxes).
TestSeam messageBoxRecorderForTest(std::function<void(const QString&)> recorder);

} // namespace platform
