#include "TerminalCheck.h"

#include <cstdio>

#include <io.h>

namespace qorvel {

bool ErrorStreamIsTerminal()
{
    return ::_isatty(::_fileno(stderr)) != 0;
}

} // namespace qorvel
