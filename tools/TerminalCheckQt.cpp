#include "TerminalCheck.h"

namespace qorvel {

// Qt cannot tell a terminal from a file; printing no live count is the safe side.
bool ErrorStreamIsTerminal()
{
    return false;
}

} // namespace qorvel
