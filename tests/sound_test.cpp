// The tone's samples are checked by their shape, and the player by what it hands a device and by
// never holding up its caller. ALSA's file device stands in for a sound card, so no sound
// hardware is needed: into a WAV file it shows the exact samples, and into a pipe read at the
// speed of a real card it shows who waits for whom. On a machine without a sound device the
// default device shows that the window survives quietly.
#include "TSound.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qorvel {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::size_t BytesPerSecond = 2 * TSound::ToneRate;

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

std::uint32_t Little(const std::vector<char>& bytes, std::size_t at, std::size_t size)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i) {
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    }
    return value;
}

struct TWave
{
    std::uint32_t Format = 0;
    std::uint32_t Channels = 0;
    std::uint32_t Rate = 0;
    std::uint32_t Bits = 0;
    std::vector<std::int16_t> Samples;
};

// The fmt and data chunks of a RIFF WAVE file, wherever they sit; none while the file is
// incomplete.
std::optional<TWave> ReadWave(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        return {};
    }
    TWave wave;
    bool sawFormat = false;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::size_t size = Little(bytes, at + 4, 4);
        const std::size_t body = at + 8;
        if (body + size > bytes.size()) {
            return {};
        }
        if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0 && size >= 16) {
            wave.Format = Little(bytes, body, 2);
            wave.Channels = Little(bytes, body + 2, 2);
            wave.Rate = Little(bytes, body + 4, 4);
            wave.Bits = Little(bytes, body + 14, 2);
            sawFormat = true;
        } else if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
            for (std::size_t i = 0; i + 1 < size; i += 2) {
                wave.Samples.push_back(static_cast<std::int16_t>(Little(bytes, body + i, 2)));
            }
            return sawFormat ? std::optional(wave) : std::nullopt;
        }
        at = body + size + (size & 1);
    }
    return {};
}

// The file device takes samples as fast as they come, so a tone is complete in moments; the
// header's sizes are right once the device is closed.
std::optional<TWave> WaitForWave(const std::string& path, const std::vector<std::int16_t>& samples)
{
    const auto until = Clock::now() + 10s;
    while (Clock::now() < until) {
        if (auto wave = ReadWave(path); wave && wave->Samples == samples) {
            return wave;
        }
        std::this_thread::sleep_for(5ms);
    }
    return ReadWave(path);
}

// Suites of several build trees may run at once; the process id keeps their files apart.
std::string TempPath(const char* name)
{
    return testing::TempDir() + "sound_test_" + std::to_string(getpid()) + "_" + name;
}

std::string FileDevice(const std::string& path, const char* format)
{
    return "file:'" + path + "'," + format;
}

// A named pipe drained no faster than a sound card would play it, so whoever writes a long tone
// into it has to wait about as long as the tone lasts.
class TSlowListener
{
public:
    explicit TSlowListener(std::string path) : Path(std::move(path))
    {
        std::filesystem::remove(Path);
        if (mkfifo(Path.c_str(), 0600) == 0) {
            // Non-blocking, so the listener never hangs when no player ever opens the pipe.
            Fd = open(Path.c_str(), O_RDONLY | O_NONBLOCK);
        }
        if (Fd >= 0) {
            Reader = std::thread([this] { Listen(); });
        }
    }
    ~TSlowListener()
    {
        Done = true;
        if (Reader.joinable()) {
            Reader.join();
        }
        if (Fd >= 0) {
            close(Fd);
        }
        std::filesystem::remove(Path);
    }
    TSlowListener(const TSlowListener&) = delete;
    TSlowListener& operator=(const TSlowListener&) = delete;

    [[nodiscard]] bool Ready() const { return Fd >= 0; }
    [[nodiscard]] std::size_t Heard() const { return Bytes; }

private:
    void Listen()
    {
        const auto tick = 20ms;
        std::vector<char> buffer(BytesPerSecond * tick.count() / 1000);
        while (!Done) {
            pollfd watch{Fd, POLLIN, 0};
            if (poll(&watch, 1, 10) <= 0) {
                continue;
            }
            if ((watch.revents & POLLIN) != 0) {
                const ssize_t read = ::read(Fd, buffer.data(), buffer.size());
                if (read > 0) {
                    Bytes += static_cast<std::size_t>(read);
                }
                std::this_thread::sleep_for(tick);
            } else if ((watch.revents & POLLHUP) != 0) {
                return;
            }
        }
    }

