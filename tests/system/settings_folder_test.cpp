// Where the real executable keeps its settings: beside itself when unpacked, in the
// user's data folder when installed, in $ROOMBRIDGE_HOME when the service names
// it. The single-instance lock shows where it settled; an installed program gets
// the default state names there, but never over the operator's own.

#include "support/program_folder_fixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs a copy of the built executable, named by $ROOMBRIDGE_EXE, from four layouts, each in a
// fresh temporary root. Each case writes the default state names under usr/share/roombridge and,
// if it has them, the operator's names in the expected folder. It then starts the copy with the
// case's environment and waits for the instance lock in that folder. Finally it stops the copy and
// compares the folder's system.ini with what the case expects.
const QByteArray kDefaultNames = "房态01=空闲\n";
const QByteArray kOperatorNames = "房态01=自己的\n";

// Parent folders are made first: section(u'/', 0, -2) drops the last part, so "a/b/system.ini"
// gives "a/b". The result is true only when every byte was written.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(path.section(u'/', 0, -2));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A missing or unreadable file reads as empty, so an empty expectation also passes when no
// system.ini exists.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Case {
    const char* what;
    const char* executable;                               // below the test's root
    std::vector<std::pair<const char*, const char*>> env; // "@" stands for the root
    const char* settingsFolder;
    QByteArray namesBefore; // system.ini already there; empty: none
    // What system.ini must hold after the run; empty also matches no file, as in the unpacked
    // case.
    QByteArray namesAfter;
};

TEST(SettingsFolder, TheRealProgramSettlesWhereTheRuleSays) {
    const QString built = qEnvironmentVariable("ROOMBRIDGE_EXE");
    ASSERT_FALSE(built.isEmpty());
    const Case cases[] = {
        {"unpacked", "venue/roombridge", {{"HOME", "@/home"}}, "venue", {}, {}},
        {"installed, desktop session",
         "usr/bin/roombridge",
         {{"HOME", "@/home"}},
         "home/.local/share/roombridge",
         {},
         kDefaultNames},
        {"installed, XDG_DATA_HOME",
         "usr/bin/roombridge",
         {{"HOME", "@/home"}, {"XDG_DATA_HOME", "@/data"}},
         "data/roombridge",
         kOperatorNames,
         kOperatorNames},
        {"installed, as the service",
         "usr/bin/roombridge",
         {{"HOME", "@/home"}, {"ROOMBRIDGE_HOME", "@/var/lib/roombridge"}},
         "var/lib/roombridge",
         {},
         kDefaultNames},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir root;
        const QString exe = root.filePath(QString::fromUtf8(c.executable));
        QDir().mkpath(exe.section(u'/', 0, -2));
        ASSERT_TRUE(QFile::copy(built, exe));
        // The installed cases with no names of their own expect exactly these bytes copied into
        // their settings folder.
        ASSERT_TRUE(writeFile(root.filePath(QStringLiteral("usr/share/roombridge/system.ini")),
                              kDefaultNames));
        const QString folder = root.filePath(QString::fromUtf8(c.settingsFolder));
        const QString ini = folder + QStringLiteral("/system.ini");
        if (!c.namesBefore.isEmpty()) {
            ASSERT_TRUE(writeFile(ini, c.namesBefore));
        }

        auto env = QProcessEnvironment::systemEnvironment();
        // Cleared from the inherited environment so that only the case's list decides; a value
        // left over from the runner would move every case.
        for (const char* name : {"ROOMBRIDGE_HOME", "XDG_DATA_HOME"})
            env.remove(QLatin1String(name));
        for (const auto& [name, value] : c.env)
            env.insert(QString::fromUtf8(name),
                       QString::fromUtf8(value).replace(u'@', root.path()));
        QProcess program;
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(exe, {});
        // The lock showing up in `folder` is the proof that the program settled there.
        EXPECT_TRUE(waitForInstanceLockIn(folder, 20000));
        program.terminate();
        EXPECT_TRUE(program.waitForFinished(10000));
        EXPECT_EQ(readFile(ini), c.namesAfter);
    }
}

} // namespace
