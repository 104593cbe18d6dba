#pragma once
// The whole program started in the test process on the toolkit backend, as the GUI starts it,
// with the terms of use accepted by pressing ACCEPT.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/serial_link.h"
#include "sim/sim_node.h"

// Fails the calling test (gtest's ASSERT) when start-up does not get as far as the main panel.
void GuiStartProgramAccepted();
// Discards the panels the program left and runs what the toolkit has pending.
void GuiEndProgram();

// Node 17 with these CPUs behind COM1, over the in-process link (which the caller keeps).
SimNodePtr GuiNodeOnCom1(SerLink& link, const std::vector<std::string>& cpus);
// Requests and functions the node's CPUs 0..2 have been sent so far.
uint32_t GuiRequestsSeen(const SimNode& node);
// Ends a test that GuiNodeOnCom1 started: the link taken off COM1 and the node, the test's files
// removed, the panels discarded.
void GuiEndWithNode(SerLink& link, SimNode& node, const std::vector<std::string>& files);

// One tick of the main timer and one of the text timer, as the program's loop gives them.
void GuiTickBoth();
// Ticks until the cycle rests, the wait cursor is gone and every queued line is shown; false
// when it never does.
bool GuiRunUntilIdle();
