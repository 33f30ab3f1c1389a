// SPDX-License-Identifier: GPL-3.0-or-later
#include "driver/audio/alsacapture.h"

#include <alsa/asoundlib.h>

#include <cerrno>

namespace traxisdrv {

namespace {

// About 21 ms at 48 kHz: small enough for the streaming trace to follow closely, and one
// period of stereo frames is 4096 bytes, which a pipe delivers in one piece.
constexpr snd_pcm_uframes_t kPeriodFrames = 1024;
constexpr unsigned kPeriodsPerBuffer = 8;

// Sets up the hardware and software parameters; the name of the step that failed and
// ALSA's reason in `error`.
bool Configure(snd_pcm_t *pcm, unsigned &rateHz, snd_pcm_uframes_t &period, std::string &error)
{
    snd_pcm_hw_params_t *hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    auto fail = [&](const char *what, int code) {
        error = std::string(what) + ": " + snd_strerror(code);
        return false;
    };
    int r = snd_pcm_hw_params_any(pcm, hw);
    if (r < 0)
        return fail("no capture configuration", r);
    if ((r = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0)
        return fail("no interleaved access", r);
    if ((r = snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16_LE)) < 0)
        return fail("no 16-bit little-endian samples (try a plughw: device)", r);
    if ((r = snd_pcm_hw_params_set_channels(pcm, hw, 2)) < 0)
        return fail("no stereo capture (try a plughw: device)", r);
    unsigned rate = rateHz;
    if ((r = snd_pcm_hw_params_set_rate_near(pcm, hw, &rate, nullptr)) < 0)
        return fail("no sample rate near the one asked for", r);
    snd_pcm_uframes_t p = kPeriodFrames;
    if ((r = snd_pcm_hw_params_set_period_size_near(pcm, hw, &p, nullptr)) < 0)
        return fail("no period size", r);
    snd_pcm_uframes_t buffer = p * kPeriodsPerBuffer;
    if ((r = snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer)) < 0)
        return fail("no buffer size", r);
    if ((r = snd_pcm_hw_params(pcm, hw)) < 0)
        return fail("hardware parameters refused", r);
    snd_pcm_hw_params_get_rate(hw, &rate, nullptr);
    snd_pcm_hw_params_get_period_size(hw, &p, nullptr);

    snd_pcm_sw_params_t *sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    if ((r = snd_pcm_sw_params_current(pcm, sw)) < 0 ||
        (r = snd_pcm_sw_params_set_avail_min(pcm, sw, p)) < 0 || (r = snd_pcm_sw_params(pcm, sw)) < 0)
        return fail("software parameters refused", r);
    if ((r = snd_pcm_prepare(pcm)) < 0 || (r = snd_pcm_start(pcm)) < 0)
        return fail("capture does not start", r);
    rateHz = rate;
    period = p;
    return true;
}

// The library's own diagnostics would add lines of their own to the driver's one line.
void Silent(const char *, int, const char *, int, const char *, ...) {}

} // namespace

bool AlsaCapture::Open(const std::string &device, unsigned rateHz, std::string &error)
{
    Close();
    snd_lib_error_set_handler(Silent);
    snd_pcm_t *pcm = nullptr;
    // Non-blocking, so a device that another program holds fails at once instead of waiting.
    int r = snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
    if (r < 0) {
        error = snd_strerror(r);
        snd_config_update_free_global();
        return false;
    }
    unsigned rate = rateHz;
    snd_pcm_uframes_t period = 0;
    if (!Configure(pcm, rate, period, error) || rate == 0 || period == 0) {
        if (error.empty())
            error = "the device granted no usable rate or period";
        snd_pcm_close(pcm);
        snd_config_update_free_global();
        return false;
    }
    pcm_ = pcm;
    rateHz_ = rate;
    periodFrames_ = static_cast<unsigned>(period);
    return true;
}

void AlsaCapture::Close()
{
    if (pcm_) {
        snd_pcm_close(pcm_);
        pcm_ = nullptr;
        // The library caches its parsed configuration until told otherwise; the driver can be
        // unloaded, so it gives that back with its last device.
        snd_config_update_free_global();
    }
}

long AlsaCapture::Recover(long failure, std::string &error)
{
    int r = snd_pcm_recover(pcm_, static_cast<int>(failure), 1);
    if (r < 0) {
        error = snd_strerror(r);
        return kFailed;
    }
    // After an overrun or a resume the stream is prepared again but not running.
    if (snd_pcm_state(pcm_) == SND_PCM_STATE_PREPARED && (r = snd_pcm_start(pcm_)) < 0) {
        error = snd_strerror(r);
        return kFailed;
    }
    return failure == -EINTR ? 0 : kOverrun;
}

long AlsaCapture::Read(int16_t *frames, unsigned maxFrames, int timeoutMs, std::string &error)
{
    if (!pcm_) {
        error = "the device is not open";
        return kFailed;
    }
    int ready = snd_pcm_wait(pcm_, timeoutMs);
    if (ready == 0)
        return 0;
    if (ready < 0)
        return Recover(ready, error);
    snd_pcm_sframes_t got = snd_pcm_readi(pcm_, frames, maxFrames);
    if (got == -EAGAIN)
        return 0;
    if (got < 0)
        return Recover(got, error);
    return static_cast<long>(got);
}

} // namespace traxisdrv
