/*
 * Drives the breakable shield component through messages, snapshots and network events, and checks
 * its health, its clip and what it sends out. The fixture builds each shield from a short XML text
 * and swaps the real network channel for a fake that records sends and hands back queued events. A
 * shield starts down, so the tests raise it first whenever they want it to absorb damage. Damage
 * then goes in by message, and the results are read from the shield itself, from the recording
 * wielder and from the fake channel. Tests of remote copies change the entity's authority before
 * they feed it data.
 */
#include "game/level/KyBreakableShieldComponent.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>
#include <vector>

#include "engine/anim/KyMemoryInputStream.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyOutputStream.h"
#include "engine/entity/messages/KyInformHudMessage.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "engine/render/KyMovieClipObject.h"
#include "game/flow/KyGameComponentUtils.h"
#include "game/actors/KyComponentNetEvents.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyPlayerControlComponent_local.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/online/KyGameUserManagerBase.h"
#include "game/level/KyLevelDamage_local.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/game/actors/KyClipTestSupport.h"
#include "tests/game/profile/KyProfileTestSupport.h"

namespace
{
// The bytes a snapshot writes.
class BsBytes : public KyOutputStream
{
public:
    void WriteU8(uint8_t value) override { m_bytes.push_back(value); }
    std::vector<uint8_t> m_bytes;
};

// A channel that keeps what is sent and hands back what the test queues.
class BsChannel : public KyComponentNetChannel
{
public:
    bool Send(const KyEntity&, uint8_t kind, const uint8_t* data, size_t size) override
    {
        m_kinds.push_back(kind);
        m_sent.emplace_back(data, data + size);
        return true;
    }
    // Ahead of the frame 5 that Fetch stamps on its events, so a queued event already lies in the
    // past when a copy plays back.
    uint32_t GetPlaybackFrame() const override { return 10; }
    // Hands out queued events only when the asked window holds frame 5, and at most `capacity` of
    // them. The queue is not emptied, so a later window that still covers frame 5 gets the same
    // events again. Each event points into m_queued, which must stay unchanged while the caller
    // reads it, and its size is kept in one byte.
    uint32_t Fetch(const KyEntityHandle&, uint32_t first, uint32_t last, uint8_t, KyComponentNetEvent* out,
                   uint32_t capacity) const override
    {
        uint32_t count = 0;
        for (size_t i = 0; i < m_queued.size() && count < capacity; ++i)
            if (5 >= first && 5 <= last)
                out[count++] = KyComponentNetEvent{5, 0, uint8_t(m_queued[i].size()), m_queued[i].data()};
        return count;
    }
    std::vector<uint8_t> m_kinds;
    std::vector<std::vector<uint8_t>> m_sent;
    std::vector<std::vector<uint8_t>> m_queued;
};

// A shield with a five-frame clip "shield" (or none), a wielder that records
// the pushes it is asked for, and a fake network channel.
class BreakableShieldTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        // Has to come before Make, which relies on ReadXml to turn the breakableshield element
        // into a component.
        KyGameComponentUtils::RegisterComponentTypes();
        m_clips.Init();
        // Sprite 2 gets five frames and is exported as "shield", the name that the damage state
        // test gives as its asset.
        m_clips.Sprite(2, 5);
        m_clips.Export("shield", 2);
        KyComponentNetChannel::SetOverride(&m_channel);
    }
    void TearDown() override
    {
        // The override points at a member of this fixture, so it is taken back before the fixture
        // goes away.
        KyComponentNetChannel::SetOverride(nullptr);
        // Handles are resolved afresh because an entity may already be gone by now. The entities
        // go before their component types are unregistered.
        for (const KyEntityHandle& handle : m_made)
            if (KyEntity* entity = handle.Get(); entity != nullptr && entity->IsAlive())
                entity->Destroy();
        EndFrame();
        KyGameComponentUtils::UnregisterComponentTypes();
        EntityFixture::TearDown();
        m_clips.Shutdown();
    }
    // Wraps the given settings in an entity and returns its shield. The serial 3 matches the kind
    // expected on the sent event and the first byte expected in the snapshot. Each call points
    // m_entity at the newest entity, so a test that changes authority must do so before it makes
    // another shield.
    KyBreakableShieldComponent* Make(const std::string& body)
    {
        const std::string text = "<entity><breakableshield serial=\"3\">" + body + "</breakableshield></entity>";
        tinyxml2::XMLDocument document;
        document.Parse(text.c_str());
        auto* entity = new KyEntity();
        EXPECT_TRUE(entity->ReadXml(document.RootElement()));
        m_entity = entity;
        m_made.push_back(entity->GetHandle());
        return entity->GetComponent<KyBreakableShieldComponent>();
    }
    // The sign of scaleX sets the facing: -1 faces left. The recorder answers every message as
    // handled and keeps only the push and damage state requests.
    KyEntity* MakeWielder(float x, float scaleX)
    {
        auto* wielder = new KyEntity();
        wielder->SetPosition(x, 4.0f);
        wielder->SetScaleX(scaleX);
        auto* recorder = new KyEntityTest::RecordingComponent("wielder", 0);
        recorder->m_onMessage = [this](KyEntityMessage& m) {
            if (m.GetId() == KyHash::Compute("RequestExplodePush"))
            {
                // The push's position travels in the message's result and its strength in the
                // argument, so both are read here.
                m_burst.push_back(m.GetResult<Math::KyVector2>());
                m_power = m.GetPointerArgument<KyExplodePushData>()->maxpower;
            }
            if (m.GetId() == KyHash::Compute("BreakableShield.SendDamageState"))
                m_fractions.push_back(m.GetArgument<float>());
            return int32_t(kMsgResultHandled);
        };
        wielder->AddComponent(recorder);
        m_made.push_back(wielder->GetHandle());
        return wielder;
    }
    // Sends one damage message and returns the damage left in the struct, which is the part the
    // shield let through: 30 against a health of 20 returns 10. The source type 4 comes back as
    // the last byte of the shatter event.
    static float Hit(KyBreakableShieldComponent* shield, float damage, const char* message = "ApplyShieldDamage",
                     float gate = 0.0f)
    {
        KyDamageMessage::KyShieldDamageDataStruct data;
        data.damage = damage;
        data.armorDamagePercent = gate;
        data.sourceType = 4;
        KyEntityMessage hit{KyHash(message)};
        hit.SetArgument(&data);
        hit.SetResult(0);
        EXPECT_EQ(shield->HandleMessage(hit), kMsgResultHandled);
        return data.damage;
    }

    KyClipTestBuilder m_clips;
    BsChannel m_channel;
    KyEntity* m_entity = nullptr;
    std::vector<KyEntityHandle> m_made;
    std::vector<Math::KyVector2> m_burst;
    std::vector<float> m_fractions;
    float m_power = 0.0f;
};

