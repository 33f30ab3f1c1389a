// SPDX-License-Identifier: GPL-3.0-or-later
// The sound-input build against the real libasound: an ALSA configuration of the test's own
// (ALSA_CONFIG_PATH) whose capture devices read generated stereo S16_LE files through the
// `file` plugin, so no sound card is needed. Such a device delivers as fast as it is read.
#ifndef TRAXIS_TESTS_DRIVER_AUDIOFIXTURE_H
#define TRAXIS_TESTS_DRIVER_AUDIOFIXTURE_H

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include <unistd.h>

namespace audiotest {

// One channel of a generated file as a function of the frame index.
using Signal = std::function<int16_t(int64_t frame)>;

struct Wave {
    const char *device; // name in the ALSA configuration
    Signal left, right;
    int64_t frames;     // length of the file
    int64_t period;     // the pair of signals repeats after this many frames
};

inline int16_t Sine(int64_t i, double amplitude, double periodFrames, double offset = 0.0)
{
    return static_cast<int16_t>(
        std::lround(offset + amplitude * std::sin(2.0 * std::numbers::pi * double(i) / periodFrames)));
}

// Ramps of different steps on the two sides: any stretch of the file names its position
// (modulo 65536 frames), and a swapped, lost or repeated frame shows.
inline const Wave &Ramps()
{
    static const Wave w{"ramps",
                        [](int64_t i) { return static_cast<int16_t>(static_cast<uint16_t>(7 * i)); },
                        [](int64_t i) { return static_cast<int16_t>(static_cast<uint16_t>(3 * i + 12345)); },
                        2000000, 65536};
    return w;
}

// A 100 Hz sine left, a 50 Hz square right (at 48 kHz).
inline const Wave &Tones()
{
    static const Wave w{"tones", [](int64_t i) { return Sine(i, 20000, 480); },
                        [](int64_t i) { return static_cast<int16_t>(i % 960 < 480 ? 12000 : -12000); },
                        480000, 960};
    return w;
}

// A 1 kHz sine riding on +8000 codes left, a constant -6000 right.
inline const Wave &Offsets()
{
    static const Wave w{"offsets", [](int64_t i) { return Sine(i, 8000, 48, 8000); },
                        [](int64_t) { return static_cast<int16_t>(-6000); }, 480000, 48};
    return w;
}

// A 1 kHz tone of 0.5 full scale left and 0.25 full scale right, for the whole program.
inline const Wave &Tone1k()
{
    static const Wave w{"tone1k", [](int64_t i) { return Sine(i, 16384, 48); },
                        [](int64_t i) { return Sine(i, 8192, 48); }, 2400000, 48};
    return w;
}

// A 1 kHz sine of 0.5 full scale with 1 % of its second and 0.5 % of its third harmonic left,
// silence right.
inline const Wave &Distorted1k()
{
    static const Wave w{"distorted1k",
                        [](int64_t i) {
                            const double x = 2.0 * std::numbers::pi * double(i % 48) / 48.0;
                            return static_cast<int16_t>(std::lround(
                                16384 * std::sin(x) + 163.84 * std::sin(2 * x) + 81.92 * std::sin(3 * x)));
                        },
                        [](int64_t) { return int16_t{0}; }, 480000, 48};
    return w;
}

inline void WriteWave(const Wave &w, const std::filesystem::path &file)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    std::vector<char> block;
    block.reserve(4 * 65536);
    for (int64_t i = 0; i < w.frames; ++i) {
        for (int16_t v : {w.left(i), w.right(i)}) {
            const auto u = static_cast<uint16_t>(v);
            block.push_back(static_cast<char>(u & 0xFF));
            block.push_back(static_cast<char>(u >> 8));
        }
        if (block.size() >= 4 * 65536) {
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
            block.clear();
        }
    }
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

// Writes the files (once per directory) and an ALSA configuration naming one capture device
// per file; points ALSA_CONFIG_PATH at it. Tests of one program run side by side, so every
// file appears whole under its name (written aside, then renamed). Returns the path.
inline std::string InstallAlsaConfig(const std::filesystem::path &dir, const std::vector<const Wave *> &waves)
{
    std::filesystem::create_directories(dir);
    const std::string aside = ".part" + std::to_string(::getpid());
    const std::filesystem::path conf = dir / "asound.conf";
    std::ofstream out(conf.string() + aside, std::ios::trunc);
    out << "pcm.null { type null }\n";
    for (const Wave *w : waves) {
        const std::filesystem::path file = dir / (std::string(w->device) + ".raw");
        std::error_code ec;
        if (std::filesystem::file_size(file, ec) != static_cast<uintmax_t>(4 * w->frames)) {
            WriteWave(*w, file.string() + aside);
            std::filesystem::rename(file.string() + aside, file);
        }
        out << "pcm." << w->device << " {\n  type file\n  slave.pcm \"null\"\n"
            << "  file \"/dev/null\"\n  infile \"" << file.string() << "\"\n  format \"raw\"\n}\n";
    }
    out.close();
    std::filesystem::rename(conf.string() + aside, conf);
    setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
    return conf.string();
}

inline int64_t RoundDiv(int64_t a, int64_t b)
{
    return a >= 0 ? (a + b / 2) / b : -((-a + b / 2) / b);
}

// What the driver delivers from a stretch of the file in DC coupling: `group` frames
// averaged into one sample, then the gain fullScaleMv / rangeMv, clipped to 16 bits.
struct Delivery {
    int64_t group = 1;
    int64_t fullScaleMv = 2000;
    int64_t rangeMv = 2000;
    int16_t Sample(const Signal &s, int64_t firstFrame, int64_t k) const
    {
        int64_t sum = 0;
        for (int64_t j = 0; j < group; ++j)
            sum += s(firstFrame + k * group + j);
        int64_t v = RoundDiv(sum, group);
        if (rangeMv != fullScaleMv)
            v = RoundDiv(v * fullScaleMv, rangeMv);
        return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
    }
};

// The file frame at which a delivered sweep starts, when every sample of both channels
// follows the file from there; -1 when no stretch of the file gives them.
inline int64_t FindInWave(const Wave &w, const Delivery &d, const std::vector<int16_t> &ch1,
                          const std::vector<int16_t> &ch2)
{
    if (ch1.empty())
        return -1;
    for (int64_t o = 0; o < w.period; ++o) {
        bool all = true;
        for (size_t k = 0; k < ch1.size() && all; ++k)
            all = d.Sample(w.left, o, int64_t(k)) == ch1[k] && d.Sample(w.right, o, int64_t(k)) == ch2[k];
        if (all)
            return o;
    }
    return -1;
}

} // namespace audiotest

#endif
