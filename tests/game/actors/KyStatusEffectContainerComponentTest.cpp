/*
 * Drives a status effect container on a character entity and checks its meters, its effects and
 * the messages that reach the character. A hit goes through KyStatusEffectMessage::ApplyStatus to
 * the container, which adds it to the meter of that type; a full meter spawns an effect from the
 * template of the same name in the library on the level entity. A listener on the character
 * answers the health query and counts damage, slows, stat modifiers and sticky items for the
 * checks. Inside a test, time passes through Tick, so remaining times and decay follow exactly
 * from the frames asked for.
 */
#include "game/actors/KyStatusEffectContainerComponent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tinyxml2.h>

#include "game/actors/KyStatusEffectComponent.h"
#include "game/actors/KyStatusEffectLibraryComponent.h"
#include "game/actors/KyStatusEffectMessage.h"
#include "game/data/KyStatusEffectLibrary.h"
#include "game/components/KyGraphicComponent.h"
#include "game/actors/KyLightningRodComponent.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/game/actors/KyClipTestSupport.h"

namespace
{
using KyEntityTest::RecordingComponent;

// Message ids are hashes of their names, so a handler compares hashes and needs no string from the
// message.
bool IsMsg(const KyEntityMessage& m, const char* name) { return m.GetId() == KyHash::Compute(name); }

// Stores the value as a float; a test that needs an integer value calls SetInt on the result
// afterwards.
KyStatModifier Modifier(const char* stat, float value)
{
    KyStatModifier modifier;
    modifier.stat = KyHash::Compute(stat);
    modifier.SetFloat(value);
    return modifier;
}

// A character with a status effect container and a listener that answers the
// health query and records what reaches it, and a level entity holding the
// status effect library with a few templates.
class StatusEffectTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        // "fire" leaves allowRefresh at its default and "acid" sets it, while "fire" alone sets
        // applyOnDeflect. The refresh and deflect tests rely on this contrast.
        KyStatusEffectTemplate fire;
        fire.name = "fire";
        fire.duration = 4.0f;
        fire.applyOnDeflect = true;
        m_library.AddTemplate(fire);
        KyStatusEffectTemplate acid;
        acid.name = "acid";
        acid.duration = 2.0f;
        acid.allowRefresh = true;
        m_library.AddTemplate(acid);

