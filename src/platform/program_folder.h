#pragma once
// The program folder: where the program keeps its settings — Save.KP42,
// system.ini, the COM<n> links and the single-instance lock. One rule picks it,
// the first that applies:
//
//   1. $ROOMBRIDGE_HOME, when set (the systemd unit sets /var/lib/roombridge);
//   2. an installed program — its executable in <prefix>/bin, with the folder
//      <prefix>/share/roombridge beside — uses the user's data folder:
//      $XDG_DATA_HOME/roombridge, by default ~/.local/share/roombridge
//      (/var/lib/roombridge when neither variable nor a home is known);
//   3. otherwise the folder of the executable itself: a build, or a program
//      folder unpacked anywhere, keeps its settings beside the program.

#include "platform/test_seam.h"

#include <QString>

namespace platform {

// What the rule looks at.
struct ProgramFolderInputs {
    QString executableFolder;
    bool installed = false; // <executable folder>/../share/roombridge exists
    QString roombridgeHome; // $ROOMBRIDGE_HOME
    QString xdgDataHome;    // $XDG_DATA_HOME
    QString home;           // $HOME
};

// The rule above, without a trailing separator.
QString chooseProgramFolder(const ProgramFolderInputs& inputs);

// The program folder of this process, by the rule above.
QString programFolder();

// Makes the program folder ready before the program starts: creates it when the
// rule placed it outside the executable's folder, and copies the installed
// default system.ini (<prefix>/share/roombridge/system.ini) into it when it has
// none. Gives a one-line reason when the folder cannot be created.
QString prepareProgramFolder();

// Test seam: the program folder is `folder` while the seam lasts.
TestSeam programFolderForTest(const QString& folder);

} // namespace platform
