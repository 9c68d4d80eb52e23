/*
 * Drives the armour and energy shield components by handing them messages directly and reading
 * back what they changed. A hit goes in as a struct passed by pointer; the component lowers its
 * damage, and the helper returns what is left. State goes out through ToSnapshot as bytes, and the
 * tests feed such bytes, without the leading serial, to FromSnapshot on the receiving side. The
 * armour fixture adds a listener that counts announcements, while the shield starts off and must
 * be granted a stat before it absorbs. One test sends damage through the health component instead,
 * to check that armour is asked before health is lost.
 */
#include "game/actors/KyArmorComponent.h"
#include "game/actors/KyEnergyShieldComponent.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include <tinyxml2.h>

#include "engine/anim/KyMemoryInputStream.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/game/actors/KyClipTestSupport.h"

namespace
{
using KyEntityTest::RecordingComponent;

KyStatModifier Stat(const char* name, float value)
{
    KyStatModifier modifier;
    modifier.stat = KyHash::Compute(name);
    modifier.SetFloat(value);
    return modifier;
}

// Granting and removing use the same message. The result field carries the direction in, true to
// add and false to take away, and the return value tells whether the component took the stat.
int32_t ApplyStat(KyComponentBase& component, const KyStatModifier& modifier, bool apply)
{
    KyEntityMessage message(KyHash::Compute("ApplyStatModifier"));
    message.SetArgument(&modifier);
    message.SetResult(apply);
    return component.HandleMessage(message);
}

// The damage left after the component took its part, and its answer.
float Shield(KyComponentBase& component, float damage, float percent = 0.0f, bool estimate = false,
             int32_t* answer = nullptr)
{
    KyShieldDamageDataStruct hit;
    hit.damage = damage;
    hit.armorDamagePercent = percent;
    // The hit travels towards +x, so it comes from the left. That matters once a shield covers
    // only part of the circle.
    hit.hitDirection = Math::KyVector2(1.0f, 0.0f);
    KyEntityMessage message(KyHash::Compute(estimate ? "EstimateShieldDamage" : "ApplyShieldDamage"));
    // The component works on this local struct through the pointer, so the damage left can be read
    // from it after the call.
    message.SetArgument(&hit);
    const int32_t result = component.HandleMessage(message);
    if (answer != nullptr)
        *answer = result;
    return hit.damage;
}

// The bytes and the bool are kept apart because an empty stream can go with either answer: true
// when there is nothing to report, false when the component cannot write a snapshot.
std::vector<uint8_t> Snapshot(KyComponentBase& component, int32_t mode, bool* answer = nullptr)
{
    KyMemoryOutputStream stream;
    const bool wrote = component.ToSnapshot(stream, mode);
    if (answer != nullptr)
        *answer = wrote;
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetSize());
}

// Each test starts with 30 armour, serial 4 and a listener on the same entity. The listener stands
// in for the rest of the character.
class ArmorTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        m_entity = new KyEntity();
        tinyxml2::XMLDocument document;
        ASSERT_EQ(document.Parse("<armor><health>30</health><destroysound>crack</destroysound>"
                                 "<modifiers><modifier><stathash>123</stathash><value>5</value></modifier>"
                                 "</modifiers></armor>"),
                  tinyxml2::XML_SUCCESS);
        m_armor = new KyArmorComponent();
        ASSERT_TRUE(m_armor->ReadXml(document.RootElement()));
        m_armor->SetSerial(4);
        m_entity->AddComponent(m_armor);
        auto* listener = new RecordingComponent("character", 50);
        listener->m_onMessage = [this](KyEntityMessage& m) {
            if (m.GetId() == KyHash::Compute("Armor.OnBreak"))
                ++m_breaks;
            if (m.GetId() == KyHash::Compute("CopyEquipmentDisplayInfo"))
                ++m_restores;
            // One entry is added for each query, so one saved entry later shows that the armour
            // asked for the display once and kept the answer.
            if (m.GetId() == KyHash::Compute("QueryEquipmentDisplayInfo"))
                if (auto* out = m.GetArgument<std::vector<KyEquipmentDisplayData>*>())
                    out->push_back(KyEquipmentDisplayData{});
            // Not handled, so the listener watches the messages without claiming them.
            return int32_t(kMsgResultNotHandled);
        };
        m_entity->AddComponent(listener);
        m_entity->InitializeComponents();
    }

    KyEntity* m_entity = nullptr;
    KyArmorComponent* m_armor = nullptr;
    int32_t m_breaks = 0;
    int32_t m_restores = 0;
};

