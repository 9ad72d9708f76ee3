// The tone on Windows: the system's own Beep, which plays the frequency for the length asked and
// returns when it has. It cannot be cut short, so a closing window waits for at most one tone.
#include "TToneOutput.h"

#include <windows.h>

namespace qorvel {

void PlayTone(const std::string& /*device*/, int hz, std::chrono::milliseconds length,
              const std::atomic<bool>& stopping)
{
    // Beep takes 37 to 32767 Hz.
    if (stopping || hz < 37 || hz > 32767 || length.count() <= 0) {
        return;
    }
    ::Beep(static_cast<DWORD>(hz), static_cast<DWORD>(length.count()));
}

} // namespace qorvel
