/*
 * Lays the front end's screens out on one plane and moves a single camera between them. After
 * entry, Tick loads the screens one by one; FinishLoading then places and stacks them and puts the
 * camera on the first target. From then on queued names become transitions: TransitionToScreen
 * restacks the target and sets m_currentScreen and m_transitionMode, which UpdateCamera follows
 * until arrival hides the other screens. Rows of the menu location table serve as the common index
 * for screens, view flags and load progress. Screens are looked up by name in the menu manager, so
 * a row without a registered menu is simply passed over.
 */
#include "game/menus/KyContiguousMenu.h"

#include <cmath>
#include <cstring>

#include "engine/core/KyVector3.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "engine/ui/KyContiguousMenuBase.h"
#include "engine/ui/KyMenuItemView.h"
#include "engine/ui/KyMenuManager.h"
#include "game/components/KyGameLoadingScreen.h"
#include "game/menus/KyContiguousMenuDefs.h"
#include "game/menus/KyLevelSetupMenus.h"
#include "game/online/IKyGameFlow.h"
#include "game/online/KyGameRichPresenceUtils.h"

namespace
{
// The host has to be registered under this name, since Find, QueueTransition and MoveToScreen look
// it up by it.
constexpr const char* kContiguousHostName = "ContiguousMenu";

// The moves that cut behind the loading screen instead of panning: the
// staging screen to the node map, the node map to the main menu and the
// staging screen to the empty screen.
struct CoveredMove
{
    const char* m_from;
    const char* m_to;
};
constexpr CoveredMove kCoveredMoves[] = {
    {KyContiguousMenuDefs::kPlayerStagingMenu, KyContiguousMenuDefs::kNodeMapMenu},
    {KyContiguousMenuDefs::kNodeMapMenu, KyContiguousMenuDefs::kMainMenu},
    {KyContiguousMenuDefs::kPlayerStagingMenu, KyContiguousMenuDefs::kEmptyContiguous},
};

// Direction matters: player staging to node map is covered, while node map to player staging is
// not in the table and pans. An index without a row is never covered, which takes care of a first
// move with no previous screen.
bool IsCoveredMove(int32_t from, int32_t to)
{
    const KyContiguousMenuDefs::MenuLocation* a = KyContiguousMenuDefs::GetMenuLocation(from);
    const KyContiguousMenuDefs::MenuLocation* b = KyContiguousMenuDefs::GetMenuLocation(to);
    if (a == nullptr || b == nullptr)
        return false;
    for (const CoveredMove& move : kCoveredMoves)
        if (std::strcmp(move.m_from, a->m_name) == 0 && std::strcmp(move.m_to, b->m_name) == 0)
            return true;
    return false;
}

// A null menu gives null, so callers can pass the result of GetScreen straight in.
KyContiguousMenuBase* AsContiguousScreen(KyMenuBase* menu) { return dynamic_cast<KyContiguousMenuBase*>(menu); }

// The screens that load with the host: the contiguous ones and the level-setup ones.
void LoadScreen(KyMenuBase* screen)
{
    if (KyContiguousMenuBase* contiguous = AsContiguousScreen(screen))
        contiguous->Load();
    else if (auto* levelSetup = dynamic_cast<KyLevelSetupMenu*>(screen))
        levelSetup->Load();
}

bool IsScreenLoaded(KyMenuBase* screen)
{
    if (KyContiguousMenuBase* contiguous = AsContiguousScreen(screen))
        return contiguous->IsLoaded();
    auto* levelSetup = dynamic_cast<KyLevelSetupMenu*>(screen);
    // A missing screen, or one of neither kind, counts as loaded; otherwise the one-by-one loading
    // would wait on it forever.
    return levelSetup == nullptr || levelSetup->IsLoaded();
}
}  // namespace

KyContiguousMenu::KyContiguousMenu(IKyGameFlow* game, KyGameUserManagerBase* users, IKyMenuSessionLink* link,
                                   KyMenuManager* menus)
    : KyMenuBase(users, link, kCameraWidth, kCameraHeight), m_game(game), m_menuManager(menus)
{
    if (m_menuManager != nullptr)
    {
        m_menuManager->GetBeforePopAllListeners().Add(&KyContiguousMenu::OnBeforePopAll, this);
        m_menuManager->GetAfterPopAllListeners().Add(&KyContiguousMenu::OnAfterPopAll, this);
    }
}

