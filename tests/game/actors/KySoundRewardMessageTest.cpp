/*
 * Checks what the sound, hazard sound and reward functions put into their messages and how they
 * read the answers. A listener from the shared fixture receives each message; m_answer plays the
 * receiver's part, and a describing function turns the payload into text to compare. ExpectRows
 * covers calls that must send a message, ExpectSilent those that must send none. The reward
 * queries are answered from a small set of reward lists, so indices, gaps and seeded draws can be
 * followed to a known reward.
 */
#include <gtest/gtest.h>

#include "engine/core/KyRandNumGenerator.h"
#include "game/online/KyHazardSoundMessage.h"
#include "game/online/KyRewardMessage.h"
#include "game/online/KySoundMessage.h"
#include "tests/engine/entity/KyMessageCatalogueTestSupport.h"

using namespace KyCatalogueTest;

namespace
{
class SoundRewardMessageTest : public CatalogueFixture
{
protected:
    // A list "chest" of three rewards, a list "one" of one, "holes" naming a
    // reward that does not exist between two that do.
    void FillRewards()
    {
        for (const char* name : {"gold", "heart", "gem"})
        {
            // The id is the hash of the name, which is how the names stored in a list lead back to
            // a reward.
            KyRewardData reward;
            reward.id = KyHash::Compute(name);
            reward.display = name;
            m_rewards.AddRewardData(reward);
        }
        AddList("chest", {"gold", "heart", "gem"});
        AddList("one", {"heart"});
        AddList("holes", {"gold", "missing", "gem"});
    }
    void AddList(const char* name, std::vector<const char*> ids)
    {
        KyRewardListData list;
        list.id = KyHash::Compute(name);
        list.name = name;
        for (const char* id : ids)
            list.rewardIds.emplace_back(id);
        m_rewards.AddRewardList(list);
    }

    KyRewardDataManager m_rewards;
};

std::string Sound(KyEntityMessage& m)
{
    const auto* info = m.GetArgument<const KySoundMessage::tSoundInfo*>();
    // Gives name, library flag, play option, tracked flag and message flags. The request for
    // "boom" with true, false, true reads "boom,1,0,1,1", its last 1 being the message flags.
    return Join(info->name.CStr(), int(info->fromLibrary), int(info->playOption), int(info->tracked), int(m.GetFlags()));
}
}  // namespace

