#include "platform/program_folder.h"

#include <QFileInfo>

namespace platform {
namespace {
QString folderOverride;
}

QString programFolder() {
    if (!folderOverride.isEmpty())
        return folderOverride;
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2);
}

TestSeam programFolderForTest(const QString& folder) {
    return replaceForTest(folderOverride, folder);
}

} // namespace platform
