// The notification banners over the shipped "ui_notification" clip: one at a
// time in arrival order, each until its animation has played, and the
// player's name fitted inside the bar.
#include <gtest/gtest.h>

#include <string>

#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuItemLabel.h"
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

// A banner is drawn and plays by itself: it slides in from above the top
// edge, holds and slides out (left hidden and stopped at its first frame,
// above the screen, it was never seen and never went).
TEST_F(NotificationTest, ABannerIsShownAndPlays)
{
    m_queue.Push(Joined("Ann"));
    KyNotificationMenu* front = m_queue.GetFront();
    ASSERT_NE(front, nullptr);
    EXPECT_TRUE(front->GetBanner()->IsVisible());
    KyMovieClipObject* clip = front->GetBanner()->GetClip();
    ASSERT_NE(clip, nullptr) << "ui_notification ships";
    EXPECT_TRUE(clip->IsPlaying()) << "a stopped banner stays above the screen for ever";
    m_queue.Clear();
}

// The name's box ends inside the bar's right frame: a name wider than the
// room the message leaves is drawn smaller or cut with "...", so that it
// neither runs past the bar nor waits to slide (the banner is gone before a
// marquee would move); a short name stays whole at the message's scale.
TEST_F(NotificationTest, ALongNameIsFittedInsideTheBarAndAShortOneStaysWhole)
{
    KyNotificationRecord unsaved;
    unsaved.SetSaveFailed(std::string(24, 'W').c_str());
    unsaved.m_message = "Your profile could not be saved.";
    m_queue.Push(unsaved);
    for (int i = 0; i < 60; ++i)
        m_queue.Tick(1.0f / 30.0f);
    KyMenuItemMarqueeLabel* name = m_queue.GetFront()->GetNameLabel();
    ASSERT_NE(name->GetMarquee(), nullptr);
    EXPECT_EQ(name->GetMarquee()->GetTargetOffset(), 0.0f) << "the fitted name does not slide";
    const std::string shown = name->GetLabel()->GetText();
    EXPECT_EQ(shown.substr(shown.size() - 3), "...") << shown;
    EXPECT_LT(shown.size(), 24u + 3u);
    const float barRight = 640.0f + KyNotificationMenu::kBarHalfWidth;
    const float labelRight = name->GetPosition().x + name->GetLabel()->GetWidth() * 0.5f;
    EXPECT_LE(labelRight, barRight - 4.0f) << "the name's letters end past the bar's frame";
    m_queue.Clear();

    m_queue.Push(Joined("AB"));
    for (int i = 0; i < 60; ++i)
        m_queue.Tick(1.0f / 30.0f);
    name = m_queue.GetFront()->GetNameLabel();
    EXPECT_EQ(name->GetMarquee()->GetTargetOffset(), 0.0f);
    EXPECT_STREQ(name->GetLabel()->GetText(), "AB");
}

namespace
{
// Ten units a byte at scale 1.
bool TenABytes(const char* text, float scale, float& width)
{
    width = 10.0f * scale * float(std::string(text).size());
    return true;
}
bool CannotMeasure(const char*, float, float& width)
{
    width = 0.0f;
    return false;
}
}  // namespace

TEST(KyNotificationNameFitTest, ANameIsScaledDownThenCutAtACharactersStartWithItsDots)
{
    const struct
    {
        const char* m_case;
        const char* m_name;
        float m_room;
        KyNotificationMenu::MeasureText m_measure;
        float m_scale;
        const char* m_shown;
    } cases[] = {
        {"fits", "Ada Lovelace", 200.0f, &TenABytes, 1.0f, "Ada Lovelace"},
        {"fits exactly", "Ada Lovelace", 120.0f, &TenABytes, 1.0f, "Ada Lovelace"},
        {"a little too wide: smaller", "Jiggly Puppy Quagmire Gg", 210.0f, &TenABytes, 0.875f,
         "Jiggly Puppy Quagmire Gg"},
        {"too wide at the smallest scale: cut", "Jiggly Puppy Quagmire Gg", 150.0f, &TenABytes, 0.75f,
         "Jiggly Puppy Quag..."},
        {"the cut drops the spaces before it", "Jiggly Puppy Quagmire Gg", 120.0f, &TenABytes, 0.75f,
         "Jiggly Puppy..."},
        {"no cut inside a character", "Zo\xC3\xAB Zo\xC3\xAB Zo\xC3\xAB Zo\xC3\xAB", 45.0f, &TenABytes, 0.75f,
         "Zo..."},
        {"no room", "Ada", 0.0f, &TenABytes, 0.75f, "..."},
        {"no font to measure with: as it is", "Jiggly Puppy Quagmire Gg", 10.0f, &CannotMeasure, 1.0f,
         "Jiggly Puppy Quagmire Gg"},
    };
    for (const auto& c : cases)
    {
        float scale = 0.0f;
        KyStringFixed<64> shown;
        KyNotificationMenu::FitName(c.m_name, c.m_room, 1.0f, c.m_measure, scale, shown);
        EXPECT_FLOAT_EQ(scale, c.m_scale) << c.m_case;
        EXPECT_STREQ(shown.CStr(), c.m_shown) << c.m_case;
    }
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