TEST_F(ArmorTest, ArmourSoaksHitsUntilItBreaks)
{
    EXPECT_EQ(Shield(*m_armor, 10.0f), 0.0f);
    EXPECT_EQ(m_armor->GetArmor(), 20.0f);
    EXPECT_EQ(Shield(*m_armor, 10.0f, 0.0f, true), 0.0f);  // an estimate changes nothing
    EXPECT_EQ(m_armor->GetArmor(), 20.0f);
    EXPECT_EQ(m_breaks, 0);
    // 20 armour is left against 25 damage: 20 is taken, 5 passes, and the armour breaks at exactly
    // 0.
    EXPECT_EQ(Shield(*m_armor, 25.0f), 5.0f);
    EXPECT_EQ(m_armor->GetArmor(), 0.0f);
    EXPECT_EQ(m_breaks, 1);
    int32_t answer = 0;
    // Broken armour leaves the hit untouched and answers no match, so a sender can tell this from
    // a hit that was soaked in part.
    EXPECT_EQ(Shield(*m_armor, 8.0f, 0.0f, false, &answer), 8.0f);
    EXPECT_EQ(answer, kMsgResultNoMatch);
}

TEST_F(ArmorTest, TheBonusAgainstShieldsScalesWhatTheArmourTakes)
{
    // The armour takes the damage scaled by 1 + percent / 100, but no more than it has, and that
    // amount comes off the hit. At -50 it takes 10 * 0.5 = 5, so 5 passes and 45 is left. At +100
    // it could take 20 but has 5, so 5 passes. At -100 and below it takes nothing, and a negative
    // scale does not add armour.
    const struct
    {
        float armor, damage, percent, passes, left;
        int32_t answer;
    } cases[] = {{5.0f, 10.0f, 100.0f, 5.0f, 0.0f, kMsgResultHandled},
                 {50.0f, 10.0f, -50.0f, 5.0f, 45.0f, kMsgResultHandled},
                 {50.0f, 10.0f, -100.0f, 10.0f, 50.0f, kMsgResultNoMatch},
                 {50.0f, 10.0f, -300.0f, 10.0f, 50.0f, kMsgResultNoMatch}};
    for (const auto& c : cases)
    {
        m_armor->SetArmor(c.armor);
        int32_t answer = 0;
        EXPECT_EQ(Shield(*m_armor, c.damage, c.percent, false, &answer), c.passes) << c.percent;
        EXPECT_EQ(m_armor->GetArmor(), c.left) << c.percent;
        EXPECT_EQ(answer, c.answer) << c.percent;
    }
}

TEST_F(ArmorTest, TheArmourStatGrantsAndTakesAwayWithoutBreaking)
{
    EXPECT_EQ(ApplyStat(*m_armor, Stat("armor", 20.0f), true), kMsgResultHandled);
    EXPECT_EQ(m_armor->GetArmor(), 50.0f);
    EXPECT_EQ(m_armor->GetSavedDisplay().size(), 1u);
    // Taking away more than is there goes below zero, 50 - 60 = -10. This restores the saved
    // display but is not announced as a break, since no hit caused it.
    EXPECT_EQ(ApplyStat(*m_armor, Stat("armor", 60.0f), false), kMsgResultHandled);
    EXPECT_EQ(m_armor->GetArmor(), -10.0f);
    EXPECT_EQ(m_restores, 1);
    EXPECT_EQ(m_breaks, 0);
    // Armour answers no match to a stat it does not know, while the energy shield answers not
    // handled.
    EXPECT_EQ(ApplyStat(*m_armor, Stat("deltamovespeed", 1.0f), true), kMsgResultNoMatch);
}

