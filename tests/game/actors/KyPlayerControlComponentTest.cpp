/*
 * Drives the player control tick by tick and checks the 32-bit control word it makes from the pad,
 * along with the messages it then sends to its own entity. The usual path is pad state, Tick,
 * GetLastWord, and finally the recorder that caught the messages. Pause, death, loading, overrides
 * and disabling replace the word before it is turned into messages. Most tests call Settle first,
 * because input is ignored for the first tenth of a second. The later tests cover auto-shoot, the
 * away clip, preferences and the player as a registered target.
 */
#include "game/actors/KyPlayerControlComponent.h"

#include <gtest/gtest.h>

#include "engine/entity/messages/KyControlCharacterMessage.h"
#include "engine/input/KyDuvevGamePad.h"
#include "tests/engine/resource/storage/KyPreferencesTestSupport.h"
#include "engine/resource/storage/KyGamePreferences.h"
#include "game/actors/KyArmoryComponent.h"
#include "game/online/KyGameServices.h"
#include "game/data/KyGunData.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/actors/KyGameEntityUtils_lists.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "tests/game/actors/KyFakeGameplayQueries.h"
#include "tests/game/actors/KyPlayerCharacterTestSupport.h"
#include "tests/game/actors/KyClipTestSupport.h"
#include "game/online/KyGameSessionReplicationManager_local.h"

using namespace KyPlayerCharacterTest;
using Control = KyPlayerControlComponent;

namespace
{
// A player of user 0 with a pad, a living health component and a recorder of
// the messages its control sends to it.
class PlayerControlTest : public PlayerFixture
{
protected:
    void SetUp() override
    {
        PlayerFixture::SetUp();
        m_entity = new KyEntity();
        m_control = new Control();
        // The empty element leaves both thresholds at their defaults; the drop-down one is 0.5.
        ReadFrom(*m_control, m_xml);
        m_control->SetPlayerIndex(0);
        m_control->SetGamePad(&m_pad);
        m_entity->AddComponent(m_control);
        m_health = new KyHealthComponent();
        m_entity->AddComponent(m_health);
        m_recorder = new RecorderComponent();
        m_entity->AddComponent(m_recorder);
        // Comes last because this registers the player, so index, pad and the other components
        // have to be in place.
        m_entity->InitializeComponents();
    }
    // Ticks past the first 0.1 s in which nothing is sampled.
    void Settle()
    {
        // The tick sends messages of its own, so the record is emptied afterwards and tests can
        // expect exact counts.
        m_control->Tick(0.2f);
        m_recorder->m_received.clear();
    }
    // Both flags stay set until Clear, since nothing here resets them between ticks. A second Word
    // without Clear therefore sees the same press again.
    void Press(PadAction a, bool down = true)
    {
        m_pad.GetAction(a).m_pressed = true;
        m_pad.GetAction(a).m_down = down;
    }
    void Hold(PadAction a) { m_pad.GetAction(a).m_down = true; }
    void Stick(float x, float y)
    {
        // The pad hands out its stick as const, so the test writes through a cast in place of a
        // real device.
        const_cast<KyAnalogStick&>(m_pad.GetLeftStick()).m_x = x;
        const_cast<KyAnalogStick&>(m_pad.GetLeftStick()).m_y = y;
    }
    void Clear()
    {
        for (int i = 0; i < KyDuvevGamePad::kActionCount; ++i)
            m_pad.GetAction(i).m_down = m_pad.GetAction(i).m_pressed = m_pad.GetAction(i).m_released = false;
        Stick(0.0f, 0.0f);
    }
    // More than a getter: it runs one tick of 1/60 s, so timers advance and messages go out with
    // each call.
    uint32_t Word()
    {
        m_control->Tick(1.0f / 60.0f);
        return m_control->GetLastWord();
    }
    void Send(const char* name, uint32_t value)
    {
        KyEntityMessage message(KyHash::Compute(name));
        message.SetArgument(value);
        m_control->HandleMessage(message);
    }
    // Kept apart from Send because a message argument is typed, and these handlers take a bool and
    // not a 32-bit number.
    void SendBool(const char* name, bool value)
    {
        KyEntityMessage message(KyHash::Compute(name));
        message.SetArgument(value);
        m_control->HandleMessage(message);
    }
    // Puts the gun in the player's armory and switches auto-shoot on.
    void AutoShootWith(KyArmoryComponent& armory, const KyGunData& gun)
    {
        armory.GetCurrentGun().SetGunData(gun, false);
        PostTick(*m_control, 1.0f / 60.0f);
        Settle();
        // The action is a toggle, so pressing it while auto-shoot is on would switch it off.
        if (!m_control->IsAutoShootOn())
        {
            Press(kAutoShoot);
            Word();
            Clear();
        }
    }
    // Switches auto-shoot off and lets its timer run out, so the next gun
    // starts from rest.
    void AutoShootOff()
    {
        // Expects auto-shoot to be on, as the same press would otherwise start it.
        Press(kAutoShoot);
        Word();
        Clear();
        // Sixty ticks make one second, longer than the 0.5 s interval and 0.25 s cooldown of the
        // test gun together.
        for (int tick = 0; tick < 60; ++tick)
            Word();
    }

