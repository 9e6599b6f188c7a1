// Run.h: tintcat as a whole, from the command line to the exit status.
#pragma once

namespace tintcat {

// Lists the files that the command line names, or standard input, on standard output.
// Returns the exit status: 0 when all went well, 1 when a file could not be read or
// output failed, 2 for wrong usage.
int Run(int Argc, const char* const* Argv);

} // namespace tintcat
