// Checks the Qt backend only: the one-instance check over a local socket (QLocalServer), with
// names of the test's own.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLocalServer>

#include "gui/gui_panel_fixture.h"
#include "ui/qt/ui_qt_internal.h"

namespace {

class GuiQtInstanceTest : public GuiPanelTest {};

QString GuiInstanceName(const char* what) {
    return QStringLiteral("tessaron-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(what);
}

}  // namespace

// The second check stands for a second start: it finds the first one listening and asks it to
// come to the front, which the first one does once its event loop reads the request.
TEST_F(GuiQtInstanceTest, SecondInstanceFindsTheFirstAndRaisesIt) {
    UiQtSetInstanceName(GuiInstanceName("raise"));
    bool other = true;
    ASSERT_EQ(UiCheckForDuplicateAppInstance(true, other), 0);
    EXPECT_FALSE(other);

    UiDisplayPanel(panel);
    QWidget* window = UiQtPanelWindow(panel);
    window->setWindowState(Qt::WindowMinimized);
    ASSERT_EQ(UiCheckForDuplicateAppInstance(true, other), 0);
    EXPECT_TRUE(other);
    QElapsedTimer waited;
    waited.start();
    while ((window->windowState() & Qt::WindowMinimized) && waited.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_FALSE(window->windowState() & Qt::WindowMinimized);
    UiHidePanel(panel);
    QLocalServer::removeServer(GuiInstanceName("raise"));
}

// A socket file left by a crashed instance does not count as a running one.
TEST(GuiQtInstance, LeftOverSocketFileIsTakenOver) {
    const QString name = GuiInstanceName("stale");
    QFile stale(QDir::tempPath() + QLatin1Char('/') + name);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    UiQtSetInstanceName(name);
    bool other = true;
    EXPECT_EQ(UiCheckForDuplicateAppInstance(true, other), 0);
    EXPECT_FALSE(other);
    QLocalServer::removeServer(name);
}

TEST(GuiQtInstance, CheckThatCannotBeMadeIsAnError) {
    UiQtSetInstanceName(QStringLiteral("/nonexistent-tessaron-dir/instance"));
    bool other = true;
    EXPECT_LT(UiCheckForDuplicateAppInstance(true, other), 0);
    EXPECT_FALSE(other);
}
