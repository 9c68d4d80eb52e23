/*
 * Checks the gore messages and the gore helpers around them. The message tests install a handler
 * or a table of rows in the catalogue fixture, call the sender functions, and compare what was
 * asked, answered or delivered. The helper tests need no fixture: they cover tint conversion,
 * event flags and flag names looked up in a gore library. Event flags are static, so the tests
 * that touch them clear them again.
 */
#include "game/online/KyGoreMessage.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include "game/data/KyGoreLibrary.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "tests/engine/entity/KyMessageCatalogueTestSupport.h"

using namespace KyCatalogueTest;

namespace
{
// Adds nothing to the shared fixture; it only gives these tests a suite name of their own.
class GoreMessageTest : public CatalogueFixture
{
};

KyGoreMessage::tGoreItem ItemWithOneParticle()
{
    KyGoreMessage::tGoreItem item;
    item.particles.resize(1);
    item.particles[0].particleName = "blood";
    return item;
}
}  // namespace

TEST_F(GoreMessageTest, QueriesAnswerThroughTheirArgumentAndResult)
{
    using namespace KyGoreMessage;
    // Nobody listens yet, so both queries must fall back to false.
    EXPECT_FALSE(QueryGoreEnabled());
    tGoreItem item;
    EXPECT_FALSE(QueryGoreItemByLifeformType("alien", 3, &item));

    // The handler below captures these locals by reference, so it is usable only while this test
    // body runs. That also lets the test change the answer later by flipping goreOn.
    const tGoreItem held = ItemWithOneParticle();
    bool goreOn = true;
    std::string asked;
    // One handler serves both messages. The enabled query is answered by writing its argument,
    // while the item query carries a pointer to its question and gets the item as a result.
    m_answer = [&](KyEntityMessage& m) {
        if (m.GetId() == KyHash::Compute("Gore.QueryGoreEnabled"))
            m.SetArgument(goreOn);
        if (const auto* query = m.GetArgument<const tGoreQuery*>())
        {
            asked = Join(query->goreName.CStr(), query->lifeformType);
            SetGoreItemResult(held, m);
        }
        return int32_t(kMsgResultHandled);
    };
    Listen("Gore.QueryGoreEnabled");
    Listen("Gore.QueryGoreItemByLifeformType");
    EXPECT_TRUE(QueryGoreEnabled());
    goreOn = false;
    EXPECT_FALSE(QueryGoreEnabled());
    EXPECT_TRUE(QueryGoreItemByLifeformType("alien", 3, &item));
    EXPECT_EQ(asked, "alien,3");
    ASSERT_EQ(item.particles.size(), 1u);
    EXPECT_STREQ(item.particles[0].particleName.CStr(), "blood");

    // The handler is still installed and would answer any item query, so a false here has to come
    // from the sender rejecting its input.
    ExpectSilent({
        {"lifeform type 0", "Gore.QueryGoreItemByLifeformType",
         [&] { EXPECT_FALSE(QueryGoreItemByLifeformType("alien", 0, &item)); }},
        {"empty gore name", "Gore.QueryGoreItemByLifeformType",
         [&] { EXPECT_FALSE(QueryGoreItemByLifeformType("", 3, &item)); }},
        {"check, null target", "Gore.CheckTriggerGoreType",
         [] { CheckTriggerGoreType(KyEntityHandle(), KyGoreDamageRequestType::kGoreEventOnDeath); }},
    });
}

TEST_F(GoreMessageTest, GoreChecksArePostedInsideTheWorldTick)
{
    using namespace KyGoreMessage;
    ExpectRows({
        {"changed", "Gore.InformChangedGoreEnabled", [] { InformChangedGoreEnabled(true); },
         [](KyEntityMessage& m) { return Join(m.GetArgument<bool>()); }, "true"},
        {"check outside the tick", "Gore.CheckTriggerGoreType",
         [&] { CheckTriggerGoreType(Listener(), KyGoreDamageRequestType::kGoreEventOnTumble); },
         [](KyEntityMessage& m) { return Join(int(m.GetArgument<KyGoreDamageRequestType::eGoreEvent>())); }, "1"},
        {"check inside the tick", "Gore.CheckTriggerGoreType",
         [&] {
             // Inside the tick the check must be held back: nothing has been seen when the tick
             // flag drops, and the message arrives only once the frame ends. The row above,
             // outside the tick, needs no EndFrame.
             Mgr()->SetInWorldTick(true);
             CheckTriggerGoreType(Listener(), KyGoreDamageRequestType::kGoreEventOnDeath);
             Mgr()->SetInWorldTick(false);
             EXPECT_TRUE(m_seen.empty());
             EndFrame();
         },
         [](KyEntityMessage& m) { return Join(int(m.GetArgument<KyGoreDamageRequestType::eGoreEvent>())); }, "2"},
    });
}

