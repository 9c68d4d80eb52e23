#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/entity/messages/KyStatModifier.h"
#include "engine/resource/KyResourceManager.h"
#include "tests/game/KyHeavyGameHeaders.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyGameObjectiveReader.h"
#include "game/objective/KyGameObjectiveInstance.h"
#include "game/data/KyGameObjectiveDataManager.h"
#include "game/objective/KyGameObjectiveManager.h"
#include "game/data/KyGameObjectiveTemplates.h"
#include "game/objective/KyObjectiveServices.h"
#include "game/data/KyLevelModifierChanceDataManager.h"
#include "game/objective/KyObjectiveLevel_local.h"
#include "tests/engine/entity/KyEntityTestSupport.h"

namespace KyObjectiveTest
{
// The sounds and particles that the objective code asked for, by name.
struct ServiceRecord
{
    std::vector<std::string> sounds;
    std::vector<std::string> particles;
    int32_t loopsStarted = 0;
    int32_t loopsStopped = 0;
    bool camera = false;
    float view[6] = {0, 0, 0, 0, 0, 0};  // camera x, y, min x, max x, min y, max y

    // A camera at (x, 0) that sees x - halfWidth to x + halfWidth across and
    // -halfHeight to halfHeight down.
    void SetView(float x, float halfWidth, float halfHeight)
    {
        camera = true;
        view[0] = x;
        view[1] = 0.0f;
        view[2] = x - halfWidth;
        view[3] = x + halfWidth;
        view[4] = -halfHeight;
        view[5] = halfHeight;
    }
};

inline ServiceRecord*& CurrentRecord()
{
    static ServiceRecord* record = nullptr;
    return record;
}

inline void InstallRecordingServices(ServiceRecord* record)
{
    CurrentRecord() = record;
    KyObjectiveServices& services = KyObjectiveServices::Get();
    services.playSound = [](const char*) {
        ++CurrentRecord()->loopsStarted;
        return KySoundPlayHandle{1, 1};
    };
    services.stopSound = [](const KySoundPlayHandle&) { ++CurrentRecord()->loopsStopped; };
    services.playSoundByName = [](const char* name) { CurrentRecord()->sounds.push_back(name); };
    services.spawnParticleEffect = [](const char* name, float, float, float) {
        CurrentRecord()->particles.push_back(name);
    };
    services.getActiveCameraView = [](float& cx, float& cy, float& minX, float& maxX, float& minY, float& maxY) {
        const ServiceRecord* r = CurrentRecord();
        cx = r->view[0], cy = r->view[1], minX = r->view[2], maxX = r->view[3], minY = r->view[4], maxY = r->view[5];
        return r->camera;
    };
}

inline KyObjectiveParams Params(const char* id, const char* type = "killenemies")
{
    KyObjectiveParams params;
    params.id = id;
    params.typeHash = KyHash::Compute(type);
    return params;
}

// A property list from (name, value) pairs, in order.
inline KyObjectiveProperties Props(std::initializer_list<std::pair<const char*, const char*>> list)
{
    KyObjectiveProperties properties;
    for (const auto& [name, value] : list)
    {
        KyGameObjectiveDataTypes::KyObjectiveProperty property;
        property.name = name;
        property.value = value;
        properties.push_back(property);
    }
    return properties;
}

// Puts a buff of the name, with one stat modifier, into the design data's
// library (undoing it sends "ApplyStatModifier" with false to the entity).
inline void InstallTestBuff(KyGameDesignData& design, const char* name)
{
    KyBuffTemplate buff;
    buff.name = name;
    KyStatModifier modifier;
    modifier.stat = KyHash::Compute("deltahealth");
    buff.modifiers.push_back(modifier);
    design.GetBuffLibrary()->SetBuffs({buff});
}

// The shipped objective templates read into the design data's store, the
// resources scanned from the data folder.
inline bool LoadShippedObjectives(KyGameDesignData& design, KyResourceManager& resources)
{
    const std::string data = std::string(KY_SOURCE_DIR) + "/data/";
    resources.ScanForResources(data.c_str(), data.c_str(), 0);
    return KyGameObjectiveReader::LoadObjectiveData("design\\global\\objectives.xml", &resources,
                                                    design.GetObjectiveDataManager());
}

// The manager's objective of the template once the level has started; null
// when it cannot be created.
inline KyGameObjectiveInstance* CreateAfterLevelStart(KyGameObjectiveManager& manager, const char* id)
{
    KyEntityMessage levelStart(KyHash::Compute("LevelStart"));
    KyEntityMgr::GetInstance()->SendMsgToSubscribers(levelStart);
    return manager.CreateObjective(KyHash::Compute(id), 0.0f) ? manager.GetCurrentObjective() : nullptr;
}

// An entity that answers the messages it subscribes to through a hook and
// keeps each message id it received.
class Listener
{
public:
    Listener() : m_entity(new KyEntity())
    {
        auto* component = new KyEntityTest::RecordingComponent("listener", 0);
        component->m_onMessage = [this](KyEntityMessage& message) {
            m_seen.push_back(message.GetId());
            return m_onMessage ? m_onMessage(message) : int32_t(kMsgResultHandled);
        };
        m_entity->AddComponent(component);
    }
    void Listen(const char* name) { KyEntityMgr::GetInstance()->SubscribeToMsg(m_entity->GetHandle(), KyHash::Compute(name)); }
    int32_t Count(const char* name) const
    {
        int32_t n = 0;
        for (uint32_t id : m_seen)
            n += id == KyHash::Compute(name) ? 1 : 0;
        return n;
    }
    KySmartPointer<KyEntity> m_entity;
    std::vector<uint32_t> m_seen;
    std::function<int32_t(KyEntityMessage&)> m_onMessage;
};

// Entity manager, an installed design data with level-modifier stores, and
// recording sound and particle services.
class ObjectiveFixture : public KyEntityTest::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        KyGameDesignData::SetInstance(&m_design);
        InstallRecordingServices(&m_services);
    }
    void TearDown() override
    {
        KyObjectiveServices::Reset();
        KyGameDesignData::SetInstance(nullptr);
        EntityFixture::TearDown();
    }
    void AddMetadata(const char* stat, int32_t paramType, int32_t amountType, bool dynamic = false)
    {
        KyLevelModifierMetadata metadata;
        metadata.statHash = KyHash::Compute(stat);
        metadata.statName = stat;
        metadata.paramType = paramType;
        metadata.amountType = amountType;
        metadata.dynamicInstanceName = dynamic;
        metadata.icon = "default_name";
        metadata.iconPriority = 7;
        m_design.GetLevelModifierDataManager()->AddLevelModifierMetadata(metadata);
    }

    KyGameDesignData m_design;
    ServiceRecord m_services;
};
}  // namespace KyObjectiveTest
