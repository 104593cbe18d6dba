#include "ui/headless/ui_headless_loop.h"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <system_error>
#include <utility>

struct HeadlessTimer {
    explicit HeadlessTimer(asio::io_context& io) : timer(io) {}
    asio::steady_timer timer;
    std::chrono::steady_clock::duration period{};
    std::function<void()> wake;
};

namespace {

// A loop with no timer waits for one, as a toolkit's event loop does, rather than returning.
struct HeadlessLoop {
    asio::io_context io;
    asio::executor_work_guard<asio::io_context::executor_type> idle{io.get_executor()};
};

// Lives to the end of the process: timers of panels still loaded are torn down after main.
HeadlessLoop* headlessLoop = nullptr;

// The next multiple of the period after the instant.
std::chrono::steady_clock::time_point HeadlessNextOnGrid(std::chrono::steady_clock::time_point after,
                                                         std::chrono::steady_clock::duration period) {
    return std::chrono::steady_clock::time_point((after.time_since_epoch() / period + 1) * period);
}

// Expiries missed while the loop was busy are not made up here (the tick pacer owes them); the
// next wake-up stays on the grid.
void HeadlessTimerArm(const std::shared_ptr<HeadlessTimer>& timer) {
    timer->timer.async_wait([weak = std::weak_ptr<HeadlessTimer>(timer)](const std::error_code& error) {
        const std::shared_ptr<HeadlessTimer> self = weak.lock();
        if (error || !self) {
            return;
        }
        auto next = self->timer.expiry() + self->period;
        if (const auto now = std::chrono::steady_clock::now(); next <= now) {
            next = HeadlessNextOnGrid(now, self->period);
        }
        self->timer.expires_at(next);
        HeadlessTimerArm(self);
        self->wake();
    });
}

}  // namespace

void HeadlessLoopInit() {
    if (headlessLoop == nullptr) {
        headlessLoop = new HeadlessLoop;
    }
}

bool HeadlessLoopReady() {
    return headlessLoop != nullptr;
}

int HeadlessLoopRun() {
    if (headlessLoop == nullptr) {
        return 0;
    }
    headlessLoop->io.restart();
    headlessLoop->io.run();
    return 0;
}

void HeadlessLoopQuit() {
    if (headlessLoop != nullptr) {
        headlessLoop->io.stop();
    }
}

std::shared_ptr<HeadlessTimer> HeadlessTimerStart(int periodMs, std::function<void()> wake) {
    if (headlessLoop == nullptr) {
        return nullptr;
    }
    auto timer = std::make_shared<HeadlessTimer>(headlessLoop->io);
    timer->period = std::chrono::milliseconds(periodMs > 0 ? periodMs : 1);
    timer->wake = std::move(wake);
    timer->timer.expires_at(HeadlessNextOnGrid(std::chrono::steady_clock::now(), timer->period));
    HeadlessTimerArm(timer);
    return timer;
}
