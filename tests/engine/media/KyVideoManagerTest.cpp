/*
 * Drives the video manager without and with its platform back end, on a null graphics system
 * instead of a real one. GetInstance alone gives a manager that answers with failure values;
 * Initialize adds the back end, and only then can the XML video list register ids for PlayVideo.
 * The tests cover that order, the muting on focus loss and which list entries are kept, and end
 * with the program's own list.
 */
#include <gtest/gtest.h>

#include "engine/media/KyVideoLibrary.h"
#include "engine/media/KyVideoManager.h"
#include "engine/media/KyVideoTestSupport.h"
#include "engine/media/PlatformVideo.h"
#include "engine/render/PlatformDirectX.h"
#include "platform/gfx/PlatformGfxNullSystem.h"

namespace
{
class KyVideoManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PlatformDirectX::Create(new PlatformGfxNullSystem());
        PlatformDirectX::SetPresentParameters(320, 200, true, 0, false, PlatformAntialiasingMode{0, 0});
        ASSERT_TRUE(PlatformDirectX::CreateDevice(nullptr, 0, PlatformDirectX::GetPresentParameters()));
        // Makes a test start without a manager; the video list test depends on this, as its first
        // load has to find none.
        KyVideoManager::DestroyInstance();
    }
    void TearDown() override
    {
        KyVideoManager::DestroyInstance();
        PlatformDirectX::Destroy();
        KyResourceManager::DestroyInstance();
    }
    void Scan() { KyResourceManager::GetInstance()->ScanForResources(m_data.Path().c_str(), m_data.Path().c_str(), 0); }

    KyResourceLogCapture m_log;
    KyTempFolder m_data;
};
}  // namespace

TEST_F(KyVideoManagerTest, WithoutABackEndEveryCallAnswersNone)
{
    // Initialize has not been called. The queries answer -1, 0 or false; the pause, stop, update
    // and render calls have no result to check and pass by returning.
    KyVideoManager* manager = KyVideoManager::GetInstance();
    EXPECT_EQ(manager->PlayVideo("intro", nullptr, 1.0f, 0), -1);
    EXPECT_EQ(manager->GetVideoState(0), -1);
    EXPECT_EQ(manager->GetVideoTimeMs(0), 0u);
    EXPECT_FALSE(manager->HasVideo("intro"));
    manager->PauseVideo(0, true);
    manager->StopVideo(0);
    manager->Update(0.1f);
    manager->RenderVideo(nullptr, nullptr, 0, {0, 0}, {1, 1});
    EXPECT_FALSE(manager->AddVideoMetadata("intro", "intro.bk2", false));
    EXPECT_TRUE(m_log.Has(kLogError, "No Platform Video Class. Cannot add video metadata."));
    manager->PauseWindowFocus(true);
    EXPECT_TRUE(m_log.Has(kLogError, "System not initialized"));
}

TEST_F(KyVideoManagerTest, FocusLossSilencesVideoSoundOnlyWhenAskedAndOnce)
{
    KyVideoManager* manager = KyVideoManager::GetInstance();
    ASSERT_TRUE(manager->Initialize(nullptr));
    PlatformVideo* video = manager->GetPlatformVideo();
    EXPECT_TRUE(manager->Initialize(nullptr)) << "a second call keeps the back end";
    EXPECT_EQ(manager->GetPlatformVideo(), video);
    manager->PauseWindowFocus(true);
    EXPECT_FLOAT_EQ(video->GetFocusVolume(), 1.0f) << "focus muting is off";
    // Goes back to the focused state before muting is enabled, so that the next loss is a change;
    // a repeated state would be ignored.
    manager->PauseWindowFocus(false);
    manager->SetPauseOnFocusLoss(true);
    manager->PauseWindowFocus(true);
    EXPECT_FLOAT_EQ(video->GetFocusVolume(), 0.0f);
    // The focus calls here set 0 or 1, so finding 0.5 afterwards proves that the repeated call
    // wrote nothing.
    video->SetFocusVolume(0.5f);
    manager->PauseWindowFocus(true);
    EXPECT_FLOAT_EQ(video->GetFocusVolume(), 0.5f) << "the same focus state again does nothing";
    manager->PauseWindowFocus(false);
    EXPECT_FLOAT_EQ(video->GetFocusVolume(), 1.0f);
    manager->SetVolume(0.25f);
    EXPECT_FLOAT_EQ(video->GetVolume(), 0.25f);
}