        m_level = new KyEntity();
        m_libraryComponent = new KyStatusEffectLibraryComponent();
        // The component is given the address of m_library, so templates that a test adds later can
        // still be spawned without another SetLibrary call.
        m_libraryComponent->SetLibrary(&m_library);
        m_level->AddComponent(m_libraryComponent);
        m_level->InitializeComponents();
        m_character = MakeCharacter("<statuseffectcontainer/>");
    }
    // Running effects are display children of the character: destroying it
    // ends them and breaks the parent-child references.
    void TearDown() override
    {
        m_character->Destroy();
        m_level->Destroy();
        EndFrame();
        EntityFixture::TearDown();
    }

    // Also points m_container at the new container, so Tick, Property and Effect follow the latest
    // character. A test that wants other XML destroys m_character first and stores the returned
    // entity there, because TearDown destroys just the one it finds in m_character.
    KyEntity* MakeCharacter(const char* xml)
    {
        auto* character = new KyEntity();
        tinyxml2::XMLDocument document;
        EXPECT_EQ(document.Parse(xml), tinyxml2::XML_SUCCESS);
        m_container = new KyStatusEffectContainerComponent();
        EXPECT_TRUE(m_container->ReadXml(document.RootElement()));
        character->AddComponent(m_container);
        auto* listener = new RecordingComponent("character", 5);
        // The lambda holds the fixture itself, so the counters below keep adding up when a test
        // replaces the character.
        listener->m_onMessage = [this](KyEntityMessage& m) { return OnCharacter(m); };
        character->AddComponent(listener);
        character->InitializeComponents();
        return character;
    }

    int32_t OnCharacter(KyEntityMessage& m)
    {
        if (IsMsg(m, "DamageQueryHealth"))
        {
            // Current health is 50 of 100. The two differ so that a percentage of current health
            // can be told from one of maximum health.
            KyDamageMessage::SetQueryHealthAnswer(m, m_health, 100.0f);
            return kMsgResultHandled;
        }
        // Damage, slows, modifiers and sticky items are noted but still reported as not handled;
        // the health query is the one message this listener answers.
        if (IsMsg(m, "DamageApplyDamage"))
            if (const auto* info = m.GetPointerArgument<KyDamageMessage::tApplyDamageInfo>())
                m_damage.push_back(info->damage);
        if (IsMsg(m, "ApplySlowMove"))
            m_slowMove.push_back(m.GetArgument<float>());
        // The result slot says whether the modifier is applied (true) or taken back (false), so
        // m_modifiers is the net number in force and returns to 0 when each one has been undone.
        if (IsMsg(m, "ApplyStatModifier"))
            m_modifiers += m.GetResult<bool>() ? 1 : -1;
        if (IsMsg(m, "StickyItemMessage.Add"))
            ++m_stickyAdds;
        return kMsgResultNotHandled;
    }

    // A hit of the status type and amount from nobody.
    void Hit(const char* type, float amount)
    {
        KyApplyStatusEffectList list{KyApplyStatusEffect{KyStringFixed<64>(type), amount}};
        KyStatusEffectMessage::ApplyStatus(m_character->GetHandle(), KyEntityHandle(), KyHash(), &list, 0.0f, 0.0f);
    }

    // Calls the container's Update directly instead of running whole entity frames. The running
    // effects count down with it, as the remaining times checked after a Tick show.
    void Tick(float dt, int32_t frames = 1)
    {
        for (int32_t i = 0; i < frames; ++i)
            m_container->Update(dt);
    }

    // The name travels as a hash in the argument, and the result slot carries a pointer to the
    // local string that the container fills in. The message goes straight to the container, past
    // the other components.
    std::string Property(const char* name)
    {
        KyStringFixed<64> answer;
        KyEntityMessage get(KyHash::Compute("GetProperty"));
        get.SetArgument(KyHash::Compute(name));
        get.SetResult(&answer);
        m_container->HandleMessage(get);
        return answer.CStr();
    }
    // Here the result slot carries input: the new value as text, for numbers and booleans alike.
    void SetProperty(const char* name, const char* value)
    {
        KyEntityMessage set(KyHash::Compute("SetProperty"));
        set.SetArgument(KyHash::Compute(name));
        set.SetResult(value);
        m_container->HandleMessage(set);
    }

    // The index must be below the size of the list, which is why the tests assert the size first.
    // Effects stand in the order they were spawned.
    KyStatusEffectComponent* Effect(size_t index)
    {
        return m_container->GetEffects()[index].Get()->GetComponent<KyStatusEffectComponent>();
    }

    KyStatusEffectLibrary m_library;
    KyEntity* m_level = nullptr;
    KyStatusEffectLibraryComponent* m_libraryComponent = nullptr;
    KyEntity* m_character = nullptr;
    KyStatusEffectContainerComponent* m_container = nullptr;
    float m_health = 50.0f;
    std::vector<float> m_damage;
    std::vector<float> m_slowMove;
    int32_t m_modifiers = 0;
    int32_t m_stickyAdds = 0;
};

TEST_F(StatusEffectTest, AMeterSpawnsOnceWhenFullAndStaysFullUntilReset)
{
    // The default threshold is 100: two hits make 80 and spawn nothing, the third makes 120 and
    // spawns. The surplus of 20 is kept, not cut off at the threshold.
    Hit("fire", 40.0f);
    Hit("fire", 40.0f);
    EXPECT_TRUE(m_container->GetEffects().empty());
    EXPECT_EQ(m_container->FindTracker("fire")->accumulated, 80.0f);
    Hit("fire", 40.0f);
    ASSERT_EQ(m_container->GetEffects().size(), 1u);
    EXPECT_EQ(m_container->FindTracker("fire")->accumulated, 120.0f);
    EXPECT_EQ(m_container->GetEffects()[0].Get()->GetParent(), m_character);

    // "fire" may not be refreshed: a fourth hit changes nothing, and the full
    // meter takes no build-up.
    Hit("fire", 40.0f);
    EXPECT_EQ(m_container->GetEffects().size(), 1u);
    EXPECT_EQ(m_container->FindTracker("fire")->accumulated, 120.0f);

    // The effect ends after its 4 s, resets the meter and leaves the list.
    Tick(0.5f, 8);
    EXPECT_TRUE(m_container->GetEffects().empty());
    EXPECT_EQ(m_container->FindTracker("fire")->accumulated, 0.0f);
}

