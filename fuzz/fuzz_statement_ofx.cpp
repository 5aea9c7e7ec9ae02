// Fuzz target: any bytes through the statement reader as an OFX download (an OFX header is put
// before them), with no options and with an account named. The outcome is a statement or the
// command's refusal, never a crash, hang or leak; every text the statement holds is valid UTF-8
// without a control character.
#include "fuzz/fuzz_statement.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text = "OFXHEADER:100\nDATA:OFXSGML\n\n";
  text.append(reinterpret_cast<const char*>(data), size);
  zx::fuzz::Memory memory;
  zx::bank::ReadOptions plain, named;
  named.account = "99";
  named.memory = &memory;
  for (const zx::bank::ReadOptions* options : {&plain, &named, &plain})
    zx::fuzz::readAndCheck(text, *options);
  return 0;
}
