/*
 * Zeros or empties, one by one, the serial buffers and counters, the room tables and counters, the
 * project state tables and cashier values, the settings password and the save countdown. Values
 * are set directly here, not through any reset function of the modules. fill keeps each table's
 * size and clears only its contents.
 */
#include "support/shared_state_reset.h"

#include "params/parameter_file.h"
#include "params/shared_values.h"
#include "serial/serial_shared.h"

void resetSharedState() {
    namespace serial = MZ_alluse;
    serial::ComPort = 0;
    serial::RxBuff.fill(0);
    serial::RxCount = 0;
    serial::RxCmd = 0;
    serial::RxLen = 0;
    serial::RxData.fill(0);
    serial::TxData.fill(0);
    serial::RxReply = false;
    serial::SerialLinkCountdown = 0;

    namespace rooms = M_房间;
    rooms::RoomName.fill(QString());
    rooms::RoomAddress.fill(QString());
    rooms::RoomState.fill(0);
    rooms::RoomLastState.fill(0);
    rooms::RoomDelayCount.fill(0);
    rooms::RoomCount = 0;
    rooms::FontSize = 0;
    rooms::RepeatCount = 0;
    rooms::CurPage = 0;
    rooms::SelIndex = 0;
    rooms::StateCursor = 0;

    namespace shared = M_项目使用;
    shared::StateScene.fill(0);
    shared::StateLock.fill(0);
    shared::StateDelay.fill(0);
    shared::StateNLink.fill(QString());
    shared::StateLink.fill(QString());
    shared::CashierHost.clear();
    shared::QueryInterval = 0;
    shared::AccessToken.clear();
    shared::NetLinkCountdown = 0;

    M_参数保存::SettingsPassword.clear();
    M_参数保存::SaveCountdown = 0;
}
