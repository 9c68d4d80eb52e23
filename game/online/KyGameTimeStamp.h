#pragma once

#include <cstdint>

// A moment of the game: the game manager's 64-bit stamp and the seconds its
// clock shows. Ordered by the stamp, equal stamps by the seconds.
struct KyGameTimeStamp
{
    uint64_t stamp = 0;
    float seconds = 0.0f;
};

// Where the time stamps come from: the game manager's stamp and clock. The
// game manager does not keep them yet; its owner installs a provider, tests a
// fake. Without one every stamp is zero.
class KyGameTimeSource
{
public:
    virtual ~KyGameTimeSource() = default;
    virtual uint64_t GetStampValue() const = 0;
    virtual float GetSecondsElapsed() const = 0;
};

// Save timing of the profile monitor. Game thread only.
namespace KyGameUserProfileUtils
{
void SetTimeSource(const KyGameTimeSource* source);
// The stamp and seconds now; all zero without a time source.
void MakeTimeStamp(KyGameTimeStamp& out);
// Whether a is later than b: by the stamps compared unsigned, equal stamps by
// the seconds; equal seconds make neither later.
bool IsLaterTimeStamp(const KyGameTimeStamp& a, const KyGameTimeStamp& b);
}  // namespace KyGameUserProfileUtils
