// The tick-loop benchmark's system calls on Windows: QueryPerformanceCounter, GetProcessTimes,
// a high-resolution waitable timer for the reference loop. Windows counts no sleeps of a process
// and has no load average. Under Wine the process's CPU time is the program's own; the
// wineserver's share is not in it.

#include <windows.h>

#include <cstdlib>

#include "tick_bench_system.h"

double TickBenchNowUs() {
    LARGE_INTEGER now;
    LARGE_INTEGER frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart);
}

double TickBenchCpuUs() {
    FILETIME created;
    FILETIME ended;
    FILETIME kernel;
    FILETIME user;
    GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
    const auto us = [](const FILETIME& t) {
        return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) |
                                   t.dwLowDateTime) /
               10.0;
    };
    return us(kernel) + us(user);
}

double TickBenchSleeps() {
    return -1;
}

std::string TickBenchLoad() {
    return "?";
}

void TickBenchSleepUntil(double deadlineUs) {
    static HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, 0x00000002,  // high resolution
                                                 TIMER_ALL_ACCESS);
    const double waitUs = deadlineUs - TickBenchNowUs();
    if (waitUs <= 0) {
        return;
    }
    if (timer == nullptr) {
        Sleep(static_cast<DWORD>(waitUs / 1000));
        return;
    }
    LARGE_INTEGER due;
    due.QuadPart = -static_cast<LONGLONG>(waitUs * 10);
    SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE);
    WaitForSingleObject(timer, INFINITE);
}

void TickBenchDefaultEnv(const char* name, const char* value) {
    if (std::getenv(name) == nullptr) {
        _putenv_s(name, value);
    }
}
