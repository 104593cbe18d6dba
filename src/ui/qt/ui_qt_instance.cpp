// One instance per user: the first start listens on a local socket named after the user; a later
// start finds the listener, asks it to bring its panels to the front and learns that it runs.

#include <QApplication>
#include <QByteArray>
#include <QLocalServer>
#include <QLocalSocket>

#include "platform/host.h"
#include "ui/qt/ui_qt_internal.h"

namespace {

constexpr int UI_QT_INSTANCE_WAIT_MS = 1000;
const QByteArray UI_QT_INSTANCE_ACTIVATE = QByteArrayLiteral("activate\n");
const QByteArray UI_QT_INSTANCE_HELLO = QByteArrayLiteral("hello\n");

QString uiQtInstanceName;

QString UiQtInstanceName();
bool UiQtInstanceListen(const QString& name);
void UiQtInstanceAccept(QLocalServer* server);

}  // namespace

int UiCheckForDuplicateAppInstance(bool activateOther, bool& otherRunning) {
    otherRunning = false;
    if (qApp == nullptr) {
        return -1;
    }
    const QString name = UiQtInstanceName();
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(UI_QT_INSTANCE_WAIT_MS)) {
        otherRunning = true;
        probe.write(activateOther ? UI_QT_INSTANCE_ACTIVATE : UI_QT_INSTANCE_HELLO);
        probe.waitForBytesWritten(UI_QT_INSTANCE_WAIT_MS);
        probe.disconnectFromServer();
        return 0;
    }
    return UiQtInstanceListen(name) ? 0 : -1;
}

void UiQtSetInstanceName(const QString& name) {
    uiQtInstanceName = name;
}

namespace {

QString UiQtInstanceName() {
    if (!uiQtInstanceName.isEmpty()) {
        return uiQtInstanceName;
    }
    return QStringLiteral("tessaron-instance-") + QString::fromStdString(PlatformUserKey());
}

// Nobody answered on the name, so a socket file found there was left by an instance that
// crashed; it is removed and the name taken over.
bool UiQtInstanceListen(const QString& name) {
    auto* server = new QLocalServer(qApp);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name)) {
        QLocalServer::removeServer(name);
        if (!server->listen(name)) {
            delete server;
            return false;
        }
    }
    QObject::connect(server, &QLocalServer::newConnection, server, [server] { UiQtInstanceAccept(server); });
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, server, [server] { server->close(); });
    return true;
}

void UiQtInstanceAccept(QLocalServer* server) {
    while (QLocalSocket* peer = server->nextPendingConnection()) {
        QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        QObject::connect(peer, &QLocalSocket::readyRead, peer, [peer] {
            while (peer->canReadLine()) {
                if (peer->readLine() == UI_QT_INSTANCE_ACTIVATE) {
                    UiQtRaisePanels();
                }
            }
        });
    }
}

}  // namespace