TEST_F(KyVideoManagerTest, TheVideoListRegistersEntriesAndReportsBadOnes)
{
    WriteTestVideo(m_data, "video/intro.bk2");
    WriteTestVideo(m_data, "video/builtinlogo.bk2");
    // Three entries register: the first 'intro', 'logo' and 'quiet'. An entry with binklogo set to
    // true needs no filename, but 'maybe' does not count as true, so 'notlogo' is reported for its
    // missing filename like 'nofile'. The movie element is passed over.
    m_data.Write("design/video/video.xml",
                 std::string("<videos>"
                             "<video id=\"intro\" filename=\"video\\intro.bk2\" subtitles=\"true\"/>"
                             "<video id=\"intro\" filename=\"video\\other.bk2\"/>"
                             "<video id=\"logo\" binklogo=\"true\"/>"
                             "<video id=\"nofile\"/>"
                             "<video id=\"notlogo\" binklogo=\"maybe\"/>"
                             "<video filename=\"video\\x.bk2\"/>"
                             "<movie id=\"ignored\" filename=\"x\"/>"
                             "<video id=\"quiet\" filename=\"video\\intro.bk2\" subtitles=\"perhaps\"/>"
                             "</videos>"));
    m_data.Write("design/video/wrongroot.xml", std::string("<movies><video id=\"a\" filename=\"b\"/></movies>"));
    m_data.Write("design/video/cut.xml", std::string("<videos><video id=\"a\" filen"));
    Scan();

    // Three loads of the same file walk through the setup order: no manager, a manager without a
    // back end, then both. Loading does not create the manager by itself.
    KyVideoLibrary::LoadVideoMetadata("design\\video\\video.xml");
    EXPECT_TRUE(m_log.Has(kLogError, "KyVideoManager does not exist. Cannot parse metadata."));

    KyVideoManager* manager = KyVideoManager::GetInstance();
    KyVideoLibrary::LoadVideoMetadata("design\\video\\video.xml");
    EXPECT_TRUE(m_log.Has(kLogError, "No Platform Video Class. Cannot add video metadata."));
    ASSERT_TRUE(manager->Initialize(nullptr));
    // Count runs over everything captured, so the lines of the earlier loads have to go before an
    // exact number is checked.
    m_log.m_lines.clear();
    KyVideoLibrary::LoadVideoMetadata("design\\video\\video.xml");
    EXPECT_TRUE(m_log.Has(kLogError, "Trying to add video metadata with same ID"));
    EXPECT_EQ(m_log.Count("Video metadata missing a filename"), 2) << "nofile, and a logo flag that is no boolean";
    EXPECT_TRUE(m_log.Has(kLogError, "Video metadata missing an ID"));
    const PlatformVideo* video = manager->GetPlatformVideo();
    ASSERT_NE(video->FindMetadata("intro"), nullptr);
    EXPECT_STREQ(video->FindMetadata("intro")->m_fileName.CStr(), "video\\intro.bk2");
    EXPECT_TRUE(video->FindMetadata("intro")->m_hasSubtitles);
    ASSERT_NE(video->FindMetadata("logo"), nullptr);
    EXPECT_TRUE(video->FindMetadata("logo")->m_builtInLogo);
    EXPECT_FALSE(manager->HasVideo("nofile"));
    EXPECT_FALSE(manager->HasVideo("ignored"));
    ASSERT_TRUE(manager->HasVideo("quiet"));
    EXPECT_FALSE(video->FindMetadata("quiet")->m_hasSubtitles) << "an unreadable boolean keeps its default";

    // The results are handles given out in turn, and GetVideoState(1) below asks for 'logo' by its
    // number.
    EXPECT_EQ(manager->PlayVideo("intro", nullptr, 1.0f, 1), 0);
    EXPECT_EQ(manager->PlayVideo("logo", nullptr, 1.0f, 1), 1);
    manager->Update(0.1f);
    EXPECT_EQ(manager->GetVideoState(1), 0);

    KyVideoLibrary::LoadVideoMetadata("design\\video\\missing.xml");
    EXPECT_TRUE(m_log.Has(kLogError, "failed to load file 'design\\video\\missing.xml'"));
    KyVideoLibrary::LoadVideoMetadata("design\\video\\cut.xml");
    EXPECT_TRUE(m_log.Has(kLogError, "failed to load file 'design\\video\\cut.xml'"));
    // This file holds a complete video entry, but under another root element it is not registered,
    // so 'a' stays unknown.
    KyVideoLibrary::LoadVideoMetadata("design\\video\\wrongroot.xml");
    EXPECT_TRUE(m_log.Has(kLogError, "could not find 'video' in file 'design\\video\\wrongroot.xml'"));
    EXPECT_FALSE(manager->HasVideo("a"));
    EXPECT_TRUE(manager->HasVideo("intro")) << "what was read before stays";
}

TEST_F(KyVideoManagerTest, TheProgramVideoListNamesVideosThatPlay)
{
    // Scans the program's data folder in place of the temporary one, so renaming 'intro' or 'logo'
    // in the real list breaks this test.
    KyResourceManager::GetInstance()->ScanForResources(KY_SOURCE_DIR "/data/", KY_SOURCE_DIR "/data/", 0);
    KyVideoManager* manager = KyVideoManager::GetInstance();
    ASSERT_TRUE(manager->Initialize(nullptr));
    KyVideoLibrary::LoadVideoMetadata("design\\video\\video.xml");
    ASSERT_TRUE(manager->HasVideo("intro"));
    ASSERT_TRUE(manager->HasVideo("logo"));
    EXPECT_NE(manager->PlayVideo("intro", nullptr, 1.0f, 0), -1);
    EXPECT_NE(manager->PlayVideo("logo", nullptr, 1.0f, 0), -1);
}
