#pragma once

#include <cstdint>
#include <vector>

#include "app/KyScriptedFighter.h"

// What a person at the screen cannot do, laid over the fight's player in a
// fight played "as person": he acts only on what is drawn inside the camera's
// view, a thing that comes into sight is acted on no sooner than a reaction
// time after it appeared, he judges where a thing stands with an error of up
// to kAimErrorDegrees (drawn from his own generator, so a run repeats), and
// his fingers change at most kChangesPerSecond buttons a second (a press and
// a release are a change each).
//
// Everything counts in the game's fixed ticks (60 a second): Notice and Limit
// are called once a tick, Notice first.
class KyPersonLimits
{
public:
    static constexpr uint32_t kTicksPerSecond = 60;
    // 250 ms.
    static constexpr uint32_t kReactionTicks = 15;
    static constexpr float kAimErrorDegrees = 10.0f;
    static constexpr uint32_t kChangesPerSecond = 6;
    // Ticks a misjudged place keeps its error before the eye looks again.
    static constexpr uint32_t kAimHoldTicks = 30;

    // The camera's view in world units (y down: top < bottom).
    struct Box
    {
        float left = 0.0f;
        float top = 0.0f;
        float right = 0.0f;
        float bottom = 0.0f;
        bool Holds(const KyScriptedFighter::Point& p) const
        {
            return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
        }
    };

    // Takes out of the view whatever lies outside the box: enemies, shots,
    // pickups, the objective's things, and the post and beam when they are
    // not in it. The player's own character is kept: he is what the camera
    // follows.
    static void KeepInView(const Box& box, KyScriptedFighter::View& view);

    void Reset(uint32_t seed);

    // What the person acts on this tick out of what is in sight: each thing
    // (by its id) once it has been in sight for kReactionTicks ticks running,
    // with the error of his judgement of where it stands (enemies, props and
    // the squad, turned round the player by up to kAimErrorDegrees). A thing
    // out of sight for a tick is forgotten.
    void Notice(const KyScriptedFighter::View& seen, KyScriptedFighter::View& acted);

    // The inputs held after this tick: `wanted` as far as the changes of
    // the last second allow, the most urgent first (roll, jump, direction,
    // trigger, up, grenade); a change it cannot make yet is left as `held`.
    uint32_t Limit(uint32_t wanted, uint32_t held);

    // Turns `at` round `from` by `degrees`.
    static KyScriptedFighter::Point Turned(const KyScriptedFighter::Point& from, const KyScriptedFighter::Point& at,
                                           float degrees);
    // The error of the judgement of the thing `id` now, in degrees.
    float AimError(uint32_t id);

    uint32_t GetTick() const { return m_tick; }

private:
    struct Seen
    {
        uint32_t key = 0;
        uint32_t since = 0;   // the tick it came into sight
        uint32_t seenAt = 0;  // the last tick it was in sight
        float error = 0.0f;
        uint32_t errorAt = 0;
        bool judged = false;
    };
    // True once the thing of the key has been in sight long enough; marks it
    // seen this tick.
    bool Noticed(uint32_t key);
    Seen* Find(uint32_t key);
    uint32_t Draw();

    uint32_t m_tick = 0;
    uint32_t m_state = 1;
    // Where the player stood as this tick's things were judged.
    KyScriptedFighter::Point m_judgedFrom;
    std::vector<Seen> m_seen;
    // The ticks of the button changes made in the last second, oldest first.
    std::vector<uint32_t> m_changes;
};
