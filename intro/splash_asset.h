// The intro's asset as the build embeds it from intro/assets/splash.bin.
#pragma once

#include <cstddef>
#include <cstdint>

extern const std::uint8_t kSplashAsset[];
extern const std::size_t kSplashAssetSize;
