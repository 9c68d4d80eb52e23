// The flow trace: top-state watchers on the game's stacks and the menu layers.
#include "game/flow/KyFlowTrace.h"

#include <string>

#include "engine/core/KyLog.h"
#include "engine/entity/KyStateStack.h"
#include "engine/ui/KyMenuManager.h"

namespace
{
// The last names live at file scope, so their addresses can be given to the stacks as watcher data
// and stay valid for the whole run.
std::string g_lastState;
std::string g_lastSubState;
std::string g_lastMenu;

// Serves both state stacks; the pointer given at registration says which stored name to compare
// and update. Names arriving as A, A, B, A are logged as A, B, A.
void OnState(void* last, const char* name)
{
    auto* kept = static_cast<std::string*>(last);
    if (name == nullptr || *kept == name)
        return;
    *kept = name;
    KyLog(kLogStatus, g_logChannelDefault, "KyFlowTrace", "state: %s", name);
}

// Ignores its data pointer, since the menu layers share one stored name. The same menu name
// reported by two layers in a row is therefore logged once.
void OnMenu(void*, const char* name)
{
    if (name == nullptr || g_lastMenu == name)
        return;
    g_lastMenu = name;
    KyLog(kLogStatus, g_logChannelDefault, "KyFlowTrace", "menu: %s", name);
}
}  // namespace

void KyFlowTrace::WatchGameStates(KyStateStack* states)
{
    // The stack gets the address of this trace's own string, which keeps the game states apart
    // from the sub-states although both use OnState.
    if (states != nullptr)
        states->SetTopWatcher(&OnState, &g_lastState);
}

void KyFlowTrace::WatchSubStates(KyStateStack* subStates)
{
    if (subStates != nullptr)
        subStates->SetTopWatcher(&OnState, &g_lastSubState);
}

void KyFlowTrace::WatchMenuLayers(KyMenuManager* menus)
{
    if (menus == nullptr)
        return;
    // A layer without a stack is passed over, and the others are still watched.
    for (int32_t layer = 0; layer < KyMenuManager::kLayerCount; ++layer)
        if (KyStateStack* stack = menus->GetLayer(layer))
            stack->SetTopWatcher(&OnMenu, nullptr);
}

// Removes the callback only. The stored names stay readable until Reset clears them.
void KyFlowTrace::Unwatch(KyStateStack* stack)
{
    if (stack != nullptr)
        stack->SetTopWatcher(nullptr, nullptr);
}

// The returned pointer belongs to the stored string, so it must be copied if it has to survive the
// next state change or a Reset. The same goes for the two getters below.
const char* KyFlowTrace::GetLastState() { return g_lastState.c_str(); }
const char* KyFlowTrace::GetLastSubState() { return g_lastSubState.c_str(); }
const char* KyFlowTrace::GetLastMenu() { return g_lastMenu.c_str(); }

// Forgets the names but leaves the watchers in place. The next name reported is then logged even
// if it equals the last one before the reset.
void KyFlowTrace::Reset()
{
    g_lastState.clear();
    g_lastSubState.clear();
    g_lastMenu.clear();
}
