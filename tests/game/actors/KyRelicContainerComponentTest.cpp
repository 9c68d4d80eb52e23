// The relic container: its juice economy, pickups, stat modifiers, the
// activation cycle, relic builds and the activation events to the peers.
#include "game/actors/KyRelicContainerComponent.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <limits>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/messages/KyControlCharacterMessage.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "engine/entity/messages/KyTriggerMessage.h"
#include "engine/input/KyGameUserBase.h"
#include "game/online/KyGameServices.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyRelicLibrary.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/game/actors/KyGenericCharacterTestSupport.h"
#include "game/actors/KyRelicContainer_local.h"
#include "engine/media/PlatformAudio.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/KyResourceTestSupport.h"
#include "game/online/KySoundMessage.h"
#include "platform/audio/PlatformMixer.h"
#include "tests/game/actors/KyClipTestSupport.h"
#include "tests/game/level/KyLevelAudioTestSupport.h"
#include "tools/KySoundWriter.h"
#include "tests/game/profile/KyProfileTestSupport.h"

namespace
{
// The id is the hash of the name, so tests select a relic with KyHash::Compute(name). The passive
// groups are ordered by level: the first belongs to level 1, the second to level 2.
KyRelicData Relic(const char* name, int32_t type, std::vector<KyRelicBuffGroup> passive)
{
    KyRelicData relic;
    relic.m_name = name;
    relic.m_id = KyHash::Compute(name);
    relic.m_activeAbilityType = type;
    relic.m_activeAbilitySettings.time = 2.0f;
    relic.m_passiveBuffGroups = std::move(passive);
    return relic;
}

// Puts the container on an entity beside a recording component that plays the rest of the
// character. Tests send messages straight to the container and then check its getters or what the
// recorder has noted.
class RelicContainerTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        // The global instance points at a member of this fixture, so TearDown must clear it before
        // the fixture goes away. Tests may replace the two relics set here, as each SetUp installs
        // them anew.
        KyGameDesignData::SetInstance(&m_design);
        m_design.GetRelicLibrary()->SetRelics(
            {Relic("default_assault", 0, {{"tough1"}, {"tough2"}}), Relic("flyer", 1, {})});
    }
    void TearDown() override
    {
        KyGameDesignData::SetInstance(nullptr);
        EntityFixture::TearDown();
    }
    // The activation text is the inner XML of the mutationactivation tag. A second call in one
    // test switches m_entity and m_relic to a new pair, while the records such as m_buffs and
    // m_effects keep growing.
    KyRelicContainerComponent* Make(const std::string& activation, int32_t authority = 1)
    {
        m_entity = new KyEntity();
        m_entity->SetAuthorityState(KyEntityAuthorityState(authority));
        auto* owner = new KyEntityTest::RecordingComponent("owner", 0);
        // Stands in for the character's other components. Some queries are answered through the
        // result code, some through an out pointer, and some messages are only noted and fall
        // through to not handled at the end.
        owner->m_onMessage = [this](KyEntityMessage& message) {
            if (message.GetId() == KyHash::Compute("HealthIsAlive"))
                return int32_t(kMsgResultHandled);
            // The message result tells applying from removing, so the log reads "tough1+" and then
            // "tough1-" and also shows the order of the two.
            if (message.GetId() == KyHash::Compute("Player.InvokeBuff"))
                m_buffs.push_back(std::string(message.GetArgument<const KyStringFixed<64>*>()->CStr()) +
                                  (message.GetResult<bool>() ? "+" : "-"));
            if (m_playSounds && message.GetId() == KyHash::Compute("RequestPlaySound"))
            {
                // Only with m_playSounds set does the request reach the audio manager, and the
                // container gets a real handle back. Otherwise the request falls through as not
                // handled.
                const KySoundMessage::tSoundInfo* info = KySoundMessage::GetSoundInfo(message);
                KySoundMessage::SetPlayHandleResult(KyAudioManager::GetInstance()->PlaySnd(info->name.CStr()),
                                                    message);
                return int32_t(kMsgResultHandled);
            }
            if (message.GetId() == KyHash::Compute("QueryCharacterUnderground"))
                return int32_t(m_underground ? kMsgResultHandled : kMsgResultNotHandled);
            if (message.GetId() == KyHash::Compute("CharacterControlGrenade"))
                ++m_grenades;
            if (message.GetId() == KyHash::Compute("RequestSkyRangerFly"))
                return int32_t(m_flyAnswer ? kMsgResultHandled : kMsgResultNotHandled);
            if (message.GetId() == KyHash::Compute("ApplyStatModifier"))
            {
                // Sums what is in force: applying adds the value and removing subtracts it. A
                // total of 0 at the end shows that everything applied was taken off again.
                const auto* modifier = message.GetPointerArgument<KyStatModifier>();
                if (modifier != nullptr && modifier->stat == KyHash::Compute("deltaspeed"))
                    m_deltaSpeed += (message.GetResult<bool>() ? 1.0f : -1.0f) * modifier->GetFloat();
            }
            if (message.GetId() == KyHash::Compute("RequestCachedPhysicsVelocity"))
            {
                if (auto* out = message.GetArgument<Math::KyVector2*>())
                    *out = m_velocity;
                return int32_t(kMsgResultHandled);
            }
            if (message.GetId() == KyHash::Compute("ArmoryRequestMeleeSweepAttack"))
                ++m_sweeps;
            if (message.GetId() == KyHash::Compute("ParticleAddEffect"))
            {
                // The name is stored first, so the count is at least 1 and the made-up pointer is
                // never null: 0x1000 for the first effect, 0x2000 for the second. It only serves
                // as an identity and must not be dereferenced.
                m_effects.push_back(KyParticleMessageDefs::GetEffectName(message));
                KyParticleMessageDefs::SetEffectResult(
                    reinterpret_cast<KyParticleEffect*>(uintptr_t(0x1000 * m_effects.size())), message);
                return int32_t(kMsgResultHandled);
            }
            if (message.GetId() == KyHash::Compute("QueryUserIndex"))
            {
                if (auto* out = message.GetArgument<int32_t*>())
                    *out = 0;
                return int32_t(kMsgResultHandled);
            }
            if (message.GetId() == KyHash::Compute("ParticleRemoveEffect"))
                ++m_effectsRemoved;
            if (message.GetId() == KyHash::Compute("CharacterChangeWeapon"))
                if (const char* gun = message.GetArgument<const char*>())
                    m_weapons.push_back(gun);
            if (message.GetId() == KyHash::Compute("ApplyStatModifierNotTracked"))
                if (const auto* modifier = message.GetPointerArgument<KyStatModifier>())
                    m_untracked.push_back((message.GetResult<bool>() ? "+" : "-") + std::to_string(modifier->GetInt()));
            if (message.GetId() == KyHash::Compute("RequestAddCustomFoleyGroundEffect"))
                m_foley.push_back(message.GetArgument<KyStringFixed<64>>().CStr());
            if (message.GetId() == KyHash::Compute("Relic.ActivateLowerGravity"))
                if (const auto* gravity = message.GetPointerArgument<KyActiveAbility::KyLowerGravitySettings>())
                    m_lowerGravity.push_back(*gravity);
            return int32_t(kMsgResultNotHandled);
        };
        m_entity->AddComponent(owner);
        m_relic = new KyRelicContainerComponent();
        tinyxml2::XMLDocument document;
        const std::string xml = "<reliccontainer><mutationactivation>" + activation +
                                "</mutationactivation></reliccontainer>";
        // EXPECT is used because the ASSERT macros return without a value and so do not compile in
        // a function that returns a pointer.
        EXPECT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
        m_relic->ReadXml(document.RootElement());
        // The activation event test uses the same number: it expects 5 as the kind of the sent
        // events and stores its replayed events under 5.
        m_relic->SetSerial(5);
        m_entity->AddComponent(m_relic);
        m_entity->InitializeComponents();
        return m_relic;
    }
    // Builds the activation settings most tests share. The cooldown is 0, so an ability can be
    // triggered again right after it ends, and regeneration is off unless asked for, so juice
    // changes only when a test changes it.
    static std::string Settings(float required, int32_t capacity, float regen = 0.0f)
    {
        return "<juicerequired>" + std::to_string(required) + "</juicerequired><juiceregen>" + std::to_string(regen) +
               "</juiceregen><stashcapacity>" + std::to_string(capacity) +
               "</stashcapacity><activatecooldown>0</activatecooldown>";
    }
    // Delivers the tick to the container alone, not to the whole entity. A dt of 0 lets it process
    // pending work, such as a new relic or a trigger, without any time passing.
    void PostTick(float dt = 1.0f / 60.0f)
    {
        KyEntityMessage message(KyHash::Compute("PostTick"));
        message.SetArgument(dt);
        message.SetResult(false);
        m_relic->HandleMessage(message);
    }
    // For most abilities this only asks for the activation, which happens in the next PostTick.
    // Grenades are the exception and are thrown while this message is handled.
    void Trigger()
    {
        KyEntityMessage message(KyHash::Compute("CharacterControlTriggerAbility"));
        message.SetArgument(uint32_t(0));
        message.SetResult(KyControlCharacterMessage::tAbilityData{true, false});
        m_relic->HandleMessage(message);
    }
    void Pickup(float amount)
    {
        KyEntityMessage message(KyHash::Compute("AcquireMutationJuice"));
        message.SetArgument(amount);
        message.SetResult(m_entity->GetNetworkId());
        m_relic->HandleMessage(message);
    }
    // The result flag chooses between applying and removing. The modifier lives on this stack
    // frame and is passed by pointer, so it is valid only during the call.
    void Stat(const char* name, bool apply, int32_t value = 0)
    {
        KyStatModifier modifier;
        modifier.stat = KyHash::Compute(name);
        modifier.SetInt(value);
        KyEntityMessage message(KyHash::Compute("ApplyStatModifier"));
        message.SetArgument<const KyStatModifier*>(&modifier);
        message.SetResult(apply);
        m_relic->HandleMessage(message);
    }

    KyGameDesignData m_design;
    KyEntity* m_entity = nullptr;
    KyRelicContainerComponent* m_relic = nullptr;
    std::vector<std::string> m_buffs;
    int m_grenades = 0;
    // The answer to a fly request. Setting it to false makes the activation of a fly relic fail.
    bool m_flyAnswer = true;
    bool m_underground = false;
    bool m_playSounds = false;  // the owner plays requested sounds on the audio manager
    // Net "deltaspeed" in force on the character, in percent.
    float m_deltaSpeed = 0.0f;
    Math::KyVector2 m_velocity;
    int m_sweeps = 0;
    std::vector<std::string> m_effects;
    int m_effectsRemoved = 0;
    std::vector<std::string> m_foley;  // ground effects handed to the character's foley
    std::vector<KyActiveAbility::KyLowerGravitySettings> m_lowerGravity;
    std::vector<std::string> m_weapons;    // "CharacterChangeWeapon" gun ids
    std::vector<std::string> m_untracked;  // not-tracked stat modifiers, "+value" or "-value"
};
}  // namespace

