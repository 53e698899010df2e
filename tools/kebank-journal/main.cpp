// kebank-journal: see JournalTool.h.
#include <iostream>

#include "JournalTool.h"

// Passes every argument after the program name to JournalTool and returns its exit code.
int main(int argc, char** argv) {
  return kebank::tools::JournalTool(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
