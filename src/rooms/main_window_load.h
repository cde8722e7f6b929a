#pragma once
// The program's load, run by the start routine once the main window is built:
// the window's caption and its first page (no room in use yet), 10 rooms unless
// the parameter file says otherwise, the parameter file, then the legend's
// captions from system.ini. Building the window reads no file; this does.

class Form主窗体;

namespace M_房间 {

void loadMainWindow(Form主窗体& window);

} // namespace M_房间
