#pragma once

#include <QString>

namespace platform {

// Folder of the running executable, without a trailing separator.
QString programFolder();

// Test seam: an empty text restores the real folder.
void setProgramFolderForTest(const QString& folder);

} // namespace platform
