#pragma once

// Four local users seated in a session on the host, for the benchmarks of
// screens that show a panel per player (the game's own users stay as they
// are).
#include "engine/input/KyGameUserBase.h"

class KyBenchSeatedUsers : public KyGameUserManagerBase
{
public:
    KyBenchSeatedUsers()
    {
        for (int32_t i = 0; i < 4; ++i)
        {
            m_seats[i].SetSessionPlayerIndex(i);
            m_users[i] = &m_seats[i];
        }
    }
    ~KyBenchSeatedUsers() override
    {
        for (auto& user : m_users)
            user = nullptr;
    }
    KyGameUserBase* GetActiveGameUser(int32_t index) const override
    {
        return index >= 0 && index < 4 ? m_users[index] : nullptr;
    }
    int32_t GetUserCount() const override { return 4; }
    KyGameUserBase m_seats[4];
};
