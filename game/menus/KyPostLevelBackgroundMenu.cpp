/*
 * Loads the backdrop's animation file on entry, builds the clip and icon row once that load is
 * done, and undoes both on exit. OnEnter only queues the load; Tick polls the gate and the
 * worker's queue and calls BuildArt once per entry. Checkpoints, the failed flag and the clip name
 * have to be set before that tick, since BuildArt reads them just once. TearDown and
 * ReleaseAnimFile run from OnExit, OnDestroy and the destructor, so both do nothing when repeated.
 */
#include "game/menus/KyPostLevelBackgroundMenu.h"

#include "engine/anim/KyFlashMovieClipMgr.h"
#include "engine/core/KyGamePathUtils.h"
#include "engine/core/PlatformThread.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/resource/KyAsyncResourceCreator.h"
#include "engine/ui/KyMenuItemImage.h"
#include "game/components/KyGameLoadingScreen.h"
#include "game/online/IKyGameFlow.h"

namespace
{
// The kind a slot's icon shows (its frame is the kind + 1), 0 for none.
int32_t ShownKind(int32_t kind, bool levelFailed)
{
    // In a lost level the kinds 2, 4 and 6 all become 6, while 3, 5 and 7 upwards pass through. In
    // a won level 4 stays 4, and 2 and 6 give 0.
    if (levelFailed && (kind == 2 || kind == 4 || kind == KyPostLevelBackgroundMenu::kFailedKind))
        return KyPostLevelBackgroundMenu::kFailedKind;
    return kind == 0 || kind == 1 || kind == 2 || kind == KyPostLevelBackgroundMenu::kFailedKind ? 0 : kind;
}
}  // namespace

KyPostLevelBackgroundMenu::KyPostLevelBackgroundMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link)
    : KyMenuBase(users, link, 1280.0f, 720.0f)
{
}

KyPostLevelBackgroundMenu::~KyPostLevelBackgroundMenu()
{
    TearDown();
    ReleaseAnimFile();
}

void KyPostLevelBackgroundMenu::AddCheckpoint(int32_t kind)
{
    // Slots past the 32nd are dropped silently, which keeps the row within the fixed arrays.
    if (m_checkpointCount >= kMaxCheckpoints)
        return;
    m_checkpoints[m_checkpointCount++] = kind;
}

void KyPostLevelBackgroundMenu::SetCheckpointsShown(bool shown)
{
    // The flag is kept as well as applied, because a call before BuildArt finds no icons yet;
    // BuildArt then creates them with this visibility.
    m_checkpointsShown = shown;
    for (int32_t i = 0; i < m_iconCount; ++i)
        m_icons[i]->SetVisible(shown);
}

KyMenuItemImage* KyPostLevelBackgroundMenu::GetIcon(int32_t index) const
{
    return index >= 0 && index < m_iconCount ? m_icons[index].Get() : nullptr;
}

void KyPostLevelBackgroundMenu::OnEnter(const char* previousState)
{
    KyMenuBase::OnEnter(previousState);
    m_loadPending = true;
    m_animFileLoaded = false;
    QueueAnimFileLoad();
}

void KyPostLevelBackgroundMenu::QueueAnimFileLoad()
{
    const KyStringFixed<64> path = KyGamePathUtils::GetAnimPath(kAnimFile);
    KyAsyncResourceCreator* creator = KyAsyncResourceCreator::PeekInstance();
    if (creator != nullptr &&
        creator->QueueTask(creator->GetDefaultQueue(), new KyFlashMovieClipMgr::ResourceCreator(), path.CStr()))
        return;
    // Without the worker the file loads here, and the reference is held at once.
    if (KyFlashMovieClipMgr* clips = KyFlashMovieClipMgr::PeekInstance())
    {
        clips->LoadAnimFile(path.CStr(), kAnimFile);
        // The flag is set only if the parser is really there, so a failed load leaves
        // ReleaseAnimFile no reference to give back.
        m_animFileLoaded = clips->FindParser(kAnimFile) != nullptr;
    }
}

void KyPostLevelBackgroundMenu::ReleaseAnimFile()
{
    if (!m_animFileLoaded)
        return;
    if (KyFlashMovieClipMgr* clips = KyFlashMovieClipMgr::PeekInstance())
        clips->DecAnimFileRefCount(kAnimFile);
    m_animFileLoaded = false;
}

