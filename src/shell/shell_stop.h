#pragma once
// The operator's STOP (the button and Esc) and what the window says while a run waits for the
// node: the request goes to the cycle, which stops at its next safe point.

// Asks the connect, flash or erase under way to stop; nothing while none runs, nor while a
// bootloader is being replaced.
void ShellStopRequest();
// On every text-timer tick: the button's state and label, the cycle's notice of a silent line
// ("no answer from node 17 since 8 s") on the bar and the status line, and the log line once a
// stopped run has ended.
void ShellStopRefresh();
