#pragma once

#include <cstdint>

#include "engine/core/KyRandomRange.h"
#include "engine/core/KyVector2.h"
#include "game/actors/robots/KyFlyBotStateMachineComponent.h"

// The key bot's body ("keybotstatemachine"): a flying bot with the fly bot's
// flight, ride, flip, death, bomb and frozen states, without the Megabot
// circling, and with a ricochet stun: a hit or a deflected shot knocks it
// away at a speed that grows with the damage, and while stunned it bounces
// off walls, the ground and the camera's edges. Every unpaused post-tick it
// asks the push walls ("QueryPushWalls") how far they reach into its box,
// and its flight keeps out of them.
class KyKeyBotStateMachineComponent : public KyFlyBotStateMachineComponent
{
public:
    static constexpr const char* kTypeName = "keybotstatemachine";
    // Half the side of the box the push walls are asked about.
    static constexpr float kPushBoxHalf = 1.5f;

    class StateRicochetStunned;

    // Which camera edges bounce a ricochet ("ricochetscreenedges").
    struct ScreenEdges
    {
        bool top = true;
        bool bottom = true;
        bool left = false;
        bool right = false;
    };

    KyKeyBotStateMachineComponent();
    ~KyKeyBotStateMachineComponent() override;

    KY_COMPONENT_TYPE_DECLARATIONS
    void CopySettings(const KyKeyBotStateMachineComponent& from);

    bool ReadXml(const tinyxml2::XMLElement* element) override;
    int32_t HandleMessage(KyEntityMessage& message) override;
    KY_HANDLED_MESSAGES_DECLARATION
    void PostInitialize() override;

    // The knock speed of a ricochet for the damage: the base with no damage,
    // base + spread at "maxdamageforricochetmaxspeed" or more (always with a
    // limit of 0 or less).
    static float RicochetSpeed(const KyRandomRange& speed, float maxDamage, float amount);
    // How far walls reach into the box around x (the box the walls narrowed
    // from x -/+ 1.5): the left and the right push, 0 when a side is clear.
    static void PushFromBox(float x, float boxLeft, float boxRight, float& left, float& right);

    // A stun starts (queued) unless the bot is dead or blowing up: false then.
    bool RequestRicochetStun(const Math::KyVector2& direction, float amount);
    bool IsRicochetStunned() const;
    // The knock becomes the velocity; with replicate on the authority peer
    // the AI sends the bounce to the other peers.
    void RequestBounce(const Math::KyVector2& velocity, bool replicate);
    // Asks the push walls about the box around the bot.
    void QueryPushWalls();

    float GetRicochetTime() const { return m_ricochetTime; }
    const KyRandomRange& GetRicochetSpeed() const { return m_ricochetSpeed; }
    float GetMaxDamageForRicochetMaxSpeed() const { return m_maxDamageForRicochet; }
    const ScreenEdges& GetScreenEdges() const { return m_screenEdges; }

protected:
    void BuildStates() override;

private:
    float m_ricochetTime = 0.0f;
    KyRandomRange m_ricochetSpeed{5.0f, 0.0f};
    ScreenEdges m_screenEdges;
    float m_maxDamageForRicochet = 0.0f;
};