KyContiguousMenu::~KyContiguousMenu()
{
    // The listeners hold a raw pointer to this host, so they have to go before it does, and the
    // manager must outlive the host.
    if (m_menuManager != nullptr)
    {
        m_menuManager->GetBeforePopAllListeners().Remove(&KyContiguousMenu::OnBeforePopAll, this);
        m_menuManager->GetAfterPopAllListeners().Remove(&KyContiguousMenu::OnAfterPopAll, this);
    }
}

void KyContiguousMenu::SetScreenInView(KyMenuBase* screen, bool inView)
{
    if (auto* contiguous = AsContiguousScreen(screen))
        contiguous->SetInView(inView);
    else if (auto* levelSetup = dynamic_cast<KyLevelSetupMenu*>(screen))
        levelSetup->SetInView(inView);
}

KyContiguousMenu* KyContiguousMenu::Find(KyMenuManager* menus)
{
    return menus != nullptr ? dynamic_cast<KyContiguousMenu*>(menus->FindRegisteredMenu(kContiguousHostName)) : nullptr;
}

// If both the host and the target are active, the move becomes a camera transition and "from" is
// not used. Otherwise it is an ordinary menu change: "from" is removed if active, and "to" is
// pushed unless it is already there.
void KyContiguousMenu::MoveToScreen(KyMenuManager* menus, const char* from, const char* to)
{
    if (menus == nullptr || to == nullptr)
        return;
    KyContiguousMenu* host = Find(menus);
    if (host != nullptr && menus->IsMenuActive(kContiguousHostName) && menus->IsMenuActive(to))
    {
        host->TransitionToScreen(to);
        return;
    }
    if (from != nullptr && menus->IsMenuActive(from))
        menus->RemoveMenu(from);
    if (!menus->IsMenuActive(to))
        menus->PushMenu(to);
}

void KyContiguousMenu::OnEnter(const char* previousState)
{
    KyMenuBase::OnEnter(previousState);
    // Loading itself starts in a later Tick. m_pendingScreens is deliberately left alone here,
    // because QueueTransition may have pushed this host for a name that FinishLoading is to use as
    // the first screen.
    m_loadIndex = kLoadWaiting;
    m_currentScreen = -1;
    m_loaded = false;
    m_cameraPlaced = false;
}

void KyContiguousMenu::OnExit(const char* nextState)
{
    KyMenuBase::OnExit(nextState);
    if (m_menuManager == nullptr)
        return;
    // The manager was given a pointer to m_camera, a member of this host, and must let go of it
    // when the host leaves.
    m_menuManager->SetCamera(nullptr);
    // Names asked for while the host stood are not carried to its next entry.
    m_pendingScreens.clear();
    for (int32_t i = 0; i < kScreenCount; ++i)
    {
        KyMenuBase* screen = GetScreen(i);
        if (KyContiguousMenuBase* contiguous = AsContiguousScreen(screen))
            contiguous->Unload();
        // Pushed on its own later, a screen shows again.
        SetScreenInView(screen, true);
        m_inView[i] = false;
    }
}

void KyContiguousMenu::Tick(float dt)
{
    KyMenuBase::Tick(dt);
    // Loading runs first so that queued names can be handled on the very tick it completes. A
    // transition started below moves the camera from the next tick on.
    UpdateLoading();
    UpdateCamera();
    if (!m_loaded || m_pendingScreens.empty())
        return;
    // A transition may queue another: those wait for the next tick.
    const std::vector<KyStringFixed<64>> pending = std::move(m_pendingScreens);
    // Puts the moved-from list into a known empty state before transitions can add to it.
    m_pendingScreens.clear();
    for (const KyStringFixed<64>& name : pending)
        TransitionToScreen(name.CStr());
}

