/*
 * POSIX form: isatty on the error descriptor; standard output needs no mode change.
 */
#include "TerminalCheck.h"

#include <unistd.h>

namespace qorvel {

bool ErrorStreamIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

void WriteStandardOutputAsBytes() {}

} // namespace qorvel
