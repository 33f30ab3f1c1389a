// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/scpiserver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "remote/scpiinstrument.h"
#include "remote/scpisession.h"

namespace {

constexpr uint16_t kDefaultPort = 5025;

// F_SETFL replaces the whole flag set, so the present flags are read first and O_NONBLOCK is added
// to them. When either call fails the result is false and errno still holds the reason, which
// Listen puts in its error text.
bool SetNonBlocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Every family but AF_INET is read as sockaddr_in6, so only IPv4 and IPv6 addresses may be passed.
// The brackets keep the port's colon apart from those of the address, as in "[::1]:5025".
std::string EndpointText(const sockaddr_storage &addr)
{
    char host[INET6_ADDRSTRLEN] = "?";
    uint16_t port = 0;
    if (addr.ss_family == AF_INET) {
        const auto *a = reinterpret_cast<const sockaddr_in *>(&addr);
        inet_ntop(AF_INET, &a->sin_addr, host, sizeof host);
        port = ntohs(a->sin_port);
        return std::string(host) + ":" + std::to_string(port);
    }
    const auto *a = reinterpret_cast<const sockaddr_in6 *>(&addr);
    inet_ntop(AF_INET6, &a->sin6_addr, host, sizeof host);
    port = ntohs(a->sin6_port);
    return "[" + std::string(host) + "]:" + std::to_string(port);
}

} // namespace

// The defaults are stored first, so a bare "6000" changes the port alone. After a failure
// `address` may already have been overwritten, so the outputs count only when the result is true.
bool ParseScpiEndpoint(std::string_view text, std::string &address, uint16_t &port, std::string &error)
{
    address = "127.0.0.1";
    port = kDefaultPort;
    if (text.empty())
        return true;
    std::string_view portText = text;
    if (text.front() == '[') {
        const size_t close = text.find(']');
        // The length is tested before text[close + 1] is read. For "[::1]:6000" the bracket closes
        // at 4, the address is the 3 characters from 1, and the port text starts at 6.
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
            error = "--scpi needs [ADDRESS]:PORT for an IPv6 address, not \"" + std::string(text) + "\"";
            return false;
        }
        address = std::string(text.substr(1, close - 1));
        portText = text.substr(close + 2);
    } else if (const size_t colon = text.rfind(':'); colon != std::string_view::npos) {
        // The split is at the last colon: "localhost:6000" gives "localhost" and "6000". In
        // ":6000" the address comes out empty, which the test below refuses.
        address = std::string(text.substr(0, colon));
        portText = text.substr(colon + 1);
    }
    unsigned value = 0;
    const char *end = portText.data() + portText.size();
    const auto r = std::from_chars(portText.data(), end, value);
    // Stopping short of `end` means trailing characters, so "50x" is refused. The range is tested
    // on the wider type because the cast would silently turn 70000 into 4464.
    if (address.empty() || portText.empty() || r.ec != std::errc() || r.ptr != end || value > 65535) {
        error = "--scpi needs [ADDRESS:]PORT with a port of 0 to 65535, not \"" + std::string(text) + "\"";
        return false;
    }
    port = static_cast<uint16_t>(value);
    return true;
}

// Owns its socket: erasing a client from clients_ closes the connection.
struct ScpiServer::Client {
    Client(int f, ScpiInstrument &instrument) : fd(f), session(instrument) {}
    ~Client() { close(fd); }
    int fd;
    ScpiSession session;
    // Only a mark. DropMarked does the erasing later, so the loops over clients_ can set it
    // without upsetting their iteration.
    bool drop = false;
    bool inputEnded = false; // the client sends no more, but may still read its replies
    // The start of the stall time that Service measures: the last successful send, or input that
    // came while no reply was waiting.
    std::chrono::steady_clock::time_point lastProgress = std::chrono::steady_clock::now();
};

ScpiServer::ScpiServer(ScpiInstrument &instrument) : instrument_(instrument) {}

ScpiServer::~ScpiServer()
{
    clients_.clear();
    if (listenFd_ >= 0)
        close(listenFd_);
}

bool ScpiServer::Listen(const std::string &address, uint16_t port, std::string &error)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo *found = nullptr;
    const std::string service = std::to_string(port);
    if (const int rc = getaddrinfo(address.c_str(), service.c_str(), &hints, &found); rc != 0) {
        error = "--scpi: cannot listen on " + address + ": " + gai_strerror(rc);
        return false;
    }
    std::string reason = "no address";
    // Takes the first address that can be bound and listened on. If none can, `reason` holds the
    // failure of the last one tried.
    for (addrinfo *ai = found; ai; ai = ai->ai_next) {
        const int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) {
            reason = std::strerror(errno);
            continue;
        }
        // Without this, bind can fail after a restart while old connections on the port are still
        // in TIME_WAIT.
        const int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (bind(fd, ai->ai_addr, ai->ai_addrlen) != 0 || listen(fd, 8) != 0 || !SetNonBlocking(fd)) {
            // errno is saved before close, which may change it.
            reason = std::strerror(errno);
            close(fd);
            continue;
        }
        // Port 0 lets the kernel choose, so the real port has to be asked of the socket.
        sockaddr_storage bound{};
        socklen_t length = sizeof bound;
        getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &length);
        listenFd_ = fd;
        endpoint_ = EndpointText(bound);
        port_ = bound.ss_family == AF_INET ? ntohs(reinterpret_cast<sockaddr_in *>(&bound)->sin_port)
                                           : ntohs(reinterpret_cast<sockaddr_in6 *>(&bound)->sin6_port);
        break;
    }
    freeaddrinfo(found);
    if (listenFd_ < 0) {
        error = "--scpi: cannot listen on " + address + ":" + service + ": " + reason;
        return false;
    }
    return true;
}

