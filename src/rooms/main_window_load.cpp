/*
 * Calls the window's display steps around the parameter read, in the order the load needs.
 */
#include "rooms/main_window_load.h"

#include "params/parameter_file.h"
#include "params/shared_values.h"
#include "rooms/form_main.h"

namespace M_房间 {

void loadMainWindow(Form主窗体& window) {
    window.showCaptionAndFirstPage();
    roomValues().RoomCount = 10;
    M_参数保存::Fun_参数读取();
    window.showLegendCaptions();
}

} // namespace M_房间
