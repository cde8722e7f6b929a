#pragma once
// Every value the parameter file stores, as one comparable record, and complete
// sample settings for the tests of the parameter file.

#include <QString>
#include <array>
#include <cstdint>
#include <ostream>

namespace testing_params {

struct StoredValues {
    std::int32_t RoomCount = 0;
    std::int32_t ComPort = 0;
    std::int32_t FontSize = 0;
    std::int32_t QueryInterval = 0;
    std::int32_t RepeatCount = 0;
    std::array<QString, 255> RoomName;
    std::array<QString, 255> RoomAddress;
    QString SettingsPassword;
    QString CashierHost;
    std::array<std::int32_t, 11> StateScene{};
    std::array<std::int32_t, 11> StateLock{};
    std::array<std::int32_t, 11> StateDelay{};
    std::array<QString, 11> StateNLink;
    std::array<QString, 11> StateLink;

    bool operator==(const StoredValues&) const = default;
};

// Shown by the test framework when two records differ: the scalars and a few texts.
void PrintTo(const StoredValues& values, std::ostream* out);

// The shared values as they are now.
StoredValues currentValues();
// Puts the record into the shared values.
void setCurrentValues(const StoredValues& values);

// Complete settings in which every stored field is set and long texts are used
// (so the file is near its largest); variants 0 and 1 differ in every field.
StoredValues sampleSettings(int variant);

// Room `room`'s name as the parameter file at `path` holds it, read with the
// program's own decoder; the shared values are as at start afterwards. Empty
// when the file cannot be read or decoded.
QString roomNameIn(const QString& path, int room);

} // namespace testing_params
