#pragma once

namespace qorvel {

// Whether the standard error stream is a terminal, where a live count can be redrawn in place.
// CMake picks the form: TerminalCheckPosix.cpp, TerminalCheckWindows.cpp, or TerminalCheckQt.cpp,
// which cannot tell and says no.
[[nodiscard]] bool ErrorStreamIsTerminal();

} // namespace qorvel
