#pragma once

class KyEntityMessage;
namespace Math
{
class KyVector2;
}

// What the actors hand on to the objectives above them. The objectives set
// each handler when their first object is made (the handler finds the
// game's current one itself); until then nothing is handed on, as there is
// nothing to hand it to. Game thread only.
namespace KyObjectiveHooks
{
// A hit that changed a living victim's health, after the victim had it: the
// game's objective manager hears of it.
using HitHandler = void (*)(KyEntityMessage& message);
// Moves a point near the current extraction zone to that distance from the
// zone's centre, on its own side; leaves other points alone.
using ZonePusher = void (*)(Math::KyVector2& point, float distance);

inline HitHandler g_hitHandler = nullptr;
inline ZonePusher g_zonePusher = nullptr;
}  // namespace KyObjectiveHooks
