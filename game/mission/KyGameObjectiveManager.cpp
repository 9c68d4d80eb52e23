/*
 * Answers each message with kMsgResultNotHandled and does not touch the message.
 */
#include "game/mission/KyGameObjectiveManager.h"

#include "engine/entity/KyEntityMessage.h"

int32_t KyGameObjectiveManager::HandleMessage(KyEntityMessage&)
{
    return kMsgResultNotHandled;
}