TEST_F(RelicContainerTest, CapacityIsClampedToNineCharges)
{
    struct Case
    {
        int32_t stash;
        int32_t capacity;
        float maxJuice;
    };
    // The stash is limited to 0..9 and the maximum juice follows from the limited value: 12
    // becomes 9 and 9 * 2 = 18, while -3 becomes 0 and holds no juice.
    for (const Case& c : {Case{12, 9, 18.0f}, Case{-3, 0, 0.0f}, Case{4, 4, 8.0f}})
    {
        Make(Settings(2.0f, c.stash));
        EXPECT_EQ(m_relic->GetCapacity(), c.capacity) << c.stash;
        EXPECT_FLOAT_EQ(m_relic->GetMaxJuice(), c.maxJuice) << c.stash;
    }
    // A stat modifier adds charges within the same bound.
    Make(Settings(2.0f, 8));
    // 8 + 3 would be 11 and is cut to 9. Taking the modifier off gives 8 again, not 9 - 3 = 6, so
    // the limit must apply to the sum and must not overwrite the parts.
    Stat("deltagrenademax", true, 3);
    EXPECT_EQ(m_relic->GetCapacity(), 9);
    Stat("deltagrenademax", false, 3);
    EXPECT_EQ(m_relic->GetCapacity(), 8);
}

TEST_F(RelicContainerTest, NoJuiceRequiredMeansFullJuiceAndNoTrigger)
{
    Make(Settings(0.0f, 3));
    EXPECT_FLOAT_EQ(m_relic->GetJuice(), 1.0f);
    // One tick before the trigger builds the relic state and one after it would carry out a
    // pending activation, so neither the immediate nor the delayed path can go unnoticed.
    PostTick();
    Trigger();
    PostTick();
    EXPECT_FALSE(m_relic->IsActive());
    EXPECT_EQ(m_grenades, 0);
}

TEST_F(RelicContainerTest, APickupOfNothingStillCreditsAnEighth)
{
    Make(Settings(2.0f, 3));
    PostTick();
    // A pickup is first collected in the gain of the current tick; the next PostTick moves it into
    // the juice. Regeneration is 0 here, so the 0.125 can only come from the pickup.
    Pickup(0.0f);
    EXPECT_FLOAT_EQ(m_relic->GetJuiceGainedThisTick(), 0.125f);
    PostTick();
    EXPECT_FLOAT_EQ(m_relic->GetJuice(), 0.125f);
    Pickup(std::numeric_limits<float>::quiet_NaN());  // not a number: nothing
    // The previous PostTick has emptied the gain, so 0 means that the invalid amount added
    // nothing, not even the minimum of an eighth.
    EXPECT_FLOAT_EQ(m_relic->GetJuiceGainedThisTick(), 0.0f);
}

