#include "rooms/form_main.h"

#include "params/parameter_file.h"
#include "params/shared_values.h"
#include "platform/app_state.h"

#include <QApplication>
#include <QCloseEvent>

namespace {
Form主窗体* theMainWindow = nullptr;
const QString kMainCaption = QStringLiteral("R-7300 澄川收银对接A14");
} // namespace

Form主窗体::Form主窗体(QWidget* parent) : QWidget(parent) {
    theMainWindow = this;
    loadWindow();
}

void Form主窗体::loadWindow() {
    setWindowTitle(kMainCaption);
    // The application's title is also the caption of the program's message boxes.
    QApplication::setApplicationDisplayName(kMainCaption);
    // Page 1 is shown first; the page buttons will do this through their click.
    M_房间::CurPage = 1;
    // 10 rooms unless the parameter file says otherwise.
    M_房间::RoomCount = 10;
    M_参数保存::Fun_参数读取();
    // The legend captions from system.ini follow here.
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
