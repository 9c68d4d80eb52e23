// The level HUD's mother hints: after the intel is gathered, while the players
// move away from the fax machine, the next hint shows once the game settings'
// delay for it has run; nothing without a delay list.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "engine/core/KyDictionary.h"
#include "engine/input/KyGameUserBase.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/level/KyLevelUtils.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "tests/game/level/camera/KyGameplayCameraTestSupport.h"  // player characters
#include "tests/game/mission/hud/KyLevelHudTestSupport.h"

using KyLevelHudTest::HudFixture;

namespace
{
// Sets up the surroundings that the HUD's mother hints read and then drives them with messages and
// ticks. One world entity answers for the game mode, the player group and the fax machine, while
// the settings supply the delays. The tests change m_mode and m_velocity between ticks, and the
// next query picks the new value up. What the HUD did is read back from its hint clip and from its
// delay, index and armed state. The derived fixture reruns the same setup with an empty delay
// list, and the last test checks the data on disk without a fixture.
class LevelHudMotherHintsTest : public HudFixture
{
protected:
    void BeforeHud() override
    {
        // Delays() is virtual and is called here, not in a constructor, so that a derived
        // fixture's list takes effect.
        m_settings.m_motherTextReminderTimes = Delays();
        KyLevelUtils::SetGlobalSettings(&m_settings);
        m_manager.m_users[0] = &m_user;
        KyGameServices::Get().m_userManager = &m_manager;
        // The player the first panel shows, alive.
        KyGameEntityUtils::ClearPlayerCharacters();
        // Index 0 ties three things together: the user slot, the control component's player index
        // and the character slot. They have to agree for the character to count as that user's.
        m_player = new KyEntity();
        auto* control = new KyPlayerControlComponent();
        control->SetPlayerIndex(0);
        m_player->AddComponent(control);
        m_player->AddComponent(new KyHealthComponent());
        KyGameEntityUtils::SetPlayerCharacterSlot(m_player->GetHandle(), 0);
        // The AI director, the fax machine and the game mode.
        m_world = new KyEntity();
        auto* answers = new KyEntityTest::RecordingComponent("world", 1);
        // The lambda reads m_mode and m_velocity through this at each query, so a test only
        // assigns the member to change the answer. The answers travel in different ways: the mode
        // as the message's result, the director's vectors through the pointer the asker passed in,
        // the fax machine's position as a new argument.
        answers->m_onMessage = [this](KyEntityMessage& message) {
            const uint32_t id = message.GetId();
            if (id == KyHash::Compute("GetCurrentGameMode"))
                message.SetResult<uint32_t>(m_mode);
            else if (id == KyHash::Compute("AiDirector.GetPlayerGroupPosition"))
                *message.GetArgument<Math::KyVector2*>() = Math::KyVector2(0.0f, 0.0f);
            else if (id == KyHash::Compute("AiDirector.GetPlayerGroupVelocity"))
                *message.GetArgument<Math::KyVector2*>() = m_velocity;
            else if (id == KyHash::Compute("GetFaxMachinePosition"))
                message.SetArgument(Math::KyVector2(10.0f, 0.0f));
            return 1;
        };
        m_world->AddComponent(answers);
        m_world->InitializeComponents();
        // The names here must match those compared in the lambda. One that is subscribed but not
        // compared would still return 1, with no answer written.
        for (const char* name : {"GetCurrentGameMode", "AiDirector.GetPlayerGroupPosition",
                                 "AiDirector.GetPlayerGroupVelocity", "GetFaxMachinePosition"})
            Mgr()->SubscribeToMsg(m_world->GetHandle(), KyHash::Compute(name));
    }
    // The settings and the user are members of this fixture, so the global pointers to them are
    // cleared before it dies. The entities go first, while the HUD fixture is still up.
    void TearDown() override
    {
        m_world->Destroy();
        m_world = nullptr;
        m_player->Destroy();
        m_player = nullptr;
        HudFixture::TearDown();
        KyGameEntityUtils::ClearPlayerCharacters();
        KyLevelUtils::SetGlobalSettings(nullptr);
        m_manager.m_users[0] = nullptr;
    }
    virtual std::vector<float> Delays() const { return {2.0f, 3.0f}; }

