#include "runtime/core/errors.h"

#include <cstdio>
#include <fstream>

#include "runtime/console/console.h"

namespace zx {

// Lines are "NNN text"; blank lines and lines starting with '#' are comments.
std::string errorMessage(std::string_view errorTextPath, int number) {
  std::ifstream in{std::string(errorTextPath)};
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    std::size_t digits = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
    if (digits == 0 || digits > 9) continue;
    if (std::stoi(line.substr(0, digits)) != number) continue;
    std::size_t text = line.find_first_not_of(' ', digits);
    if (text == std::string::npos || text == digits) continue;
    return line.substr(text);
  }
  return {};
}

void showRuntimeError(Console& console, const RuntimeError& error, std::string_view errorTextPath) {
  // The message goes to the screen only; a printer that failed must not fail again here.
  try {
    console.setPrint(false);
  } catch (const RuntimeError&) {
  }
  std::string message = errorMessage(errorTextPath, error.number());
  if (message.empty()) message = "@@@@ File : ERROR.TXT or message not found";
  console.newLine();
  console.out("ERROR " + threeDigits(error.number()) + " " + message);
  console.newLine();
  console.out("---> " + error.name());
  // A key typed before the message appeared must not take it away unread.
  console.waitFreshKey();
}

}  // namespace zx
