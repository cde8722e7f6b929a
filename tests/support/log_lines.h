#pragma once
// Hands each message of one log category to a function for as long as it lives,
// so that a test can read what the program logs without a log file.

#include <QString>
#include <QtGlobal>
#include <functional>
#include <utility>

class LinesOf {
  public:
    LinesOf(const char* category, std::function<void(const QString&)> take) {
        wanted = category;
        taker = std::move(take);
        previous = qInstallMessageHandler(handle);
    }
    ~LinesOf() {
        qInstallMessageHandler(previous);
        taker = {};
    }
    LinesOf(const LinesOf&) = delete;
    LinesOf& operator=(const LinesOf&) = delete;

  private:
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& text) {
        if (taker && context.category && qstrcmp(context.category, wanted) == 0)
            taker(text);
    }
    static inline const char* wanted = nullptr;
    static inline std::function<void(const QString&)> taker;
    QtMessageHandler previous = nullptr;
};
