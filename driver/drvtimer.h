// The periodic timer of the driver: a thread that wakes at absolute times on the monotonic
// clock and calls the driver's tick.
#ifndef TRAXIS_DRIVER_DRVTIMER_H
#define TRAXIS_DRIVER_DRVTIMER_H

#include <atomic>
#include <thread>

namespace traxisdrv {

class PeriodicTimer {
public:
    ~PeriodicTimer() { Stop(); }
    // False when the thread could not be started.
    bool Start(unsigned periodMs, void (*tick)());
    // Stops and joins; safe when not running.
    void Stop();
    bool Running() const { return thread_.joinable(); }

private:
    void Run(unsigned periodMs, void (*tick)());
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace traxisdrv

#endif