TEST_F(SoundRewardMessageTest, SoundRows)
{
    using namespace KySoundMessage;
    const KyEntityHandle self = Listener();
    const KySoundPlayHandle playing{3, 9};
    // Differs from both the empty handle and the answer, so the later comparison shows that the
    // call replaced it.
    KySoundPlayHandle out{1, 1};
    m_answer = [&](KyEntityMessage& m) {
        SetPlayHandleResult(playing, m);
        return int32_t(kMsgResultHandled);
    };
    // Each row holds a label, the message name, the call, a describing function and the expected
    // text. A null function with an empty text stands for a message whose payload is not checked.
    ExpectRows({
        {"play", "RequestPlaySound", [&] { RequestPlaySound(out, self, self, "boom", true, false, true); }, Sound,
         "boom,1,0,1,1"},
        {"stop", "RequestStopSound", [&] { RequestStopSound(KyEntityHandle(), self, playing); },
         [](KyEntityMessage& m) { return Join(m.GetArgument<const KySoundPlayHandle*>()->m_serial, int(m.GetFlags())); },
         "9,0"},
        {"playing?", "IsSoundPlaying", [&] { EXPECT_TRUE(IsSoundPlaying(self, self, playing)); },
         [](KyEntityMessage& m) { return Join(m.GetArgument<const KySoundPlayHandle*>()->m_slot); }, "3"},
        {"face plant", "PlayFacePlantSound", [&] { PlayFacePlantSound(self, self); }, nullptr, ""},
        {"jump", "PlayJumpSound", [&] { PlayJumpSound(self, self); }, nullptr, ""},
        {"low health", "PlayLowHealthSound", [&] { PlayLowHealthSound(self, self); }, nullptr, ""},
        {"scream", "PlayScreamSound", [&] { PlayScreamSound(self, self); }, nullptr, ""},
        {"roll", "PlayRollSound", [&] { PlayRollSound(self, self, true); },
         [](KyEntityMessage& m) { return Join(m.GetArgument<bool>()); }, "true"},
        {"tag", "PlaySoundTag", [&] { PlaySoundTag(self, self, KyHash::Compute("hover"), false); },
         [](KyEntityMessage& m) { return Join(m.GetArgument<unsigned int>() == KyHash::Compute("hover"), m.GetResult<bool>()); },
         "true,false"},
    });
    EXPECT_TRUE(out == playing);

    // Not handled: (-1, -1) even though the result was written.
    m_answer = [&](KyEntityMessage& m) {
        // The result is still filled in here, so the empty handle below can come from nothing but
        // the return code.
        SetPlayHandleResult(playing, m);
        return int32_t(kMsgResultNotHandled);
    };
    RequestPlaySound(out, self, self, "boom", false, false, false);
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_FALSE(IsSoundPlaying(self, self, playing));

    // Set to a real handle again so that the last check of this test shows the request with an
    // empty name clearing it, although no message goes out.
    out = playing;
    ExpectSilent({
        {"empty name", "RequestPlaySound", [&] { RequestPlaySound(out, self, self, "", true, true, true); }},
        {"stop nothing", "RequestStopSound", [&] { RequestStopSound(self, self, KySoundPlayHandle()); }},
        {"playing nothing?", "IsSoundPlaying", [&] { EXPECT_FALSE(IsSoundPlaying(self, self, KySoundPlayHandle())); }},
        {"null target", "PlayJumpSound", [&] { PlayJumpSound(self, KyEntityHandle()); }},
    });
    EXPECT_TRUE(out.IsEmpty());
}

TEST_F(SoundRewardMessageTest, HazardSoundsAnswerTheSharedHandle)
{
    const KySoundPlayHandle shared{5, 2};
    m_answer = [&](KyEntityMessage& m) {
        // This message carries its result as a pointer to the caller's handle; the answer is
        // written through it if there is one.
        if (KySoundPlayHandle* out = m.GetResult<KySoundPlayHandle*>())
            *out = shared;
        return int32_t(kMsgResultHandled);
    };
    KySoundPlayHandle got;
    ExpectRows({{"start", "Hazard.TriggerGlobalSound", [&] { got = KyHazardMessage::TriggerGlobalSound("hum", true); },
                 [](KyEntityMessage& m) {
                     const auto* info = m.GetArgument<const KyHazardMessage::tGlobalHazardSoundInfo*>();
                     return Join(info->soundName.CStr(), info->start);
                 },
                 "hum,true"}});
    EXPECT_TRUE(got == shared);
    ExpectSilent({{"empty", "Hazard.TriggerGlobalSound",
                   [] { EXPECT_TRUE(KyHazardMessage::TriggerGlobalSound("", true).IsEmpty()); }}});
}