    std::string m_xml = "<playercontrol/>";
    KyDuvevGamePad m_pad;
    KyEntity* m_entity = nullptr;
    Control* m_control = nullptr;
    KyHealthComponent* m_health = nullptr;
    RecorderComponent* m_recorder = nullptr;
};

// Reads a two-bit field of the word: Bits(0x80000, 18) shifts to 2 and gives 2.
uint32_t Bits(uint32_t word, int shift) { return (word >> shift) & 3u; }
}  // namespace

TEST_F(PlayerControlTest, NothingIsSampledInTheFirstTenthOfASecond)
{
    Press(kJump);
    Stick(1.0f, 0.0f);
    m_control->Tick(0.05f);
    EXPECT_EQ(m_control->GetLastWord(), 0u);
    // The limit itself is excluded: 0.05 + 0.05 still samples nothing, and the third tick, at 0.15
    // s, is the first to see the jump that has been pressed all along.
    m_control->Tick(0.05f);  // exactly 0.1 s
    EXPECT_EQ(m_control->GetLastWord(), 0u);
    // The move message goes out every tick all the same.
    EXPECT_EQ(m_recorder->Count("CharacterControlMove"), 2);
    EXPECT_EQ(m_recorder->Count("CharacterControlJump"), 0);
    m_control->Tick(0.05f);
    EXPECT_NE(m_control->GetLastWord() & (1u << 8), 0u);
}

TEST_F(PlayerControlTest, TheStickAndTheDirectionActionsMakeTheWord)
{
    Settle();
    struct Case
    {
        const char* what;
        float x, y;
        std::vector<PadAction> held;
        uint32_t horizontal, aim, vertical;
    };
    // The horizontal field has 1 for left and 2 for right, and opposite directions cancel to 0.
    // Aim has 1 for down and 2 for up, whereas vertical has 1 for up and 2 for down. With up and
    // down both held, aim cancels but vertical reports up. A stick has to pass 0.5, not just reach
    // it.
    const Case cases[] = {
        {"stick at the threshold", 0.5f, 0.0f, {}, 0, 0, 0},
        {"stick past the threshold", 0.51f, 0.0f, {}, 2, 0, 0},
        {"stick left", -0.9f, 0.0f, {}, 1, 0, 0},
        {"left and right held", 0.0f, 0.0f, {kMoveLeft, kMoveRight}, 0, 0, 0},
        {"right held", 0.0f, 0.0f, {kMoveRight}, 2, 0, 0},
        {"up and down", 0.0f, 0.0f, {kMoveUp, kMoveDown}, 0, 0, 1},
        {"down", 0.0f, -0.8f, {}, 0, 1, 2},
        {"up", 0.0f, 0.8f, {}, 0, 2, 1},
    };
    for (const Case& k : cases)
    {
        Clear();
        Stick(k.x, k.y);
        for (PadAction a : k.held)
            Hold(a);
        const uint32_t word = Word();
        EXPECT_EQ(Bits(word, 0), k.horizontal) << k.what;
        EXPECT_EQ(Bits(word, 4), k.aim) << k.what;
        EXPECT_EQ(Bits(word, 22), k.vertical) << k.what;
        // The top eight bits stay clear for all these inputs.
        EXPECT_EQ(word & 0xFF000000u, 0u) << k.what;
    }
}

