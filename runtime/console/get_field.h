// One field of a GET: the variable it edits, the template its picture gives, what it shows,
// where the cursor stands in it, and which keys it takes. Knows nothing of the screen; the
// READ on the console shows it and maps the keys to these edits.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "runtime/core/decimal.h"

namespace zx {

class GetField {
 public:
  // The variable the field edits; it must outlive the READ.
  using Variable = std::variant<std::string*, Decimal*, bool*>;

  // What a key did to the field.
  enum class Change {
    kNone,     // nothing, and nothing to say about it
    kRefused,  // the field refused it: the field stays as it was
    kMade,     // the field changed
    kFilled,   // the field changed and the cursor stood on its last position
  };

  // The field at row, col for `var`: a text's width is its length, a number's its width(),
  // or the picture's length ("@!" first upper-cases every letter). It shows the variable.
  GetField(int row, int col, std::string& var, std::string_view picture);
  GetField(int row, int col, Decimal& var, std::string_view picture);
  GetField(int row, int col, bool& var);

  int row() const { return row_; }
  int col() const { return col_; }
  int width() const { return static_cast<int>(mask_.size()); }
  bool numeric() const { return std::holds_alternative<Decimal*>(var_); }
  // Whether the user may type anywhere in it.
  bool hasEditable() const;
  // What the field's positions show.
  const std::string& text() const { return buf_; }
  int cursor() const { return pos_; }

  // Whether the variable's storage is still live. Only a build with AddressSanitizer can
  // tell (canTellLive()); any other says true.
  bool variableLive() const;
  static bool canTellLive();

  // Shows the variable's value again, dropping what was typed.
  void render();
  // Stores the field into its variable and shows the stored value; false (nothing stored)
  // when the number typed does not fit the variable.
  bool commit();

  // Cursor keys: to the first editable position, to the previous or next one (staying put
  // at either end), and after the last character typed.
  void home();
  void left();
  void right();
  void end();
  // Backspace (`before`) or Del.
  Change erase(bool before);
  // A printable key typed at the cursor; `firstKey` when it is the first key in the field,
  // `insert` in insert mode.
  Change type(int key, bool firstKey, bool insert);

 private:
  void setPicture(std::string_view picture, char defaultChar, int defaultWidth);
  int nextEditable(int from) const;
  int prevEditable(int from) const;
  int firstEditable() const { return nextEditable(0); }
  int lastEditable() const { return prevEditable(width() - 1); }
  int segmentEnd(int pos) const;
  char accept(int pos, int c) const;
  void renderNumber(const Decimal& value);
  bool holdsNumber(const std::string& b) const;
  std::optional<Decimal> typedNumber() const;
  bool store();

  int row_ = 0, col_ = 0;
  Variable var_;
  std::size_t textLength_ = 0;  // what a text variable holds after the READ
  // A template character per position: a picture character where the user may type, the
  // literal itself where the position is shown and skipped.
  std::string mask_;
  std::vector<bool> editable_;
  bool upperAll_ = false;
  int point_ = -1;  // position of the decimal point of a numeric picture
  std::string buf_;
  // What the field showed when its variable was last read or stored: a field the user leaves
  // as it was keeps its variable exactly (an untouched blank date stays blank, not "  /  /  ").
  std::string shown_;
  int pos_ = 0;
};

}  // namespace zx
