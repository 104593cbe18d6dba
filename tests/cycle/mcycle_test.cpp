/*
 * Exercises the cycle state machine through its signal queue, its stack of return states and its
 * tick, and checks what each leaves behind in shared globals such as uwMcycleState, ubMcFlag and
 * the flash and CPU records. Tests write these globals directly to put the machine in a chosen
 * state, then run one tick or call one function and read the globals back. An idle tick resumes
 * the state on top of the stack before it looks for new work. The state belongs to the whole
 * process, so the tests depend on the INIT signal from the fixture to begin idle with queue and
 * stack empty.
 */
#include "cycle/mcycle.h"

#include <gtest/gtest.h>

#include "comqueue/cq_handler.h"
#include "cycle/mcycle_internal.h"
#include "cycle/mcycle_records.h"
#include "devices/pbc_devices.h"
#include "firmware/fw_records.h"
#include "hmi/hmi_queue.h"
#include "records/rec_user_data.h"

namespace {

class McycleTest : public ::testing::Test {
protected:
    void SetUp() override { McycleStateMachine(MC_SIGNAL_INIT); }
};

TEST_F(McycleTest, StartUpLeavesTheCycleIdleWithDefaults) {
    EXPECT_EQ(uwMcycleState, MC_STATE_IDLE);
    EXPECT_EQ(RecSettings().ubOptions, 0x11);
    EXPECT_TRUE(PBC_Flags() & PBC_CHECK_ON);
    EXPECT_EQ(HmiLogPriority(), 4);
    EXPECT_EQ(McyclePop(), MC_STACK_EMPTY);
}

// Puts 101 to 120 fill the queue, and the put that takes the last place already sets
// MCF_QUEUE_FULL. 999 is then lost without a trace. One get returns 101 and clears the flag, 121
// takes the freed place, and the rest comes out as 102 to 121.
TEST_F(McycleTest, SignalQueueKeepsTwentyAndDropsTheRest) {
    for (uint16_t i = 1; i <= 20; ++i) {
        McycleSignalQueuePut(static_cast<uint16_t>(100 + i));
    }
    EXPECT_TRUE(ubMcFlag[0] & MCF_QUEUE_FULL);
    McycleSignalQueuePut(999);
    EXPECT_EQ(McycleSignalQueueGet(), 101);
    EXPECT_FALSE(ubMcFlag[0] & MCF_QUEUE_FULL);
    McycleSignalQueuePut(121);
    for (uint16_t i = 2; i <= 21; ++i) {
        EXPECT_EQ(McycleSignalQueueGet(), 100 + i) << "position " << i;
    }
    EXPECT_EQ(McycleSignalQueueGet(), MC_SIGNAL_NONE);
}

TEST_F(McycleTest, SignalOrderSurvivesTheWrapAndZeroIsNeverStored) {
    // Thirteen entries a round do not fit evenly into twenty places: the second round ends at 26,
    // so it runs over the end of the queue.
    for (int round = 0; round < 3; ++round) {
        for (uint16_t i = 1; i <= 13; ++i) {
            McycleSignalQueuePut(i);
        }
        // Zero is what a get returns for an empty queue, so a stored zero could not be told from
        // no signal. The put must leave the counter alone, or the check for 0 after the gets would
        // fail.
        McycleSignalQueuePut(MC_SIGNAL_NONE);
        for (uint16_t i = 1; i <= 13; ++i) {
            ASSERT_EQ(McycleSignalQueueGet(), i);
        }
        ASSERT_EQ(ubMcSignalQueueCounter, 0);
    }
    const uint8_t in = ubMcQueueCounterIn;
    // A get on the empty queue must not move its index, or later puts and gets would be out of
    // step.
    EXPECT_EQ(McycleSignalQueueGet(), 0);
    EXPECT_EQ(ubMcQueueCounterIn, in);
}

TEST_F(McycleTest, StackPopsInReverseAndReportsEmpty) {
    EXPECT_EQ(McyclePop(), MC_STACK_EMPTY);
    // The pointer is signed, so a pop on the empty stack has to stop at 0 and not go below it.
    EXPECT_EQ(swStackPointer, 0);
    McyclePush(0x0301);
    McyclePush(0x0203);
    EXPECT_EQ(McyclePop(), 0x0203);
    EXPECT_EQ(McyclePop(), 0x0301);
    EXPECT_EQ(McyclePop(), MC_STACK_EMPTY);
}

TEST_F(McycleTest, PushBeyondTheStackIsDroppedWithoutHarm) {
    for (int i = 0; i < MC_STACK_SIZE + 5; ++i) {
        McyclePush(static_cast<uint16_t>(0x0200 + i));
    }
    // The stack holds 20 states, 0x0200 to 0x0213. The first one refused is therefore 0x0214,
    // which the log line names.
    EXPECT_EQ(swStackPointer, MC_STACK_SIZE);
    EXPECT_EQ(McyclePop(), 0x0200 + MC_STACK_SIZE - 1);
    // Every dropped return state is logged, so a run that stops short says why.
    ASSERT_EQ(HmiQueuedLines(), 5);
    EXPECT_STREQ(HmiNextQueuedText(), "CYCLE: state stack full, return state 0x0214 dropped\n");
}

// Connection control waits on the serial connect, which waits on the bootloader switch: each
// sub-machine ends in idle and the next tick resumes the innermost caller first.
TEST_F(McycleTest, NestedCallsReturnInReverseOrder) {
    McyclePush(0x0304);             // connection control continues at 0x0304
    McyclePush(0x0203);             // the serial connect continues at 0x0203
    uwMcycleState = MC_STATE_IDLE;  // the bootloader switch has finished
    McycleSignalQueuePut(MC_SIGNAL_CONNECT);
    McycleTick();
    EXPECT_EQ(uwMcycleState, 0x0203);
    EXPECT_EQ(ubMcSignalQueueCounter, 0) << "the signal taken on a return tick is dropped";
    uwMcycleState = MC_STATE_IDLE;
    McycleTick();
    EXPECT_EQ(uwMcycleState, 0x0304);
    // The stack is empty now and no signal waits, so this idle tick has nothing to resume and
    // stays idle.
    uwMcycleState = MC_STATE_IDLE;
    McycleTick();
    EXPECT_EQ(uwMcycleState, MC_STATE_IDLE);
}

TEST_F(McycleTest, SignalsMapToTheirMachines) {
    const struct {
        uint16_t signal;
        uint16_t state;
    } cases[] = {{3, 0x0300}, {5, 0x0E00}, {9, 0x0B00}, {11, 0x0C00}, {7, MC_STATE_IDLE}, {2, MC_STATE_IDLE}};
    for (const auto& c : cases) {
        // Signals start a machine from idle, so each case goes back there first. Signals 7 and 2
        // have no machine and leave the state as it is.
        uwMcycleState = MC_STATE_IDLE;
        McycleBasicStateMachine(c.signal);
        EXPECT_EQ(uwMcycleState, c.state) << "signal " << c.signal;
    }
}

TEST_F(McycleTest, SignalPostedWhileAMachineRunsIsConsumed) {
    uwMcycleState = 0x0806;  // the bootloader switch waiting for the application to restart
    // The deadline is 1000 ahead and a tick adds 2, so the wait cannot run out here and the
    // unchanged state shows that the signal had no effect.
    udMcWaitTimer = CqTimerGetCurrentTime() + 1000;
    McycleSignalQueuePut(MC_SIGNAL_CONNECT);
    McycleTick();
    EXPECT_EQ(ubMcSignalQueueCounter, 0);
    EXPECT_EQ(uwMcycleState, 0x0806);
}

TEST_F(McycleTest, StatesWithoutAMachineDoNothing) {
    for (uint16_t state : {0x0001, 0x0400, 0x0901, 0x1005}) {
        uwMcycleState = state;
        McycleTick();
        // An unknown state is kept, not turned into idle, so such a state also never pops a return
        // state.
        EXPECT_EQ(uwMcycleState, state);
    }
}

TEST_F(McycleTest, TickAdvancesTheCounterByTwo) {
    const uint32_t before = CqTimerGetCurrentTime();
    for (int i = 0; i < 5; ++i) {
        McycleTick();
    }
    EXPECT_EQ(CqTimerGetCurrentTime() - before, 10u);
}

TEST_F(McycleTest, ResetEndsAnActivityButKeepsTheSettings) {
    UserDataRecord settings = RecSettings();
    settings.udTime2 = 777;
    RecSettingsSet(settings);
    uwMcycleState = 0x0E03;
    McyclePush(0x0E04);
    McycleSignalQueuePut(MC_SIGNAL_RESET);
    ubMcFlag[0] |= MCF_TARGET_RESET;
    ubMcFlag[1] |= MCF_QUIT_AFTER_RESET | MCF_CONNECTED;
    // ubMcFlag1 is a variable of its own, not ubMcFlag[1]: the reset clears both array elements
    // but keeps MCF_FW_READY here.
    ubMcFlag1 |= MCF_FW_READY;
    ContDataRecord opened{};
    opened.ptrImage.resize(2);
    opened.ubImageCount = 2;
    FwContDataSet(std::move(opened));
    FlashData.ptrBlockList.resize(3);
    EraseData.pudRangeStart = {0x8000};
    CpuData[1].uwFirmwareMajor = 281;

    McycleReset();

    EXPECT_EQ(uwMcycleState, MC_STATE_IDLE);
    EXPECT_EQ(McycleSignalQueueGet(), 0);
    EXPECT_EQ(McyclePop(), MC_STACK_EMPTY);
    EXPECT_EQ(ubMcFlag[0], 0);
    EXPECT_EQ(ubMcFlag[1], 0);
    EXPECT_TRUE(ubMcFlag1 & MCF_FW_READY);
    EXPECT_EQ(RecSettings().udTime2, 777u);
    EXPECT_TRUE(FwContData().ptrImage.empty());
    EXPECT_TRUE(FlashData.ptrBlockList.empty());
    EXPECT_TRUE(EraseData.pudRangeStart.empty());
    EXPECT_EQ(CpuData[1].uwFirmwareMajor, 0);
}

// Unlike McycleReset, this drops only what belongs to the connection: CPU records, block lists and
// the target reset flag. The opened file, the waiting signal and the return state stay for the
// activity that goes on.
TEST_F(McycleTest, ClearingTheConnectionKeepsFileQueueAndStack) {
    ContDataRecord opened{};
    opened.ptrImage.resize(1);
    FwContDataSet(std::move(opened));
    McyclePush(0x0E04);
    McycleSignalQueuePut(MC_SIGNAL_FLASH);
    CpuData[0].ubCpuAddress = 5;
    ptrCpuData = &CpuData[0];
    FlashDataNoCrc.ptrBlockList.resize(2);
    ubMcFlag[0] |= MCF_TARGET_RESET;
    uwMcycleState = 0x0205;

    McycleClrConnection();

    EXPECT_EQ(uwMcycleState, MC_STATE_IDLE);
    // The pointer refers into CpuData, whose entries are cleared as well, so it must not go on
    // selecting one of them.
    EXPECT_EQ(ptrCpuData, nullptr);
    EXPECT_EQ(CpuData[0].ubCpuAddress, 0);
    EXPECT_TRUE(FlashDataNoCrc.ptrBlockList.empty());
    EXPECT_FALSE(ubMcFlag[0] & MCF_TARGET_RESET);
    EXPECT_EQ(FwContData().ptrImage.size(), 1u);
    EXPECT_EQ(McycleSignalQueueGet(), MC_SIGNAL_FLASH);
    EXPECT_EQ(McyclePop(), 0x0E04);
}

}  // namespace
