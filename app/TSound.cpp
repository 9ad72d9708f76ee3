/*
 * Plays tones on a player thread started by the first request, which waits for a pending request,
 * takes the latest under the mutex and plays it unlocked, so Tone never waits for the sound. The
 * destructor sets Stopping and wakes the thread, which PlayTone also watches, then joins it.
 * ToneSamples builds the faded sine that the ALSA form plays.
 */
#include "TSound.h"

#include "TToneOutput.h"

#include <QApplication>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <utility>

namespace qorvel {
namespace {

constexpr std::chrono::milliseconds FadeLength{5};

} // namespace

TSound::TSound(std::string device) : Device(std::move(device)) {}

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
        // Checked under the lock, so two first tones cannot both start it.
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
        // Unlocked while playing, so Tone can replace Pending and the destructor can set Stopping
        // meanwhile.
        lock.unlock();
        PlayTone(Device, request.Hz, request.Length, Stopping);
        lock.lock();
    }
}

std::vector<std::int16_t> TSound::ToneSamples(int hz, std::chrono::milliseconds length, int rate)
{
    if (rate <= 0 || length.count() <= 0) {
        return {};
    }
    // At 48000 Hz and 250 ms: 48000 * 250 / 1000 = 12000 samples.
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
    // At 48000 Hz the fade is 240 samples at each end.
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t fromEdge = std::min(i, count - 1 - i);
        const double envelope =
            fromEdge >= fade
                ? 1.0
                : 0.5 * (1.0 - std::cos(std::numbers::pi * static_cast<double>(fromEdge) /
                                        static_cast<double>(fade)));
        // The phase is reduced in whole numbers, so a long tone stays as clean as a short one.
        const long long cycle = static_cast<long long>(i) * hz % rate;
        // At 440 Hz, sample 100 has cycle 44000, a phase of about 5.76 radians.
        const double phase = 2.0 * std::numbers::pi * static_cast<double>(cycle) / rate;
        samples[i] = static_cast<std::int16_t>(std::lround(ToneLevel * envelope * std::sin(phase)));
    }
    return samples;
}

} // namespace qorvel