TEST_F(ArmorTest, SnapshotsCarrySerialAndArmourAndDeltasOnlyABreak)
{
    bool wrote = false;
    // Mode 0 writes the full state, one serial byte and a four-byte float. Mode 1 below writes
    // changes.
    const std::vector<uint8_t> full = Snapshot(*m_armor, 0, &wrote);
    ASSERT_EQ(full.size(), 5u);
    EXPECT_EQ(full[0], 4);
    // The float is put together from its low byte up. The top byte is widened to unsigned first,
    // because shifting an int by 24 could run into its sign bit.
    EXPECT_EQ(std::bit_cast<float>(uint32_t(full[1] | full[2] << 8 | full[3] << 16 | uint32_t(full[4]) << 24)),
              30.0f);
    Shield(*m_armor, 10.0f);
    // Armour fell from 30 to 20, but a delta leaves that out. The call still succeeds, so empty
    // does not mean failed.
    EXPECT_TRUE(Snapshot(*m_armor, 1, &wrote).empty());
    EXPECT_TRUE(wrote);
    Shield(*m_armor, 30.0f);
    EXPECT_EQ(Snapshot(*m_armor, 1).size(), 5u);
    EXPECT_TRUE(Snapshot(*m_armor, 1).empty());  // reported once

    // Without a serial a reader could not tell whose bytes these are, so even a full snapshot is
    // refused.
    m_armor->SetSerial(0);
    EXPECT_TRUE(Snapshot(*m_armor, 0, &wrote).empty());
    EXPECT_FALSE(wrote);
}

TEST_F(ArmorTest, AReceivedBreakPlaysTheDestroyAndANonFiniteValueIsDropped)
{
    const float bad = std::numeric_limits<float>::quiet_NaN();
    const uint32_t bits = std::bit_cast<uint32_t>(bad);
    // Four bytes of value and no serial, which is where FromSnapshot starts reading.
    const uint8_t nan[4] = {uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24)};
    KyMemoryInputStream badStream(nan, 4);
    EXPECT_FALSE(m_armor->FromSnapshot(badStream));
    // The refused value leaves the armour as it was, which also gives the zero snapshot below
    // something to break.
    EXPECT_EQ(m_armor->GetArmor(), 30.0f);
    const uint8_t zero[4] = {0, 0, 0, 0};
    KyMemoryInputStream zeroStream(zero, 4);
    EXPECT_TRUE(m_armor->FromSnapshot(zeroStream));
    EXPECT_EQ(m_armor->GetArmor(), 0.0f);
    EXPECT_EQ(m_breaks, 0);  // only the deciding peer announces a break
}

TEST_F(ArmorTest, TheHealthComponentAsksTheArmourFirst)
{
    auto* health = new KyHealthComponent();
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse("<health><maxhealth>100</maxhealth></health>"), tinyxml2::XML_SUCCESS);
    health->ReadXml(document.RootElement());
    m_entity->AddComponent(health);
    // SetUp has already initialised the entity, so a component added now has this step called by
    // hand.
    health->PostInitialize();
    KyDamageMessage::tApplyDamageInfo hit;
    hit.victim = m_entity->GetHandle();
    hit.damage = 10.0f;
    KyDamageMessage::ApplyDamage(hit);
    EXPECT_EQ(health->GetHealth(), 100.0f);
    EXPECT_EQ(m_armor->GetArmor(), 20.0f);
    // The armour has 20 left. It takes that much of the 25, and the remaining 5 brings health from
    // 100 to 95.
    hit.damage = 25.0f;
    KyDamageMessage::ApplyDamage(hit);
    EXPECT_EQ(health->GetHealth(), 95.0f);
    EXPECT_EQ(m_breaks, 1);
}

// The shield has no XML and no stat at first, so it is off, and with a width of 0 it covers every
// direction. Tests read XML or grant the stat as they need.
class EnergyShieldTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        m_entity = new KyEntity();
        m_shield = new KyEnergyShieldComponent();
        m_shield->SetSerial(5);
        m_entity->AddComponent(m_shield);
    }
    KyEntity* m_entity = nullptr;
    KyEnergyShieldComponent* m_shield = nullptr;
};