TEST_F(PlayerControlTest, DodgeFallsBackToTheFacingAndJumpWhileDownIsADropDown)
{
    Settle();
    // Left and right cancel, so the dodge has no direction of its own and takes the one the entity
    // faces.
    Hold(kMoveLeft);
    Hold(kMoveRight);
    Press(kDodge);
    EXPECT_EQ(Bits(Word(), 2), 2u);  // facing right (x scale above 0)
    m_entity->SetScaleX(-1.0f);
    // The press is still set from before, so turning the entity is enough to turn the dodge from 2
    // (right) to 1 (left).
    EXPECT_EQ(Bits(Word(), 2), 1u);
    Clear();
    Hold(kMoveLeft);
    Press(kDodge);
    const uint32_t dodge = Word();
    EXPECT_EQ(Bits(dodge, 2), 1u);
    EXPECT_NE(dodge & (1u << 6), 0u);

    Clear();
    // At -0.6 the stick is past the drop-down threshold of 0.5, so bits 7 and 9 join the jump bit
    // 8 and the jump message carries true.
    Stick(0.0f, -0.6f);
    Press(kJump);
    const uint32_t word = Word();
    EXPECT_NE(word & (1u << 8), 0u);
    EXPECT_NE(word & (1u << 9), 0u);
    EXPECT_NE(word & (1u << 7), 0u);
    const auto jumps = m_recorder->Named("CharacterControlJump");
    ASSERT_FALSE(jumps.empty());
    EXPECT_TRUE(jumps.back().GetArgument<bool>());
}

TEST_F(PlayerControlTest, ShootGrenadeAndReloadBitsBecomeTheirMessages)
{
    Settle();
    Press(kShoot);
    Press(kGrenade);
    Stick(0.0f, 0.8f);
    // Pressed without being held: the reload acts on the press alone.
    Press(kReloadGun, false);
    const uint32_t word = Word();
    EXPECT_NE(word & (1u << 10), 0u);
    // One Press of the trigger sets both the pressed bit 11 and the held bit 15.
    EXPECT_NE(word & (1u << 11), 0u);
    EXPECT_NE(word & (1u << 15), 0u);
    EXPECT_EQ(Bits(word, 18), 2u);
    const auto shots = m_recorder->Named("CharacterControlShoot");
    // Exactly one shoot message, because Settle emptied the record and a single tick has run
    // since.
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].GetArgument<KyControlCharacterMessage::tShootData>().flags, 1u | 2u | 16u);
    const auto ability = m_recorder->Named("CharacterControlTriggerAbility");
    // The ability message carries the number 2, the same value as the field at bit 18, and its
    // activate flag travels in the result slot.
    ASSERT_EQ(ability.size(), 1u);
    EXPECT_EQ(ability[0].GetArgument<uint32_t>(), 2u);
    EXPECT_TRUE(ability[0].GetResult<KyControlCharacterMessage::tAbilityData>().activate);
    EXPECT_EQ(m_recorder->Count("CharacterControlReload"), 1);
}

TEST_F(PlayerControlTest, PausedGameDeadOwnerAndLoadingScreenReplaceTheInput)
{
    // Stands in for the game's pause and loading state. The flags are switched back one by one so
    // that each condition is seen by itself.
    KyFakeGameplayQueries queries;
    Settle();
    Press(kJump);
    Stick(1.0f, 1.0f);
    queries.m_paused = true;
    // This is bits 21 and 10, with the jump and the stick gone. Bit 10 without the trigger bits
    // still sends a shoot message, but its flags are 0, so the receiver sees the trigger let go.
    EXPECT_EQ(Word(), 0x200400u);
    EXPECT_EQ(m_recorder->Named("CharacterControlShoot").back().GetArgument<KyControlCharacterMessage::tShootData>().flags,
              0u);
    queries.m_paused = false;
    queries.m_loading = true;
    // Loading, like a dead owner below, leaves an entirely empty word, without bit 10.
    EXPECT_EQ(Word(), 0u);
    queries.m_loading = false;
    m_health->SetHealth(0.0f);
    EXPECT_EQ(Word(), 0u);
}

