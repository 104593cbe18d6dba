#pragma once
// The main cycle: the tick, the state word and its dispatch, the basic machine, the signal
// queue, the state stack and the cycle flags. Other modules reach its state through the
// functions here; the variables themselves are declared in mcycle_internal.h for the cycle.

#include <cstdint>

// State word: high byte = machine, low byte = step. A machine is entered at step 0.
constexpr uint16_t MC_STATE_IDLE = 0x0101;
constexpr uint16_t MC_STACK_EMPTY = 0x00FF;
constexpr int MC_SIGNAL_QUEUE_SIZE = 20;
constexpr int MC_STACK_SIZE = 20;

// Machines (high byte of the state word).
constexpr uint16_t MC_MACHINE_BASIC = 0x0100;
constexpr uint16_t MC_MACHINE_CONNECT_COM = 0x0200;
constexpr uint16_t MC_MACHINE_CONNECT_CONTROL = 0x0300;
constexpr uint16_t MC_MACHINE_CRC = 0x0500;
constexpr uint16_t MC_MACHINE_WRITE_BLOCK = 0x0600;
constexpr uint16_t MC_MACHINE_FLASH = 0x0700;
constexpr uint16_t MC_MACHINE_SWITCH_BOOT = 0x0800;
constexpr uint16_t MC_MACHINE_BOOT_UPDATE = 0x0B00;
constexpr uint16_t MC_MACHINE_RESET_CONTROL = 0x0C00;
constexpr uint16_t MC_MACHINE_ERASE = 0x0D00;
constexpr uint16_t MC_MACHINE_FLASH_CONTROL = 0x0E00;
constexpr uint16_t MC_MACHINE_CONNECT_UDP = 0x0F00;

// Signals.
constexpr uint16_t MC_SIGNAL_NONE = 0;
constexpr uint16_t MC_SIGNAL_INIT = 1;
constexpr uint16_t MC_SIGNAL_CONNECT = 3;
constexpr uint16_t MC_SIGNAL_FLASH = 5;
constexpr uint16_t MC_SIGNAL_BOOT_UPDATE = 9;
constexpr uint16_t MC_SIGNAL_RESET = 11;

// ubMcFlag[0]
constexpr uint8_t MCF_QUEUE_FULL = 0x01;
constexpr uint8_t MCF_SDO_RX0 = 0x02;  // serial receiver expects application SDO format 0
constexpr uint8_t MCF_BLOCK_PENDING = 0x04;
constexpr uint8_t MCF_SWITCH_NEXT = 0x08;
constexpr uint8_t MCF_BLOCK_SPLIT = 0x10;
constexpr uint8_t MCF_TARGET_RESET = 0x80;
// ubMcFlag[1]
constexpr uint8_t MCF_QUIT_AFTER_RESET = 0x01;
constexpr uint8_t MCF_CONNECTED = 0x02;
constexpr uint8_t MCF_ABORT = 0x04;
constexpr uint8_t MCF_SDO_RX2 = 0x08;  // serial receiver expects application SDO format 2
constexpr uint8_t MCF_ERASE_ONLY = 0x10;
constexpr uint8_t MCF_STOP_RUN = 0x20;  // a flash or erase run stops at its next safe point
// ubMcFlag1
constexpr uint8_t MCF_BOOT_IMAGE = 0x01;
constexpr uint8_t MCF_SDO_RX1 = 0x02;  // serial receiver expects application SDO format 1
constexpr uint8_t MCF_FW_READY = 0x04;

int MAIN_TIMER_Callback(int panel, int control, int event, void* callbackData, int eventData1,
                        int eventData2);
void McycleTick();  // one main-timer tick, in the order counter, receive, handler, signal, step

// The tick counter's clock. Without one (tests that call McycleTick themselves) every tick adds
// exactly MC_TICK_MS. A real-time run sets the monotonic clock (microseconds) before its event
// loop starts: each tick then adds the whole milliseconds that have passed since the last one, so
// ticks that catch up after a late wake-up run back to back without moving the counter, and no
// deadline on it passes before its real time. A gap longer than MC_TICK_MAX_GAP_MS is a stall
// of this process (a busy machine, a suspended laptop): it counts as one tick, so the answers
// that came in meanwhile are read before a time-out can strike. nullptr goes back to counting.
using McycleClockFn = uint64_t (*)();
constexpr uint32_t MC_TICK_MS = 2;
constexpr uint32_t MC_TICK_MAX_GAP_MS = 100;
void McycleClockSet(McycleClockFn clock);
// Milliseconds the next tick adds to the counter (and takes them from the clock).
uint32_t McycleClockAdvance();
// True once the counter has reached a wait's end set as counter + its duration: a wait in
// cycle steps would end early when ticks run back to back, so waits go by the counter.
bool McycleWaitOver(uint32_t until);
void McycleStateMachine(uint16_t signal);
void McycleBasicStateMachine(uint16_t signal);
void McycleSignalQueuePut(uint16_t signal);
// True while reset control runs or a reset signal waits in the queue for it.
bool McycleResetUnderWay();
uint16_t McycleSignalQueueGet();
void McyclePush(uint16_t state);
uint16_t McyclePop();
void McycleInit();
void McycleDefault();  // the communication settings of a fresh start
void McycleReset();
void McycleClrConnection();

// True when the cycle rests: basic machine idle, nothing on the state stack, no signal waiting.
bool McycleIsIdle();
uint16_t McycleState();  // the state word, for tests and benches that watch a run's steps
bool McycleIsConnected();
bool McycleFirmwareReady();  // an opened image is ready to flash
// What the open command found: a file ready to flash, and whether it updates the bootloader.
void McycleSetFirmwareReady(bool ready, bool bootImage);
// True once a target reset has been sent (the target then needs no reset before quitting).
bool McycleTargetWasReset();
uint8_t McycleAccessLevel();  // 0 standard, 9 service
void McycleSetAccessLevel(uint8_t level);
void McycleSetCpuRows(uint8_t rows);  // CPU rows the table-clearing helpers clear
uint8_t McycleCpuRows();
// What the operator's commands set before the cycle takes their signal.
void McycleStartFlash(bool eraseOnly);
void McycleStartReset(bool quitAfterReset);
void McycleRequestAbort();  // the running connect search gives up at its next check (Esc)
// Stops a connect as McycleRequestAbort does, and a flash or erase run at its next safe point:
// between blocks, after an erase, between CPUs. For the command-line front end's Ctrl-C; the
// GUI's Esc leaves a running flash alone.
void McycleRequestStop();
// True while the machine (MC_MACHINE_...) runs: it holds the state word, or a machine it started
// does and it waits on the state stack.
bool McycleMachineActive(uint16_t machine);
