#pragma once
// The program's logging categories. Each logs warnings and information by
// default and debug lines only when QT_LOGGING_RULES asks for them, e.g.
// QT_LOGGING_RULES="roombridge.serial.debug=true".

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(logSerial)   // roombridge.serial: port and controller
Q_DECLARE_LOGGING_CATEGORY(logCashier)  // roombridge.cashier: exchanges with the server
Q_DECLARE_LOGGING_CATEGORY(logRooms)    // roombridge.rooms: room states and scene commands
Q_DECLARE_LOGGING_CATEGORY(logSettings) // roombridge.settings: the settings file
Q_DECLARE_LOGGING_CATEGORY(logLoop)     // roombridge.loop: start and stop
Q_DECLARE_LOGGING_CATEGORY(logWindows)  // roombridge.windows: message boxes nobody can see
