// LPT1 on this system: a file or device opened for appending, or a job of the system spooler
// (/usr/bin/lp, started directly, never through a shell, so nothing in the setting is
// interpreted as a command).
#include "runtime/console/printer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "runtime/core/codepage.h"
#include "runtime/core/errors.h"
#include "runtime/files/file_calls.h"

extern char** environ;

namespace zx {

namespace {

constexpr const char* kSpooler = "/usr/bin/lp";
const std::string kPort = "LPT1";
// Room past the MiB for the line that reaches it.
constexpr std::size_t kSpareBytes = std::size_t{64} * 1024;

bool isSpooler(const std::string& s) {
  return s == "lp" || s.rfind("lp:", 0) == 0;
}

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

Printer::Printer(std::string setting, std::string charset) : setting_(std::move(setting)) {
  charset = lower(std::move(charset));
  charset_ = charset.empty()                           ? Charset::kByKind
             : charset == "cp437"                      ? Charset::kCp437
             : charset == "utf-8" || charset == "utf8" ? Charset::kUtf8
                                                       : Charset::kUnknown;
}

Printer::~Printer() {
  try {
    sendKept();
  } catch (const RuntimeError&) {
  }
  if (fd_ >= 0) sys::calls().close(fd_);
  if (spoolerPid_ > 0) {
    int status;
    while (::waitpid(spoolerPid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

bool Printer::open() {
  // A character set the user named but that we do not know would print garbage.
  if (setting_.empty() || charset_ == Charset::kUnknown) return false;
  if (!isSpooler(setting_)) {
    // O_NONBLOCK for the open only: a pipe nobody reads is "not ready", not a hang.
    fd_ = sys::calls().open(
        setting_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd_ < 0) return false;
    int flags = sys::calls().fcntl(fd_, F_GETFL, 0);
    if (flags >= 0) sys::calls().fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    // Files are read in today's editors; a character device is an old printer's port.
    struct stat st {};
    const bool device = sys::calls().fstat(fd_, &st) == 0 && S_ISCHR(st.st_mode);
    utf8_ = charset_ == Charset::kUtf8 || (charset_ == Charset::kByKind && !device);
    return true;
  }
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return false;
  std::vector<std::string> args{"lp"};
  if (setting_.size() > 3) {
    args.push_back("-d");
    args.push_back(setting_.substr(3));
  }
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = posix_spawn(&pid, kSpooler, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[0]);
  if (rc != 0) {
    ::close(pipeFds[1]);
    return false;
  }
  fd_ = pipeFds[1];
  spoolerPid_ = pid;
  utf8_ = charset_ != Charset::kCp437;  // the spooler expects UTF-8 text
  return true;
}

void Printer::write(std::string_view text) {
  if (!ready()) throw RuntimeError(kPrinterNotReady, kPort);
  if (!holding_) return utf8_ ? send(cp437ToUtf8(text)) : send(text);
  char* to = keptRoom(3 * text.size());
  keptUpTo(utf8_ ? putCp437AsUtf8(to, text) : std::copy(text.begin(), text.end(), to));
}

// A report's line: the text and its line end kept in one step.
void Printer::writeLineSlow(std::string_view text) {
  if (!holding_) {
    write(text);
    return write("\n");
  }
  if (!ready()) throw RuntimeError(kPrinterNotReady, kPort);
  char* to = keptRoom(3 * text.size() + 1);
  // A line of plain letters is the same bytes in UTF-8.
  char* end = utf8_ && !keptInUtf8(text) ? putCp437AsUtf8(to, text)
                                         : std::copy(text.begin(), text.end(), to);
  *end++ = '\n';
  keptUpTo(end);
}

void Printer::writeUtf8(std::string_view text) {
  if (!ready()) throw RuntimeError(kPrinterNotReady, kPort);
  if (utf8_)
    keep(text);
  else
    keep(utf8ToCp437(text));
}

void Printer::keep(std::string_view bytes) {
  if (!holding_) return send(bytes);
  keptUpTo(std::copy(bytes.begin(), bytes.end(), keptRoom(bytes.size())));
}

void Printer::growKept(std::size_t bytes) {
  // Past a MiB the bytes are sent before more are kept, so the buffer grows only for a line
  // longer than its spare room.
  kept_.resize(std::max(keptSize_ + bytes, kKeptBytes + kSpareBytes));
}

void Printer::hold() {
  holding_ = true;
}

void Printer::sendKept() {
  if (keptSize_ == 0) return;
  // What failed is not sent again; the buffer keeps its room for the next lines.
  struct Emptied {
    std::size_t& kept;
    ~Emptied() { kept = 0; }
  } emptied{keptSize_};
  send({kept_.data(), keptSize_});
}

void Printer::release() {
  holding_ = false;
  sendKept();
}

// Every byte reaches the printer or the printer is not ready any more.
void Printer::send(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = sys::calls().write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // EPIPE (the spooler ended), ENOSPC, EIO...: the printer is not ready any more.
      sys::calls().close(fd_);
      fd_ = -1;
      if (spoolerPid_ > 0) {
        int status;
        while (::waitpid(spoolerPid_, &status, 0) < 0 && errno == EINTR) {
        }
        spoolerPid_ = -1;
      }
      throw RuntimeError(kPrinterNotReady, kPort);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void Printer::flush() {
  sendKept();
  if (spoolerPid_ <= 0) return;  // a file or device gets every byte at once
  sys::calls().close(fd_);       // end of the job
  fd_ = -1;
  int status = 0;
  pid_t pid = spoolerPid_;
  spoolerPid_ = -1;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw RuntimeError(kPrinterNotReady, kPort);
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw RuntimeError(kPrinterNotReady, kPort);
}

}  // namespace zx