TEST_F(PlayerControlTest, OverrideWordsStackFourDeepWithTheShootBlockForced)
{
    Settle();
    Press(kJump);
    Send("PushOverridePlayerControl", 0);
    // The override replaces the pad's jump, and bit 10 (1024) is added to it: 0 | 1024 gives 1024.
    EXPECT_EQ(Word(), 1024u);
    // Together with the first 0 these fill the four places.
    for (uint32_t word : {1u, 2u, 0x100u})
        Send("PushOverridePlayerControl", word);
    // The fifth push is refused with a log line, so the top remains 0x100 and the word is 0x100 |
    // 1024 = 0x500.
    Send("PushOverridePlayerControl", 0x40u);  // a fifth
    EXPECT_EQ(m_log.Count("override control flags stack overflow"), 1);
    EXPECT_EQ(m_control->GetOverrideCount(), 4);
    EXPECT_EQ(Word(), 0x100u | 1024u);
    // Four pops empty the stack without complaint; the one after them is logged as an underflow.
    for (int i = 0; i < 4; ++i)
        Send("PopOverridePlayerControl", 0);
    EXPECT_EQ(m_log.Count("override control flags stack underflow"), 0);
    Send("PopOverridePlayerControl", 0);
    EXPECT_EQ(m_log.Count("override control flags stack underflow"), 1);

    Send("PushOverridePlayerControl", 2);
    Send("ClearOverridePlayerControl", 0);
    EXPECT_EQ(m_control->GetOverrideCount(), 0);

    // A remote copy ignores pushes and reports them handled.
    m_entity->SetAuthorityState(kEntityAuthorityRemote);
    // Built by hand because Send drops the return value, which matters here: the push is reported
    // as handled although the count stays 0.
    KyEntityMessage push(KyHash::Compute("PushOverridePlayerControl"));
    push.SetArgument(5u);
    EXPECT_EQ(m_control->HandleMessage(push), kMsgResultHandled);
    EXPECT_EQ(m_control->GetOverrideCount(), 0);
}

TEST_F(PlayerControlTest, EnableCountsAreNotClamped)
{
    Settle();
    Press(kJump);
    // Requests are counted and not merged: two disables and one enable leave 2 - 1 = 1, so control
    // is still off and each disable needs its own enable.
    SendBool("RequestEnablePlayerControl", false);
    SendBool("RequestEnablePlayerControl", false);
    SendBool("RequestEnablePlayerControl", true);
    EXPECT_EQ(m_control->GetControlDisableCount(), 1);
    EXPECT_EQ(Word(), 1024u);
    SendBool("RequestEnablePlayerControl", true);
    EXPECT_NE(Word() & (1u << 8), 0u);
    SendBool("RequestIgnorePlayerMoveLimits", true);
    EXPECT_EQ(m_control->GetIgnoreMoveLimitsCount(), 1);
}

TEST_F(PlayerControlTest, AutoShootTogglesOnlyWhenPermittedAndTapsTheTrigger)
{
    Settle();
    // No preferences are set here, so auto-shoot is not permitted and the toggle has no effect.
    // The trigger pressed in the same tick still gets through.
    Press(kAutoShoot);
    Press(kShoot);
    Word();
    EXPECT_FALSE(m_control->IsAutoShootOn());
    EXPECT_NE(m_control->GetLastWord() & (1u << 11), 0u);  // the press is not consumed
}

// With auto-shoot on, a plain gun is tapped once per its auto-shoot interval;
// a gun that charges is held for an interval, then rests for its cooldown. A
// charging gun whose shots detonate on command gets a release tick of its own
// after each hold, the command that sets the shots off.
TEST_F(PlayerControlTest, AutoShootFollowsTheGunInHand)
{
    // Lives on this stack, so the service pointer is set back to null before the test returns.
    KyGamePreferencesManager preferences;
    KyGameServices::Get().m_preferences = &preferences;
    // Without this permission the toggle would be ignored and the assertion inside the loop would
    // fail.
    preferences.GetGameUserPreferences(0)->m_controls.m_allowAutoShoot = 1;
    auto* armory = new KyArmoryComponent();
    m_entity->AddComponent(armory);
    KyGunData gun;
    // An interval of 0.5 s and a cooldown of 0.25 s. In one second that gives a plain gun two
    // taps, with one press, one held tick and one release for each.
    gun.autoshootfirerate = {0.5f, 0.0f};
    gun.autoshootfirecooldown = {0.25f, 0.0f};
    struct Case
    {
        float chargeTime;
        bool detonates;
        int presses;  // in the second after auto-shoot is switched on
        int held;
        int releases;
    };
    // Charging: held 0.5 s from the tick after the switch, 0.25 s rest, held again.
    for (const Case& c : {Case{-1.0f, false, 2, 2, 2}, Case{1.0f, false, 0, 44, 0}, Case{1.0f, true, 0, 44, 1}})
    {
        // In these cases -1 marks a gun that does not charge and 1 a gun that does.
        gun.chargeTime = c.chargeTime;
        gun.basicProjectile.detonate.enabled = c.detonates;
        AutoShootWith(*armory, gun);
        ASSERT_TRUE(m_control->IsAutoShootOn());
        int presses = 0, held = 0, releases = 0;
        // For a charging gun the 60 ticks hold about 30 held, 15 at rest and the start of a second
        // hold, about 44 held in all. That second hold does not end within the window, so the
        // detonating gun shows just one release.
        for (int tick = 0; tick < 60; ++tick)
        {
            const uint32_t word = Word();
            presses += (word >> 11) & 1u;
            releases += (word >> 12) & 1u;
            held += (word >> 15) & 1u;
        }
        EXPECT_EQ(presses, c.presses) << c.chargeTime << c.detonates;
        // The tolerance of 2 allows for the tick on which a sum of 1/60 steps crosses a limit.
        EXPECT_NEAR(held, c.held, 2) << c.chargeTime << c.detonates;
        EXPECT_EQ(releases, c.releases) << c.chargeTime << c.detonates;
        // Lets the timers run out, so the next gun's counts do not depend on this one.
        AutoShootOff();
    }
    KyGameServices::Get().m_preferences = nullptr;
}

