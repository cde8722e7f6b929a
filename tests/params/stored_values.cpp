/*
 * Converts between the program's shared parameter values, spread over several namespaces'
 * accessors, and one comparable StoredValues record, so tests can snapshot, restore and compare
 * them. currentValues reads each field out, and setCurrentValues writes the same fields back in
 * the same order. sampleSettings builds full records for two variants. roomNameIn decodes a saved
 * file into the shared values under a guard and reads one room name.
 */
#include "params/stored_values.h"

#include "params/parameter_file.h"
#include "params/serial_shared.h"
#include "params/shared_values.h"
#include "support/shared_values_guard.h"

#include <QFile>

namespace testing_params {
namespace {

// A text of exactly `length` characters, different per seed and index.
QString filledText(QChar first, int index, int length) {
    // Starts with the seed and index, then pads with letters picked by (index + current size) mod
    // 26; seed 甲, index 3, length 6 gives "甲3fghi".
    QString text = QString(first) + QString::number(index);
    while (text.size() < length)
        text += QChar(static_cast<char16_t>(u'a' + (index + text.size()) % 26));
    // left() also cuts the seed-and-index prefix when it alone is longer than length.
    return text.left(length);
}

} // namespace

// Only the scalars and index 1 of each array are printed; "..." stands for the rest, so
// differences at other indices are not shown.
void PrintTo(const StoredValues& v, std::ostream* out) {
    const auto text = [](const QString& t) { return "\"" + t.toStdString() + "\""; };
    *out << "{RoomCount " << v.RoomCount << ", ComPort " << v.ComPort << ", FontSize " << v.FontSize
         << ", QueryInterval " << v.QueryInterval << ", RepeatCount " << v.RepeatCount
         << ", password " << text(v.SettingsPassword) << ", host " << text(v.CashierHost)
         << ", room 1 " << text(v.RoomName[1]) << " " << text(v.RoomAddress[1]) << ", state 1 "
         << v.StateScene[1] << "/" << v.StateLock[1] << "/" << v.StateDelay[1] << " "
         << text(v.StateNLink[1]) << " " << text(v.StateLink[1]) << ", ...}";
}

StoredValues currentValues() {
    using namespace M_房间;
    using namespace M_项目使用;
    StoredValues v;
    v.RoomCount = roomValues().RoomCount;
    v.ComPort = MZ_alluse::serialValues().ComPort;
    v.FontSize = roomValues().FontSize;
    v.QueryInterval = projectValues().QueryInterval;
    v.RepeatCount = M_房间::roomValues().RepeatCount;
    v.RoomName = roomValues().RoomName;
    v.RoomAddress = roomValues().RoomAddress;
    // The password and the serial port live in other namespaces than the room and project values,
    // so each is reached through its own accessor.
    v.SettingsPassword = M_参数保存::parameterValues().SettingsPassword;
    v.CashierHost = projectValues().CashierHost;
    v.StateScene = projectValues().StateScene;
    v.StateLock = projectValues().StateLock;
    v.StateDelay = projectValues().StateDelay;
    v.StateNLink = projectValues().StateNLink;
    v.StateLink = projectValues().StateLink;
    return v;
}

void setCurrentValues(const StoredValues& v) {
    using namespace M_房间;
    using namespace M_项目使用;
    roomValues().RoomCount = v.RoomCount;
    MZ_alluse::serialValues().ComPort = v.ComPort;
    roomValues().FontSize = v.FontSize;
    projectValues().QueryInterval = v.QueryInterval;
    M_房间::roomValues().RepeatCount = v.RepeatCount;
    roomValues().RoomName = v.RoomName;
    roomValues().RoomAddress = v.RoomAddress;
    M_参数保存::parameterValues().SettingsPassword = v.SettingsPassword;
    projectValues().CashierHost = v.CashierHost;
    projectValues().StateScene = v.StateScene;
    projectValues().StateLock = v.StateLock;
    projectValues().StateDelay = v.StateDelay;
    projectValues().StateNLink = v.StateNLink;
    projectValues().StateLink = v.StateLink;
}

StoredValues sampleSettings(int variant) {
    const QChar seed = variant == 0 ? QChar(u'甲') : QChar(u'乙');
    StoredValues v;
    v.RoomCount = 100 + variant;
    v.ComPort = 3 + variant;
    v.FontSize = 9 + variant;
    v.QueryInterval = 5 + variant;
    v.RepeatCount = 2 + variant;
    // Index 0 of each 255-entry array stays empty; only rooms 1 to 254 are filled.
    for (int room = 1; room <= 254; ++room) {
        v.RoomName[room] = filledText(seed, room, 30);
        v.RoomAddress[room] = QStringLiteral("192.168.%1.%2").arg(variant).arg(room);
    }
    v.SettingsPassword = filledText(seed, 0, 8);
    v.CashierHost = QStringLiteral("10.0.0.%1").arg(variant + 1);
    for (int state = 1; state <= 10; ++state) {
        // Variant 0 gives scenes 1 to 10; any other variant alternates 42 and 41 (state 1 gives
        // 42).
        v.StateScene[state] = variant == 0 ? state : 41 + state % 2;
        v.StateLock[state] = (state + variant) % 2;
        v.StateDelay[state] = state * 10 + variant;
        v.StateNLink[state] =
            variant == 0 ? QStringLiteral("BE8C974F") : QStringLiteral("BE8C9D4F");
        // Zero-padded to 30 digits; state 2 in variant 1 is 2001 preceded by 26 zeros.
        v.StateLink[state] = QStringLiteral("%1").arg(state * 1000 + variant, 30, 10, QChar(u'0'));
    }
    return v;
}

QString roomNameIn(const QString& path, int room) {
    QFile file(path);
    // An unreadable file yields an empty name, the same result as a failed decode.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // Made before decoding, so the values the decoder writes into the shared state are undone when
    // the function returns.
    const SharedValuesGuard fresh;
    if (!M_参数保存::decodeParameters({reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                       static_cast<std::size_t>(bytes.size())}))
        return {};
    // room must lie in 0 to 254, the array's range.
    return M_房间::roomValues().RoomName[static_cast<std::size_t>(room)];
}

} // namespace testing_params
