#pragma once

// What the mothership hands each tractor beam it spawns: the length and
// strength of the beam's white (targeting), yellow (pull-up) and red (lock)
// phases. The messages that carry them ("UpdateWhiteBeamInitData",
// "UpdateYellowBeamInitData", "UpdateRedBeamInitData") point to these
// records; the red one's target percentage travels as the second value.
struct WhiteBeamData
{
    float targetingTime = 1.0f;
};

struct YellowBeamData
{
    float pullUpTime = 1.0f;
    float pullAmount = 1.0f;
    float maxDistToEnd = 0.0f;
};

struct RedBeamData
{
    float lockTime = 1.0f;
    float maxSpeed = 1.0f;
};
