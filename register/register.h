// The register record and its conventions: the one place that names the fields, their widths,
// the deposit marker, the record kinds and the index files of a register.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/files/dbf.h"
#include "runtime/core/decimal.h"
#include "runtime/tables/tables.h"

namespace zx::reg {

// Field names, in the order of the table file.
inline constexpr std::string_view NO = "NO";
inline constexpr std::string_view CTO = "CTO";
inline constexpr std::string_view AMT = "AMT";
inline constexpr std::string_view DATE = "DATE";
inline constexpr std::string_view MEMO = "MEMO";
inline constexpr std::string_view CAN = "CAN";

struct FieldDef {
  std::string_view name;
  char type;  // 'C', 'N', 'L'
  int width;
  int decimals;
};
// NO N(6,0), CTO C(25), AMT N(10,2), DATE C(8), MEMO C(12), CAN L(1): 63 bytes with the mark.
const std::vector<FieldDef>& fields();
// The same fields as the table layer describes them, for making a register file.
std::vector<dbf::FieldSpec> fieldSpecs();

inline constexpr int kNoWidth = 6;
inline constexpr int kCtoWidth = 25;
inline constexpr int kAmtWidth = 10;
inline constexpr int kAmtDecimals = 2;
inline constexpr int kDateWidth = 8;
inline constexpr int kMemoWidth = 12;

// The text stored in CTO of a deposit (15 characters, then blanks in the field).
inline constexpr std::string_view kDepositMarker = " ** DEPOSIT ** ";

// The template register and the memo index.
inline constexpr std::string_view kTemplate = "CHKSHELL";
inline constexpr std::string_view kMemoIndex = "MEMONDX.NDX";
inline constexpr std::string_view kReportForm = "CCHRPORT";
inline constexpr std::string_view kTemplateFile = "CHKSHELL.DBF";
inline constexpr std::string_view kReportFormFile = "CCHRPORT.FRM";

// The template is only read, whatever name or link it is opened by; the template and the
// report form a drive lacks are read from the program's data folder (empty: there is none).
void useProgramFiles(Tables& t, const std::filesystem::path& dataFolder);

// Record kinds as field tests, for the passes the table layer makes itself.
inline constexpr FieldTest kDeposit{FieldTest::kZero, NO};
inline constexpr FieldTest kCheck{FieldTest::kPositive, NO};
inline constexpr FieldTest kCheckOrCharge{FieldTest::kNonZero, NO};
inline constexpr FieldTest kOutstanding{FieldTest::kFalse, CAN};

// Record kinds, tested on the current record of the open register.
bool isDeposit(const Tables& t);         // NO = 0
bool isCheck(const Tables& t);           // NO > 0 (balance)
bool isCheckOrCharge(const Tables& t);   // NO not 0 (activity report)
bool isEnteredDeposit(const Tables& t);  // NO = 0 and CTO begins with the marker
bool isOutstanding(const Tables& t);     // CAN false

// The check-number index of the register named `dbf` (as typed, drive letter kept): any
// extension replaced by ".NDX" ("b:checks.dbf" -> "b:checks.NDX", "checks" -> "checks.NDX").
std::string checkIndexName(std::string_view dbf);

// A number in the display form of AMT (10 positions, 2 decimals).
Decimal amount(std::int64_t cents);

}  // namespace zx::reg
