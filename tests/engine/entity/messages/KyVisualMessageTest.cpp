/*
 * Calls the functions that send particle, damage number, decal and tint messages, and checks both
 * the message that arrives and the value that comes back. A row pairs a sending call with a reader
 * that joins the message's fields into text, which is compared with the expected string. The reply
 * comes from m_answer, so a test has to set it before the rows that depend on a returned effect or
 * id. The last test needs no listener: it checks the plain rules for shown damage values and tint
 * lists.
 */
#include <gtest/gtest.h>

#include "engine/entity/messages/KyVisualMessage.h"
#include "engine/entity/messages/KyVisualMessage_lists.h"
#include "tests/engine/entity/KyMessageCatalogueTestSupport.h"

using namespace KyCatalogueTest;

namespace
{
class VisualMessageTest : public CatalogueFixture
{
};

// Only the address matters: the tests pass it along and compare it. No object lives there, so
// nothing may dereference it.
KyParticleEffect* FakeEffect() { return reinterpret_cast<KyParticleEffect*>(uintptr_t(0x1000)); }

// Joins name, caller, x of the offset, tag and flags, in that order. A spawn at (3, 1) with tag 6
// gives "spark,Caller,3,6,0"; the y of 1 does not show.
std::string Particle(KyEntityMessage& m)
{
    return Join(KyParticleMessageDefs::GetEffectName(m), KyParticleMessageDefs::GetCaller(m),
                KyParticleMessageDefs::GetOffset(m).x, KyParticleMessageDefs::GetTag(m), int(m.GetFlags()));
}

// Changes the first multiplier and leaves the rest as the default constructor sets them, so
// Tint(0.5f) differs from the identity colour in one value.
KyColorTransform Tint(float red)
{
    KyColorTransform colour;
    colour.m_multiply[0] = red;
    return colour;
}
}  // namespace

TEST_F(VisualMessageTest, ParticleRowsAnswerTheEmittersEffect)
{
    using namespace KyParticleMessageDefs;
    const KyEntityHandle self = Listener();
    const KyStringFixed<64> spark("spark");
    // Storing the effect is half of the reply; the handled result is the other half. The second
    // answer below stores the same effect but reports not handled, and the sender then returns
    // null.
    m_answer = [](KyEntityMessage& m) {
        SetEffectResult(FakeEffect(), m);
        return int32_t(kMsgResultHandled);
    };
    // The last number of the particle rows is the message's flags: 1 where the same entity is
    // given twice, as in AddEffect(self, self, ...), and 0 for the plain spawns and for the remove
    // with a null first handle.
    ExpectRows({
        {"add, own entity", "ParticleAddEffect", [&] { EXPECT_EQ(AddEffect(self, self, spark, "Caller"), FakeEffect()); },
         Particle, "spark,Caller,0,0,1"},
        {"spawn with offset", "ParticleSpawnEffect",
         [&] { EXPECT_EQ(SpawnEffect(self, spark, Math::KyVector2(3.0f, 1.0f), 6, "Caller"), FakeEffect()); },
         Particle, "spark,Caller,3,6,0"},
        {"spawn plain", "ParticleSpawnEffect", [&] { SpawnEffect(self, spark, "Caller"); }, Particle,
         "spark,Caller,0,0,0"},
        {"damage effect", "ParticleSpawnDamageEffect", [&] { EXPECT_EQ(SpawnDamageEffect(self), FakeEffect()); },
         [](KyEntityMessage& m) { return Join(m.GetArgument<KyParticleEffect*>() == nullptr); }, "true"},
        {"remove", "ParticleRemoveEffect", [&] { RemoveEffect(KyEntityHandle(), self, FakeEffect()); },
         [](KyEntityMessage& m) { return Join(m.GetArgument<KyParticleEffect*>() == FakeEffect(), int(m.GetFlags())); },
         "true,0"},
    });
    // Not handled: null, whatever the result holds.
    m_answer = [](KyEntityMessage& m) {
        SetEffectResult(FakeEffect(), m);
        return int32_t(kMsgResultNotHandled);
    };
    EXPECT_EQ(SpawnEffect(self, spark, "Caller"), nullptr);
    // Each of these calls lacks something it needs: an effect name, an effect or a target. The two
    // that check their return value must get null.
    ExpectSilent({
        {"add, empty name", "ParticleAddEffect", [&] { EXPECT_EQ(AddEffect(self, self, KyStringFixed<64>(), "C"), nullptr); }},
        {"spawn, empty name", "ParticleSpawnEffect", [&] { EXPECT_EQ(SpawnEffect(self, KyStringFixed<64>(), "C"), nullptr); }},
        {"remove null effect", "ParticleRemoveEffect", [&] { RemoveEffect(self, self, nullptr); }},
        {"add, null target", "ParticleAddEffect", [&] { AddEffect(self, KyEntityHandle(), spark, "C"); }},
    });
}

