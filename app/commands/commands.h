// The companion commands of the program: `zorbix <command> ...`. Each takes its arguments after
// the command's name, writes its results to standard output and its messages to standard error,
// and returns the exit status (0 done, 1 problems found in the data, 2 trouble: a wrong command
// line, a file that cannot be read, a write that failed).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zx::cmd {

using Arguments = std::vector<std::string>;

int help(const Arguments& args);
int statement(const Arguments& args);
int exportRegister(const Arguments& args);
int numbers(const Arguments& args);
int chartRegister(const Arguments& args);
int verify(const Arguments& args);
int init(const Arguments& args);
int version(const Arguments& args);

// The usage text of a command ("" for an unknown one), and of them all.
std::string usage(std::string_view command);
std::string overview();
// The manual page's roff text of every command's section, and of the exit statuses, made from
// the same help texts.
std::string manCommands();
std::string manExitStatus();

// Runs `zorbix <argv[1]> ...`: the command's own --help, usage errors and failures handled.
int dispatch(int argc, char** argv);

}  // namespace zx::cmd
