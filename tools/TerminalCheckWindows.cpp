/*
 * Windows form: _isatty on stderr's descriptor, and binary mode for standard output, flushed first
 * so buffered output is written before the mode changes.
 */
#include "TerminalCheck.h"

#include <cstdio>

#include <fcntl.h>
#include <io.h>

namespace qorvel {

bool ErrorStreamIsTerminal()
{
    return ::_isatty(::_fileno(stderr)) != 0;
}

void WriteStandardOutputAsBytes()
{
    std::fflush(stdout);
    ::_setmode(::_fileno(stdout), _O_BINARY);
}

} // namespace qorvel
