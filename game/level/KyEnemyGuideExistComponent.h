#pragma once

#include <cstdint>

#include "engine/core/KyHash.h"
#include "engine/entity/KyComponentBase.h"

// "enemyguideexist": announces ("NotifyEnemyGuideExist") that an entity of its
// enemy-guide group exists, at PostInitialize and again at "LevelStart", so
// the guide tracker can offer that group's guide entry.
class KyEnemyGuideExistComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "enemyguideexist";

    explicit KyEnemyGuideExistComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    KyHash GetGuideGroup() const { return m_group; }

private:
    void Announce() const;

    KyHash m_group;
};
