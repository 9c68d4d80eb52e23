// The host's exit timer message (123) as any machine may send it: the reader
// refuses it or gives a kind of 0 or 1 and a time from 0 to the longest
// countdown the host runs.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/flow/KyLevelSetupSessionMonitor.h"
#include "game/online/KyGameSessionMessageDefs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < KyGameSessionMessageDefs::kHeaderSize)
        return 0;
    // The dispatcher hands on a message whose header holds the size that
    // arrived; the type is the fuzzer's.
    std::vector<uint8_t> message(data, data + size);
    KyGameSessionMessageDefs::WriteHeader(message.data(), KyGameSessionMessageDefs::ReadType(data), uint32_t(size));
    KyLevelSetupMessages::ExitTimer timer;
    if (!KyLevelSetupMessages::ReadExitTimer(message.data(), timer))
        return 0;
    if (timer.kind > 1 || !(timer.timeLeft >= 0.0f && timer.timeLeft <= KyLevelSetupMessages::kMaxExitTimerSeconds))
        std::abort();
    return 0;
}
