// The flow family's branching, progression, exit-vote and level-flow actions.
#include <cstring>
#include <map>

#include "game/online/KyGameServices.h"
#include "game/online/KyGameUserManagerBase.h"
#include "game/story/KyStoryActions_Flow.h"
#include "tests/game/profile/KyProfileTestSupport.h"
#include "tests/game/story/KyStoryTestSupport.h"

namespace
{
// Checks which follow-up work the flow actions trigger by recording the messages they send.
// Branching actions are given "startrootaction" children with short values, so the list of
// requested names tells which branch ran, how often and in what order. Every Run here passes the
// shared story context, which lets a test choose the action's entity before starting it. SetUp
// prepares two profiles, but users exist only after InstallUsers, so a test can also run without a
// host.
class StoryFlowActionsTest : public KyStoryTest::StoryFixture
{
protected:
    void SetUp() override
    {
        StoryFixture::SetUp();
        for (int i = 0; i < 2; ++i)
        {
            m_profiles[i].SetValid(true);
            m_userObjects[i].m_profile = &m_profiles[i];
        }
        // The root actions the branches request are heard by one recorder.
        Recorder({"RequestStoryAction", "SetExitVote", "RequestClearExitVotes", "Extract",
                  "InformEndLevelStoryAction", "RequestAdvanceToNextLevelSection"},
                 true);
    }
    void TearDown() override
    {
        // The global services must let go of the user manager first, since it is a member of this
        // fixture and goes away with it.
        KyGameServices::Get().m_userManager = nullptr;
        // The profiles are declared after the users and are therefore destroyed before them.
        // Clearing the links keeps the users from pointing at profiles that are already gone.
        for (auto& user : m_userObjects)
            user.m_profile = nullptr;
        StoryFixture::TearDown();
    }
    // Two local users: user 0 is the host.
    void InstallUsers()
    {
        m_users.m_users[0] = &m_userObjects[0];
        m_users.m_users[1] = &m_userObjects[1];
        KyGameServices::Get().m_userManager = &m_users;
    }
    // Hides the base version so that each action in this class gets m_context. The context must
    // outlive the returned action, which it does as a member.
    std::unique_ptr<KyStoryAction> Run(const std::string& xml) { return StoryFixture::Run(xml, &m_context); }
    // The names of the root actions requested so far, in order.
    std::vector<std::string> Requested() const
    {
        std::vector<std::string> out;
        for (const auto& heard : Named("RequestStoryAction"))
            out.push_back(heard.text);
        return out;
    }
    // A level that answers the level-entity lookup from the table.
    void Level(std::map<std::string, KyEntity*> table)
    {
        // The lambda holds its own copy of the table, as the entity lives on after this call.
        // Changing the caller's map later has no effect on the answers.
        auto* level = new KyEntity();
        auto* finder = new KyEntityTest::RecordingComponent("finder", 0);
        finder->m_onMessage = [table](KyEntityMessage& m) -> int32_t {
            if (m.GetId() != KyHash::Compute("FindEntityByLevelEntityName"))
                return kMsgResultNotHandled;
            const auto found = table.find(m.GetArgument<const char*>());
            // An unknown name is answered with null and still counts as handled, so the asker sees
            // a definite "not found".
            m.SetResult<KyEntity*>(found != table.end() ? found->second : nullptr);
            return kMsgResultHandled;
        };
        level->AddComponent(finder);
        Mgr()->SubscribeToMsg(level->GetHandle(), KyHash::Compute("FindEntityByLevelEntityName"));
    }
    // An entity whose story state machine answers with the state (null: no answer).
    KyEntity* Character(const char* state)
    {
        // The lambda keeps the state pointer, not a copy of the text, so callers must pass a
        // string that lasts, such as a literal.
        auto* entity = new KyEntity();
        auto* machine = new KyEntityTest::RecordingComponent("machine", 0);
        machine->m_onMessage = [state](KyEntityMessage& m) -> int32_t {
            if (state == nullptr || m.GetId() != KyHash::Compute("QueryStoryState"))
                return kMsgResultNotHandled;
            if (const char** answer = m.GetResult<const char**>())
                *answer = state;
            return kMsgResultHandled;
        };
        entity->AddComponent(machine);
        return entity;
    }