    // An intel mission whose intel has all been gathered.
    void GatherIntel()
    {
        // The mode goes out as an int32_t here, while m_mode answers the later query as a
        // uint32_t; both are 1.
        KyEntityMessage mode(KyHash::Compute("GameModeChanged"));
        mode.SetArgument(int32_t(1));
        Send(mode);
        Send("AllIntelPapersGathered");
    }
    KyMovieClipObject* Hint() const { return m_hud->GetMotherTextsClip(); }
    uint16_t PhoneFrame() const { return Hint()->GetChildByName("phone").GetCurrentFrame(); }

    KyGlobalSettings m_settings;
    KyGameUserBase m_user;
    KyGameUserManagerBase m_manager;
    KySmartPointer<KyEntity> m_player;
    KySmartPointer<KyEntity> m_world;
    // With 1 the hints may come, with 2 they are held back.
    uint32_t m_mode = 1;
    Math::KyVector2 m_velocity{-1.0f, 0.0f};  // away from the fax machine at x 10
};

class LevelHudNoMotherHintsTest : public LevelHudMotherHintsTest
{
protected:
    std::vector<float> Delays() const override { return {}; }
};
}  // namespace

TEST_F(LevelHudMotherHintsTest, HintsComeInTurnWhileThePlayersCarryTheIntelAway)
{
    ASSERT_NE(Hint(), nullptr);
    GatherIntel();
    EXPECT_FLOAT_EQ(m_hud->GetMotherTextDelay(), 2.0f);
    EXPECT_TRUE(m_hud->IsMotherHintArmed());

    // The group stands at x 0 and the fax machine at x 10, so a positive x velocity closes in on
    // it. Five seconds would use up the delay of 2 more than twice if they counted.
    m_velocity = Math::KyVector2(1.0f, 0.0f);  // toward the fax machine
    PostTick(5.0f);
    EXPECT_FLOAT_EQ(m_hud->GetMotherTextDelay(), 2.0f) << "no hint on the way to the drop-off";
    m_velocity = Math::KyVector2(-1.0f, 0.0f);
    PostTick(1.5f);
    EXPECT_FALSE(Hint()->IsVisible());
    // 1.5 + 0.6 = 2.1 seconds away, just past the delay of 2.
    PostTick(0.6f);
    ASSERT_TRUE(Hint()->IsVisible()) << "after two seconds away";
    EXPECT_EQ(PhoneFrame(), 1);
    EXPECT_EQ(m_hud->GetMotherTextIndex(), 1);
    EXPECT_FLOAT_EQ(m_hud->GetMotherTextDelay(), 3.0f) << "the second delay";
    EXPECT_FALSE(m_hud->IsMotherHintArmed());

    PostTick(3.5f);
    EXPECT_FLOAT_EQ(m_hud->GetMotherTextDelay(), 3.0f) << "nothing counts while a hint shows";
    // Jumping to the last frame ends the hint without playing it, and the tick of zero length lets
    // the HUD notice this without taking time off the next delay.
    Hint()->GotoAndStop(Hint()->GetFrameCount(), true);
    PostTick(0.0f);
    EXPECT_FALSE(Hint()->IsVisible()) << "put away on its last frame";
    PostTick(3.1f);
    ASSERT_TRUE(Hint()->IsVisible());
    EXPECT_EQ(PhoneFrame(), 2);
    // Two hints have been shown and the list has two entries, so the next delay is taken from its
    // last one instead of from past its end.
    EXPECT_FLOAT_EQ(m_hud->GetMotherTextDelay(), 3.0f) << "the last delay repeats";

    // The second hint is put away first, or the checks below would find it still visible.
    Hint()->GotoAndStop(Hint()->GetFrameCount(), true);
    PostTick(0.0f);
    KyEntityMessage beam(KyHash::Compute("InformPlayerExtractBeamActive"));
    beam.SetArgument(true);
    Send(beam);
    PostTick(10.0f);
    EXPECT_FALSE(Hint()->IsVisible()) << "no hint while extracting";
    // Only the answer to the mode query changes, no GameModeChanged is sent. With the beam off
    // again, mode 2 is what holds the hint back.
    m_mode = 2;
    beam.SetArgument(false);
    Send(beam);
    PostTick(10.0f);
    EXPECT_FALSE(Hint()->IsVisible()) << "nor in game mode 2";
}