// After 1.5 s of its 2 s the effect has 0.5 s left. The meter is still full, so a hit of 10, far
// below the threshold of 100, is enough to set the remaining time back to the full 2 s.
TEST_F(StatusEffectTest, ARefreshableTypeRefreshesTheRunningEffectInsteadOfSpawningAnother)
{
    Hit("acid", 100.0f);
    ASSERT_EQ(m_container->GetEffects().size(), 1u);
    Tick(1.5f);
    EXPECT_FLOAT_EQ(Effect(0)->GetRemaining(), 0.5f);
    Hit("acid", 10.0f);
    ASSERT_EQ(m_container->GetEffects().size(), 1u);
    EXPECT_FLOAT_EQ(Effect(0)->GetRemaining(), 2.0f);
}

// Immunity is kept as a very high threshold, 1048576, in place of the old one. The 60 set before
// is therefore lost, and turning immunity off gives the default 100. While immune, a hit of 500
// does not even build up the meter.
TEST_F(StatusEffectTest, ImmunityIgnoresHitsAndFalseGivesTheDefaultThresholdBack)
{
    SetProperty("fire.threshold", "60");
    SetProperty("fire.immune", "true");
    EXPECT_EQ(m_container->FindTracker("fire")->threshold, 1048576.0f);
    EXPECT_EQ(Property("fire.immune"), "true");
    Hit("fire", 500.0f);
    EXPECT_EQ(m_container->FindTracker("fire")->accumulated, 0.0f);
    EXPECT_TRUE(m_container->GetEffects().empty());
    SetProperty("fire.immune", "false");
    EXPECT_EQ(Property("fire.threshold"), "100.000000");
    EXPECT_EQ(Property("fire.immune"), "false");
    // Reading a type without tracker, and a name the container does not know.
    EXPECT_EQ(Property("ice.threshold"), "100.000000");
    // No result is set here because the container must refuse the name; the return value is what
    // counts.
    KyEntityMessage unknown(KyHash::Compute("GetProperty"));
    unknown.SetArgument(KyHash::Compute("speed"));
    EXPECT_EQ(m_container->HandleMessage(unknown), kMsgResultNotHandled);
}

// Uses "ice", which has no template in the library: no effect can start and reset the meter, so
// decay alone changes it.
TEST_F(StatusEffectTest, AnIdleMeterDecaysAfterItsDelayButAFullOneDoesNot)
{
    m_character->Destroy();
    m_character = MakeCharacter("<statuseffectcontainer><statuseffect><type>ice</type>"
                                "<inactivedecayvaluepersec>10</inactivedecayvaluepersec>"
                                "<inactivedecaydelay>2</inactivedecaydelay></statuseffect>"
                                "<statuseffect><type>ice</type><threshold>5</threshold></statuseffect>"
                                "</statuseffectcontainer>");
    EXPECT_TRUE(m_container->IsDecayActive());
    EXPECT_EQ(m_container->FindTracker("ice")->threshold, 100.0f);  // the first of one type wins
    Hit("ice", 50.0f);
    // 1.5 s without a hit is still inside the delay of 2 s, so the meter keeps its 50.
    Tick(0.5f, 3);
    EXPECT_FLOAT_EQ(m_container->FindTracker("ice")->accumulated, 50.0f);
    // Idle for 2 s at the end of the fourth frame: 10/s from then on.
    Tick(0.5f, 2);
    EXPECT_FLOAT_EQ(m_container->FindTracker("ice")->accumulated, 40.0f);
    // Ten seconds would take 100 from the remaining 40; the meter stops at 0 and does not go
    // negative.
    Tick(1.0f, 10);
    EXPECT_FLOAT_EQ(m_container->FindTracker("ice")->accumulated, 0.0f);

    // With the threshold at 20, a hit of 30 fills the meter. Five idle seconds are well past the
    // delay, yet a full meter keeps its value.
    SetProperty("ice.threshold", "20");
    Hit("ice", 30.0f);
    Tick(1.0f, 5);
    EXPECT_FLOAT_EQ(m_container->FindTracker("ice")->accumulated, 30.0f);
}

