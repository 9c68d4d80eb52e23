/*
 * Fills time stamps from one shared time source and compares them; the source is borrowed and not
 * deleted here, so it must outlive its use or be replaced with null.
 */
#include "game/online/KyGameTimeStamp.h"

namespace
{
const KyGameTimeSource* s_timeSource = nullptr;
}

namespace KyGameUserProfileUtils
{
void SetTimeSource(const KyGameTimeSource* source) { s_timeSource = source; }

void MakeTimeStamp(KyGameTimeStamp& out)
{
    out = KyGameTimeStamp();
    if (s_timeSource == nullptr)
        return;
    out.stamp = s_timeSource->GetStampValue();
    out.seconds = s_timeSource->GetSecondsElapsed();
}

bool IsLaterTimeStamp(const KyGameTimeStamp& a, const KyGameTimeStamp& b)
{
    if (a.stamp != b.stamp)
        return a.stamp > b.stamp;
    return a.seconds > b.seconds;
}
}  // namespace KyGameUserProfileUtils