TEST_F(LevelHudMotherHintsTest, NoHintBeforeTheIntelIsGatheredOrWithPapersDropped)
{
    KyEntityMessage mode(KyHash::Compute("GameModeChanged"));
    mode.SetArgument(int32_t(1));
    Send(mode);
    PostTick(10.0f);
    EXPECT_FALSE(Hint()->IsVisible()) << "the intel is still out there";
    // GatherIntel() is not used here because the paper has to drop between the mode message and
    // the gathering.
    Send("IntelPaperLeftPlayerBody");
    Send("AllIntelPapersGathered");
    PostTick(10.0f);
    EXPECT_TRUE(Hint()->IsVisible()) << "an armed hint comes even with a paper on its way";
    Hint()->GotoAndStop(Hint()->GetFrameCount(), true);
    PostTick(0.0f);
    PostTick(10.0f);
    EXPECT_FALSE(Hint()->IsVisible()) << "the next one waits for the dropped paper";
    // One paper received makes up for the one that left a player, and the hints go on.
    Send("IntelPaperReceivedByFaxMachine");
    PostTick(10.0f);
    EXPECT_TRUE(Hint()->IsVisible());
}

// An empty delay list in the game settings means no hint, not a read before
// the list's start.
TEST_F(LevelHudNoMotherHintsTest, AnEmptyDelayListGivesNoHint)
{
    GatherIntel();
    // A negative delay stands for "no hint to come"; the long tick then must neither show one nor
    // move the index.
    EXPECT_LT(m_hud->GetMotherTextDelay(), 0.0f);
    PostTick(100.0f);
    EXPECT_FALSE(Hint()->IsVisible());
    EXPECT_EQ(m_hud->GetMotherTextIndex(), 0);
}

TEST(LevelHudMotherHintData, TheShippedSettingsPhoneAndTextsHoldTheHints)
{
    KyLevelHudTest::LoadHudAnimation();
    KyGlobalSettings settings;
    settings.Load(KyResourceManager::GetInstance(), "design\\global\\settings.xml");
    EXPECT_EQ(settings.m_motherTextReminderTimes, (std::vector<float>{20.0f, 30.0f, 45.0f}));
    {
        // The inner scope ends the handle's life before the HUD animation it was made from is
        // released.
        KyMovieClipHandle hint;
        KyMovieClipHandle::NewMovieClip(hint, "hud.mothertexts");
        ASSERT_NE(hint.Get(), nullptr);
        // One phone frame for each of the three delays, since the n-th hint shows frame n.
        EXPECT_GE(hint.Get()->GetChildByName("phone").GetTotalFrames(), 3);
        EXPECT_TRUE(hint.Get()->GetChildByName("text").IsValid());
        hint.Release();
    }
    KyLevelHudTest::ReleaseHudAnimation();
    KyDictionary english;
    ASSERT_TRUE(KyLevelHudTest::LoadShippedEnglish(english));
    for (const char* key : {"ksiMotherHint1", "ksiMotherHint2", "ksiMotherHint3"})
        EXPECT_NE(english.FindByName(key, nullptr, nullptr), nullptr) << key;
}
