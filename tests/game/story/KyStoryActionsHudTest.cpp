// The HUD switches and the level modifier action.
#include "game/data/KyLevelModifierDataManager.h"
#include "game/story/KyStoryActionManager.h"
#include "game/story/KyStoryActions_Hud.h"
#include "tests/game/story/KyStoryTestSupport.h"

namespace
{
// Verifies the switches that story actions send to the HUD and the modifier they send to the
// level. ListenFlags records broadcasts that carry a bool, in order of arrival, while the base
// recorder is enough where the message name alone matters. One test puts a story action manager
// between the actions and the HUD messages to show that repeated switches are merged there. All
// these actions finish during their start, so nothing is ticked.
class StoryHudActionsTest : public KyStoryTest::StoryFixture
{
protected:
    struct Flag
    {
        std::string name;
        bool value;
        // Needed to compare whole vectors of flags, which checks names, values and order in one
        // go.
        bool operator==(const Flag& other) const { return name == other.name && value == other.value; }
    };

    // Notes the flag argument of every named broadcast.
    void ListenFlags(std::initializer_list<const char*> names)
    {
        auto* entity = new KyEntity();
        auto* recorder = new KyEntityTest::RecordingComponent("flags", 0);
        // The names are copied into strings because the list passed in does not outlive this call,
        // while the lambda does.
        std::vector<std::string> list(names.begin(), names.end());
        recorder->m_onMessage = [this, list](KyEntityMessage& m) -> int32_t {
            for (const std::string& name : list)
                if (m.GetId() == KyHash::Compute(name.c_str()))
                {
                    m_flags.push_back({name, m.GetArgument<bool>()});
                    return kMsgResultHandled;
                }
            return kMsgResultNotHandled;
        };
        entity->AddComponent(recorder);
        for (const char* name : names)
            Mgr()->SubscribeToMsg(entity->GetHandle(), KyHash::Compute(name));
    }

    std::vector<Flag> m_flags;
};

TEST_F(StoryHudActionsTest, CinematicHudHidesTheHudBeforeShowingTheLetterbox)
{
    // Both messages go to one listener, so their relative order is kept.
    ListenFlags({"SetStoryActionHudVisible", "SetLetterboxVisible"});
    auto show = Run("<showcinematichud value='true'/>");
    ASSERT_NE(show, nullptr);
    EXPECT_TRUE(show->IsComplete());
    auto hide = Run("<showcinematichud value='false'/>");
    // Showing the cinematic HUD means false for the normal HUD and then true for the letterbox.
    // Switching it off sends the opposite values in the same order.
    EXPECT_EQ(m_flags, (std::vector<Flag>{{"SetStoryActionHudVisible", false},
                                           {"SetLetterboxVisible", true},
                                           {"SetStoryActionHudVisible", true},
                                           {"SetLetterboxVisible", false}}));
    EXPECT_EQ(m_log.Count("set hud visible to 0 and set letterbox visible to 1"), 1);
    EXPECT_EQ(m_log.Count("set hud visible to 1 and set letterbox visible to 0"), 1);
}

TEST_F(StoryHudActionsTest, RepeatedSwitchesReachTheHudOnceThroughTheManager)
{
    KyGameUserManagerBase users;
    // The manager has to exist before the actions run, since the push and pop messages checked
    // below depend on it. The users are declared first and so outlive it.
    KyStoryActionManager manager(&users, nullptr);
    Recorder({"PushHidePlayerCompasses", "PopHidePlayerCompasses", "PushHideBeginLevelPrompt",
              "PopHideBeginLevelPrompt"},
             true);
    // Compasses are switched off twice and must give one push. The prompt is switched off and on,
    // which gives a push and its matching pop.
    for (const char* xml : {"<enableplayercompasses value='false'/>", "<enableplayercompasses value='false'/>",
                            "<enablebeginlevelprompt value='false'/>", "<enablebeginlevelprompt value='true'/>"})
        EXPECT_TRUE(Run(xml)->IsComplete()) << xml;
    std::vector<std::string> heard;
    for (const auto& entry : m_heard)
        heard.push_back(entry.name);
    EXPECT_EQ(heard,
              (std::vector<std::string>{"PushHidePlayerCompasses", "PushHideBeginLevelPrompt", "PopHideBeginLevelPrompt"}));
    // The action logs each of its two broadcasts, although the HUD was told once: merging happens
    // after the action.
    EXPECT_EQ(m_log.Count("Broadcast message to set player compasses enabled to 0"), 2);
    EXPECT_EQ(m_log.Count("Broadcast message to set begin level prompt enabled to 1"), 1);
}

// Removing a modifier must describe the same stat and type as applying it; the two messages may
// differ only in the flag.
TEST_F(StoryHudActionsTest, LevelModifierSendsTheSameRecordToApplyAndRemove)
{
    struct Seen
    {
        uint32_t stat;
        std::string type;
        bool apply;
    };
    std::vector<Seen> seen;
    auto* entity = new KyEntity();
    auto* recorder = new KyEntityTest::RecordingComponent("modifiers", 0);
    recorder->m_onMessage = [&seen](KyEntityMessage& m) -> int32_t {
        // The record comes as a pointer in the argument and the apply flag in the result slot. Its
        // text is copied so that it can be checked later.
        if (const KyLevelModifier* modifier = m.GetPointerArgument<KyLevelModifier>())
            seen.push_back({modifier->statId, modifier->paramText.CStr(), m.GetResult<bool>()});
        return kMsgResultHandled;
    };
    entity->AddComponent(recorder);
    Mgr()->SubscribeToMsg(entity->GetHandle(), KyHash::Compute("ApplyLevelModifier"));

    auto apply = Run("<levelmodifier value='EnemyHealth' apply='true' stringtypevalue='robot'/>");
    auto remove = Run("<levelmodifier value='EnemyHealth' apply='false' stringtypevalue='robot'/>");
    ASSERT_NE(apply, nullptr);
    EXPECT_TRUE(apply->IsComplete());
    EXPECT_TRUE(remove->IsComplete());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].stat, KyHash::Compute("EnemyHealth"));
    EXPECT_EQ(seen[0].type, "robot");
    EXPECT_TRUE(seen[0].apply);
    EXPECT_EQ(seen[1].stat, seen[0].stat);
    EXPECT_EQ(seen[1].type, seen[0].type);
    EXPECT_FALSE(seen[1].apply);

    // Without a name nothing is sent, and the action still completes.
    KyLevelModifierStoryAction unnamed;
    // The name is empty while the type and the flag are filled in, so the missing name alone is
    // what stops the message.
    unnamed.SetModifier("", "robot", true);
    unnamed.Start();
    EXPECT_TRUE(unnamed.IsComplete());
    EXPECT_EQ(seen.size(), 2u);
}
}  // namespace
