// SPDX-License-Identifier: GPL-3.0-or-later
#include "driver/drvtimer.h"

#include <chrono>
#include <system_error>

namespace traxisdrv {

namespace {

using Clock = std::chrono::steady_clock;
// After a stall longer than this the schedule restarts from now instead of catching up.
constexpr auto kMaxLag = std::chrono::milliseconds(100);

} // namespace

bool PeriodicTimer::Start(unsigned periodMs, void (*tick)(), unsigned ticksPerWake)
{
    if (thread_.joinable())
        return true;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = false;
    }
    try {
        thread_ = std::thread(&PeriodicTimer::Run, this, periodMs, tick,
                              ticksPerWake == 0 ? 1u : ticksPerWake);
    } catch (const std::system_error &) {
        return false;
    }
    return true;
}

void PeriodicTimer::Stop()
{
    if (!thread_.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void PeriodicTimer::Run(unsigned periodMs, void (*tick)(), unsigned ticksPerWake)
{
    // The waits are on absolute times of the monotonic clock, so the ticks keep their pace
    // however long each one takes.
    const auto period = std::chrono::milliseconds(periodMs) * ticksPerWake;
    auto next = Clock::now();
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        next += period;
        if (wake_.wait_until(lock, next, [this] { return stop_; }))
            return;
        // The ticks run unlocked, so a stop asked meanwhile is seen between two of them.
        for (unsigned i = 0; i < ticksPerWake && !stop_; ++i) {
            lock.unlock();
            tick();
            lock.lock();
        }
        if (Clock::now() - next > kMaxLag)
            next = Clock::now();
    }
}

} // namespace traxisdrv
