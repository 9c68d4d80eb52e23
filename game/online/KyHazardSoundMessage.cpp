/*
 * Asks the subscribers to start or stop a shared hazard sound and returns the play handle they
 * fill in during the send.
 */
#include "game/online/KyHazardSoundMessage.h"

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntityMgr.h"

namespace
{
constexpr uint32_t kMsgTriggerGlobalSound = KyHash::Compute("Hazard.TriggerGlobalSound");
}

namespace KyHazardMessage
{
KySoundPlayHandle TriggerGlobalSound(const char* soundName, bool start)
{
    KySoundPlayHandle handle;
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (soundName == nullptr || soundName[0] == '\0' || manager == nullptr)
        return handle;
    tGlobalHazardSoundInfo info;
    info.soundName = soundName;
    info.start = start;
    KyEntityMessage message(kMsgTriggerGlobalSound);
    message.SetArgument(static_cast<const tGlobalHazardSoundInfo*>(&info));
    // Subscribers write straight into the local handle; if none does, the default-constructed one
    // is returned.
    message.SetResult(&handle);
    manager->SendMsgToSubscribers(message);
    return handle;
}
}  // namespace KyHazardMessage
