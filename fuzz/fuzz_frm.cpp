// Fuzz target: any bytes through the .FRM reader and, when they parse, the report generator
// over a few fixed records. The outcome is a report or the runtime's error (damaged form, or
// a syntax error in one of its expressions, or a field the records lack), never a crash, hang
// or leak.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/core/errors.h"
#include "runtime/files/frm.h"
#include "runtime/report/report_generator.h"

namespace {

class Records : public zx::ReportSource, private zx::ExprContext {
 public:
  bool next() override { return ++at_ < 4; }
  const zx::ExprContext& record() const override { return *this; }
  bool knows(std::string_view name) const override {
    for (const char* field : {"NO", "AMT", "CTO", "MEMO", "DATE", "CAN"})
      if (name == field) return true;
    return false;
  }

 private:
  std::optional<zx::Value> lookup(std::string_view name) const override {
    static const char* memos[] = {"A", "A", "B", "C"};
    if (name == "NO") return zx::Decimal::fromUnits(100 + at_, {.width = 6, .decimals = 0});
    if (name == "AMT")
      return zx::Decimal::fromUnits(at_ * 1234 - 2000, {.width = 9, .decimals = 2});
    if (name == "CTO") return std::string(at_ % 2 ? "ACME HARDWARE" : "CITY POWER AND LIGHT CO.");
    if (name == "MEMO") return std::string(memos[at_ % 4]);
    if (name == "DATE") return std::string("03/05/24");
    if (name == "CAN") return at_ % 2 == 0;
    return std::nullopt;
  }
  int at_ = -1;
};

class Discard : public zx::ReportSink {
 public:
  void line(std::string_view text) override {
    // Lines are clamped to the page; only a heading line or a wide total runs past it.
    if (text.size() > 1024 + 24 * 22) __builtin_trap();
  }
  void formFeed() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    zx::FrmForm form = zx::parseFrm(bytes, "FUZZ.FRM");
    for (bool printing : {false, true}) {
      Records records;
      Discard sink;
      zx::runReport(form, "HEADING;TWO", zx::Date{2024, 3, 5}, printing, records, sink);
    }
  } catch (const zx::RuntimeError& error) {
    if (error.number() != zx::kFormDamaged && error.number() != zx::kSyntax &&
        error.number() != zx::kFieldNotFound)
      __builtin_trap();
  }
  return 0;
}
