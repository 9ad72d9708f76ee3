#include "TerminalCheck.h"

namespace qorvel {

// Qt cannot tell a terminal from a file; printing no live count is the safe side.
bool ErrorStreamIsTerminal()
{
    return false;
}

// Where this form is used on Windows, CSV lines end CR CR LF in a file; Qt has no way to change
// the C library's mode of a stream.
void WriteStandardOutputAsBytes() {}

} // namespace qorvel
