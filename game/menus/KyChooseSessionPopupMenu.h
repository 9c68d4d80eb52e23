#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KyBounds2D.h"
#include "engine/core/KyCallbackList.h"
#include "engine/core/KyStringFixed.h"
#include "engine/ui/KyMenuBase.h"
#include "game/menus/KyTextInputMenu.h"

class KyGamePreferencesManager;
class KyMenuItemListBox;
class KyMenuManager;

namespace KyChooseSessionPopupMenuDefs
{
// The session list's rectangle, centred on the screen: 640 x 500.
extern const KyBounds2D kSessionListBounds;
}  // namespace KyChooseSessionPopupMenuDefs

// "ChooseSessionPopupMenu": lists the names of the sessions a search found
// and reports which one the user picked (the row index, -1 for none) or that
// the user backed out. The opener sets the names before each push, subscribes
// to the two events, and removes the popup itself.
class KyChooseSessionPopupMenu : public KyMenuBase
{
public:
    KyChooseSessionPopupMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link, KyMenuManager* menus);
    ~KyChooseSessionPopupMenu() override;

    void OnEnter(const char* previousState) override;
    void Tick(float dt) override;
    void Render(KyRenderer* renderer, KyRenderContext* context) override;
    void OnExit(const char* nextState) override;
    void OnDestroy() override;
    bool OnAcceptSelection(int32_t user) override;
    bool OnBack(int32_t user) override;
    bool OnNavigate(int32_t user, int32_t direction) override;

    // One name per search result, in result order; each is cut to 63
    // characters. Call before every push: a showing forgets its names.
    void SetSessions(const std::vector<KyStringFixed<64>>& names);
    void SetSessions(const char* const* names, size_t count);
    const std::vector<KyStringFixed<64>>& GetSessions() const { return m_names; }
    KyMenuItemListBox* GetListBox() const { return m_list; }

    KyCallbackList<int32_t>& GetChosenEvent() { return m_chosen; }
    KyCallbackList<>& GetCancelledEvent() { return m_cancelled; }

private:
    void DestroyList();

    KyCallbackList<int32_t> m_chosen;
    KyCallbackList<> m_cancelled;
    KyMenuManager* m_menus;
    KyMenuItemListBox* m_list = nullptr;
    std::vector<KyStringFixed<64>> m_names;
};

// "JoinCodePopupMenu": the text input popup set up for a join code: the
// instruction "ksiEnterJoinCode", at most six characters, empty on every
// showing, masked while the player's "hidejoincode" preference is on. It
// only reports (the text input's accept and cancel listeners); the opener
// checks the code.
class KyJoinCodePopupMenu : public KyTextInputMenu
{
public:
    static constexpr uint32_t kJoinCodeLength = 6;

    KyJoinCodePopupMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link, KyMenuManager* menus,
                        KyGamePreferencesManager* preferences);
    void OnEnter(const char* previousState) override;

private:
    KyGamePreferencesManager* m_preferences;
};
