// The notification banners over the shipped "ui_notification" clip: one at a
// time in arrival order, each until its animation has played, and the
// player's name scrolling when it does not fit.
#include <gtest/gtest.h>

#include <string>

#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemMarquee.h"
#include "game/menus/KyNotificationMenu.h"
#include "tests/engine/media/KyAudioLibraryFixture.h"
#include "tests/engine/ui/KyGlyphDataFixture.h"
#include "tests/engine/ui/KyMenuFontTestSupport.h"

namespace
{
class NotificationTest : public KyGlyphDataFixture
{
protected:
    void SetUp() override
    {
        KyGlyphDataFixture::SetUp();
        ASSERT_TRUE(KyMenuTestFonts::Install(KyMenuTestFonts::Writer()));
    }
    void TearDown() override
    {
        m_queue.Clear();
        KyMenuTestFonts::Release();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyGlyphDataFixture::TearDown();
    }
    static KyNotificationRecord Joined(const char* name)
    {
        KyNotificationRecord record;
        record.SetPlayerJoined(name);
        return record;
    }
    // The front banner's clip at its last frame, still playing.
    void EndFrontAnimation()
    {
        KyMovieClipObject* clip = m_queue.GetFront()->GetBanner()->GetClip();
        ASSERT_NE(clip, nullptr) << "ui_notification ships";
        clip->GotoAndPlay(clip->GetFrameCount());
    }

    KyNotificationQueue m_queue{nullptr, nullptr};
};
}  // namespace

TEST_F(NotificationTest, OneBannerAtATimeInArrivalOrderTheNextWaitingUntilTheFirstHasPlayed)
{
    m_queue.Push(Joined("Ann"));
    m_queue.Push(Joined("Bob"));
    ASSERT_EQ(m_queue.GetCount(), 2u);
    KyNotificationMenu* second = m_queue.GetBanners().back();
    KyMovieClipObject* clip = m_queue.GetFront()->GetBanner()->GetClip();
    ASSERT_NE(clip, nullptr);
    EXPECT_GT(clip->GetFrameCount(), 8u) << "the banner slides in, holds and slides out";
    EXPECT_TRUE(clip->GetChildByPath("notification.label").IsValid());
    EXPECT_TRUE(clip->GetChildByPath("notification.gamertag").IsValid());

    for (int i = 0; i < 5; ++i)
        m_queue.Tick(1.0f / 30.0f);
    EXPECT_STREQ(m_queue.GetFront()->GetRecord().m_playerName.CStr(), "Ann");
    EXPECT_FALSE(m_queue.GetFront()->IsFinished());
    EXPECT_EQ(second->GetTickCount(), 0u) << "the second banner waits unticked";

    EndFrontAnimation();
    m_queue.Tick(1.0f / 30.0f);
    ASSERT_EQ(m_queue.GetCount(), 1u) << "a banner goes once its animation reached its last frame";
    EXPECT_EQ(m_queue.GetFront(), second);
    EXPECT_EQ(second->GetTickCount(), 0u);
    m_queue.Tick(1.0f / 30.0f);
    EXPECT_GT(second->GetTickCount(), 0u);

    // The return to the front end throws every banner away.
    m_queue.Push(Joined("Cid"));
    m_queue.Clear();
    EXPECT_EQ(m_queue.GetCount(), 0u);
    EXPECT_EQ(m_queue.GetFront(), nullptr);
    m_queue.Tick(0.1f);
}

TEST_F(NotificationTest, ANameWiderThanItsBoxScrollsAndAShortOneStays)
{
    const std::string longName(40, 'A');
    m_queue.Push(Joined(longName.c_str()));
    for (int i = 0; i < 60; ++i)
        m_queue.Tick(1.0f / 30.0f);
    KyMenuItemMarquee* marquee = m_queue.GetFront()->GetNameLabel()->GetMarquee();
    ASSERT_NE(marquee, nullptr);
    EXPECT_NE(marquee->GetTargetOffset(), 0.0f) << "the long name moves inside its 220 box";
    m_queue.Clear();

    m_queue.Push(Joined("AB"));
    for (int i = 0; i < 60; ++i)
        m_queue.Tick(1.0f / 30.0f);
    EXPECT_EQ(m_queue.GetFront()->GetNameLabel()->GetMarquee()->GetTargetOffset(), 0.0f);
}

TEST_F(NotificationTest, RecordsCarryTheirMessageAndTheNameCutToItsField)
{
    KyNotificationRecord failed;
    failed.SetLocalJoinFailed("");
    EXPECT_STREQ(failed.m_message.CStr(), "ksiNotifyLocalJoinFailed") << "no dictionary here: the key";
    EXPECT_STREQ(failed.m_playerName.CStr(), "ksiUnknownUser");
    EXPECT_TRUE(failed.m_sound.IsEmpty());
    KyNotificationRecord unsaved;
    unsaved.SetSaveFailed("Ada");
    EXPECT_STREQ(unsaved.m_message.CStr(), "ksiErrorFailedSaveProfile1");
    EXPECT_STREQ(unsaved.m_playerName.CStr(), "Ada");
    KyNotificationRecord ready;
    ready.SetGameSessionReady();
    EXPECT_STREQ(ready.m_message.CStr(), "ksiNotificationGameSessionReady");
    EXPECT_TRUE(ready.m_playerName.IsEmpty());
    const std::string huge(300, 'z');
    KyNotificationRecord left;
    left.SetPlayerLeft(huge.c_str());
    EXPECT_EQ(std::string(left.m_playerName.CStr()).size(), 63u);
    EXPECT_STREQ(left.m_message.CStr(), "ksiNotificationPlayerLeft");
}

// A banner's sound plays when it is pushed, even behind another banner; a
// banner without a sound plays nothing.
TEST_F(NotificationTest, ABannersSoundPlaysWhenItIsPushedEvenWhileAnotherShows)
{
    KyAudioManager* audio = KyAudioManager::GetInstance();
    ASSERT_TRUE(audio->Initialize(false));
    KyAudioLibrary* library = KyAudioLibrary::GetInstance();
    library->LoadHighLevelSounds("design\\audio\\highlevelsounds.xml");
    library->LoadFromFile("design\\audio\\audio.xml");
    library->LoadBanks("design\\audio\\soundbank.xml");
    m_queue.Push(Joined("Ann"));
    EXPECT_EQ(KyPlayingSoundCount(), 0) << "the game's notices come without a sound";
    KyNotificationRecord withSound = Joined("Bob");
    withSound.m_sound = "sound_ui_select";
    m_queue.Push(withSound);
    EXPECT_EQ(m_queue.GetFront()->GetRecord().m_playerName, KyStringFixed<64>("Ann")) << "Bob waits";
    EXPECT_EQ(KyPlayingSoundCount(), 1) << "the waiting banner's sound plays at once";
    m_queue.Clear();
    KyStopAudio();
}