TEST_F(RelicContainerTest, ForceDefaultRelicSelectsTheDefaultBothWays)
{
    Make(Settings(2.0f, 3));
    m_relic->SetRelic(KyHash::Compute("flyer"), 3);
    for (bool apply : {true, false})
    {
        // Selecting "flyer" at level 3 again gives each round something to change. Otherwise the
        // second round would start from the default relic and pass without the stat doing
        // anything.
        m_relic->SetRelic(KyHash::Compute("flyer"), 3);
        Stat("forcedefaultrelic", apply);
        EXPECT_EQ(m_relic->GetRelicId(), KyHash::Compute("default_assault"));
        EXPECT_EQ(m_relic->GetRelicLevel(), 1u);
    }
}

TEST_F(RelicContainerTest, ARelicIsRebuiltWhenOnlyItsLevelChanges)
{
    Make(Settings(2.0f, 3));
    // SetRelic only records the choice; the buffs change in the next PostTick. Level 1 uses the
    // first passive group.
    m_relic->SetRelic(KyHash::Compute("default_assault"), 1);
    PostTick();
    EXPECT_EQ(m_buffs, (std::vector<std::string>{"tough1+"}));
    m_relic->SetRelic(KyHash::Compute("default_assault"), 2);
    PostTick();
    // The buff of the old level is removed before the new one is applied, so the two levels are
    // never in force together.
    EXPECT_EQ(m_buffs, (std::vector<std::string>{"tough1+", "tough1-", "tough2+"}));
    m_relic->SetRelic(KyHash::Compute("default_assault"), 2);
    PostTick();
    EXPECT_EQ(m_buffs.size(), 3u);  // nothing changed: no rebuild
}

TEST_F(RelicContainerTest, APlayerWithoutARelicHasNoneAndThrowsGrenades)
{
    // The library's first relic has passive buffs: a player who equipped
    // nothing must not get them.
    Make(Settings(1.0f, 3, 60.0f));
    // With 60 juice per second this tick of 1/60 second yields 1 juice, which is one charge at a
    // requirement of 1. The trigger below needs that charge.
    PostTick();
    EXPECT_EQ(m_relic->GetRelicData(), nullptr);
    EXPECT_TRUE(m_buffs.empty());
    Trigger();
    EXPECT_EQ(m_grenades, 1);

    // Equipping a relic builds it; taking it off again removes its buffs.
    m_relic->SetRelic(KyHash::Compute("default_assault"), 1);
    PostTick();
    ASSERT_NE(m_relic->GetRelicData(), nullptr);
    // The id with all bits set selects no relic. It differs from an unknown id, which falls back
    // to the first relic of the library.
    m_relic->SetRelic(0xFFFFFFFFu, 1);
    PostTick();
    EXPECT_EQ(m_relic->GetRelicData(), nullptr);
    EXPECT_EQ(m_buffs, (std::vector<std::string>{"tough1+", "tough1-"}));

    // An id the library does not know still selects its first relic.
    m_relic->SetRelic(KyHash::Compute("unknown"), 1);
    PostTick();
    ASSERT_NE(m_relic->GetRelicData(), nullptr);
    EXPECT_STREQ(m_relic->GetRelicData()->m_name.CStr(), "default_assault");
}

TEST_F(RelicContainerTest, ActivationEventsGoOutOnlyFromTheDecidingPeer)
{
    KyFakeNetChannel channel;
    Make(Settings(1.0f, 3, 60.0f));  // one charge per frame of regeneration
    m_relic->SetRelic(KyHash::Compute("flyer"), 1);
    // This tick both builds the relic and regenerates the charge that the trigger spends.
    PostTick();
    ASSERT_GE(m_relic->GetChargesReady(), 1);
    Trigger();
    PostTick();
    ASSERT_TRUE(m_relic->IsActive());
    // Three seconds exceed the two that Relic() sets as the ability time, so a single tick ends
    // the ability without a call to DeActivateAbility.
    PostTick(3.0f);  // the two-second ability runs out
    EXPECT_FALSE(m_relic->IsActive());
    // One event went out for the start and one for the end. The ticks in between sent nothing.
    ASSERT_EQ(channel.m_sent.size(), 2u);
    EXPECT_EQ(channel.m_sent[0].kind, 5);
    EXPECT_EQ(channel.m_sent[0].body, (std::vector<uint8_t>{1, 0, 0, 0, 0}));
    EXPECT_EQ(channel.m_sent[1].body, (std::vector<uint8_t>{2}));

    // A remote copy replays them and sends nothing itself.
    channel.m_sent.clear();
    // Authority state 2 makes this entity the remote copy. It has no regeneration and gets no
    // trigger, so only the stored events can activate it.
    Make(Settings(1.0f, 3), 2);
    m_relic->SetRelic(KyHash::Compute("flyer"), 1);
    // The event is stored for position 3, and moving the playback position there lets the next
    // PostTick pick it up.
    channel.Store(3, 5, {1, 0, 0, 0, 0});
    channel.m_playback = 3;
    PostTick();
    EXPECT_TRUE(m_relic->IsActive());
    channel.Store(4, 5, {2});
    channel.m_playback = 4;
    PostTick();
    EXPECT_FALSE(m_relic->IsActive());
    EXPECT_TRUE(channel.m_sent.empty());
}

TEST_F(RelicContainerTest, AGrenadeRelicThrowsOnTheTriggerItself)
{
    Make(Settings(1.0f, 3, 60.0f));
    m_relic->SetRelic(KyHash::Compute("default_assault"), 1);
    PostTick();
    // There is deliberately no PostTick between the trigger and the check, since the grenade must
    // not wait for the next tick.
    Trigger();
    EXPECT_EQ(m_grenades, 1);
}

TEST_F(RelicContainerTest, AMissingRequiredSettingStopsTheReading)
{
    Make("<juicerequired>3</juicerequired><stashcapacity>2</stashcapacity>");
    // The settings are read in order and the first missing required tag ends the reading. The
    // juice requirement before it is kept, while the capacity after it stays 0 although the XML
    // says 2.
    EXPECT_EQ(m_log.Count("Failed to find tag juiceregen"), 1);
    EXPECT_FLOAT_EQ(m_relic->GetSettings().juiceRequired, 3.0f);
    EXPECT_EQ(m_relic->GetSettings().stashCapacity, 0);
}

