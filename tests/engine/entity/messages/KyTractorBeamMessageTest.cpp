/*
 * Checks the questions an entity asks about tractor beams and the notices it sends to the beam
 * holding it. The listener acts as that beam and answers for m_held only, so the same calls with
 * m_free show the defaults. A notice takes two steps: a query finds the beam, and the notice
 * follows only if one answered. The last test covers the defaults with no beam at all.
 */
#include <gtest/gtest.h>

#include "engine/entity/messages/KyTractorBeamMessage.h"
#include "tests/engine/entity/KyMessageCatalogueTestSupport.h"

using namespace KyCatalogueTest;
using namespace KyTractorBeamMessage;

namespace
{
// The listener is a beam holding the entity of slot 30; it answers like one.
class TractorBeamMessageTest : public CatalogueFixture
{
protected:
    void SetUp() override
    {
        // The base has to be set up first, as Listen and Listener belong to it.
        CatalogueFixture::SetUp();
        m_answer = [this](KyEntityMessage& m) {
            // An entity the beam does not hold gets no answer, which leaves the sender with its
            // default.
            if (GetEntity(m).GetIndex() != m_held.GetIndex())
                return int32_t(kMsgResultNotHandled);
            if (m.GetId() == KyHash::Compute("TractorBeam.InfluencedByTractorBeam"))
                SetInfluencingBeam(Listener(), m);
            else if (m.GetId() == KyHash::Compute("TractorBeam.TargetedByTargetWindowBeam"))
                m.SetResult(true);
            else
                DenyRequest(m);
            return int32_t(kMsgResultHandled);
        };
        // Only the four questions are subscribed. The notices are addressed to the beam directly,
        // and the test still expects them in m_seen.
        for (const char* name : {"TractorBeam.InfluencedByTractorBeam", "TractorBeam.TargetedByTargetWindowBeam",
                                 "TractorBeam.AllowHorizontalMovement", "TractorBeam.AllowJump"})
            Listen(name);
    }
    // No entity is created for either handle; they only travel as payload and are told apart by
    // index.
    const KyEntityHandle m_held{30, 3};
    const KyEntityHandle m_free{31, 4};
};
}  // namespace

TEST_F(TractorBeamMessageTest, OnlyTheHoldingBeamChangesTheAnswers)
{
    EXPECT_EQ(InfluencedByTractorBeam(m_held), Listener());
    EXPECT_TRUE(TargetedByTargetWindowBeam(m_held));
    EXPECT_FALSE(AllowHorizontalMovement(m_held));
    EXPECT_FALSE(AllowJump(m_held));

    // Without an answer movement and jumping are allowed, and no beam is reported.
    EXPECT_TRUE(InfluencedByTractorBeam(m_free).IsNull());
    EXPECT_FALSE(TargetedByTargetWindowBeam(m_free));
    EXPECT_TRUE(AllowHorizontalMovement(m_free));
    EXPECT_TRUE(AllowJump(m_free));

    // The notices go to the holding beam after the question that finds it.
    const uint32_t influenced = KyHash::Compute("TractorBeam.InfluencedByTractorBeam");
    const struct
    {
        const char* label;
        void (*notify)(const KyEntityHandle&);
        KyEntityHandle entity;
        // The ids expected in m_seen, in order. An entity that is not held gives the query alone.
        std::vector<uint32_t> seen;
    } cases[] = {
        {"falling", &NotifyFalling, m_held, {influenced, KyHash::Compute("TractorBeam.NotifyFailling")}},
        {"jump", &NotifyJump, m_held, {influenced, KyHash::Compute("TractorBeam.NotifyJump")}},
        {"falling, not held", &NotifyFalling, m_free, {influenced}},
        {"jump, not held", &NotifyJump, m_free, {influenced}},
    };
    for (const auto& c : cases)
    {
        // Drops what the questions above and the previous case recorded, since the whole list is
        // compared.
        m_seen.clear();
        c.notify(c.entity);
        std::vector<uint32_t> seen;
        for (const Seen& s : m_seen)
            seen.push_back(s.id);
        EXPECT_EQ(seen, c.seen) << c.label;
    }
}

TEST(TractorBeamNoBeam, DefaultsWhenNobodyAnswers)
{
    // Starts without a manager, whatever ran before. The same call at the end keeps one that these
    // senders may have created from reaching later tests.
    KyEntityMgr::DestroyInstance();
    const KyEntityHandle entity(5, 5);
    EXPECT_TRUE(InfluencedByTractorBeam(entity).IsNull());
    EXPECT_TRUE(AllowJump(entity));
    EXPECT_TRUE(AllowHorizontalMovement(entity));
    EXPECT_FALSE(TargetedByTargetWindowBeam(entity));
    // Has no result to check; it must simply return when there is no beam to notify.
    NotifyJump(entity);
    KyEntityMessage empty(KyHash::Compute("TractorBeam.NotifyJump"));
    // A message without an argument reads as the null handle.
    EXPECT_TRUE(GetEntity(empty).IsNull());
    KyEntityMgr::DestroyInstance();
}
