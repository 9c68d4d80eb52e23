#pragma once

// The character's post-physics visuals: private to the state machine's sources.

#include <cstdint>
#include <vector>

#include "engine/core/KyStringFixed.h"
#include "engine/core/KyVector2.h"
#include "engine/render/KyColorTransform.h"
#include "engine/resource/KyMovieClipHandle.h"
#include "game/actors/KyCharacterComponent.h"
#include "game/actors/KyCharacterStateMachineComponent.h"

class KyParticleEffect;

struct KyCharacterStateMachineComponent::Visuals
{
    // Made and deleted with each character.
    KY_RECYCLED_BLOCKS(Visuals, 256)

    // A particle effect spawned on the owner's emitter, with the pool use it
    // was spawned in (the effect object is reused once that use ends).
    struct HeldEffect
    {
        KyParticleEffect* effect = nullptr;
        uint32_t generation = 0;
    };
    // Smoke trail ("ParticleAddTrail"): removed when its time runs out.
    HeldEffect smokeTrail;
    float smokeTrailTime = 0.0f;
    // Dig trail, kept while the dig trail is wanted.
    HeldEffect digTrail;
    KyStringFixed<64> digTrailName;
    // The off-screen trail of a player pushed out of view.
    HeldEffect offScreenTrail;
    // Backpack trail and slow.
    KyStringFixed<64> backpackTrailName;
    HeldEffect backpackTrail;
    bool backpackTrailWanted = false;
    float backpackSlow = 0.0f;
    // Extraction tint: the amount moves toward the target (up at once, down at 1/s).
    float extractTint = 0.0f;
    float extractTintTarget = 0.0f;
    KyColorTransform extractTransform;
    bool extractTransformApplied = false;
    int32_t beamParticleAction = 0;  // 0 none, 1 create, 2 remove
    KyParticleEffect* beamEffect = nullptr;
    // A depth change queued for the next post-physics update.
    bool depthPending = false;
    int32_t depth = 0;
    // Glow and off-screen arrow.
    KyMovieClipHandle glowClip;
    bool glowHidden = false;
    bool glowIgnoresZoom = false;
    float glowColour[4] = {255.0f, 255.0f, 255.0f, 255.0f};  // multipliers x 255
    float offScreenTimer = 0.0f;
    bool arrow = false;
    // Backpack.
    KyStringFixed<64> backpackName;
    KyStringFixed<64> meterClipName;
    float meterPercent = 0.0f;
    float meterTimer = 0.0f;
    uint16_t meterFrame = 0;
    uint16_t damageFrame = 1;
    uint16_t intelFrame = 0;
    // Custom foley: an effect dropped each time the character has travelled
    // its next distance on the ground (a relic ability's ground effects).
    struct Foley
    {
        KyStringFixed<64> effect;
        float minimum = 0.0f;
        float spread = 0.0f;
        float next = 0.0f;
        Math::KyVector2 last;
    };
    std::vector<Foley> foley;
};

// The pure steps of the visuals, shared with the tests.
namespace KyCharacterVisuals
{
// One post-physics step of the graphic's tilt (radians): kept at 3/8 per step
// while at least 2 degrees, then 0.
float StepTilt(float tilt);
// The frame a meter of `frames` frames shows at `percent` (1-based, truncated).
uint16_t MeterTargetFrame(uint16_t frames, float percent);
// Advances the counted meter frame toward the target at 30 frames a second;
// returns the frame to show and whether the count moved.
uint16_t StepMeter(uint16_t target, uint16_t& counted, float& timer, float dt, bool& moved);
// The identity transform moved toward the extraction tint by the amount.
KyColorTransform ExtractionTransform(float amount);
// The distance to the next foley effect: the minimum plus the spread times a
// draw of the game's generator (no draw without a spread).
float DrawFoleyDistance(float minimum, float spread);
// The held effect is still in the use it was spawned in.
bool IsCurrent(const KyCharacterStateMachineComponent::Visuals::HeldEffect& held);
}  // namespace KyCharacterVisuals