TEST_F(EnergyShieldTest, TheShieldAbsorbsBreaksAndComesBackFull)
{
    EXPECT_EQ(ApplyStat(*m_shield, Stat("oneshotshield", 50.0f), true), kMsgResultHandled);
    EXPECT_EQ(m_shield->GetState(), KyEnergyShieldComponent::kStateUp);
    EXPECT_EQ(m_shield->GetValue(), 50.0f);
    EXPECT_EQ(Shield(*m_shield, 30.0f), 0.0f);
    EXPECT_EQ(m_shield->GetValue(), 20.0f);
    // 20 is left against 30, so 10 passes. The value is refilled to 50 at once, which means that
    // the state, not the value, tells whether the shield protects.
    EXPECT_EQ(Shield(*m_shield, 30.0f), 10.0f);
    EXPECT_EQ(m_shield->GetState(), KyEnergyShieldComponent::kStateRecharging);
    EXPECT_EQ(m_shield->GetValue(), 50.0f);
    EXPECT_EQ(Shield(*m_shield, 30.0f), 30.0f);  // nothing while recharging
    // The recharge takes 45 seconds: at 44 it is still running, and one more second ends it.
    m_shield->Tick(44.0f);
    EXPECT_EQ(m_shield->GetState(), KyEnergyShieldComponent::kStateRecharging);
    m_shield->Tick(1.0f);
    EXPECT_EQ(m_shield->GetState(), KyEnergyShieldComponent::kStateUp);
    // A bonus of 100 percent doubles the cost to the shield, 10 * 2 = 20, so 50 falls to 30 while
    // nothing passes.
    EXPECT_EQ(Shield(*m_shield, 10.0f, 100.0f), 0.0f);
    EXPECT_EQ(m_shield->GetValue(), 30.0f);
    EXPECT_EQ(Shield(*m_shield, 10.0f, 0.0f, true), 0.0f);
    EXPECT_EQ(m_shield->GetValue(), 30.0f);
    EXPECT_EQ(ApplyStat(*m_shield, Stat("armor", 1.0f), true), kMsgResultNotHandled);
}

TEST_F(EnergyShieldTest, RemovingOneOfTwoModifiersCapsTheValueAtTheNewMaximum)
{
    ApplyStat(*m_shield, Stat("oneshotshield", 50.0f), true);
    // Modifiers add up, 50 + 30 = 80, and the second one raises the current value along with the
    // maximum.
    ApplyStat(*m_shield, Stat("oneshotshield", 30.0f), true);
    EXPECT_EQ(m_shield->GetValue(), 80.0f);
    Shield(*m_shield, 70.0f);
    EXPECT_EQ(m_shield->GetValue(), 10.0f);
    // The maximum falls to 50 and the value becomes the smaller of 10 and 50. Removing the last
    // modifier below leaves no maximum, which turns the shield off.
    ApplyStat(*m_shield, Stat("oneshotshield", 30.0f), false);
    EXPECT_EQ(m_shield->GetMaximum(), 50.0f);
    EXPECT_EQ(m_shield->GetValue(), 10.0f);  // not raised back to 50 by the removal
    ApplyStat(*m_shield, Stat("oneshotshield", 50.0f), false);
    EXPECT_EQ(m_shield->GetState(), KyEnergyShieldComponent::kStateOff);
}

TEST_F(EnergyShieldTest, SnapshotsNeedAnArcAndRefuseNonFiniteValues)
{
    ApplyStat(*m_shield, Stat("oneshotshield", 50.0f), true);
    bool wrote = true;
    EXPECT_TRUE(Snapshot(*m_shield, 0, &wrote).empty());  // width 0 covers every direction
    EXPECT_FALSE(wrote);

    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse("<energyshield><shieldwidth>30</shieldwidth></energyshield>"), tinyxml2::XML_SUCCESS);
    m_shield->ReadXml(document.RootElement());
    // The serial is set again after ReadXml, as the first byte checked below depends on it.
    m_shield->SetSerial(5);
    const std::vector<uint8_t> bytes = Snapshot(*m_shield, 0, &wrote);
    ASSERT_EQ(bytes.size(), 10u);
    EXPECT_EQ(bytes[0], 5);
    EXPECT_EQ(bytes[1], 1);

    // The receiver has no entity and no stat, so its state and value come from the bytes alone.
    KyEnergyShieldComponent copy;
    KyMemoryInputStream good(bytes.data() + 1, uint32_t(bytes.size() - 1));
    EXPECT_TRUE(copy.FromSnapshot(good));
    EXPECT_EQ(copy.GetState(), KyEnergyShieldComponent::kStateUp);
    EXPECT_EQ(copy.GetValue(), 50.0f);

    std::vector<uint8_t> bad(bytes.begin() + 1, bytes.end());
    const uint32_t inf = std::bit_cast<uint32_t>(std::numeric_limits<float>::infinity());
    // Byte 0 is the state and bytes 1 to 4 are the value, low byte first. Only the value is
    // replaced, so the refusal can be put down to it.
    for (int32_t i = 0; i < 4; ++i)
        bad[1 + i] = uint8_t(inf >> (8 * i));
    KyMemoryInputStream badStream(bad.data(), uint32_t(bad.size()));
    // A fresh component, so a state that is still off shows that the valid state byte was not
    // applied either.
    KyEnergyShieldComponent other;
    EXPECT_FALSE(other.FromSnapshot(badStream));
    EXPECT_EQ(other.GetState(), KyEnergyShieldComponent::kStateOff);
    EXPECT_EQ(m_log.Count("Dropped shield snapshot with a non-finite value"), 1);
}

