// `zorbix init [DIR] [--register NAME]`: a folder made ready as a drive. The program's data files
// are copied in only where the folder lacks them (a report form the user changed stays), and the
// first register is a copy of the template, made only when no file has its name.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli.h"
#include "app/commands/commands.h"
#include "register/register.h"
#include "runtime/core/ascii.h"
#include "runtime/files/dbf.h"
#include "runtime/tables/drives.h"
#include "runtime/files/file_io.h"
#include "runtime/core/value.h"

namespace zx::cmd {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDefaultRegister = "CHECKS";

// The installed data file `name`; Trouble when the program has none.
fs::path installed(std::string_view name) {
  fs::path p = cli::dataFolder() / std::string(name);
  std::error_code ec;
  if (cli::dataFolder().empty() || !fs::is_regular_file(p, ec))
    throw cli::Trouble(std::string(name) + " not found in the program's data folder" +
                       (cli::dataFolder().empty() ? "" : " " + cli::dataFolder().string()));
  return p;
}

std::string bytesOf(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream bytes;
  if (!in || !(bytes << in.rdbuf())) throw cli::Trouble(p.string() + ": cannot be read");
  return bytes.str();
}

// Copies the data file `name` into the drive unless a file of that name (any letter case) is
// there; returns the line that says which.
std::string provide(const Drives& drive, std::string_view name) {
  if (auto have = drive.find(name))
    return "  " + have->filename().string() + " kept (the folder has it already)\n";
  const std::string bytes = bytesOf(installed(name));
  io::TempFile out(drive.forCreate(name), std::string(name));
  out.write(bytes.data(), bytes.size());
  out.commit();
  return "  " + std::string(name) + " copied from " + cli::dataFolder().string() + "\n";
}

// The register's name: --register, else asked on a terminal, else CHECKS.
std::string registerName(const cli::Args& args) {
  if (auto v = args.value("register")) return *v;
  if (!::isatty(0)) return kDefaultRegister;
  std::fprintf(stderr, "Name of the first register [%s]: ", kDefaultRegister);
  std::fflush(stderr);
  std::string answer;
  std::getline(std::cin, answer);
  answer = trimRight(answer);
  answer.erase(0, answer.find_first_not_of(' '));
  return answer.empty() ? kDefaultRegister : answer;
}

// The register's file name, checked before anything is written: an 8.3 name of the folder
// itself, not the template's.
std::string registerFile(const Drives& drive, const std::string& name) {
  std::string file = upper(Drives::withExtension(name, ".DBF"));
  if (file.find('/') != std::string::npos || file.find(':') != std::string::npos)
    throw cli::UsageError(name + ": a register's name has no folder or drive");
  try {
    drive.forCreate(file);
  } catch (const RuntimeError& e) {
    throw cli::UsageError(name + ": " + cli::describe(e));
  }
  if (file == reg::kTemplateFile)
    throw cli::UsageError("the register cannot be the template " + file);
  return file;
}

std::string makeRegister(const Drives& drive, const std::string& file) {
  if (auto have = drive.find(file))
    return "  " + have->filename().string() + " kept (a file of that name is there)\n";
  const fs::path target = drive.forCreate(file);
  const auto shell =
      dbf::Table::open(installed(reg::kTemplateFile), std::string(reg::kTemplateFile), false);
  dbf::Table::create(target, shell->header(), file, shell.get());
  return "  " + file + " made, the first register (empty)\n";
}

// The registers the folder holds already: its .DBF files but the template, in name order.
std::vector<std::string> registersIn(const fs::path& dir) {
  std::vector<std::string> found;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (upper(it->path().extension().string()) == ".DBF" && upper(name) != reg::kTemplateFile &&
        it->is_regular_file(ec))
      found.push_back(name);
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace

int init(const Arguments& arguments) {
  cli::Args args(arguments, {}, {"register"});
  if (args.positional().size() > 1) throw cli::UsageError("init takes one DIR at most");
  const fs::path dir = args.positional().empty() ? fs::path(".") : fs::path(args.positional()[0]);
  std::error_code ec;
  // Run again in a folder that has its register (by whatever name it was given): nothing is
  // added but what is missing; a second register is made only when named.
  const std::vector<std::string> registers =
      args.has("register") ? std::vector<std::string>{} : registersIn(dir);
  const std::string name = registers.empty() ? registerName(args) : kDefaultRegister;
  const fs::path where = fs::absolute(dir, ec);
  // The name is checked before the folder is made, on the nearest folder that exists.
  fs::path existing = where;
  while (!fs::is_directory(existing, ec) && existing.has_relative_path())
    existing = existing.parent_path();
  const std::string file = registerFile(Drives({{'C', existing}}), name);
  fs::create_directories(dir, ec);
  if (!fs::is_directory(dir, ec))
    throw cli::Trouble(dir.string() + ": not a folder that can be made or used");
  const Drives drive({{'C', where}});
  std::string report = "Folder " + dir.string() + ", ready as drive C:\n";
  report += provide(drive, reg::kTemplateFile);
  report += provide(drive, reg::kReportFormFile);
  for (const std::string& r : registers)
    report += "  " + r + " kept (the folder's register; --register NAME makes another)\n";
  if (registers.empty()) report += makeRegister(drive, file);
  report += "Start the program there (cd " + dir.string() +
            " && zorbix) and give the register's name at the first question.\n";
  cli::print(report);
  return cli::kOk;
}

}  // namespace zx::cmd
