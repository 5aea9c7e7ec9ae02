/*
 * Plays a queue of scripted keys in place of a keyboard. Each key carries how it arrives, which
 * decides whether a poll may see it or a discard drops it, while readKey takes whatever is in
 * front.
 */
#include "runtime/console/terminal.h"

namespace zx {

void ScriptedTerminal::type(std::string_view text) {
  for (char ch : text) press(static_cast<unsigned char>(ch));
}

void ScriptedTerminal::press(int k) {
  keys_.push_back({k, Arrival::kWhenWaited});
}

void ScriptedTerminal::typeAhead(int k) {
  keys_.push_back({k, Arrival::kAhead});
}

void ScriptedTerminal::burst(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    keys_.push_back({static_cast<unsigned char>(text[i]),
                     i == 0 ? Arrival::kWhenWaited : Arrival::kWithPrevious});
}

void ScriptedTerminal::show(const Screen& screen) {
  current_ = screen;
}

int ScriptedTerminal::readKey() {
  // Recorded before the key is looked for, so the screen is kept even when the script has run out;
  // onWait may still add the missing key.
  waits_.push_back(current_);
  if (onWait) onWait(current_);
  if (keys_.empty()) throw ScriptExhausted();
  int k = keys_.front().key;
  keys_.pop_front();
  return k;
}

void ScriptedTerminal::discardTypeAhead() {
  // A key that arrives with the one before is waiting now: the one before was read.
  while (!keys_.empty() && keys_.front().arrival != Arrival::kWhenWaited) keys_.pop_front();
}

std::optional<int> ScriptedTerminal::pollKey() {
  if (onPoll) onPoll();
  // Only the front key counts: one typed ahead stays hidden behind a key that is still to be
  // waited for.
  if (keys_.empty() || keys_.front().arrival != Arrival::kAhead) return std::nullopt;
  int k = keys_.front().key;
  keys_.pop_front();
  return k;
}

}  // namespace zx
