#pragma once

// An entity that answers "QueryActiveCamera" with a chosen camera, for tests
// that run without a game manager (the camera utilities then ask the
// subscribers of that message). Needs a live entity manager.
#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/render/KyCameraOrthographic.h"
#include "tests/engine/entity/KyEntityTestSupport.h"

class KyActiveCameraStub
{
public:
    KyActiveCameraStub()
    {
        m_entity = new KyEntity();
        auto* answer = new KyEntityTest::RecordingComponent("activecamera", 0);
        answer->m_onMessage = [this](KyEntityMessage& message)
        {
            if (message.GetId() != KyHash::Compute("QueryActiveCamera"))
                return int32_t(kMsgResultNotHandled);
            if (auto** slot = message.GetResult<KyCameraOrthographic**>(); slot != nullptr && m_camera != nullptr)
                *slot = m_camera;
            return int32_t(kMsgResultHandled);
        };
        m_entity->AddComponent(answer);
        KyEntityMgr::GetInstance()->SubscribeToMsg(m_entity->GetHandle(), KyHash::Compute("QueryActiveCamera"));
    }
    ~KyActiveCameraStub()
    {
        if (KyEntityMgr* entities = KyEntityMgr::PeekInstance())
            if (m_entity->GetHandle().IsValid())
            {
                entities->UnSubscribeToMsg(m_entity->GetHandle(), KyHash::Compute("QueryActiveCamera"));
                m_entity->Destroy();
            }
    }
    KyActiveCameraStub(const KyActiveCameraStub&) = delete;
    KyActiveCameraStub& operator=(const KyActiveCameraStub&) = delete;

    // Null answers nothing.
    void Set(KyCameraOrthographic* camera) { m_camera = camera; }

private:
    KyEntity* m_entity = nullptr;
    KyCameraOrthographic* m_camera = nullptr;
};
