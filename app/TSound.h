#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qorvel {

// The window's sounds. A tone plays on a thread of this object's own, so the caller never waits
// for the sound card; where there is no sound device the tone is skipped without a word.
class TSound
{
public:
    // Peak amplitude of a tone: about -6 dBFS, loud enough to hear and far from clipping.
    static constexpr std::int16_t ToneLevel = 16384;
    static constexpr int ToneRate = 48000;

    // device is an ALSA name; the window keeps the user's "default", tests pass a file.
    explicit TSound(std::string device = "default");
    // Cuts a tone that is still playing short, so closing the window does not wait for it.
    ~TSound();
    TSound(const TSound&) = delete;
    TSound& operator=(const TSound&) = delete;

    // The desktop's own alert sound.
    void Beep() const;

    // Returns at once. A tone asked for while another plays waits for it to end; of several
    // waiting tones only the latest is kept, so a burst of requests cannot queue up noise.
    void Tone(int hz, std::chrono::milliseconds length);

    // rate * length / 1000 samples of a sine of hz at ToneLevel, faded in and out over about 5 ms
    // so the speaker does not click. A frequency of 0 or less gives silence of that length.
    [[nodiscard]] static std::vector<std::int16_t>
    ToneSamples(int hz, std::chrono::milliseconds length, int rate = ToneRate);

private:
    struct TRequest
    {
        int Hz = 0;
        std::chrono::milliseconds Length{0};
    };

    void Run();

    const std::string Device;
    std::mutex Mutex;
    std::condition_variable Wake;
    std::optional<TRequest> Pending;
    // Written under Mutex, but also read without it between chunks of a tone being played.
    std::atomic<bool> Stopping = false;
    // Started by the first tone, so a window that never plays one never has the thread.
    std::thread Player;
};

} // namespace qorvel
