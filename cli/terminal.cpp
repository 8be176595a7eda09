/*
 * Asks the console layer whether the standard input stream is a terminal.
 */
#include "cli/terminal.h"

#include "platform/console/console_terminal.h"

namespace cli {

bool StdinIsTerminal() { return console::IsTerminal(console::StdStream::Input); }

}  // namespace cli
