/*
 * Sorts a command's words into named options and positional arguments by running getopt_long over
 * a private copy of them. Each long name gets a code from its position in one list, flags before
 * valued options, and the code leads back to the name when getopt_long returns it. What the
 * scanner rejects becomes a UsageError quoting the option as typed. getopt_long keeps its position
 * in globals, so two Args must not be built at the same time.
 */
#include "app/cli_args.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace zx::cli {

namespace {

// getopt_long's table: flags first, then the valued options; `val` is 1000 + the position.
constexpr int kFirstOption = 1000;

std::vector<option> optionTable(const std::vector<std::string>& names, std::size_t flags) {
  std::vector<option> table;
  // Codes from 1000 up cannot collide with a short option's letter or with the scanner's own 1,
  // ':' and '?'. The entries point into `names`, which must stay alive and unchanged while the
  // table is used.
  for (std::size_t i = 0; i < names.size(); ++i)
    table.push_back({names[i].c_str(), i < flags ? no_argument : required_argument, nullptr,
                     kFirstOption + int(i)});
  table.push_back({nullptr, 0, nullptr, 0});
  return table;
}

// The option as the user wrote it, without any "=VALUE".
std::string written(const char* arg) {
  std::string a = arg ? arg : "";
  return a.substr(0, a.find('='));
}

}  // namespace

Standard standardOption(const std::vector<std::string>& argv) {
  for (const std::string& a : argv) {
    // Only the exact words count here; an abbreviation such as "--hel" is left to Args.
    if (a == "--") break;
    if (a == "--help" || a == "-h") return Standard::kHelp;
    if (a == "--version") return Standard::kVersion;
  }
  return Standard::kNone;
}

std::string tryHelp(std::string_view command) {
  return "Try 'zorbix " + std::string(command) + " --help' for more information.";
}

Args::Args(const std::vector<std::string>& argv, const std::vector<std::string>& flags,
           const std::vector<std::string>& valued,
           const std::vector<std::pair<char, std::string>>& shorts) {
  std::vector<std::string> names = flags;
  names.insert(names.end(), valued.begin(), valued.end());
  const std::vector<option> table = optionTable(names, flags.size());
  // getopt_long reorders the pointers it is given: a copy of them, program name first.
  std::vector<std::string> words = argv;
  std::vector<char*> ptrs;
  static char program[] = "zorbix";
  ptrs.push_back(program);
  for (std::string& w : words) ptrs.push_back(w.data());
  ptrs.push_back(nullptr);
  const int argc = int(ptrs.size()) - 1;
  // The ':' makes a missing value come back as ':' instead of '?', so the two errors can be told
  // apart.
  std::string shortOptions = "-:";
  for (const auto& [letter, name] : shorts) shortOptions += std::string(1, letter) + ":";
  optind = 0;  // a fresh scan (GNU), whatever was parsed before
  opterr = 0;
  for (;;) {
    int index = -1;
    // "-" first: positional arguments come back in order, as code 1, wherever they stand.
    const int c = getopt_long(argc, ptrs.data(), shortOptions.c_str(), table.data(), &index);
    if (c == -1) break;
    if (c == 1) {
      positional_.emplace_back(optarg);
    } else if (c >= kFirstOption) {
      // A flag is stored with an empty value, which is enough for has(); a repeated option keeps
      // its last value.
      options_[names[std::size_t(c - kFirstOption)]] = optarg ? optarg : "";
    } else if (auto s = std::find_if(shorts.begin(), shorts.end(),
                                     [&](const auto& p) { return p.first == c; });
               c != '?' && c != ':' && s != shorts.end()) {
      options_[s->second] = optarg;
    } else if (c == ':') {
      throw UsageError(written(ptrs[optind - 1]) + " needs a value");
    } else {
      const std::string bad = written(ptrs[optind - 1]);
      // getopt_long leaves a known option's code in optopt when a flag was given "=VALUE", and 0
      // for an unknown or ambiguous name.
      if (optopt >= kFirstOption) throw UsageError(bad + " takes no value");
      std::string meant;
      for (const std::string& n : names)
        if (bad.size() > 2 && n.rfind(bad.substr(2), 0) == 0) meant += " --" + n;
      // Each candidate brings its own leading space, so a space after the first one means at least
      // two names, as in " --input --invert".
      if (meant.find(' ', 1) != std::string::npos)
        throw UsageError("ambiguous option " + bad + " (" + meant.substr(1) + ")");
      throw UsageError("unknown option " + bad);
    }
  }
  // What remains after "--" is positional even when it starts with a dash.
  for (int i = optind; i < argc; ++i) positional_.emplace_back(ptrs[std::size_t(i)]);
}

std::optional<std::string> Args::value(std::string_view name) const {
  auto it = options_.find(std::string(name));
  if (it == options_.end()) return std::nullopt;
  return it->second;
}

std::optional<long> Args::number(std::string_view name, long min) const {
  auto v = value(name);
  if (!v) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  long n = std::strtol(v->c_str(), &end, 10);
  // On an empty value strtol stops at the terminator just as after a full number, so emptiness is
  // tested by itself; *end catches "12x".
  if (v->empty() || *end != '\0' || errno != 0 || n < min || n > 1000000)
    throw UsageError("--" + std::string(name) + " needs a whole number of at least " +
                     std::to_string(min));
  return n;
}

}  // namespace zx::cli
