/*
 * Defines the six logging categories declared in the header, each with its name and information as
 * the default level.
 */
#include "platform/log_categories.h"

Q_LOGGING_CATEGORY(logSerial, "roombridge.serial", QtInfoMsg)
Q_LOGGING_CATEGORY(logCashier, "roombridge.cashier", QtInfoMsg)
Q_LOGGING_CATEGORY(logRooms, "roombridge.rooms", QtInfoMsg)
Q_LOGGING_CATEGORY(logSettings, "roombridge.settings", QtInfoMsg)
Q_LOGGING_CATEGORY(logLoop, "roombridge.loop", QtInfoMsg)
Q_LOGGING_CATEGORY(logWindows, "roombridge.windows", QtInfoMsg)
