// The keyboard buffer: keys queued by the front-end in the order typed, read one string a poll,
// with F1 to F10 replaceable by mapped strings; and the console's warning tone.
#include <utility>

#include "platform/private/state.h"

namespace {

// One poll of the form's key loop, with its trail step.
constexpr ProgramTime kPollTime = std::chrono::milliseconds(2);

}  // namespace

void ResetKeyboard() {
  Machine& m = MachineState();
  for (QueuedKey& k : m.keyRing) k = {};
  m.keyHead = 0;
  m.keyCount = 0;
  m.pendingKeys.clear();
  for (std::string& s : m.functionKeys) s.clear();
}

bool PushKey(std::string_view keys, bool mappable) {
  Machine& m = MachineState();
  // The character 253 never reaches the program; nor does a key into a full queue.
  if (keys.empty() || (keys.size() == 1 && static_cast<std::uint8_t>(keys[0]) == 253)) return false;
  if (m.keyCount == kKeyQueueCapacity) return false;
  const int tail = (m.keyHead + m.keyCount) % kKeyQueueCapacity;
  m.keyRing[tail].keys.assign(keys);
  m.keyRing[tail].mappable = mappable;
  ++m.keyCount;
  return true;
}

bool KeyWaiting() {
  const Machine& m = MachineState();
  return m.keyCount > 0 || !m.pendingKeys.empty();
}

std::string PollKey() {
  HonourQuitRequest();
  Machine& m = MachineState();
  // A poll loop that has done nothing since its last empty poll only waits for a key.
  const bool keyWait = !KeyWaiting() && m.activityAtEmptyPoll == m.activity;
  if (keyWait) {
    WaitOnHost({.from = m.time, .until = m.time, .untilKey = true, .poll = true});
  } else {
    WaitOnHost({.from = m.time, .until = m.time + kPollTime, .poll = true});
  }

  std::string key;
  if (!m.pendingKeys.empty()) {
    key = m.pendingKeys.substr(0, 1);
    m.pendingKeys.erase(0, 1);
  } else if (m.keyCount > 0) {
    QueuedKey& q = m.keyRing[m.keyHead];
    m.keyHead = (m.keyHead + 1) % kKeyQueueCapacity;
    --m.keyCount;
    const int scan = q.keys.size() == 2 ? static_cast<std::uint8_t>(q.keys[1]) : 0;
    if (q.mappable && q.keys[0] == '\0' && pollkey::IsFunctionKeyScan(scan) &&
        !m.functionKeys[scan - pollkey::kF1Scan].empty()) {
      const std::string& mapped = m.functionKeys[scan - pollkey::kF1Scan];
      key = mapped.substr(0, 1);
      m.pendingKeys = mapped.substr(1);
    } else {
      key = std::move(q.keys);
    }
  }
  if (key.empty()) {
    m.activityAtEmptyPoll = m.activity;
  } else {
    CurrentObserver().OnKeyDelivered(key);
  }
  return key;
}

void MapFunctionKey(int n, std::string_view text) {
  EnterService();
  if (n < 1 || n > 10) return;
  MachineState().functionKeys[n - 1] = std::string(text.substr(0, 15));
}

void Beep() {
  EnterService();
  CurrentObserver().OnBeep();
  CurrentHost().Beep();
}
