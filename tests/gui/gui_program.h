#pragma once
// The whole program started in the test process on the Qt backend, as the GUI starts it, with
// the terms of use accepted by pressing ACCEPT.

// Fails the calling test (gtest's ASSERT) when start-up does not get as far as the main panel.
void GuiStartProgramAccepted();
