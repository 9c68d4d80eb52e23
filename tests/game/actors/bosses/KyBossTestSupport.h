#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "game/actors/KyHealthComponent.h"
#include "game/actors/bosses/KyBossCommonComponent.h"
#include "game/flow/KyGameComponentUtils.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/engine/physics/KyComponentCollisionTestSupport.h"

namespace KyBossTest
{
// Bosses built from component XML with the game's component types, a real
// health component, and listeners that stand where the level's subscribers
// would (the objective manager, the reminder, the HUD).
class BossFixture : public KyPhysicsTest::ComponentCollisionFixture
{
protected:
    void SetUp() override
    {
        ComponentCollisionFixture::SetUp();
        KyGameComponentUtils::RegisterComponentTypes();
    }

    // A boss entity: a circle body, health 100 and the given components.
    KyEntity* MakeBoss(const std::string& components, const Math::KyVector2& at = {0.0f, 0.0f})
    {
        KyEntity* boss = Build("<collision serial='1'><body><dynamic>true</dynamic><fixrotation>true</fixrotation></body>"
                     "<shapes><shape><primary>true</primary><category>enemycollide</category><mask>terrain,platform</mask>"
                     "<type>circle</type><radius>0.5</radius></shape></shapes></collision>"
                     "<health serial='2'><maxhealth>100</maxhealth></health>" +
                         components,
                     at);
        CollisionOf(boss)->SetStepTime(1.0f / 60.0f);
        return boss;
    }

    // An entity subscribed to the message whose hook answers it; every
    // message it hears is kept.
    KyEntityTest::RecordingComponent* Listen(const char* name, std::function<int32_t(KyEntityMessage&)> hook = {})
    {
        auto* entity = new KyEntity();
        auto* recording = new KyEntityTest::RecordingComponent(name, 0);
        recording->m_onMessage = [this, hook](KyEntityMessage& m) {
            m_heard.push_back(m.GetId());
            return hook ? hook(m) : int32_t(kMsgResultNotHandled);
        };
        entity->AddComponent(recording);
        KyEntityMgr::GetInstance()->SubscribeToMsg(entity->GetHandle(), KyHash::Compute(name));
        m_entities.push_back(entity->GetHandle());
        return recording;
    }
    // A component on the entity that records what it is told.
    KyEntityTest::RecordingComponent* Hear(KyEntity* entity, std::function<int32_t(KyEntityMessage&)> hook = {})
    {
        auto* recording = new KyEntityTest::RecordingComponent("hear", 20);
        recording->m_onMessage = [this, hook](KyEntityMessage& m) {
            m_heard.push_back(m.GetId());
            return hook ? hook(m) : int32_t(kMsgResultNotHandled);
        };
        entity->AddComponent(recording);
        return recording;
    }
    int Heard(const char* name) const
    {
        int n = 0;
        for (uint32_t id : m_heard)
            n += id == KyHash::Compute(name) ? 1 : 0;
        return n;
    }
    static void SetHealth(KyEntity* boss, float health) { boss->GetComponent<KyHealthComponent>()->SetHealth(health); }
    static int32_t PostTick(KyEntity* boss, float dt = 1.0f / 60.0f)
    {
        KyEntityMessage tick(KyHash::Compute("PostTick"));
        tick.SetArgument(dt);
        tick.SetResult(false);
        return boss->GetComponent<KyBossCommonComponent>()->HandleMessage(tick);
    }

    std::vector<uint32_t> m_heard;
};
}  // namespace KyBossTest