TEST_F(StatusEffectTest, SlowsAddUpToTheFloorFactorAndEaseOverTheirTime)
{
    // With a blend time of 0 the slow is sent at once, without an update. 60 + 50 = 110 percent
    // would give a factor of 1 - 1.1 = -0.1, which is raised to 0.01.
    KyStatusEffectMessage::SlowCharacterMove(m_character->GetHandle(), 60, 0.0f, true);
    KyStatusEffectMessage::SlowCharacterMove(m_character->GetHandle(), 50, 0.0f, true);
    ASSERT_FALSE(m_slowMove.empty());
    EXPECT_FLOAT_EQ(m_slowMove.back(), 0.01f);
    // Taking back 110 in one call undoes both slows, since amounts are summed and not kept one by
    // one. With nothing left the container sends -1, not a factor of 1.
    KyStatusEffectMessage::SlowCharacterMove(m_character->GetHandle(), 110, 0.0f, false);
    EXPECT_FLOAT_EQ(m_slowMove.back(), -1.0f);

    m_slowMove.clear();
    // A slow of 30 over 0.5 s grows by 60 per second: 15 after the first 0.25 s and 30 after the
    // second, which gives the factor 1 - 0.3 = 0.7. An eased slow sends nothing before the first
    // update.
    KyStatusEffectMessage::SlowCharacterSpeed(m_character->GetHandle(), 30, 0.5f, true);
    EXPECT_TRUE(m_slowMove.empty());
    Tick(0.25f);
    EXPECT_FLOAT_EQ(m_container->GetSpeedSlow(), 15.0f);
    Tick(0.25f);
    EXPECT_FLOAT_EQ(m_container->GetSpeedSlow(), 30.0f);
    EXPECT_FLOAT_EQ(m_slowMove.back(), 0.7f);
    Tick(0.25f);
    EXPECT_EQ(m_slowMove.size(), 2u);  // settled: nothing more is sent
}

TEST_F(StatusEffectTest, TheDurationAnswerHasAFloorAndNoAnswerWithoutAdjustment)
{
    // 0 means that nobody adjusts the duration; it is not a multiplier. A real answer is at least
    // 0.01, so the two cannot be confused.
    EXPECT_EQ(KyStatusEffectMessage::QueryAdjustDuration(m_character->GetHandle()), 0.0f);
    const struct
    {
        const char* xml;
        // 1 + percent / 100: -150 gives -0.5, raised to 0.01, and 50 gives 1.5.
        float answer;
    } cases[] = {{"<statuseffectcontainer><adjustduration>-150</adjustduration></statuseffectcontainer>", 0.01f},
                 {"<statuseffectcontainer><adjustduration>50</adjustduration></statuseffectcontainer>", 1.5f}};
    for (const auto& c : cases)
    {
        m_character->Destroy();
        m_character = MakeCharacter(c.xml);
        EXPECT_FLOAT_EQ(KyStatusEffectMessage::QueryAdjustDuration(m_character->GetHandle()), c.answer) << c.xml;
    }
    // A "deltastatusduration" modifier adds to the percent.
    const KyStatModifier more = Modifier("deltastatusduration", 0.0f);
    KyStatModifier fifty = more;
    // Replaces the float by an integer percent. The character left over from the loop already has
    // 50, so the sum is 100 percent and the answer 1 + 1 = 2.
    fifty.SetInt(50);
    KyEntityMessage apply(KyHash::Compute("ApplyStatModifier"));
    // The cast makes the argument a pointer to const; without it the template would store a
    // pointer to a changeable modifier.
    apply.SetArgument(static_cast<const KyStatModifier*>(&fifty));
    apply.SetResult(true);
    EXPECT_EQ(m_container->HandleMessage(apply), kMsgResultHandled);
    EXPECT_FLOAT_EQ(KyStatusEffectMessage::QueryAdjustDuration(m_character->GetHandle()), 2.0f);
}

