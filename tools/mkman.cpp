// mkman IN OUT: the manual page from its template, the lines "%COMMANDS%" and "%EXIT_STATUS%"
// replaced by the roff text made from the commands' own help texts.
#include <cstdio>
#include <fstream>
#include <string>

#include "app/commands/commands.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mkman IN OUT\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "mkman: cannot read %s\n", argv[1]);
    return 1;
  }
  std::string page, line;
  while (std::getline(in, line)) {
    if (line == "%COMMANDS%")
      page += zx::cmd::manCommands();
    else if (line == "%EXIT_STATUS%")
      page += zx::cmd::manExitStatus();
    else
      page += line + "\n";
  }
  std::ofstream out(argv[2], std::ios::trunc);
  out << page;
  out.close();
  if (!out) {
    std::fprintf(stderr, "mkman: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
