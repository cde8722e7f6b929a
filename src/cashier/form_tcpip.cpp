#include "cashier/form_tcpip.h"

#include "platform/app_state.h"

#include <QCloseEvent>

namespace {
Form_TCPIP* theHttpWindow = nullptr;
}

Form_TCPIP::Form_TCPIP(QWidget* parent) : QWidget(parent) {
    theHttpWindow = this;
    setWindowTitle(QStringLiteral("TCP/IP"));
}

Form_TCPIP::~Form_TCPIP() {
    if (theHttpWindow == this)
        theHttpWindow = nullptr;
}

Form_TCPIP* Form_TCPIP::instance() {
    return theHttpWindow;
}

void Form_TCPIP::Fun_房态Web循环发送() {}

void Form_TCPIP::Fun_关闭连接() {}

void Form_TCPIP::closeEvent(QCloseEvent* event) {
    M_00_main::ExitFlag = true;
    event->accept();
}