    const std::string Path;
    int Fd = -1;
    std::atomic<bool> Done = false;
    std::atomic<std::size_t> Bytes = 0;
    std::thread Reader;
};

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
        EXPECT_NEAR(ZeroCrossings(samples), 2 * hz * 500 / 1000, 2) << hz;
    }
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

TEST(TSound, WithoutASoundDeviceToneReturnsAtOnce)
{
    const auto length = 5000ms;
    const auto started = Clock::now();
    {
        TSound sound;
        sound.Tone(880, length);
        sound.Tone(440, length);
        EXPECT_LT(Clock::now() - started, 500ms);
    }
    EXPECT_LT(Clock::now() - started, length / 2);
}

TEST(TSound, HandsTheDeviceTheToneAsMono16Bit)
{
    const std::string path = TempPath("tone.wav");
    std::filesystem::remove(path);
    const auto expected = TSound::ToneSamples(1000, 100ms);
    std::optional<TWave> wave;
    {
        TSound sound(FileDevice(path, "wav"));
        sound.Tone(1000, 100ms);
        wave = WaitForWave(path, expected);
    }
    ASSERT_TRUE(wave.has_value());
    EXPECT_EQ(wave->Format, 1u);
    EXPECT_EQ(wave->Channels, 1u);
    EXPECT_EQ(wave->Rate, 48000u);
    EXPECT_EQ(wave->Bits, 16u);
    EXPECT_EQ(wave->Samples, expected);
    std::filesystem::remove(path);
}

TEST(TSound, TheLatestOfABurstIsPlayedInFull)
{
    // Every tone opens the file afresh, so the file ends up holding the last tone played.
    const std::string path = TempPath("burst.wav");
    std::filesystem::remove(path);
    const auto expected = TSound::ToneSamples(409, 50ms);
    std::optional<TWave> wave;
    {
        TSound sound(FileDevice(path, "wav"));
        for (int i = 0; i < 10; ++i) {
            sound.Tone(400 + i, 50ms);
        }
        wave = WaitForWave(path, expected);
    }
    ASSERT_TRUE(wave.has_value());
    EXPECT_EQ(wave->Samples, expected);
    std::filesystem::remove(path);
}

TEST(TSound, PlaysInTheBackgroundAndIsCutShortOnDestruction)
{
    const std::string path = TempPath("tone.fifo");
    const TSlowListener listener(path);
    ASSERT_TRUE(listener.Ready());
    const auto length = 5000ms;
    const std::size_t whole = BytesPerSecond * length.count() / 1000;
    std::optional<TSound> sound;
    sound.emplace(FileDevice(path, "raw"));
    const auto asked = Clock::now();
    sound->Tone(880, length);
    EXPECT_LT(Clock::now() - asked, 500ms);
    const auto until = Clock::now() + 10s;
    while (listener.Heard() == 0 && Clock::now() < until) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_GT(listener.Heard(), 0u);
    const auto destroying = Clock::now();
    sound.reset();
    const auto ending = Clock::now() - destroying;
    EXPECT_LT(ending, length / 2);
    EXPECT_LT(listener.Heard(), whole / 2);
}

TEST(TSound, MissingDeviceSaysNothing)
{
    testing::internal::CaptureStderr();
    {
        TSound sound("qorvel_no_such_device");
        sound.Tone(440, 50ms);
        // The device is only tried on the player's thread; give it time to fail there.
        std::this_thread::sleep_for(300ms);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(TSound, DestructsWithoutEverPlaying)
{
    const auto started = Clock::now();
    {
        const TSound sound;
    }
    EXPECT_LT(Clock::now() - started, 500ms);
}

} // namespace
} // namespace qorvel