TEST_F(StatusEffectTest, ACopyWhoseCharacterARemotePeerDecidesIgnoresHits)
{
    m_character->SetAuthorityState(kEntityAuthorityRemote);
    Hit("fire", 200.0f);
    // The hit is dropped before a tracker is made for the type, so there is no meter at all, not
    // just an empty one.
    EXPECT_EQ(m_container->FindTracker("fire"), nullptr);
    EXPECT_TRUE(m_container->GetEffects().empty());
}

TEST_F(StatusEffectTest, TheEffectEntityCarriesAGraphicAndTheEffectAndARodWhenTheTemplateHasOne)
{
    // "fire" names neither a graphic nor a rod, and its entity still gets a graphic component.
    Hit("fire", 100.0f);
    ASSERT_EQ(m_container->GetEffects().size(), 1u);
    const KyEntity* plain = m_container->GetEffects()[0].Get();
    EXPECT_NE(plain->GetComponent<KyGraphicComponent>(), nullptr);
    EXPECT_EQ(plain->GetComponent<KyLightningRodComponent>(), nullptr);

    KyStatusEffectTemplate zap;
    zap.name = "zap";
    zap.duration = 1.0f;
    zap.lightningRod.asset = "bolt";
    zap.lightningRod.range = 3.0f;
    m_library.AddTemplate(zap);
    Hit("zap", 100.0f);
    ASSERT_EQ(m_container->GetEffects().size(), 2u);
    // No time has passed, so "fire" is still running at index 0 and the new effect is at index 1.
    const KyEntity* rodded = m_container->GetEffects()[1].Get();
    EXPECT_NE(rodded->GetComponent<KyGraphicComponent>(), nullptr);
    ASSERT_NE(rodded->GetComponent<KyLightningRodComponent>(), nullptr);
    EXPECT_TRUE(rodded->GetComponent<KyLightningRodComponent>()->IsOn());

    // A name no template carries spawns nothing; the meter stays full.
    Hit("mud", 100.0f);
    EXPECT_EQ(m_container->GetEffects().size(), 2u);
    EXPECT_EQ(m_container->FindTracker("mud")->accumulated, 100.0f);
}

TEST_F(StatusEffectTest, ADeflectedHitKeepsOnlyTheEntriesThatApplyOnDeflect)
{
    // "acid" has a template that does not apply on deflect and "none" has no template; both are
    // dropped. "fire" stays with its amount of 35 unchanged.
    const KyApplyStatusEffectList hit{KyApplyStatusEffect{KyStringFixed<64>("acid"), 20.0f},
                                      KyApplyStatusEffect{KyStringFixed<64>("fire"), 35.0f},
                                      KyApplyStatusEffect{KyStringFixed<64>("none"), 5.0f}};
    // The output list starts with an entry of its own to show that pruning replaces its contents
    // and does not append to them.
    KyApplyStatusEffectList kept{KyApplyStatusEffect{KyStringFixed<64>("stale"), 1.0f}};
    KyStatusEffectMessage::PruneStatusListForDeflectHit(&hit, &kept);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_STREQ(kept[0].type.CStr(), "fire");
    EXPECT_EQ(kept[0].value, 35.0f);
    EXPECT_TRUE(KyStatusEffectMessage::QueryAllowRefresh(KyStringFixed<64>("acid")));
    EXPECT_FALSE(KyStatusEffectMessage::QueryAllowRefresh(KyStringFixed<64>("fire")));
}