// In an online game another machine's player shows the away clip over its
// head while its replayed word says away; this machine's own never does.
TEST_F(PlayerControlTest, AnotherMachinesPlayerShowsAwayWhenItsInputStops)
{
    // The sprite is exported before any control is initialised, because initialising is when the
    // control makes its away clip.
    KyClipTestBuilder clips;
    clips.Init();
    clips.ExportSprite("duvev.status.away", 300);
    KyGameSessionReplicationManager replication;
    KyGameServices::Get().m_replicationManager = &replication;
    for (const bool remote : {false, true})
    {
        auto* entity = new KyEntity();
        auto* control = new Control();
        // Index 1, as the fixture's own player already has index 0.
        control->SetPlayerIndex(1);
        entity->AddComponent(control);
        entity->InitializeComponents();
        KyMovieClipObject* away = control->GetAwayClip().Get();
        ASSERT_NE(away, nullptr);
        EXPECT_EQ(away->GetParent(), entity);
        EXPECT_FALSE(away->IsVisible());
        if (remote)
        {
            // Two steps: the entity's state is changed, then the control is told by message that
            // its authority is now remote.
            entity->SetAuthorityState(kEntityAuthorityRemote);
            KyEntityMessage peer(KyHash::Compute("InformAuthPeer"));
            peer.SetArgument(int32_t(kEntityAuthorityRemote));
            control->HandleMessage(peer);
        }
        // A second with no history from the other machine.
        for (int tick = 0; tick < 70; ++tick)
            control->Tick(1.0f / 60.0f);
        // Bit 21 is the away bit, also part of the paused word 0x200400. It appears for the remote
        // player alone, and the clip's visibility follows it.
        EXPECT_EQ((control->GetLastWord() & (1u << 21)) != 0, remote);
        EXPECT_EQ(away->IsVisible(), remote);
        // Destroyed within the loop, so neither entity outlives the clips and the replication
        // manager it uses.
        entity->Destroy();
    }
    KyGameServices::Get().m_replicationManager = nullptr;
    clips.Shutdown();
}

TEST_F(PlayerControlTest, ThresholdsComeFromTheXmlAndQueriesAnswer)
{
    Control control;
    ReadFrom(control, "<playercontrol><runthreshold>0.25</runthreshold><dropdownthreshold>x</dropdownthreshold>"
                      "</playercontrol>");
    EXPECT_FLOAT_EQ(control.GetRunThreshold(), 0.25f);
    // Text that is not a number leaves the default of 0.5 in place.
    EXPECT_FLOAT_EQ(control.GetDropDownThreshold(), 0.5f);

    int32_t index = -5;
    KyEntityMessage query(KyHash::Compute("QueryUserIndex"));
    // The answer is written through the pointer in the argument, so index has to outlive the call.
    // Its start value of -5 shows that it was really written.
    query.SetArgument<int32_t*>(&index);
    EXPECT_EQ(m_control->HandleMessage(query), kMsgResultHandled);
    EXPECT_EQ(index, 0);
    // The handler table is shared by all controls: two exist at this point, yet it was built once.
    // A handler added to the control changes the count checked next.
    EXPECT_EQ(Control::GetHandlerTableBuilds(), 1);
    EXPECT_EQ(Control::GetHandlerCount(), 14);

    KyEntityMessage restrict(KyHash::Compute("CharacterControlQueryRestrictExplodePush"));
    restrict.SetArgument<unsigned int>(0);
    EXPECT_EQ(m_control->HandleMessage(restrict), kMsgResultHandled);
    // Unlike the user index, this answer comes back in the message's result slot, with the handled
    // flag set as well.
    EXPECT_TRUE(restrict.GetResult<bool>());
    EXPECT_TRUE(restrict.HasFlag(KyEntityMessage::kFlagHandled));
}