TEST(GoreUtilities, ImpactTintsConvertClampedAndFade)
{
    // Channels are divided by 255: 51 gives 0.2, 510 gives 2 and is cut to 1, and -255 gives -1.
    // Alpha stays neutral, with multiply 1 and add 0.
    KyImpactTint tint;
    tint.mulred = 255;
    tint.mulgreen = 51;
    tint.addred = 510;
    tint.addblue = -255;
    KyColorTransform full;
    KyImpactTint::ToColorTransform(tint, full);
    EXPECT_FLOAT_EQ(full.m_multiply[0], 1.0f);
    EXPECT_FLOAT_EQ(full.m_multiply[1], 0.2f);
    EXPECT_FLOAT_EQ(full.m_add[0], 1.0f);  // 2 clamped
    EXPECT_FLOAT_EQ(full.m_add[2], -1.0f);
    EXPECT_FLOAT_EQ(full.m_multiply[3], 1.0f);
    EXPECT_FLOAT_EQ(full.m_add[3], 0.0f);

    KyColorTransform faded;
    KyImpactTint::ToColorTransformFaded(tint, 0.0f, faded);
    EXPECT_TRUE(faded.IsIdentity());
    // Fading blends from the identity to the clamped tint. At 0.5 the green multiplier is 1 + (0.2
    // - 1) * 0.5 = 0.6. Red add is 0.5, where fading the unclamped 2 would have given 1.
    KyImpactTint::ToColorTransformFaded(tint, 0.5f, faded);
    EXPECT_FLOAT_EQ(faded.m_multiply[1], 0.6f);
    EXPECT_FLOAT_EQ(faded.m_add[0], 0.5f);
    KyImpactTint::ToColorTransformFaded(tint, 3.0f, faded);
    EXPECT_FLOAT_EQ(faded.m_multiply[1], full.m_multiply[1]);  // t clamped to 1
    EXPECT_FLOAT_EQ(faded.m_add[2], full.m_add[2]);

    EXPECT_EQ(KyGoreUtils::ParseGoreFlag(""), KyGoreFlags::kNone);
    KyGoreDamageRequestType::ClearEnabledEvents();
    EXPECT_FALSE(KyGoreDamageRequestType::IsEventEnabled(KyGoreDamageRequestType::kGoreEventOnDamage));
    KyGoreDamageRequestType::SetEventFlags(KyGoreDamageRequestType::kGoreEventOnDamage, KyGoreFlags(1));
    EXPECT_TRUE(KyGoreDamageRequestType::IsEventEnabled(KyGoreDamageRequestType::kGoreEventOnDamage));
    KyGoreDamageRequestType::ClearEnabledEvents();
    EXPECT_FALSE(KyGoreDamageRequestType::IsEventEnabled(KyGoreDamageRequestType::kGoreEventOnDamage));
}

TEST(GoreUtilities, FlagNamesAreReadThroughTheGoreLibrary)
{
    using KyGoreDamageRequestType::kGoreEventOnDamage;
    using KyGoreDamageRequestType::kGoreEventOnDeath;
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse("<r><list>blood,gibs</list><empty/></r>"), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* list = document.RootElement()->FirstChildElement("list");
    const tinyxml2::XMLElement* empty = document.RootElement()->FirstChildElement("empty");

    // Without a gore library nothing is parsed and the output stays.
    KyGoreFlags flags = GoreFlagsFromBits(0x80);
    // True means no error, not that flags were read, so the value of the output has to be checked
    // separately.
    EXPECT_TRUE(KyGoreUtils::GoreFlagsFromXML(list, flags));
    EXPECT_EQ(ToBits(flags), 0x80);
    EXPECT_EQ(KyGoreUtils::ParseGoreFlag("blood"), KyGoreFlags::kNone);
    {
        // The helpers take no library argument; they find this one while it exists, so the block
        // limits its lifetime.
        KyGoreLibrary library;
        library.AddGoreDamageEntry("blood", kGoreEventOnDamage, GoreFlagsFromBits(1));
        library.AddGoreDamageEntry("gibs", kGoreEventOnDeath, GoreFlagsFromBits(2));
        // The entry was added in lower case, so this also shows that names match regardless of
        // case.
        EXPECT_EQ(ToBits(KyGoreUtils::ParseGoreFlag("GIBS")), 2);
        EXPECT_EQ(KyGoreUtils::ParseGoreFlag(""), KyGoreFlags::kNone);
        EXPECT_TRUE(KyGoreUtils::GoreFlagsFromXML(empty, flags));  // no text: unchanged
        EXPECT_EQ(ToBits(flags), 0x80);
        EXPECT_TRUE(KyGoreUtils::GoreFlagsFromXML(list, flags));
        // The two names combine to 1 | 2 = 3. The earlier 0x80 is gone, so a parsed list replaces
        // the output instead of adding to it.
        EXPECT_EQ(ToBits(flags), 3);
    }
    KyGoreDamageRequestType::ClearEnabledEvents();
}