TEST_F(EnergyShieldTest, TheArcStartsFromTheNetworkIdAndCoversItsWidth)
{
    m_entity->SetNetworkId(6);
    // The id is given after SetUp attached the shield, so the entity is set again to let the
    // shield take its angle from id 6.
    m_shield->SetEntity(m_entity->GetHandle());
    EXPECT_EQ(m_shield->GetAngle(), 181.0f);

    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse("<energyshield><shieldwidth>45</shieldwidth><shieldoffset>-91</shieldoffset>"
                             "</energyshield>"),
              tinyxml2::XML_SUCCESS);
    m_shield->ReadXml(document.RootElement());
    // Facing = offset - angle - 90 = -362 degrees, about +x: hits coming from
    // the right (moving left) are inside, from the left outside.
    EXPECT_TRUE(m_shield->IsInsideArc(Math::KyVector2(), Math::KyVector2(-1.0f, 0.0f), 0, false));
    // -362 degrees is the same as -2, near the middle of an arc 45 wide, so a hit from the
    // opposite side is far outside it.
    EXPECT_FALSE(m_shield->IsInsideArc(Math::KyVector2(), Math::KyVector2(1.0f, 0.0f), 0, false));
    ApplyStat(*m_shield, Stat("oneshotshield", 50.0f), true);
    EXPECT_EQ(Shield(*m_shield, 10.0f), 10.0f);           // from the left: passes
    // The hit comes from the same uncovered side as the one above, so the percentage alone lets
    // the shield take it. The cost is 10 * 3.56 = 35.6, which the 50 can cover.
    EXPECT_EQ(Shield(*m_shield, 10.0f, 256.0f), 0.0f);    // above 255: always inside
}
}  // namespace

// The shield clip keeps its own scale and colours whatever the character's:
// a mirrored or tinted character does not mirror or tint its shield.
TEST_F(EnergyShieldTest, TheShieldClipIgnoresItsParentsScaleAndColour)
{
    KyClipTestBuilder clips;
    // The clip library has to be ready, with the export name that the XML asks for, before
    // PostInitialize builds the shield's clip.
    clips.Init();
    clips.Sprite(1, 1);
    clips.Export("shieldfx", 1);
    tinyxml2::XMLDocument document;
    document.Parse("<energyshield><assetname>shieldfx</assetname></energyshield>");
    ASSERT_TRUE(m_shield->ReadXml(document.RootElement()));
    m_shield->PostInitialize();
    const KyMovieClipObject* clip = m_shield->GetShieldClip().Get();
    ASSERT_NE(clip, nullptr);
    // One flag keeps the parent's scale out and the other its colour. Both are needed, as neither
    // covers the other.
    EXPECT_TRUE(clip->GetLinkFlags() & KyDisplayNodeObject::kLinkNoInheritScale);
    EXPECT_TRUE(clip->GetLinkFlags() & KyDisplayNodeObject::kLinkAbsoluteColor);
    // The entity and its clip go first, and the frame is ended, before the library they came from
    // is shut down. The raw clip pointer must not be used past this line.
    m_entity->Destroy();
    EndFrame();
    clips.Shutdown();
}
