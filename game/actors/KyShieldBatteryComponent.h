#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/KyVector2.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/messages/KyShieldBatteryMessage.h"
#include "engine/resource/KyMovieClipHandle.h"

class KyShieldBatteryArc;

// A battery that shields up to "maxtargets" characters within "maxrange"
// ("shieldbattery"). The peer that decides for the battery searches every
// kSearchInterval seconds, drops targets out of range or dead and tells the
// other peers its target list in a network event [u8 0, u8 n, n x u32 network
// id]; the copies on the other peers replay those events.
class KyShieldBatteryComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "shieldbattery";
    static constexpr float kSearchInterval = 0.375f;
    // The most targets one event carries.
    static constexpr uint32_t kMaxEventTargets = 63;
    // The most events a remote copy replays in one tick.
    static constexpr uint32_t kMaxEventsPerTick = 8;

    explicit KyShieldBatteryComponent(int32_t priority = 0) : KyComponentBase(priority) {}
    ~KyShieldBatteryComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    // "maxtargets", "maxrange", "shieldrefresh", "shieldgraphic", "arc".
    bool ReadXml(const tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    // One tick of the deciding peer.
    void UpdateAuthority(float dt);
    // One tick of a remote copy: replays the recorded events.
    void ReplayEvents();
    // Of a tick's events (their frames, sorted, at most kMaxEventsPerTick),
    // how many to replay, and the last frame replayed after them: a full
    // window stops before its last frame so that no event is skipped.
    static uint32_t ReplayWindow(const uint32_t* frames, uint32_t count, uint32_t playback, uint32_t& nextFrame);
    // Reads one event; false (logged) for a payload that is cut, names more
    // than kMaxEventTargets targets or is not a target list.
    static bool ParseTargetEvent(const uint8_t* payload, uint32_t length, std::vector<int32_t>& networkIds);
    // Writes the event of a target list (at most kMaxEventTargets of them).
    static void WriteTargetEvent(const std::vector<int32_t>& networkIds, std::vector<uint8_t>& out);
    // Makes the list the target list, releasing and activating the differences.
    void ApplyTargetList(const std::vector<KyEntityHandle>& targets);

    const std::vector<KyEntityHandle>& GetTargets() const { return m_targets; }
    float GetSearchTimer() const { return m_searchTimer; }
    uint32_t GetLastReplayedFrame() const { return m_lastReplayedFrame; }
    void SetConfiguration(uint32_t maxTargets, float maxRange, float refresh)
    {
        m_maxTargets = maxTargets;
        m_maxRange = maxRange;
        m_shieldRefresh = refresh;
    }

private:
    void ReleaseAll();
    void ReportCount();
    void SendBlockMessages(bool active);
    Math::KyVector2 GetPoint() const;

    std::vector<KyEntityHandle> m_targets;
    int32_t m_targetCount = 0;
    uint32_t m_lastReplayedFrame = 0;
    float m_searchTimer = 0.0f;
    uint32_t m_maxTargets = 0;
    float m_maxRange = 0.0f;
    float m_shieldRefresh = 0.0f;
    KyStringFixed<64> m_shieldGraphic;
    KyShieldBatteryArcData m_arc;
    bool m_subscribed = false;
};

// A character that batteries can shield ("shieldbatterytarget"): answers
// searches, gains the deflect chance, shows the shield clip and draws the arc
// back to its battery.
class KyShieldBatteryTargetComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "shieldbatterytarget";
    static constexpr float kDeflectChance = 768.0f;

    explicit KyShieldBatteryTargetComponent(int32_t priority = 0);
    ~KyShieldBatteryTargetComponent() override;

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    // "graphiczoffset", "graphicyoffset".
    bool ReadXml(const tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    KY_HANDLED_MESSAGES_DECLARATION
    void RemoveEntity() override;
    void PostInitialize() override;

    const KyEntityHandle& GetBattery() const { return m_battery; }
    float GetRefreshTimer() const { return m_refreshTimer; }

private:
    int32_t Accept(const KyShieldBatteryMessage::tActivateData& data);
    void Release(bool tellBattery);
    bool CanBeFound() const;
    Math::KyVector2 GetPoint() const;

    KyEntityHandle m_battery;
    KyMovieClipHandle m_shieldClip;
    std::unique_ptr<KyShieldBatteryArc> m_arc;
    int32_t m_arcZShift = 1;
    int32_t m_graphicZOffset = 1;
    float m_graphicYOffset = 0.0f;
    float m_refreshTimer = 0.0f;
    bool m_subscribed = false;
};
