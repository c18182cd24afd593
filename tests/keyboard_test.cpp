#include <gtest/gtest.h>

#include <string>

#include "kit/key_translation.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/services.h"
#include "platform/testing.h"
#include "tests/support/recording_host.h"

namespace {

KeyModifiers Shift() {
  return {.shift = true};
}
KeyEvent Down(int scan, KeyModifiers m = {}) {
  KeyEvent e;
  e.kind = KeyEvent::Kind::kDown;
  e.scan = scan;
  e.mods = m;
  return e;
}
std::string Ext(int scan) {
  return std::string(1, '\0') + static_cast<char>(scan);
}
std::string Ch(int code) {
  return std::string(1, static_cast<char>(code));
}

using physkey::kF10;

// A front-end that polls nothing in, so that the queue can be watched.
class QuietHost : public TestHost {
 public:
  void BeforePoll() override {}
};

TEST(KeyQueue, KeepsTypedAheadKeysInOrderAndDropsTheNewestWhenFull) {
  QuietHost host;
  SetCurrentHost(&host);
  ResetMachine();
  for (int i = 0; i < kKeyQueueCapacity; ++i) {
    ASSERT_TRUE(PushKey(std::string(1, static_cast<char>('a' + i % 26)))) << i;
  }
  EXPECT_FALSE(PushKey("Z"));  // the newest key is lost, the queue is unchanged
  for (int i = 0; i < kKeyQueueCapacity; ++i) {
    ASSERT_EQ(PollKey(), std::string(1, static_cast<char>('a' + i % 26))) << i;
  }
  EXPECT_EQ(PollKey(), "");
  // A mapped F10 from a real press delivers the mapping; Shift+F10 does not.
  MapFunctionKey(10, std::string(1, static_cast<char>(207)));
  KeyboardState state;
  for (const KeyEvent& e : {Down(kF10), Down(kF10, Shift())}) {
    for (const TranslatedKey& t : TranslateKey(state, e)) PushKey(t.keys, t.mappable);
  }
  EXPECT_EQ(PollKey(), Ch(207));
  EXPECT_EQ(PollKey(), Ext(93));
  SetCurrentHost(nullptr);
}

}  // namespace
