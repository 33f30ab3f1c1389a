// SPDX-License-Identifier: GPL-3.0-or-later
// A sound input that delivers at a real device's pace, for the benchmarks of the sound-input
// build on a machine without a sound card: ALSA's `file` plugin reads its capture data from a
// FIFO, and a thread writes one period of stereo S16_LE frames into it whenever the clock says
// a card would have captured them. Frame f is captured at Start() + f / rate; it reaches the
// reader only once its whole period is captured, as with a card.
#ifndef TRAXIS_BENCH_PACEDAUDIO_H
#define TRAXIS_BENCH_PACEDAUDIO_H

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace benchaudio {

using Clock = std::chrono::steady_clock;

class PacedAudioDevice {
public:
    static constexpr unsigned kRateHz = 48000;
    static constexpr unsigned kPeriodFrames = 1024; // 4096 bytes: one atomic pipe write

    // Left: a 1 kHz sine of `toneAmplitude` codes. Right: a time code, the frame number / 64
    // minus 32768, which names the capture moment of every sample for the first 87 s.
    // With `noiseAmplitude` above 0 both sides instead carry the tone (the right one at half
    // the amplitude) with uniform noise of up to that many codes added, drawn afresh for
    // every frame: no two sweeps are alike.
    explicit PacedAudioDevice(const std::string &tag, int16_t toneAmplitude = 16384,
                              int16_t noiseAmplitude = 0)
        : amplitude_(toneAmplitude), noise_(noiseAmplitude)
    {
        signal(SIGPIPE, SIG_IGN); // a reader that goes away ends a write with EPIPE
        // On a memory file system where there is one: reading a FIFO on a disk file system
        // updates its access time, journal and all, at every period, a cost of this stand-in
        // that a sound card does not have and that would be charged to the program.
        std::error_code ec;
        const std::filesystem::path shm = "/dev/shm";
        const bool inMemory = std::filesystem::is_directory(shm, ec) && ::access(shm.c_str(), W_OK) == 0;
        dir_ = (inMemory ? shm : std::filesystem::temp_directory_path()) /
               ("traxis-paced-" + tag + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        fifo_ = (dir_ / "capture.fifo").string();
        ::unlink(fifo_.c_str());
        ::mkfifo(fifo_.c_str(), 0600);
        config_ = (dir_ / "asound.conf").string();
        std::ofstream(config_) << "pcm.null { type null }\n"
                               << "pcm.paced {\n  type file\n  slave.pcm \"null\"\n"
                               << "  file \"/dev/null\"\n  infile \"" << fifo_
                               << "\"\n  format \"raw\"\n}\n";
        thread_ = std::thread([this] { Run(); });
    }
    ~PacedAudioDevice()
    {
        stop_.store(true);
        // Releases a writer still waiting in open() for a reader.
        const int fd = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
        thread_.join();
        if (fd >= 0)
            ::close(fd);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // The environment that makes the sound-input build capture from this device.
    void Export() const
    {
        setenv("ALSA_CONFIG_PATH", config_.c_str(), 1);
        setenv("TRAXIS_AUDIO_DEVICE", "paced", 1);
    }

    // When the current reader connected (frame 0 was captured); the epoch before that.
    Clock::time_point Start() const
    {
        std::lock_guard<std::mutex> lock(m_);
        return start_;
    }

    // The frame whose time code a delivered right-channel sample carries (the middle of the
    // frames it averages, to within 32 frames).
    static double FrameOfTimeCode(int16_t code) { return (code + 32768.0) * 64.0 + 32.0; }

private:
    void Run()
    {
        std::vector<int16_t> frames(2 * kPeriodFrames);
        uint32_t random = 12345;
        auto noise = [&] {
            random = random * 1664525u + 1013904223u; // a plain LCG is noise enough here
            return static_cast<int>((random >> 8) % (2u * noise_ + 1u)) - noise_;
        };
        while (!stop_.load()) {
            const int fd = ::open(fifo_.c_str(), O_WRONLY); // waits for a reader
            if (fd < 0)
                return;
            if (stop_.load()) {
                ::close(fd);
                return;
            }
            const Clock::time_point start = Clock::now();
            {
                std::lock_guard<std::mutex> lock(m_);
                start_ = start;
            }
            for (int64_t period = 0; !stop_.load(); ++period) {
                const int64_t first = period * kPeriodFrames;
                for (unsigned i = 0; i < kPeriodFrames; ++i) {
                    const int64_t f = first + i;
                    const double tone =
                        amplitude_ * std::sin(2.0 * std::numbers::pi * double(f % 48) / 48.0);
                    if (noise_ > 0) {
                        frames[2 * i] = Clip(std::lround(tone) + noise());
                        frames[2 * i + 1] = Clip(std::lround(tone / 2) + noise());
                        continue;
                    }
                    frames[2 * i] = static_cast<int16_t>(std::lround(tone));
                    frames[2 * i + 1] = static_cast<int16_t>((f / 64) % 65536 - 32768);
                }
                // The period is whole once its last frame is captured.
                std::this_thread::sleep_until(
                    start + std::chrono::nanoseconds((first + kPeriodFrames) * 1000000000LL / kRateHz));
                if (::write(fd, frames.data(), frames.size() * sizeof(int16_t)) < 0)
                    break; // the reader closed the device
            }
            ::close(fd);
        }
    }

    static int16_t Clip(long v) { return static_cast<int16_t>(std::clamp<long>(v, -32768, 32767)); }

    int16_t amplitude_;
    int noise_;
    std::filesystem::path dir_;
    std::string fifo_, config_;
    std::atomic<bool> stop_{false};
    mutable std::mutex m_;
    Clock::time_point start_{};
    std::thread thread_;
};

} // namespace benchaudio

#endif
