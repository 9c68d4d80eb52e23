#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine/core/KyRandNumGenerator.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/entity/messages/KyHazardMessage.h"
#include "engine/media/KySoundTypes.h"
#include "game/data/KyHazardLibrary.h"

class KyGameCameraManager;
class KyGameUserManagerBase;
class KyHazardPlacementContext;
namespace Math
{
class KyAABB;
}

// One placed position of a hazard template.
struct KyHazardSlot
{
    float x = 0.0f, y = 0.0f, angle = 0.0f;
    int32_t depth = 0;
    KyEntityHandle entity;
    int32_t item = 0;
};

// A template added by a level modifier, with its slots.
struct KyHazardTemplateRecord
{
    KyHazardTemplate hazard;
    std::vector<KyHazardSlot> slots;
};

// The level's hazards ("hazardmanager", on the level's utility entity): level
// modifiers of type "hazard" add templates; "LevelStart" places them from the
// level seed (the same slots on every peer); each frame the slots near the
// camera get their entities and those left behind lose them; clear zones
// keep areas free and looping sounds that hazards share are counted.
class KyHazardManagerComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "hazardmanager";

    explicit KyHazardManagerComponent(int32_t priority = 0);
    ~KyHazardManagerComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    void Configure(const KyHazardLibrary* library, KyGameCameraManager* cameras, KyGameUserManagerBase* users,
                   float globalValue, uint32_t seed);
    uint32_t GetSeed() const { return m_seed; }
    // The depth of surfaces whose collision reports none (the characters' plane in the game).
    void SetDefaultSurfaceDepth(int32_t depth) { m_defaultSurfaceDepth = depth; }
    int32_t GetDefaultSurfaceDepth() const { return m_defaultSurfaceDepth; }

    // Adds a copy of the library's template of that name; false when it has none.
    bool AddTemplate(const char* name);
    void AddTemplate(const KyHazardTemplate& hazard);
    // Scans the level and places every template.
    void PlaceHazards();
    // Places every template with a context already built (tests, benchmarks).
    void PlaceHazards(KyHazardPlacementContext& context);
    void PlaceTemplate(KyHazardPlacementContext& context, uint32_t index);
    // One frame of streaming around the view rectangle.
    void Stream(const Math::KyAABB& view);
    // Destroys every slot's entity.
    void RemoveAllHazards();

    bool IsPlaced() const { return m_placed; }
    const std::vector<KyHazardTemplateRecord>& GetTemplates() const { return m_templates; }
    std::vector<KyHazardTemplateRecord>& GetTemplates() { return m_templates; }
    bool IsInClearZone(float x, float y, float margin) const;
    const std::map<int32_t, tHazardClearZone>& GetClearZones() const { return m_clearZones; }
    // The count of a shared sound (0 when none plays).
    int32_t GetGlobalSoundCount(const char* name) const;
    // Entity creation for streaming; the game's creators unless replaced (tests, benchmarks).
    using CreateHazardEntity = KyEntityHandle (*)(const KyHazardTemplate& hazard, const KyHazardSlot& slot,
                                                  void* userData);
    void SetEntityCreator(CreateHazardEntity create, void* userData)
    {
        m_create = create;
        m_createUserData = userData;
    }

private:
    struct GlobalSound
    {
        KySoundPlayHandle handle;
        int32_t count = 0;
    };
    void Subscribe(bool subscribe);
    void PlaceClearZone(const tHazardClearZone* zone, int32_t id);
    void RetireExpiredZones(const Math::KyAABB& view);
    void TriggerGlobalSound(KyEntityMessage& message);
    void SendClearZones(KyEntityMessage& message) const;
    KyEntityHandle CreateSlotEntity(const KyHazardTemplateRecord& record, const KyHazardSlot& slot);
    static void DestroySlotEntity(KyHazardSlot& slot);

    const KyHazardLibrary* m_library = nullptr;
    KyGameCameraManager* m_cameras = nullptr;
    KyGameUserManagerBase* m_users = nullptr;
    float m_globalValue = 0.0f;
    int32_t m_defaultSurfaceDepth = 0;
    int32_t m_zoneCounter = 0;
    bool m_placed = false;
    uint32_t m_seed = 0;
    std::vector<KyHazardTemplateRecord> m_templates;
    KyRandNumGenerator<KyRandomSeed> m_generator;
    std::map<uint32_t, GlobalSound> m_globalSounds;
    std::map<int32_t, tHazardClearZone> m_clearZones;
    CreateHazardEntity m_create = nullptr;
    void* m_createUserData = nullptr;
};
