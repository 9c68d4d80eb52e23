#pragma once

#include <cstdint>

#include "engine/entity/KyComponentBase.h"

// The drone ("droneai"): a flying thing that the collecting objectives hand
// out. It floats on a figure of eight around a point above the ground where
// it was made, swinging up and down by "pathsize" and sideways by 0.375 of
// it at twice the rate; it neither attacks nor reacts. Every peer flies the
// same path: the centre and the start angle travel in its creation data, and
// the angle follows the level's play time. The objectives point their
// compass at the path's centre.
class KyDroneAiComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "droneai";
    // The most the body moves in one tick.
    static constexpr float kMaxStep = 0.3125f;

    KyDroneAiComponent();
    ~KyDroneAiComponent() override;

    KY_COMPONENT_TYPE_DECLARATIONS

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    void Tick(float dt) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    void PostInitialize() override;
    bool HasCreationData() const override { return true; }
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override;
    bool FromSnapshot(KyInputStream& stream) override;

    // The point on the path at angle a around the centre.
    static void PathPoint(float centreX, float centreY, float size, float angle, float& x, float& y);
    // The path's centre: above the ground g (or the drone's own y without
    // ground) by the height; the draws come from the game's generator.
    void SetUpPath(float x, float y, float ground);

    float GetPathSpeed() const { return m_pathSpeed; }
    float GetPathSize() const { return m_pathSize; }
    float GetMinHeight() const { return m_minHeight; }
    float GetMaxHeight() const { return m_maxHeight; }
    float GetCentreX() const { return m_centreX; }
    float GetCentreY() const { return m_centreY; }
    float GetPhase() const { return m_phase; }
    // The velocity of the latest tick.
    float GetLastVelocityX() const { return m_lastVelocityX; }
    float GetLastVelocityY() const { return m_lastVelocityY; }

private:
    float m_pathSpeed = 1.5f;
    float m_pathSize = 2.0f;
    float m_minHeight = 4.0f;
    float m_maxHeight = 6.0f;
    float m_centreX = 0.0f;
    float m_centreY = 0.0f;
    float m_phase = 0.0f;
    float m_lastVelocityX = 0.0f;
    float m_lastVelocityY = 0.0f;
};

// The drone's body ("dronestatemachine"): two states, a spawn state that
// hands over at once to the fly state, and the answer that a drone never
// stands still ("QueryStationary").
class KyDroneStateMachineComponent : public KyComponentBase
{
public:
    static constexpr const char* kTypeName = "dronestatemachine";

    class StateBase;
    class StateSpawn;
    class StateFly;

    KyDroneStateMachineComponent();
    ~KyDroneStateMachineComponent() override;

    KY_COMPONENT_TYPE_DECLARATIONS

    int32_t HandleMessage(KyEntityMessage& message) override;
    KY_HANDLED_MESSAGES_DECLARATION
    void PostInitialize() override;
    bool ToSnapshot(KyOutputStream& stream, int32_t mode) override;

    const char* GetTopStateName() const;

private:
    class States;
    States* m_states = nullptr;
};
