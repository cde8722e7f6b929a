// The real executable asked questions on its command line, and started without a
// display: every answer comes before any window system is touched, so none of
// these starts needs one.

#include "support/program_folder_fixture.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

struct Case {
    QStringList arguments;
    int status;
    const char* stdoutHas; // nullptr: prints nothing on stdout
    const char* stderrHas; // nullptr: prints nothing on stderr; else one line with it
};

TEST(CommandLine, AnswersWithoutADisplayAndRefusesWhatItDoesNotKnow) {
    const Case cases[] = {
        {{QStringLiteral("--help")}, 0, "usage: roombridge [--help | --version]", nullptr},
        {{QStringLiteral("-h")}, 0, "QT_QPA_PLATFORM=offscreen", nullptr},
        {{QStringLiteral("--version")}, 0, "roombridge " ROOMBRIDGE_VERSION "\n", nullptr},
        {{QStringLiteral("--verbose")}, 2, nullptr, "unexpected argument '--verbose'"},
        {{QStringLiteral("-platform"), QStringLiteral("offscreen")}, 2, nullptr, "'-platform'"},
        {{QStringLiteral("--help"), QStringLiteral("now")}, 2, nullptr, "'now'"},
        {{}, 1, nullptr, "QT_QPA_PLATFORM=offscreen"},
    };
    ProgramFolder folder;
    ASSERT_TRUE(folder.ready());
    auto env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(folder.filePath(QStringLiteral("roombridge")), c.arguments);
        ASSERT_TRUE(program.waitForFinished(20000));
        const QString out = QString::fromUtf8(program.readAllStandardOutput());
        const QString err = QString::fromUtf8(program.readAllStandardError());
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), c.status);
        if (c.stdoutHas)
            EXPECT_TRUE(out.contains(QString::fromUtf8(c.stdoutHas))) << out.toStdString();
        else
            EXPECT_TRUE(out.isEmpty()) << out.toStdString();
        if (c.stderrHas) {
            EXPECT_TRUE(err.contains(QString::fromUtf8(c.stderrHas))) << err.toStdString();
            EXPECT_EQ(err.count(u'\n'), 1) << err.toStdString();
            EXPECT_TRUE(err.endsWith(u'\n'));
        } else {
            EXPECT_TRUE(err.isEmpty()) << err.toStdString();
        }
    }
    // None of them went as far as the single-instance lock.
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("roombridge.lock"))));
}

} // namespace
