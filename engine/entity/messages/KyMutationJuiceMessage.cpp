/*
 * Broadcasts questions and commands about juice to the subscribers. For the two queries the
 * argument points at a record of the asker's; subscribers reach it through the last two functions
 * while the send is running, and the asker can read it as soon as the send returns.
 */
#include "engine/entity/messages/KyMutationJuiceMessage.h"

#include "engine/core/KyHash.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/KyEntityMgr.h"

namespace
{
constexpr uint32_t kMsgQueryJuiceActive = KyHash::Compute("MutationJuice.QueryJuiceActive");
constexpr uint32_t kMsgQueryModifierSpawnPercent = KyHash::Compute("MutationJuice.QueryModifierSpawnPercent");
constexpr uint32_t kMsgRequestJuiceAnimActive = KyHash::Compute("MutationJuice.RequestJuiceAnimActive");
}  // namespace

namespace KyMutationJuiceMessage
{
bool QueryJuiceActive()
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr)
        return false;
    // Every active source adds one through CountJuiceActive: two answers give 2 and true, no
    // answer leaves 0 and false.
    int32_t count = 0;
    KyEntityMessage message(kMsgQueryJuiceActive);
    message.SetArgument(&count);
    manager->SendMsgToSubscribers(message);
    return count > 0;
}

void QueryModifierSpawnPercent(tModifySpawnPercent& counts)
{
    // The caller reads the record whether or not anybody answered.
    counts = tModifySpawnPercent();
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr)
        return;
    KyEntityMessage message(kMsgQueryModifierSpawnPercent);
    message.SetArgument(&counts);
    manager->SendMsgToSubscribers(message);
}

void RequestJuiceAnimActive(bool active)
{
    KyEntityMgr* manager = KyEntityMgr::PeekInstance();
    if (manager == nullptr)
        return;
    KyEntityMessage message(kMsgRequestJuiceAnimActive);
    // The flag travels by value, unlike the queries' pointers, since no answer is expected.
    message.SetArgument(active);
    manager->SendMsgToSubscribers(message);
}

void CountJuiceActive(KyEntityMessage& message)
{
    // A message without a counter is ignored; otherwise the asker's own integer goes up, not a
    // copy.
    if (int32_t* count = message.GetArgument<int32_t*>())
        ++*count;
}

tModifySpawnPercent* GetModifySpawnPercent(const KyEntityMessage& message)
{
    return message.GetArgument<tModifySpawnPercent*>();
}
}  // namespace KyMutationJuiceMessage