    // Both branches are filled, so a comparison always leaves a trace: "eq" or "ne". An empty
    // result would mean that neither list ran.
    static constexpr const char* kCompare =
        "<comparestoryprogression name='act' value='01'><equal><startrootaction value='eq'/></equal>"
        "<notequal><startrootaction value='ne'/></notequal></comparestoryprogression>";

    KyGameUserManagerBase m_users;
    KyGameUserBase m_userObjects[2];
    KyGameUserProfile m_profiles[2];
    KyStoryActionContext m_context;
};

// Each row sets up the users and their values from nothing and expects exactly one branch to run.
TEST_F(StoryFlowActionsTest, ProgressionComparesTheHostsValueAsExactText)
{
    struct Row
    {
        const char* label;
        bool users;
        const char* hostValue;   // null: no entry
        const char* otherValue;  // the second user's value, never read
        const char* expected;
    };
    // The values are compared as text: "1" and "01" differ although they are the same number, and
    // "01 " fails through its trailing space. In two rows the second user's value would turn the
    // result round if it were read.
    const Row rows[] = {
        {"no host user", false, nullptr, nullptr, "ne"},
        {"no entry", true, nullptr, "01", "ne"},
        {"1 is not 01", true, "1", "01", "ne"},
        {"case counts", true, "01 ", nullptr, "ne"},
        {"same text", true, "01", "1", "eq"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.label);
        // One recorder serves all rows, so earlier requests and profile entries must go before the
        // next row, or "ne" would pile up.
        m_heard.clear();
        for (auto& profile : m_profiles)
            profile.ClearStoryProgressItems();
        // The manager is taken away for every row and put back only where the row has users, so
        // the result does not depend on row order.
        KyGameServices::Get().m_userManager = nullptr;
        if (row.users)
            InstallUsers();
        if (row.hostValue != nullptr)
            m_profiles[0].SetStoryProgressItem("act", row.hostValue);
        if (row.otherValue != nullptr)
            m_profiles[1].SetStoryProgressItem("act", row.otherValue);
        auto compare = Run(kCompare);
        ASSERT_NE(compare, nullptr);
        EXPECT_TRUE(compare->IsComplete());
        EXPECT_EQ(Requested(), std::vector<std::string>{row.expected});
    }
}

// Writing goes to both profiles, while the comparison at the end reads the host's.
TEST_F(StoryFlowActionsTest, SettingProgressionTwiceLeavesOneEntryWithTheSecondValueInEveryProfile)
{
    InstallUsers();
    auto first = Run("<setstoryprogression name='act' value='1'/>");
    auto second = Run("<setstoryprogression name='act' value='2'/>");
    EXPECT_TRUE(first->IsComplete());
    EXPECT_TRUE(second->IsComplete());
    for (const auto& profile : m_profiles)
    {
        // The second write replaces the value under "act" instead of adding another entry, so the
        // count is 1 and not 2.
        EXPECT_EQ(profile.GetStoryProgressItemCount(), 1);
        EXPECT_STREQ(profile.FindStoryProgressValue("act"), "2");
        EXPECT_TRUE(profile.IsDirty());
    }
    // What was written is what the comparison reads.
    auto compare = Run("<comparestoryprogression name='act' value='2'><equal><startrootaction value='eq'/></equal>"
                       "</comparestoryprogression>");
    EXPECT_EQ(Requested(), std::vector<std::string>{"eq"});
}

// No users are installed, so the progression has no value to match and the "notequal" list runs.
TEST_F(StoryFlowActionsTest, ABranchListStartsItsChildrenOnceAndNeverTicksThem)
{
    auto compare = Run("<comparestoryprogression name='act' value='x'><notequal><sequence>"
                       "<startrootaction value='a'/><startrootaction value='b'/></sequence>"
                       "<startrootaction value='c'/></notequal></comparestoryprogression>");
    ASSERT_NE(compare, nullptr);
    EXPECT_TRUE(compare->IsComplete());
    // A sequence needs ticks to move on to its next child. Two ticks on the comparison still do
    // not bring out "b", so they are not passed down to the list.
    compare->Tick(1.0f);
    compare->Tick(1.0f);
    EXPECT_EQ(Requested(), (std::vector<std::string>{"a", "c"}));
    // The clone owns cloned children that share its context.
    auto* branch = static_cast<KyCompareStoryProgressionStoryAction*>(compare.get());
    // The list has two direct children, the sequence and the action for "c"; "a" and "b" belong to
    // the sequence.
    ASSERT_EQ(branch->GetNotEqual().GetActions().size(), 2u);
    EXPECT_EQ(branch->GetNotEqual().GetActions()[1]->GetContext(), &m_context);
    EXPECT_FALSE(branch->AddEqualAction(nullptr));
}

// Tells three cases apart: a state that is answered, a state machine that gives no answer, and an
// entity that is not found.
TEST_F(StoryFlowActionsTest, CompareStateUsesTheStoryStateAnswer)
{
    Level({{"talker", Character("wave")}, {"mute", Character(nullptr)}});
    const auto xml = [](const char* entity, const char* state) {
        return std::string("<comparestate value='") + state + "'><levelentity value='" + entity +
               "'/><equal><startrootaction value='eq'/></equal><notequal><startrootaction value='ne'/></notequal>"
               "</comparestate>";
    };
    struct Row
    {
        const char* entity;
        const char* state;
        std::vector<std::string> expected;
    };
    // "Wave" against "wave" shows that case matters. No answer counts as not equal, while a
    // missing entity runs neither list.
    for (const Row& row : {Row{"talker", "wave", {"eq"}}, Row{"talker", "Wave", {"ne"}}, Row{"mute", "wave", {"ne"}},
                           Row{"nobody", "wave", {}}})
    {
        SCOPED_TRACE(std::string(row.entity) + " " + row.state);
        m_heard.clear();
        auto compare = Run(xml(row.entity, row.state));
        ASSERT_NE(compare, nullptr);
        EXPECT_TRUE(compare->IsComplete());
        EXPECT_EQ(Requested(), row.expected);
    }
    // The log is not cleared between rows, so a count of 1 also shows that the three found
    // entities did not produce the message.
    EXPECT_EQ(m_log.Count("Failed to find entity (level entity name=nobody, entity name=)"), 1);
}

TEST_F(StoryFlowActionsTest, TestAnimRunsNoListForAMissingEntityAndNotPlayingWithoutAGuyClip)
{
    // A bare entity without components can be found but has no clip to look into.
    Level({{"plain", new KyEntity()}});
    const auto xml = [](const char* entity) {
        return std::string("<testanim><levelentity value='") + entity +
               "'/><playing><startrootaction value='p'/></playing>"
               "<notplaying><startrootaction value='n'/></notplaying></testanim>";
    };
    auto missing = Run(xml("gone"));
    EXPECT_TRUE(missing->IsComplete());
    EXPECT_TRUE(Requested().empty());
    EXPECT_EQ(m_log.Count("Failed to find level entity gone"), 1);
    // A found entity without a "guy" clip counts as not playing, so "n" runs. That differs from
    // the missing entity above, which runs nothing.
    auto plain = Run(xml("plain"));
    EXPECT_EQ(Requested(), std::vector<std::string>{"n"});
}

TEST_F(StoryFlowActionsTest, StartRootActionPassesANullEntityAndRefusesAnEmptyName)
{
    // The context gets a valid entity on purpose. Without it, an invalid handle in the request
    // would not show that the action leaves its own entity out.
    m_context.actionEntity = Player(0)->GetHandle();
    auto start = Run("<startrootaction value='next'/>");
    EXPECT_TRUE(start->IsComplete());
    const auto heard = Named("RequestStoryAction");
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].text, "next");
    EXPECT_FALSE(heard[0].handle.IsValid()) << "not the action's own entity";

    // Built directly, so it has no name at all. It must log, complete and send nothing, which is
    // why the count below stays at 1.
    KyStartRootActionStoryAction empty;
    empty.Start();
    EXPECT_TRUE(empty.IsComplete());
    EXPECT_EQ(m_log.Count("Invalid action"), 1);
    EXPECT_EQ(Named("RequestStoryAction").size(), 1u);
}

