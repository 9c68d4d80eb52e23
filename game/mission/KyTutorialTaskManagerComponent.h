#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/core/KyCriticalSection.h"
#include "engine/core/KyStringFixed.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityHandle.h"

enum eKyDamageSourceType : int32_t;

class KyEntity;
class KyEntityMessage;
class KyMovieClipObject;
class KyScreenFontRenderDelegate;

// Runs the tutorial level's fixed sequence of tasks ("tutorialtaskmanager", on
// one entity of the tutorial level): once every player is inside the area and
// one has passed the activate plane the barriers close, the players dodge
// bullets, then kill enemies with grenades, then the barriers open and the
// extraction begins. Each task switches named level objects on or off and
// drives the HUD object's frames and texts.
//
// The host owns the sequence: every machine counts its own players' events, a
// peer reports each one to the host (message 110 with bit 7 set), and the host
// sends its task state to every peer, which follows it. Game thread only; the
// task state is nevertheless read and written under the component's lock.
class KyTutorialTaskManagerComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "tutorialtaskmanager";

    enum eTask : int32_t
    {
        kTaskWaiting = 0,
        kTaskBarriersOn = 1,
        kTaskDodge = 2,
        kTaskDodgeComplete = 3,
        kTaskRelic = 4,
        kTaskRelicComplete = 5,
        kTaskBarriersOff = 6,
        kTaskExtract = 7,
    };

    // The level object names read from XML, in the order they are written.
    enum eName : int32_t
    {
        kNameHudObject,
        kNameNoShootZone,
        kNameLeftBarrier,
        kNameRightBarrier,
        kNameJuiceSpawner,
        kNameDodgeSpawner,
        kNameDodgeButtonHelp,
        kNameRelicButtonHelp,
        kNameRelicOneSpawner,
        kNameRelicTwoSpawner,
        kNameRelicThreeSpawner,
        kNameDiveBillboard,
        kNameBarrierOnSound,
        kNameBarrierOffSound,
        kNameCamTargetEnemies,
        kNameCamTargetVidScreen,
        kNameUptickSound,
        kNameCount
    };

    static constexpr int32_t kDodgedBulletSlots = 8;
    static constexpr int32_t kGrenadeCooldownSlots = 4;
    static constexpr float kGrenadeCooldown = 0.25f;
    static constexpr float kSendInterval = 0.375f;
    static constexpr float kVacuumRange = 32.0f;
    static constexpr int32_t kHudTextCount = 9;
    static constexpr int32_t kSignTextCount = 11;
    // The words of the intro board's line (0 .. kSignTextCount - 1) as the
    // local user reads it: the lines that teach a control end with its key
    // or button on the user's device ("Jump [Space]", "Jump [A]").
    static KyStringFixed<128> SignLine(int32_t line, int32_t user);
    static constexpr uint8_t kReportBit = 0x80;

    explicit KyTutorialTaskManagerComponent(int32_t priority = 0);
    ~KyTutorialTaskManagerComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    bool WriteXml(tinyxml2::XMLElement* element) override;
    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    // Properties by hash of the names "HudObjectName" .. "DisplayDelay".
    bool HandleGetPropertyMessage(uint32_t property, KyStringFixed<64>& out) const;
    bool HandleSetPropertyMessage(uint32_t property, const char* text);

    void HandlePostTickMessage(float dt);
    // The two bytes of message 110: a task or report, and the packed progress.
    void HandleSetRemoteTutorialTaskStateMessage(uint8_t first, uint8_t packed);
    void UpdateTasks(float dt);
    void CheckTutorialStart();
    // Enters a task 1-7 (its state, then its world changes).
    void BeginTask(int32_t task);
    void RecordTaskEvent(int32_t task);

    // (min(pending, 3) << 6) | (min(count, 7) << 3) | min(target, 7).
    static uint8_t PackProgress(uint32_t pending, uint32_t count, uint32_t target);
    // 3 events for up to two players, else 5.
    static uint32_t TargetForPlayers(int32_t players);
    // The localised progress text: the format filled with (count, target)
    // only when it holds exactly two integer conversions, else the text as it
    // stands.
    static KyStringFixed<64> FormatProgress(const char* format, uint32_t count, uint32_t target);

    int32_t GetTask() const;
    void GetProgress(uint32_t& count, uint32_t& target) const;
    uint32_t GetPending() const;
    float GetShowTimer() const;
    float GetTaskTimer() const { return m_taskTimer; }
    float GetGrenadeCooldown(int32_t player) const { return m_grenadeCooldowns[player]; }
    int32_t GetPendingReport() const { return m_pendingReport.load(); }
    bool IsChanged() const { return m_changed.load(); }
    const std::vector<KyEntityHandle>& GetPlayersInArea() const { return m_playersInArea; }
    const KyStringFixed<64>& GetName(eName name) const { return m_names[name]; }
    float GetActivatePlaneOffset() const { return m_activatePlaneOffset; }
    float GetDisplayDelay() const { return m_displayDelay; }
    KyScreenFontRenderDelegate* GetHudText(int32_t index) const { return m_hudTexts[index]; }
    bool AreSignsBuilt() const { return m_signsBuilt; }

private:
    KyEntity* FindLevelEntity(const char* name) const;
    KyMovieClipObject* FindLevelEntityClip(const char* name) const;
    void SetCollision(eName name, bool enabled) const;
    void SendSetPushWallActive(const char* name, bool active) const;
    void SendActivateSpawner(const char* name, bool active) const;
    void SendCameraTargetActivate(const char* name, bool active) const;
    void PlaySound(eName name) const;
    void ApplyTaskSteps(int32_t task);
    void SetTaskState(int32_t task);
    bool IsLocalPlayerCharacter(int32_t playerIndex) const;
    void HandleBulletDodged(int32_t playerIndex, uint32_t bulletIndex);
    void HandleGrenadeKill(const KyEntityHandle& attacker, uint32_t damageType, eKyDamageSourceType source);
    void HandleTrigger(const KyEntityHandle& other, bool leaving);
    void Subscribe(bool subscribe);
    void CreateHudTexts();
    void ReleaseHudTexts();
    void ReleaseSignTexts();
    void UpdateHudTexts();
    void CreateIntroSignTexts();

    mutable KyCriticalSection m_lock;
    int32_t m_task = kTaskWaiting;
    uint32_t m_count = 0;
    uint32_t m_target = 0;
    uint32_t m_pending = 0;
    float m_showTimer = 0.0f;
    uint32_t m_dodgedBullets[kDodgedBulletSlots] = {};
    float m_grenadeCooldowns[kGrenadeCooldownSlots] = {};
    float m_taskTimer = 0.0f;
    float m_sendTimer = 0.0f;
    std::atomic<bool> m_changed{false};
    std::atomic<int32_t> m_pendingReport{0};
    std::vector<KyEntityHandle> m_playersInArea;
    KyScreenFontRenderDelegate* m_hudTexts[kHudTextCount] = {};
    bool m_signsBuilt = false;
    KyScreenFontRenderDelegate* m_signTexts[kSignTextCount] = {};
    KyStringFixed<64> m_names[kNameCount];
    float m_activatePlaneOffset = 0.0f;
    float m_displayDelay = 0.0f;
};
