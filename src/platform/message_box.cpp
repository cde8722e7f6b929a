#include "platform/message_box.h"

#include <QMessageBox>

namespace platform {
namespace {
std::function<void(const QString&)> messageRecorder;

QMessageBox* makeBox(const QString& text, const QString& caption = QStringLiteral("roombridge")) {
    auto* box = new QMessageBox(QMessageBox::NoIcon, caption, text, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    return box;
}
} // namespace

void messageBox(const QString& text) {
    messageBox(text, QStringLiteral("roombridge"));
}

void messageBox(const QString& text, const QString& caption) {
    if (messageRecorder) {
        messageRecorder(text);
        return;
    }
    makeBox(text, caption)->exec();
}

void messageBoxNonModal(const QString& text) {
    if (messageRecorder) {
        messageRecorder(text);
        return;
    }
    auto* box = makeBox(text);
    box->setModal(false);
    box->show();
}

void setMessageBoxRecorder(std::function<void(const QString&)> recorder) {
    messageRecorder = std::move(recorder);
}

} // namespace platform