void KyContiguousMenu::UpdateLoading()
{
    if (m_loaded || m_loadIndex == kLoadNotEntered)
        return;
    if (m_loadIndex == kLoadWaiting)
    {
        // Waits until the default resource queue is idle before loading the first screen. Without
        // a creator there is nothing to wait for.
        KyAsyncResourceCreator* creator = KyAsyncResourceCreator::PeekInstance();
        if (creator != nullptr && creator->IsQueueBusy(creator->GetDefaultQueue()))
            return;
        m_loadIndex = 0;
        LoadScreen(GetScreen(0));
        return;
    }
    // Only one screen loads at a time: the next Load is issued once the current screen reports
    // done. Screens that are ready at once are passed in the same tick, and the first unready one
    // ends the work until the next.
    while (m_loadIndex < kScreenCount)
    {
        if (!IsScreenLoaded(GetScreen(m_loadIndex)))
            return;
        ++m_loadIndex;
        if (m_loadIndex < kScreenCount)
            LoadScreen(GetScreen(m_loadIndex));
    }
    FinishLoading();
    m_loaded = true;
}

void KyContiguousMenu::FinishLoading()
{
    for (int32_t i = 0; i < kScreenCount; ++i)
    {
        KyMenuBase* screen = GetScreen(i);
        if (screen == nullptr)
            continue;
        const KyContiguousMenuDefs::MenuLocation& row = KyContiguousMenuDefs::kMenuLocations[i];
        // Needs a root view, which is why placement waits until loading is over.
        screen->GetRootView()->SetPositionXYZ(Math::KyVector3(row.m_x, row.m_y, row.m_z));
        if (KyContiguousMenuBase* contiguous = AsContiguousScreen(screen))
        {
            contiguous->SetEnterMode(0);
            contiguous->SetExitMode(-1);
        }
        // Stacked below the target, a screen stays out of view.
        SetInView(i, false);
    }
    m_transitionMode = kTransitionPan;
    KyStringFixed<64> target(KyContiguousMenuDefs::kEmptyContiguous);
    if (!m_pendingScreens.empty())
    {
        // The first queued name becomes the opening screen and is used up; the rest stay queued.
        // With A and B queued, the host opens on A and Tick then asks for B in the same update.
        target = m_pendingScreens.front();
        m_pendingScreens.erase(m_pendingScreens.begin());
    }
    const int32_t targetIndex = KyContiguousMenuDefs::FindMenuLocation(target.CStr());
    if (m_menuManager != nullptr)
    {
        // Each screen once, in table order, the target last and on top.
        for (int32_t i = 0; i < kScreenCount; ++i)
            if (i != targetIndex && GetScreen(i) != nullptr)
                RestackScreen(KyContiguousMenuDefs::kMenuLocations[i].m_name);
        // Replaces the enter mode 0 given to each contiguous screen above, and has to be set
        // before the push that enters the target.
        if (KyContiguousMenuBase* contiguous = AsContiguousScreen(FindScreen(target.CStr())))
            contiguous->SetEnterMode(1);
        SetInView(targetIndex, true);
        if (FindScreen(target.CStr()) != nullptr)
            RestackScreen(target.CStr());
    }
    m_currentScreen = targetIndex;
    m_camera.SetSize(kCameraWidth, kCameraHeight);
    // Makes MoveCamera treat the coming cut as an arrival even if the camera already stands at the
    // right spot from an earlier entry, so OnCameraArrived still runs.
    m_cameraPlaced = false;
    const int32_t mode = m_transitionMode;
    // UpdateCamera ignores other modes while m_loaded is false, and it is still false here. The
    // cut gets the camera placed now, and the former mode is restored afterwards.
    m_transitionMode = kTransitionCut;
    UpdateCamera();
    m_transitionMode = mode;
    if (const KyContiguousMenuDefs::MenuLocation* row = KyContiguousMenuDefs::GetMenuLocation(m_currentScreen))
    {
        KyGameLoadingScreen* loading = m_game != nullptr ? m_game->GetLoadingScreen() : nullptr;
        if (row->m_hidesLoadingScreen != 0 && loading != nullptr && loading->IsShowing())
            loading->UpdateTransition();
    }
    SetPresenceFor(target.CStr());
}

void KyContiguousMenu::RestackScreen(const char* name)
{
    // Removing first is what brings an active menu to the top. Callers must have checked
    // m_menuManager.
    if (m_menuManager->IsMenuActive(name))
        m_menuManager->RemoveMenu(name);
    m_menuManager->PushMenu(name);
}

void KyContiguousMenu::QueueTransition(const char* name)
{
    if (name == nullptr || m_menuManager == nullptr)
        return;
    // Makes the call usable with the front end closed: the host is opened and the name waits in
    // the list until loading is done.
    if (!m_menuManager->IsMenuActive(kContiguousHostName))
        m_menuManager->PushMenu(kContiguousHostName);
    m_pendingScreens.emplace_back(name);
}