TEST_F(BreakableShieldTest, HealthHasAFloorOfOneAndGrowsWithTheDeltaHealthBonus)
{
    KyBreakableShieldComponent* shield = Make("<health>0.5</health>");
    EXPECT_EQ(shield->GetMaxHealth(), 1.0f);
    EXPECT_EQ(shield->GetHealth(), 0.0f);  // starts down

    KyBreakableShieldComponent* big = Make("<health>20</health>");
    KyStatModifier bonus;
    bonus.stat = KyHash::Compute("deltahealth");
    bonus.SetFloat(50.0f);
    KyEntityMessage apply{KyHash("ApplyStatModifier")};
    apply.SetArgument<const KyStatModifier*>(&bonus);
    // The result tells the shield whether to add the modifier (true) or take it away (false).
    apply.SetResult(true);
    EXPECT_EQ(big->HandleMessage(apply), kMsgResultHandled);
    // The bonus is in place before the raise, which fills the health to 20 x 1.5 = 30. Taking the
    // bonus away later leaves the health already given at 30.
    big->Raise(KyEntityHandle());
    EXPECT_FLOAT_EQ(big->GetHealth(), 30.0f);
    apply.SetResult(false);
    big->HandleMessage(apply);
    EXPECT_EQ(big->GetHealthBonus(), 0.0f);
    EXPECT_FLOAT_EQ(big->GetHealth(), 30.0f);

    KyStatModifier other;
    other.stat = KyHash::Compute("armor");
    KyEntityMessage unknown{KyHash("ApplyStatModifier")};
    unknown.SetArgument<const KyStatModifier*>(&other);
    EXPECT_EQ(big->HandleMessage(unknown), kMsgResultNotHandled);
}