TEST_F(SoundRewardMessageTest, RewardQueriesClampIndicesAndDrawBySeed)
{
    using namespace KyRewardMessage;
    // Asked before anything listens, the count falls back to 0, the same value as for an unknown
    // list.
    EXPECT_EQ(GetRewardCountFromRewardListId(KyHash("chest")), 0);  // nobody answers
    FillRewards();
    Listen("Character.GetRewardCountFromRewardListId");
    Listen("Character.PopulateRewardSingleItem");
    Listen("Character.PopulateRewardDispenser");
    m_answer = [&](KyEntityMessage& m) {
        // Each function is offered the message in turn, and the chain ends at the first that
        // returns true. One answer function can thus serve all three reward messages.
        AnswerRewardCount(m_rewards, m) || AnswerPopulateSingleItem(m_rewards, m) ||
            AnswerPopulateDispenser(m_rewards, m);
        return int32_t(kMsgResultHandled);
    };
    EXPECT_EQ(GetRewardCountFromRewardListId(KyHash("chest")), 3);
    EXPECT_EQ(GetRewardCountFromRewardListId(KyHash("unknown")), 0);

    struct Single
    {
        const char* list;
        uint32_t index;
        const char* expected;
    };
    // Index 99 in a list of three is clamped to the last entry, index 2, "gem". Index 1 of "holes"
    // names the missing reward and gives an empty record instead of moving on to a neighbour.
    for (const Single& c : {Single{"chest", 0, "gold"}, Single{"chest", 2, "gem"}, Single{"chest", 99, "gem"},
                            Single{"holes", 1, ""}, Single{"unknown", 0, ""}})
    {
        const KyRewardData reward = PopulateRewardSingleItem(KyHash(c.list), c.index);
        EXPECT_STREQ(reward.display.CStr(), c.expected) << c.list << " " << c.index;
    }
    // An empty result is recognised by this id as well as by its empty display name.
    EXPECT_EQ(PopulateRewardSingleItem(KyHash("unknown"), 0).id, 0xFFFFFFFFu);

    std::vector<KyRewardData> all;
    // With 1 as the second argument the whole list is returned, in list order; the calls below
    // pass 0 and receive a single reward drawn by the seed.
    PopulateRewardDispenser(KyHash("holes"), 1, 0, all);
    ASSERT_EQ(all.size(), 2u);  // the missing name is skipped
    EXPECT_STREQ(all[1].display.CStr(), "gem");

    std::vector<KyRewardData> one;
    // A list of one leaves nothing to chance, so the seed has no influence on the result.
    PopulateRewardDispenser(KyHash("one"), 0, 77, one);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_STREQ(one[0].display.CStr(), "heart");

    // A draw of a generator seeded alike, on host and peer.
    KyRandNumGenerator<KyRandomSeed> reference;
    reference.SetSeed(1234);
    // Same order as in the "chest" list, since the drawn index is used to look up the expected
    // name.
    const char* names[] = {"gold", "heart", "gem"};
    // Begins with two rewards; a size of 1 after the call shows that the output is replaced, not
    // appended to.
    std::vector<KyRewardData> drawn = all;
    PopulateRewardDispenser(KyHash("chest"), 0, 1234, drawn);
    ASSERT_EQ(drawn.size(), 1u);
    // Host and peer agree only if the draw is the first RandIndex over the list's length after
    // seeding. Another draw taken before it would shift the result.
    EXPECT_STREQ(drawn[0].display.CStr(), names[reference.RandIndex(3)]);
}

TEST_F(SoundRewardMessageTest, AwardsCarryIndexAndPlayer)
{
    const KyEntityHandle self = Listener();
    // The two award messages carry the reward index as their argument, and the host's also carries
    // an entity handle in the result field. The third is sent without an entity to address.
    ExpectRows({
        {"host award", "Character.RequestHostAwardReward", [&] { KyRewardMessage::RequestHostAwardReward(self, self, 2); },
         [&](KyEntityMessage& m) { return Join(m.GetArgument<unsigned int>(), m.GetResultHandle<int>().GetIndex() == self.GetIndex()); },
         "2,true"},
        {"remote award", "Character.ReceiveRemoteAwardReward", [&] { KyRewardMessage::ReceiveRemoteAwardReward(self, self, 1); },
         [](KyEntityMessage& m) { return Join(m.GetArgument<unsigned int>()); }, "1"},
        {"created", "Character.InformRewardCreated", [] { KyRewardMessage::InformRewardCreated(KyRewardData::kTypeCoin, 41); },
         [](KyEntityMessage& m) {
             // The reward type travels as the argument and the number, 41 here, in the result
             // field.
             return Join(int(m.GetArgument<KyRewardData::eRewardType>()), m.GetResult<unsigned int>());
         },
         "1,41"},
    });
    // The first handle is the target, so a null one means there is nobody to send to.
    ExpectSilent({{"no dispenser", "Character.RequestHostAwardReward",
                   [&] { KyRewardMessage::RequestHostAwardReward(KyEntityHandle(), self, 0); }}});
}
