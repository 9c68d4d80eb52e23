#pragma once

#include <vector>

#include "engine/core/KySmartPointer.h"
#include "engine/core/KyStringFixed.h"

class KyAction;
class KyDisplayNodeObject;

// The named actions of one menu item and the one that runs now. Actions are
// built once, registered under names such as "fadein" or "exitmenu", and
// started by name on a node later; the item's per-frame update ticks the
// running one until it is done. The manager holds a reference on every
// registered action. Game thread only.
class KyActionsManager
{
public:
    KyActionsManager();
    ~KyActionsManager();
    KyActionsManager(const KyActionsManager&) = delete;
    KyActionsManager& operator=(const KyActionsManager&) = delete;

    // False (with an error; the caller keeps the action) when the name is taken.
    bool RegisterAction(const char* name, KyAction* action);
    KyAction* FindAction(const char* name) const;
    // Starts the named action on the node and makes it the running one; false
    // (and nothing running) when no action has that name.
    bool PlayAction(const char* name, KyDisplayNodeObject* target);
    // True when nothing runs.
    bool IsRunningActionDone() const;
    void ClearRunningAction() { m_running = nullptr; }
    KyAction* GetRunningAction() const { return m_running; }

    // Ticks the running action; once it is done it stops being the running
    // one and stays registered for the next start.
    void Tick(float dt);

private:
    // An item holds a handful of actions: a list searched by name does.
    struct Entry
    {
        KyStringFixed<64> name;
        KySmartPointer<KyAction> action;
    };
    // The entry registered under the name (names compare as stored, cut to 63 characters).
    const Entry* FindEntry(const KyStringFixed<64>& key) const;

    std::vector<Entry> m_actions;
    KyAction* m_running = nullptr;
};
