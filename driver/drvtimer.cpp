#include "driver/drvtimer.h"

#include <time.h>

#include <cerrno>

#include <system_error>

namespace traxisdrv {

namespace {

constexpr long kNsPerSecond = 1000000000L;
// After a stall longer than this the schedule restarts from now instead of catching up.
constexpr long kMaxLagNs = 100000000L;

long long ToNs(const timespec &t) { return static_cast<long long>(t.tv_sec) * kNsPerSecond + t.tv_nsec; }

timespec FromNs(long long ns)
{
    timespec t;
    t.tv_sec = static_cast<time_t>(ns / kNsPerSecond);
    t.tv_nsec = static_cast<long>(ns % kNsPerSecond);
    return t;
}

} // namespace

bool PeriodicTimer::Start(unsigned periodMs, void (*tick)(), unsigned ticksPerWake)
{
    if (thread_.joinable())
        return true;
    stop_.store(false);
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
    stop_.store(true);
    thread_.join();
}

void PeriodicTimer::Run(unsigned periodMs, void (*tick)(), unsigned ticksPerWake)
{
    const long long period = static_cast<long long>(periodMs) * 1000000LL * ticksPerWake;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long long next = ToNs(now);
    while (!stop_.load()) {
        next += period;
        timespec wake = FromNs(next);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
            if (stop_.load())
                return;
        }
        if (stop_.load())
            return;
        for (unsigned i = 0; i < ticksPerWake && !stop_.load(); ++i)
            tick();
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (ToNs(now) - next > kMaxLagNs)
            next = ToNs(now);
    }
}

} // namespace traxisdrv
