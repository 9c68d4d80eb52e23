#pragma once

#include <cstdint>
#include <vector>

#include "engine/entity/KyComponentBase.h"
#include "game/data/KyLevelModifierDataManager.h"

// The level modifiers in force ("levelmodifiercache", on the level's utility
// entity): every "ApplyLevelModifier" broadcast adds a copy or removes the
// first equal one, so that late starters can ask which apply or have them sent
// again.
class KyLevelModifierCacheComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "levelmodifiercache";

    explicit KyLevelModifierCacheComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    // Equal when type, texts and both values are the same.
    static bool SameModifier(const KyLevelModifier& a, const KyLevelModifier& b);
    const std::vector<KyLevelModifier>& GetCache() const { return m_cache; }

private:
    std::vector<KyLevelModifier> m_cache;
};
