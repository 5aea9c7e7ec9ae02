// mkman IN OUT: the manual page from its template, the lines "%COMMANDS%" and "%EXIT_STATUS%"
// replaced by the roff text made from the commands' own help texts, the long lines of its
// paragraphs wrapped to 80 columns.
#include <cstdio>
#include <fstream>
#include <string>

#include "app/commands/commands.h"

namespace {

constexpr std::size_t kWidth = 80;

// A text line of a filled paragraph broken at blanks into lines of at most kWidth bytes (a word
// longer than that stands alone); the filling joins them again. A blank after a backslash is
// the text's own and never a break; a piece that would start with a control character is
// escaped.
std::string wrapped(const std::string& line) {
  std::string out, rest = line;
  while (rest.size() > kWidth) {
    std::size_t at = kWidth;
    while (at > 0 && (rest[at] != ' ' || rest[at - 1] == '\\')) --at;
    if (at == 0) at = rest.find(' ', kWidth);
    if (at == std::string::npos) break;
    out += rest.substr(0, at) + "\n";
    rest = rest.substr(at + 1);
    if (!rest.empty() && (rest[0] == '.' || rest[0] == '\'')) rest.insert(0, "\\&");
  }
  return out + rest + "\n";
}

// The page with every long text line of a filled paragraph wrapped (requests and the lines of
// unfilled blocks are left as they are).
std::string wrappedPage(const std::string& page) {
  std::string out, line;
  bool filled = true;
  for (std::size_t at = 0; at < page.size();) {
    std::size_t nl = page.find('\n', at);
    if (nl == std::string::npos) nl = page.size();
    line = page.substr(at, nl - at);
    at = nl + 1;
    if (line.rfind(".nf", 0) == 0 || line.rfind(".EX", 0) == 0) filled = false;
    if (line.rfind(".fi", 0) == 0 || line.rfind(".EE", 0) == 0) filled = true;
    const bool request = !line.empty() && (line[0] == '.' || line[0] == '\'');
    out += filled && !request ? wrapped(line) : line + "\n";
  }
  return out;
}

}  // namespace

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
  out << wrappedPage(page);
  out.close();
  if (!out) {
    std::fprintf(stderr, "mkman: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
