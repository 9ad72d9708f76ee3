// The tone's samples are checked by their shape, and the player by never holding up its caller;
// this machine has no sound device, which is the case the window must survive quietly.
#include "TSound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

namespace qorvel {
namespace {

using namespace std::chrono_literals;

int Peak(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t to)
{
    int peak = 0;
    for (std::size_t i = from; i < to; ++i) {
        peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
    }
    return peak;
}

// Sign changes, with exact zeros skipped so a sample landing on zero is not counted twice.
int ZeroCrossings(const std::vector<std::int16_t>& samples)
{
    int crossings = 0;
    int lastSign = 0;
    for (const std::int16_t sample : samples) {
        const int sign = (sample > 0) - (sample < 0);
        if (sign == 0) {
            continue;
        }
        if (lastSign != 0 && sign != lastSign) {
            ++crossings;
        }
        lastSign = sign;
    }
    return crossings;
}

TEST(ToneSamples, CountIsRateTimesLength)
{
    EXPECT_EQ(TSound::ToneSamples(1000, 200ms).size(), 9600u);
    EXPECT_EQ(TSound::ToneSamples(440, 1ms, 44100).size(), 44u);
    EXPECT_EQ(TSound::ToneSamples(440, 1234ms, 8000).size(), 9872u);
    EXPECT_EQ(TSound::ToneSamples(0, 100ms).size(), 4800u);
    EXPECT_TRUE(TSound::ToneSamples(440, 0ms).empty());
    EXPECT_TRUE(TSound::ToneSamples(440, -5ms).empty());
}

TEST(ToneSamples, PeakIsNearButNeverAboveTheLevel)
{
    for (const int hz : {220, 440, 1000, 2637, 7000}) {
        const auto samples = TSound::ToneSamples(hz, 300ms);
        const int peak = Peak(samples, 0, samples.size());
        EXPECT_LE(peak, TSound::ToneLevel) << hz;
        EXPECT_GE(peak, TSound::ToneLevel * 95 / 100) << hz;
    }
}

TEST(ToneSamples, ZeroCrossingsMatchTheFrequency)
{
    for (const int hz : {100, 440, 1000, 3000}) {
        const auto samples = TSound::ToneSamples(hz, 500ms);
        // Two crossings a period over half a second; the ends, which start and stop on zero,
        // may lose one.
        const int expected = 2 * hz * 500 / 1000;
        EXPECT_NEAR(ZeroCrossings(samples), expected, 2) << hz;
    }
    // The same check for a long tone, where a phase computed carelessly drifts off.
    const auto samples = TSound::ToneSamples(1000, 60000ms);
    EXPECT_NEAR(ZeroCrossings(samples), 2 * 1000 * 60, 2);
}

TEST(ToneSamples, FadesInAndOut)
{
    const auto samples = TSound::ToneSamples(1000, 200ms);
    ASSERT_EQ(samples.size(), 9600u);
    EXPECT_EQ(samples.front(), 0);
    EXPECT_LE(std::abs(samples.back()), 16);
    // One millisecond into a 5 ms fade the envelope is still below a tenth of the level.
    const std::size_t oneMs = 48;
    EXPECT_LT(Peak(samples, 0, oneMs), TSound::ToneLevel / 10);
    EXPECT_LT(Peak(samples, samples.size() - oneMs, samples.size()), TSound::ToneLevel / 10);
    // Past the fade the tone is at full strength.
    EXPECT_GE(Peak(samples, 5 * oneMs, 7 * oneMs), TSound::ToneLevel * 95 / 100);
}

TEST(ToneSamples, NoFrequencyIsSilence)
{
    for (const int hz : {0, -440}) {
        const auto samples = TSound::ToneSamples(hz, 50ms);
        EXPECT_EQ(samples.size(), 2400u);
        EXPECT_EQ(Peak(samples, 0, samples.size()), 0);
    }
}

TEST(TSound, ToneNeverHoldsUpTheCaller)
{
    const auto length = 5000ms;
    const auto started = std::chrono::steady_clock::now();
    std::optional<TSound> sound;
    sound.emplace();
    sound->Tone(880, length);
    // A burst of requests while one is still being set up must not queue up behind it.
    for (int i = 0; i < 20; ++i) {
        sound->Tone(440 + i, length);
    }
    const auto requested = std::chrono::steady_clock::now();
    EXPECT_LT(requested - started, 500ms);
    // Without a device nothing plays; with one, the tone is cut short instead of waited for.
    sound.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - requested, length / 2);
}

TEST(TSound, DestructsWithoutEverPlaying)
{
    const auto started = std::chrono::steady_clock::now();
    {
        const TSound sound;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, 500ms);
}

} // namespace
} // namespace qorvel
