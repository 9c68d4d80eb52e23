// The typed senders beside the camera utilities: answers when someone
// answers, neutral results when nobody does.
#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/actors/KyGameEntityUtils.h"
#include "game/camera/KyCameraMessages.h"
#include "game/flow/KyRichPresenceUtils.h"
#include "tests/engine/entity/KyEntityTestSupport.h"

namespace
{
// Runs the senders against a live entity manager. Without an Answerer a message has no subscriber;
// with one, the test's function plays the part of the game object.
class CameraMessagesTest : public KyEntityTest::EntityFixture
{
protected:
    // An entity whose component answers the named messages with the function given.
    KyEntity* Answerer(std::vector<const char*> names, std::function<int32_t(KyEntityMessage&)> answer)
    {
        auto* entity = new KyEntity();
        auto* component = new KyEntityTest::RecordingComponent("answerer", 0);
        // The function lives on in the component. Locals it captures by reference must outlast the
        // last message sent to it.
        component->m_onMessage = std::move(answer);
        entity->AddComponent(component);
        // Only the names listed here reach the function. A message left out of the list goes
        // unanswered even if the function could handle it.
        for (const char* name : names)
            Mgr()->SubscribeToMsg(entity->GetHandle(), KyHash::Compute(name));
        return entity;
    }
};
}  // namespace

TEST_F(CameraMessagesTest, WithoutSubscribersTheSendersAnswerNothing)
{
    // An odd starting value shows whether a failed question writes to its output. It must still be
    // 7 afterwards.
    float x = 7.0f;
    EXPECT_FALSE(KyArenaWallMessage::GetCheckpointWallLeftTargetX(x));
    EXPECT_FALSE(KyArenaWallMessage::GetCheckpointWallRightTargetX(x));
    EXPECT_EQ(x, 7.0f);
    KyArenaWallMessage::SpawnData spawn;
    EXPECT_FALSE(KyArenaWallMessage::QuerySpawnData(spawn));
    // The record starts with FLT_MAX in this field, so finding it there means nobody filled it in.
    EXPECT_EQ(spawn.first, FLT_MAX);
    std::vector<KyFindObjectiveEntitiesMessage::tEntityInfo> objectives;
    KyFindObjectiveEntitiesMessage::FindObjectives(objectives);
    EXPECT_TRUE(objectives.empty());
    std::vector<KyEntityHandle> props;
    KyPropMessage::FindPropsByPropId("crate", props);
    EXPECT_TRUE(props.empty());
    int32_t kind = -1;
    const char* text = nullptr;
    EXPECT_FALSE(KyRichPresenceUtils::GetPresence(kind, text));  // no game manager
    EXPECT_FALSE(KyRichPresenceUtils::SetPresence(3, "level"));
}

TEST_F(CameraMessagesTest, AnswersComeBackThroughTheirRecords)
{
    Answerer({"GetCheckpointWallRightTargetX", "QueryArenaWallSpawnData"},
             [](KyEntityMessage& message)
             {
                 // One function serves both messages, so it has to tell them apart by id before it
                 // reads the argument, whose type differs between them.
                 if (message.GetId() == KyHash::Compute("GetCheckpointWallRightTargetX"))
                     KyArenaWallMessage::AnswerTargetX(message, 42.0f);
                 else if (auto* data = message.GetArgument<KyArenaWallMessage::SpawnData*>())
                     data->first = 3.0f;
                 return int32_t(kMsgResultHandled);
             });
    float x = 0.0f;
    // The left wall was not subscribed above, so this question still fails although an answerer
    // for the right wall is alive.
    EXPECT_FALSE(KyArenaWallMessage::GetCheckpointWallLeftTargetX(x));
    EXPECT_TRUE(KyArenaWallMessage::GetCheckpointWallRightTargetX(x));
    EXPECT_EQ(x, 42.0f);
    KyArenaWallMessage::SpawnData spawn;
    EXPECT_TRUE(KyArenaWallMessage::QuerySpawnData(spawn));
    EXPECT_EQ(spawn.first, 3.0f);

    // Two props of the id and one of another answer; objectives add themselves.
    for (const char* id : {"crate", "crate", "barrel"})
        Answerer({"FindPropsByPropId", "FindObjectives"},
                 [id](KyEntityMessage& message)
                 {
                     // All three entities answer this message, and returning "handled" does not
                     // keep the next one from hearing it. Three entries come back, though each
                     // entity adds the same handle.
                     if (message.GetId() == KyHash::Compute("FindObjectives"))
                         KyFindObjectiveEntitiesMessage::AddEntity(message, KyEntityHandle(1, 1), 9);
                     else if (std::string(KyPropMessage::GetPropId(message)) == id)
                         KyPropMessage::AddFoundProp(message, KyEntityHandle(2, 2));
                     return int32_t(kMsgResultHandled);
                 });
    std::vector<KyEntityHandle> props;
    KyPropMessage::FindPropsByPropId("crate", props);
    // Both crates add the same handle, so a size of 2 shows that duplicates are kept. The barrel
    // hears the question and adds nothing.
    EXPECT_EQ(props.size(), 2u);
    std::vector<KyFindObjectiveEntitiesMessage::tEntityInfo> objectives;
    KyFindObjectiveEntitiesMessage::FindObjectives(objectives);
    ASSERT_EQ(objectives.size(), 3u);
    EXPECT_EQ(objectives[0].value, 9);

    // A shake and the statistics reach their subscribers with their values.
    float duration = 0.0f, magnitude = 0.0f;
    // This points at a record that belongs to the message. The handler therefore copies the amount
    // while the message is being delivered, and the test checks that copy and not the pointer.
    const KyUpdateStatsMessage::tArmorDamageInfo* armour = nullptr;
    float armourAmount = 0.0f;
    Answerer({"ShakeCamera", "UpdateStatsArmorDamage"},
             [&](KyEntityMessage& message)
             {
                 if (message.GetId() == KyHash::Compute("ShakeCamera"))
                 {
                     // A shake needs no answer, so its result slot carries the second value: the
                     // duration travels as the argument and the magnitude as the result.
                     duration = message.GetArgument<float>();
                     magnitude = message.GetResult<float>();
                 }
                 else if ((armour = KyUpdateStatsMessage::ReadArmorDamage(message)) != nullptr)
                     armourAmount = armour->amount;
                 return int32_t(kMsgResultHandled);
             });
    KyGameplayCameraMessage::ShakeCamera(2.0f, 0.5f);
    EXPECT_EQ(duration, 2.0f);
    EXPECT_EQ(magnitude, 0.5f);
    // Default handles name no entity, and the record still arrives with its amount.
    KyUpdateStatsMessage::ArmorDamage(KyEntityHandle(), KyEntityHandle(), 12.5f, true);
    EXPECT_EQ(armourAmount, 12.5f);
}
