#pragma once
// The wake-ups of the Qt backend's timer controls: a call on the UI thread every period, on the multiples of
// the period on the monotonic clock. On Linux a timerfd (platform/wake_timer.h) wakes the event loop there to
// the microsecond, and timers of commensurate periods (the main timer's 2 ms, the text timer's 4 ms) wake it
// together, once. A Qt timer cannot do either: Qt rounds every wait up to whole milliseconds, so a 2 ms timer
// wakes about 0.1 ms late nine times running and about 1 ms early the tenth (and a tick pacer on such
// wake-ups now and then runs two ticks back to back), and two Qt timers wake the loop apart. Where there is
// no timerfd a precise Qt timer serves.

#include <cstdint>
#include <functional>

#include "ui/ui_tick_clock.h"

class QObject;
struct UiTickSource;  // a QObject, child of the parent given at creation

// Nothing is called before UiTickSourceStart; then on every multiple of the period after it.
UiTickSource* UiTickSourceCreate(QObject* parent, int periodMs, std::function<void()> wake);
void UiTickSourceStart(UiTickSource* source);
void UiTickSourceStop(UiTickSource* source);
bool UiTickSourceActive(const UiTickSource* source);
int UiTickSourcePeriodMs(const UiTickSource* source);
// True when the wake-ups come from the system's wake timer rather than from a Qt timer.
bool UiTickSourcePrecise(const UiTickSource* source);
// Stops and deletes the source; from inside its own wake-up it goes once control is back in the
// event loop.
void UiTickSourceDiscard(UiTickSource* source);
