#pragma once

namespace qorvel {

// Whether the standard error stream is a terminal, where a live count can be redrawn in place.
// CMake picks the form: TerminalCheckPosix.cpp, TerminalCheckWindows.cpp, or TerminalCheckQt.cpp,
// which cannot tell and says no.
[[nodiscard]] bool ErrorStreamIsTerminal();

// Standard output from now on takes bytes as written: CSV's CRLF must not become CR CR LF where the
// C library turns line feeds into CRLF (Windows). Nothing to do elsewhere.
void WriteStandardOutputAsBytes();

} // namespace qorvel