TEST_F(BreakableShieldTest, AbsorbsUpToItsHealthThenShattersAndPushesTheWielderBackwards)
{
    KyBreakableShieldComponent* shield = Make("<health>20</health><shattertumbleforce>6</shattertumbleforce>");
    KyEntity* wielder = MakeWielder(2.0f, -1.0f);
    EXPECT_EQ(Hit(shield, 30.0f), 30.0f);  // down: passes untouched
    shield->Raise(wielder->GetHandle());
    // An estimate reports the same leftover, 30 - 20 = 10, but costs the shield no health.
    EXPECT_EQ(Hit(shield, 30.0f, "EstimateShieldDamage"), 10.0f);
    EXPECT_EQ(shield->GetHealth(), 20.0f);
    EXPECT_EQ(Hit(shield, 30.0f, "ApplyShieldDamage", -100.0f), 30.0f);  // gated past the shield
    EXPECT_EQ(Hit(shield, 5.0f), 0.0f);
    EXPECT_EQ(shield->GetHealth(), 15.0f);
    // Absorbed damage alone sends nothing; the event goes out only when the shield breaks.
    EXPECT_TRUE(m_channel.m_sent.empty());
    EXPECT_EQ(Hit(shield, 30.0f), 15.0f);
    EXPECT_EQ(shield->GetHealth(), 0.0f);
    ASSERT_EQ(m_burst.size(), 1u);  // launched from its left: it faces left
    // The wielder stands at x 2 and faces left, so the push sits half a unit in front of it, at
    // 1.5.
    EXPECT_EQ(m_burst[0], Math::KyVector2(1.5f, 4.0f));
    EXPECT_EQ(m_power, 6.0f);
    // The shatter event: kind 0, the wielder's network id, damagers, last hitter, damage kind.
    ASSERT_EQ(m_channel.m_sent.size(), 1u);
    EXPECT_EQ(m_channel.m_kinds[0], 3);
    const uint32_t id = uint32_t(wielder->GetNetworkId());
    // The id is written low byte first. Hit names no hitter, so the damager mask is 0 and the last
    // hitter is 0xFF.
    EXPECT_EQ(m_channel.m_sent[0], (std::vector<uint8_t>{0, uint8_t(id), uint8_t(id >> 8), uint8_t(id >> 16),
                                                          uint8_t(id >> 24), 0, 0xFF, 4}));
}

