#pragma once
// The connection controls of the main panel (their callbacks are in shell_callbacks.h).

// Shows on the connection ring which device stands behind each COM entry.
void ShellLabelComPorts();
// The ring back to "not connected" when no connection is open or being made, and the Connect
// button offering the port chosen last (dimmed while busy or before any port was chosen).
void ShellConnectRefresh();
