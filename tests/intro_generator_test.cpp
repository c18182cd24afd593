// The intro's asset is the generator's work: running the generator gives the committed file byte
// for byte, and the program carries exactly that file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "intro/intro.h"
#include "tests/support/replay_support.h"

namespace {

// A file that is missing or can't be opened gives an empty vector instead of an error, so callers
// must rule out emptiness themselves.
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::filesystem::path kCommitted =
    std::filesystem::path(KWO_SOURCE_DIR) / "intro/assets/splash.bin";

TEST(IntroGenerator, ReproducesTheCommittedAsset) {
  const std::filesystem::path generator =
      std::filesystem::path(KWO_BINARY_DIR) / "tools/make_splash";
  ASSERT_TRUE(std::filesystem::exists(generator)) << generator;
  const std::filesystem::path out = FreshTestDir("intro-generator") / "splash.bin";
  // The single quotes keep each path one shell argument even when a directory name holds a space.
  const std::string command = "'" + generator.string() + "' '" + out.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::vector<std::uint8_t> committed = ReadBytes(kCommitted);
  // Without this check, two files that both failed to read would compare as equal.
  ASSERT_FALSE(committed.empty());
  EXPECT_TRUE(ReadBytes(out) == committed) << "run the splash_asset target and commit the result";
}

TEST(IntroGenerator, ProgramCarriesTheCommittedAsset) {
  const std::vector<std::uint8_t> committed = ReadBytes(kCommitted);
  // The built-in bytes are copied into a vector so that one comparison covers both length and
  // content.
  const auto built = SplashData();
  EXPECT_TRUE(std::vector<std::uint8_t>(built.begin(), built.end()) == committed);
}

}  // namespace
