/*
 * Checks the juice senders from three sides: the payload a broadcast carries, the answer built
 * from what subscribers do to that payload, and the defaults when nobody answers. Both queries
 * hand out a pointer to a record on the sender's side, so a subscriber answers by changing the
 * record and the sender reads it once the dispatch is over. The fixture's m_answer plays the
 * subscriber, for the names passed to Listen.
 */
#include <gtest/gtest.h>

#include "engine/entity/messages/KyMutationJuiceMessage.h"
#include "tests/engine/entity/KyMessageCatalogueTestSupport.h"

using namespace KyCatalogueTest;
using namespace KyMutationJuiceMessage;

namespace
{
class MutationJuiceMessageTest : public CatalogueFixture
{
};

std::string Counts(const tModifySpawnPercent& c) { return Join(c.players, c.empty, c.full); }
}  // namespace

TEST_F(MutationJuiceMessageTest, EachBroadcastCarriesItsPayload)
{
    // The asker's record is emptied before anybody sees it.
    tModifySpawnPercent stale{9, 8, 7};
    // The pointer comparison shows that the message carries the caller's own record and not a
    // copy, and the nonzero 9, 8, 7 give the three zeros a meaning.
    ExpectRows({
        {"juice active starts at zero", "MutationJuice.QueryJuiceActive", [] { QueryJuiceActive(); },
         [](KyEntityMessage& m) { return Join(*m.GetArgument<int32_t*>()); }, "0"},
        {"spawn percent zeroed", "MutationJuice.QueryModifierSpawnPercent", [&] { QueryModifierSpawnPercent(stale); },
         [&](KyEntityMessage& m) { return Join(GetModifySpawnPercent(m) == &stale) + "," + Counts(*GetModifySpawnPercent(m)); },
         "true,0,0,0"},
        {"animation on", "MutationJuice.RequestJuiceAnimActive", [] { RequestJuiceAnimActive(true); },
         [](KyEntityMessage& m) { return Join(m.GetArgument<bool>()); }, "true"},
        {"animation off", "MutationJuice.RequestJuiceAnimActive", [] { RequestJuiceAnimActive(false); },
         [](KyEntityMessage& m) { return Join(m.GetArgument<bool>()); }, "false"},
    });
}

TEST_F(MutationJuiceMessageTest, AnswersComeFromTheRecordsTheSubscribersFill)
{
    Listen("MutationJuice.QueryJuiceActive");
    Listen("MutationJuice.QueryModifierSpawnPercent");

    // The answer code says nothing: a source that counts itself makes juice
    // active, one that answers without counting does not.
    const struct
    {
        const char* label;
        // How often the answer calls CountJuiceActive; zero leaves the count as it was sent.
        int counts;
        int32_t code;
        bool active;
    } juice[] = {
        {"one source counts", 1, kMsgResultNotHandled, true},
        {"counted twice", 2, kMsgResultHandled, true},
        {"handled without counting", 0, kMsgResultHandled, false},
    };
    for (const auto& c : juice)
    {
        // Holds c by reference, which is good for this pass only. m_answer is replaced before the
        // next message goes out.
        m_answer = [&](KyEntityMessage& m) {
            for (int i = 0; i < c.counts; ++i)
                CountJuiceActive(m);
            return c.code;
        };
        EXPECT_EQ(QueryJuiceActive(), c.active) << c.label;
    }

    // A relic container with no juice counts as a player and empty, never full.
    m_answer = [](KyEntityMessage& m) {
        // The answer adds instead of assigning, so 1,1,0 also proves the clearing: on top of 5, 5,
        // 5 it would give 6,6,5.
        tModifySpawnPercent* counts = GetModifySpawnPercent(m);
        ++counts->players;
        ++counts->empty;
        m.SetFlag(KyEntityMessage::kFlagHandled);
        return int32_t(kMsgResultHandled);
    };
    tModifySpawnPercent counts{5, 5, 5};
    QueryModifierSpawnPercent(counts);
    EXPECT_EQ(Counts(counts), "1,1,0");
}

TEST_F(MutationJuiceMessageTest, NobodyAnsweringGivesNoJuiceAndZeroCounts)
{
    // Nothing has called Listen here, so the results are the senders' own starting values.
    EXPECT_FALSE(QueryJuiceActive());
    tModifySpawnPercent counts{3, 2, 1};
    QueryModifierSpawnPercent(counts);
    EXPECT_EQ(Counts(counts), "0,0,0");

    // The payload helpers survive a message that carries nothing.
    KyEntityMessage empty(KyHash::Compute("MutationJuice.QueryJuiceActive"));
    // The check is that this call returns: there is no counter to raise, and it must not write
    // through a null argument.
    CountJuiceActive(empty);
    EXPECT_EQ(GetModifySpawnPercent(empty), nullptr);
}

TEST(MutationJuiceNoManager, SendersNeitherSendNorCreateTheManager)
{
    tModifySpawnPercent counts{4, 4, 4};
    // Starts as true so that the final false can only come from the call.
    bool active = true;
    ExpectWithoutManager({
        {"juice active", [&] { active = QueryJuiceActive(); }, false},
        {"spawn percent", [&] { QueryModifierSpawnPercent(counts); }, false},
        {"animation", [] { RequestJuiceAnimActive(true); }, false},
    });
    EXPECT_FALSE(active);
    EXPECT_EQ(Counts(counts), "0,0,0");
}
