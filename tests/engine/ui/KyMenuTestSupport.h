#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/KyLogManager.h"
#include "engine/core/KyMenuNetRelay.h"
#include "engine/entity/KyEntityMgr.h"
#include "engine/input/KyGameUserBase.h"
#include "engine/input/KyMenuGamePad.h"
#include "engine/ui/KyMenuBase.h"
#include "engine/ui/KyMenuItem.h"
#include "engine/ui/KyMenuItemView.h"
#include "engine/ui/KyMenuManager.h"
#include "tests/engine/core/KyEngineTestSupport.h"

namespace KyMenuTest
{
// One frame of the menus' shared pad over a test's own devices (in place of
// the platform's); whether it brought a press of Select.
inline bool UpdateSharedPad(KyMenuManager* menus, KyInputDevice* const* devices, int32_t count, float dt)
{
    menus->GetSharedPad().UpdateFromDevices(dt, devices, count);
    return menus->GetSharedPad().GetAction(KyMenuGamePad::kSelect).m_pressed;
}

// A session link that records every message it is asked to send.
class RecordingLink : public IKyMenuSessionLink
{
public:
    bool IsNetworkSessionActive() const override { return m_active; }
    bool BroadcastFromUser(const KyGameUserBase* from, const uint8_t* message, uint32_t size) override
    {
        m_sent.push_back({from, std::vector<uint8_t>(message, message + size)});
        return true;
    }
    struct Sent
    {
        const KyGameUserBase* m_from;
        std::vector<uint8_t> m_bytes;
    };
    bool m_active = true;
    std::vector<Sent> m_sent;
};

// Users 0..count-1 are local users with a menu pad and a local network player.
class TestUsers : public KyGameUserManagerBase
{
public:
    explicit TestUsers(int32_t count)
    {
        CreateUsers(count, [](bool withPads) {
            KyGameUserBase* user = new KyGameUserBase();
            if (withPads)
                user->AddGamePad("menu", new KyMenuGamePad());
            return user;
        });
        for (int32_t i = 0; i < count; ++i)
        {
            m_users[i] = GetLocalUser(i);
            m_users[i]->SetSessionPlayerIndex(i);
        }
    }
    ~TestUsers() override { ReleaseUsers(); }
    KyMenuGamePad* Pad(int32_t i) { return static_cast<KyMenuGamePad*>(m_users[i]->FindGamePad("menu")); }
};

// An item that counts its focus reactions and answers input as told.
class CountingItem : public KyMenuItem
{
public:
    CountingItem(const char* name = "", float w = 10.0f, float h = 10.0f, bool focusable = true)
    {
        SetName(name);
        SetWidth(w);
        SetHeight(h);
        SetItemFlag(kItemFocusable, focusable);
    }
    void AddFocusUser(int32_t user, int32_t direction) override
    {
        ++m_adds;
        KyMenuItem::AddFocusUser(user, direction);
    }
    void RemoveFocusUser(int32_t user) override
    {
        ++m_removes;
        KyMenuItem::RemoveFocusUser(user);
    }
    bool OnAcceptSelection(int32_t user) override
    {
        m_lastUser = user;
        ++m_accepts;
        return m_answer;
    }
    bool OnPointer(int32_t user, const KyMenuPointerState&) override
    {
        m_lastUser = user;
        ++m_pointers;
        return m_answer;
    }
    bool OnNavigate(int32_t user, int32_t direction) override
    {
        m_lastUser = user;
        m_lastDirection = direction;
        ++m_navigates;
        return m_navigateAnswer;
    }
    int m_adds = 0;
    int m_removes = 0;
    int m_accepts = 0;
    int m_pointers = 0;
    int m_navigates = 0;
    int32_t m_lastUser = -100;
    int32_t m_lastDirection = -1;
    bool m_answer = true;
    bool m_navigateAnswer = false;
};

// Entities need the entity table; destroyed ones are released at TearDown.
class MenuFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KySingleton<KyLogManager>::GetInstance()->SetChannelMask(~0ull);
        KyEntityMgr::GetInstance()->InitializeEntityTable(4096);
    }
    void TearDown() override
    {
        KyMenuNetRelay::SetSessionLink(nullptr);
        KyMenuNetRelay::SetUserManager(nullptr);
        KyMenuManager::DestroyInstance();
        KyEntityMgr::GetInstance()->ReleasePendingEntities();
        KyEntityMgr::DestroyInstance();
    }
    KyCapturingLogListener m_log;
};
}  // namespace KyMenuTest
