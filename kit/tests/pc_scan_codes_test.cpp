#include "kit/pc_scan_codes.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>

namespace {

// A name or usage given twice would leave one of the keys unreachable.
TEST(PcScanCodes, EveryKeyIsNamedOnceAndHasACode) {
  std::set<std::string_view> codes;
  std::set<int> usages;
  for (const physkey::PhysicalKey& k : physkey::kPhysicalKeys) {
    SCOPED_TRACE(k.code);
    EXPECT_TRUE(codes.insert(k.code).second);
    EXPECT_TRUE(usages.insert(k.usage).second);
    EXPECT_GT(k.scan, 0);
    EXPECT_LT(k.scan, 0x80);  // a make code: the release bit is clear
  }
}

TEST(PcScanCodes, UsagesFindTheirKeysAndUnknownOnesNone) {
  struct Case {
    int usage;
    int scan;
    bool extended;
  };
  // From the USB HID usage tables' keyboard page and the PC's set 1.
  for (const Case& c : {Case{4, 0x1E, false}, Case{40, 0x1C, false}, Case{88, 0x1C, true},
                        Case{82, 0x48, true}, Case{96, 0x48, false}, Case{230, 0x38, true}}) {
    SCOPED_TRACE(c.usage);
    const physkey::PhysicalKey* k = physkey::KeyOfUsage(c.usage);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->scan, c.scan);
    EXPECT_EQ(k->extended, c.extended);
  }
  EXPECT_EQ(physkey::KeyOfUsage(0), nullptr);
  EXPECT_EQ(physkey::KeyOfUsage(227), nullptr);  // the left logo key, which the PC lacks
}

}  // namespace
