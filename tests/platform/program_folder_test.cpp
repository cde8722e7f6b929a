// The rule that picks the program folder, where the settings live.

#include "platform/program_folder.h"

#include <gtest/gtest.h>

namespace {

// Checks chooseProgramFolder against one table, where each row gives a description, the inputs and
// the folder expected. A ROOMBRIDGE_HOME value wins over everything, even for a build, and loses
// its trailing slash. With the flag false, the settings stay beside the program. An installed
// program uses an absolute XDG_DATA_HOME, else .local/share under the home folder, else
// /var/lib/roombridge when there is no home. So /data/op/ gives /data/op/roombridge, and a
// relative data is ignored.
struct Case {
    const char* what;
    platform::ProgramFolderInputs inputs;
    const char* folder;
};

TEST(ProgramFolder, OneRulePicksTheSettingsFolder) {
    const QString build = QStringLiteral("/home/dev/roombridge/build");
    const QString usrBin = QStringLiteral("/usr/bin");
    const QString home = QStringLiteral("/home/op");
    const Case cases[] = {
        {"a build keeps its settings beside the program",
         {build, false, {}, {}, home},
         "/home/dev/roombridge/build"},
        {"an unpacked folder in a bin folder of its own",
         {QStringLiteral("/opt/rb/bin"), false, {}, {}, home},
         "/opt/rb/bin"},
        {"installed, desktop session",
         {usrBin, true, {}, {}, home},
         "/home/op/.local/share/roombridge"},
        {"installed, XDG_DATA_HOME set",
         {usrBin, true, {}, QStringLiteral("/data/op/"), home},
         "/data/op/roombridge"},
        {"installed, a relative XDG_DATA_HOME is ignored",
         {usrBin, true, {}, QStringLiteral("data"), home},
         "/home/op/.local/share/roombridge"},
        {"installed, no home at all", {usrBin, true, {}, {}, {}}, "/var/lib/roombridge"},
        {"the service names its folder",
         {usrBin, true, QStringLiteral("/var/lib/roombridge/"), QStringLiteral("/data/op"), home},
         "/var/lib/roombridge"},
        {"ROOMBRIDGE_HOME wins for a build too",
         {build, false, QStringLiteral("/srv/rb"), {}, home},
         "/srv/rb"},
    };
    // Each failure carries its row's description, so the broken row is named.
    for (const Case& c : cases)
        EXPECT_EQ(platform::chooseProgramFolder(c.inputs), QString::fromUtf8(c.folder)) << c.what;
}

} // namespace
