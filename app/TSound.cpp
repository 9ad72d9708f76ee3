#include "TSound.h"

#include <QApplication>

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <utility>

namespace qorvel {
namespace {

constexpr std::chrono::milliseconds FadeLength{5};
// Short writes let a stop request cut in quickly; the device buffer keeps the sound unbroken.
constexpr int ChunksPerSecond = 100;
constexpr unsigned DeviceLatencyUs = 100000;

// ALSA reports a missing device on stderr by default; the window has nothing to say about it.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

struct TPcmClose
{
    void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};
using TPcm = std::unique_ptr<snd_pcm_t, TPcmClose>;

TPcm OpenPlayback(const std::string& device, int rate)
{
    snd_pcm_t* raw = nullptr;
    // Non-blocking open, so a device held by another program fails at once instead of hanging.
    if (snd_pcm_open(&raw, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
        return {};
    }
    TPcm pcm(raw);
    if (snd_pcm_nonblock(pcm.get(), 0) < 0) {
        return {};
    }
    if (snd_pcm_set_params(pcm.get(), SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                           static_cast<unsigned>(rate), 1, DeviceLatencyUs) < 0) {
        return {};
    }
    return pcm;
}

void Play(const std::string& device, const std::vector<std::int16_t>& samples, int rate,
          const std::atomic<bool>& stopping)
{
    if (samples.empty()) {
        return;
    }
    const TPcm pcm = OpenPlayback(device, rate);
    if (!pcm) {
        return;
    }
    const std::size_t chunk = static_cast<std::size_t>(std::max(1, rate / ChunksPerSecond));
    std::size_t done = 0;
    while (done < samples.size()) {
        if (stopping) {
            snd_pcm_drop(pcm.get());
            return;
        }
        const std::size_t count = std::min(chunk, samples.size() - done);
        const snd_pcm_sframes_t written = snd_pcm_writei(pcm.get(), samples.data() + done, count);
        if (written < 0) {
            // An underrun or a suspend is survivable; anything else means the device is gone.
            if (snd_pcm_recover(pcm.get(), static_cast<int>(written), 1) < 0) {
                return;
            }
            continue;
        }
        done += static_cast<std::size_t>(written);
    }
    snd_pcm_drain(pcm.get());
}

} // namespace

TSound::TSound(std::string device) : Device(std::move(device))
{
    snd_lib_error_set_handler(&QuietAlsa);
}

TSound::~TSound()
{
    {
        const std::lock_guard lock(Mutex);
        Stopping = true;
    }
    Wake.notify_all();
    if (Player.joinable()) {
        Player.join();
    }
}

void TSound::Beep() const
{
    QApplication::beep();
}

void TSound::Tone(int hz, std::chrono::milliseconds length)
{
    {
        const std::lock_guard lock(Mutex);
        Pending = TRequest{hz, length};
        if (!Player.joinable()) {
            Player = std::thread([this] { Run(); });
        }
    }
    Wake.notify_all();
}

void TSound::Run()
{
    std::unique_lock lock(Mutex);
    for (;;) {
        Wake.wait(lock, [this] { return Stopping || Pending.has_value(); });
        if (Stopping) {
            return;
        }
        const TRequest request = *Pending;
        Pending.reset();
        lock.unlock();
        Play(Device, ToneSamples(request.Hz, request.Length), ToneRate, Stopping);
        lock.lock();
    }
}

std::vector<std::int16_t> TSound::ToneSamples(int hz, std::chrono::milliseconds length, int rate)
{
    if (rate <= 0 || length.count() <= 0) {
        return {};
    }
    const auto count =
        static_cast<std::size_t>(static_cast<long long>(rate) * length.count() / 1000);
    std::vector<std::int16_t> samples(count, 0);
    if (hz <= 0) {
        return samples;
    }
    // Both fades reach exactly zero at the ends; a very short tone is all fade.
    const auto fade =
        std::min(static_cast<std::size_t>(static_cast<long long>(rate) * FadeLength.count() / 1000),
                 count / 2);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t fromEdge = std::min(i, count - 1 - i);
        const double envelope =
            fromEdge >= fade
                ? 1.0
                : 0.5 * (1.0 - std::cos(std::numbers::pi * static_cast<double>(fromEdge) /
                                        static_cast<double>(fade)));
        // The phase is reduced in whole numbers, so a long tone stays as clean as a short one.
        const long long cycle = static_cast<long long>(i) * hz % rate;
        const double phase = 2.0 * std::numbers::pi * static_cast<double>(cycle) / rate;
        samples[i] = static_cast<std::int16_t>(std::lround(ToneLevel * envelope * std::sin(phase)));
    }
    return samples;
}

} // namespace qorvel
