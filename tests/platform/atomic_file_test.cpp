// Replacing a file in one step.

#include "platform/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

unsigned modeOf(const QString& path) {
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 0777;
}

TEST(AtomicFile, ReplacesTheFileKeepsItsPermissionsAndLeavesNoTemporaryFile) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Save.KP42"));
    ASSERT_TRUE(platform::writeFileAtomically(path, "first"));
    EXPECT_EQ(contentOf(path), "first");
    EXPECT_EQ(modeOf(path), 0644u);

    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
    ASSERT_TRUE(platform::writeFileAtomically(path, QByteArray("second, longer")));
    EXPECT_EQ(contentOf(path), "second, longer");
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"Save.KP42"});
}

TEST(AtomicFile, AFailedWriteLeavesTheOldFile) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Save.KP42"));
    ASSERT_TRUE(platform::writeFileAtomically(path, "old"));
    // A folder under the temporary name: the temporary file cannot be created.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("Save.KP42.tmp")));
    EXPECT_FALSE(platform::writeFileAtomically(path, "new"));
    EXPECT_EQ(contentOf(path), "old");
    // A missing folder.
    EXPECT_FALSE(
        platform::writeFileAtomically(folder.filePath(QStringLiteral("gone/Save.KP42")), "new"));
}

} // namespace
