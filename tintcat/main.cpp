// tintcat: lists the elements of HTML files, one line each, coloured by kind, or as JSON
// lines. Input is streamed to the reporter in blocks, so memory stays bounded by the
// largest element and output starts before the input ends.
#include "Output.h"
#include "Run.h"

#include <csignal>
#include <new>

int main(int Argc, char** Argv) {
  // A closed pipe shows as EPIPE from write(), which ends the listing quietly.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    return tintcat::Run(Argc, Argv);
  } catch (const std::bad_alloc&) {
    tintcat::WriteStderr("tintcat: out of memory\n");
    return 1;
  }
}
