#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/core/KyVector2.h"

class KyEntityMessage;
class KyPlayerControlComponent;
namespace Math
{
class KyAABB;
}

// The launch pod of a player character, run by its player control component:
// for a few seconds the player steers an aim point over the visible level,
// then the pod travels there, lands, booms and heals. The same steps run the
// self-revive, put a player that fell out of the level back on the ground and
// report a character whose user has gone.
class KyPlayerLaunchPod
{
public:
    enum eMode : int32_t
    {
        kModeOff = 0,
        kModeAiming = 1,
        kModeTravelling = 2,
    };
    // The aim moves this many world units a second.
    static constexpr float kAimSpeed = 8.0f;
    // The aim stays this far inside the camera view.
    static constexpr float kViewInset = 0.375f;
    // A copy on another machine waits this much longer for its launch.
    static constexpr float kRemoteExtraAimTime = 2.0f;
    // A player this far below the level's lower limit is put back on the ground.
    static constexpr float kFallOutDistance = 5.0f;
    // Answered by the handlers when the message is not one of the pod's.
    static constexpr int32_t kNotMine = -1;

    int32_t HandleMessage(KyPlayerControlComponent& control, KyEntityMessage& message);

    // SetLaunchPodMode: 0 off, 1 start aiming, 2 launch. A launch from mode 0
    // booms at once, at the launch.
    void SetMode(KyPlayerControlComponent& control, int32_t mode);
    // A launch from off with the given travel time (the screen-edge relaunch).
    void Relaunch(KyPlayerControlComponent& control, float travelTime);

    // The post-tick steps, in the order the control component runs them.
    void Step(KyPlayerControlComponent& control, float dt);
    void AimStep(KyPlayerControlComponent& control, float dt);
    void MoveAim(KyPlayerControlComponent& control, const Math::KyVector2& delta);
    void ReviveStep(KyPlayerControlComponent& control);
    void FallOutCheck(KyPlayerControlComponent& control);
    void OrphanCheck(KyPlayerControlComponent& control);

    int32_t GetMode() const { return m_mode.load(); }
    float GetTimer() const { return m_timer; }
    const Math::KyVector2& GetAim() const { return m_aim; }
    bool GetHealOnLanding() const { return m_healOnLanding; }
    void SetHealOnLanding(bool heal) { m_healOnLanding = heal; }
    bool IsSelfReviveRequested() const { return m_selfReviveRequested; }
    // The aim another machine reported for this character (network event kind 0).
    void SetRemoteAim(const Math::KyVector2& aim);
    // The aim event: kind byte 0, then x and y as 32-bit floats.
    static constexpr uint8_t kAimEventKind = 0;
    static constexpr size_t kAimEventSize = 9;
    // On a copy controlled elsewhere: the aim events received up to the playback frame.
    void ReplayAimEvents(KyPlayerControlComponent& control);
    // Set by a pickup of a heart while dead: the next revive needs no heart item.
    bool m_revivePending = false;

    // The camera view narrowed by the inset and the push walls; false without a camera.
    static bool GetAllowedArea(Math::KyAABB& area, float inset);

private:
    void Boom(KyPlayerControlComponent& control);
    void Land(KyPlayerControlComponent& control);
    void Cancel(KyPlayerControlComponent& control);
    bool ConsumeHeart(KyPlayerControlComponent& control);
    void SendAim(KyPlayerControlComponent& control) const;
    static void ApplyAimEvent(void* context, const uint8_t* data, size_t size);

    std::atomic<int32_t> m_mode{kModeOff};
    float m_timer = 0.0f;
    Math::KyVector2 m_aim;
    Math::KyVector2 m_remoteAim;
    bool m_aimReceived = false;
    uint32_t m_lastAimEventFrame = 0;
    bool m_healOnLanding = true;
    bool m_selfReviveRequested = false;
};

// Keeps a player inside the shared view: pushes the character back from the
// camera's edges and from push walls, drops it through the floor when it
// stays above the view and brings it back by an instant launch pod when it
// stays out of view.
class KyPlayerScreenEdge
{
public:
    // Units below the widened bottom that a player may sink before it is pushed.
    static constexpr float kBottomSlack = 3.0f;
    // Ground this far below a player above the view is worth a teleport.
    static constexpr float kDropThroughGap = 2.0f;

    struct tLimits
    {
        float horizontalBuffer = 0.0f;
        float topBuffer = 4.5f;
        float bottomBuffer = 1.0f;
        float respawnTime = 6.0f;
        float dropDownTime = 1.0f;
    };

    // The screen-edge step of the post tick.
    void Step(KyPlayerControlComponent& control, KyPlayerLaunchPod& pod, float dt);
    // The push-wall step of a copy whose user plays on another machine.
    void RemoteStep(KyPlayerControlComponent& control, float dt);

    tLimits m_limits;
    float m_offScreenTime = 0.0f;
};
