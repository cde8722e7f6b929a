#include "rooms/form_main.h"

#include "platform/app_state.h"

#include <QApplication>
#include <QCloseEvent>

namespace {
Form主窗体* theMainWindow = nullptr;
const QString kMainCaption = QStringLiteral("R-7300 澄川收银对接A14");
} // namespace

Form主窗体::Form主窗体(QWidget* parent) : QWidget(parent) {
    theMainWindow = this;
    setWindowTitle(kMainCaption);
    QApplication::setApplicationDisplayName(kMainCaption);
}

Form主窗体::~Form主窗体() {
    if (theMainWindow == this)
        theMainWindow = nullptr;
}

Form主窗体* Form主窗体::instance() {
    return theMainWindow;
}

void Form主窗体::Fun_连接状态显示() {}

void Form主窗体::closeEvent(QCloseEvent* event) {
    M_00_main::ExitFlag = true;
    event->accept();
}
