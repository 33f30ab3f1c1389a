// SPDX-License-Identifier: GPL-3.0-or-later
// The periodic timer of the driver: a thread that wakes at absolute times on the monotonic
// clock and calls the driver's tick.
#ifndef TRAXIS_DRIVER_DRVTIMER_H
#define TRAXIS_DRIVER_DRVTIMER_H

#include <condition_variable>
#include <mutex>
#include <thread>

namespace traxisdrv {

class PeriodicTimer {
public:
    ~PeriodicTimer() { Stop(); }
    // False when the thread could not be started. The tick runs once per period; with
    // `ticksPerWake` above 1 the thread wakes once per that many periods and runs the ticks
    // it owes in a row, which keeps the count of ticks but costs far fewer wake-ups.
    bool Start(unsigned periodMs, void (*tick)(), unsigned ticksPerWake = 1);
    // Stops and joins; safe when not running. The thread is woken at once, not at its next
    // tick, so stopping does not wait out the rest of a period.
    void Stop();
    bool Running() const { return thread_.joinable(); }

private:
    void Run(unsigned periodMs, void (*tick)(), unsigned ticksPerWake);
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false; // guarded by mutex_
    std::thread thread_;
};

} // namespace traxisdrv

#endif
