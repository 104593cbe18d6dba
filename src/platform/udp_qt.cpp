#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QUdpSocket>
#include <memory>

#include "platform/udp.h"

namespace {

std::unique_ptr<QUdpSocket> platformUdpSocket;

}  // namespace

bool PlatformUdpLocalAddresses(std::vector<std::string>& addresses) {
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol) {
            addresses.push_back(address.toString().toStdString());
        }
    }
    return true;
}

int PlatformUdpOpen() {
    platformUdpSocket = std::make_unique<QUdpSocket>();
    return 0;
}

int PlatformUdpBind(const std::string& address, uint16_t port) {
    if (!platformUdpSocket) {
        return -1;
    }
    if (platformUdpSocket->bind(QHostAddress(QString::fromStdString(address)), port)) {
        return 0;
    }
    return platformUdpSocket->error() == QAbstractSocket::AddressInUseError
               ? PLATFORM_UDP_ADDRESS_IN_USE
               : static_cast<int>(platformUdpSocket->error()) + 1;
}

int PlatformUdpSend(const std::string& address, uint16_t port, const uint8_t* data, int length) {
    if (!platformUdpSocket) {
        return -1;
    }
    const qint64 sent = platformUdpSocket->writeDatagram(reinterpret_cast<const char*>(data), length,
                                                         QHostAddress(QString::fromStdString(address)), port);
    return sent == length ? 0 : -1;
}

int PlatformUdpPendingSize() {
    if (!platformUdpSocket || !platformUdpSocket->hasPendingDatagrams()) {
        return -1;
    }
    return static_cast<int>(platformUdpSocket->pendingDatagramSize());
}

int PlatformUdpRead(uint8_t* buffer, int capacity, std::string& senderAddress, uint16_t& senderPort) {
    if (!platformUdpSocket) {
        return -1;
    }
    QHostAddress sender;
    quint16 port = 0;
    const qint64 n =
        platformUdpSocket->readDatagram(reinterpret_cast<char*>(buffer), capacity, &sender, &port);
    if (n < 0) {
        return -1;
    }
    senderAddress = QHostAddress(sender.toIPv4Address()).toString().toStdString();
    senderPort = port;
    return static_cast<int>(n);
}

void PlatformUdpClose() {
    platformUdpSocket.reset();
}

std::string PlatformUdpHostName() {
    return QHostInfo::localHostName().toStdString();
}
