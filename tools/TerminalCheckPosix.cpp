#include "TerminalCheck.h"

#include <unistd.h>

namespace qorvel {

bool ErrorStreamIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

} // namespace qorvel