TEST_F(VisualMessageTest, DamageNumbersDecalsAndTintRows)
{
    const KyEntityHandle self = Listener();
    m_answer = [](KyEntityMessage& m) {
        KyDamageNumberMessageDefs::SetSpawnedId(42, m);  // nothing for the other messages
        return int32_t(kMsgResultHandled);
    };
    const float position[3] = {1.0f, 2.0f, 3.0f};
    ExpectRows({
        {"damage number", "SpawnDamageNumber",
         [&] { EXPECT_EQ(KyDamageNumberMessageDefs::Spawn(12.5f, position, 7, true, self, Tint(0.5f)), 42); },
         [&](KyEntityMessage& m) {
             using namespace KyDamageNumberMessageDefs;
             return Join(GetAmount(m), GetDepth(m), GetCritical(m), GetPosition(m).z, GetOwner(m) == self,
                         GetColor(m).m_multiply[0], GetId(m));
         },
         "12.5,7,true,3,true,0.5,0"},
        {"update", "UpdateDamageNumber", [] { KyDamageNumberMessageDefs::UpdateDamageNumber(42, 20.0f, true); },
         [](KyEntityMessage& m) {
             using namespace KyDamageNumberMessageDefs;
             // Depth and owner are not parameters of UpdateDamageNumber, so they read as 0 and
             // null, while the id is the 42 that was passed in.
             return Join(GetId(m), GetAmount(m), GetCritical(m), GetDepth(m), GetOwner(m).IsNull());
         },
         "42,20,true,0,true"},
        {"decal", "CreateDecal", [] { KyDecalMessageDefs::CreateDecal(KyBounds2D{1, 2, 3, 4, true}, "scorch", true); },
         [](KyEntityMessage& m) {
             const auto* d = KyDecalMessageDefs::GetMessageData(m);
             // The area's third value is the right edge, hence 3. Reading a damage amount from a
             // decal message must give 0 and not misread the decal's data.
             return Join(d->area.m_right, d->area.m_valid, KyDecalMessageDefs::GetDecalName(m),
                         KyDecalMessageDefs::GetFlag(m), KyDamageNumberMessageDefs::GetAmount(m));
         },
         "3,true,scorch,true,0"},
        {"tint add", "GraphicAdjustColor", [&] { KyGraphicMessage::AddColorAdjustment(self, self, Tint(0.25f)); },
         [](KyEntityMessage& m) {
             // The operation travels in the result slot: the tint rows expect 0 for add, 1 for
             // remove and 2 for clear all.
             return Join(m.GetArgument<const KyColorTransform*>()->m_multiply[0], m.GetResult<unsigned int>(),
                         int(m.GetFlags()));
         },
         "0.25,0,1"},
        {"tint remove", "GraphicAdjustColor",
         [&] { KyGraphicMessage::RemoveColorAdjustment(KyEntityHandle(), self, Tint(0.25f)); },
         [](KyEntityMessage& m) { return Join(m.GetResult<unsigned int>(), int(m.GetFlags())); }, "1,0"},
        {"tint clear", "GraphicAdjustColor",
         [&] { KyGraphicMessage::AdjustColor(KyGraphicMessage::kAdjustClearAll, self, self, Tint(0.25f)); },
         [](KyEntityMessage& m) { return Join(m.GetResult<unsigned int>(), int(m.GetFlags())); }, "2,1"},
    });

    // Nobody answering: id 0.
    Mgr()->UnSubscribeToMsg(self, KyHash::Compute("SpawnDamageNumber"));
    EXPECT_EQ(KyDamageNumberMessageDefs::Spawn(1.0f, position, 0, false, self, KyColorTransform()), 0);
}

TEST(VisualMessageRules, ShownDamageValuesAndTintLists)
{
    struct Case
    {
        float amount;
        int32_t shown;
    };
    // The cases fit rounding up and then capping at 9999: 3.1 shows 4, 0.2 shows 1, 12000 shows
    // 9999, and exactly 0 stays 0.
    for (const Case& c : {Case{3.1f, 4}, Case{3.0f, 3}, Case{0.2f, 1}, Case{9998.5f, 9999}, Case{12000.0f, 9999},
                          Case{0.0f, 0}})
        EXPECT_EQ(KyDamageNumberMessageDefs::GetShownValue(c.amount), c.shown) << c.amount;

    using namespace KyGraphicMessage;
    std::vector<KyColorTransform> list;
    const KyColorTransform red = Tint(0.5f);
    const KyColorTransform identity;
    // An identity tint would change nothing, so adding it must leave the list empty.
    ApplyColorAdjustment(list, kAdjustAdd, &identity);
    EXPECT_TRUE(list.empty());
    ApplyColorAdjustment(list, kAdjustAdd, &red);
    // Adding an equal tint a second time must not grow the list, so one remove is enough to undo
    // both adds.
    ApplyColorAdjustment(list, kAdjustAdd, &red);
    EXPECT_EQ(list.size(), 1u);
    ApplyColorAdjustment(list, kAdjustAdd, nullptr);
    ApplyColorAdjustment(list, kAdjustRemove, &identity);
    EXPECT_EQ(list.size(), 1u);
    // The list holds copies, so the match has to go by the colour's values, not by the address of
    // red.
    ApplyColorAdjustment(list, kAdjustRemove, &red);
    EXPECT_TRUE(list.empty());
    ApplyColorAdjustment(list, kAdjustAdd, &red);
    // Clearing needs no colour, so null is valid here.
    ApplyColorAdjustment(list, kAdjustClearAll, nullptr);
    EXPECT_TRUE(list.empty());

    ExpectWithoutManager({
        {"damage number", [] { const float p[3] = {}; EXPECT_EQ(KyDamageNumberMessageDefs::Spawn(1.0f, p, 0, false, KyEntityHandle(), KyColorTransform()), 0); }, false},
        {"decal", [] { KyDecalMessageDefs::CreateDecal(KyBounds2D{}, "x", false); }, true},
    });
}