namespace
{
// A relic of the given type that runs for ten seconds, for the ability tests.
KyRelicData AbilityRelic(const char* name, int32_t type)
{
    KyRelicData relic = Relic(name, type, {});
    relic.m_activeAbilitySettings.time = 10.0f;
    return relic;
}

// Adds a short way to a running ability, plus helpers for stat modifiers and the metadata that
// decides how shared values are merged.
class RelicAbilityTest : public RelicContainerTest
{
protected:
    // Builds the relic and activates it at once.
    void Activate(const KyRelicData& relic)
    {
        // Replaces the whole library, so the relics from SetUp are no longer available after this
        // call.
        m_design.GetRelicLibrary()->SetRelics({relic});
        Make(Settings(1.0f, 3));
        // Three juice at a requirement of 1 make three charges. The first zero-length tick builds
        // the relic, the second carries out the trigger, and no ability time has passed when the
        // test goes on.
        m_relic->SetJuice(3.0f);
        m_relic->SetRelic(relic.m_id, 1);
        PostTick(0.0f);
        Trigger();
        PostTick(0.0f);
        // A failed ASSERT leaves only this helper, not the calling test, which then continues with
        // an inactive relic.
        ASSERT_TRUE(m_relic->IsActive());
    }
    // The kind has to match how the value is set: these tests use 0 for stats set with SetFloat
    // and 1 for stats set with SetInt.
    void AddStatMetadata(const char* name, int32_t kind)
    {
        KyStatModifierMetadata metadata;
        metadata.statHash = KyHash::Compute(name);
        metadata.statName = name;
        metadata.paramType = kind;
        m_design.GetStatModifierDataManager()->AddStatModifierMetadata(metadata);
    }
    static KyStatModifier Float(const char* name, float value)
    {
        KyStatModifier modifier;
        modifier.stat = KyHash::Compute(name);
        modifier.SetFloat(value);
        return modifier;
    }
    static KyStatModifier Int(const char* name, int32_t value)
    {
        KyStatModifier modifier;
        modifier.stat = KyHash::Compute(name);
        modifier.SetInt(value);
        return modifier;
    }
};
}  // namespace

TEST_F(RelicAbilityTest, SpeedBurstFallsLinearlyAndEndsWithTheAbility)
{
    KyRelicData relic = AbilityRelic("sprinter", kRelicAbilityModApplication);
    relic.m_activeAbilitySettings.burstSpeedDeltaPercent = 50.0f;
    relic.m_activeAbilitySettings.burstSpeedTime = 2.0f;
    Activate(relic);
    EXPECT_FLOAT_EQ(m_deltaSpeed, 50.0f);
    PostTick(1.0f);
    // Halfway through the two seconds half of the bonus is left: 50 * (1 - 1/2) = 25. The recorder
    // sums the changes, so the old 50 must have been taken off when the 25 was applied.
    EXPECT_FLOAT_EQ(m_deltaSpeed, 25.0f);
    EXPECT_FLOAT_EQ(m_relic->GetBurstBonus(), 25.0f);
    // Ending the ability takes off the remaining 25 although the burst still had a second to run.
    m_relic->DeActivateAbility(false);
    EXPECT_FLOAT_EQ(m_deltaSpeed, 0.0f);
    EXPECT_FLOAT_EQ(m_relic->GetBurstBonus(), 0.0f);
}

TEST_F(RelicAbilityTest, BurstRunsOutAtNothing)
{
    KyRelicData relic = AbilityRelic("sprinter", kRelicAbilityModApplication);
    relic.m_activeAbilitySettings.burstSpeedDeltaPercent = 50.0f;
    relic.m_activeAbilitySettings.burstSpeedTime = 2.0f;
    Activate(relic);
    PostTick(1.5f);
    // Together the ticks last 3 seconds and overshoot the burst time of 2. Continued linearly, 50
    // would become 12.5 and then -25, so the bonus has to stop at 0.
    PostTick(1.5f);
    EXPECT_FLOAT_EQ(m_deltaSpeed, 0.0f);
    // The burst has already taken its bonus off. Removing it a second time here would leave a
    // negative speed.
    m_relic->DeActivateAbility(false);
    EXPECT_FLOAT_EQ(m_deltaSpeed, 0.0f);
}

TEST_F(RelicAbilityTest, GroundEffectsGoToTheFoleyOncePerActivation)
{
    KyRelicData relic = AbilityRelic("stomper", kRelicAbilityModApplication);
    KyRelicGroundEffect crater;
    crater.name = "crater";
    crater.distance = KyValueRange<float>{8.0f, 16.0f};
    relic.m_activeAbilitySettings.groundEffects = {crater, KyRelicGroundEffect()};  // the nameless one is skipped
    Activate(relic);
    PostTick(0.1f);
    PostTick(0.1f);
    EXPECT_EQ(m_foley, (std::vector<std::string>{"crater"}));
    // Ending and starting again makes the effect due once more, whereas the two ticks within one
    // activation handed it over once.
    m_relic->DeActivateAbility(false);
    m_relic->SetJuice(3.0f);
    Trigger();
    PostTick(0.0f);
    ASSERT_TRUE(m_relic->IsActive());
    PostTick(0.1f);
    EXPECT_EQ(m_foley, (std::vector<std::string>{"crater", "crater"}));
}

TEST_F(RelicAbilityTest, MeleeSweepComparesTheSquaredSpeed)
{
    struct Case
    {
        float speed;
        int sweeps;
    };
    for (const Case& c : {Case{1.5f, 0}, Case{2.0f, 1}, Case{3.0f, 1}})
    {
        KyRelicData relic = AbilityRelic("ram", kRelicAbilityModApplication);
        // The 4 is compared with the squared speed, and equality counts: 1.5 gives 2.25 and no
        // sweep, 2 gives exactly 4 and a sweep, 3 gives 9.
        relic.m_activeAbilitySettings.melee = {KyStringFixed<64>("ram_hit"), 4.0f, 0.25f};
        Activate(relic);
        // The counter is shared by all cases, so it is cleared after the activation and counts
        // only the ticks below.
        m_sweeps = 0;
        m_velocity = Math::KyVector2(c.speed, 0.0f);
        PostTick(0.1f);
        EXPECT_EQ(m_sweeps, c.sweeps) << c.speed;
        EXPECT_EQ(m_relic->IsMeleeSweepRunning(), c.sweeps > 0) << c.speed;
        // The next sweep waits for the frequency.
        PostTick(0.1f);
        // Only 0.1 seconds have passed since the first sweep, less than the 0.25 set above, so the
        // count stays although the speed still suffices.
        EXPECT_EQ(m_sweeps, c.sweeps) << c.speed;
        EXPECT_FALSE(m_relic->IsMeleeSweepRunning());
    }
}

