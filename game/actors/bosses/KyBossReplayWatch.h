#pragma once

#include <cstdint>

// A window onto what a boss's machines say to each other: the deciding
// machine's boss tells its watcher of each command or state record as it
// publishes it, a copy of each one as it plays it back, so that the two can
// be laid side by side. One watcher per boss; none is the default.
class KyBossReplayWatch
{
public:
    // kind: the command or state (each boss says which); detail: its
    // sub-state or argument, -1 when it has none.
    using Watcher = void (*)(void* context, int32_t kind, int32_t detail);

    void Set(Watcher watcher, void* context)
    {
        m_watcher = watcher;
        m_context = context;
    }
    void Tell(int32_t kind, int32_t detail) const
    {
        if (m_watcher != nullptr)
            m_watcher(m_context, kind, detail);
    }

private:
    Watcher m_watcher = nullptr;
    void* m_context = nullptr;
};
