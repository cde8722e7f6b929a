/*
 * Records the last constructed serial form for instance() and clears it when that form is
 * destroyed; closing the form only raises the exit flag.
 */
#include "serial/form_serial.h"

#include "platform/app_state.h"

#include <QCloseEvent>

namespace {
Form串口* theSerialForm = nullptr;
}

Form串口::Form串口(QWidget* parent) : QWidget(parent) {
    theSerialForm = this;
}

Form串口::~Form串口() {
    if (theSerialForm == this)
        theSerialForm = nullptr;
}

Form串口* Form串口::instance() {
    return theSerialForm;
}

void Form串口::closeEvent(QCloseEvent* event) {
    M_00_main::ExitFlag = true;
    event->ignore();
}
