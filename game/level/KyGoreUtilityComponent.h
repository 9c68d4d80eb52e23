#pragma once

#include <cstdint>

#include "engine/entity/KyComponentBase.h"

class KyGamePreferencesManager;
class KyLifeformLibrary;

// Answers the level's two gore queries ("goreutility", on the level's utility
// entity): whether gore is on (the shared "gore" preference), and which gore
// item a creature uses for a gore flag, looked up in the lifeform library by
// the creature's lifeform name and the flag. The level manager hands it both.
class KyGoreUtilityComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "goreutility";

    explicit KyGoreUtilityComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    // "Gore.QueryGoreEnabled" and "Gore.QueryGoreItemByLifeformType".
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    void Configure(KyGamePreferencesManager* preferences, const KyLifeformLibrary* lifeforms)
    {
        m_preferences = preferences;
        m_lifeforms = lifeforms;
    }
    // False without a preferences manager.
    bool IsGoreEnabled() const;

private:
    KyGamePreferencesManager* m_preferences = nullptr;
    const KyLifeformLibrary* m_lifeforms = nullptr;
};
