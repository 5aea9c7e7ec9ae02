/*
 * Plays a scripted user: keys are queued up front, and readKey takes them in order while keeping a
 * copy of the screen at each wait. Type-ahead keys share that queue, so pollKey sees one only when
 * it is at the front.
 */
#include "runtime/terminal.h"

namespace zx {

void ScriptedTerminal::type(std::string_view text) {
  for (char ch : text) press(static_cast<unsigned char>(ch));
}

void ScriptedTerminal::press(int k) {
  keys_.push_back({k, false});
}

void ScriptedTerminal::typeAhead(int k) {
  keys_.push_back({k, true});
}

void ScriptedTerminal::show(const Screen& screen) {
  current_ = screen;
}

int ScriptedTerminal::readKey() {
  // Recorded before the empty check, so the wait that runs out of keys is kept as well.
  waits_.push_back(current_);
  if (onWait) onWait(current_);
  if (keys_.empty()) throw ScriptExhausted();
  int k = keys_.front().key;
  keys_.pop_front();
  return k;
}

void ScriptedTerminal::discardTypeAhead() {
  while (!keys_.empty() && keys_.front().ahead) keys_.pop_front();
}

std::optional<int> ScriptedTerminal::pollKey() {
  if (onPoll) onPoll();
  if (keys_.empty() || !keys_.front().ahead) return std::nullopt;
  int k = keys_.front().key;
  keys_.pop_front();
  return k;
}

}  // namespace zx
