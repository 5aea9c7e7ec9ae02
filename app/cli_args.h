// The command line of a companion command and its outcome: the options, the exit statuses
// and the three ways a command fails.
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zx::cli {

// Exit statuses, as grep, diff and cmp have them.
inline constexpr int kOk = 0;        // done, nothing found
inline constexpr int kProblems = 1;  // problems found in the data
inline constexpr int kUsage = 2;     // trouble: a wrong command line, a file, a write error
inline constexpr int kTrouble = 2;

// A wrong command line: the message, then the command's usage, status 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// Problems found in the data (a damaged register, a statement that is not one): the message,
// status 1.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// Trouble that is not the data's: a file that cannot be opened or read, a register another
// program holds, a write that failed. The message, status 2.
struct Trouble : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The options every command takes whatever its own: "--help" (and "-h") and "--version".
enum class Standard { kNone, kHelp, kVersion };
// The first of them among the options of `argv` (not after "--").
Standard standardOption(const std::vector<std::string>& argv);
// The line that follows a usage error, in place of the whole help text.
std::string tryHelp(std::string_view command);

// The options in the GNU style (getopt_long): "--name", "--name VALUE", "--name=VALUE", a
// unique abbreviation of a name; "--" ends the options; everything else is a positional
// argument, wherever it stands. Unknown options, missing or unwanted values are UsageErrors.
class Args {
 public:
  // `flags`: options without a value; `valued`: options that take one; `shorts`: one-letter
  // names of valued options ("-o FILE", "-oFILE" for {'o', "output"}).
  Args(const std::vector<std::string>& argv, const std::vector<std::string>& flags,
       const std::vector<std::string>& valued,
       const std::vector<std::pair<char, std::string>>& shorts = {});
  const std::vector<std::string>& positional() const { return positional_; }
  bool has(std::string_view name) const { return options_.count(std::string(name)) > 0; }
  std::optional<std::string> value(std::string_view name) const;
  // A whole number of at least `min`; UsageError otherwise.
  std::optional<long> number(std::string_view name, long min) const;

 private:
  std::vector<std::string> positional_;
  std::map<std::string, std::string> options_;
};

}  // namespace zx::cli
