#pragma once

#include <cstdint>

#include "engine/entity/KyComponentBase.h"

class KyStatusEffectLibrary;
struct KyStatusEffectTemplate;
struct KyRemoteStatusEffect;
namespace KyStatusEffectMessage
{
using tSpawnInfo = KyRemoteStatusEffect;
}

// The level's link to the game's status effect templates
// ("statuseffectlibrary"): builds the entity of a newly spawned effect and
// hands it to the affected character's container, says whether an effect may
// be refreshed, and keeps of a deflected hit's effects those that still apply.
// The three requests are broadcast, so a level carries one such component.
class KyStatusEffectLibraryComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "statuseffectlibrary";

    explicit KyStatusEffectLibraryComponent(int32_t priority = 0) : KyComponentBase(priority) {}
    ~KyStatusEffectLibraryComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    // Takes the game's library and subscribes to the three requests.
    void PostInitialize() override;

    const KyStatusEffectLibrary* GetLibrary() const { return m_library; }
    // For a level built without the game's design data (tests, tools).
    void SetLibrary(const KyStatusEffectLibrary* library) { m_library = library; }

private:
    void SpawnStatusEffect(const KyStatusEffectMessage::tSpawnInfo& info, const KyStatusEffectTemplate& effect);

    const KyStatusEffectLibrary* m_library = nullptr;
    bool m_subscribed = false;
};