TEST_F(BreakableShieldTest, DamageStatesPickFramesOrTellTheWielder)
{
    struct Case
    {
        uint16_t frames;
        float fraction;
        uint16_t frame;
    };
    // The expected frames fit 1 + floor((1 - fraction) x (frames - 1)), with the fraction held to
    // 0..1. For 0.4 of five frames that is 1 + floor(2.4) = 3. At 0.01 it is still frame 4: the
    // last frame is kept for a shield with nothing left.
    for (const Case& c : {Case{5, 1.0f, 1}, Case{5, 0.4f, 3}, Case{5, 0.0f, 5}, Case{5, 0.01f, 4}, Case{2, 0.5f, 1},
                          Case{5, 2.0f, 1}, Case{5, -1.0f, 5}})
        EXPECT_EQ(KyBreakableShieldComponent::DamageFrame(c.frames, c.fraction), c.frame) << c.fraction;

    KyBreakableShieldComponent* shield = Make("<asset>shield</asset><health>10</health>"
                                              "<displaydamagestates>true</displaydamagestates>");
    KyMovieClipObject* clip = shield->GetShieldClip().Get();
    ASSERT_NE(clip, nullptr);
    EXPECT_FALSE(clip->IsVisible());
    shield->Raise(KyEntityHandle());
    EXPECT_TRUE(clip->IsVisible());
    EXPECT_EQ(clip->GetCurrentFrame(), 1);
    // 6 of 10 is lost, which leaves the fraction 0.4 and so frame 3.
    Hit(shield, 6.0f);
    EXPECT_EQ(clip->GetCurrentFrame(), 3);

    KyEntity* wielder = MakeWielder(0.0f, 1.0f);
    // Without an asset there is no clip to move, so the wielder is told the fraction instead: 7.5
    // / 10 = 0.75. The raise itself reports nothing, hence the single entry.
    KyBreakableShieldComponent* bare = Make("<health>10</health><displaydamagestates>true</displaydamagestates>");
    bare->Raise(wielder->GetHandle());
    Hit(bare, 2.5f);
    ASSERT_EQ(m_fractions.size(), 1u);
    EXPECT_FLOAT_EQ(m_fractions[0], 0.75f);
}

TEST_F(BreakableShieldTest, SnapshotIsByteExactAndARemoteCopyShattersFromIt)
{
    KyBreakableShieldComponent* shield = Make("<health>4</health>");
    shield->Raise(KyEntityHandle());
    Hit(shield, 1.5f);
    BsBytes out;
    ASSERT_TRUE(shield->ToSnapshot(out, 0));
    const std::vector<uint8_t> bytes = out.m_bytes;
    // Health is fixed point with 8 fraction bits, low byte first: 640 is 0x0280. The damager mask,
    // the last hitter (0xFF for none) and the damage kind follow.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{3, 0x80, 0x02, 0, 0xFF, 0}));  // 2.5 x 256 = 640

    KyBreakableShieldComponent* copy = Make("<health>4</health>");
    m_entity->SetAuthorityState(kEntityAuthorityRemote);
    copy->Raise(KyEntityHandle());
    // The reader starts after the leading 3, because FromSnapshot expects the body alone.
    KyMemoryInputStream in(bytes.data() + 1, uint32_t(bytes.size() - 1));
    EXPECT_TRUE(copy->FromSnapshot(in));
    EXPECT_EQ(copy->GetHealth(), 2.5f);

    // Zero health breaks the raised copy. Mask 0x05 names players 0 and 2 as damagers, and player
    // 2 hit last.
    const uint8_t broken[] = {0, 0, 0x05, 2, 7};
    KyMemoryInputStream shatter(broken, sizeof(broken));
    EXPECT_TRUE(copy->FromSnapshot(shatter));
    EXPECT_EQ(copy->GetHealth(), 0.0f);
    EXPECT_EQ(copy->GetLastHitter(), 2);
    EXPECT_EQ(copy->GetDamagers(), 5u);

    // A last hitter out of range is dropped whole.
    copy->Raise(KyEntityHandle());
    const uint8_t bad[] = {0, 0, 0x01, 40, 7};
    KyMemoryInputStream refused(bad, sizeof(bad));
    // The read still reports success, yet none of the values are taken: health stays at the 4 the
    // raise gave, not the 0 sent, and the mask keeps its earlier 5, which the raise did not clear.
    EXPECT_TRUE(copy->FromSnapshot(refused));
    EXPECT_EQ(copy->GetHealth(), 4.0f);
    EXPECT_EQ(copy->GetDamagers(), 5u);
}

