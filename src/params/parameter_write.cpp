#include "params/parameter_file.h"

#include "params/byte_cursor.h"
#include "params/parameter_format.h"
#include "params/serial_shared.h"
#include "params/shared_values.h"
#include "platform/atomic_file.h"
#include "platform/file_head.h"
#include "platform/log_categories.h"

#include <QByteArray>
#include <QFileInfo>
#include <algorithm>

namespace M_参数保存 {
namespace {

using namespace format;
using Bytes = std::vector<std::uint8_t>;
using MZ_alluse::Fun_写32位;
using MZ_alluse::Fun_写字节;
using MZ_alluse::Fun_写文本;

// What a save leaves of a Link or N-Link text in memory.
constexpr int kLinkTextKept = 250;

// Values that do not fit a field are bounded, never wrapped: a damaged value must
// not come back as something else entirely.
void writeByte(std::int32_t value, Bytes& bytes, int& position) {
    Fun_写字节(static_cast<std::uint8_t>(std::clamp(value, 0, kMaxByte)), bytes, position);
}

void write16(std::int32_t value, Bytes& bytes, int& position) {
    const int bounded = std::clamp(value, 0, kMax16Bit);
    Fun_写字节(static_cast<std::uint8_t>(bounded >> 8), bytes, position);
    Fun_写字节(static_cast<std::uint8_t>(bounded & 0xFF), bytes, position);
}

// StateDelay is two's complement, so that -1 ("at once") is stored as FF FF.
void writeSigned16(std::int32_t value, Bytes& bytes, int& position) {
    const auto bits = static_cast<std::uint16_t>(std::clamp(value, kMinSigned16, kMax16Bit));
    Fun_写字节(static_cast<std::uint8_t>(bits >> 8), bytes, position);
    Fun_写字节(static_cast<std::uint8_t>(bits & 0xFF), bytes, position);
}

void writeSection1(const StoredTables& tables, Bytes& bytes, int& position) {
    Fun_写字节(kSectionMarker, bytes, position);
    write16(std::clamp(tables.rooms.RoomCount, kMinRoomCount, M_房间::kMaxRooms), bytes, position);
    writeByte(tables.ComPort, bytes, position);
    writeByte(tables.rooms.FontSize, bytes, position);
    writeByte(tables.states.QueryInterval, bytes, position);
    writeByte(tables.rooms.RepeatCount, bytes, position);
    for (int i = 0; i < kReservedBytes; ++i)
        Fun_写字节(0, bytes, position);
    for (int room = 1; room <= M_房间::kMaxRooms; ++room)
        Fun_写文本(tables.rooms.RoomName[room], bytes, position);
    for (int room = 1; room <= M_房间::kMaxRooms; ++room)
        Fun_写文本(tables.rooms.RoomAddress[room], bytes, position);
    Fun_写文本(tables.parameters.SettingsPassword, bytes, position);
    Fun_写文本(tables.states.CashierHost, bytes, position);
}

void writeSection2(const StoredTables& tables, Bytes& bytes, int& position) {
    Fun_写字节(kSectionMarker, bytes, position);
    for (int state = 1; state <= M_项目使用::kStateCount; ++state) {
        writeByte(tables.states.StateScene[state], bytes, position);
        writeByte(tables.states.StateLock[state], bytes, position);
        writeSigned16(tables.states.StateDelay[state], bytes, position);
        Fun_写文本(tables.states.StateNLink[state], bytes, position);
        Fun_写文本(tables.states.StateLink[state], bytes, position);
    }
}

// A save has always cut the Link and N-Link texts in memory to their first 250
// characters, and the room cycle sends the cut texts from then on. The file keeps
// only the first 30 of them, so its bytes are the same either way.
void cutLinkTextsAsSaved() {
    using namespace M_项目使用;
    for (int state = 1; state <= kStateCount; ++state) {
        projectValues().StateNLink[state].truncate(kLinkTextKept);
        projectValues().StateLink[state].truncate(kLinkTextKept);
    }
}

} // namespace

StoredTables storedTables() {
    return {M_房间::roomValues(), M_项目使用::projectValues(), parameterValues(),
            MZ_alluse::serialValues().ComPort};
}

std::vector<std::uint8_t> encodeParameters(const StoredTables& tables) {
    Bytes bytes(kHeaderSize, 0);
    std::copy(kSignature.begin(), kSignature.end(), bytes.begin());
    int position = kHeaderSize;
    Fun_写32位(static_cast<std::uint32_t>(position), bytes, kSection1OffsetAt);
    writeSection1(tables, bytes, position);
    Fun_写32位(static_cast<std::uint32_t>(position), bytes, kSection2OffsetAt);
    writeSection2(tables, bytes, position);
    return bytes;
}

platform::FileWrite Fun_参数保存() {
    const QString path = parameterFilePath();
    if (parameterValues().KeepUnreadableFile) {
        // Without a copy kept aside the unreadable file is not replaced: the save
        // fails and is tried again later. Something other than a file (a folder, a
        // FIFO) cannot be copied; the write below refuses to replace it.
        const platform::FileKind kind = platform::fileKindOf(path);
        if (kind == platform::FileKind::regular) {
            const std::optional<QString> aside =
                platform::keepFileAside(path, path + QStringLiteral(".bad"));
            if (!aside)
                return {QStringLiteral("the unreadable file cannot be kept aside")};
            qCInfo(logSettings).noquote() << "damaged settings file kept as" << *aside;
        }
        if (kind == platform::FileKind::regular || kind == platform::FileKind::missing)
            parameterValues().KeepUnreadableFile = false;
    }
    cutLinkTextsAsSaved();
    const Bytes bytes = encodeParameters();
    return platform::writeFileAtomically(path,
                                         QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<qsizetype>(bytes.size())));
}

} // namespace M_参数保存
