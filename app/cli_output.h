// What a companion command tells: the runtime error in words, standard output in large
// pieces, message lines on standard error; and where the program's own files are.
#pragma once

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/core/errors.h"

namespace zx::cli {

// True for the runtime errors that say a file could not be reached, read or written (trouble),
// false for those that say what a file holds is wrong (problems in the data).
bool isTrouble(const RuntimeError& e);
// The runtime error goes on as itself, its number kept: the command's caller reports it (as
// describe() words it) with the status isTrouble() gives.
[[noreturn]] inline void rethrow(const RuntimeError& e) {
  throw e;
}

// Where ERROR.TXT is looked for: set once from the program's path.
void setErrorText(const std::filesystem::path& errorText);
// A runtime error as one line: "NAME: message" (the message from ERROR.TXT).
std::string describe(const RuntimeError& e);

// Buffered standard output; written in large pieces, flushed at the end of a command. A write
// error (full disk, closed pipe) is Trouble.
class Out {
 public:
  // `fd`: where the output goes (standard output unless told), `name` it in messages.
  explicit Out(int fd = 1, std::string name = "standard output");
  ~Out();
  void add(std::string_view s) {
    std::memcpy(room(s.size()), s.data(), s.size());
    size_ += s.size();
  }
  // For writers that write through a pointer: room for at least `n` bytes at the end (what
  // was added before may be flushed first); `used` then says where the writing stopped.
  char* room(std::size_t n) {
    if (size_ + n > cap_) grow(n);
    return data_.get() + size_;
  }
  void used(const char* end) { size_ = std::size_t(end - data_.get()); }
  void maybeFlush() {
    if (size_ >= kFlushAt) flush();
  }
  void flush();

 private:
  static constexpr std::size_t kFlushAt = 1u << 16;
  void grow(std::size_t n);
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0, cap_ = 0;
  int fd_;
  std::string name_;
};

// A message line on standard error.
void message(std::string_view line);
// Text on standard output, written at once; a write error is Trouble.
void print(std::string_view text);

// The program's data folder (the template, the report form): set once from the program's path.
void setDataFolder(const std::filesystem::path& folder);
const std::filesystem::path& dataFolder();
// Where ERROR.TXT is looked for (empty before setErrorText).
const std::filesystem::path& errorText();

}  // namespace zx::cli