TEST_F(StatusEffectTest, DurationFollowsTheCharactersAnswerWithAFloor)
{
    const struct
    {
        const char* xml;
        // 4 s without an answer stays 4 s, as an answer of 0 is not multiplied in; 4 x 1.5 = 6; 4
        // x 0.01 = 0.04, just above the floor of 0.03125.
        float remaining;
    } cases[] = {{"<statuseffectcontainer/>", 4.0f},
                 {"<statuseffectcontainer><adjustduration>50</adjustduration></statuseffectcontainer>", 6.0f},
                 {"<statuseffectcontainer><adjustduration>-150</adjustduration></statuseffectcontainer>", 0.04f}};
    for (const auto& c : cases)
    {
        m_character->Destroy();
        m_character = MakeCharacter(c.xml);
        Hit("fire", 100.0f);
        ASSERT_EQ(m_container->GetEffects().size(), 1u) << c.xml;
        EXPECT_FLOAT_EQ(Effect(0)->GetRemaining(), c.remaining) << c.xml;
    }
    // 4 s x 0.01 is below the floor of 1/32 s... 0.04 is not: check the floor
    // itself with a shorter template.
    KyStatusEffectTemplate blink;
    blink.name = "blink";
    blink.duration = 1.0f;
    m_library.AddTemplate(blink);
    // The last character still has -150 percent: 1 s x 0.01 = 0.01 s, which is raised to 1/32 s.
    Hit("blink", 100.0f);
    ASSERT_EQ(m_container->GetEffects().size(), 2u);
    EXPECT_FLOAT_EQ(Effect(1)->GetRemaining(), 0.03125f);
}

TEST_F(StatusEffectTest, PercentOfCurrentHealthDamageNeedsTheHealthAnswer)
{
    KyStatusEffectTemplate rot;
    rot.name = "rot";
    rot.duration = 10.0f;
    // 10 percent of the current health of 50 is 5; taken from the maximum of 100 it would be 10.
    rot.timeDamage.curHealthPct = 10.0f;
    rot.timeDamage.interval = 1.0f;
    m_library.AddTemplate(rot);
    Hit("rot", 100.0f);
    EXPECT_TRUE(m_damage.empty());  // no initial damage
    Tick(0.25f);                    // the first periodic damage comes with the first update
    ASSERT_EQ(m_damage.size(), 1u);
    EXPECT_FLOAT_EQ(m_damage[0], 5.0f);
    // Three more frames make 0.75 s since the first damage, short of the interval of 1 s; the next
    // frame completes it. Steps of 0.25 add up exactly in floating point, so the boundary falls on
    // a known frame.
    Tick(0.25f, 3);
    EXPECT_EQ(m_damage.size(), 1u);
    Tick(0.25f);
    EXPECT_EQ(m_damage.size(), 2u);
}

// Each hit after the first refreshes the one running effect and adds a stack until
// accumulateSticky, here 3, is reached. Each stack applies the modifier once and must take it back
// once.
TEST_F(StatusEffectTest, AStackingEffectHoldsAtItsMaximumStacksAndUndoesEachStack)
{
    KyStatusEffectTemplate goo;
    goo.name = "goo";
    goo.duration = 5.0f;
    goo.allowRefresh = true;
    goo.accumulateSticky = 3;
    goo.stickyGraphic = "goo_blob";
    goo.modifiers.push_back(Modifier("deltamovespeed", -0.1f));
    m_library.AddTemplate(goo);
    // The character answers the last hit point so that sticky items are added.
    auto* hitPoint = new RecordingComponent("hitpoint", 9);
    hitPoint->m_onMessage = [](KyEntityMessage& m) {
        // The casts give both returns the same type, which a lambda without a declared return type
        // needs.
        if (!IsMsg(m, "Health.QueryLastHitPoint"))
            return int32_t(kMsgResultNotHandled);
        m.SetArgument(1.0f);
        m.SetResult(2.0f);
        return int32_t(kMsgResultHandled);
    };
    m_character->AddComponent(hitPoint);

    for (int32_t i = 0; i < 6; ++i)
        Hit("goo", 100.0f);
    ASSERT_EQ(m_container->GetEffects().size(), 1u);
    EXPECT_EQ(Effect(0)->GetStacks(), 3u);
    EXPECT_EQ(m_modifiers, 3);
    // Sticky items follow the hits and not the stacks: all six hits add one, although the stacks
    // stop at 3.
    EXPECT_EQ(m_stickyAdds, 6);

    KyEntityMessage reduce(KyHash::Compute("ReduceHarmfulStatusEffects"));
    reduce.SetArgument(0.0f);
    // The result slot carries the number of stacks to remove: 3 - 2 leaves 1, and two of the three
    // modifiers are taken back.
    reduce.SetResult(2u);
    m_container->HandleMessage(reduce);
    Tick(0.1f);
    EXPECT_EQ(Effect(0)->GetStacks(), 1u);
    EXPECT_EQ(m_modifiers, 1);

    // Asks for two stacks when one is left. The count does not wrap below zero: the effect ends,
    // its last modifier is undone and it leaves the list.
    m_container->HandleMessage(reduce);
    Tick(0.1f);
    Tick(0.1f);
    EXPECT_TRUE(m_container->GetEffects().empty());
    EXPECT_EQ(m_modifiers, 0);
}