void KyContiguousMenu::TransitionToScreen(const char* name)
{
    // Depth 0 is the top of the stack, so asking for the screen already on top does nothing, as
    // does asking for one that isn't stacked.
    if (m_menuManager == nullptr || name == nullptr || !m_menuManager->IsMenuActive(name) ||
        m_menuManager->GetMenuDepth(name) == 0)
        return;
    // Found by stack depth, so this must happen before the push below changes which screen is on
    // top.
    if (KyContiguousMenuBase* leaving = AsContiguousScreen(GetScreen(FindTopScreenIndex())))
        leaving->OnExitDeactivate();
    KyContiguousMenuBase* target = AsContiguousScreen(FindScreen(name));
    if (target != nullptr)
    {
        // These modes apply only to the remove and push below, and both return to -1 right after.
        target->SetExitMode(0);
        target->SetEnterMode(1);
    }
    const int32_t previous = m_currentScreen;
    m_currentScreen = KyContiguousMenuDefs::FindMenuLocation(name);
    // In view before the push, so that the screen's entry already counts as shown.
    for (int32_t i = 0; i < kScreenCount; ++i)
        SetInView(i, i == previous || i == m_currentScreen);
    m_menuManager->RemoveMenu(name);
    m_menuManager->PushMenu(name);
    if (target != nullptr)
    {
        target->SetExitMode(-1);
        target->SetEnterMode(-1);
    }
    m_transitionMode = IsCoveredMove(previous, m_currentScreen) ? kTransitionBehindLoadingScreen : kTransitionPan;
    SetPresenceFor(name);
}

KyMenuBase* KyContiguousMenu::FindScreen(const char* name) const
{
    if (m_menuManager == nullptr || name == nullptr)
        return nullptr;
    return m_menuManager->FindRegisteredMenu(name);
}

KyMenuBase* KyContiguousMenu::GetScreen(int32_t index) const
{
    const KyContiguousMenuDefs::MenuLocation* row = KyContiguousMenuDefs::GetMenuLocation(index);
    return row != nullptr ? FindScreen(row->m_name) : nullptr;
}

int32_t KyContiguousMenu::FindTopScreenIndex() const
{
    int32_t best = -1;
    int32_t bestDepth = 0;
    for (int32_t i = 0; m_menuManager != nullptr && i < kScreenCount; ++i)
    {
        const int32_t depth = m_menuManager->GetMenuDepth(KyContiguousMenuDefs::kMenuLocations[i].m_name);
        // The smallest depth wins and a negative one means not stacked: depths of -1, 3 and 1 give
        // index 2. With nothing stacked the result is -1.
        if (depth >= 0 && (best < 0 || depth < bestDepth))
        {
            best = i;
            bestDepth = depth;
        }
    }
    return best;
}

const char* KyContiguousMenu::GetCurrentScreenName() const
{
    // Reads the menu stack rather than m_currentScreen, and gives an empty name when none of the
    // table's screens is stacked.
    const KyContiguousMenuDefs::MenuLocation* row = KyContiguousMenuDefs::GetMenuLocation(FindTopScreenIndex());
    return row != nullptr ? row->m_name : "";
}

void KyContiguousMenu::UpdateCamera()
{
    m_camera.SetDirty();
    const KyContiguousMenuDefs::MenuLocation* row = KyContiguousMenuDefs::GetMenuLocation(m_currentScreen);
    if (row == nullptr || (!m_loaded && m_transitionMode != kTransitionCut))
        return;
    // A row holds the screen's corner while the camera position is its centre, hence the half
    // view. A row at x 2000 with a view 1000 wide and no offset gives 2500.
    const float targetX = m_camera.GetViewWidth() * 0.5f + row->m_x + m_cameraOffset[0];
    const float targetY = m_camera.GetViewHeight() * 0.5f + row->m_y + m_cameraOffset[1];
    if (MoveCamera(targetX, targetY))
        OnCameraArrived();
    m_camera.UpdateMatrices();
    if (m_menuManager != nullptr)
        m_menuManager->SetCamera(&m_camera);
}

