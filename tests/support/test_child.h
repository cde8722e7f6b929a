#pragma once
// Child processes that tests start (the program, the simulators).

#include <QProcess>
#include <functional>

// Makes `process` start its program as a child of this test that keeps nothing
// of the test beyond standard input, output and error, and that ends when the
// test process ends, however it ends (a crash or a failed assertion included). A
// test runner may hold a lock on a descriptor of its own; a child left running
// with it would hold the runner for ever. `inChild` runs first, in the child
// (async-signal-safe calls only).
void startsAsTestChild(QProcess& process, std::function<void()> inChild = {});

// Stops a child that still runs: asked to end, then killed after 5 s.
void stopTestChild(QProcess& process);
