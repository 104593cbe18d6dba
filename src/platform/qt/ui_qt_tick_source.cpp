#include "platform/qt/ui_qt_tick_source.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdint>
#include <ctime>
#include <utility>

#ifdef __linux__
#include <sys/timerfd.h>
#include <unistd.h>
#endif

struct UiTickSource : QObject {
    int periodMs = 1;
    std::function<void()> wake;
    bool active = false;
    bool inWake = false;
    int fd = -1;                          // the timerfd, or -1 with the Qt timer
    QSocketNotifier* notifier = nullptr;  // child, reads the timerfd
    QTimer* timer = nullptr;              // child, only without a timerfd

    ~UiTickSource() override {
        delete notifier;  // before its descriptor goes
        notifier = nullptr;
#ifdef __linux__
        if (fd >= 0) {
            close(fd);
        }
#endif
    }
};

namespace {

// The readiness is taken before the owner runs, so an event loop nested in the owner's callback
// (a modal pop-up) is not woken again and again by the same expiry.
void UiTickSourceFired(UiTickSource* source) {
#ifdef __linux__
    if (source->fd >= 0) {
        uint64_t expirations = 0;
        if (read(source->fd, &expirations, sizeof expirations) != static_cast<ssize_t>(sizeof expirations)) {
            return;  // nothing expired after all (a stale readiness)
        }
    }
#endif
    if (source->active && source->wake) {
        source->inWake = true;
        source->wake();
        source->inWake = false;
    }
}

#ifdef __linux__
// The first expiry is the next multiple of the period on the clock, so that every source of a
// commensurate period expires at the same instants.
bool UiTickSourceArm(UiTickSource* source, bool on) {
    itimerspec spec{};
    if (on) {
        const uint64_t periodNs = static_cast<uint64_t>(source->periodMs) * 1'000'000u;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const uint64_t nowNs =
            static_cast<uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(now.tv_nsec);
        const uint64_t firstNs = (nowNs / periodNs + 1) * periodNs;
        spec.it_value.tv_sec = static_cast<time_t>(firstNs / 1'000'000'000u);
        spec.it_value.tv_nsec = static_cast<long>(firstNs % 1'000'000'000u);
        spec.it_interval.tv_sec = static_cast<time_t>(periodNs / 1'000'000'000u);
        spec.it_interval.tv_nsec = static_cast<long>(periodNs % 1'000'000'000u);
    }
    return timerfd_settime(source->fd, on ? TFD_TIMER_ABSTIME : 0, &spec, nullptr) == 0;
}
#endif

}  // namespace

UiTickSource* UiTickSourceCreate(QObject* parent, int periodMs, std::function<void()> wake) {
    auto* source = new UiTickSource;
    source->setParent(parent);
    source->periodMs = periodMs > 0 ? periodMs : 1;
    source->wake = std::move(wake);
#ifdef __linux__
    source->fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (source->fd >= 0) {
        source->notifier = new QSocketNotifier(source->fd, QSocketNotifier::Read, source);
        source->notifier->setEnabled(false);
        QObject::connect(source->notifier, &QSocketNotifier::activated, source,
                         [source] { UiTickSourceFired(source); });
        return source;
    }
#endif
    source->timer = new QTimer(source);
    source->timer->setTimerType(Qt::PreciseTimer);
    source->timer->setInterval(source->periodMs);
    QObject::connect(source->timer, &QTimer::timeout, source, [source] { UiTickSourceFired(source); });
    return source;
}

void UiTickSourceStart(UiTickSource* source) {
    if (source == nullptr) {
        return;
    }
    source->active = true;
#ifdef __linux__
    if (source->fd >= 0) {
        UiTickSourceArm(source, true);
        source->notifier->setEnabled(true);
        return;
    }
#endif
    source->timer->start();
}

void UiTickSourceStop(UiTickSource* source) {
    if (source == nullptr) {
        return;
    }
    source->active = false;
#ifdef __linux__
    if (source->fd >= 0) {
        UiTickSourceArm(source, false);
        source->notifier->setEnabled(false);
        return;
    }
#endif
    source->timer->stop();
}

bool UiTickSourceActive(const UiTickSource* source) {
    return source != nullptr && source->active;
}

int UiTickSourcePeriodMs(const UiTickSource* source) {
    return source != nullptr ? source->periodMs : 0;
}

bool UiTickSourcePrecise(const UiTickSource* source) {
    return source != nullptr && source->fd >= 0;
}

void UiTickSourceDiscard(UiTickSource* source) {
    if (source == nullptr) {
        return;
    }
    UiTickSourceStop(source);
    if (source->inWake) {
        source->deleteLater();
    } else {
        delete source;
    }
}