// Returns true on the update that brings the camera to its target, and false while it travels or
// rests there, so that OnCameraArrived runs once per move.
bool KyContiguousMenu::MoveCamera(float targetX, float targetY)
{
    const float x = m_camera.GetPositionX();
    const float y = m_camera.GetPositionY();
    const bool atTarget = m_cameraPlaced && x == targetX && y == targetY;
    switch (m_transitionMode)
    {
    case kTransitionBehindLoadingScreen:
    {
        KyGameLoadingScreen* loading = m_game != nullptr ? m_game->GetLoadingScreen() : nullptr;
        if (loading != nullptr)
        {
            // Takes several ticks: the first shows the loading screen, the following ones wait
            // until it covers the picture, and only then does the camera jump. Without a loading
            // screen the jump is immediate.
            if (!loading->IsShowing())
            {
                loading->Show(0);
                return false;
            }
            if (loading->GetTransitionState() != KyGameLoadingScreen::kCovered)
                return false;
        }
        m_camera.SetPosition(targetX, targetY);
        m_cameraPlaced = true;
        return true;
    }
    case kTransitionCut:
        m_camera.SetPosition(targetX, targetY);
        m_cameraPlaced = true;
        return !atTarget;
    default:
    {
        // A camera that has not been placed has no meaningful starting point, so it jumps instead
        // of panning in from wherever it was.
        if (!m_cameraPlaced)
        {
            m_camera.SetPosition(targetX, targetY);
            m_cameraPlaced = true;
            return true;
        }
        // Each tick covers a fixed share of the remaining way, so the pan slows as it nears the
        // target. If kPanShare were 0.25, a gap of 100 would shrink to 75 and then 56.25. The pace
        // follows the number of ticks, not the time passed.
        float nextX = x + (targetX - x) * kPanShare;
        float nextY = y + (targetY - y) * kPanShare;
        // Shrinking by a share would leave an ever smaller gap. Snapping assigns the exact target,
        // which is what lets the test below compare floats with ==.
        if (std::fabs(targetX - nextX) < kPanSnapDistance)
            nextX = targetX;
        if (std::fabs(targetY - nextY) < kPanSnapDistance)
            nextY = targetY;
        m_camera.SetPosition(nextX, nextY);
        return !atTarget && nextX == targetX && nextY == targetY;
    }
    }
}

void KyContiguousMenu::OnCameraArrived()
{
    for (int32_t i = 0; i < kScreenCount; ++i)
        SetInView(i, i == m_currentScreen);
    if (KyContiguousMenuBase* screen = AsContiguousScreen(GetScreen(m_currentScreen)))
        screen->OnCameraArrived();
    // A covered move or a cut is good for one arrival; later moves pan unless a transition chooses
    // otherwise.
    m_transitionMode = kTransitionPan;
}

void KyContiguousMenu::SetInView(int32_t index, bool inView)
{
    // Lets callers pass an index with no screen behind it, such as -1, without writing outside
    // m_inView.
    if (index < 0 || index >= kScreenCount)
        return;
    m_inView[index] = inView;
    SetScreenInView(GetScreen(index), inView);
}

void KyContiguousMenu::SetPresenceFor(const char* screenName) { KyGameRichPresenceUtils::SetSituationForScreen(screenName); }

void KyContiguousMenu::OnBeforePopAll(void* self, int32_t layer)
{
    auto* host = static_cast<KyContiguousMenu*>(self);
    if (layer != 0)
        return;
    // Marks the top screen while the stack is still intact, since after the pop it could no longer
    // be found by depth.
    if (KyContiguousMenuBase* top = AsContiguousScreen(host->GetScreen(host->FindTopScreenIndex())))
        top->SetExitMode(1);
    KyGameRichPresenceUtils::SetSituation(0, "");
}

void KyContiguousMenu::OnAfterPopAll(void* self, int32_t layer)
{
    auto* host = static_cast<KyContiguousMenu*>(self);
    if (layer != 0)
        return;
    // Which screen was marked is not stored, so it is recognised by its exit mode of 1 and set
    // back to -1; otherwise the mark would carry over to a later exit.
    for (int32_t i = 0; i < kScreenCount; ++i)
        if (KyContiguousMenuBase* screen = AsContiguousScreen(host->GetScreen(i)); screen != nullptr && screen->GetExitMode() == 1)
            screen->SetExitMode(-1);
}
