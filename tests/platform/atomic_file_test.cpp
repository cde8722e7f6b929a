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

TEST(AtomicFile, ReplacesTheFileAndLeavesNoTemporaryFile) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Save.KP42"));
    ASSERT_TRUE(platform::writeFileAtomically(path, "first"));
    EXPECT_EQ(contentOf(path), "first");
    ASSERT_TRUE(platform::writeFileAtomically(path, QByteArray("second, longer")));
    EXPECT_EQ(contentOf(path), "second, longer");
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"Save.KP42"});
}

// The file holds the settings password: a save and a copy kept aside are for the
// owner alone, whatever mode the file had, unless an installer made it stricter.
TEST(AtomicFile, SavesAndCopiesAreForTheOwnerAloneOrStricter) {
    struct Case {
        int before; // -1: no file yet
        unsigned after;
    };
    const Case cases[] = {{-1, 0600},   {0644, 0600}, {0666, 0600},
                          {0640, 0600}, {0600, 0600}, {0400, 0400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("Save.KP42"));
        if (c.before >= 0) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("old");
            file.close();
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), c.before), 0);
        }
        // A wide umask must not widen the file either.
        const mode_t umaskBefore = ::umask(0);
        const bool written = platform::writeFileAtomically(path, "new");
        ::umask(umaskBefore);
        ASSERT_TRUE(written);
        EXPECT_EQ(modeOf(path), c.after);
        const auto aside = platform::keepFileAside(path, path + QStringLiteral(".bad"));
        ASSERT_TRUE(aside);
        EXPECT_EQ(modeOf(*aside), c.after);
    }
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
