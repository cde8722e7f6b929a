// The real executable in a temporary program folder, with the controller simulator
// behind COM3: with no room due it sends the idle frame once a second.

#include "params/parameter_file.h"
#include "params/serial_shared.h"
#include "params/shared_values.h"
#include "support/program_folder_fixture.h"
#include "support/serial_line_fixture.h"
#include "support/shared_values_guard.h"

#include <QFile>
#include <QTime>
#include <gtest/gtest.h>

namespace {

void writeSettings(const QString& path, int comPort) {
    const SharedValuesGuard fresh;
    M_房间::roomValues().RoomCount = 10;
    M_房间::roomValues().RepeatCount = 1;
    M_项目使用::projectValues().QueryInterval = 10;
    MZ_alluse::serialValues().ComPort = comPort;
    const auto bytes = M_参数保存::encodeParameters();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

// Milliseconds of the day of a simulator line "HH:mm:ss.zzz rx …".
int timeOfLine(const QString& line) {
    return QTime::fromString(line.left(12), QStringLiteral("HH:mm:ss.zzz")).msecsSinceStartOfDay();
}

TEST(IdleFrames, OncePerSecondWithExactBytes) {
    ProgramFolder folder;
    ASSERT_TRUE(folder.ready());
    writeSettings(folder.filePath(QStringLiteral("Save.KP42")), 3);
    ControllerSim sim({QStringLiteral("--link"), folder.filePath(QStringLiteral("COM3"))});
    ASSERT_TRUE(sim.ready());

    auto program = folder.start();
    const QStringList frames = sim.waitForFrames(4, 15000);
    program->terminate();
    program->waitForFinished(10000);

    ASSERT_GE(frames.size(), 4);
    for (const QString& frame : frames)
        EXPECT_EQ(frame, QStringLiteral("AA 55 78 7A 00 09 C6 00 23"));

    QStringList rxLines;
    for (const QString& line : sim.lines()) {
        if (line.contains(QStringLiteral(" rx ")))
            rxLines << line;
    }
    for (qsizetype i = 1; i < rxLines.size(); ++i) {
        constexpr int kDayMs = 24 * 3600 * 1000; // in case the run crosses midnight
        const int spacing = (timeOfLine(rxLines[i]) - timeOfLine(rxLines[i - 1]) + kDayMs) % kDayMs;
        std::printf("idle frame spacing: %d ms\n", spacing);
        // One frame per run of the 1000 ms slot, never two close together.
        EXPECT_GT(spacing, 900);
    }
}

} // namespace