// The player's hits show damage numbers as its user's preference says: the
// query that the weapons and the health component ask goes to the player's
// entity, and the control answers the preference byte, re-read when the
// preference changes. An entity that is gone answers no.
TEST_F(PlayerControlTest, TheDamageNumberQueryAnswersTheUsersPreference)
{
    KyGamePreferencesManager preferences;
    KyGameServices::Get().m_preferences = &preferences;
    KyGamePreferences* user = preferences.GetGameUserPreferences(0);
    ASSERT_NE(user, nullptr);
    // The message names the user whose preference changed, and the control must compare that with
    // its own user.
    auto changed = [&](int32_t userIndex) {
        KyEntityMessage message(KyHash::Compute("InformChangeEnableDamageNumbers"));
        message.SetArgument(userIndex);
        m_control->HandleMessage(message);
    };
    // Ends on 1, so that the check after the loop can tell a kept answer from a fresh read of 0.
    for (const uint8_t preference : {uint8_t(1), uint8_t(0), uint8_t(1)})
    {
        user->m_enableDamageNumbers = preference;
        changed(0);
        EXPECT_EQ(KyGameEntityUtils::QueryEnableDamageNumber(m_entity->GetHandle()), preference != 0);
    }
    // Another user's change leaves this player's answer alone.
    user->m_enableDamageNumbers = 0;
    // User 0's byte is now 0, but the message names user 1. The control does not read it again and
    // goes on answering with the 1 it has kept.
    changed(1);
    EXPECT_TRUE(KyGameEntityUtils::QueryEnableDamageNumber(m_entity->GetHandle()));
    KyGameServices::Get().m_preferences = nullptr;

    auto* other = new KyEntity();
    EXPECT_FALSE(KyGameEntityUtils::QueryEnableDamageNumber(other->GetHandle())) << "no answerer";
    const KyEntityHandle gone = other->GetHandle();
    other->Destroy();
    EXPECT_FALSE(KyGameEntityUtils::QueryEnableDamageNumber(gone));
}

TEST_F(PlayerControlTest, ThePlayerIsRegisteredWhileItLives)
{
    KyPlayerHandleArray players;
    KyGameEntityUtils::GetPlayerCharacters(players);
    // Nothing in the fixture registers the player explicitly; initialising its components did.
    ASSERT_EQ(players.count, 1);
    EXPECT_EQ(players.handles[0], m_entity->GetHandle());
    EXPECT_EQ(KyGameEntityUtils::GetPlayerIndex(m_entity->GetHandle()), 0);
    // Called on the component directly: leaving the level takes the player out of the registry,
    // and reusing the array shows that its count is set back to 0.
    m_control->RemoveEntity();
    KyGameEntityUtils::GetPlayerCharacters(players);
    EXPECT_EQ(players.count, 0);
}

// The enemies' target search reaches the living player through the list the
// senders build; a player that left the level offers itself no more.
TEST_F(PlayerControlTest, TheLivingPlayerOffersItselfAsTheEnemiesTarget)
{
    KyFbiTargetCandidateList candidates;
    // The list is filled by whoever answers the message. With one living player it holds a single
    // candidate, which ChooseFbiTarget then has to pick.
    KyFindFbiTargetEntitiesMessage::Send(candidates);
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_EQ(candidates[0].handle, m_entity->GetHandle());
    EXPECT_EQ(candidates[0].weight, 100u);
    EXPECT_EQ(KyGameEntityUtils::ChooseFbiTarget(), m_entity->GetHandle());
    m_control->RemoveEntity();
    // Emptied first, so that an empty list afterwards means that nobody offered itself.
    candidates.clear();
    KyFindFbiTargetEntitiesMessage::Send(candidates);
    EXPECT_TRUE(candidates.empty());
}