// Runs the same vote first without and then with an entity in the shared context.
TEST_F(StoryFlowActionsTest, ExitVotesNeedAValidActionEntity)
{
    auto none = Run("<setexitvote value='true'/>");
    EXPECT_TRUE(none->IsComplete());
    EXPECT_TRUE(Named("SetExitVote").empty());
    EXPECT_EQ(m_log.Count("Failed to set exit vote because action does not have a valid entity"), 1);

    KyEntity* player = Player(1);
    m_context.actionEntity = player->GetHandle();
    int32_t votedIndex = -1;
    bool vote = false;
    // A separate listener is needed because the test checks the payload: the player's handle
    // travels in the argument and the vote in the result slot.
    auto* counter = new KyEntity();
    auto* listener = new KyEntityTest::RecordingComponent("votes", 0);
    listener->m_onMessage = [&](KyEntityMessage& m) -> int32_t {
        if (const KyEntityHandle* handle = m.GetPointerArgument<KyEntityHandle>())
            votedIndex = handle->GetIndex();
        vote = m.GetResult<bool>();
        return kMsgResultHandled;
    };
    counter->AddComponent(listener);
    // The subscription has to be in place before the next Run, as the vote is sent while the
    // action starts.
    Mgr()->SubscribeToMsg(counter->GetHandle(), KyHash::Compute("SetExitVote"));
    auto yes = Run("<setexitvote value='true'/>");
    EXPECT_TRUE(yes->IsComplete());
    EXPECT_EQ(votedIndex, player->GetHandle().GetIndex());
    EXPECT_TRUE(vote);
    EXPECT_EQ(m_log.Count("Setting exit vote to 1"), 1);

    auto clear = Run("<clearexitvotes/>");
    EXPECT_TRUE(clear->IsComplete());
    EXPECT_EQ(Named("RequestClearExitVotes").size(), 1u);
}

