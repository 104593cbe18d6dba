// The toolkit's run-time: the application object, the event loop, the wait cursor.

#include <QApplication>
#include <QByteArray>
#include <QCursor>
#include <QStyleFactory>
#include <QSysInfo>
#include <cstdio>
#include <cstring>

#include "ui/qt/ui_qt_internal.h"

namespace {

bool uiQtQuitAsked = false;  // a quit asked for before the event loop runs ends it at once
bool uiQtLoopRunning = false;
bool uiQtWaitCursor = false;

bool UiQtDisplayMissing(int argc, char** argv);

}  // namespace

// Qt ends the process when the platform cannot start, so the one case that is known beforehand,
// a desktop session without any display, is refused here with a result instead.
int UiInit(int& argc, char** argv) {
    if (qApp != nullptr) {
        return 0;
    }
    if (UiQtDisplayMissing(argc, argv)) {
        std::fprintf(stderr, "No display available (set DISPLAY, or QT_QPA_PLATFORM=offscreen)\n");
        return -1;
    }
    QApplication::setApplicationName(QStringLiteral("Tessaron"));
    QApplication::setOrganizationName(QStringLiteral("Quendrix"));
    new QApplication(argc, argv);
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"))) {
        QApplication::setStyle(style);
    }
    // Panels are hidden, not closed, and the program ends only when a callback asks for it.
    QApplication::setQuitOnLastWindowClosed(false);
    return 0;
}

int UiRunUserInterface() {
    if (qApp == nullptr) {
        return -1;
    }
    if (uiQtQuitAsked) {
        uiQtQuitAsked = false;
        return 0;
    }
    uiQtLoopRunning = true;
    const int result = QApplication::exec();
    uiQtLoopRunning = false;
    uiQtQuitAsked = false;
    return result;
}

// exit() rather than quit(): quit() would first offer every window a close event, and a panel's
// close box only calls its callback, so the quit would be refused. Before the loop runs, exit()
// would leave Qt's quit pending, and every pop-up after it would end as soon as it opened.
void UiQuitUserInterface() {
    uiQtQuitAsked = true;
    if (uiQtLoopRunning) {
        QApplication::exit(0);
    }
}

// Leak checking in sanitizer builds: fontconfig (under Qt's font database) and libdbus (under the
// X11 platform's accessibility bridge) keep their caches until the process ends.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}
extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}
#endif

std::string UiGetProjectDir() {
    return UiQtStd(QApplication::applicationDirPath());
}

std::string UiSystemName() {
    const QString name = QSysInfo::prettyProductName();
    return name.compare(QStringLiteral("unknown"), Qt::CaseInsensitive) == 0 ? std::string() : UiQtStd(name);
}

void UiSetWaitCursor(bool on) {
    if (on == uiQtWaitCursor) {
        return;
    }
    uiQtWaitCursor = on;
    if (qApp == nullptr) {
        return;
    }
    if (on) {
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    } else {
        QApplication::restoreOverrideCursor();
    }
}

bool UiGetWaitCursor() {
    return uiQtWaitCursor;
}

namespace {

bool UiQtDisplayMissing(int argc, char** argv) {
#if defined(Q_OS_LINUX)
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        return false;
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) {
            return false;
        }
    }
    return true;
#else
    (void)argc;
    (void)argv;
    return false;
#endif
}

}  // namespace
