// The single-instance lock: a second lock in the same folder is refused, a lock
// file that cannot be written still locks, and running without any lock is said.

#include "platform/instance_lock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

using platform::acquireInstanceLock;

TEST(InstanceLock, ALockFileThatCannotBeWrittenStillKeepsASecondProgramOut) {
    // A lock "file" that is a folder cannot be opened for writing by anyone,
    // root included; one made read-only only by non-root users.
    struct Case {
        const char* what;
        bool asFolder;
    };
    for (const Case c :
         {Case{"read-only file in a read-only folder", false}, Case{"not writable at all", true}}) {
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString lockPath = folder.filePath(QStringLiteral("roombridge.lock"));
        if (c.asFolder) {
            ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("roombridge.lock")));
        } else {
            QFile file(lockPath);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.close();
            ASSERT_TRUE(QFile::setPermissions(lockPath, QFileDevice::ReadOwner));
            ASSERT_TRUE(QFile::setPermissions(folder.path(),
                                              QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
        testing::internal::CaptureStderr();
        EXPECT_TRUE(acquireInstanceLock(folder.path())) << c.what;
        EXPECT_FALSE(acquireInstanceLock(folder.path())) << c.what;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.what;
        QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ExeOwner);
    }
}

TEST(InstanceLock, NoLockAtAllIsSaidOnceOnStandardErrorAndTheProgramRuns) {
    QTemporaryDir parent;
    ASSERT_TRUE(parent.isValid());
    const QString missingFolder = parent.filePath(QStringLiteral("gone"));
    testing::internal::CaptureStderr();
    EXPECT_TRUE(acquireInstanceLock(missingFolder));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("roombridge.lock"), std::string::npos) << said;
}

} // namespace
