#pragma once
// The busy test of the operator commands.

// True while the wait cursor is shown, i.e. a command must do nothing. While a target reset is
// under way the refusal is also logged: a command given then would otherwise look lost.
bool ShellBusy();
