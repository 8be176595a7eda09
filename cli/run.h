// The program: the command line in, the exit code out.
#pragma once

namespace cli {

int Run(int argc, char** argv);

}  // namespace cli
