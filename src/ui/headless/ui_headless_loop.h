#pragma once
// The headless backend's event loop: timers that wake on the multiples of their period on the
// monotonic clock, so that timers of commensurate periods (the main timer's 2 ms, the text
// timer's 4 ms) wake the loop together, once. Asio runs it (on Linux a timerfd under epoll, to the
// microsecond). For the files of the headless backend only.

#include <functional>
#include <memory>

struct HeadlessTimer;

// Makes the loop; until then no timer runs in real time (tests step the timers themselves).
void HeadlessLoopInit();
bool HeadlessLoopReady();
// Runs the timers until HeadlessLoopQuit; returns 0.
int HeadlessLoopRun();
void HeadlessLoopQuit();

// A timer calling wake on every multiple of the period after now; it stops when the last owner
// lets go of it, also from inside its own wake. Null before HeadlessLoopInit.
std::shared_ptr<HeadlessTimer> HeadlessTimerStart(int periodMs, std::function<void()> wake);
