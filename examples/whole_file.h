// whole_file.h: what three of the examples share: the one file named on their command line,
// read whole into memory.
#pragma once

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

// The file named by the only argument. Without exactly one argument, or when the file cannot
// be opened, says so and ends the program (status 2, or 1).
inline std::string WholeFileArgument(int Argc, char** Argv) {
  if (Argc != 2) {
    std::cerr << "usage: " << Argv[0] << " FILE\n";
    std::exit(2);
  }
  std::ifstream In(Argv[1], std::ios::binary);
  if (!In) {
    std::cerr << Argv[0] << ": cannot open " << Argv[1] << '\n';
    std::exit(1);
  }
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}
