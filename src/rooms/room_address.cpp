#include "rooms/room_address.h"

#include "platform/number_text.h"

#include <QStringList>

namespace MZ_alluse {

int Fun_IP末段(const QString& text) {
    QString compact = text;
    compact.remove(u' ');
    const QStringList parts = compact.split(u'.');
    // More than four parts is not a dotted address: no controller.
    if (parts.size() != 4)
        return 0;
    const auto number = platform::textToInt32(parts[3]);
    if (!number || *number == 0 || *number == 255)
        return 0;
    return *number;
}

} // namespace MZ_alluse