TEST_F(RelicAbilityTest, FailedRequestUndoesTheActivationAndKeepsTheJuice)
{
    KyRelicData relic = AbilityRelic("flyer", kRelicAbilityFly);
    relic.m_activeAbilityBuffGroups = {{"wings"}};
    m_design.GetRelicLibrary()->SetRelics({relic});
    Make(Settings(1.0f, 3));
    m_relic->SetJuice(3.0f);
    m_relic->SetRelic(relic.m_id, 1);
    PostTick(0.0f);
    // The refusal is switched on only after the relic has been built, so it affects nothing but
    // the activation.
    m_flyAnswer = false;
    Trigger();
    PostTick(0.0f);
    EXPECT_FALSE(m_relic->IsActive());
    // No charge is paid for a failed activation, so the juice is still the full 3.
    EXPECT_FLOAT_EQ(m_relic->GetJuice(), 3.0f);
    // The ability buffs go on before the fly request is answered, which is why a refusal has to
    // take them off again.
    EXPECT_EQ(m_buffs, (std::vector<std::string>{"wings+", "wings-"}));
}

TEST_F(RelicAbilityTest, SharedStatsKeepTheStrongerValue)
{
    AddStatMetadata("deltaspeed", 0);
    AddStatMetadata("deltagrenademax", 1);
    struct Case
    {
        float first;
        float second;
        float merged;
    };
    // Two negative values keep the lower one, so -10 and -20 give -20. As soon as one is positive
    // the higher one wins: -10 and 5 give 5 in either order of arrival.
    for (const Case& c : {Case{-10.0f, -20.0f, -20.0f}, Case{10.0f, 20.0f, 20.0f}, Case{-10.0f, 5.0f, 5.0f},
                          Case{5.0f, -10.0f, 5.0f}, Case{20.0f, 10.0f, 20.0f}})
    {
        std::vector<KyStatModifier> merged;
        KyRelicContainerComponent::MergeSharedStat(merged, Float("deltaspeed", c.first));
        KyRelicContainerComponent::MergeSharedStat(merged, Float("deltaspeed", c.second));
        ASSERT_EQ(merged.size(), 1u);
        EXPECT_FLOAT_EQ(merged[0].GetFloat(), c.merged) << c.first << " " << c.second;
    }
    std::vector<KyStatModifier> merged;
    // Integer stats follow the same rule, so -1 and -3 give -3. Different stats are kept side by
    // side, which is why the list ends with two entries.
    KyRelicContainerComponent::MergeSharedStat(merged, Int("deltagrenademax", -1));
    KyRelicContainerComponent::MergeSharedStat(merged, Int("deltagrenademax", -3));
    KyRelicContainerComponent::MergeSharedStat(merged, Float("unknownstat", 1.0f));
    KyRelicContainerComponent::MergeSharedStat(merged, Float("unknownstat", 9.0f));
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0].GetInt(), -3);
    EXPECT_FLOAT_EQ(merged[1].GetFloat(), 1.0f);  // no metadata: the first stays
}

TEST_F(RelicAbilityTest, SharersOfOneRelicGiveTheirHighestLevelOnce)
{
    AddStatMetadata("deltaspeed", 0);
    std::vector<KyBuffTemplate> buffs(3);
    const char* names[] = {"share1", "share2", "share3"};
    for (size_t i = 0; i < buffs.size(); ++i)
    {
        buffs[i].name = names[i];
        // Level 1 gives 10, level 2 gives 20 and level 3 gives 30. All sums of different levels
        // differ from the single values expected below, except 10 + 20, and level 1 is never
        // shared.
        buffs[i].modifiers = {Float("deltaspeed", 10.0f * float(i + 1))};
    }
    m_design.GetBuffLibrary()->SetBuffs(buffs);
    KyRelicData medic = AbilityRelic("medic", kRelicAbilityModApplication);
    medic.m_activeAbilityBuffGroups = {{"share1"}, {"share2"}, {"share3"}};
    m_design.GetRelicLibrary()->SetRelics({medic, Relic("default_assault", 0, {})});
    Make(Settings(1.0f, 3));
    // The container's own relic is another one, so the shared medic buff is not held back as its
    // own.
    m_relic->SetRelic(KyHash::Compute("default_assault"), 1);
    PostTick(0.0f);

    // The first argument is the level of the sharer and selects the buff group: level 2 takes
    // "share2" with 20.
    m_relic->HandleShareAbilityBuffMessage(2, medic.m_id);
    EXPECT_FLOAT_EQ(m_deltaSpeed, 20.0f);
    // The higher level replaces the lower one. If both stayed in force the recorder would show 20
    // + 30 = 50.
    m_relic->HandleShareAbilityBuffMessage(3, medic.m_id);
    ASSERT_EQ(m_relic->GetSharedAbilityBuff().size(), 1u);
    EXPECT_FLOAT_EQ(m_relic->GetSharedAbilityBuff()[0].GetFloat(), 30.0f);
    EXPECT_FLOAT_EQ(m_deltaSpeed, 30.0f);  // one level-3 buff, the level-2 one taken off

    // The level 2 sharer was remembered while level 3 was in force, so its value comes back
    // without a new share message.
    m_relic->HandleStopShareAbilityBuffMessage(3, medic.m_id);
    EXPECT_FLOAT_EQ(m_deltaSpeed, 20.0f);
    m_relic->HandleStopShareAbilityBuffMessage(7, medic.m_id);  // never shared: nothing goes
    EXPECT_FLOAT_EQ(m_deltaSpeed, 20.0f);
    m_relic->HandleStopShareAbilityBuffMessage(2, medic.m_id);
    EXPECT_FLOAT_EQ(m_deltaSpeed, 0.0f);
    EXPECT_TRUE(m_relic->GetSharedRelics().empty());

    // The order of the sharers does not matter.
    m_relic->HandleShareAbilityBuffMessage(3, medic.m_id);
    // A lower level arriving later is noted but does not displace the 30 already in force.
    m_relic->HandleShareAbilityBuffMessage(2, medic.m_id);
    EXPECT_FLOAT_EQ(m_deltaSpeed, 30.0f);
}

