/*
 * Words runtime errors as single lines and carries a command's output through a buffer to a file
 * descriptor. The two process-wide paths are set by one call and read by later ones, describe()
 * among them. Out gathers bytes until flush() writes them; a caller that must learn of a failed
 * write flushes before the destructor runs.
 */
#include "app/cli_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/cli_args.h"

namespace zx::cli {

namespace {
std::filesystem::path& errorTextPath() {
  static std::filesystem::path p;
  return p;
}
std::filesystem::path& dataFolderPath() {
  static std::filesystem::path p;
  return p;
}
}  // namespace

void setErrorText(const std::filesystem::path& errorText) {
  errorTextPath() = errorText;
}

void setDataFolder(const std::filesystem::path& folder) {
  dataFolderPath() = folder;
}

const std::filesystem::path& dataFolder() {
  return dataFolderPath();
}

const std::filesystem::path& errorText() {
  return errorTextPath();
}

bool isTrouble(const RuntimeError& e) {
  switch (e.number()) {
    case kNotATable:
    case kTableDamaged:
    case kIndexDamaged:
    case kNotAnIndex:
    case kFormDamaged:
    case kValueTooWide:
    case kRecordOutOfRange:
    case kFieldNotFound:
      return false;
    // Any number not listed above counts as trouble.
    default:
      return true;
  }
}

std::string describe(const RuntimeError& e) {
  // A file that is not there is told in the system's words, as every other command says it.
  if (e.number() == kFileNotFound) return e.name() + ": " + std::strerror(ENOENT);
  std::string text = errorMessage(errorTextPath().string(), e.number());
  if (text.empty()) text = "error " + std::to_string(e.number());
  return e.name() + ": " + text;
}

void print(std::string_view text) {
  Out out;
  out.add(text);
  out.flush();
}

void message(std::string_view line) {
  std::string s(line);
  s += '\n';
  std::fwrite(s.data(), 1, s.size(), stderr);
}

Out::Out(int fd, std::string name)
    : data_(new char[2 * kFlushAt]), cap_(2 * kFlushAt), fd_(fd), name_(std::move(name)) {}
// An exception must not leave a destructor, so a write error here is dropped.
Out::~Out() {
  try {
    flush();
  } catch (...) {
  }
}

// Flushing first leaves nothing to copy, so a larger buffer can simply replace the old one.
void Out::grow(std::size_t n) {
  flush();
  if (n <= cap_) return;
  data_.reset(new char[n]);
  cap_ = n;
}

void Out::flush() {
  std::size_t done = 0;
  while (done < size_) {
    ssize_t w = ::write(fd_, data_.get() + done, size_ - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      // Drops the unwritten bytes, so that the destructor's flush does not try them again after
      // the throw.
      size_ = 0;
      throw Trouble(name_ + ": " + std::strerror(w < 0 ? errno : ENOSPC));
    }
    done += std::size_t(w);
  }
  size_ = 0;
}

}  // namespace zx::cli
