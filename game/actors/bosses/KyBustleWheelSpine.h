#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/KyVector2.h"

// The chain of segments that the Bustletron's wheel stacks up (bottom first),
// solved each update by cyclic coordinate descent toward a target that sways
// sideways with the wheel's changes of speed, hits and lean, each joint kept
// within its limits about its rest angle. A flip mirrors the chain and blends
// its joint angles back over the flip time. Angles are in degrees; the root
// stays at the origin of the chain's own frame. Plain data, no engine state.
class KyBustleWheelSpine
{
public:
    struct Segment
    {
        Math::KyVector2 position;
        Math::KyVector2 previous;
        float angle = 0.0f;
        float length = 0.0f;
        float restAngle = 0.0f;
        Math::KyVector2 offset;
        float jointAngle = 0.0f;
        float minLimit = 0.0f;
        float maxLimit = 0.0f;
        float dampening = 0.0f;
    };
    // Where a segment's clip goes: its base in the chain's frame and its rotation.
    struct Placement
    {
        float x = 0.0f;
        float y = 0.0f;
        float rotation = 0.0f;
    };

    static constexpr float kDefaultEndFactor = 0.75f;
    static constexpr float kDefaultFlipRate = 4.0f;
    static constexpr float kImpulseDecayRate = 8.0f;
    static constexpr float kRelaxRate = 2.0f;

    explicit KyBustleWheelSpine(uint32_t iterations = 16, size_t reservedSegments = 16);

    void AddSegment(const Math::KyVector2& offset, float jointAngle, float minLimit, float maxLimit, float dampening);
    void PopSegment();
    // Drops every segment; impulse and lateral offset 0.
    void Clear();
    // The sideways impulse, smoothed: a quarter of the new value.
    void AddImpulse(float value);
    void SetLean(float value) { m_pendingLean = value; }
    void SetCompression(float factor) { m_compression = factor; }
    void SetEndFactor(float factor) { m_endFactor = factor; }
    // The flip's blend time; a time of 0 or less is a quarter of a second.
    void SetFlipInterpTime(float seconds);
    void Flip();
    void UpdateFlip(float dt);
    void Update(float dt);
    // One descent pass from the top segment down toward the target, then the
    // positions rebuilt from the bottom.
    void SolvePass(const Math::KyVector2& target);
    // n + 1 entries for n segments (one at the origin without any): each
    // segment's base and rotation, the last the top of the stack.
    void GetPlacements(std::vector<Placement>& out) const;

    size_t GetSegmentCount() const { return m_segments.size(); }
    const std::vector<Segment>& GetSegments() const { return m_segments; }
    const Math::KyVector2& GetRoot() const { return m_root; }
    float GetLateralOffset() const { return m_lateralOffset; }
    float GetImpulse() const { return m_impulse; }
    float GetFlipProgress() const { return m_flipProgress; }
    float GetFlipRate() const { return m_flipRate; }
    float GetEndFactor() const { return m_endFactor; }

private:
    // The joint angle as a flip in progress bends it.
    float EffectiveJoint(const Segment& segment) const;

    std::vector<Segment> m_segments;
    Math::KyVector2 m_root;
    uint32_t m_iterations = 16;
    float m_impulse = 0.0f;
    float m_pendingLean = 0.0f;
    float m_compression = 0.0f;
    float m_lateralOffset = 0.0f;
    float m_endFactor = kDefaultEndFactor;
    float m_flipProgress = 0.0f;
    float m_flipRate = kDefaultFlipRate;
};
