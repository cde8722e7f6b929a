// The real executable started with a display that cannot be reached: an X display
// whose server is gone, a Wayland socket that is missing. It ends with one line of
// its own and status 1, before it takes the single-instance lock, instead of the
// toolkit's abort.

#include "support/program_folder_fixture.h"
#include "support/x_display_stand_in.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

TEST(DisplayFault, AnUnreachableDisplayEndsWithOneLineOfOurs) {
    const XDisplayStandIn gone(XDisplayStandIn::Answers::no);
    ASSERT_TRUE(gone.ready());
    ProgramFolder folder;
    ASSERT_TRUE(folder.ready());
    const QString display = QStringLiteral(":%1").arg(gone.number());
    const QString socket = folder.filePath(QStringLiteral("wayland-gone"));
    const struct {
        QStringList environment;
        QString says;
    } cases[] = {
        {{QStringLiteral("DISPLAY=") + display},
         QStringLiteral("no X server answers at DISPLAY=") + display},
        {{QStringLiteral("DISPLAY=") + display, QStringLiteral("WAYLAND_DISPLAY=") + socket,
          QStringLiteral("XDG_SESSION_TYPE=wayland")},
         QStringLiteral("no Wayland compositor answers at ") + socket},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.environment.join(u' ').toStdString());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QLatin1String(name));
        for (const QString& entry : c.environment)
            env.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(folder.filePath(QStringLiteral("roombridge")), {});
        ASSERT_TRUE(program.waitForFinished(20000));
        const QString err = QString::fromUtf8(program.readAllStandardError());
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(program.exitCode(), 1);
        EXPECT_TRUE(err.startsWith(QStringLiteral("roombridge: cannot reach a display: ")))
            << err.toStdString();
        EXPECT_TRUE(err.contains(c.says)) << err.toStdString();
        EXPECT_EQ(err.count(u'\n'), 1) << err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("roombridge.lock"))));
}

} // namespace
