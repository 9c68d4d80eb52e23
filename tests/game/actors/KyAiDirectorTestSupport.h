/*
 * Builds the world a director test runs in and drives it by messages instead of a game loop. SetUp
 * points process-wide state at fixture members, and TearDown clears the user manager and the
 * player registry before the base fixture shuts down. A test calls NewDirector, adds enemies and
 * listeners, then sends ticks with PostTick and flushes queued work with EndFrame. Enemies have no
 * behaviour of their own: each replies from plain fields that the test can change between
 * messages.
 */
#pragma once

// A level's utility entity with an AI director, a host user manager, the AI
// settings it reads, enemies that answer the director's questions, the
// active-camera stub and a physics world for the placement ray casts.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/KyLogManager.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/input/KyGameUserBase.h"
#include "game/actors/KyAiDirectorComponent.h"
#include "game/online/KyGameServices.h"
#include "game/actors/KyPlayerCharacterRegistry.h"
#include "game/actors/KyAiDirectorComponent_local.h"
#include "tests/engine/core/KyEngineTestSupport.h"
#include "tests/engine/entity/KyEntityTestSupport.h"
#include "tests/engine/physics/KyCollisionTestSupport.h"
#include "tests/game/camera/KyActiveCameraStub.h"

namespace KyAiDirectorTest
{
using Recording = KyEntityTest::RecordingComponent;

class DirectorFixture : public KyPhysicsTest::CollisionFixture
{
protected:
    void SetUp() override
    {
        CollisionFixture::SetUp();
        KyLogManager* log = KySingleton<KyLogManager>::GetInstance();
        // Both bounds are inclusive, so each level from kLogStatus to kLogDebug is enabled with
        // all 64 mask bits set.
        for (int32_t level = kLogStatus; level <= kLogDebug; ++level)
        {
            log->SetLevelEnabled(level, true);
            log->SetLevelMask(level, ~0ull);
        }
        m_users.m_host = true;
        // The service locator now holds a raw pointer into this fixture, so TearDown has to null
        // it before m_users is destroyed.
        KyGameServices::Get().m_userManager = &m_users;
        KyGameEntityUtils::ClearPlayerCharacters();
        m_settings.aggressionlevels.clear();
        m_camera.SetSize(20.0f, 10.0f);
        // Minimum and maximum are both 1, which leaves 1 as the only zoom inside the range.
        m_camera.SetZoomRange(1.0f, 1.0f);
        m_camera.SetZoom(1.0f);
        m_camera.SetPosition(0.0f, 0.0f);
        m_cameraStub = new KyActiveCameraStub();
        m_cameraStub->Set(&m_camera);
    }
    void TearDown() override
    {
        // The stub was given the address of m_camera, so it goes while that member still exists.
        delete m_cameraStub;
        KyGameServices::Get().m_userManager = nullptr;
        KyGameEntityUtils::ClearPlayerCharacters();
        CollisionFixture::TearDown();
    }

    KyEntityMgr* Mgr() { return KyEntityMgr::GetInstance(); }

    // The settings are handed over before the component is attached and PostInitialize runs, so
    // both steps can already use them. A second call repoints m_utility and m_director at the new
    // pair; SendToDirector then reaches only the newer director.
    KyAiDirectorComponent* NewDirector()
    {
        m_utility = new KyEntity();
        m_director = new KyAiDirectorComponent();
        m_director->SetSettings(&m_settings);
        m_utility->AddComponent(m_director);
        m_director->PostInitialize();
        m_entities.push_back(m_utility->GetHandle());
        return m_director;
    }

