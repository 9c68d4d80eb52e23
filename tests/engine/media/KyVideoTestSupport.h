#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/resource/KyResourceManager.h"
#include "engine/resource/KyResourceTestSupport.h"
#include "tools/KyVideoWriter.h"

// Writes a test-pattern video into a data folder of a test.
inline void WriteTestVideo(const KyTempFolder& folder, const std::string& relative,
                           const KyVideoWriter::Options& options = KyVideoWriter::Options())
{
    folder.Write(relative, std::string());  // makes the folders
    std::string error;
    ASSERT_TRUE(KyVideoWriter::Write(folder.Path(relative), options, error)) << error;
}

// 0xAARRGGBB of the grey marker of a frame.
inline uint32_t GreyPixel(int32_t frame)
{
    const uint32_t g = KyVideoWriter::FrameGrey(frame);
    return 0xFF000000u | g << 16 | g << 8 | g;
}
