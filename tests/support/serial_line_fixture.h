#pragma once
// Serial lines for tests: a temporary program folder whose COM<n> entries point at
// pseudo-terminals, and the controller simulator run as a real peer on one.

#include "platform/program_folder.h"
#include "platform/serial_line_end.h"
#include "support/tool_process.h"

#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// A temporary folder that stands in as the program folder for as long as it lives.
class ComLinkFolder {
  public:
    ComLinkFolder();
    ComLinkFolder(const ComLinkFolder&) = delete;
    ComLinkFolder& operator=(const ComLinkFolder&) = delete;

    QString path() const { return dir.path(); }
    QString linkPath(int port) const;

    // Points COM<port> at the device, replacing whatever entry was there.
    bool link(int port, const QString& device);
    void remove(int port);
    // Points the port at a path in this folder that does not exist: an unplugged
    // adapter. A link left to a pseudo-terminal that has gone would reach whatever
    // terminal reuses its number next.
    void linkNowhere(int port);
    // Points every port 1 to 30 nowhere, so that none falls back to a device of the
    // machine the tests run on.
    void linkAllNowhere();

  private:
    QTemporaryDir dir;
    const platform::TestSeam folderSeam;
};

// Reads from the line end until `count` bytes came or `timeoutMs` passed.
std::vector<std::uint8_t> readBytes(platform::SerialLineEnd& line, std::size_t count,
                                    int timeoutMs);

std::vector<std::uint8_t> hexBytes(const char* spacedHex);

// The controller simulator (tools/controller-sim) on a new pseudo-terminal.
class ControllerSim {
  public:
    // Starts it with these arguments and waits until it listens.
    explicit ControllerSim(const QStringList& arguments);

    bool ready() const { return listening; }
    QString devicePath() const { return ptyPath; }

    // Every line it printed so far.
    QStringList lines();
    // Waits, letting events run, until a line containing `text` is printed; gives it.
    std::optional<QString> waitForLine(const QString& text, int timeoutMs);
    // The raw bytes of every valid frame it received, as "AA 55 78 …".
    QStringList receivedFrames();
    // Waits until at least `count` valid frames came in all (or `timeoutMs` passed)
    // and gives every frame received so far.
    QStringList waitForFrames(qsizetype count, int timeoutMs);
    // Stops it (as a service manager would) and gives its exit code.
    int stop();

  private:
    ToolProcess tool;
    QString ptyPath;
    bool listening = false;
};
