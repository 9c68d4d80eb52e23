#pragma once

#include <cstdint>

#include "engine/ui/KyMenuBase.h"

class KyMenuItemListBox;
class KyMenuManager;

// "BuildModeMenu": chooses the program's build mode. Its three rows
// ("ksiBuildModeNormal", "ksiBuildModeTradeshow", "ksiBuildModeBeta") stand
// for the modes 0, 1 and 2; accepting a row takes its mode and leaves, Back
// leaves with the mode the menu opened on. Leaving sets the build mode and
// clears the menus of layers 2, 1 and 0, so the front end starts again in
// the chosen mode. The front end's state waits while this menu is on top.
class KyBuildModeMenu : public KyMenuBase
{
public:
    static constexpr int32_t kModeCount = 3;
    static const char* const kModeTextIds[kModeCount];

    KyBuildModeMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link, KyMenuManager* menus);
    ~KyBuildModeMenu() override;

    void OnEnter(const char* previousState) override;
    void Tick(float dt) override;
    void OnExit(const char* nextState) override;
    void OnDestroy() override;
    bool OnAcceptSelection(int32_t user) override;
    bool OnBack(int32_t user) override;
    bool OnNavigate(int32_t user, int32_t direction) override;

    int32_t GetChoice() const { return m_choice; }
    KyMenuItemListBox* GetListBox() const { return m_list; }

private:
    void Leave();
    void DestroyList();

    KyMenuManager* m_menus;
    KyMenuItemListBox* m_list = nullptr;
    int32_t m_choice = 0;
    bool m_leaving = false;
};
