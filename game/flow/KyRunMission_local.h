#pragma once

// The heavy headers the run-mission state and its sub-states work with,
// gathered here so that they keep few direct includers.
#include <cstddef>
#include <cstdint>

#include "engine/entity/KyStateStack.h"
#include "game/components/KyGameLayerHold.h"
// The replication manager through its private header, which already reads it.
#include "game/online/KyGameSessionReplicationManager_local.h"
#include "game/online/KyGameSessionMessageDispatcher.h"
#include "game/profile/KyGameUserProfileUtils.h"

class KyMenuManager;

// Takes the menus of the front end and of the screens between levels down
// on the way into a level, so that the players' input reaches their
// characters.
void ClearLevelSetupMenus(KyMenuManager* menus);

// One session message and the handler it goes to.
struct KySessionHandlerEntry
{
    uint8_t type;
    KyGameSessionMessageDispatcher::Function function;
};

// Adds (on) or removes every handler of the list for the object.
template <size_t N>
void SubscribeSessionHandlers(KyGameSessionMessageDispatcher& dispatcher, void* object,
                              const KySessionHandlerEntry (&handlers)[N], bool on)
{
    for (const KySessionHandlerEntry& handler : handlers)
    {
        if (on)
            dispatcher.AddHandler(handler.type, object, handler.function);
        else
            dispatcher.RemoveHandler(handler.type, object, handler.function);
    }
}
