// Whether anyone sees the windows, and what a message box does when nobody does:
// it waits for no click, its words go to the log and it counts as answered.

#include "platform/window_system.h"

#include "platform/message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Each case pairs a Qt platform name with a value of ROOMBRIDGE_WINDOWS_SEEN, or none, and the
// expected answer. Unset, offscreen and minimal count as unseen while xcb and wayland count as
// seen. On offscreen, "1" makes the windows count as seen, while "0" or an empty value leave them
// unseen.
TEST(WindowSystem, NobodySeesTheWindowsOfThePlatformsThatDrawIntoMemory) {
    struct Case {
        const char* platform;
        const char* seenVariable; // ROOMBRIDGE_WINDOWS_SEEN, or null for unset
        bool seen;
    };
    for (const Case& c :
         {Case{"offscreen", nullptr, false}, Case{"minimal", nullptr, false},
          Case{"xcb", nullptr, true}, Case{"wayland", nullptr, true}, Case{"offscreen", "1", true},
          Case{"offscreen", "0", false}, Case{"offscreen", "", false}}) {
        // All cases run in one test, so the trace names the platform and the variable of the case
        // that fails.
        SCOPED_TRACE(std::string(c.platform) + " " + (c.seenVariable ? c.seenVariable : "unset"));
        if (c.seenVariable)
            qputenv("ROOMBRIDGE_WINDOWS_SEEN", c.seenVariable);
        else
            qunsetenv("ROOMBRIDGE_WINDOWS_SEEN");
        EXPECT_EQ(platform::windowsCanBeSeenOn(QString::fromLatin1(c.platform)), c.seen);
    }
    // Unset again so that the value of the last case does not reach later tests in the same
    // process.
    qunsetenv("ROOMBRIDGE_WINDOWS_SEEN");
}

// The log lines of one category with their level.
struct LoggedLine {
    QtMsgType type;
    QString text;
};
// Non-null only while the box test runs; at any other time the handler keeps nothing.
std::vector<LoggedLine>* loggedLines = nullptr;
void keepWindowLines(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // Only lines of the "roombridge.windows" category are kept. The null check on context.category
    // comes first because qstrcmp needs a string to compare.
    if (loggedLines && context.category && qstrcmp(context.category, "roombridge.windows") == 0)
        loggedLines->push_back({type, text});
}

// Counts the visible top-level message boxes, so a box that stayed open after the calls makes the
// count nonzero.
int openMessageBoxes() {
    int open = 0;
    for (const QWidget* widget : QApplication::topLevelWidgets())
        open += qobject_cast<const QMessageBox*>(widget) && widget->isVisible() ? 1 : 0;
    return open;
}

TEST(WindowSystem, ABoxNobodySeesIsLoggedWithItsCaptionAndAnsweredAtOnce) {
    std::vector<LoggedLine> lines;
    loggedLines = &lines;
    // The previous handler is kept so that it can be put back once the boxes have been shown.
    const QtMessageHandler previous = qInstallMessageHandler(keepWindowLines);
    // Should a box wait after all, it is closed after a while, so that the test
    // fails instead of hanging.
    bool hadToClose = false;
    // The closer's timer fires every 2 s. Each time a modal widget is active, it closes the widget
    // and sets hadToClose, which the test then reports as a failure.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            hadToClose = true;
            box->close();
        }
    });
    closer.start(2000);
    {
        // Both seams live only inside these braces. The windows count as unseen, and the empty
        // recorder lets the real message-box code run instead of recording texts.
        const platform::TestSeam unseen = platform::windowsSeenForTest(false);
        const platform::TestSeam realBoxes = platform::messageBoxRecorderForTest({});
        platform::setApplicationTitle(QStringLiteral("R-7300 test"));
        platform::messageBox(QStringLiteral("文件错误！"));
        platform::messageBox(QStringLiteral("Connection refused."), QStringLiteral("Connect"));
        // A null QPointer means the non-modal box was already destroyed when the call returned.
        const QPointer<QObject> nonModal =
            platform::messageBoxNonModal(QStringLiteral("Connection closed"));
        EXPECT_TRUE(nonModal.isNull()) << "closed at once";
        // Pending events run first, so a box that would appear through a queued event is counted
        // as well.
        QApplication::processEvents();
        EXPECT_EQ(openMessageBoxes(), 0);
    }
    closer.stop();
    qInstallMessageHandler(previous);
    loggedLines = nullptr;
    platform::setApplicationTitle(QString());

    EXPECT_FALSE(hadToClose);
    // One warning line for each of the three calls. Each holds the caption, which is the
    // application title unless a caption is given, then the quoted text, then "answered OK".
    ASSERT_EQ(lines.size(), 3u);
    const QStringList expected{
        QStringLiteral("R-7300 test\": \"文件错误！\""),
        QStringLiteral("Connect\": \"Connection refused.\""),
        QStringLiteral("R-7300 test\": \"Connection closed\""),
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].type, QtWarningMsg);
        EXPECT_TRUE(lines[i].text.contains(expected[static_cast<qsizetype>(i)]))
            << lines[i].text.toStdString();
        EXPECT_TRUE(lines[i].text.contains(QStringLiteral("answered OK"))) << i;
    }
}

} // namespace
