#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyCoreObject.h"
#include "engine/core/KySmartPointer.h"
#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyEntityHandle.h"
#include "game/level/IKyLevelAudio.h"
#include "game/level/KyLevelPlane.h"
#include "game/online/KyLevelRange.h"
#include "game/level/KyLevelSectionData.h"

class IKySessionPauseHost;
class KyCameraBase;
class KyDisplayNodeObject;
class KyEntity;
class KyEntityMessage;
class KyEntityMgr;
class KyGameCameraManager;
class KyGameLayerManager;
class KyGamePostProcessManager;
class KyGameUserBase;
template <class T>
class KyEntityMessageReceiver;

// The payload of "SetObjectivePlaylist".
struct KyLevelSetObjectivePlaylistStruct
{
    KyStringFixed<64> name;
    int32_t valueA = 0;
    int32_t valueB = 0;
    uint32_t seed = 0;
};

// The index of the one override soundtrack slot.
enum KyLevelOverrideSoundtrackSlot : int32_t
{
    kLevelOverrideSoundtrackSlot0 = 0,
};

// The payload of "AddOverrideSoundtrack" (second value).
struct KyLevelOverrideSoundtrack
{
    KyStringFixed<64> name;
    int32_t mode = kLevelSoundTrackSequence;
};

// The playable level of one level section: its display planes (background,
// play and foreground layers built from level chunks) with parallax and
// auto-scroll, each plane's chunks wrapped around the camera so that a plane
// of finite width repeats endlessly and shown only while in view, the four
// ceiling entities, the level's entities, the level range, the authority of
// the chunk entities, its music, ambient sound and level type, and the entity
// messages through which the game reaches it. Game thread only.
class KyLevel : public KyCoreObject
{
public:
    static constexpr int32_t kCeilingCount = 4;
    // Chunks tested for visibility per plane and tick, and per pass after a camera jump.
    static constexpr int32_t kChunksTestedPerTick = 8;
    static constexpr int32_t kChunksTestedPerJumpPass = 127;
    // The most update passes one camera jump may take.
    static constexpr int32_t kMaxJumpPasses = 1024;
    // The most entities removed together with one prop.
    static constexpr int32_t kRemovalGroupSize = 16;

    // Any collaborator may be null; what needs it then does nothing.
    KyLevel(KyGameLayerManager* layers, KyGameCameraManager* cameras, IKyLevelAudio* audio, KyEntityMgr* entities,
            KyGamePostProcessManager* foregroundBlur, IKySessionPauseHost* session, int32_t planeCount);
    ~KyLevel() override;

    KyLevel(const KyLevel&) = delete;
    KyLevel& operator=(const KyLevel&) = delete;

    // --- Planes -------------------------------------------------------------
    // Takes over one created plane: its chunk entities' prefab entities become
    // the level's, placed in the layer (or under the plane's own node when it
    // scrolls); the chunk entities are destroyed.
    void AddLevelPlaneRoot(int32_t index, KyDisplayNodeObject* root, const char* chunkSetName,
                           const KyLevelPlaneSettings& settings, bool applyTint, int32_t layer);
    // A duplicate plane takes its source plane's extent, scaled by the ratio of parallax.
    void LinkPlaneBounds(int32_t index, int32_t sourceIndex);
    void Tick(float dt, bool paused);
    void UpdatePlane(KyLevelPlane& plane, float dt, bool paused, int32_t testCount);
    void SetChunkVisible(KyLevelChunkRecord& chunk, bool visible, int32_t layer, KyDisplayNodeObject* root);
    void ShiftChunk(KyLevelChunkRecord& chunk, float dx);
    // Re-wraps plane 0 around x after the camera jumped there.
    void WrapPlaneToCameraX(float x);
    void UpdateLevelRange();
    const KyLevelRange& GetLevelRange() const { return m_range; }

    int32_t GetPlaneCount() const { return m_planeCount; }
    KyLevelPlane* GetPlane(int32_t index) { return index >= 0 && index < m_planeCount ? &m_planes[index] : nullptr; }
    const std::vector<KySmartPointer<KyEntity>>& GetLevelEntities() const { return m_levelEntities; }

    KyLevelChunkRecord* FindChunkOfEntity(const KyEntity* entity);
    KyLevelPrefabEntity* FindPrefabEntityByName(const char* name) const;
    bool FindPrefabEntitiesByName(const char* name, std::vector<KyEntityHandle>* out) const;

    // --- Ceilings -----------------------------------------------------------
    // Four solid strips, each a quarter of plane 0 wide, at height y; none for y 0.
    void CreateCeilings(float y);
    void RegisterCeilingNames();
    void UnregisterCeilingNames();
    void DestroyCeilings();
    KyEntity* GetCeiling(int32_t index) const;

    // --- Authority and lifetime ---------------------------------------------
    // 0 local, 2 remote, for every entity of plane 0's chunks.
    void SetChunkEntitiesAuthority(int32_t state);
    void RefreshChunkEntitiesAuthority();
    static void OnHostChanged(void* level, KyGameUserBase* host);
    void OnLevelCreated();
    // When the level has finished loading: the camera coordinator frames the
    // players that now exist.
    void RefreshCameraTargets();
    // Ends the camera coordinator's running cross-fade at once.
    void FinishCameraBlends();
    KyEntity* GetCameraEntity() const { return m_cameraEntity.Get(); }

