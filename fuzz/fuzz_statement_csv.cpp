// Fuzz target: any bytes through the statement reader as a CSV download (and, when they look like
// one, as OFX), with no options, with a date order given and with choices remembered from an
// earlier read. The outcome is a statement or the command's refusal, never a crash, hang or leak;
// every text the statement holds is valid UTF-8 without a control character.
#include "fuzz/fuzz_statement.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  zx::fuzz::Memory memory;
  zx::bank::ReadOptions plain, ordered, remembered;
  ordered.dateOrder = "dmy";
  ordered.columns = "date=Date,amount=Amount";
  ordered.memory = &memory;
  remembered.memory = &memory;
  for (const zx::bank::ReadOptions* options : {&plain, &ordered, &remembered})
    zx::fuzz::readAndCheck(bytes, *options);
  return 0;
}
