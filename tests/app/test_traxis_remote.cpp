// SPDX-License-Identifier: GPL-3.0-or-later
// Remote control in the window program: served from the event loop while the bars and the
// status bar show what a client does, as they show what the user does.
#include <QComboBox>
#include <QCoreApplication>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "app/options.h"
#include "app/remote.h"
#include "app_fixture.h"
#include "remote/scpiserver.h"
#include "resources/dlg_bars.h"

namespace {

// Acts as a TCP client of the remote control server inside the same process and thread, then
// compares the replies with what the window shows. SetUp starts the server on a free loopback port
// and Connect asks it which one it got. The server is served from the Qt event loop, so a wait
// that does not process events would stall the server as well; Ask and RunEventsUntil therefore
// alternate short event rounds with their checks.
class RemoteTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        remote = std::make_unique<RemoteControl>();
        std::string error;
        ASSERT_TRUE(remote->Start("127.0.0.1", 0, error)) << error;
    }
    void TearDown() override
    {
        // A test that closes the socket itself must set client back to -1, or the descriptor would
        // be closed twice.
        if (client >= 0)
            close(client);
        remote.reset();
        AppTest::TearDown();
    }
    void Connect()
    {
        client = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(remote->Server()->Port());
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The kernel completes the handshake from the listen queue, so this blocking call returns
        // before the event loop has run.
        ASSERT_EQ(connect(client, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    }
    // Sends a line and runs the event loop until a reply line has come (or `lines` of them).
    std::string Ask(const std::string &line, int lines = 1)
    {
        send(client, line.data(), line.size(), MSG_NOSIGNAL);
        std::string reply;
        // On timeout the partial reply is returned, so a missing answer fails the comparison
        // instead of hanging.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::count(reply.begin(), reply.end(), '\n') < lines &&
               std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            char buffer[4096];
            // Must not block: with nothing to read it returns -1 and the loop goes back to the
            // events that produce the reply.
            const ssize_t n = recv(client, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0)
                reply.append(buffer, static_cast<size_t>(n));
        }
        return reply;
    }
    void RunEventsUntil(const std::function<bool()> &done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    int Selected(CDialogBar *bar, int id)
    {
        auto *box = bar->Controls().ControlAs<QComboBox>(id);
        // -2 means no such control, apart from Qt's own -1 for a list without a selection.
        return box ? box->currentIndex() : -2;
    }

    std::unique_ptr<RemoteControl> remote;
    int client = -1;
};

TEST_F(RemoteTest, TheBarsAndTheStatusBarShowWhatAClientDoes)
{
    EXPECT_EQ(frame->RemotePaneText(), "SCPI: no client");
    Connect();
    RunEventsUntil([&] { return frame->RemotePaneText() == "SCPI: 1 client"; });
    EXPECT_EQ(frame->RemotePaneText(), "SCPI: 1 client");

    // Only *IDN? answers, so one reply line is expected for the five commands.
    EXPECT_EQ(Ask(":TIM:SCAL 5e-3;:CHAN1:SCAL 1;:CHAN2:COUP DC;:TRIG:MODE RISE;*IDN?\n"),
              "TRAXIS,traxisdrv-sim,0," + ProgramVersion() + "\n");
    EXPECT_EQ(Selected(frame->SweepBar(), IDC_SWEEP_RATE), 13);
    EXPECT_EQ(Selected(frame->SweepBar(), IDC_TRIG_MODE), 1);
    EXPECT_EQ(Selected(frame->ChannelBar(), IDC_RANGE_1), 3);
    EXPECT_EQ(Selected(frame->ChannelBar(), IDC_COUPLING_2), 1);
    EXPECT_EQ(Live()->sweepSettings.rateIndex, 13);

    // The user's own change is what the client reads next.
    Choose(frame->SweepBar(), IDC_SWEEP_RATE, 14);
    // Index 14 is 2 ms per division, one step faster than the 5 ms the client had set.
    EXPECT_EQ(Ask(":TIM:SCAL?\n"), "0.002\n");

    close(client);
    client = -1;
    RunEventsUntil([&] { return frame->RemotePaneText() == "SCPI: no client"; });
    EXPECT_EQ(frame->RemotePaneText(), "SCPI: no client");
}

TEST_F(RemoteTest, OpcQueryAnswersWhenTheSweepTheTimersRunCompletes)
{
    Connect();
    // The timer must run before Ask, whose event rounds fire it; the sweep that *OPC? waits for
    // advances there.
    frame->SweepTimer()->start();
    EXPECT_EQ(Ask(":SING;*OPC?;:SYST:ERR?\n"), "1;0,\"No error\"\n");
    EXPECT_EQ(sweepCycle().holdMask & HOLD_TIMED, HOLD_TIMED);
    frame->SweepTimer()->stop();
}

} // namespace