    // --- Level modifiers ----------------------------------------------------
    // One "ApplyLevelModifier" per modifier to the subscribers, apply flag set.
    void ApplyLevelModifiers(const std::vector<KyLevelModifier>& modifiers);
    // Thins out the props named by the "removeprops" list "propid=keep,...".
    void ApplyRemovePropsLevelModifier(const KyLevelModifier& modifier);
    // Removes and destroys the entity (with the rest of its prefab instance in
    // its chunk when withGroup); false when the level holds no such entity.
    bool RemoveProp(const KyEntityHandle& handle, bool withGroup);

    // --- Music, ambient sound, level type -----------------------------------
    void SetMusicSoundtrack(const char* name, int32_t mode);
    void UpdateSoundtrack();
    void SetMusicEnabled(bool enabled) { m_musicEnabled = enabled ? 1 : 0; }
    void SetAudioSuspended(bool suspended) { m_audioSuspended = suspended ? 1 : 0; }
    bool HasPlayedSong(const char* name) const;
    void ResetMusicIntensity();
    void UpdateMusic(float dt, bool paused);
    void SetAmbientSound(const char* name) { m_ambientSoundName = name; }
    void SetAmbientParams(const std::vector<KyLevelAmbientParam>& params);
    void SetCameraSettingsId(const char* id) { m_cameraSettingsId = id; }
    void SetFauxDuvevSpawnInfo(const KyLevelFauxDuvevSpawnInfo& info) { m_fauxSpawnInfo = info; }
    const KyLevelFauxDuvevSpawnInfo* GetFauxDuvevSpawnInfo() const { return &m_fauxSpawnInfo; }
    void SetLevelType(int32_t type);
    int32_t GetLevelType() const { return m_levelType; }
    void OnAdvanceToLevelSection();
    // Settles the heart pickups of the local users' profiles at the level's
    // end: scored (performance multiplier x the performance data's heart
    // value) and counted in the mission statistics, or, in a bonus level,
    // thrown away with their pickups.
    void CommitPerformancePoints();
    static void SendEnemyCategoryBlacklist(const std::vector<uint32_t>& categories);
    static void SendSetObjectivePlaylist(const char* name, uint32_t seed, int32_t valueA, int32_t valueB);

    const KyStringFixed<64>& GetCurrentSoundtrackName() const { return m_currentSoundtrackName; }
    int32_t GetCurrentSoundtrackMode() const { return m_currentSoundtrackMode; }
    int32_t GetMusicIntensityStep() const { return m_musicIntensityStep; }
    const IKyLevelAudio::Handle& GetAmbientSoundHandle() const { return m_ambientHandle; }
    float GetPerformancePointMultiplier() const { return m_performancePointMultiplier; }
    bool IsLevelStarted() const { return m_levelStarted != 0; }

    // --- Messages -----------------------------------------------------------
    void CreateMessageReceiver();
    void DestroyMessageReceiver();
    // 1 handled, 2 not handled, 0 a sound parameter refused.
    int32_t HandleMessage(KyEntityMessage& message);
    KyEntity* GetMessageReceiver() const;

private:
    void OnApplyLevelModifier(const KyLevelModifier& modifier, bool apply);
    KyCameraBase* CameraOfLayer(int32_t layer) const;
    void UpdateAmbientSound();
    void OfferForegroundBlur(KyEntity* entity);

    KyGameLayerManager* m_layers;
    KyGameCameraManager* m_cameras;
    IKyLevelAudio* m_audio;
    KyEntityMgr* m_entities;
    KyGamePostProcessManager* m_foregroundBlur;
    IKySessionPauseHost* m_session;

    std::vector<KySmartPointer<KyEntity>> m_levelEntities;
    std::vector<KySmartPointer<KyLevelPrefabEntity>> m_namedPrefabEntities;
    std::vector<KyStringFixed<64>> m_playedSongs;
    KySmartPointer<KyEntity> m_cameraEntity;
    KySmartPointer<KyEntity> m_ceilings[kCeilingCount];
    std::vector<KyLevelPlane> m_planes;
    int32_t m_planeCount;
    int32_t m_levelType = 0;
    uint8_t m_musicEnabled = 0;
    uint8_t m_audioSuspended = 0;
    uint8_t m_levelStarted = 0;
    KyLevelRange m_range;
    KyStringFixed<64> m_currentSoundtrackName;
    int32_t m_currentSoundtrackMode = kLevelSoundTrackSequence;
    IKyLevelAudio::Handle m_ambientHandle;
    float m_musicIntensityTime = 0.0f;
    int32_t m_musicIntensityStep = 0;
    float m_performancePointMultiplier = 1.0f;
    KySmartPointer<KyEntityMessageReceiver<KyLevel>> m_receiver;
    KyStringFixed<64> m_defaultSoundtrackName{"default"};
    int32_t m_defaultSoundtrackMode = kLevelSoundTrackSequence;
    KyLevelOverrideSoundtrack m_overrideSoundtrack;
    KyStringFixed<64> m_ambientSoundName;
    KyStringFixed<64> m_cameraSettingsId;
    std::vector<KyLevelAmbientParam> m_ambientParams;
    KyLevelFauxDuvevSpawnInfo m_fauxSpawnInfo;
};
