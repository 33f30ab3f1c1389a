// SPDX-License-Identifier: GPL-3.0-or-later
// Remote control in the window program: the server's sockets watched from the event loop, so
// that clients are served between the sweep cycle's ticks and the user's own input, and the
// status bar told how many clients are connected.
#ifndef TRAXIS_APP_REMOTE_H
#define TRAXIS_APP_REMOTE_H

#include <QObject>

#include <map>
#include <memory>
#include <string>

class QSocketNotifier;
class QTimer;
class ScpiInstrument;
class ScpiServer;

class RemoteControl : public QObject {
    Q_OBJECT
public:
    RemoteControl();
    ~RemoteControl() override;

    // Listens on `address`:`port`; false with a one-line error.
    bool Start(const std::string &address, uint16_t port, std::string &error);
    ScpiServer *Server() const { return server_.get(); }

private:
    void Sync();
    void OnReady(int fd, bool readable, bool writable);
    void Service();
    void ShowClients(size_t count);

    std::unique_ptr<ScpiInstrument> instrument_;
    std::unique_ptr<ScpiServer> server_;
    struct Notifiers {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
    };
    std::map<int, Notifiers> notifiers_;
    QTimer *serviceTimer_ = nullptr;
    bool servicePosted_ = false;
};

#endif
