#pragma once

// "Collision.SetCharMotionTurbineMove": a decaying push along a direction
// that the collision component's character motion carries out (turbines send
// it to their targets, and it reaches copies on other machines as the same
// record).
struct tCharMotionTurbineMove
{
    tCharMotionTurbineMove(float dx, float dy, float strength_, float decay_, float scale_)
        : directionX(dx), directionY(dy), strength(strength_), decay(decay_), scale(scale_)
    {
    }
    float directionX;
    float directionY;
    float strength;
    float decay;  // per second
    float scale;
};
