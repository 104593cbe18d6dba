#include "ui/qt/ui_qt_tick_source.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <utility>

#include "platform/wake_timer.h"

struct UiTickSource : QObject {
    int periodMs = 1;
    std::function<void()> wake;
    bool active = false;
    bool inWake = false;
    int fd = -1;                          // the system's wake timer, or -1 with the Qt timer
    QSocketNotifier* notifier = nullptr;  // child, watches the wake timer
    QTimer* timer = nullptr;              // child, only without a wake timer

    ~UiTickSource() override {
        delete notifier;  // before its descriptor goes
        notifier = nullptr;
        PlatformWakeTimerClose(fd);
    }
};

namespace {

// The readiness is taken before the owner runs, so an event loop nested in the owner's callback
// (a modal pop-up) is not woken again and again by the same expiry.
void UiTickSourceFired(UiTickSource* source) {
    if (source->fd >= 0 && !PlatformWakeTimerTake(source->fd)) {
        return;  // nothing expired after all (a stale readiness)
    }
    if (source->active && source->wake) {
        source->inWake = true;
        source->wake();
        source->inWake = false;
    }
}

}  // namespace

UiTickSource* UiTickSourceCreate(QObject* parent, int periodMs, std::function<void()> wake) {
    auto* source = new UiTickSource;
    source->setParent(parent);
    source->periodMs = periodMs > 0 ? periodMs : 1;
    source->wake = std::move(wake);
    source->fd = PlatformWakeTimerOpen();
    if (source->fd >= 0) {
        source->notifier = new QSocketNotifier(source->fd, QSocketNotifier::Read, source);
        source->notifier->setEnabled(false);
        QObject::connect(source->notifier, &QSocketNotifier::activated, source,
                         [source] { UiTickSourceFired(source); });
        return source;
    }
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
    if (source->fd >= 0) {
        PlatformWakeTimerArm(source->fd, source->periodMs, true);
        source->notifier->setEnabled(true);
        return;
    }
    source->timer->start();
}

void UiTickSourceStop(UiTickSource* source) {
    if (source == nullptr) {
        return;
    }
    source->active = false;
    if (source->fd >= 0) {
        PlatformWakeTimerArm(source->fd, source->periodMs, false);
        source->notifier->setEnabled(false);
        return;
    }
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
