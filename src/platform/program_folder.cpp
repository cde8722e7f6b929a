#include "platform/program_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace platform {
namespace {

QString folderOverride;

const QString kServiceFolder = QStringLiteral("/var/lib/roombridge");

QString executableFolder() {
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2);
}

// <prefix>/share/roombridge for an executable in <prefix>/bin.
QString installedDataFolder(const QString& executableFolder) {
    return QDir::cleanPath(executableFolder + QStringLiteral("/../share/roombridge"));
}

ProgramFolderInputs currentInputs() {
    ProgramFolderInputs inputs;
    inputs.executableFolder = executableFolder();
    inputs.installed = QFileInfo(inputs.executableFolder).fileName() == QLatin1String("bin") &&
                       QFileInfo(installedDataFolder(inputs.executableFolder)).isDir();
    inputs.roombridgeHome = qEnvironmentVariable("ROOMBRIDGE_HOME");
    inputs.xdgDataHome = qEnvironmentVariable("XDG_DATA_HOME");
    inputs.home = qEnvironmentVariable("HOME");
    return inputs;
}

} // namespace

QString chooseProgramFolder(const ProgramFolderInputs& inputs) {
    if (!inputs.roombridgeHome.isEmpty())
        return QDir::cleanPath(QDir(inputs.roombridgeHome).absolutePath());
    if (!inputs.installed)
        return inputs.executableFolder;
    // A relative XDG_DATA_HOME is ignored, as desktop programs do.
    if (QDir::isAbsolutePath(inputs.xdgDataHome))
        return QDir::cleanPath(inputs.xdgDataHome + QStringLiteral("/roombridge"));
    if (QDir::isAbsolutePath(inputs.home))
        return QDir::cleanPath(inputs.home + QStringLiteral("/.local/share/roombridge"));
    return kServiceFolder;
}

// The executable, its place and the environment do not change while the program
// runs, so the folder is worked out once: every serial exchange and every save
// asks for it.
QString programFolder() {
    if (!folderOverride.isEmpty())
        return folderOverride;
    static const QString folder = chooseProgramFolder(currentInputs());
    return folder;
}

QString prepareProgramFolder() {
    const ProgramFolderInputs inputs = currentInputs();
    const QString folder = chooseProgramFolder(inputs);
    if (folder == inputs.executableFolder)
        return {};
    if (!QDir().mkpath(folder))
        return QStringLiteral("cannot create the settings folder %1").arg(folder);
    const QString iniPath = folder + QStringLiteral("/system.ini");
    const QString defaultIni =
        installedDataFolder(inputs.executableFolder) + QStringLiteral("/system.ini");
    // Only when missing: the operator's own state names are never overwritten.
    if (inputs.installed && !QFileInfo::exists(iniPath) && QFileInfo::exists(defaultIni))
        QFile::copy(defaultIni, iniPath);
    return {};
}

TestSeam programFolderForTest(const QString& folder) {
    return replaceForTest(folderOverride, folder);
}

} // namespace platform
