#pragma once

#include <cstdint>

#include "engine/entity/KyComponentBase.h"

// The beam that brings players into a level ("insertbeam"): placed above the
// players' average position, it stays for its beam time, slides down to them
// over its retract time and then removes its entity.
class KyInsertBeamComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "insertbeam";
    // The beam's top above its origin when its graphic has no "top" child.
    static constexpr float kDefaultOffset = -59.5f;
    enum Phase : int32_t
    {
        kPhaseIdle = 0,
        kPhaseBeaming = 1,
        kPhaseRetracting = 2,
    };

    explicit KyInsertBeamComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    // Base fields, "entityz", "beamtime" and "retracttime".
    static KyComponentBase* Clone(const KyComponentBase* source);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    // Start, and the subscription to "PostTick".
    void PostInitialize() override;

    void Start();
    // The beam step of one tick.
    void Step(float dt);

    // The average position of the registered player entities, y at most the
    // level's lower limit; false without a player entity.
    static bool GetAveragePlayerPosition(float& x, float& y);
    // "TeleportCamera" (x, y + 2.5) and then "PlayerStartInsertBeamState" to
    // their subscribers; false, sending nothing, without a player entity.
    static bool StartPlayersInsertBeam();

    int32_t GetPhase() const { return m_phase; }
    float GetStartY() const { return m_startY; }
    float GetEndY() const { return m_endY; }
    void SetTimes(float beamTime, float retractTime)
    {
        m_beamTime = beamTime;
        m_retractTime = retractTime;
    }

private:
    int32_t m_phase = kPhaseIdle;
    float m_timer = 0.0f;
    float m_startY = 0.0f;
    float m_endY = 0.0f;
    int32_t m_entityDepth = 0;
    float m_beamTime = 0.0f;
    float m_retractTime = 0.0f;
};

// Flags its entity as a target of the running objective ("objectivetarget")
// until "ClearObjectiveTarget".
class KyObjectiveTargetComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "objectivetarget";
    explicit KyObjectiveTargetComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    int32_t HandleMessage(KyEntityMessage& message) override;
    void PostInitialize() override { m_target = true; }
    bool IsTarget() const { return m_target; }

private:
    bool m_target = true;
};

// A debugging hook ("debugactionlog") that listens to the level start and the
// debug-log switch; it has no visible behaviour.
class KyDebugActionLogComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "debugactionlog";
    explicit KyDebugActionLogComponent(int32_t priority = 0) : KyComponentBase(priority) {}

    static const KyTypeRecord* GetStaticType();
    const KyTypeRecord* GetType() const override;
    const char* GetTypeName() const override { return kTypeName; }
    static KyComponentBase* Create();
    static KyComponentBase* Clone(const KyComponentBase* source);

    int32_t HandleMessage(KyEntityMessage& message) override;
    void RemoveEntity() override;
    void PostInitialize() override;
};
