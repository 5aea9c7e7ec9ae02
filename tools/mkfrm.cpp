// mkfrm DESCRIPTION.txt OUT.FRM: makes a report form file from a readable description.
//
// The description holds "key = value" lines; "#" starts a comment line; blank lines are
// ignored; keys ignore letter case. A value in double quotes is taken exactly (keeps leading
// and trailing blanks), otherwise blanks around it are dropped.
//   title, group, group heading, subgroup, subgroup heading   texts (";" starts a new line)
//   page width, lines per page, left margin, right margin      numbers
//   double space, summary only, group eject, eject before, eject after, plain    Y or N
//   column = width | decimals | total Y/N | contents | heading  one line per column, in order
// Every column's contents is checked as an expression, so a typing error shows here rather
// than when the report runs.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/core/ascii.h"
#include "runtime/core/errors.h"
#include "runtime/core/expr.h"
#include "runtime/files/frm.h"

namespace {

struct DescriptionError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  std::size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

std::string unquote(const std::string& raw) {
  std::string v = trim(raw);
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') return v.substr(1, v.size() - 2);
  return v;
}

int number(const std::string& v) {
  std::size_t used = 0;
  int n = 0;
  try {
    n = std::stoi(v, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used == 0 || used != v.size() || n < 0 || n > 65535)
    throw DescriptionError("not a number from 0 to 65535: " + v);
  return n;
}

bool yesNo(const std::string& v) {
  std::string l = zx::lower(v);
  if (l == "y" || l == "yes") return true;
  if (l == "n" || l == "no") return false;
  throw DescriptionError("not Y or N: " + v);
}

std::vector<std::string> splitBars(const std::string& v, std::size_t parts) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (out.size() + 1 < parts) {
    std::size_t bar = v.find('|', start);
    if (bar == std::string::npos) break;
    out.push_back(v.substr(start, bar - start));
    start = bar + 1;
  }
  out.push_back(v.substr(start));
  if (out.size() != parts)
    throw DescriptionError("a column needs width | decimals | total | contents | heading");
  return out;
}

zx::FrmColumn column(const std::string& v) {
  std::vector<std::string> p = splitBars(v, 5);
  zx::FrmColumn c;
  c.width = number(trim(p[0]));
  c.decimals = number(trim(p[1]));
  c.total = yesNo(trim(p[2]));
  c.contents = unquote(p[3]);
  c.heading = unquote(p[4]);
  if (c.width < 1) throw DescriptionError("a column needs a width of at least 1");
  if (c.contents.empty()) throw DescriptionError("a column needs contents");
  try {
    (void)zx::Expression::compile(c.contents);
  } catch (const zx::RuntimeError&) {
    // A contents with ";" holds one expression per line; the report checks each part.
    if (c.contents.find(';') == std::string::npos)
      throw DescriptionError("contents is not an expression: " + c.contents);
  }
  return c;
}

void apply(zx::FrmForm& f, const std::string& key, const std::string& raw) {
  std::string v = unquote(raw);
  if (key == "title")
    f.title = v;
  else if (key == "group")
    f.group = v;
  else if (key == "group heading")
    f.groupHeading = v;
  else if (key == "subgroup")
    f.subgroup = v;
  else if (key == "subgroup heading")
    f.subgroupHeading = v;
  else if (key == "page width")
    f.pageWidth = number(v);
  else if (key == "lines per page")
    f.linesPerPage = number(v);
  else if (key == "left margin")
    f.leftMargin = number(v);
  else if (key == "right margin")
    f.rightMargin = number(v);
  else if (key == "double space")
    f.doubleSpace = yesNo(v);
  else if (key == "summary only")
    f.summaryOnly = yesNo(v);
  else if (key == "group eject")
    f.groupEject = yesNo(v);
  else if (key == "eject before")
    f.ejectBefore = yesNo(v);
  else if (key == "eject after")
    f.ejectAfter = yesNo(v);
  else if (key == "plain")
    f.plain = yesNo(v);
  else if (key == "column")
    f.columns.push_back(column(raw));
  else
    throw DescriptionError("unknown key: " + key);
}

zx::FrmForm readDescription(std::istream& in, const std::string& name) {
  zx::FrmForm f;
  std::string text;
  int lineNo = 0;
  while (std::getline(in, text)) {
    ++lineNo;
    std::string t = trim(text);
    if (t.empty() || t[0] == '#') continue;
    try {
      std::size_t eq = t.find('=');
      if (eq == std::string::npos) throw DescriptionError("expected key = value");
      apply(f, zx::lower(trim(t.substr(0, eq))), t.substr(eq + 1));
    } catch (const DescriptionError& e) {
      throw DescriptionError(name + ":" + std::to_string(lineNo) + ": " + e.what());
    }
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: mkfrm DESCRIPTION.txt OUT.FRM\n";
    return 2;
  }
  try {
    std::ifstream in(argv[1]);
    if (!in) throw DescriptionError(std::string("cannot read ") + argv[1]);
    std::string bytes = zx::writeFrm(readDescription(in, argv[1]));
    // Written beside the target and renamed over it, so a failed build leaves no half file.
    std::string tmp = std::string(argv[2]) + ".tmp";
    {
      std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      out.close();
      if (!out) throw DescriptionError(std::string("cannot write ") + tmp);
    }
    if (std::rename(tmp.c_str(), argv[2]) != 0)
      throw DescriptionError(std::string("cannot write ") + argv[2]);
  } catch (const zx::RuntimeError& e) {  // the form does not fit the format
    std::cerr << "mkfrm: " << e.name() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "mkfrm: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
