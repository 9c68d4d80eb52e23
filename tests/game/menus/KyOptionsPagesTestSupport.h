#pragma once

// A seat for the options pages' tests: the shipped menu clips and English
// texts, a real preferences manager and one local user (slot 0, platform id
// 77) or none, behind the preferences manager's view of the game's users.
#include <map>
#include <vector>

#include "engine/core/KyDictionary.h"
#include "engine/core/KyLocalizationManager.h"
#include "engine/core/KyLocalizationUtils.h"
#include "engine/resource/KyLocalizationResourceReader.h"
#include "game/menus/options/KyOptions_local.h"
#include "engine/ui/KyMenuManager.h"
#include "game/menus/KyGameMenuUtils.h"
#include "game/menus/KyPromptMenu.h"
#include "game/menus/options/KyOptionsMenuBase.h"
#include "game/online/KyGameUserManager.h"
#include "tests/engine/ui/KyGlyphDataFixture.h"
#include "tests/game/menus/KyOptionsSeats.h"

namespace KyOptionsTest
{
class PagesFixture : public KyGlyphDataFixture
{
public:
    void SetUp() override
    {
        KyGlyphDataFixture::SetUp();
        // The English texts as the program reads them (through the resources).
        m_previousReader = KyDictionary::GetResourceReader();
        KyLocalizationResourceReader::Install();
        KyLocalizationUtils::SetLanguageId(0);
        KyLocalizationManager::GetInstance()->LoadLanguageTable();
        m_gameUsers.CreateUsers(KyGameUserManager::kMaxUsers, &KyGameUserManager::CreateUser);
        m_user.SetHasPlatformUser(true);
        m_seats.m_users.push_back(&m_user);
        m_preferences.SetManagers(&m_seats);
        // The seated user has a record of their own, as after a profile load.
        KyGamePreferences own;
        m_preferences.SetUserPreferences(m_user.platformId, &own);
        m_preferences.GetSharedPreferencesChangedEvents().Add(&OnLiveChanged, this);
        m_preferences.GetUserPreferencesSetEvents().Add(&OnUserSet, this);
        m_menus = KyMenuManager::GetInstance();
        KyGameMenuUtils::RegisterRootMenus(nullptr, nullptr);
        m_prompt = new KyPromptMenu(nullptr, nullptr, m_menus);
        m_menus->RegisterMenu(KyOptionsMenuBase::kPromptMenuName, m_prompt, 2);
        m_services.m_menus = m_menus;
        m_services.m_users = &m_seats;
        m_services.m_preferences = &m_preferences;
        m_liveCalls.clear();
        m_userSets = 0;
    }
    void TearDown() override
    {
        m_preferences.GetSharedPreferencesChangedEvents().Remove(&OnLiveChanged, this);
        m_preferences.GetUserPreferencesSetEvents().Remove(&OnUserSet, this);
        m_preferences.SetManagers(nullptr);
        // The pages hold clips: they go before the clip pools do.
        KyMenuManager::DestroyInstance();
        m_gameUsers.ReleaseUsers();
        KyDictionary::SetResourceReader(m_previousReader);
        KyLocalizationManager::DestroyInstance();
        KyGlyphDataFixture::TearDown();
    }
    static void OnLiveChanged(void* self, const KyGamePreferences* record)
    {
        auto* fixture = static_cast<PagesFixture*>(self);
        fixture->m_liveCalls.push_back({record, fixture->m_preferences.HasGoreChanged()});
    }
    static void OnUserSet(void* self, uint64_t, const KyGamePreferences*) { ++static_cast<PagesFixture*>(self)->m_userSets; }
    KyGamePreferences& Live() { return m_preferences.GetSharedPreferences(); }
    KyGamePreferences* Own() { return m_preferences.FindUserPreferences(m_user.platformId); }
    // Registers the page in layer 1 and pushes it.
    void Open(const char* name, KyMenuBase* page)
    {
        m_menus->RegisterMenu(name, page, 1);
        m_menus->PushMenu(name);
        m_menus->Tick(1.0f / 60.0f);
    }
    void Tick(float seconds)
    {
        for (float t = 0.0f; t < seconds; t += 1.0f / 60.0f)
            m_menus->Tick(1.0f / 60.0f);
    }

    struct LiveCall
    {
        const KyGamePreferences* record;
        bool goreChanged;
    };
    // The menus' own user list (focus on entry); the pages read the seats.
    KyGameUserManager m_gameUsers;
    SeatedUser m_user;
    Seats m_seats;
    KyGamePreferencesManager m_preferences;
    KyMenuManager* m_menus = nullptr;
    KyPromptMenu* m_prompt = nullptr;
    KyOptionsServices m_services;
    std::vector<LiveCall> m_liveCalls;
    KyDictionary::ResourceReader m_previousReader = nullptr;
    int m_userSets = 0;
};
}  // namespace KyOptionsTest
