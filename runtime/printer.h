// LPT1. ZORBIX_PRINTER names it: a path (device or file, appended to), or "lp" / "lp:DEST" for
// the system spooler, started without a shell. Unset or not writable: not ready.
#pragma once

#include <string>
#include <string_view>

namespace zx {

class Printer {
 public:
  // `setting` is the value of ZORBIX_PRINTER (empty: no printer).
  explicit Printer(std::string setting = {});
  ~Printer();
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  // Opens the printer if needed; false when it is not ready.
  bool ready();
  // Sends bytes; throws RuntimeError(kPrinterNotReady) when they cannot all be sent.
  void write(std::string_view bytes);
  // Sends what is buffered and, for the spooler, ends the job. Throws like write().
  void flush();

 private:
  std::string setting_;
  int fd_ = -1;
  int spoolerPid_ = -1;
};

}  // namespace zx
