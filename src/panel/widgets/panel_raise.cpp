/*
 * Lets a newly started panel ask the running one to show itself over a local socket.
 * ask_panel_to_raise connects, sends the request and waits for "ok"; the server answers, calls its
 * raise function and drops the connection. The server works through signals, so its thread needs a
 * running event loop.
 */
#include "panel/widgets/panel_raise.hpp"

#include "panel/panel_instance.hpp"

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QThread>
#include <QWidget>
#include <utility>

namespace velquin::panel
{

PanelRaiseServer::PanelRaiseServer(const QString& address, std::function<void()> raise)
    : raise_(std::move(raise))
{
    // Only the owner may connect: the address lies in the user's own folder, and this closes it to others too.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    // On Unix a socket file left behind would make listen() fail.
    QLocalServer::removeServer(address);
    server_.listen(address);
    QObject::connect(&server_, &QLocalServer::newConnection, &server_, [this] {
        while (QLocalSocket* client = server_.nextPendingConnection()) {
            QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            QObject::connect(client, &QLocalSocket::readyRead, client, [this, client] {
                if (client->readAll().startsWith(QByteArray(kRaiseRequest).trimmed())) {
                    // Answered before raising, so the asker's two-second wait does not include the
                    // time raise_ takes.
                    client->write("ok\n");
                    client->flush();
                    raise_();
                }
                client->disconnectFromServer();
            });
        }
    });
}

PanelRaiseServer::~PanelRaiseServer()
{
    server_.close();
}

bool ask_panel_to_raise(const QString& address, int timeout_ms)
{
    QElapsedTimer clock;
    clock.start();
    // Time is checked between attempts: one is made even with a timeout of 0, and the last may
    // overrun it by its own waits.
    do {
        QLocalSocket socket;
        socket.connectToServer(address);
        if (socket.waitForConnected(500)) {
            socket.write(kRaiseRequest);
            socket.flush();
            if (socket.waitForReadyRead(2000) && socket.readAll().startsWith("ok")) {
                return true;
            }
        }
        QThread::msleep(100);
    } while (clock.elapsed() < timeout_ms);
    return false;
}

void bring_forward(QWidget& window)
{
    if (window.isMinimized()) {
        window.showNormal();
    }
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace velquin::panel