void KyPostLevelBackgroundMenu::Tick(float dt)
{
    KyMenuBase::Tick(dt);
    if (!m_loadPending || (m_gate != nullptr && !m_gate(m_gateOwner)))
        return;
    // The file (and whatever else the level's end queued) is still loading.
    if (const KyAsyncResourceCreator* creator = KyAsyncResourceCreator::PeekInstance();
        creator != nullptr && creator->IsQueueBusy(creator->GetDefaultQueue()))
        return;
    // Cleared before building, so later ticks return early. The art is built even if the file's
    // parser was not found.
    m_loadPending = false;
    // The loaded file's clips are drawn on this thread from now on.
    if (KyFlashMovieClipMgr* clips = KyFlashMovieClipMgr::PeekInstance();
        clips != nullptr && clips->FindParser(kAnimFile) != nullptr)
    {
        clips->SetFileOwnerThread(kAnimFile, PlatformThread::GetCurrentThreadId(), 0);
        // The worker's load took the reference; an exit before it finished takes none back.
        m_animFileLoaded = true;
    }
    BuildArt();
    // The art stands: the loading screen over the level's end fades out.
    IKyGameFlow* flow = IKyGameFlow::Peek();
    if (KyGameLoadingScreen* loading = flow != nullptr ? flow->GetLoadingScreen() : nullptr;
        loading != nullptr && loading->IsShowing())
        loading->UpdateTransition();
}

void KyPostLevelBackgroundMenu::BuildArt()
{
    const float width = GetRootWidth();
    const float height = GetRootHeight();
    m_background = new KyMenuItemImage(m_backgroundClipName.Length() > 0 ? m_backgroundClipName.CStr() : kDefaultClip);
    if (KyMovieClipObject* clip = m_background->GetClip())
        clip->Stop();
    m_background->SetPosition(width * 0.5f, height * 0.5f);
    AddItem(m_background.Get());

    // One place more than the slots: 32 shown slots without a failed one, in a lost level, still
    // get the extra failed icon. Slots 3, 5, 1 of a lost level give 3, 5, 6.
    int32_t kinds[kMaxCheckpoints + 1] = {};
    int32_t n = 0;
    bool failedShown = false;
    for (int32_t i = 0; i < m_checkpointCount; ++i)
        if (const int32_t kind = ShownKind(m_checkpoints[i], m_levelFailed); kind != 0)
        {
            kinds[n++] = kind;
            failedShown = failedShown || kind == kFailedKind;
        }
    if (m_levelFailed && !failedShown)
        kinds[n++] = kFailedKind;
    // The icons, kIconSpacing apart, centred on the view.
    const float x0 = width * 0.5f - float(n) * kIconSpacing * 0.5f + kIconSpacing * 0.5f;
    int32_t shown = 0;
    for (int32_t i = 0; i < n; ++i)
    {
        // The rightmost icon uses its own clip; a row of one icon uses that clip too.
        const bool last = shown == n - 1;
        KyMenuItemImage* icon =
            new KyMenuItemImage(last ? "hud.objective.cp.nolinesright" : "hud.extraction.checkpoint");
        m_icons[shown] = icon;
        if (KyMovieClipObject* clip = icon->GetClip())
        {
            KyMovieClipRef root(clip->GetClip(), clip);
            root.GotoFrame(uint16_t(kinds[i] + 1), true);
            for (const char* child : {"extract", "treasure", "cityblockclearclip"})
            {
                root.GetChild(child).Stop();
                root.GetChild(child).SetVisible(false);
            }
        }
        icon->SetScale(kIconScale, kIconScale);
        icon->SetPosition(x0 + float(shown) * kIconSpacing, kIconScale * icon->GetHeight());
        icon->SetVisible(m_checkpointsShown);
        AddItem(icon);
        ++shown;
    }
    m_iconCount = shown;
}

void KyPostLevelBackgroundMenu::TearDown()
{
    for (int32_t i = 0; i < m_iconCount; ++i)
    {
        RemoveItem(m_icons[i].Get());
        m_icons[i]->Destroy();
        m_icons[i] = nullptr;
    }
    // With the count at 0 and the background null, a second call finds nothing to remove.
    m_iconCount = 0;
    if (m_background.Get() != nullptr)
    {
        RemoveItem(m_background.Get());
        m_background->Destroy();
        m_background = nullptr;
    }
    // These settings hold for one entry and return to their defaults here. The checkpoints stay
    // until ClearCheckpoints.
    m_backgroundClipName = "";
    m_levelFailed = false;
    m_checkpointsShown = true;
    m_loadPending = false;
}

void KyPostLevelBackgroundMenu::OnExit(const char* nextState)
{
    // The items go first, so that none of them outlasts this menu's reference on the animation
    // file.
    TearDown();
    ReleaseAnimFile();
    KyMenuBase::OnExit(nextState);
}

void KyPostLevelBackgroundMenu::OnDestroy()
{
    TearDown();
    ReleaseAnimFile();
    KyMenuBase::OnDestroy();
}