    // An enemy whose answers the test sets: slots, category, walking.
    struct Enemy
    {
        KyEntity* entity = nullptr;
        Recording* answers = nullptr;
        bool walking = true;
        float slots = 1.0f;
        std::string category = "grunt";
        // Retreat answers and what the enemy was asked.
        bool ableToRetreat = false;
        bool inRetreat = false;
        // kInvalid means "no spawn method": GetSpawnMethod then falls through to the not-handled
        // result and its argument stays untouched.
        uint32_t spawnMethod = KyHash::kInvalid;
        int32_t retreatRequests = 0;
        std::vector<uint32_t> heard;
        KyEntityHandle Handle() const { return entity->GetHandle(); }
    };
    Enemy* NewEnemy(float x, float y)
    {
        auto enemy = std::make_unique<Enemy>();
        // The handler captures this raw pointer. The Enemy lives on the heap, so its address holds
        // when m_enemies reallocates, and fields changed after creation show up in the next
        // answer.
        Enemy* raw = enemy.get();
        raw->entity = new KyEntity();
        raw->entity->SetPosition(x, y);
        raw->answers = new Recording("enemy", 0);
        raw->answers->m_onMessage = [raw](KyEntityMessage& m) {
            // Recorded before any matching, so heard also lists ids the enemy leaves unhandled, in
            // order of arrival.
            raw->heard.push_back(m.GetId());
            // Answered as handled whatever the fields say, so these enemies always count as alive.
            // Yes/no questions are answered by the result code alone.
            if (m.GetId() == KyHash::Compute("HealthIsAlive"))
                return int32_t(kMsgResultHandled);
            if (m.GetId() == KyHash::Compute("AbleToRetreat"))
                return int32_t(raw->ableToRetreat ? kMsgResultHandled : kMsgResultNotHandled);
            if (m.GetId() == KyHash::Compute("IsInRetreat"))
                return int32_t(raw->inRetreat ? kMsgResultHandled : kMsgResultNotHandled);
            if (m.GetId() == KyHash::Compute("RequestRetreat"))
            {
                ++raw->retreatRequests;
                return int32_t(kMsgResultHandled);
            }
            if (m.GetId() == KyHash::Compute("GetSpawnMethod") && raw->spawnMethod != KyHash::kInvalid)
            {
                m.SetArgument(raw->spawnMethod);
                return int32_t(kMsgResultHandled);
            }
            if (m.GetId() == KyHash::Compute("IsWalking"))
                return int32_t(raw->walking ? kMsgResultHandled : kMsgResultNotHandled);
            if (m.GetId() == KyHash::Compute("GetSlotsTaken"))
            {
                // Value questions write the reply over the message's own argument, where the
                // sender reads it back, for example 1.0 for a default enemy.
                m.SetArgument(raw->slots);
                return int32_t(kMsgResultHandled);
            }
            if (m.GetId() == KyHash::Compute("GetAICategory"))
            {
                m.SetArgument(KyStringFixed<64>(raw->category.c_str()));
                return int32_t(kMsgResultHandled);
            }
            return int32_t(kMsgResultNotHandled);
        };
        raw->entity->AddComponent(raw->answers);
        m_entities.push_back(raw->entity->GetHandle());
        m_enemies.push_back(std::move(enemy));
        return raw;
    }

    // A listener entity subscribed to one message id; hook optional.
    Recording* Listen(const char* name, std::function<int32_t(KyEntityMessage&)> hook = {})
    {
        auto* entity = new KyEntity();
        auto* recording = new Recording(name, 0, &m_heard);
        recording->m_onMessage = [hook](KyEntityMessage& m) {
            return hook ? hook(m) : int32_t(kMsgResultNotHandled);
        };
        entity->AddComponent(recording);
        Mgr()->SubscribeToMsg(entity->GetHandle(), KyHash::Compute(name));
        m_entities.push_back(entity->GetHandle());
        return recording;
    }

    // The director's own answer (the entity folds 0 and 2 into 2).
    int32_t SendToDirector(KyEntityMessage& message) { return m_director->HandleMessage(message); }

    // The end-of-frame steps in the game's order.
    void EndFrame()
    {
        // Posted messages are processed last, after pending entities are released and
        // subscriptions purged.
        Mgr()->ReleasePendingEntities();
        Mgr()->PurgeSubscriptions();
        Mgr()->ProcessPostedMsgs();
    }

    // Delivers one tick to subscribers immediately and does not run EndFrame; a test that needs
    // both calls both.
    void PostTick(float dt = 1.0f / 60.0f, bool paused = false)
    {
        KyEntityMessage tick(KyHash::Compute("PostTick"));
        tick.SetArgument(dt);
        // The pause flag travels in the result field because the argument already carries dt.
        tick.SetResult(paused);
        Mgr()->SendMsgToSubscribers(tick);
    }

    KyGameUserManagerBase m_users;
    KyAiDirectorSettings m_settings;
    KyCameraOrthographic m_camera;
    KyActiveCameraStub* m_cameraStub = nullptr;
    KyEntity* m_utility = nullptr;
    // Null until NewDirector runs, so SendToDirector must not be called earlier.
    KyAiDirectorComponent* m_director = nullptr;
    std::vector<std::unique_ptr<Enemy>> m_enemies;
    // One journal passed to every Listen recording, so entries from different listeners share a
    // single sequence.
    KyEntityTest::Journal m_heard;
    KyCapturingLogListener m_log;
};
}  // namespace KyAiDirectorTest