// "fire" does not set harmful and counts as harmful by default. Just 0.2 s pass in total, far less
// than either duration, so the messages and not the clock end both effects.
TEST_F(StatusEffectTest, OnlyHarmfulEffectsAreShortenedAndDeathEndsThoseThatAskForIt)
{
    KyStatusEffectTemplate calm;
    calm.name = "calm";
    calm.duration = 3.0f;
    calm.harmful = false;
    calm.deactivateOnDeath = true;
    m_library.AddTemplate(calm);
    Hit("fire", 100.0f);
    Hit("calm", 100.0f);
    ASSERT_EQ(m_container->GetEffects().size(), 2u);
    KyEntityMessage disable(KyHash::Compute("DisableHarmfulStatusEffects"));
    m_container->HandleMessage(disable);
    EXPECT_TRUE(disable.HasFlag(KyEntityMessage::kFlagHandled));
    Tick(0.1f);
    ASSERT_EQ(m_container->GetEffects().size(), 1u);
    EXPECT_STREQ(Effect(0)->GetTemplate().name.CStr(), "calm");
    KyEntityMessage death(KyHash::Compute("InformDeath"));
    m_container->HandleMessage(death);
    Tick(0.1f);
    EXPECT_TRUE(m_container->GetEffects().empty());
}
}  // namespace

// An effect whose template names a graphic and a frame shows that frame in its
// own colours: the character's tint does not colour it.
class StatusEffectClipTest : public StatusEffectTest
{
protected:
    // The clip is registered before any entity exists, so it can be found when an effect is
    // spawned. TearDown goes the other way round: the entities that show clips are gone before the
    // clip support shuts down.
    void SetUp() override
    {
        m_clips.Init();
        m_clips.Sprite(1, 2, {}, {"idle", "burn"});
        m_clips.Export("burnfx", 1);
        StatusEffectTest::SetUp();
    }
    void TearDown() override
    {
        StatusEffectTest::TearDown();
        m_clips.Shutdown();
    }
    KyClipTestBuilder m_clips;
};

TEST_F(StatusEffectClipTest, TheEffectsGraphicGoesToItsFrameAndKeepsItsOwnColours)
{
    KyStatusEffectTemplate glow;
    glow.name = "glow";
    glow.duration = 1.0f;
    glow.graphic = "burnfx";
    glow.frame.defaultText = "burn";
    m_library.AddTemplate(glow);
    Hit("glow", 100.0f);
    ASSERT_EQ(m_container->GetEffects().size(), 1u);
    const auto* graphic = m_container->GetEffects()[0].Get()->GetComponent<KyGraphicComponent>();
    ASSERT_NE(graphic, nullptr);
    const KyMovieClipObject* clip = graphic->GetClip();
    ASSERT_NE(clip, nullptr);
    // Frames count from 1 and "burn" labels the second one. A clip left at its start would stand
    // on frame 1, so 2 proves that the template's frame was applied.
    EXPECT_EQ(clip->GetCurrentFrame(), 2);
    EXPECT_TRUE(clip->GetLinkFlags() & KyDisplayNodeObject::kLinkAbsoluteColor);
}
