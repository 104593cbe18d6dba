#pragma once
// The whole program started in the test process on the Qt backend, as the GUI starts it, with
// the terms of use accepted by pressing ACCEPT.

#include <string>
#include <vector>

#include "platform/serial_link.h"
#include "sim/sim_node.h"

// Fails the calling test (gtest's ASSERT) when start-up does not get as far as the main panel.
void GuiStartProgramAccepted();

// Node 17 with these CPUs behind COM1, over the in-process link (which the caller keeps).
SimNodePtr GuiNodeOnCom1(SerLink& link, const std::vector<std::string>& cpus);
