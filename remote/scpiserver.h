// SPDX-License-Identifier: GPL-3.0-or-later
// The remote-control server: a TCP listener and up to four clients on non-blocking sockets,
// driven from the loop of whichever mode runs it (it never waits itself). The loop asks which
// sockets to watch, reports the ready ones, and calls Service between the sweep cycle's ticks.
#ifndef TRAXIS_REMOTE_SCPISERVER_H
#define TRAXIS_REMOTE_SCPISERVER_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ScpiInstrument;
class ScpiSession;

// Reads `[ADDRESS:]PORT` (an IPv6 address in brackets); an empty text is 127.0.0.1:5025.
// False with a one-line error.
bool ParseScpiEndpoint(std::string_view text, std::string &address, uint16_t &port, std::string &error);

class ScpiServer {
public:
    static constexpr size_t kMaxClients = 4;
    // A client whose replies have not moved for this long while more wait is dropped.
    static constexpr std::chrono::seconds kStallLimit{10};

    explicit ScpiServer(ScpiInstrument &instrument);
    ~ScpiServer();
    ScpiServer(const ScpiServer &) = delete;
    ScpiServer &operator=(const ScpiServer &) = delete;

    // Listens on `address`:`port` (port 0: any free one). False with a one-line error.
    bool Listen(const std::string &address, uint16_t port, std::string &error);
    // The address and port listened on, e.g. "127.0.0.1:5025".
    std::string Endpoint() const { return endpoint_; }
    uint16_t Port() const { return port_; }

    struct Watch {
        int fd;
        bool read;
        bool write;
    };
    // The sockets to watch and for what; changes after each call below.
    std::vector<Watch> Watches() const;
    // A watched socket is readable, writable or has failed.
    void OnReady(int fd, bool readable, bool writable);
    // Clients waiting for a sweep go on, pending replies are sent, stalled clients dropped.
    void Service();

    size_t ClientCount() const { return clients_.size(); }
    // Called whenever the number of clients changes.
    std::function<void(size_t)> onClientCountChanged;

private:
    struct Client;
    void Accept();
    void Read(Client &client);
    void Flush(Client &client);
    void DropMarked();

    ScpiInstrument &instrument_;
    int listenFd_ = -1;
    uint16_t port_ = 0;
    std::string endpoint_;
    std::vector<std::unique_ptr<Client>> clients_;
};

#endif
