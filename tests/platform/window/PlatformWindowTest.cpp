/*
 * Runs PlatformWindow against SDL's offscreen driver: window modes, display queries and the
 * clipboard with video started, then the failure results with video stopped. The fixture starts
 * video before each of its tests and ends it afterwards, while the last test uses no fixture, so
 * nothing starts video for it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/window/PlatformOffscreenVideo.h"
#include "platform/window/PlatformWindow.h"

namespace
{
class PlatformWindowOffscreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string reason;
        // The probe ends video again after its trial start, so InitVideo below has to start it
        // anew. A skip here returns from SetUp and the test body does not run, but TearDown still
        // does.
        if (!UseOffscreenVideo(reason))
            GTEST_SKIP() << reason;
        const char* error = "";
        ASSERT_TRUE(PlatformWindow::InitVideo(&error)) << error;
    }
    void TearDown() override
    {
        // The window goes before the video system it lives in. This also runs for tests that never
        // created a window.
        m_window.Destroy();
        PlatformWindow::QuitVideo();
    }
    PlatformWindow m_window;
};
}  // namespace

TEST_F(PlatformWindowOffscreenTest, WindowTakesEachModeAndReportsItsClientSize)
{
    int32_t desktopWidth = 0, desktopHeight = 0;
    // Read before any mode change, as the size the borderless window must take later although it
    // is asked for 0 x 0.
    ASSERT_TRUE(PlatformWindow::GetDesktopSize(desktopWidth, desktopHeight));
    ASSERT_TRUE(m_window.Create("test", 40, 30, 800, 600, PlatformWindow::kWindowed));
    m_window.Show(false);
    int32_t x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(m_window.GetPosition(x, y));
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 30);
    ASSERT_TRUE(m_window.GetClientSize(width, height));
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);

    ASSERT_TRUE(m_window.SetMode(PlatformWindow::kBorderless, 0, 0, 0, false));
    m_window.GetClientSize(width, height);
    EXPECT_EQ(width, desktopWidth);
    EXPECT_EQ(height, desktopHeight);

    ASSERT_TRUE(m_window.SetMode(PlatformWindow::kExclusive, 640, 480, 60, false));
    m_window.GetClientSize(width, height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);

    // Back to a window of its own size, not the last full-screen one.
    ASSERT_TRUE(m_window.SetMode(PlatformWindow::kWindowed, 700, 500, 0, false));
    m_window.GetClientSize(width, height);
    EXPECT_EQ(width, 700);
    EXPECT_EQ(height, 500);

    // Events of these changes come through without trouble.
    int events = 0;
    // The lambda captures nothing, so the counter reaches it through the void pointer.
    m_window.PumpEvents([](void* n, const PlatformWindowEvent&) { ++*static_cast<int*>(n); }, &events);
    EXPECT_GT(events, 0);
}

TEST_F(PlatformWindowOffscreenTest, DisplayQueriesDescribeTheDesktop)
{
    PlatformRect virtualScreen, workArea;
    ASSERT_TRUE(PlatformWindow::GetVirtualScreen(virtualScreen));
    ASSERT_TRUE(PlatformWindow::GetWorkArea(workArea));
    EXPECT_GT(virtualScreen.m_width, 0);
    EXPECT_LE(workArea.m_width, virtualScreen.m_width);

    std::vector<PlatformDisplayMode> modes;
    ASSERT_TRUE(PlatformWindow::GetDisplayModes(modes));
    ASSERT_FALSE(modes.empty());
    for (size_t i = 0; i < modes.size(); ++i)
    {
        EXPECT_GT(modes[i].m_width, 0u);
        EXPECT_GT(modes[i].m_height, 0u);
        // Compares each mode with all later ones, so duplicates are found even when not adjacent;
        // equal widths may follow each other.
        for (size_t j = i + 1; j < modes.size(); ++j)
        {
            EXPECT_FALSE(modes[i] == modes[j]);
            EXPECT_GE(modes[i].m_width, modes[j].m_width);  // largest first
        }
    }
}

TEST_F(PlatformWindowOffscreenTest, ClipboardRoundTripsUtf8)
{
    // Covers UTF-8 sequences of one to four bytes, and a text of 303 bytes (300 + 3) that ends in
    // a multi-byte character.
    const std::string texts[] = {
        "plain",
        "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",  // été € U+1F600
        std::string(300, 'x') + "\xE6\x97\xA5",
    };
    for (const std::string& text : texts)
    {
        ASSERT_TRUE(PlatformWindow::SetClipboardText(text.c_str()));
        std::string back;
        ASSERT_TRUE(PlatformWindow::GetClipboardText(back));
        EXPECT_EQ(back, text);
    }
    EXPECT_FALSE(PlatformWindow::SetClipboardText(nullptr));
}

TEST(PlatformWindowNoVideoTest, QueriesFailWithoutVideo)
{
    PlatformWindow::QuitVideo();
    // The -5 shows that a failed size query leaves its output alone, whereas the list and the
    // string below must come back emptied.
    int32_t width = -5, height = -5;
    EXPECT_FALSE(PlatformWindow::GetDesktopSize(width, height));
    EXPECT_EQ(width, -5);
    std::vector<PlatformDisplayMode> modes{{1, 1, 1}};
    EXPECT_FALSE(PlatformWindow::GetDisplayModes(modes));
    EXPECT_TRUE(modes.empty());
    std::string text = "left over";
    EXPECT_FALSE(PlatformWindow::GetClipboardText(text));
    EXPECT_TRUE(text.empty());
    EXPECT_FALSE(PlatformWindow::ShowErrorBox("Error", "no video", nullptr));
}
