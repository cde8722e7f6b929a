// Replacing a file in one step.

#include "platform/atomic_file.h"
#include "platform/file_head.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
        const auto written = platform::writeFileAtomically(path, "new");
        ::umask(umaskBefore);
        ASSERT_TRUE(written) << written.problem.toStdString();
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

// An installer keeps the settings on another disk through a symbolic link: the
// link stays, the file it leads to gets the new bytes, and the temporary file is
// made beside that file (a rename cannot cross disks).
TEST(AtomicFile, ASymbolicLinkStaysALinkAndTheFileItLeadsToIsReplaced) {
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("other disk")));
    const QString target = folder.filePath(QStringLiteral("other disk/settings"));
    const QString link = folder.filePath(QStringLiteral("Save.KP42"));
    ASSERT_TRUE(platform::writeFileAtomically(target, "old"));
    // A relative link, as `ln -s` makes it, through a second link.
    ASSERT_EQ(::symlink("other disk/settings", QFile::encodeName(link + ".1").constData()), 0);
    ASSERT_EQ(::symlink("Save.KP42.1", QFile::encodeName(link).constData()), 0);

    const auto written = platform::writeFileAtomically(link, "new");
    ASSERT_TRUE(written) << written.problem.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(contentOf(target), "new");
    EXPECT_EQ(QDir(folder.filePath(QStringLiteral("other disk"))).entryList(QDir::Files),
              QStringList{"settings"});

    // A link whose file does not exist yet: the file is made where it leads.
    ASSERT_TRUE(QFile::remove(target));
    ASSERT_TRUE(platform::writeFileAtomically(link, "first"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(contentOf(target), "first");
}

// Something other than a file under the name, or a link to one, is never replaced
// and never waited on; it is not copied aside either.
TEST(AtomicFile, AFolderAFifoOrADeviceIsNotReplaced) {
    QTemporaryDir folder;
    const QString fifo = folder.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    const QString dir = folder.filePath(QStringLiteral("dir"));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("dir")));
    const QString fifoLink = folder.filePath(QStringLiteral("fifo-link"));
    ASSERT_TRUE(QFile::link(fifo, fifoLink));
    const QString deviceLink = folder.filePath(QStringLiteral("device-link"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), deviceLink));
    const QString loop = folder.filePath(QStringLiteral("loop"));
    ASSERT_TRUE(QFile::link(loop, loop));
    const std::pair<QString, const char*> cases[] = {{fifo, "a FIFO (named pipe)"},
                                                     {dir, "a folder"},
                                                     {fifoLink, "a FIFO (named pipe)"},
                                                     {deviceLink, "a device"},
                                                     {loop, "lead nowhere"}};
    for (const auto& [path, said] : cases) {
        const auto written = platform::writeFileAtomically(path, "new");
        EXPECT_FALSE(written) << path.toStdString();
        EXPECT_TRUE(written.problem.contains(QLatin1String(said))) << written.problem.toStdString();
        EXPECT_FALSE(platform::keepFileAside(path, path + QStringLiteral(".bad")))
            << path.toStdString();
    }
    EXPECT_EQ(platform::fileKindOf(fifo), platform::FileKind::fifo);
    EXPECT_EQ(platform::fileKindOf(dir), platform::FileKind::folder);
    EXPECT_TRUE(QFileInfo(fifoLink).isSymLink());
    EXPECT_TRUE(QFileInfo(deviceLink).isSymLink());
    EXPECT_EQ(QDir(folder.path())
                  .entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)
                  .filter(QStringLiteral(".tmp")),
              QStringList{});
}

} // namespace
