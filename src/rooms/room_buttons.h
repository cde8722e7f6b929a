#pragma once
// The refresh of the main window's room buttons: which rooms the page shows,
// their captions, font and colours, and which page buttons are offered.

class Form主窗体;

namespace M_房间 {

// Rewrites caption, visibility, font and colour of all 100 room buttons of the
// main window (every 500 ms and after each page choice).
void Fun_房间显示刷新(Form主窗体& window);

// Offers the page buttons that RoomCount reaches and goes back to page 1 when the
// shown page is no longer reached.
void Fun_翻页按钮显示(Form主窗体& window);

// The room that room button `button` (1 to 100) shows on the current page.
int Fun_按钮房号(int button);

// Whether the next refresh would change anything the grid shows (a caption, a
// colour, a button shown or hidden, the font, the page buttons). The scheduler
// loop wakes for the 500 ms refresh only then.
bool gridOutOfDate(const Form主窗体& window);

} // namespace M_房间
