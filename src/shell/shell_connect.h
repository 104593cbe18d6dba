#pragma once
// The connection controls of the main panel (their callbacks are in shell_callbacks.h).

// Shows on the connection ring which device stands behind each COM entry.
void ShellLabelComPorts();
