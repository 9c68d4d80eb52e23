#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/anim/KyVxaMesh.h"

// The render-type table is read by every mesh draw on the game thread while
// loader threads may set or grow it.
TEST(KyVxaMeshThreadTest, RenderTypesReadWhileTheTableGrows)
{
    KyVxaMesh::ReleaseRenderTypeShaders();
    std::atomic<bool> done{false};
    std::atomic<uint32_t> seen{0};
    // The writer keeps growing the table until the reader has seen the entry
    // at least once (bounded), so a slow-to-start reader still overlaps it.
    std::thread writer([&done, &seen] {
        for (int round = 0; round < 50 || (seen.load() == 0 && round < 200000); ++round)
        {
            KyVxaMesh::ReleaseRenderTypeShaders();
            for (int type = 1; type < 256; type += 3)
                KyVxaMesh::SetRenderTypeShaders(uint8_t(type), 12, 9, 10, 1, 1, 0);
        }
        done = true;
    });
    while (!done)
    {
        const KyVxaMesh::RenderTypeShaders shaders = KyVxaMesh::GetRenderTypeShaders(250);
        if (shaders.m_gradientShader == 9)
            seen.fetch_add(1);
    }
    writer.join();
    EXPECT_GT(seen.load(), 0u);
    EXPECT_EQ(KyVxaMesh::GetRenderTypeShaders(250).m_solidShader, 12);
    KyVxaMesh::ReleaseRenderTypeShaders();
}
