// The tone on Linux: ALSA, fed the samples of TSound::ToneSamples.
#include "TToneOutput.h"

#include "TSound.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <memory>

namespace qorvel {
namespace {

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

void PlayTone(const std::string& device, int hz, std::chrono::milliseconds length,
              const std::atomic<bool>& stopping)
{
    snd_lib_error_set_handler(&QuietAlsa);
    Play(device, TSound::ToneSamples(hz, length, TSound::ToneRate), TSound::ToneRate, stopping);
}

} // namespace qorvel