TEST_F(RelicAbilityTest, OwnRunningRelicIsLeftOutOfTheSharedBuff)
{
    AddStatMetadata("deltaspeed", 0);
    std::vector<KyBuffTemplate> buffs(1);
    buffs[0].name = "share1";
    buffs[0].modifiers = {Float("deltaspeed", 10.0f)};
    m_design.GetBuffLibrary()->SetBuffs(buffs);
    KyRelicData medic = AbilityRelic("medic", kRelicAbilityModApplication);
    medic.m_activeAbilityBuffGroups = {{"share1"}};
    Activate(medic);
    // Taken as the baseline, so the checks below measure only what sharing adds to the speed.
    const float own = m_deltaSpeed;
    m_relic->HandleShareAbilityBuffMessage(1, medic.m_id);
    EXPECT_TRUE(m_relic->GetSharedAbilityBuff().empty());
    EXPECT_FLOAT_EQ(m_deltaSpeed, own);
    // The share was noted while the own medic ability ran. Ending that ability lets it take
    // effect, so the 10 arrive now without another message.
    m_relic->DeActivateAbility(false);
    ASSERT_EQ(m_relic->GetSharedAbilityBuff().size(), 1u);
    EXPECT_FLOAT_EQ(m_deltaSpeed, own + 10.0f);
}

TEST_F(RelicAbilityTest, ShareTriggerNeedsAbilityVolumesAndARunningAbility)
{
    KyRelicData plain = AbilityRelic("medic", kRelicAbilityModApplication);
    Activate(plain);
    KyEntity* other = new KyEntity();
    KyTriggerMessageDefs::MessageData data{m_entity->GetHandle(), other->GetHandle(), 0};
    KyEntityMessage trigger(KyHash::Compute("Trigger"));
    // The cast makes the template store a pointer to const. Without it the deduced argument type
    // would be a pointer to a mutable struct.
    trigger.SetArgument(static_cast<const KyTriggerMessageDefs::MessageData*>(&data));
    // A relic without ability volumes does not claim the trigger message at all. With volumes and
    // a running ability it is handled, even if the other entity does not qualify for sharing.
    EXPECT_EQ(m_relic->HandleMessage(trigger), kMsgResultNoMatch);

    KyRelicData volumes = AbilityRelic("medic", kRelicAbilityModApplication);
    volumes.m_activeAbilitySettings.abilityCollision = {KyStringFixed<64>("relic_generalshare")};
    Activate(volumes);
    // Not a player: nothing is shared.
    EXPECT_EQ(m_relic->HandleMessage(trigger), kMsgResultHandled);
    EXPECT_TRUE(m_relic->GetShareTargets().empty());
    other->Destroy();
}

TEST_F(RelicAbilityTest, AbilityParticleLingersForItsPostAbilityTime)
{
    KyRelicData relic = AbilityRelic("glower", kRelicAbilityModApplication);
    relic.m_activeAbilitySettings.particleEffectName = "glow";
    relic.m_activeAbilitySettings.particleEffectPostAbilityTime = 0.5f;
    relic.m_activeAbilitySettings.lowerGravityValue = 0.5f;
    relic.m_activeAbilitySettings.lowerGravityTimeAfter = 1.0f;
    relic.m_activeAbilitySettings.lowerGravityDecayTime = 0.25f;
    relic.m_activeAbilitySettings.lowerGravityExitOnGround = false;
    Activate(relic);
    EXPECT_EQ(m_effects, (std::vector<std::string>{"glow"}));
    // The gravity settings of the relic are passed on in one message when the ability starts, with
    // the values unchanged.
    ASSERT_EQ(m_lowerGravity.size(), 1u);
    EXPECT_FLOAT_EQ(m_lowerGravity[0].value, 0.5f);
    EXPECT_FLOAT_EQ(m_lowerGravity[0].timeAfter, 1.0f);
    EXPECT_FLOAT_EQ(m_lowerGravity[0].decayTime, 0.25f);
    EXPECT_EQ(m_lowerGravity[0].exitOnGround, 0);

    m_relic->DeActivateAbility(false);
    EXPECT_EQ(m_effectsRemoved, 0);
    // Ending the ability starts a countdown instead of removing the effect. The first 0.3 leave
    // 0.2, and the second 0.3 run past zero and remove it.
    EXPECT_FLOAT_EQ(m_relic->GetParticleRemovalTimer(), 0.5f);
    PostTick(0.3f);
    EXPECT_EQ(m_effectsRemoved, 0);
    PostTick(0.3f);
    EXPECT_EQ(m_effectsRemoved, 1);
    EXPECT_EQ(m_relic->GetAbilityParticle(), nullptr);

    // Deactivated at once, or without a time to linger, the effect goes at once.
    relic.m_activeAbilitySettings.particleEffectPostAbilityTime = -1.0f;
    Activate(relic);
    // The first part of the test has already counted one removal, so the counter starts over here.
    m_effectsRemoved = 0;
    m_relic->DeActivateAbility(false);
    EXPECT_EQ(m_effectsRemoved, 1);
}

TEST_F(RelicAbilityTest, DrainEffectShowsWhileJuiceDrains)
{
    Make(Settings(1.0f, 3) + "<juicedrainrateontrigger>2</juicedrainrateontrigger>"
                             "<juicedraineffect>drip</juicedraineffect>");
    // At 2 juice per second each tick of 0.25 takes 0.5: 1.2 becomes 0.7, then 0.2. The third tick
    // would give -0.3 and stops at 0, which also ends the effect.
    m_relic->SetJuice(1.2f);
    KyEntityMessage drain(KyHash::Compute("Relic.StartDrainingJuice"));
    m_relic->HandleMessage(drain);
    PostTick(0.25f);
    EXPECT_EQ(m_effects, (std::vector<std::string>{"drip"}));
    EXPECT_NE(m_relic->GetDrainParticle(), nullptr);
    PostTick(0.25f);
    EXPECT_EQ(m_effectsRemoved, 0);
    PostTick(0.25f);  // the juice is gone
    EXPECT_FLOAT_EQ(m_relic->GetJuice(), 0.0f);
    EXPECT_EQ(m_effectsRemoved, 1);
    // The effect was requested once for the whole drain, not once per tick.
    EXPECT_EQ(m_effects.size(), 1u);
}

TEST_F(RelicAbilityTest, RidingStartNeedsHeadlandStatuses)
{
    Activate(AbilityRelic("stomper", kRelicAbilityModApplication));
    KyEntityMessage riding(KyHash::Compute("RidingEnemyStart"));
    // The relic has no headland statuses, so the container leaves the message unclaimed although
    // its ability is running.
    EXPECT_EQ(m_relic->HandleMessage(riding), kMsgResultNoMatch);
}

