#include "platform/message_box.h"

#include <QGuiApplication>
#include <QMessageBox>

namespace platform {
namespace {
std::function<void(const QString&)> messageRecorder;

// The caption is the application's title, which the main window sets as it loads,
// unless the caller names another.
QMessageBox* makeBox(const QString& text,
                     const QString& caption = QGuiApplication::applicationDisplayName()) {
    auto* box = new QMessageBox(QMessageBox::NoIcon, caption, text, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    return box;
}
} // namespace

void messageBox(const QString& text) {
    messageBox(text, QGuiApplication::applicationDisplayName());
}

void messageBox(const QString& text, const QString& caption) {
    if (messageRecorder) {
        messageRecorder(text);
        return;
    }
    makeBox(text, caption)->exec();
}

QPointer<QObject> messageBoxNonModal(const QString& text) {
    if (messageRecorder) {
        messageRecorder(text);
        return nullptr;
    }
    auto* box = makeBox(text);
    box->setModal(false);
    box->show();
    return box;
}

TestSeam messageBoxRecorderForTest(std::function<void(const QString&)> recorder) {
    return replaceForTest(messageRecorder, std::move(recorder));
}

} // namespace platform
