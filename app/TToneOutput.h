#pragma once

#include <atomic>
#include <chrono>
#include <string>

namespace qorvel {

// Plays one tone on the system's sound output, on TSound's player thread. Returns once it has
// played, soon after stopping turns true, or at once where there is no sound device; it never
// reports anything. CMake picks the form: TToneOutputAlsa.cpp, TToneOutputWin32.cpp or, where
// neither applies, TToneOutputQt.cpp. device names an ALSA device and means nothing elsewhere.
void PlayTone(const std::string& device, int hz, std::chrono::milliseconds length,
              const std::atomic<bool>& stopping);

} // namespace qorvel