namespace
{
// User 0 of the game's user manager with a valid profile, while it lives.
struct ProfiledUser
{
    ProfiledUser()
    {
        profile.SetValid(true);
        user.m_profile = &profile;
        users.m_users[0] = &user;
        KyGameServices::Get().m_userManager = &users;
    }
    ~ProfiledUser()
    {
        // The services hold a bare pointer into this object. It is cleared first, then the inner
        // links are undone.
        KyGameServices::Get().m_userManager = nullptr;
        users.m_users[0] = nullptr;
        user.m_profile = nullptr;
    }
    // A gun in the inventory, with a damage modifier of that value unless 0.
    KyInventoryItem AddGun(const char* name, int32_t damage = 0)
    {
        KyInventoryItem gun;
        gun.InitGun(1, name);
        // The id is set before the gun is added, so the inventory's entry and the returned item
        // carry the same one. Tests use that id to equip the gun.
        gun.SetUniqueId(int32_t(profile.GetInventory().NextItemId()));
        if (damage != 0)
        {
            gun.AsGun()->modifier.stat = KyHash::Compute("deltadamage");
            gun.AsGun()->modifier.SetInt(damage);
        }
        EXPECT_TRUE(profile.GetInventory().AddGun(gun));
        return gun;
    }
    KyGameUserProfile profile;
    KyGameUserBase user;
    KyGameUserManagerBase users;
};
}  // namespace

TEST_F(RelicAbilityTest, CurrentGunFollowsTheEquippedGunOfTheProfile)
{
    ProfiledUser owner;
    KyGameUserProfile& profile = owner.profile;
    const int32_t first = owner.AddGun("pistol").GetUniqueId();
    const int32_t second = owner.AddGun("blaster").GetUniqueId();
    profile.GetEquippedItems().SetGunId(first);

    Activate(AbilityRelic("plain", kRelicAbilityModApplication));  // the relic build reads the gun
    KyEntityMessage query(KyHash::Compute("QueryCurrentWeaponInventoryUniqueId"));
    EXPECT_EQ(m_relic->HandleMessage(query), kMsgResultHandled);
    EXPECT_EQ(query.GetResult<uint32_t>(), uint32_t(first));

    // A new id for another gun changes nothing; the equip message refreshes.
    profile.GetEquippedItems().SetGunId(second);
    // The equipped id in the profile has already changed, yet announcing it does not move the
    // current gun. The container keeps the first gun until it is told that the hands have changed.
    KyEntityMessage other(KyHash::Compute("InformNewEquipmentGunId"));
    other.SetArgument(uint32_t(second));
    m_relic->HandleMessage(other);
    EXPECT_EQ(m_relic->GetCurrentGun().GetUniqueId(), first);
    KyEntityMessage changed(KyHash::Compute("InformChangedToEquippedWeapon"));
    m_relic->HandleMessage(changed);
    EXPECT_EQ(m_relic->GetCurrentGun().GetUniqueId(), second);
}

// A player who has equipped no relic still knows the gun in its hands.
TEST_F(RelicAbilityTest, WithoutARelicTheCurrentGunIsTheEquippedGun)
{
    ProfiledUser owner;
    owner.AddGun("pistol");
    // The equipped gun is the second one added, so simply taking the first gun of the inventory
    // would give the wrong answer.
    const int32_t gun = owner.AddGun("blaster").GetUniqueId();
    owner.profile.GetEquippedItems().SetGunId(gun);
    Make(Settings(100.0f, 2));
    PostTick();  // the relic build: no relic
    // Without a relic there is no ability type, which reads as -1. The gun query must work all the
    // same.
    EXPECT_EQ(m_relic->GetAbilityType(), -1);
    KyEntityMessage query(KyHash::Compute("QueryCurrentWeaponInventoryUniqueId"));
    EXPECT_EQ(m_relic->HandleMessage(query), kMsgResultHandled);
    EXPECT_EQ(query.GetResult<uint32_t>(), uint32_t(gun));
}

TEST_F(RelicAbilityTest, WeaponSwapTogglesBetweenTheEquippedAndTheSecondGunWithTheirModifiers)
{
    ProfiledUser owner;
    KyGameUserProfile& profile = owner.profile;
    // The two damage values differ, so the log of untracked modifiers shows which gun each change
    // belongs to.
    const KyInventoryItem pistol = owner.AddGun("pistol", 5);
    const KyInventoryItem blaster = owner.AddGun("blaster", 7);
    profile.GetEquippedItems().SetGunId(pistol.GetUniqueId());

    // Without a second gun the ability runs and the hands stay as they are.
    KyRelicData relic = AbilityRelic("swapper", kRelicAbilityWeaponSwap);
    Activate(relic);
    EXPECT_TRUE(m_weapons.empty());
    EXPECT_EQ(m_relic->GetCurrentGun().GetUniqueId(), pistol.GetUniqueId());
    m_relic->DeActivateAbility(false);

    // The second gun comes from the profile's list of alternate guns, not from the inventory
    // alone: the blaster was already in the inventory during the first activation and was not
    // used.
    profile.GetSpecialistAlternateGuns().Append(blaster);
    // The juice is refilled so that the next trigger cannot fail for lack of a charge.
    m_relic->SetJuice(3.0f);
    Trigger();
    PostTick(0.0f);
    ASSERT_TRUE(m_relic->IsActive());
    EXPECT_EQ(m_weapons, (std::vector<std::string>{"blaster"}));
    // The modifier of the gun put away is removed before that of the new gun is added: first -5,
    // then +7. Leaving the old one on would give 5 + 7 = 12.
    EXPECT_EQ(m_untracked, (std::vector<std::string>{"-5", "+7"}));
    EXPECT_EQ(m_relic->GetCurrentGun().GetUniqueId(), blaster.GetUniqueId());
    m_relic->DeActivateAbility(false);

    // The next use goes back to the equipped gun.
    m_relic->SetJuice(3.0f);
    Trigger();
    PostTick(0.0f);
    EXPECT_EQ(m_weapons, (std::vector<std::string>{"blaster", "pistol"}));
    // The log continues from the first swap. Across both swaps the entries add up to 0, so the
    // modifiers end where they began.
    EXPECT_EQ(m_untracked, (std::vector<std::string>{"-5", "+7", "-7", "+5"}));
    EXPECT_EQ(m_relic->GetCurrentGun().GetUniqueId(), pistol.GetUniqueId());
}

namespace
{
// A relic whose ability shows a clip "relic_glow": a one-frame clip holding a
// four-frame child "firstframe".
class RelicGraphicTest : public RelicAbilityTest
{
protected:
    void SetUp() override
    {
        RelicAbilityTest::SetUp();
        m_clips.Init();
        // Sprite 2 is defined first because sprite 1 places it as a child, and the export then
        // gives sprite 1 the name the relics refer to.
        m_clips.Sprite(2, 4);
        m_clips.Sprite(1, 1, {{2, "firstframe"}});
        m_clips.Export("relic_glow", 1);
    }
    void TearDown() override
    {
        // The entity goes before the clip data, because the graphic hangs below the entity and is
        // built from that data. EndFrame runs between the two steps.
        if (m_entity != nullptr)
            m_entity->Destroy();
        EndFrame();
        m_clips.Shutdown();
        RelicAbilityTest::TearDown();
    }
    // Null while the relic has no graphic. FirstFrame() dereferences it without a check, so tests
    // assert the graphic first.
    KyMovieClipObject* Graphic() const { return m_relic->GetGraphic().Get(); }
    KyMovieClipRef FirstFrame() const { return Graphic()->GetChildByName("firstframe"); }

