#pragma once

#include <atomic>
#include <cstdint>

#include "engine/entity/KyComponentBase.h"

// Turns an agent's head toward the first player character ("gaze"): a frame of
// the nested head clip chosen from the vertical angle to the player, and fixed
// frames while an alien rides the agent.
class KyGazeComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "gaze";
    enum FaceState : int32_t
    {
        kFaceLooking = 0,
        kFaceRidden = 1,
    };
    static constexpr uint32_t kFrameBehind = 10;

    explicit KyGazeComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    // "numframes", "minangle" and "maxangle" are required.
    bool ReadXml(const tinyxml2::XMLElement* element) override;
    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;

    // The look frame of an angle in degrees (1 at the maximum angle).
    uint32_t FrameOfAngle(float degrees) const;
    uint32_t GetHeadFrame() const { return m_headFrame; }
    int32_t GetFaceState() const { return m_faceState; }

private:
    uint32_t m_headFrame = 1;
    float m_minAngle = -20.0f;
    float m_maxAngle = 20.0f;
    uint32_t m_frameCount = 5;
    int32_t m_faceState = kFaceLooking;
    float m_rideTimer = 0.0f;
    int32_t m_lockCount = 0;
};

// Triggers a loot drop event each time a player's damage takes the entity's
// health below the next step of a percentage ("healthdamagedropevent").
class KyHealthDamageDropEventComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "healthdamagedropevent";
    explicit KyHealthDamageDropEventComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;

    int32_t GetEvent() const { return m_event; }

private:
    float m_percent = 0.0f;
    int32_t m_event = -1;
    bool m_enabled = true;
};

// Triggers a loot drop event once, when the entity dies ("healthdeathdropevent").
class KyHealthDeathDropEventComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "healthdeathdropevent";
    explicit KyHealthDeathDropEventComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;

    int32_t GetEvent() const { return m_event; }

private:
    int32_t m_event = -1;
};

// Kills its entity once when the level tells all enemies to die
// ("healthkillmsgreceiver"); the snapshot carries that death.
class KyHealthKillMessageReceiverComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "healthkillmsgreceiver";
    explicit KyHealthKillMessageReceiverComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override;
    bool FromSnapshot(KyInputStream& stream) override;

    bool IsArmed() const { return m_armed.load(); }

private:
    void Kill();

    std::atomic<bool> m_armed{true};
};
