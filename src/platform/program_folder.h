#pragma once

#include "platform/test_seam.h"

#include <QString>

namespace platform {

// Folder of the running executable, without a trailing separator.
QString programFolder();

// Test seam: the program folder is `folder` while the seam lasts.
TestSeam programFolderForTest(const QString& folder);

} // namespace platform
