/*
 * Applies modifiers to a level of one plane and checks which chunk entities survive and which
 * level type results. The level asks for props by message, and the entity set up in the fixture
 * answers from the list of marks the test has made. A test therefore calls MakeLevel first, marks
 * entities found through Prefab, and then applies a modifier directly or by message. Removals are
 * checked both in the chunk's own list and in the level's list of all entities.
 */
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>
#include <string>

#include "engine/entity/KyEntityMgr.h"
#include "game/level/KyLevel.h"
#include "game/level/KyLevelUtils.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/game/level/KyLevelTestSupport.h"

namespace
{
// A level of one plane whose chunk entities the test marks as props; a
// stand-in prop manager answers "FindPropsByPropId" from the marks.
class LevelModifiersTest : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        m_props = new KyEntity();
        auto* component = new KyEntityTest::RecordingComponent("props", 0);
        component->m_onMessage = [this](KyEntityMessage& m) {
            // The message carries a pointer to the asker's vector, so the answer is appended there
            // and the return value only says that the message was handled.
            auto* out = m.GetResult<std::vector<KyEntityHandle>*>();
            for (const auto& [entity, id] : m_propIds)
                if (id == m.GetArgument<const char*>() && entity->IsAlive())
                    out->push_back(entity->GetHandle());
            return int32_t(kMsgResultHandled);
        };
        m_props->AddComponent(component);
        Mgr()->SubscribeToMsg(m_props->GetHandle(), KyHash::Compute("FindPropsByPropId"));
    }
    void TearDown() override
    {
        // The level was built on the fixture's entity manager, so it is let go before the base
        // class tears down.
        m_level = nullptr;
        EntityFixture::TearDown();
    }
    // Chunk i's prefab entities stand at x = 10 i.
    KyLevel& MakeLevel(int32_t chunks, int32_t prefabsPerChunk = 1)
    {
        m_level = new KyLevel(nullptr, nullptr, nullptr, Mgr(), nullptr, nullptr, 1);
        m_level->AddLevelPlaneRoot(0, KyLevelTest::MakePlaneRoot(chunks, 10.0f, prefabsPerChunk).Get(), "",
                                   KyLevelPlaneSettings(), true, 1);
        return *m_level;
    }
    // Looks into the chunk's current list, so an index can mean another entity, or none, once
    // something was removed. Tests that check a removed prop keep its pointer beforehand.
    KyLevelPrefabEntity* Prefab(int32_t chunk, int32_t index = 0)
    {
        return m_level->GetPlane(0)->chunks[size_t(chunk)].entities[size_t(index)].Get();
    }
    static KyLevelModifier Modifier(const char* type, const char* text)
    {
        KyLevelModifier modifier;
        modifier.statId = KyHash::Compute(type);
        modifier.paramText = text;
        return modifier;
    }

    KySmartPointer<KyEntity> m_props;
    // In the order the test marks them, so that the answers do not depend on addresses.
    std::vector<std::pair<KyEntity*, std::string>> m_propIds;
    KySmartPointer<KyLevel> m_level;
};

TEST_F(LevelModifiersTest, RemovePropsKeepsTheCountAndSpreadsTheRest)
{
    KyLevel& level = MakeLevel(5);
    for (int32_t chunk : {0, 1, 3})
        m_propIds.emplace_back(Prefab(chunk), "tree");
    m_propIds.emplace_back(Prefab(2), "rock");
    m_propIds.emplace_back(Prefab(4), "rock");
    KyLevelPrefabEntity* first = Prefab(0);
    KyLevelPrefabEntity* lastTree = Prefab(3);

    // Trees at 0, 10 and 30 keep two: the closest pair loses its first one.
    // "bush" has none, "rock=" and "rock" are skipped, "rock=5" keeps both rocks.
    level.ApplyLevelModifiers({Modifier("removeprops", "tree=2,bush=1,rock=,rock,rock=5")});
    EXPECT_FALSE(first->IsAlive());
    EXPECT_TRUE(Prefab(1)->IsAlive());
    EXPECT_TRUE(lastTree->IsAlive());
    // Five entities less the one tree; both rocks are still there.
    EXPECT_EQ(level.GetLevelEntities().size(), 4u);
    EXPECT_TRUE(level.GetPlane(0)->chunks[0].entities.empty());
    EXPECT_EQ(m_log.Count("Failed to find a prop to remove"), 0);

    // A count past any number of props keeps them all.
    level.ApplyLevelModifiers({Modifier("removeprops", "rock=99999999999999999999")});
    EXPECT_EQ(level.GetLevelEntities().size(), 4u);

    // A count that is no number keeps none, but the last prop has no partner left.
    level.ApplyLevelModifiers({Modifier("removeprops", "rock=keep")});
    EXPECT_EQ(level.GetLevelEntities().size(), 3u);
    EXPECT_EQ(m_log.Count("Failed to find a prop to remove"), 1);
}

