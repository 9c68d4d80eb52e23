#pragma once

// "GetBonusFortPosition": where to search from and which way, and the answer.
struct KyFortPositionInData
{
    float x = 0.0f;
    float y = 0.0f;
    bool right = false;
};
struct KyFortPositionOutData
{
    float x = 0.0f;
    float y = 0.0f;
};