TEST_F(BreakableShieldTest, RemoteCopiesReplayShatterEventsAndDropShortOnes)
{
    KyBreakableShieldComponent* shield = Make("<health>4</health>");
    m_entity->SetAuthorityState(kEntityAuthorityRemote);
    shield->Raise(KyEntityHandle());
    // The three-byte event comes first, to show that dropping it does not stop the full one behind
    // it. That one carries mask 0x02, last hitter 1 and damage kind 3.
    m_channel.m_queued = {{0, 1, 2}, {0, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 1, 3}};
    KyEntityMessage tick{KyHash("PostTick")};
    tick.SetArgument(1.0f / 60.0f);
    tick.SetResult(false);
    shield->HandleMessage(tick);
    EXPECT_EQ(shield->GetHealth(), 0.0f);
    EXPECT_EQ(shield->GetLastHitter(), 1);
    EXPECT_EQ(shield->GetDamagers(), 2u);
    EXPECT_TRUE(m_channel.m_sent.empty());  // a replayed shatter is not sent on
}

TEST_F(BreakableShieldTest, TheBreakerScoresWithItsDifficultysScoreBonus)
{
    // Player 2 plays the third difficulty: health 150 %, score bonus 50 %.
    KyDifficultySettingsEntry difficulty[3] = {{100.0f, 0.0f, 0.0f}, {100.0f, 0.0f, 25.0f}, {150.0f, 0.0f, 50.0f}};
    KyGameUserManagerBase users;
    KyGameUserBase user;
    KyGameUserProfile profile;
    profile.SetValid(true);
    // Categories count from 0, so 2 selects the third entry.
    profile.SetDifficultyCategory(2);
    user.m_profile = &profile;
    // The index 2 has to agree everywhere: session player, user slot, control component, character
    // slot and the last hitter in the snapshot.
    user.m_sessionPlayerIndex = 2;
    users.m_users[2] = &user;
    KyGameServices::Get().m_userManager = &users;
    KyGameServices::Get().m_difficultySettings = difficulty;
    auto* player = new KyEntity();
    auto* control = new KyPlayerControlComponent();
    control->SetPlayerIndex(2);
    player->AddComponent(control);
    m_made.push_back(player->GetHandle());
    KyGameEntityUtils::SetPlayerCharacterSlot(player->GetHandle(), 2);

    std::vector<float> multipliers;
    auto* listener = new KyEntity();
    auto* recorder = new KyEntityTest::RecordingComponent("score", 0);
    recorder->m_onMessage = [&multipliers](KyEntityMessage& message) {
        // Other messages yield no score info and are skipped.
        if (const auto* info = KyAddScoreMessage::GetAddScoreInfo(message))
            multipliers.push_back(info->multiplier);
        return int32_t(kMsgResultHandled);
    };
    listener->AddComponent(recorder);
    m_made.push_back(listener->GetHandle());
    // The score is caught by subscription, since this listener has no tie to the shield.
    Mgr()->SubscribeToMsg(listener->GetHandle(), KyHash::Compute("AddScore"));

    // A copy told by the owner's snapshot that player 2 broke it.
    KyBreakableShieldComponent* shield = Make("<health>4</health><deathscore>shieldbreak</deathscore>");
    m_entity->SetAuthorityState(kEntityAuthorityRemote);
    shield->Raise(KyEntityHandle());
    // Health 0, mask 0x04 for player 2 alone, last hitter 2.
    const uint8_t broken[] = {0, 0, 0x04, 2, 7};
    KyMemoryInputStream shatter(broken, sizeof(broken));
    EXPECT_TRUE(shield->FromSnapshot(shatter));
    ASSERT_EQ(multipliers.size(), 1u);
    // A bonus of 50 % gives 1 + 50 / 100 = 1.5.
    EXPECT_FLOAT_EQ(multipliers[0], 1.5f);

    KyGameEntityUtils::ClearPlayerCharacters();
    // The services hold pointers to locals of this test, so they are reset before those locals
    // end.
    KyGameServices::Get() = KyGameServices();
}
}  // namespace
