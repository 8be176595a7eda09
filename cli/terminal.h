// Whether a person sits at the other end of stdin.
#pragma once

namespace cli {

bool StdinIsTerminal();

}  // namespace cli
