// The parameter file: exact bytes, round trips, damaged files and the deferred save.

#include "params/parameter_file.h"

#include "params/serial_shared.h"
#include "params/shared_values.h"
#include "params/stored_values.h"
#include "platform/file_head.h"
#include "platform/message_box.h"
#include "platform/program_folder.h"
#include "support/shared_values_guard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>

namespace {

using namespace M_参数保存;
using testing_params::currentValues;
using testing_params::sampleSettings;
using testing_params::setCurrentValues;
using testing_params::StoredValues;
using Bytes = std::vector<std::uint8_t>;

// The exact text the loader is expected to show in a message box for a file it cannot read; the
// tests compare the recorded messages with a list holding only this text.
const QString kFileError = QStringLiteral("文件错误！");

// Overwrites bytes from index at onward. The caller must have sized the vector so that at plus the
// count of values fits, because std::copy checks no bounds.
void put(Bytes& bytes, std::size_t at, std::initializer_list<std::uint8_t> values) {
    std::copy(values.begin(), values.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

// Writes value big-endian, the byte order of the header offsets: put32(b, 8, 641) stores 00 00 02
// 81 in bytes 8 to 11.
void put32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    put(bytes, at,
        {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
         static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
}

// A copy of the bytes with one change made.
Bytes with(Bytes bytes, const std::function<void(Bytes&)>& change) {
    // bytes is a by-value parameter, so the caller's vector stays as it was and only this copy
    // gets the change.
    change(bytes);
    return bytes;
}

// The inverse of put32: it reads four bytes big-endian. It is used to find section 2 through the
// header field at byte 8, and at + 3 must lie inside bytes.
std::uint32_t offsetAt(const Bytes& bytes, std::size_t at) {
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
           (std::uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
}

// Each test works in its own temporary program folder, with message boxes recorded
// and every stored value empty or 0.
class ParameterFile : public ::testing::Test {
  protected:
    // Members are constructed in declaration order, so the temporary folder exists before
    // folderSeam points the program folder at its path. They are destroyed in reverse order.
    QTemporaryDir folder;
    // Every text given to a message box during the test, in order, filled by the recorder lambda
    // below.
    QStringList messages;
    const platform::TestSeam folderSeam = platform::programFolderForTest(folder.path());
    const platform::TestSeam recorder =
        platform::messageBoxRecorderForTest([this](const QString& text) { messages << text; });
    SharedValuesGuard sharedValues;

    // If the temporary folder could not be created, every path below would lead nowhere, so the
    // test stops here.
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    // Save.KP42 is the name under which the code being tested reads and writes its parameter file
    // in the program folder.
    QString filePath() const { return folder.filePath(QStringLiteral("Save.KP42")); }

    Bytes readFile() const {
        QFile file(filePath());
        // A missing or unopenable file gives an empty vector, just as an empty file does; tests
        // that must tell these apart use QFile::exists.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray all = file.readAll();
        return {all.begin(), all.end()};
    }
    void writeFile(const Bytes& bytes) const {
        QFile file(filePath());
        // Truncate makes a shorter write fully replace a longer earlier file, because several
        // tests rewrite this path inside a loop.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    }

    // Encodes the values without touching the disk, then empties the shared values again so that
    // the encoding leaves nothing behind for a later load.
    static Bytes bytesOf(const StoredValues& values) {
        setCurrentValues(values);
        Bytes bytes = encodeParameters();
        setCurrentValues({});
        return bytes;
    }

    // Loads the file the way the main window does: RoomCount is 10 beforehand.
    StoredValues loadFrom(const StoredValues& before) {
        // Whatever is set here stays for any section the reader skips; that is how the tests tell
        // a read section from a skipped one.
        setCurrentValues(before);
        Fun_参数读取();
        return currentValues();
    }
    StoredValues loadAfterFreshStart() {
        StoredValues fresh;
        fresh.RoomCount = 10;
        return loadFrom(fresh);
    }
};

// ComPort 3 and RoomCount 10 are the only values that are not zero, so every other field encodes
// as zero or as an empty text of one length byte.
TEST_F(ParameterFile, WorkedExampleIsWrittenByteForByte) {
    M_房间::roomValues().RoomCount = 10;
    MZ_alluse::serialValues().ComPort = 3;
    ASSERT_TRUE(Fun_参数保存());

    // Section 2 sits at 100 + 31 + 510 = 641 = 0x281; ten empty state records follow.
    Bytes expected(702, 0);
    // The four signature bytes come first, then section 1's offset 0x64 = 100 and section 2's
    // offset 0x281 = 641, both big-endian. Bytes 12 to 99 stay zero.
    put(expected, 0, {0x19, 0x12, 0x04, 0x00, 0x00, 0x00, 0x00, 0x64, 0x00, 0x00, 0x02, 0x81});
    // Section 1 opens with marker 0xA0, then RoomCount as the two bytes 0x000A, then ComPort 3.
    // The other 27 of its 31 fixed bytes and the 510 empty one-byte texts stay zero.
    put(expected, 100, {0xA0, 0x00, 0x0A, 0x03});
    // The marker of section 2. Each of the ten state records after it is six zero bytes: scene,
    // lock, two delay bytes and two empty texts. So the file ends at 642 + 60 = 702.
    expected[641] = 0xA0;
    EXPECT_EQ(readFile(), expected);
}

TEST_F(ParameterFile, TextFieldsAreUtf16BigEndianWithTheirDigitCount) {
    M_房间::roomValues().RoomCount = 10;
    // "房1" is two UTF-16 units, 0x623F and 0x0031. The length byte counts four digits per unit,
    // which gives 8.
    M_房间::roomValues().RoomName[1] = QStringLiteral("房1");
    M_项目使用::projectValues().StateLink[1] = QStringLiteral("A");
    const Bytes bytes = encodeParameters();

    // Room 1's name follows the 31 fixed bytes of section 1, which starts at 100, so it begins at
    // 131: the length byte, then the four bytes of text.
    const Bytes name(bytes.begin() + 131, bytes.begin() + 136);
    EXPECT_EQ(name, (Bytes{0x08, 0x62, 0x3F, 0x00, 0x31}));
    // The four extra bytes of the name move section 2 from 641 to 645.
    ASSERT_EQ(offsetAt(bytes, 8), 645u);
    // State 1: scene, lock, delay (2), empty N-Link, then the Link text "A".
    const Bytes link(bytes.begin() + 646 + 5, bytes.begin() + 646 + 8);
    // State 1 starts at 646, right after the marker. Its first five bytes are scene, lock, two
    // delay bytes and the empty N-Link; then comes length byte 0x04 for one character, followed by
    // 0x0041.
    EXPECT_EQ(link, (Bytes{0x04, 0x00, 0x41}));
    // The two texts add 4 + 2 bytes to the 702 bytes of an all-empty file.
    EXPECT_EQ(bytes.size(), 702u + 4u + 2u);
}

// A file as an existing installation may hold it, built here byte by byte. The
// reader finds the sections only through the header, wherever they are.
TEST_F(ParameterFile, ReadsAFileWhoseSectionsStandElsewhere) {
    Bytes bytes(300, 0);
    put(bytes, 0, {0x19, 0x12, 0x04, 0x00});
    put32(bytes, 4, 200); // section 1 after section 2
    put32(bytes, 8, 120);
    // State 1: scene 41, locked, 5 s, N-Link "B", Link empty; states 2-10 all 0.
    put(bytes, 120, {0xA0, 0x29, 0x01, 0x00, 0x05, 0x04, 0x00, 0x42, 0x00});
    // RoomCount 12, COM7, font 18, query interval 0 (read as 10), repeat 3.
    put(bytes, 200, {0xA0, 0x00, 0x0C, 0x07, 0x12, 0x00, 0x03});
    put(bytes, 231, {0x08, 0x62, 0x3F, 0x00, 0x31}); // room 1 "房1"
    bytes.resize(bytes.size() + 400, 0);             // every other text empty
    writeFile(bytes);

    const StoredValues loaded = loadAfterFreshStart();
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(loaded.RoomCount, 12);
    EXPECT_EQ(loaded.ComPort, 7);
    EXPECT_EQ(loaded.FontSize, 18);
    // The stored 0 loads as 10, the query interval of a first start.
    EXPECT_EQ(loaded.QueryInterval, 10);
    EXPECT_EQ(loaded.RepeatCount, 3);
    EXPECT_EQ(loaded.RoomName[1], QStringLiteral("房1"));
    // The password text in the file is empty (length byte 0), so the load yields the default
    // "3629".
    EXPECT_EQ(loaded.SettingsPassword, QStringLiteral("3629"));
    EXPECT_EQ(loaded.StateScene[1], 41);
    EXPECT_EQ(loaded.StateLock[1], 1);
    EXPECT_EQ(loaded.StateDelay[1], 5);
    EXPECT_EQ(loaded.StateNLink[1], QStringLiteral("B"));
    EXPECT_EQ(loaded.StateLink[1], QString());
}

// change alters the sample before it is saved, and readBack turns a copy into what the load must
// give. An empty readBack means every value survives unchanged.
struct RoundTripCase {
    const char* what;
    std::function<void(StoredValues&)> change;   // applied to the sample before saving
    std::function<void(StoredValues&)> readBack; // applied to what was saved: what loads
};

TEST_F(ParameterFile, RoundTrips) {
    const QString name31 = QStringLiteral("一二三四五六七八九十abcdefghijklmnopqrstu");
    // 260 characters exceed both 250 and 30, so the case shows the file's 30-character limit
    // taking effect whatever the 250 limit does.
    const QString link260 = QString(260, u'F');
    const std::vector<RoundTripCase> cases{
        {"complete settings", [](StoredValues&) {}, [](StoredValues&) {}},
        {"largest values",
         [](StoredValues& v) {
             v.RoomCount = 254;
             v.ComPort = v.FontSize = v.QueryInterval = 255;
             v.RepeatCount = 10;
             v.StateScene[10] = 42;
             v.StateDelay[10] = 32767;
         },
         [](StoredValues&) {}},
        {"Chinese names and host",
         [](StoredValues& v) {
             v.RoomName[1] = QStringLiteral("房1");
             v.RoomName[254] = QStringLiteral("豪华包厢");
             v.CashierHost = QStringLiteral("收银台");
         },
         [](StoredValues&) {}},
        {"31-character texts keep their first 30",
         [&](StoredValues& v) { v.RoomName[2] = v.RoomAddress[3] = v.CashierHost = name31; },
         [&](StoredValues& v) {
             // A text field in the file holds 30 characters, counted here in UTF-16 units; the
             // first ten characters are Chinese, one unit each.
             v.RoomName[2] = v.RoomAddress[3] = v.CashierHost = name31.left(30);
         }},
        {"Link texts longer than 250 characters keep their first 30",
         [&](StoredValues& v) { v.StateLink[3] = v.StateNLink[4] = link260; },
         [&](StoredValues& v) { v.StateLink[3] = v.StateNLink[4] = link260.left(30); }},
        {"0 and empty read back as their defaults",
         [](StoredValues& v) {
             v.QueryInterval = v.RepeatCount = 0;
             v.SettingsPassword.clear();
         },
         [](StoredValues& v) {
             // Zero and empty load as unset values: query interval 10, repeat count 1 and password
             // "3629", the same as on a first start.
             v.QueryInterval = 10;
             v.RepeatCount = 1;
             v.SettingsPassword = QStringLiteral("3629");
         }},
        {"values too large are bounded",
         [](StoredValues& v) {
             v.RoomCount = 300;
             v.ComPort = v.FontSize = v.QueryInterval = v.RepeatCount = 256;
             v.StateScene[1] = v.StateLock[1] = 1000;
             v.StateDelay[1] = 40000;
         },
         [](StoredValues& v) {
             // RoomCount is bounded to 1..254, the other one-byte numbers to 0..255 and the delay
             // to -32768..32767.
             v.RoomCount = 254;
             v.ComPort = v.FontSize = v.QueryInterval = v.RepeatCount = 255;
             v.StateScene[1] = v.StateLock[1] = 255;
             v.StateDelay[1] = 32767;
         }},
        {"values too small are bounded",
         [](StoredValues& v) {
             v.RoomCount = 0;
             v.ComPort = v.FontSize = -1;
             v.StateScene[2] = -5;
             v.StateDelay[2] = -3;
             v.StateDelay[3] = -40000;
         },
         [](StoredValues& v) {
             v.RoomCount = 1;
             v.ComPort = v.FontSize = 0;
             v.StateScene[2] = 0;
             v.StateDelay[3] = -32768; // a delay is signed: -3 stays
         }},
    };
    for (const auto& c : cases) {
        // saved is built afresh in each iteration, so changes from an earlier case never carry
        // over.
        StoredValues saved = sampleSettings(0);
        c.change(saved);
        // expected is copied before readBack runs, so saved keeps exactly the values that were
        // set.
        StoredValues expected = saved;
        c.readBack(expected);
        setCurrentValues(saved);
        ASSERT_TRUE(Fun_参数保存()) << c.what;
        // loadAfterFreshStart sets RoomCount to 10 first; a correct load replaces it with the
        // saved count.
        EXPECT_EQ(loadAfterFreshStart(), expected) << c.what;
        EXPECT_TRUE(messages.isEmpty()) << c.what;
    }
}

TEST_F(ParameterFile, SavingCutsLinkTextsInMemoryTo250Characters) {
    M_项目使用::projectValues().StateLink[1] = QString(300, u'A');
    M_项目使用::projectValues().StateNLink[2] = QString(251, u'B');
    M_项目使用::projectValues().StateLink[0] = QString(300, u'C'); // the copy slot is not stored
    // Encoding first shows that encoding leaves memory untouched. The save afterwards cuts both
    // texts to 250 yet writes the same bytes, because the file holds only 30 characters of either.
    const Bytes encoded = encodeParameters();
    EXPECT_EQ(M_项目使用::projectValues().StateLink[1].size(), 300) << "encoding changes nothing";
    EXPECT_EQ(M_项目使用::projectValues().StateNLink[2].size(), 251) << "encoding changes nothing";
    ASSERT_TRUE(Fun_参数保存());
    EXPECT_EQ(readFile(), encoded) << "the file keeps 30 characters either way";
    EXPECT_EQ(M_项目使用::projectValues().StateLink[1], QString(250, u'A'));
    EXPECT_EQ(M_项目使用::projectValues().StateNLink[2], QString(250, u'B'));
    EXPECT_EQ(M_项目使用::projectValues().StateLink[0].size(), 300);
}

// What a first start, and a start from an unreadable file, runs with.
StoredValues firstStartValues() {
    StoredValues expected;
    expected.RoomCount = 10;
    expected.QueryInterval = 10;
    expected.RepeatCount = 1;
    expected.SettingsPassword = QStringLiteral("3629");
    return expected;
}

TEST_F(ParameterFile, MissingOrEmptyFileIsAFirstStartWithDefaultsAndNoMessage) {
    EXPECT_EQ(loadAfterFreshStart(), firstStartValues());
    EXPECT_TRUE(messages.isEmpty());
    // Loading a missing file must not create one.
    EXPECT_FALSE(QFile::exists(filePath()));

    writeFile({}); // what an earlier installation leaves after its first start
    EXPECT_EQ(loadAfterFreshStart(), firstStartValues());
    EXPECT_TRUE(messages.isEmpty());
    // An empty file counts as no file, not as a damaged one, so saving afterwards moves nothing
    // aside.
    ASSERT_TRUE(Fun_参数保存());
    EXPECT_FALSE(QFile::exists(filePath() + QStringLiteral(".bad")));
}

TEST_F(ParameterFile, UnreadableFileShowsFileErrorStartsWithDefaultsAndIsKeptAside) {
    const Bytes good = bytesOf(sampleSettings(0));
    // Two files each have one wrong signature byte, and the third is too short to hold the four
    // signature bytes.
    const std::vector<std::pair<const char*, Bytes>> files{
        {"first byte 0x18", with(good, [](Bytes& b) { b[0] = 0x18; })},
        {"last signature byte 0x01", with(good, [](Bytes& b) { b[3] = 0x01; })},
        {"three bytes", Bytes(good.begin(), good.begin() + 3)},
    };
    // The aside names in the order successive saves use them. The fourth name is only checked for
    // absence after the last case.
    QStringList asideNames{QStringLiteral(".bad"), QStringLiteral(".bad.2"),
                           QStringLiteral(".bad.3"), QStringLiteral(".bad.4")};
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& [what, bytes] = files[i];
        writeFile(bytes);
        messages.clear();
        // A damaged file loads as a first start and is reported once with the file error text.
        EXPECT_EQ(loadAfterFreshStart(), firstStartValues()) << what;
        EXPECT_EQ(messages, QStringList{kFileError}) << what;
        // Loading writes nothing, so the damaged bytes stay in place until the next save.
        EXPECT_EQ(readFile(), bytes) << "nothing is written at start: " << what;
        // As the checks below show, this save moves the damaged file to the next free aside name
        // and writes the first-start values in its place.
        ASSERT_TRUE(Fun_参数保存()) << what;
        // Every damaged file is kept under a name of its own, none replaced.
        for (std::size_t kept = 0; kept <= i; ++kept) {
            QFile aside(filePath() + asideNames[static_cast<qsizetype>(kept)]);
            ASSERT_TRUE(aside.open(QIODevice::ReadOnly)) << what;
            const QByteArray all = aside.readAll();
            EXPECT_EQ(Bytes(all.begin(), all.end()), files[kept].second) << what;
        }
        EXPECT_EQ(readFile(), bytesOf(firstStartValues())) << what;
        // Later saves leave the kept files alone.
        ASSERT_TRUE(Fun_参数保存());
        EXPECT_FALSE(QFile::exists(filePath() + asideNames[static_cast<qsizetype>(i + 1)]));
    }
}

TEST_F(ParameterFile, AnUnreadableFileThatCannotBeKeptAsideIsNotReplaced) {
    writeFile({0x18, 0x12, 0x04, 0x00});
    loadAfterFreshStart();
    // With read and execute permission but no write permission, the folder accepts neither the
    // aside copy nor a new file.
    ASSERT_TRUE(
        QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // A process running as root ignores the permission bits. The check is made while the folder is
    // still read-only, so that such a run can be skipped.
    const bool rootWritesAnyway = QFileInfo(folder.path()).isWritable();
    const bool saved = static_cast<bool>(Fun_参数保存());
    // Permissions are restored before any skip or failed expectation, so that QTemporaryDir can
    // still remove the folder.
    QFile::setPermissions(folder.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (rootWritesAnyway)
        GTEST_SKIP() << "root writes a read-only folder";
    // The save fails rather than overwrite a file it could not move aside, and the bytes stay
    // exactly as written.
    EXPECT_FALSE(saved);
    EXPECT_EQ(readFile(), (Bytes{0x18, 0x12, 0x04, 0x00}));
    // Once the folder can be written again the next try keeps it and saves.
    ASSERT_TRUE(Fun_参数保存());
    EXPECT_TRUE(QFile::exists(filePath() + QStringLiteral(".bad")));
}

// Something other than a file under the name (a folder, a FIFO, a link to a
// device) is an unreadable file: "文件错误！", the first-start values, and no
// save replaces it; the values stay in memory.
TEST_F(ParameterFile, AFolderAFifoOrADeviceIsUnreadableAndNeverReplaced) {
    // Each maker puts an entry that is not a regular file under the file's name: a directory, a
    // FIFO with mode 0644, or a symbolic link to /dev/zero.
    const std::pair<const char*, std::function<bool()>> makers[] = {
        {"folder", [&] { return QDir(folder.path()).mkdir(QStringLiteral("Save.KP42")); }},
        {"FIFO", [&] { return ::mkfifo(QFile::encodeName(filePath()).constData(), 0644) == 0; }},
        {"link to a device", [&] { return QFile::link(QStringLiteral("/dev/zero"), filePath()); }},
    };
    for (const auto& [what, make] : makers) {
        // Both removals run because the previous case may have left either a directory or a file
        // or link; the call that finds nothing of its kind does nothing.
        QDir(filePath()).removeRecursively();
        QFile::remove(filePath());
        ASSERT_TRUE(make()) << what;
        messages.clear();
        EXPECT_EQ(loadAfterFreshStart(), firstStartValues()) << what;
        EXPECT_EQ(messages, QStringList{kFileError}) << what;
        // The save result converts to bool and carries a problem text, which here must mention
        // "not a file".
        const auto saved = Fun_参数保存();
        EXPECT_FALSE(saved) << what;
        EXPECT_TRUE(saved.problem.contains(QStringLiteral("not a file"))) << what;
        EXPECT_NE(platform::fileKindOf(filePath()), platform::FileKind::regular) << what;
        // The password of the first-start values stays in memory after the refused save.
        EXPECT_EQ(M_参数保存::parameterValues().SettingsPassword, QStringLiteral("3629")) << what;
    }
    // Once a file can be written under the name again, the next save writes it.
    QFile::remove(filePath());
    EXPECT_TRUE(Fun_参数保存());
    // Once the entry is gone, the save writes the first-start values that were loaded earlier.
    EXPECT_EQ(readFile(), bytesOf(firstStartValues()));
}

// Values of section 1 from one record and of section 2 from another.
StoredValues sections(const StoredValues& section1, const StoredValues& section2) {
    StoredValues v = section1;
    v.StateScene = section2.StateScene;
    v.StateLock = section2.StateLock;
    v.StateDelay = section2.StateDelay;
    v.StateNLink = section2.StateNLink;
    v.StateLink = section2.StateLink;
    return v;
}

TEST_F(ParameterFile, SectionsThatCannotBeFoundAreSkipped) {
    const StoredValues inFile = sampleSettings(0);
    const StoredValues before = sampleSettings(1);
    const Bytes good = bytesOf(inFile);
    // The position of section 2 in this particular encoding, used both to damage its marker and to
    // move it.
    const std::uint32_t section2 = offsetAt(good, 8);

    // Section 2 beyond the 65537 bytes read: the file is longer, but only its head counts.
    Bytes section2FarAway = good;
    // Pads the file to 66000 bytes, appends section 2 there and points the header at it. 66000
    // lies beyond the 65537 bytes the reader takes in.
    section2FarAway.resize(66000, 0);
    section2FarAway.insert(section2FarAway.end(), good.begin() + section2, good.end());
    put32(section2FarAway, 8, 66000);

    struct Case {
        const char* what;
        Bytes bytes;
        StoredValues expected;
    };
    // Each case names what the load must give: a skipped section keeps the values of before, and
    // the other section loads from the file. None of them shows a message.
    const std::vector<Case> cases{
        {"marker of section 1 missing", with(good, [](Bytes& b) { b[100] = 0xA1; }),
         sections(before, inFile)},
        {"marker of section 2 missing", with(good, [&](Bytes& b) { b[section2] = 0; }),
         sections(inFile, before)},
        {"offset of section 1 past the end", with(good, [](Bytes& b) { put32(b, 4, 70000); }),
         sections(before, inFile)},
        {"offset of section 2 is FFFFFFFF", with(good, [](Bytes& b) { put32(b, 8, 0xFFFFFFFF); }),
         sections(inFile, before)},
        {"section 2 past the first 65537 bytes", section2FarAway, sections(inFile, before)},
        {"bytes past 65537 are ignored", with(good, [](Bytes& b) { b.resize(80000, 0xEE); }),
         inFile},
    };
    for (const auto& c : cases) {
        writeFile(c.bytes);
        EXPECT_EQ(loadFrom(before), c.expected) << c.what;
    }
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ParameterFile, AFileCutShortReadsZerosPastItsEnd) {
    StoredValues inFile = sampleSettings(0);
    const Bytes good = bytesOf(inFile);
    // Cut inside the name of room 3: rooms 1 and 2 survive, room 3 keeps the three
    // characters its 7 bytes hold and reads zeros for the rest of its length.
    const std::size_t cut = 131 + 2 * 61 + 7;
    writeFile(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)));

    // The fields of section 1 come from the file, and the state values come from the empty record
    // loaded over.
    StoredValues expected = sections(inFile, StoredValues{});
    // Room 3's length byte still declares 30 characters, so the 27 characters past the end of the
    // file read as zeros.
    expected.RoomName[3] = inFile.RoomName[3].left(3) + QString(27, QChar(0));
    // Everything after room 3 lies past the end, so its length bytes read as 0. Names, addresses
    // and host come out empty, and the empty password becomes the default.
    for (int room = 4; room <= 254; ++room)
        expected.RoomName[room].clear();
    expected.RoomAddress = {};
    expected.SettingsPassword = QStringLiteral("3629");
    expected.CashierHost.clear();
    // Section 2's offset still points past the end: its values stay as they were.
    EXPECT_EQ(loadFrom(StoredValues{}), expected);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ParameterFile, DamagedNumbersAreBoundedWhenReadAndStateDelayIsSigned) {
    Bytes bytes = bytesOf(sampleSettings(0));
    const std::uint32_t section2 = offsetAt(bytes, 8);
    // Each byte pair is written both as RoomCount and as state 1's delay. RoomCount reads unsigned
    // and is bounded to 1..254, while the delay reads as two's complement, so FF FF gives 254 and
    // -1.
    for (const auto& [high, low, roomCount, delay] :
         std::vector<std::tuple<std::uint8_t, std::uint8_t, int, int>>{{0xFF, 0xFF, 254, -1},
                                                                       {0x01, 0x00, 254, 256},
                                                                       {0x00, 0x00, 1, 0},
                                                                       {0x00, 0xFE, 254, 254},
                                                                       {0x7F, 0xFF, 254, 32767},
                                                                       {0x80, 0x00, 254, -32768}}) {
        put(bytes, 101, {high, low});
        // The delay sits at section2 + 3, after the marker, the scene byte and the lock byte.
        put(bytes, section2 + 3, {high, low}); // StateDelay of state 1
        writeFile(bytes);
        const StoredValues loaded = loadAfterFreshStart();
        EXPECT_EQ(loaded.RoomCount, roomCount) << int(high) << " " << int(low);
        EXPECT_EQ(loaded.StateDelay[1], delay) << int(high) << " " << int(low);
    }
}

TEST_F(ParameterFile, StateDelayIsStoredAsTwosComplementAndBounded) {
    // Encoding bounds the delay to -32768..32767 and writes it big-endian in two's complement: 300
    // = 01 2C, -1 = FF FF, and -40000 becomes -32768 = 80 00.
    for (const auto& [delay, high, low] :
         std::vector<std::tuple<int, std::uint8_t, std::uint8_t>>{{-1, 0xFF, 0xFF},
                                                                  {-32768, 0x80, 0x00},
                                                                  {-40000, 0x80, 0x00},
                                                                  {40000, 0x7F, 0xFF},
                                                                  {300, 0x01, 0x2C}}) {
        StoredValues values;
        values.StateDelay[1] = delay;
        const Bytes bytes = bytesOf(values);
        const std::uint32_t section2 = offsetAt(bytes, 8);
        EXPECT_EQ(bytes[section2 + 3], high) << delay;
        EXPECT_EQ(bytes[section2 + 4], low) << delay;
    }
}

TEST_F(ParameterFile, ChangesCloserThanTheSaveDelayGiveOneWrite) {
    // The 100 ms slot calls the service with false; the changes come 50 ms apart.
    M_房间::roomValues().RoomName[1] = QStringLiteral("A");
    // true asks for a save and arms the countdown; false is the periodic tick that counts it down.
    Fun_参数保存服务(true);  // t = 0
    Fun_参数保存服务(false); // t = 30
    M_房间::roomValues().RoomName[1] = QStringLiteral("B");
    Fun_参数保存服务(true);  // t = 50
    // The countdown was armed again at t = 50, so this first tick after it does not write yet.
    Fun_参数保存服务(false); // t = 130
    EXPECT_FALSE(QFile::exists(filePath()));
    EXPECT_TRUE(saveFallsDueSoon());
    Fun_参数保存服务(false); // t = 230: the second call after the last change
    ASSERT_TRUE(QFile::exists(filePath()));
    EXPECT_FALSE(saveFallsDueSoon());
    EXPECT_EQ(loadAfterFreshStart().RoomName[1], QStringLiteral("B"));

    QFile::remove(filePath());
    // With no new change, the ticks must not write again, because the countdown stays at zero
    // after a save.
    for (int call = 0; call < 20; ++call)
        Fun_参数保存服务(false);
    EXPECT_FALSE(QFile::exists(filePath())) << "written more than once";
    // The file was removed and nothing wrote it again, so the load is a first start with an empty
    // name.
    EXPECT_EQ(loadAfterFreshStart().RoomName[1], QString());
}

TEST_F(ParameterFile, AFailedWriteKeepsTheOldFileAndIsTriedAgainWithinHalfASecond) {
    M_房间::roomValues().RoomName[1] = QStringLiteral("old");
    ASSERT_TRUE(Fun_参数保存());
    // A folder in place of the temporary file makes the write fail.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("Save.KP42.tmp")));
    M_房间::roomValues().RoomName[1] = QStringLiteral("new");
    Fun_参数保存服务(true);
    Fun_参数保存服务(false);
    Fun_参数保存服务(false);
    EXPECT_EQ(loadAfterFreshStart().RoomName[1], QStringLiteral("old"));
    EXPECT_TRUE(saveFallsDueSoon()) << "the retry must wake the loop";

    ASSERT_TRUE(QDir(folder.path()).rmdir(QStringLiteral("Save.KP42.tmp")));
    M_房间::roomValues().RoomName[1] = QStringLiteral("new");
    int calls = 0;
    // Ticks until the countdown reaches zero. The cap of 1000 keeps a countdown that never ends
    // from hanging the test.
    while (parameterValues().SaveCountdown > 0 && calls < 1000) {
        Fun_参数保存服务(false);
        ++calls;
    }
    // Five ticks of the 100 ms slot make up half a second.
    EXPECT_LE(calls, 5) << "not retried within half a second";
    EXPECT_EQ(loadAfterFreshStart().RoomName[1], QStringLiteral("new"));
}

// Damaged files with the right signature: random bytes, section offsets that point
// anywhere (inside, at the end, far outside). Loading never reads outside what was
// read (the sanitizers watch) and always leaves a room count the tables can hold.
TEST_F(ParameterFile, RandomContentBehindTheSignatureLoadsSafely) {
    // The fixed seed 1212 makes the 300 trials the same in every run.
    std::mt19937 random(1212);
    for (int trial = 0; trial < 300; ++trial) {
        // At least 8 bytes, so the section 1 offset field always fits after the signature. The
        // section 2 field fits only from 12 bytes on.
        Bytes bytes(8 + random() % 3000);
        for (auto& byte : bytes)
            byte = static_cast<std::uint8_t>(random());
        const std::uint8_t signature[] = {0x19, 0x12, 0x04, 0x00};
        std::copy(std::begin(signature), std::end(signature), bytes.begin());
        for (std::size_t field : {4u, 8u}) {
            if (field + 4 > bytes.size())
                continue;
            // Half of the offsets fall inside the file; the other half are any 32-bit value and
            // are mostly far outside it.
            const std::uint32_t offset = random() % 2 ? random() % bytes.size() : random();
            for (int k = 0; k < 4; ++k)
                bytes[field + k] = static_cast<std::uint8_t>(offset >> (24 - 8 * k));
            // Offsets below 4 get no marker, so the signature bytes are never overwritten.
            if (offset >= 4 && offset < bytes.size() && random() % 2)
                bytes[offset] = 0xA0; // a section marker, so the section is read
        }
        writeFile(bytes);
        const StoredValues loaded = loadAfterFreshStart();
        // The room count must stay within 1..254 in every trial; ASSERT stops at the first trial
        // that breaks this.
        ASSERT_GE(loaded.RoomCount, 1) << "trial " << trial;
        ASSERT_LE(loaded.RoomCount, 254) << "trial " << trial;
    }
    EXPECT_TRUE(messages.isEmpty());
}

} // namespace
