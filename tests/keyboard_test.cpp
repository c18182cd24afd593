#include <gtest/gtest.h>

#include <string>

#include "kit/key_translation.h"
#include "platform/host.h"
#include "platform/machine.h"
#include "platform/pc_keys.h"
#include "platform/services.h"
#include "platform/testing.h"
#include "tests/support/recording_host.h"

namespace {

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
  KeyEvent f10;
  f10.scan = physkey::kF10;
  KeyEvent shiftF10 = f10;
  shiftF10.mods.shift = true;
  for (const KeyEvent& e : {f10, shiftF10}) {
    for (const TranslatedKey& t : TranslateKey(state, e)) PushKey(t.keys, t.mappable);
  }
  EXPECT_EQ(PollKey(), std::string(1, static_cast<char>(207)));
  EXPECT_EQ(PollKey(), pollkey::ExtendedKey(93));  // Shift+F10
  SetCurrentHost(nullptr);
}

}  // namespace
