// A GET field's picture and keys. A picture is an optional function ("@!": every letter upper
// case) and a template: 9 digit, # digit, blank, sign or point, A letter, N letter or digit,
// L logical, Y Y or N, ! any character upper-cased, X any character; any other character is
// a literal, shown and skipped. A number field only ever holds a number its variable can hold,
// so what it shows is always what the variable will get.
#include "runtime/console/get_field.h"

#include <algorithm>
#include <utility>

#include "runtime/core/ascii.h"
#include "runtime/core/value.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZX_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZX_ASAN 1
#endif
#endif
#ifdef ZX_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace zx {

bool GetField::canTellLive() {
#ifdef ZX_ASAN
  return true;
#else
  return false;
#endif
}

// A variable whose scope ended or whose memory was freed is poisoned for AddressSanitizer.
bool GetField::variableLive() const {
#ifdef ZX_ASAN
  return std::visit([](auto* v) { return __asan_region_is_poisoned(v, sizeof(*v)) == nullptr; },
                    var_);
#else
  return true;
#endif
}

namespace {

bool isDigit(int c) {
  return c >= '0' && c <= '9';
}
bool isLetter(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
char upperOf(int c) {
  return upperLetter(static_cast<char>(c));
}
bool isPictureChar(char p) {
  return std::string_view("9#ALNXY!").find(p) != std::string_view::npos;
}
bool allDigits(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char ch) { return isDigit(ch); });
}
// `s` without its blanks at the end, and at the start too when `left`.
std::string trimmed(const std::string& s, bool left) {
  std::size_t first = left ? s.find_first_not_of(' ') : 0;
  std::size_t last = s.find_last_not_of(' ');
  return first == std::string::npos || last == std::string::npos
             ? std::string()
             : s.substr(first, last - first + 1);
}

}  // namespace

GetField::GetField(int row, int col, std::string& var, std::string_view picture)
    : row_(row), col_(col), var_(&var), textLength_(var.size()) {
  setPicture(picture, 'X', static_cast<int>(var.size()));
  render();
  shown_ = buf_;
}

GetField::GetField(int row, int col, Decimal& var, std::string_view picture)
    : row_(row), col_(col), var_(&var) {
  setPicture(picture, '#', var.width());
  render();
  shown_ = buf_;
}

GetField::GetField(int row, int col, bool& var) : row_(row), col_(col), var_(&var) {
  setPicture("L", 'L', 1);
  render();
  shown_ = buf_;
}

// ---- the template -----------------------------------------------------------------------

void GetField::setPicture(std::string_view picture, char defaultChar, int defaultWidth) {
  if (!picture.empty() && picture[0] == '@') {
    std::size_t end = picture.find(' ');
    std::string_view functions = picture.substr(1, end == std::string_view::npos ? end : end - 1);
    upperAll_ = functions.find('!') != std::string_view::npos;
    picture = end == std::string_view::npos ? std::string_view{} : picture.substr(end + 1);
  }
  mask_ =
      picture.empty() ? std::string(std::max(defaultWidth, 0), defaultChar) : std::string(picture);
  editable_.assign(mask_.size(), false);
  for (int i = 0; i < width(); ++i) {
    // In a numeric picture the point is positional: shown, skipped, and read as the point.
    if (numeric() && mask_[i] == '.' && !picture.empty()) {
      if (point_ < 0) point_ = i;
      continue;
    }
    editable_[i] = isPictureChar(mask_[i]);
  }
}

bool GetField::hasEditable() const {
  return std::find(editable_.begin(), editable_.end(), true) != editable_.end();
}

int GetField::nextEditable(int from) const {
  for (int i = from; i < width(); ++i)
    if (editable_[i]) return i;
  return -1;
}

int GetField::prevEditable(int from) const {
  for (int i = from; i >= 0; --i)
    if (editable_[i]) return i;
  return -1;
}

// End of the run of editable positions that `pos` belongs to (up to the next literal).
int GetField::segmentEnd(int pos) const {
  int e = pos;
  while (e < width() && editable_[e]) ++e;
  return e;
}