TEST_F(LevelModifiersTest, ALonePropCannotBeRemoved)
{
    KyLevel& level = MakeLevel(2);
    m_propIds.emplace_back(Prefab(1), "lamp");
    KyEntityMessage message(KyHash::Compute("ApplyLevelModifier"));
    const KyLevelModifier modifier = Modifier("removeprops", "lamp=0");
    message.SetArgument<const KyLevelModifier*>(&modifier);
    // The result slot doubles as the apply flag on the way in: false takes the modifier away, true
    // applies it.
    message.SetResult<bool>(false);
    EXPECT_EQ(level.HandleMessage(message), kMsgResultHandled);  // taken away: nothing happens
    EXPECT_EQ(m_log.Count("Failed to find a prop to remove"), 0);
    message.SetResult<bool>(true);
    level.HandleMessage(message);
    EXPECT_EQ(m_log.Count("Failed to find a prop to remove"), 1);
    EXPECT_TRUE(Prefab(1)->IsAlive());
}

TEST_F(LevelModifiersTest, APropGoesWithAtMostAFullGroupOfItsInstance)
{
    KyLevel& level = MakeLevel(2, 20);
    // The key is an address, so only the identity of this variable matters, not its value.
    static const int kInstance = 0;
    for (int32_t i = 0; i < 20; ++i)
        Prefab(0, i)->SetPrefabInstanceKey(&kInstance);
    Prefab(1)->SetPrefabInstanceKey(&kInstance);  // another chunk: not in the group
    // A handle to no entity gives false, and the counts below show that nothing was removed for
    // it.
    EXPECT_FALSE(level.RemoveProp(KyEntityHandle(), true));
    ASSERT_TRUE(level.RemoveProp(Prefab(0, 3)->GetHandle(), true));
    // The group size includes the prop itself, and the remaining entities stay although they share
    // the key.
    EXPECT_EQ(level.GetPlane(0)->chunks[0].entities.size(), size_t(20 - KyLevel::kRemovalGroupSize));
    EXPECT_EQ(level.GetPlane(0)->chunks[1].entities.size(), 20u);
    EXPECT_EQ(level.GetLevelEntities().size(), size_t(40 - KyLevel::kRemovalGroupSize));
    // With false the prop goes alone, so 20 becomes 19.
    ASSERT_TRUE(level.RemoveProp(Prefab(1, 0)->GetHandle(), false));
    EXPECT_EQ(level.GetPlane(0)->chunks[1].entities.size(), 19u);
}

TEST_F(LevelModifiersTest, SetLevelTypeActsWhateverTheApplyFlag)
{
    KyLevel& level = MakeLevel(1);
    KyEntityMessage message(KyHash::Compute("ApplyLevelModifier"));
    const KyLevelModifier checkpoint = Modifier("setleveltype", "checkpoint");
    message.SetArgument<const KyLevelModifier*>(&checkpoint);
    message.SetResult<bool>(false);
    // Sent to subscribers rather than to the level, so this also depends on the level having
    // subscribed itself.
    Mgr()->SendMsgToSubscribers(message);
    EXPECT_EQ(level.GetLevelType(), 2);
    const KyLevelModifier other = Modifier("setleveltype", "Bonus");
    message.SetArgument<const KyLevelModifier*>(&other);
    Mgr()->SendMsgToSubscribers(message);
    // Type names are matched with letter case: "Bonus" is unknown and leaves 2 in place, while
    // "bonus" below gives 1.
    EXPECT_EQ(level.GetLevelType(), 2);
    level.ApplyLevelModifiers({Modifier("setleveltype", "bonus")});
    EXPECT_EQ(KyLevelUtils::GetLevelType(), 1);
}
}  // namespace
