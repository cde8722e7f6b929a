#pragma once
// The parameter file "Save.KP42" in the program folder: every setting and the
// room names and addresses, in the program's own byte format, read once when the
// main window loads and written anew shortly after any change.

#include "params/shared_values.h"
#include "platform/atomic_file.h"

#include <QString>
#include <cstdint>
#include <span>
#include <vector>

namespace M_参数保存 {

// With true, asks for a save: the file is written on the second service call
// after the last request, so a burst of changes gives one write. With false (the
// 100 ms slot), counts down and writes when the count reaches 0.
void Fun_参数保存服务(bool request);

// Writes the whole file from the current values, after cutting the Link and
// N-Link texts in memory to their first 250 characters, as saves always have.
// Fails (saying why) when the file could not be written, an unreadable file could
// not be kept aside first, or the path leads to something other than a file; the
// file on disk is then the old one, untouched. A symbolic link stays a link to
// the file written.
platform::FileWrite Fun_参数保存();

// Reads the file into the values. A missing or empty file is a first start: the
// values take their first-start defaults and nothing is shown. A file without
// the signature shows "文件错误！", the values take the first-start defaults, and
// the first save keeps that file beside as "Save.KP42.bad" (".bad.2" and so on
// when that name is taken) before it writes a new one.
void Fun_参数读取();

// Whether the 100 ms slot has a save or a retry coming up, so that an idle
// scheduler loop need not wake for it otherwise.
bool saveFallsDueSoon();

// Writes a pending save (or one that failed and waits for its retry) now, and
// once more if that fails; logs the outcome. Called as the program stops, so that
// a change made just before the stop is not lost.
void saveBeforeStop();

// Full path of the parameter file.
QString parameterFilePath();

// What the file stores, as its encoding reads it: the tables themselves, which
// the encoding never changes, and the port number, which the serial link holds.
struct StoredTables {
    const M_房间::RoomValues& rooms;
    const M_项目使用::ProjectValues& states;
    const ParameterValues& parameters;
    std::int32_t ComPort;
};

// The tables of the process.
StoredTables storedTables();

// The file's bytes for the given values (those of the process unless told).
std::vector<std::uint8_t> encodeParameters(const StoredTables& tables = storedTables());

// Reads the values from the file's bytes. Returns false (and changes nothing)
// when the bytes do not begin with the signature.
bool decodeParameters(std::span<const std::uint8_t> bytes);

} // namespace M_参数保存
