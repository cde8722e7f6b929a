#pragma once
// The controller simulator run as a child process behind a link (e.g. the COM<n>
// link of a program folder), with the frames it received read from its output.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class ControllerSimProcess {
  public:
    using Frame = std::vector<std::uint8_t>;

    // Starts the simulator on a new pseudo-terminal linked at `linkPath`; extra
    // arguments change how it answers. Waits until it listens.
    ControllerSimProcess(const QString& linkPath, const QStringList& extraArguments = {});
    ~ControllerSimProcess();

    bool listening() const { return isListening; }

    // Waits (letting events run) until at least `count` frames came in all, or `ms`
    // passed; returns every frame received so far, in order.
    const std::vector<Frame>& waitForFrames(std::size_t count, int ms);
    const std::vector<Frame>& frames() { return waitForFrames(0, 0); }
    // Every output line so far.
    const QStringList& output() const { return lines; }

    static std::vector<std::uint8_t> payloadOf(const Frame& frame);
    static std::uint8_t commandOf(const Frame& frame) { return frame.size() > 6 ? frame[6] : 0; }

  private:
    void readOutput();

    QProcess process;
    QByteArray pending;
    QStringList lines;
    std::vector<Frame> received;
    bool isListening = false;
};