// The character to store for key `c` at `pos`, or 0 when the picture refuses it.
char GetField::accept(int pos, int c) const {
  if (c < 32 || c > 255 || c == 127) return 0;
  if (std::holds_alternative<bool*>(var_)) {
    char u = upperOf(c);
    if (u == 'T' || u == 'Y') return 'T';
    if (u == 'F' || u == 'N') return 'F';
    return 0;
  }
  char out = static_cast<char>(c);
  switch (mask_[pos]) {
    case '9':
      // Numbers may carry a sign in a 9 position, so a negative value can be typed.
      if (!(isDigit(c) || (numeric() && (c == '-' || c == '+')))) return 0;
      break;
    case '#':
      if (!(isDigit(c) || c == ' ' || c == '-' || c == '+' || c == '.')) return 0;
      break;
    case 'A':
      if (!isLetter(c)) return 0;
      break;
    case 'N':
      if (!isLetter(c) && !isDigit(c)) return 0;
      break;
    case 'L': {
      char u = upperOf(c);
      if (u != 'T' && u != 'F' && u != 'Y' && u != 'N') return 0;
      out = u;
      break;
    }
    case 'Y': {
      char u = upperOf(c);
      if (u != 'Y' && u != 'N') return 0;
      out = u;
      break;
    }
    case '!':
      out = upperOf(c);
      break;
    default:
      break;  // X: anything
  }
  return upperAll_ ? upperOf(static_cast<unsigned char>(out)) : out;
}

// ---- the variable and the field ---------------------------------------------------------

void GetField::render() {
  if (bool* const* logical = std::get_if<bool*>(&var_)) {
    buf_.assign(1, **logical ? 'T' : 'F');
  } else if (std::string* const* text = std::get_if<std::string*>(&var_)) {
    buf_ = padRight(**text, mask_.size());
    for (int i = 0; i < width(); ++i)
      if (!editable_[i]) buf_[i] = mask_[i];
  } else {
    renderNumber(*std::get<Decimal*>(var_));
  }
}

void GetField::renderNumber(const Decimal& value) {
  buf_ = mask_;
  int intPositions = 0, decPositions = 0;
  for (int i = 0; i < width(); ++i) {
    if (!editable_[i]) continue;
    (point_ >= 0 && i > point_ ? decPositions : intPositions)++;
  }
  if (intPositions + decPositions == 0) return;
  int decimals = point_ >= 0 ? decPositions : value.decimals();
  int shownWidth =
      point_ >= 0 ? intPositions + (decPositions ? decPositions + 1 : 0) : intPositions;
  std::string shown = value
                          .withFormat({.width = std::min(shownWidth, Decimal::kMaxWidth),
                                       .decimals = std::min(decimals, Decimal::kMaxDecimals)})
                          .display();
  std::string intPart = shown.substr(0, std::min<std::size_t>(intPositions, shown.size()));
  std::string decPart = decPositions && shown.size() > static_cast<std::size_t>(intPositions) + 1
                            ? shown.substr(intPositions + 1)
                            : "";
  int k = static_cast<int>(intPart.size()) - 1;
  for (int i = (point_ >= 0 ? point_ : width()) - 1; i >= 0; --i)
    if (editable_[i]) buf_[i] = k >= 0 ? intPart[k--] : ' ';
  std::size_t d = 0;
  for (int i = point_ + 1; point_ >= 0 && i < width(); ++i)
    if (editable_[i]) buf_[i] = d < decPart.size() ? decPart[d++] : '0';
}

// Whether `b`, the field's positions, holds a number the variable can hold, or the start of
// one: blanks only around it, one leading sign, one point, digits; no more integer positions
// (the sign included) or decimals than the variable has.
bool GetField::holdsNumber(const std::string& b) const {
  std::string whole, fraction;
  bool hasPoint = point_ >= 0;
  for (int i = 0; i < width(); ++i)
    if (editable_[i]) (point_ >= 0 && i > point_ ? fraction : whole) += b[i];
  whole = trimmed(whole, true);
  if (point_ < 0) {
    const std::size_t dot = whole.find('.');
    hasPoint = dot != std::string::npos;
    if (hasPoint) fraction = whole.substr(dot + 1), whole.resize(dot);
  } else {
    fraction = trimmed(fraction, false);
  }
  const bool signed_ = !whole.empty() && (whole[0] == '-' || whole[0] == '+');
  const std::string digits = signed_ ? whole.substr(1) : whole;
  if (!allDigits(digits) || !allDigits(fraction)) return false;
  const Decimal& number = *std::get<Decimal*>(var_);
  const int decimals = number.decimals();
  if (hasPoint && point_ < 0 && decimals == 0) return false;
  const int intRoom = std::max(0, number.width() - (decimals > 0 ? decimals + 1 : 0));
  return static_cast<int>(digits.size()) + (signed_ ? 1 : 0) <= intRoom &&
         static_cast<int>(fraction.size()) <= decimals;
}

