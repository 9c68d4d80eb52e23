/*
 * Drives the OpenGL device through whole frames and judges it by the pixels, states and result
 * codes that come back. A typical test calls BeginFrame, changes states and draws, calls EndFrame,
 * and only then reads pixels. Tests that need other buffers replace the device through
 * CreateDevice, after which the drawing program must be created again, or they call Reset. The
 * sample-choice test needs no device at all, and the last tests share one device between threads.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "platform/gfx/PlatformGfxDeviceBase.h"
#include "platform/gfx/PlatformGfxGLDevice.h"
#include "platform/gfx/PlatformGfxGLSystem.h"
#include "platform/gfx/PlatformGfxSystem.h"
#include "platform/gfx/PlatformGfxTestSupport.h"

namespace
{
// Colours are ARGB with alpha in the top byte: red is in bits 16 to 23, green in 8 to 15, blue in
// 0 to 7.
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kRed = 0xFFFF0000u;

class PlatformGfxGLDeviceTest : public PlatformGLDeviceTest
{
protected:
    void BeginFrame(uint32_t clearColour)
    {
        // A failing ASSERT leaves only this helper; the failure is recorded, but the test body
        // goes on.
        ASSERT_EQ(m_device->BeginScene(), kGfxOk);
        m_device->SetViewport(PlatformGfxViewport{0, 0, uint32_t(kWidth), uint32_t(kHeight), 0.0f, 1.0f});
        // Without depth test and culling, neither the depth nor the winding of a quad can decide
        // whether it appears.
        m_device->SetRenderState(kGfxRsZEnable, 0);
        m_device->SetRenderState(kGfxRsCullMode, kGfxCullNone);
        // Later draws count on these values. The stencil test, for one, needs 0 wherever it has
        // not written 1.
        m_device->Clear(kGfxClearTarget | kGfxClearZBuffer | kGfxClearStencil, clearColour, 1.0f, 0);
        m_program.Bind(*m_device, kWidth, kHeight);
    }
    void EndFrame()
    {
        ASSERT_EQ(m_device->EndScene(), kGfxOk);
        ASSERT_EQ(m_device->Present(), kGfxOk);
    }
};
}  // namespace

TEST_F(PlatformGfxGLDeviceTest, AFrameClearsDrawsAPixelExactQuadAndPresents)
{
    BeginFrame(kBlue);
    // Pixel centres lie on whole coordinates: the quad covers columns 16-47
    // and rows 2-9, near the top of the image.
    m_program.DrawRectangle(*m_device, 16.0f, 2.0f, 48.0f, 10.0f, kGreen);
    EndFrame();

    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
    // Right and bottom edges are exclusive, so this rectangle fills the vector exactly.
    ASSERT_EQ(m_device->ReadRenderTargetPixels(0, PlatformGfxRect{0, 0, kWidth, kHeight}, pixels.data()), kGfxOk);
    auto at = [&](int x, int y) { return pixels[size_t(y) * kWidth + size_t(x)]; };
    // The checks sit on both sides of each edge: columns 16 and 47 are in, 15 and 48 out. A shift
    // by one pixel would break at least one of them.
    EXPECT_EQ(at(16, 2), kGreen);
    EXPECT_EQ(at(47, 9), kGreen);
    EXPECT_EQ(at(15, 5), kBlue);
    EXPECT_EQ(at(48, 5), kBlue);
    EXPECT_EQ(at(20, 1), kBlue);
    EXPECT_EQ(at(20, 10), kBlue);
    // Top row first: the bottom of the image was never drawn.
    EXPECT_EQ(at(20, kHeight - 5), kBlue);
    // Searching backwards from position 0 can match only there, so this tests for a prefix.
    EXPECT_EQ(m_device->GetDescription().rfind("OpenGL", 0), 0u) << m_device->GetDescription();
}

TEST_F(PlatformGfxGLDeviceTest, ClearsCoverTheViewportAndScissorWhateverTheWriteMasks)
{
    BeginFrame(kBlue);
    // A mask of 0 stops draws from writing colour, yet both clears below must still take effect.
    m_device->SetRenderState(kGfxRsColorWriteEnable, 0);
    // Covers columns 8 to 47 and rows 4 to 33, the area that turns green.
    m_device->SetViewport(PlatformGfxViewport{8, 4, 40, 30, 0.0f, 1.0f});
    m_device->Clear(kGfxClearTarget, kGreen, 1.0f, 0);
    m_device->SetRenderState(kGfxRsScissorTestEnable, 1);
    // Clipped to the viewport, this leaves columns 8 to 19 and rows 4 to 19 for the red clear. The
    // scissor reaches further left and up, so pixel (7, 10) staying blue shows that both limits
    // apply together.
    m_device->SetScissorRect(PlatformGfxRect{0, 0, 20, 20});
    m_device->Clear(kGfxClearTarget, kRed, 1.0f, 0);
    EndFrame();

    EXPECT_EQ(ReadPixel(*m_device, 7, 10), kBlue);
    EXPECT_EQ(ReadPixel(*m_device, 8, 4), kRed);
    EXPECT_EQ(ReadPixel(*m_device, 19, 19), kRed);
    EXPECT_EQ(ReadPixel(*m_device, 20, 19), kGreen);
    EXPECT_EQ(ReadPixel(*m_device, 47, 33), kGreen);
    EXPECT_EQ(ReadPixel(*m_device, 48, 33), kBlue);
    EXPECT_EQ(ReadPixel(*m_device, 47, 34), kBlue);
}

TEST_F(PlatformGfxGLDeviceTest, AlphaTestBlendingAndColourWritesReachTheDraws)
{
    BeginFrame(kBlue);
    // Alpha test "greater than 0x80": a quarter-opaque quad is rejected, a
    // three-quarter one drawn.
    m_device->SetRenderState(kGfxRsAlphaTestEnable, 1);
    m_device->SetRenderState(kGfxRsAlphaFunc, kGfxCmpGreater);
    m_device->SetRenderState(kGfxRsAlphaRef, 0x80);
    m_program.DrawRectangle(*m_device, 0, 0, 16, 16, 0x40FF0000u);
    m_program.DrawRectangle(*m_device, 16, 0, 32, 16, 0xC0FF0000u);
    // The test must be off for the next quad: its alpha of 0x80 equals the reference, so "greater"
    // would reject it.
    m_device->SetRenderState(kGfxRsAlphaTestEnable, 0);
    // Source-alpha blending of half-opaque red over blue.
    m_device->SetRenderState(kGfxRsAlphaBlendEnable, 1);
    m_device->SetRenderState(kGfxRsSrcBlend, kGfxBlendSrcAlpha);
    m_device->SetRenderState(kGfxRsDestBlend, kGfxBlendInvSrcAlpha);
    m_program.DrawRectangle(*m_device, 32, 0, 48, 16, 0x80FF0000u);
    m_device->SetRenderState(kGfxRsAlphaBlendEnable, 0);
    // Green only: the red channel of the quad is not written.
    m_device->SetRenderState(kGfxRsColorWriteEnable, 2);
    // The quad is yellow over blue. Its red is held back and the blue beneath stays, so green
    // joins blue to give 0x00FFFF.
    m_program.DrawRectangle(*m_device, 48, 0, 64, 16, 0xFFFFFF00u);
    EndFrame();

    EXPECT_EQ(ReadPixel(*m_device, 8, 8), kBlue);
    // The alpha byte is masked off because only the colour matters here.
    EXPECT_EQ(ReadPixel(*m_device, 24, 8) & 0x00FFFFFFu, 0xFF0000u);
    const uint32_t blended = ReadPixel(*m_device, 40, 8);
    // Alpha 0x80 is 128 / 255, about 0.502: red becomes 255 * 0.502 = 128 and blue 255 * 0.498 =
    // 127. The tolerance of 2 allows for rounding in the driver.
    EXPECT_NEAR(int((blended >> 16) & 0xFF), 128, 2);
    EXPECT_EQ((blended >> 8) & 0xFF, 0u);
    EXPECT_NEAR(int(blended & 0xFF), 127, 2);
    EXPECT_EQ(ReadPixel(*m_device, 56, 8) & 0x00FFFFFFu, 0x00FFFFu);
}

TEST_F(PlatformGfxGLDeviceTest, StencilStatesMaskLaterDraws)
{
    BeginFrame(kBlue);
    // Write 1 into the stencil where the left half is drawn (colour off)...
    m_device->SetRenderState(kGfxRsStencilEnable, 1);
    m_device->SetRenderState(kGfxRsStencilFunc, kGfxCmpAlways);
    m_device->SetRenderState(kGfxRsStencilPass, kGfxStencilReplace);
    // The reference serves twice: first as the value that replace writes, then as the value that
    // equal compares with.
    m_device->SetRenderState(kGfxRsStencilRef, 1);
    // With colour off, the red quad leaves its mark in the stencil only; red in the result would
    // mean the mask failed.
    m_device->SetRenderState(kGfxRsColorWriteEnable, 0);
    m_program.DrawRectangle(*m_device, 0, 0, 32, 48, kRed);
    // ...then draw everywhere where it is 1.
    m_device->SetRenderState(kGfxRsColorWriteEnable, 15);
    m_device->SetRenderState(kGfxRsStencilFunc, kGfxCmpEqual);
    // Keep leaves the mask unchanged while the second quad is tested against it.
    m_device->SetRenderState(kGfxRsStencilPass, kGfxStencilKeep);
    m_program.DrawRectangle(*m_device, 0, 0, 64, 48, kGreen);
    EndFrame();

    EXPECT_EQ(ReadPixel(*m_device, 10, 10), kGreen);
    // The second quad covers this pixel too, but the stencil still holds 0 from the clear, and 0
    // is not 1.
    EXPECT_EQ(ReadPixel(*m_device, 50, 10), kBlue);
}

TEST_F(PlatformGfxGLDeviceTest, MultisampledBackBufferIsResolvedForPresentAndReadBack)
{
    uint32_t quality = 0;
    // Support depends on the driver, so its absence skips the test instead of failing it.
    if (m_system.CheckDeviceMultiSampleType(kGfxFormatX8R8G8B8, true, 4, &quality) != kGfxOk)
        GTEST_SKIP() << "no 4-sample multisampling";
    EXPECT_EQ(quality, 1u);
    EXPECT_NE(m_system.CheckDeviceMultiSampleType(kGfxFormatX8R8G8B8, true, 64, nullptr), kGfxOk);
    PlatformGfxPresentParams params;
    params.m_multisampleType = 4;
    // The system offered four samples: a device that cannot have them is a fault.
    ASSERT_EQ(CreateDevice(params), kGfxOk) << m_system.GetLastError();
    // The program was made on the device just replaced, so the new one needs its own.
    ASSERT_TRUE(m_program.Create(*m_device)) << m_device->GetLastErrorText();
    BeginFrame(kBlue);
    m_program.DrawRectangle(*m_device, 0, 0, 32, 48, kGreen);
    EndFrame();
    // Both pixels lie well away from the edge at column 32, where resolving could mix the colours.
    EXPECT_EQ(ReadPixel(*m_device, 10, 10), kGreen);
    EXPECT_EQ(ReadPixel(*m_device, 50, 10), kBlue);
}

// A sample count the driver does not make as asked goes to the next count
// down that it does, or to none: never up to more samples than were asked.
TEST(PlatformGfxSampleChoiceTest, TakesTheMostSamplesTheDriverMakesUpToTheRequest)
{
    // Each supported count is one bit of a mask, so sets of counts combine with a bitwise or.
    const uint32_t onlyFour = PlatformGfxSampleCountBit(4);
    const uint32_t twoFourEight =
        PlatformGfxSampleCountBit(2) | PlatformGfxSampleCountBit(4) | PlatformGfxSampleCountBit(8);
    struct Case
    {
        uint32_t requested;
        uint32_t counts;
        uint32_t chosen;
    };
    // A request for 6 falls to 4 and one for 16 to 8. A request for 2 where only 4 exists gives 0,
    // as 4 would be more than asked. A request for 1 also gives 0, since one sample is no
    // multisampling.
    const Case cases[] = {
        {0, twoFourEight, 0}, {1, twoFourEight, 0}, {2, twoFourEight, 2},  {4, twoFourEight, 4},
        {6, twoFourEight, 4}, {16, twoFourEight, 8}, {2, onlyFour, 0},      {4, onlyFour, 4},
        {8, onlyFour, 4},     {4, 0, 0},             {64, onlyFour, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlatformGfxChooseSamples(c.requested, c.counts), c.chosen)
            << c.requested << " samples asked of counts " << c.counts;
    // The system's answer offers only the counts the driver makes.
    EXPECT_EQ(PlatformGfxCheckMultisample(kGfxFormatX8R8G8B8, 4, 8, nullptr, onlyFour), kGfxOk);
    // Unlike the choice above, this check does not round: 2 is refused because its own bit is
    // missing, while 0 needs no bit.
    EXPECT_NE(PlatformGfxCheckMultisample(kGfxFormatX8R8G8B8, 2, 8, nullptr, onlyFour), kGfxOk);
    EXPECT_EQ(PlatformGfxCheckMultisample(kGfxFormatX8R8G8B8, 0, 8, nullptr, onlyFour), kGfxOk);
}

// Every count the system offers gives a back buffer of exactly that many
// samples, and a count it does not offer gives fewer, not more.
TEST_F(PlatformGfxGLDeviceTest, TheBackBufferHasTheSamplesTheSystemOffersAndNeverMore)
{
    // The range includes counts that are not powers of two, so the fallback is tried as well as
    // the exact match.
    for (uint32_t samples = 2; samples <= 16; ++samples)
    {
        SCOPED_TRACE(samples);
        const bool offered = m_system.CheckDeviceMultiSampleType(kGfxFormatX8R8G8B8, true, samples, nullptr) == kGfxOk;
        PlatformGfxPresentParams params;
        params.m_multisampleType = samples;
        // Creation has to succeed even for a count that is not offered, because the device then
        // settles for fewer samples.
        ASSERT_EQ(CreateDevice(params), kGfxOk) << m_system.GetLastError();
        // The sample count is asked of the OpenGL class, not of the general device interface.
        const auto* device = dynamic_cast<const PlatformGfxGLDevice*>(m_device.get());
        ASSERT_NE(device, nullptr);
        if (offered)
            EXPECT_EQ(device->GetBackBufferSamples(), samples);
        else
            EXPECT_LT(device->GetBackBufferSamples(), samples);
    }
}

TEST_F(PlatformGfxGLDeviceTest, CapabilitiesDescribeTheBuffersTheDriverGave)
{
    PlatformGfxCaps caps;
    ASSERT_EQ(m_device->GetDeviceCaps(caps), kGfxOk);
    // Drivers may give deeper buffers than asked, so colour and depth are lower bounds.
    EXPECT_GE(caps.m_backBufferChannelBits, 8u);
    EXPECT_GE(caps.m_depthBits, 24u);
    EXPECT_EQ(caps.m_stencilBits, 8u);
    EXPECT_GE(caps.m_maxTextureWidth, 1024u);  // the least OpenGL 3.3 allows
    EXPECT_EQ(caps.m_maxTextureHeight, caps.m_maxTextureWidth);
    EXPECT_TRUE(caps.m_hardwareVertexProcessing);

    // Without a depth-stencil buffer there are no depth or stencil bits.
    PlatformGfxPresentParams params;
    params.m_enableAutoDepthStencil = false;
    ASSERT_EQ(CreateDevice(params), kGfxOk) << m_system.GetLastError();
    // The same structure is filled again, so the zeros below also prove that the earlier depth and
    // stencil values were overwritten.
    ASSERT_EQ(m_device->GetDeviceCaps(caps), kGfxOk);
    EXPECT_GE(caps.m_backBufferChannelBits, 8u);
    EXPECT_EQ(caps.m_depthBits, 0u);
    EXPECT_EQ(caps.m_stencilBits, 0u);
}

TEST_F(PlatformGfxGLDeviceTest, VerticalSyncIsReportedOnlyWhenTheDriverTakesIt)
{
    PlatformGfxPresentParams params;
    params.m_backBufferWidth = kWidth;
    params.m_backBufferHeight = kHeight;
    params.m_presentationInterval = kGfxPresentIntervalOne;
    ASSERT_EQ(m_device->Reset(params), kGfxOk);
    // Shows first that the interval is kept when the driver accepts it; without this, a device
    // that always reported Immediate would pass.
    EXPECT_EQ(m_device->GetPresentParams().m_presentationInterval, kGfxPresentIntervalOne);

    // Going back to Immediate makes the next reset a real change of interval.
    params.m_presentationInterval = kGfxPresentIntervalImmediate;
    ASSERT_EQ(m_device->Reset(params), kGfxOk);
    PlatformWindow::SetWaitingSwapIntervalsRefused(true);
    params.m_presentationInterval = kGfxPresentIntervalOne;
    const PlatformGfxResult refused = m_device->Reset(params);
    // The switch is static, not tied to this device. It is turned back before any ASSERT can leave
    // the test, or later tests would run with waiting intervals refused.
    PlatformWindow::SetWaitingSwapIntervalsRefused(false);
    // Presents do not wait for the display, and the device says so.
    ASSERT_EQ(refused, kGfxOk);
    EXPECT_EQ(m_device->GetPresentParams().m_presentationInterval, kGfxPresentIntervalImmediate);
}

TEST_F(PlatformGfxGLDeviceTest, ResetRebuildsTheBackBufferOnlyWithItsSurfacesReleased)
{
    PlatformGfxId surface = 0;
    // The id obtained here keeps the back buffer in use until it is released, which is what makes
    // the first Reset fail.
    ASSERT_EQ(m_device->GetRenderTarget(0, surface), kGfxOk);
    PlatformGfxPresentParams params;
    params.m_backBufferWidth = 32;
    params.m_backBufferHeight = 16;
    EXPECT_EQ(m_device->Reset(params), kGfxErrInvalidCall);
    m_device->ReleaseResource(surface);
    // Set only to be lost: a successful Reset puts render states back to their defaults.
    m_device->SetRenderState(kGfxRsAlphaBlendEnable, 1);
    ASSERT_EQ(m_device->Reset(params), kGfxOk);
    EXPECT_EQ(m_device->GetRenderState(kGfxRsAlphaBlendEnable), 0u);
    EXPECT_EQ(m_device->GetViewport().m_width, 32u);

    // BeginFrame would set a viewport of the old size. Beginning the scene directly lets the clear
    // use the viewport that Reset left, and (31, 15) is the last pixel of the 32 by 16 buffer.
    ASSERT_EQ(m_device->BeginScene(), kGfxOk);
    m_device->Clear(kGfxClearTarget, kRed, 1.0f, 0);
    EndFrame();
    EXPECT_EQ(ReadPixel(*m_device, 31, 15), kRed);
    uint32_t pixel = 0;
    // Column 40 lies outside the new width of 32, so the read must be refused, not clamped.
    EXPECT_EQ(m_device->ReadRenderTargetPixels(0, PlatformGfxRect{40, 0, 41, 1}, &pixel), kGfxErrInvalidCall);
}

TEST_F(PlatformGfxGLDeviceTest, TimestampQueriesMeasureAFrame)
{
    PlatformGfxId disjoint = 0, frequency = 0, start = 0, end = 0;
    ASSERT_EQ(m_device->CreateQuery(kGfxQueryTimestampDisjoint, disjoint), kGfxOk);
    ASSERT_EQ(m_device->CreateQuery(kGfxQueryTimestampFreq, frequency), kGfxOk);
    ASSERT_EQ(m_device->CreateQuery(kGfxQueryTimestamp, start), kGfxOk);
    ASSERT_EQ(m_device->CreateQuery(kGfxQueryTimestamp, end), kGfxOk);
    uint64_t value = 0;
    EXPECT_EQ(m_device->GetQueryData(start, &value, sizeof(value), 0), kGfxNotReady);  // never issued

    // The disjoint query has to enclose both timestamps, so it begins before the first and ends
    // after the second.
    m_device->IssueQuery(disjoint, kGfxIssueBegin);
    // A timestamp marks a single moment, so it is issued with an end and has no begin.
    m_device->IssueQuery(start, kGfxIssueEnd);
    BeginFrame(kBlue);
    m_program.DrawRectangle(*m_device, 0, 0, 64, 48, kGreen);
    EndFrame();
    m_device->IssueQuery(end, kGfxIssueEnd);
    m_device->IssueQuery(disjoint, kGfxIssueEnd);
    m_device->IssueQuery(frequency, kGfxIssueEnd);

    uint64_t startTicks = 0, endTicks = 0;
    PlatformGfxResult result = kGfxNotReady;
    // The GPU finishes in its own time. Polling gives up after 2000 tries a millisecond apart, so
    // a lost result fails the test instead of hanging it.
    for (int i = 0; i < 2000 && result != kGfxOk; ++i)
    {
        result = m_device->GetQueryData(end, &endTicks, sizeof(endTicks), 0);
        if (result != kGfxOk)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(result, kGfxOk);
    // This query was issued before the other, so its result is expected without more polling.
    ASSERT_EQ(m_device->GetQueryData(start, &startTicks, sizeof(startTicks), 0), kGfxOk);
    EXPECT_GE(endTicks, startTicks);
    // Starts at 1 so that a call that succeeds without writing anything fails the check.
    uint32_t wasDisjoint = 1;
    ASSERT_EQ(m_device->GetQueryData(disjoint, &wasDisjoint, sizeof(wasDisjoint), 0), kGfxOk);
    EXPECT_EQ(wasDisjoint, 0u);
    ASSERT_EQ(m_device->GetQueryData(frequency, &value, sizeof(value), 0), kGfxOk);
    // Ticks are nanoseconds, as OpenGL counts time, hence a thousand million per second.
    EXPECT_EQ(value, 1000000000ull);
    // The frequency takes 8 bytes, and a 4-byte destination must be refused.
    EXPECT_EQ(m_device->GetQueryData(frequency, &wasDisjoint, sizeof(wasDisjoint), 0), kGfxErrInvalidCall);
}

TEST_F(PlatformGfxGLDeviceTest, ShaderErrorsAreReportedAndBadDrawsRefused)
{
    // The undeclared name stands on the second line of the source, which is why the message must
    // contain ":2(".
    const char* broken = "#version 330 core\nvoid main() { undefinedThing = 1; }\n";
    PlatformGfxId shader = 0;
    EXPECT_EQ(m_device->CreatePixelShader(reinterpret_cast<const uint8_t*>(broken), uint32_t(std::strlen(broken)),
                                          shader),
              kGfxErrInvalidCall);
    EXPECT_EQ(shader, 0u);
    EXPECT_NE(m_device->GetLastErrorText().find("GLSL compilation failed"), std::string::npos);
    // Compiler messages name the file's own lines.
    EXPECT_NE(m_device->GetLastErrorText().find(":2("), std::string::npos) << m_device->GetLastErrorText();

    // The first field is the stream, here 1, which makes the device refuse the declaration.
    const PlatformGfxVertexElement fromStreamOne[] = {{1, 0, kGfxDeclFloat3, 0, kGfxUsagePosition, 0}};
    PlatformGfxId declaration = 0;
    EXPECT_EQ(m_device->CreateVertexDeclaration(fromStreamOne, 1, declaration), kGfxErrInvalidCall);

    ASSERT_EQ(m_device->BeginScene(), kGfxOk);
    // The scene is open and the vertices are valid memory, so the missing declaration is left as
    // the reason for refusing the draw.
    m_device->SetVertexDeclaration(0);
    const PlatformTestVertex vertices[3] = {};
    EXPECT_EQ(m_device->DrawPrimitiveUP(kGfxPrimTriangleList, 1, vertices, sizeof(PlatformTestVertex)),
              kGfxErrInvalidCall);
    EndFrame();
}

TEST_F(PlatformGfxGLDeviceTest, TheGameThreadDrawsWhileTheWindowThreadResetsBetweenFrames)
{
    // Frames on another thread, a reset here in between: the context follows.
    for (int round = 0; round < 2; ++round)
    {
        std::thread game([&] {
            BeginFrame(round == 0 ? kGreen : kRed);
            EndFrame();
        });
        // Joining first means the two threads never use the device at the same time.
        game.join();
        EXPECT_EQ(ReadPixel(*m_device, 5, 5), round == 0 ? kGreen : kRed);
        PlatformGfxPresentParams params;
        params.m_backBufferWidth = kWidth;
        params.m_backBufferHeight = kHeight;
        ASSERT_EQ(m_device->Reset(params), kGfxOk);
    }
}

// A worker's calls during the drawing thread's scene wait for its Present
// (the context stays with the frame); its releases do not wait and are done
// when the frame lets go of the device.
TEST_F(PlatformGfxGLDeviceTest, AnotherThreadsCallsWaitForTheSceneAndItsReleasesAreDeferred)
{
    // The deferred-release and waiting-thread counts belong to the base class, not to the public
    // interface.
    auto* device = static_cast<PlatformGfxDeviceBase*>(m_device.get());
    PlatformGfxId doomed = 0;
    ASSERT_EQ(m_device->CreateTexture(4, 4, 1, 0, kGfxFormatA8R8G8B8, kGfxPoolManaged, doomed), kGfxOk);

    BeginFrame(kBlue);
    std::thread releaser([&] { m_device->ReleaseResource(doomed); });
    releaser.join();  // returned while the scene holds the device
    // The release has returned, but the texture exists until the frame is over; it is only queued.
    EXPECT_TRUE(device->HasResource(doomed));
    EXPECT_EQ(device->GetDeferredReleaseCount(), 1u);

    // Starts as a failure, so a loader that never got its answer cannot look successful.
    PlatformGfxResult created = kGfxErrNotAvailable;
    PlatformGfxId texture = 0;
    std::vector<uint32_t> pixels(16, 0);
    std::thread loader([&] {
        created = m_device->CreateTexture(4, 4, 1, 0, kGfxFormatA8R8G8B8, kGfxPoolManaged, texture);
        uint8_t* bits = nullptr;
        uint32_t pitch = 0;
        if (created == kGfxOk && m_device->LockTexture(texture, 0, bits, pitch) == kGfxOk)
        {
            // Rows are stepped by pitch, because a locked row may be longer than its 4 * 4 = 16
            // bytes of texels.
            for (uint32_t y = 0; y < 4; ++y)
                for (uint32_t x = 0; x < 4; ++x)
                    std::memcpy(bits + y * pitch + x * 4, &kRed, 4);
            m_device->UnlockTexture(texture, 0);
        }
    });
    // The releaser is already joined, so the waiting thread must be the loader. Drawing only after
    // this point ensures that the frame really goes on while another thread waits.
    while (device->GetWaitingThreadCount() == 0)
        std::this_thread::yield();
    // The frame goes on with the context while the loader waits.
    m_program.DrawRectangle(*m_device, 0.0f, 0.0f, 8.0f, 8.0f, kGreen);
    // Present lets the loader in, so it must come before the join. The other way round, each
    // thread would wait for the other.
    EndFrame();
    loader.join();

    EXPECT_EQ(created, kGfxOk);
    EXPECT_FALSE(device->HasResource(doomed));
    EXPECT_EQ(device->GetDeferredReleaseCount(), 0u);
    ASSERT_EQ(m_device->ReadTexturePixels(texture, pixels.data()), kGfxOk);
    // All 16 texels are red only if create, lock and write all went through after the wait.
    EXPECT_EQ(pixels, std::vector<uint32_t>(16, kRed));
    // The frame's own pixels are checked as well, since the loader's calls must not have disturbed
    // the scene they waited for.
    EXPECT_EQ(ReadPixel(*m_device, 4, 4), kGreen);
    EXPECT_EQ(ReadPixel(*m_device, 20, 20), kBlue);
    m_device->ReleaseResource(texture);
}
