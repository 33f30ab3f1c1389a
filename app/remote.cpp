// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/remote.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include "acquisition/driverapi.h"
#include "app/mainfrm.h"
#include "app/options.h"
#include "app/startup.h"
#include "remote/scpiinstrument.h"
#include "remote/scpiserver.h"

namespace {

// How often clients are looked at besides the wake-ups of completed sweeps: for those whose
// replies have stalled, and those waiting for a sweep that will not come (the live document
// closed). Seldom, so that an idle program sleeps.
constexpr int kServicePeriodMs = 1000;

} // namespace

RemoteControl::RemoteControl()
{
    ScpiHost host;
    host.model = LoadedDriverName();
    host.version = ProgramVersion();
    host.resetSettings = ResetLiveSettings;
    // Ends the program as closing its window does, once the reply to the line is out.
    host.exit = [] { QTimer::singleShot(0, [] { QCoreApplication::quit(); }); };
    // From inside the sweep cycle's tick: the clients are served once it has ended.
    host.wake = [this] {
        if (servicePosted_)
            return;
        servicePosted_ = true;
        QTimer::singleShot(0, this, [this] {
            servicePosted_ = false;
            Service();
        });
    };
    instrument_ = std::make_unique<ScpiInstrument>(std::move(host));
    server_ = std::make_unique<ScpiServer>(*instrument_);
    server_->onClientCountChanged = [this](size_t count) { ShowClients(count); };
}

RemoteControl::~RemoteControl()
{
    for (auto &[fd, n] : notifiers_) {
        delete n.read;
        delete n.write;
    }
    notifiers_.clear();
    server_.reset();
    instrument_.reset();
}

bool RemoteControl::Start(const std::string &address, uint16_t port, std::string &error)
{
    if (!server_->Listen(address, port, error))
        return false;
    serviceTimer_ = new QTimer(this);
    connect(serviceTimer_, &QTimer::timeout, this, [this] { Service(); });
    serviceTimer_->start(kServicePeriodMs);
    ShowClients(0);
    Sync();
    return true;
}

void RemoteControl::ShowClients(size_t count)
{
    if (CMainFrame *frame = mainFrame())
        frame->SetRemotePane(count == 0   ? QStringLiteral("SCPI: no client")
                             : count == 1 ? QStringLiteral("SCPI: 1 client")
                                          : QStringLiteral("SCPI: %1 clients").arg(count));
}

void RemoteControl::OnReady(int fd, bool readable, bool writable)
{
    server_->OnReady(fd, readable, writable);
    Sync();
}

void RemoteControl::Service()
{
    server_->Service();
    Sync();
}

// One notifier per socket and direction, enabled while the server wants to hear of it.
void RemoteControl::Sync()
{
    std::map<int, Notifiers> kept;
    for (const ScpiServer::Watch &w : server_->Watches()) {
        Notifiers n;
        if (auto found = notifiers_.find(w.fd); found != notifiers_.end()) {
            n = found->second;
            notifiers_.erase(found);
        } else {
            const int fd = w.fd;
            n.read = new QSocketNotifier(fd, QSocketNotifier::Read, this);
            connect(n.read, &QSocketNotifier::activated, this, [this, fd] { OnReady(fd, true, false); });
            n.write = new QSocketNotifier(fd, QSocketNotifier::Write, this);
            connect(n.write, &QSocketNotifier::activated, this, [this, fd] { OnReady(fd, false, true); });
        }
        if (n.read->isEnabled() != w.read)
            n.read->setEnabled(w.read);
        if (n.write->isEnabled() != w.write)
            n.write->setEnabled(w.write);
        kept[w.fd] = n;
    }
    // Sockets that are gone (already closed by the server): their notifiers go too.
    for (auto &[fd, n] : notifiers_) {
        n.read->setEnabled(false);
        n.write->setEnabled(false);
        n.read->deleteLater();
        n.write->deleteLater();
    }
    notifiers_ = std::move(kept);
}
