// LPT1. ZORBIX_PRINTER names it: a path (device or file, appended to), or "lp" / "lp:DEST" for
// the system spooler, started without a shell. Unset or not writable: not ready.
// The text sent is code page 437; a file and the spooler get it in UTF-8, a character device
// (an old printer's port) as code page 437 bytes. ZORBIX_PRINTER_CHARSET ("cp437" or "utf-8")
// overrides that choice; any other value makes the printer not ready.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "runtime/core/codepage.h"

namespace zx {

class Printer {
 public:
  // `setting` is the value of ZORBIX_PRINTER (empty: no printer), `charset` that of
  // ZORBIX_PRINTER_CHARSET (empty: by the kind of printer).
  explicit Printer(std::string setting = {}, std::string charset = {});
  ~Printer();
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  // Opens the printer if needed; false when it is not ready.
  bool ready() { return fd_ >= 0 || open(); }
  // Sends code page 437 text in the printer's character set (control bytes such as "\n" and
  // "\f" unchanged); throws RuntimeError(kPrinterNotReady) when it cannot all be sent. While
  // holding, the bytes are kept and sent about 1 MiB at a time (and by sendKept()).
  void write(std::string_view text);
  // write(text), then the line end "\n". Inline: a report's line is usually kept as it is.
  void writeLine(std::string_view text) {
    if (holding_ && fd_ >= 0 && kept_.size() - keptSize_ > text.size() &&
        (!utf8_ || keptInUtf8(text))) {
      char* to = kept_.data() + keptSize_;
      std::memcpy(to, text.data(), text.size());
      to[text.size()] = '\n';
      return keptUpTo(to + text.size() + 1);
    }
    writeLineSlow(text);
  }
  // The same for UTF-8 text (a heading as typed): a code page 437 printer gets the code page's
  // stand-in for a character it lacks.
  void writeUtf8(std::string_view text);
  // Keeps what is written from here on until sendKept(), flush() or release(): a long report
  // then costs a system call per MiB, not two per line.
  void hold();
  // Sends what is kept. Throws like write().
  void sendKept();
  // Sends what is kept and writes at once again. Throws like write().
  void release();
  // Sends what is kept and, for the spooler, ends the job. Throws like write().
  void flush();

 private:
  // A report's printer file goes out in writes of about a MiB: fewer system calls, and the
  // kernel fills its pages for the file in longer runs.
  static constexpr std::size_t kKeptBytes = std::size_t{1} << 20;
  enum class Charset { kByKind, kCp437, kUtf8, kUnknown };
  void writeLineSlow(std::string_view text);
  bool open();
  void send(std::string_view bytes);
  void keep(std::string_view bytes);  // bytes in the printer's character set

  std::string setting_;
  Charset charset_ = Charset::kByKind;
  bool utf8_ = false;  // decided when the printer is opened
  // Room for `bytes` more kept bytes; where they go.
  char* keptRoom(std::size_t bytes) {
    if (kept_.size() - keptSize_ < bytes) growKept(bytes);
    return kept_.data() + keptSize_;
  }
  void growKept(std::size_t bytes);
  // The kept bytes now end at `end`; a MiB of them is sent.
  void keptUpTo(const char* end) {
    keptSize_ = std::size_t(end - kept_.data());
    if (keptSize_ >= kKeptBytes) sendKept();
  }

  // The kept bytes are the first keptSize_ of kept_, which keeps its size while holding: a
  // line is written into it in place.
  std::string kept_;
  std::size_t keptSize_ = 0;
  bool holding_ = false;
  int fd_ = -1;
  int spoolerPid_ = -1;
};

}  // namespace zx