// The number typed, or nullopt when it cannot be read as one.
std::optional<Decimal> GetField::typedNumber() const {
  const Decimal& number = *std::get<Decimal*>(var_);
  std::string digits;
  for (int i = 0; i < width(); ++i) {
    if (editable_[i] && buf_[i] != ' ') digits += buf_[i];
    if (i == point_) digits += '.';
  }
  if (digits.empty() || digits == ".")
    return Decimal::fromUnits(0, {.width = number.width(), .decimals = number.decimals()});
  return Decimal::parse(digits);
}

// Stores the field into its variable; false (nothing stored) when the number does not fit.
bool GetField::store() {
  if (buf_ == shown_) return true;
  if (bool* const* logical = std::get_if<bool*>(&var_)) {
    **logical = buf_[0] == 'T';
  } else if (std::string* const* textVar = std::get_if<std::string*>(&var_)) {
    std::string& text = **textVar;
    std::string value = buf_;
    if (text.size() > value.size()) value += text.substr(value.size());
    text = padRight(value, std::max(textLength_, buf_.size()));
  } else {
    Decimal& number = *std::get<Decimal*>(var_);
    std::optional<Decimal> typed = typedNumber();
    Decimal value =
        typed ? *typed
              : Decimal::fromUnits(0, {.width = number.width(), .decimals = number.decimals()});
    if (!value.fits({.width = number.width(), .decimals = number.decimals()})) return false;
    number = value.withFormat({.width = number.width(), .decimals = number.decimals()});
  }
  return true;
}

bool GetField::commit() {
  if (!store()) return false;
  render();
  shown_ = buf_;
  return true;
}

// ---- the keys ---------------------------------------------------------------------------

void GetField::home() {
  pos_ = firstEditable();
}

void GetField::left() {
  if (int p = prevEditable(pos_ - 1); p >= 0) pos_ = p;
}

void GetField::right() {
  if (int p = nextEditable(pos_ + 1); p >= 0) pos_ = p;
}

void GetField::end() {
  int p = lastEditable();
  while (p >= 0 && (!editable_[p] || buf_[p] == ' ')) --p;
  int next = p < 0 ? firstEditable() : nextEditable(p + 1);
  pos_ = next >= 0 ? next : lastEditable();
}

// The characters after the one erased move left within their run of editable positions.
GetField::Change GetField::erase(bool before) {
  int at = pos_;
  if (before && (at = prevEditable(pos_ - 1)) < 0) return Change::kNone;
  std::string edited = buf_;
  int end = segmentEnd(at);
  for (int i = at; i + 1 < end; ++i) edited[i] = edited[i + 1];
  edited[end - 1] = ' ';
  // Deleting a point or a digit must not change the number's meaning.
  if (numeric() && !holdsNumber(edited)) return Change::kRefused;
  pos_ = at;
  buf_ = std::move(edited);
  return Change::kMade;
}

GetField::Change GetField::type(int key, bool firstKey, bool insert) {
  const bool number = numeric();
  std::string edited = buf_;
  int at = pos_;
  if (number && firstKey && (isDigit(key) || key == '-' || key == '+' || key == '.')) {
    // A number typed from its first key replaces the proposed value.
    for (int i = 0; i < width(); ++i)
      if (editable_[i]) edited[i] = ' ';
    at = firstEditable();
  }
  if (number && key == '.' && point_ >= 0) {  // on to the decimals
    buf_ = std::move(edited);
    if (int p = nextEditable(point_ + 1); p >= 0) pos_ = p;
    return Change::kMade;
  }
  char c = accept(at, key);
  const int end = segmentEnd(at);
  if (insert) {
    if (number && edited[end - 1] != ' ') c = 0;  // a digit would be pushed out
    for (int i = end - 1; c && i > at; --i) edited[i] = edited[i - 1];
  }
  if (c) edited[at] = c;
  if (c == 0 || (number && !holdsNumber(edited))) return Change::kRefused;
  pos_ = at;
  buf_ = std::move(edited);
  int next = nextEditable(pos_ + 1);
  if (next < 0) return Change::kFilled;
  pos_ = next;
  return Change::kMade;
}

}  // namespace zx
