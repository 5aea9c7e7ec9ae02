/*
 * Loads a statement file into memory and brings its text to UTF-8. statementBytes opens the file
 * once and makes its checks on that descriptor, so the file tested is the file read. asUtf8 drops
 * a byte order mark and keeps valid UTF-8, or else passes the bytes through fromWindows1252 and
 * adds a warning. A failed system call is thrown as cli::Trouble, a file that cannot be a
 * statement as cli::Failure.
 */
#include "bank/bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "app/cli.h"
#include "bank/statement.h"
#include "runtime/core/codepage.h"
#include "runtime/core/swar.h"
#include "runtime/files/file_calls.h"

namespace zx::bank {

namespace fs = std::filesystem;

std::string statementBytes(const fs::path& path) {
  const std::string name = path.string();
  // Non-blocking, so that a FIFO is refused rather than waited on.
  int fd = sys::calls().open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw cli::Trouble(name + ": cannot be read (" + std::strerror(errno) + ")");
  // Closes the descriptor on each way out of the function, the throws included.
  struct Closer {
    int fd;
    ~Closer() { sys::calls().close(fd); }
  } closer{fd};
  struct stat st {};
  if (sys::calls().fstat(fd, &st) != 0)
    throw cli::Trouble(name + ": cannot be read (" + std::strerror(errno) + ")");
  if (!S_ISREG(st.st_mode)) throw cli::Failure(name + ": not a regular file, not a statement");
  const std::string tooBig = name + ": larger than " + std::to_string(kStatementMaxBytes >> 20) +
                             " MiB, more than a statement holds";
  if (std::uint64_t(st.st_size) > kStatementMaxBytes) throw cli::Failure(tooBig);
  // The extra byte leaves room for the pread that returns 0 at the end; without it, a file of
  // unchanged size would fill the buffer and force a doubling.
  std::string bytes(std::size_t(st.st_size) + 1, '\0');
  std::size_t have = 0;
  for (;;) {
    if (have == bytes.size()) {
      if (bytes.size() > kStatementMaxBytes) throw cli::Failure(tooBig);  // it grew meanwhile
      bytes.resize(bytes.size() * 2);
    }
    // A read may return less than asked, so each one continues at the offset reached so far.
    ssize_t n = sys::calls().pread(fd, bytes.data() + have, bytes.size() - have, off_t(have));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw cli::Trouble(name + ": cannot be read (" + std::strerror(errno) + ")");
    if (n == 0) break;
    have += std::size_t(n);
  }
  // A doubled buffer can be larger than the limit, so the bytes really read are tested as well.
  if (have > kStatementMaxBytes) throw cli::Failure(tooBig);
  bytes.resize(have);
  return bytes;
}

// Outside 0x80 to 0x9F a Windows-1252 byte equals its code point, so the table covers those 32
// alone. Bytes with no character there become U+FFFD.
std::string fromWindows1252(std::string_view s) {
  static const char16_t high[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
  std::string out;
  out.reserve(s.size() + s.size() / 8);
  for (char ch : s) {
    const auto b = static_cast<unsigned char>(ch);
    appendUtf8(out, b >= 0x80 && b < 0xA0 ? char32_t(high[b - 0x80]) : char32_t(b));
  }
  return out;
}

std::string asUtf8(std::string_view bytes, const std::string& file,
                   std::vector<std::string>& warnings) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  // ASCII is passed eight bytes at a time; the first byte past it starts a character.
  std::size_t ascii = 0;
  for (std::uint64_t w; ascii + 8 <= bytes.size(); ascii += 8) {
    std::memcpy(&w, bytes.data() + ascii, 8);
    if (w & swar::kHigh) break;
  }
  // Only the check skips the ASCII start; both results are made from the whole text after the byte
  // order mark.
  if (validUtf8(bytes.substr(ascii))) return std::string(bytes);
  warnings.push_back(file + ": not UTF-8 text; read as Windows-1252");
  return fromWindows1252(bytes);
}

}  // namespace zx::bank
