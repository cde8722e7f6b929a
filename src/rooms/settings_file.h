#pragma once
// The program's key=value settings file (system.ini), which holds the names of
// the room states. Part of the module MZ_alluse.

#include <QString>

namespace MZ_alluse {

// Value of the last line that begins with `key` followed by "="; empty when the
// file or the key is missing. Each line is UTF-8, or GB18030 when that line is
// not valid UTF-8. Nothing is trimmed.
QString Fun_读配置(const QString& path, const QString& key);
// Creates or empties the file and writes the text as one line ended by CR LF.
void Fun_写文件(const QString& path, const QString& text);

} // namespace MZ_alluse