// Two players are set up, one of which is destroyed before the level ends, so its slot no longer
// leads to an entity.
TEST_F(StoryFlowActionsTest, EndLevelExtractsTheResolvingPlayersThenInformsTheLevel)
{
    KyEntity* stale = Player(0);
    // This recorder is the player itself. It is registered and given slot 1, next to the one in
    // slot 0 that is about to vanish.
    KyEntity* live = Recorder({"Extract"}, false);
    KyGameEntityUtils::RegisterPlayerCharacter(live->GetHandle());
    KyGameEntityUtils::SetPlayerCharacterSlot(live->GetHandle(), 1);
    stale->Destroy();
    EndFrame();
    auto end = Run("<endlevel/>");
    EXPECT_TRUE(end->IsComplete());
    std::vector<std::string> order;
    for (const auto& heard : m_heard)
        order.push_back(heard.name);
    // All recorders write to one list, so it shows the order across receivers: extraction first,
    // then the notice to the level. A single "Extract" also means that the vanished player was
    // skipped.
    EXPECT_EQ(order, (std::vector<std::string>{"Extract", "InformEndLevelStoryAction"}));
    EXPECT_EQ(Named("Extract")[0].receiver, live->GetHandle().GetIndex());
    EXPECT_EQ(m_log.Count("Requested trigger end level by extracting all players!"), 1);

    auto advance = Run("<advancelevelsection/>");
    EXPECT_TRUE(advance->IsComplete());
    EXPECT_EQ(Named("RequestAdvanceToNextLevelSection").size(), 1u);
    auto resume = Run("<resumetransition/>");
    EXPECT_TRUE(resume->IsComplete()) << "no game manager: nothing to resume";
}
}  // namespace
