#include "params/parameter_file.h"

#include "params/byte_cursor.h"
#include "params/parameter_format.h"
#include "params/serial_shared.h"
#include "params/shared_values.h"
#include "platform/file_head.h"
#include "platform/log_categories.h"
#include "platform/message_box.h"

#include <algorithm>
#include <optional>

namespace M_参数保存 {
namespace {

using namespace format;
using Bytes = std::span<const std::uint8_t>;
using MZ_alluse::Fun_字节合16位;
using MZ_alluse::Fun_读32位;
using MZ_alluse::Fun_读字节;
using MZ_alluse::Fun_读文本;
using MZ_alluse::kFileTextChars;
using MZ_alluse::leftWholeCharacters;

bool hasSignature(Bytes bytes) {
    return bytes.size() >= kSignature.size() &&
           std::equal(kSignature.begin(), kSignature.end(), bytes.begin());
}

// Position right after the marker of the section whose offset the header holds
// at `offsetAt`, or nothing when the offset points outside the bytes read or the
// marker is missing: that section is then skipped.
std::optional<int> sectionBody(int offsetAt, Bytes bytes) {
    const std::uint32_t offset = Fun_读32位(offsetAt, bytes);
    if (offset >= bytes.size())
        return std::nullopt;
    int position = static_cast<int>(offset);
    if (Fun_读字节(bytes, position) != kSectionMarker)
        return std::nullopt;
    return position;
}

int read16(Bytes bytes, int& position) {
    const std::uint8_t high = Fun_读字节(bytes, position);
    const std::uint8_t low = Fun_读字节(bytes, position);
    return std::min(Fun_字节合16位(high, low), kMax16Bit);
}

// A text field holds at most 30 characters, and a save keeps no more. A damaged
// file can claim up to 63: they are cut here as a save would cut them, so that
// what the program shows is what the next save keeps.
QString readText(Bytes bytes, int& position) {
    return leftWholeCharacters(Fun_读文本(bytes, position), kFileTextChars);
}

// StateDelay is two's complement: files store a delay of -1 ("at once") as FF FF.
int readSigned16(Bytes bytes, int& position) {
    const std::uint8_t high = Fun_读字节(bytes, position);
    const std::uint8_t low = Fun_读字节(bytes, position);
    return static_cast<std::int16_t>(Fun_字节合16位(high, low));
}

int nonZeroOr(int value, int fallback) {
    return value == 0 ? fallback : value;
}

void readSection1(Bytes bytes, int position) {
    M_房间::roomValues().RoomCount =
        std::clamp(read16(bytes, position), kMinRoomCount, M_房间::kMaxRooms);
    MZ_alluse::serialValues().ComPort = Fun_读字节(bytes, position);
    M_房间::roomValues().FontSize = Fun_读字节(bytes, position);
    M_项目使用::projectValues().QueryInterval =
        nonZeroOr(Fun_读字节(bytes, position), kDefaultQueryInterval);
    M_房间::roomValues().RepeatCount = nonZeroOr(Fun_读字节(bytes, position), kDefaultRepeatCount);
    position += kReservedBytes;
    for (int room = 1; room <= M_房间::kMaxRooms; ++room)
        M_房间::roomValues().RoomName[room] = readText(bytes, position);
    for (int room = 1; room <= M_房间::kMaxRooms; ++room)
        M_房间::roomValues().RoomAddress[room] = readText(bytes, position);
    parameterValues().SettingsPassword = readText(bytes, position);
    if (parameterValues().SettingsPassword.isEmpty())
        parameterValues().SettingsPassword = kDefaultPassword.toString();
    M_项目使用::projectValues().CashierHost = readText(bytes, position);
}

void readSection2(Bytes bytes, int position) {
    using namespace M_项目使用;
    for (int state = 1; state <= kStateCount; ++state) {
        projectValues().StateScene[state] = Fun_读字节(bytes, position);
        projectValues().StateLock[state] = Fun_读字节(bytes, position);
        projectValues().StateDelay[state] = readSigned16(bytes, position);
        projectValues().StateNLink[state] = readText(bytes, position);
        projectValues().StateLink[state] = readText(bytes, position);
    }
}

// A first start has no file yet (or an empty one, as an earlier installation
// leaves after its first start): the values are what a load of empty fields
// gives. RoomCount keeps the 10 that the main window set before the load. An
// unreadable file starts the same way.
void applyFirstStartDefaults() {
    M_项目使用::projectValues().QueryInterval = kDefaultQueryInterval;
    M_房间::roomValues().RepeatCount = kDefaultRepeatCount;
    parameterValues().SettingsPassword = kDefaultPassword.toString();
}

// An unreadable file, or something other than a file under its name, is kept:
// "文件错误！", the first-start values, and no save replaces it unseen.
void refuseUnreadableFile() {
    platform::messageBox(QStringLiteral("文件错误！"));
    applyFirstStartDefaults();
    parameterValues().KeepUnreadableFile = true;
}

} // namespace

bool decodeParameters(std::span<const std::uint8_t> bytes) {
    if (!hasSignature(bytes))
        return false;
    if (const auto body = sectionBody(kSection1OffsetAt, bytes))
        readSection1(bytes, *body);
    if (const auto body = sectionBody(kSection2OffsetAt, bytes))
        readSection2(bytes, *body);
    return true;
}

void Fun_参数读取() {
    const QString path = parameterFilePath();
    const platform::FileHead file = platform::readFileHead(path, kMaxFileBytes);
    if (!file.problem.isEmpty()) {
        qCWarning(logSettings).noquote()
            << QStringLiteral("settings file %1 cannot be read (%2); defaults used, and it is "
                              "not replaced")
                   .arg(path, file.problem);
        refuseUnreadableFile();
        return;
    }
    if (file.kind == platform::FileKind::missing || file.size == 0) {
        qCInfo(logSettings).noquote() << "first start: no settings file" << path;
        applyFirstStartDefaults();
        return;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.bytes.constData());
    if (decodeParameters({bytes, static_cast<std::size_t>(file.bytes.size())})) {
        qCInfo(logSettings).noquote() << "settings loaded from" << path;
        return;
    }
    qCWarning(logSettings).noquote()
        << "settings file damaged, defaults used; it is kept aside at the first save:" << path;
    refuseUnreadableFile();
}

} // namespace M_参数保存
