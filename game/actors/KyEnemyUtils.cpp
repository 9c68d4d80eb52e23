/*
 * Puts a question to another entity in one message and reads the answer from that same message.
 */
#include "game/actors/KyEnemyUtils.h"

#include "engine/core/KyHash.h"
#include "engine/entity/messages/KyMessageSendUtils.h"

namespace KyEnemyUtils
{
bool RequestShootTarget(const KyEntityHandle& asker, const KyEntityHandle& asked, Math::KyVector2& point)
{
    KyEntityMgr* manager = KyMessageSendUtils::ManagerForSlot(asked);
    if (manager == nullptr)
        return false;
    KyEntityMessage message(KyHash::Compute("EnemyRequestShootTarget"));
    // The argument starts as a vector because it is read back as one after the send; a handler
    // answers by overwriting it.
    message.SetArgument(Math::KyVector2(0.0f, 0.0f));
    KyMessageSendUtils::MarkOwn(message, asker, asked);
    if (!KyMessageSendUtils::IsHandled(manager->SendMsg(asked, message)))
        return false;
    point = message.GetArgument<Math::KyVector2>();
    return true;
}
}  // namespace KyEnemyUtils
