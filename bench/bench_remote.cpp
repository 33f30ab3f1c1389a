// SPDX-License-Identifier: GPL-3.0-or-later
// The remote-control server of the headless program (a child process on the simulated build)
// seen from a client on the loopback: the round trip of *IDN? beside that of a minimal echo
// server this benchmark runs itself, and :WAVeform:DATA? of a 16384-point sweep as WORD.
#include <benchmark/benchmark.h>

#include "bench/median_runs.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// Measures request and reply times over loopback TCP against two servers: a spawned child program
// and an echo thread inside this process. The child's port is parsed from its stderr and the echo
// server's comes from the kernel, and both must be known before the benchmarks run. The benchmark
// functions reach the servers through two global pointers that main sets first. Each benchmark
// opens one connection and sends its next request only after the previous reply has arrived in
// full.
extern char **environ;

namespace {

// Returns a connected descriptor that the caller must close, or -1. Nagle's algorithm is turned
// off so that small requests leave at once and the timings contain no wait for acknowledgements.
int Connect(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0)
        return -1;
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Loops because send may accept only part of the text. MSG_NOSIGNAL turns a closed peer into an
// error return, where SIGPIPE would end the whole benchmark.
bool SendAll(int fd, const std::string &text)
{
    for (size_t sent = 0; sent < text.size();) {
        const ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Reads one reply: up to its newline, or a block of `blockBytes` and its newline.
bool ReadReply(int fd, std::string &buffer, size_t want)
{
    buffer.clear();
    char chunk[65536];
    // With `want` at 0 the reply is over when the last byte received is a newline. Otherwise only
    // the size counts, since binary samples may hold newline bytes themselves. A chunk can carry
    // the buffer past `want`, so callers compare the exact size.
    while (want ? buffer.size() < want : (buffer.empty() || buffer.back() != '\n')) {
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        buffer.append(chunk, static_cast<size_t>(n));
    }
    return true;
}

// The smallest echo server there is: one thread, blocking reads and writes.
class EchoServer {
public:
    EchoServer()
    {
        listen_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listen_, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        listen(listen_, 4);
        // The address was bound with port 0, so the kernel picked a free one; getsockname reads it
        // back before the thread starts.
        socklen_t length = sizeof addr;
        getsockname(listen_, reinterpret_cast<sockaddr *>(&addr), &length);
        port = ntohs(addr.sin_port);
        // One client after the other, until the listening socket is shut.
        thread_ = std::thread([this] {
            for (;;) {
                const int client = accept(listen_, nullptr, nullptr);
                if (client < 0)
                    return;
                const int one = 1;
                setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                char buffer[4096];
                for (;;) {
                    // A client that closes its end gives 0 here, which sends the thread back to
                    // accept.
                    const ssize_t n = recv(client, buffer, sizeof buffer, 0);
                    if (n <= 0 || send(client, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) != n)
                        break;
                }
                close(client);
            }
        });
    }
    ~EchoServer()
    {
        // The shutdown wakes the thread out of its blocking accept, which then fails and ends the
        // loop; the join relies on that.
        shutdown(listen_, SHUT_RDWR);
        close(listen_);
        if (thread_.joinable())
            thread_.join();
    }
    uint16_t port = 0;

private:
    int listen_ = -1;
    std::thread thread_;
};

// `traxis --headless --scpi 127.0.0.1:0`, its port read from the line it writes on stderr.
class Program {
public:
    Program()
    {
        int pipeFds[2];
        if (pipe(pipeFds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        // Owns the argument strings; argv only points into them, so it must outlive the spawn
        // call.
        std::vector<std::string> storage{std::string(TRAXIS_BIN_DIR) + "/traxis", "--headless",
                                         "--scpi", "127.0.0.1:0"};
        std::vector<char *> argv;
        for (std::string &s : storage)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        // With the parent's copy of the write end closed, the read loop below meets end of file if
        // the child exits or was never spawned, and port stays 0.
        close(pipeFds[1]);
        std::string err;
        char c;
        while (read(pipeFds[0], &c, 1) == 1) {
            if (c != '\n') {
                err += c;
                continue;
            }
            const size_t colon = err.rfind(':');
            if (err.find("remote control (SCPI) on") != std::string::npos && colon != std::string::npos) {
                port = static_cast<uint16_t>(std::atoi(err.c_str() + colon + 1));
                break;
            }
            err.clear();
        }
        // Kept open for the child's lifetime, because a later write to stderr would fail without a
        // reader.
        stderr_ = pipeFds[0];
    }
    ~Program()
    {
        // A failed spawn leaves 0 here, and kill with pid 0 would signal this process's own group.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (stderr_ >= 0)
            close(stderr_);
    }
    uint16_t port = 0;

private:
    pid_t pid_ = 0;
    int stderr_ = -1;
};

// Both point at locals of main, which outlive the benchmark run.
Program *program = nullptr;
EchoServer *echo = nullptr;

void RoundTrip(benchmark::State &state, uint16_t port)
{
    const int fd = Connect(port);
    if (fd < 0) {
        state.SkipWithError("cannot connect");
        return;
    }
    std::string reply;
    for (auto _ : state) {
        if (!SendAll(fd, "*IDN?\n") || !ReadReply(fd, reply, 0)) {
            state.SkipWithError("the connection failed");
            break;
        }
    }
    close(fd);
}

void BM_EchoRoundTrip(benchmark::State &state) { RoundTrip(state, echo->port); }
void BM_IdnRoundTrip(benchmark::State &state) { RoundTrip(state, program->port); }

void BM_WaveformWord16384(benchmark::State &state)
{
    const int fd = Connect(program->port);
    std::string reply;
    // One single sweep of the largest length, waited for; then its data fetched again and again.
    if (fd < 0 || !SendAll(fd, ":ACQ:POIN 16384;:WAV:FORM WORD;:SING\n*OPC?;:ACQ:POIN?\n") ||
        !ReadReply(fd, reply, 0) || reply != "1;16384\n") {
        state.SkipWithError(("no sweep of 16384 points: " + reply).c_str());
        if (fd >= 0)
            close(fd);
        return;
    }
    // 32776 bytes in all.
    const size_t blockBytes = 2 + 5 + 2 * 16384 + 1; // "#5" "32768" data, newline
    for (auto _ : state) {
        if (!SendAll(fd, ":WAV:DATA?\n") || !ReadReply(fd, reply, blockBytes) || reply.size() != blockBytes) {
            state.SkipWithError("the block did not come whole");
            break;
        }
    }
    close(fd);
}

BENCHMARK(BM_EchoRoundTrip)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdnRoundTrip)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WaveformWord16384)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Spawned before the echo server exists, so the child inherits none of its sockets.
    Program child;
    EchoServer server;
    if (child.port == 0) {
        std::fprintf(stderr, "bench_remote: the program did not start its server\n");
        return 1;
    }
    program = &child;
    echo = &server;
    std::vector<char *> args = withMedianRuns(argc, argv, true);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
