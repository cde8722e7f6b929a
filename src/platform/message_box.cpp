#include "platform/message_box.h"

#include <QMessageBox>

namespace platform {
namespace {
std::function<void(const QString&)> messageRecorder;

QMessageBox* makeBox(const QString& text) {
    auto* box =
        new QMessageBox(QMessageBox::NoIcon, QStringLiteral("roombridge"), text, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    return box;
}
} // namespace

void messageBox(const QString& text) {
    if (messageRecorder) {
        messageRecorder(text);
        return;
    }
    makeBox(text)->exec();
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
