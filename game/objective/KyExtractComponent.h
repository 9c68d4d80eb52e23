#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyAABB.h"
#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"
#include "engine/resource/KyMovieClipHandle.h"

#include "game/data/KyGlobalSettingsDefs.h"

class KyEntity;
class KyMovieClipObject;
namespace KyGameObjectiveDataTypes
{
struct KyObjectiveConfig;
}

namespace KyExtractComponentDefs
{
// A player standing in the beam and how long it has stood there.
struct BeamSlot
{
    KyEntityHandle player;
    float timeInBeam = 0.0f;
};
}  // namespace KyExtractComponentDefs


// The extraction beam ("extract"): every tick it decides which player
// characters stand in the beam, times each one and sends it "Extract" once it
// has stood there long enough; with most players out it starts a majority
// timer after which everybody left is extracted. The point that initialised
// last is the current one, over whose beam box the static zone queries run.
// The beam box is rebuilt every tick from the beam's clip (its world bounds,
// narrowed to its "left" and "right" markers); without one a player within
// the fallback half-width of the beam's x stands in it. Projectiles in the
// beam are drawn in front of it. The clip named by "frontclip" is drawn 20 in
// front of the beam entity (over the characters), following its position and
// visibility.
class KyExtractComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "extract";
    static constexpr int32_t kSlotCount = 4;
    static constexpr float kDefaultExtractTime = 3.0f;
    static constexpr float kDefaultHalfWidth = 5.0f;

    // Hands the actors the push out of the current zone.
    explicit KyExtractComponent(int32_t priority = 0);
    ~KyExtractComponent() override;
    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    // Points the compass at the beam every frame.
    void Tick(float dt) override;
    // Compass group 3, entry 0: the beam and its box while the beam is
    // visible and the compass may show it; the hidden form otherwise.
    void UpdateCompass();
    // Makes this point the current one.
    void PostInitialize() override;
    // Removing any extraction point clears the current reference.
    void RemoveEntity() override;
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override;
    bool FromSnapshot(KyInputStream& stream) override;

    int32_t HandlePostTickMessage(float dt, bool held);
    // The beam box from the first graphic's clip; kept as it was without one.
    void RebuildBeamBox();
    // Projectiles in the beam box are drawn 20 in front of the beam (plus
    // their collision's z offset).
    void UpdateProjectileDepths();
    // A leaving user's player gives up its beam slot (no exit messages).
    int32_t HandleUserLeaving(KyEntityMessage& message);
    void UpdatePlayersInBeam(float dt);
    void UpdateMajorityAutoextract(float dt);
    // The front clip at the beam entity's position, 20 in front of it, shown
    // while the entity is.
    void SyncFrontClip();

    void SetBeamBox(const Math::KyAABB& box) { m_beamBox = box; }
    const Math::KyAABB& GetBeamBox() const { return m_beamBox; }
    using MajorityTable = std::vector<KyGlobalSettingsDefs::AutoExtractEntry>;
    // What PostInitialize takes from the game: whether an objective manager
    // runs, its configuration (null: none) and the global settings' majority
    // table (null: none). Set before PostInitialize, these are kept.
    void SetSources(bool objectiveManager, const KyGameObjectiveDataTypes::KyObjectiveConfig* config,
                    const MajorityTable* table)
    {
        m_sourcesSet = 1;
        m_hasObjectiveManager = objectiveManager ? 1 : 0;
        m_config = config;
        m_majorityTable = table;
    }
    int32_t GetPlayersInBeam() const { return m_playersInBeam; }
    uint32_t GetPlayersExtracted() const { return m_playersExtracted; }
    int32_t GetPlayerCount() const { return m_playerCount; }
    int32_t GetDeadPlayers() const { return m_deadPlayers; }
    float GetMajorityTimer() const { return m_majorityTimer; }
    bool IsAutoExtract() const { return m_autoExtract != 0; }
    bool IsBeamExtractionEnabled() const { return m_beamExtractionEnabled != 0; }
    int32_t GetBeamDepth() const { return m_beamDepth; }
    const KyStringFixed<64>& GetFrontClipName() const { return m_frontClipName; }
    // The front clip; null when none is shown.
    KyMovieClipObject* GetFrontClip() const;

    // Whether the entity's collision component sets its own absolute z
    // order, which would fight the depth the beam sets every tick.
    static bool CollisionOverridesZOrder(const KyEntity* entity);
    static KyExtractComponent* GetCurrent();
    static void SetCurrent(KyExtractComponent* component);
    // The current beam box holds the point, borders included.
    static bool IsInsideExtractZone(const Math::KyVector2& point);
    // The point's x lies within distance of the beam's centre x (wrapped over
    // the level's range when there is one).
    static bool IsNearExtractZone(const Math::KyVector2& point, float distance);
    // A point near the zone moves to distance from the centre, on its own side.
    static void PushOutOfExtractZone(Math::KyVector2& point, float distance);

private:
    void Subscribe(bool subscribe);
    // The slot holding the player, or -1; called with the lock held.
    int32_t FindSlotLocked(const KyEntityHandle& player) const;
    void RemovePlayerSlot(int32_t slot);
    void SendInBeam(const KyEntityHandle& player, float progress);
    // Makes the front clip and puts it on the default layer.
    void CreateFrontClip();

    const KyGameObjectiveDataTypes::KyObjectiveConfig* m_config = nullptr;
    const MajorityTable* m_majorityTable = nullptr;
    uint8_t m_hasObjectiveManager = 0;
    uint8_t m_sourcesSet = 0;
    int32_t m_playersInBeam = 0;
    int32_t m_extractedOutsideBeam = 0;
    uint32_t m_playersExtracted = 0;
    int32_t m_playerCount = -1;
    int32_t m_deadPlayers = -1;
    float m_majorityTimer = 0.0f;
    Math::KyAABB m_beamBox;
    KyMovieClipHandle m_frontClip;
    KyStringFixed<64> m_frontClipName;
    int32_t m_beamDepth = 0;
    float m_ceilingMargin = 0.0f;
    uint8_t m_beamExtractionEnabled = 1;
    uint8_t m_autoExtract = 0;
    uint8_t m_showCompass = 1;
    uint8_t m_removeOnGameMode = 0;
    uint8_t m_majorityEnabled = 0;
    uint8_t m_hideRequest = 0;
    mutable KyCriticalSection m_lock;
    KyExtractComponentDefs::BeamSlot m_slots[kSlotCount];
};