std::vector<ScpiServer::Watch> ScpiServer::Watches() const
{
    std::vector<Watch> watches;
    // Writing is watched only while replies wait, as an idle socket is nearly always writable and
    // would keep waking the loop. Reading stops at end of input for the same reason: such a socket
    // stays readable for good.
    for (const auto &c : clients_)
        watches.push_back({c->fd, !c->inputEnded && c->session.WantsInput(), !c->session.Output().empty()});
    // Last, so that clients that have gone are seen before new ones are taken.
    if (listenFd_ >= 0)
        watches.push_back({listenFd_, true, false});
    return watches;
}

void ScpiServer::Accept()
{
    for (;;) {
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return; // EAGAIN: none left; anything else: the next one may do better
        // A client that has just gone may not have been read yet: it keeps no place.
        if (clients_.size() >= kMaxClients) {
            for (auto &c : clients_)
                if (!c->inputEnded && !c->drop && c->session.WantsInput())
                    Read(*c);
            // This can erase clients, so Accept must not be called from inside a loop over
            // clients_. The count is tested again below, since there may have been none to remove.
            DropMarked();
        }
        // Closing the surplus connection takes it off the listen queue, and the loop goes on to
        // the next one.
        if (clients_.size() >= kMaxClients) {
            close(fd);
            continue;
        }
        // Replies are often short; without this the kernel may hold one back until earlier data is
        // acknowledged.
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        clients_.push_back(std::make_unique<Client>(fd, instrument_));
        if (onClientCountChanged)
            onClientCountChanged(clients_.size());
    }
}

void ScpiServer::Read(Client &client)
{
    char buffer[64 * 1024];
    // One buffer per turn, so that a client that keeps sending cannot hold the loop.
    const ssize_t n = recv(client.fd, buffer, sizeof buffer, 0);
    // Zero means the peer has ended its sending side. It is not dropped here: DropMarked keeps it
    // until its messages have run and its replies are sent.
    if (n == 0) {
        client.inputEnded = true;
        return;
    }
    if (n < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            client.drop = true;
        return;
    }
    // The stall time starts afresh only if no reply was waiting before. Otherwise a client that
    // keeps sending but never reads its replies would push the limit ahead of itself forever.
    const bool hadOutput = !client.session.Output().empty();
    client.session.Receive(std::string_view(buffer, static_cast<size_t>(n)));
    if (!hadOutput)
        client.lastProgress = std::chrono::steady_clock::now();
}

void ScpiServer::Flush(Client &client)
{
    while (!client.session.Output().empty()) {
        // The view points into the session's buffer, which Consume and the messages run below can
        // change, so it is fetched anew each round.
        const std::string_view out = client.session.Output();
        // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
        // SIGPIPE that would end the program.
        const ssize_t n = send(client.fd, out.data(), out.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                client.drop = true; // gone in the middle of a reply
            return;
        }
        client.session.Consume(static_cast<size_t>(n));
        client.lastProgress = std::chrono::steady_clock::now();
        // Room for replies again: run what the client sent meanwhile.
        client.session.Resume();
        // No bytes are added; the call just makes the session run on. Resume does that only when a
        // wait ends, not when messages were held back by the output limit.
        client.session.Receive({});
    }
}

void ScpiServer::OnReady(int fd, bool readable, bool writable)
{
    if (fd == listenFd_) {
        Accept();
        return;
    }
    for (auto &c : clients_) {
        if (c->fd != fd)
            continue;
        if (readable && !c->drop && !c->inputEnded)
            Read(*c);
        // Replies made by the Read above are tried at once, without waiting for the socket to be
        // reported writable. If it is full, send fails with EAGAIN and the rest stays queued.
        if (!c->drop && (writable || !c->session.Output().empty()))
            Flush(*c);
        break;
    }
    DropMarked();
}

void ScpiServer::Service()
{
    const auto now = std::chrono::steady_clock::now();
    for (auto &c : clients_) {
        c->session.Resume();
        if (!c->session.Output().empty()) {
            Flush(*c);
            // Tested after the Flush, so a client whose socket has just taken some bytes has a
            // fresh lastProgress and stays.
            if (!c->session.Output().empty() && now - c->lastProgress > kStallLimit)
                c->drop = true;
        }
    }
    DropMarked();
}

// Must not run while a loop over clients_ is under way. A client that ended its input goes only
// when its session is idle, so a script that sends its queries and shuts down its sending side
// still gets the answers. The callback comes once per call, however many clients went.
void ScpiServer::DropMarked()
{
    const size_t before = clients_.size();
    std::erase_if(clients_, [](const std::unique_ptr<Client> &c) {
        return c->drop || (c->inputEnded && c->session.Idle());
    });
    if (clients_.size() != before && onClientCountChanged)
        onClientCountChanged(clients_.size());
}
