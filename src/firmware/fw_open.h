#pragma once
// The open-firmware command of the main panel: chooses a file, reads and checks it into
// ContData, reports it in the log window and the file table, and marks it ready to flash.

// Acts on the commit event only; returns 0 in every case. The outcome is MCF_FW_READY (and,
// for a bootloader update file, MCF_BOOT_IMAGE) in ubMcFlag1.
int CMD_OPEN_FW_Callback(int panel, int control, int event, void* callbackData, int eventData1,
                         int eventData2);