    KyClipTestBuilder m_clips;
};
}  // namespace

TEST_F(RelicGraphicTest, GraphicIsMadeHiddenAndShowsWhileTheAbilityRuns)
{
    KyRelicData relic = AbilityRelic("glowing", kRelicAbilityModApplication);
    relic.m_activeAbilitySettings.graphic = "relic_glow";
    m_design.GetRelicLibrary()->SetRelics({relic, AbilityRelic("plain", kRelicAbilityModApplication)});
    Make(Settings(1.0f, 3));
    m_relic->SetJuice(3.0f);
    m_relic->SetRelic(relic.m_id, 1);
    // Building the relic already creates the clip, below the entity and hidden. The activation
    // then only has to show it and start its child.
    PostTick(0.0f);
    ASSERT_NE(Graphic(), nullptr);
    EXPECT_EQ(Graphic()->GetParent(), m_entity);
    EXPECT_NE(Graphic()->GetClipFlags() & KyMovieClipObject::kClipWorldUnits, 0);
    EXPECT_FALSE(Graphic()->IsVisible());

    Trigger();
    PostTick(0.0f);
    ASSERT_TRUE(m_relic->IsActive());
    EXPECT_TRUE(Graphic()->IsVisible());
    ASSERT_TRUE(FirstFrame().IsValid());
    // The child starts at its first frame. The parent has one frame only, so the child is the part
    // whose playback can be observed.
    EXPECT_EQ(FirstFrame().GetCurrentFrame(), 1);
    EXPECT_TRUE(FirstFrame().IsPlaying());

    m_relic->DeActivateAbility(false);
    EXPECT_FALSE(Graphic()->IsVisible());

    // Another relic without a graphic takes the clip away.
    m_relic->SetRelic(KyHash::Compute("plain"), 1);
    PostTick(0.0f);
    EXPECT_EQ(Graphic(), nullptr);
}

TEST_F(RelicGraphicTest, GraphicHidesUndergroundAndStartsOverWhenItComesUp)
{
    KyRelicData relic = AbilityRelic("glowing", kRelicAbilityModApplication);
    relic.m_activeAbilitySettings.graphic = "relic_glow";
    Activate(relic);
    ASSERT_NE(Graphic(), nullptr);
    // Moving the child to frame 3 makes a restart visible: it reads 1 if the clip started over and
    // 3 if it was left alone.
    FirstFrame().GotoFrame(3, false);
    m_underground = true;
    PostTick(0.1f);
    EXPECT_FALSE(Graphic()->IsVisible());
    PostTick(0.1f);
    EXPECT_FALSE(Graphic()->IsVisible());
    m_underground = false;
    // Only the change from underground to above ground restarts the clip. The last check holds the
    // state for another tick and finds frame 3 untouched.
    PostTick(0.1f);
    EXPECT_TRUE(Graphic()->IsVisible());
    EXPECT_EQ(FirstFrame().GetCurrentFrame(), 1);
    // Above ground it keeps playing: no restart each frame.
    FirstFrame().GotoFrame(3, false);
    PostTick(0.1f);
    EXPECT_EQ(FirstFrame().GetCurrentFrame(), 3);
}

TEST_F(RelicAbilityTest, AbilitySoundIsLetGoAndToldToStopAtTheEnd)
{
    constexpr uint32_t kRate = 48000;
    KyTempFolder data;
    // 4800 samples at 48000 per second last 0.1 seconds. The sound is checked after 9600 frames,
    // twice that length, so it must be held to be still playing.
    data.Write("sounds/hum.wav", KySoundWriter::MakeWav(KySoundWriter::Constant(4800, 16384), kRate));
    const KySoundWriter::BankEvent hum{"event:/relic/hum", "sounds/hum.wav", false, true, 0.0f,
                                       "<parameter name=\"Stop\" min=\"0\" max=\"1\" default=\"0\"/>"};
    data.Write("highlevelsounds/relic.bank", KySoundWriter::MakeBank({hum}));
    KyResourceManager::GetInstance()->ScanForResources(data.Path().c_str(), data.Path().c_str(), 0);
    KyAudioManager* audio = KyLevelAudioTest::StartHeadlessAudio();
    ASSERT_NE(audio, nullptr);
    ASSERT_TRUE(audio->LoadHighLevelSoundGroup("relic.bank"));
    audio->RegisterSound("relic_hum", "event:/relic/hum", 0, false, false, false, false);
    PlatformMixer* mixer = audio->GetPlatformAudio()->GetMixer();
    // Mixes first and updates the manager afterwards, so the update sees what the mix has
    // finished. The buffer holds two floats per frame, one for each channel.
    auto run = [&](int32_t frames) {
        std::vector<float> out(size_t(frames) * 2);
        mixer->Mix(out.data(), frames);
        audio->Update(0.016f);
    };

    // Has to be set before the activation, which is when the sound is requested. Only then does
    // the owner return a handle of a sound that is really playing.
    m_playSounds = true;
    KyRelicData relic = AbilityRelic("humming", kRelicAbilityModApplication);
    relic.m_activeAbilitySettings.mainSound = "relic_hum";
    Activate(relic);
    // A copy is kept because the deactivation empties the container's own handle, while the checks
    // below still need to find the voice.
    const KySoundPlayHandle sound = m_relic->GetAbilitySound();
    ASSERT_FALSE(sound.IsEmpty());
    run(9600);
    ASSERT_TRUE(audio->IsSoundPlaying(sound)) << "held at its sustain point";

    m_relic->DeActivateAbility(false);
    EXPECT_TRUE(m_relic->GetAbilitySound().IsEmpty());
    float stop = 0.0f;
    // The sound is not cut off. Its "Stop" parameter goes from the default 0 to 1, and the event
    // then leaves its sustain point and plays out by itself.
    EXPECT_TRUE(mixer->GetEventParameter(audio->GetPlatformAudio()->GetSlotVoice(sound.m_slot), "Stop", stop));
    EXPECT_FLOAT_EQ(stop, 1.0f);
    run(9600);
    // A short extra round of 16 frames gives the manager one more update after the long mix before
    // the sound is expected to be gone.
    run(16);
    EXPECT_FALSE(audio->IsSoundPlaying(sound)) << "released from its sustain point";

    // The audio is stopped before the resource manager that supplied its files is destroyed. Both
    // are global and would otherwise remain for later tests.
    KyLevelAudioTest::StopAudio();
    KyResourceManager::DestroyInstance();
}
