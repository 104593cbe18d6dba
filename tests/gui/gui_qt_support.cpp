// Checks the Qt backend only: what the test program needs of Qt before the tests start. Run by
// hand it draws offscreen, as ctest runs it, and its one-instance socket is a name of its own.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "ui/qt/ui_qt_internal.h"

namespace {

// Before main(), so before the environment that starts the toolkit.
const bool guiQtOffscreen = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    return true;
}();

class GuiQtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Keep the tests away from a program that the same user runs meanwhile.
        UiQtSetInstanceName(QStringLiteral("tessaron-test-%1").arg(QCoreApplication::applicationPid()));
    }
};

::testing::Environment* const guiQtEnvironment = ::testing::AddGlobalTestEnvironment(new GuiQtEnvironment);

}  // namespace
