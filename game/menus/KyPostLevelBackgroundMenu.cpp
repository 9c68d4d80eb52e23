#include "game/menus/KyPostLevelBackgroundMenu.h"

#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItemImage.h"
#include "game/components/KyGameLoadingScreen.h"
#include "game/online/IKyGameFlow.h"

namespace
{
// Kinds that never show an icon.
bool IsShownKind(int32_t kind) { return kind != 0 && kind != 1 && kind != 2 && kind != 6; }
}  // namespace

KyPostLevelBackgroundMenu::KyPostLevelBackgroundMenu(KyGameUserManagerBase* users, IKyMenuSessionLink* link)
    : KyMenuBase(users, link, 1280.0f, 720.0f)
{
}

KyPostLevelBackgroundMenu::~KyPostLevelBackgroundMenu() { TearDown(); }

void KyPostLevelBackgroundMenu::AddCheckpoint(int32_t kind)
{
    if (m_checkpointCount >= kMaxCheckpoints)
        return;
    m_checkpoints[m_checkpointCount++] = kind == 1 || kind == 2 ? 0 : kind;
}

KyMenuItemImage* KyPostLevelBackgroundMenu::GetIcon(int32_t index) const
{
    return index >= 0 && index < m_iconCount ? m_icons[index].Get() : nullptr;
}

void KyPostLevelBackgroundMenu::OnEnter(const char* previousState)
{
    KyMenuBase::OnEnter(previousState);
    m_loadPending = true;
}

void KyPostLevelBackgroundMenu::Tick(float dt)
{
    KyMenuBase::Tick(dt);
    if (!m_loadPending || (m_gate != nullptr && !m_gate(m_gateOwner)))
        return;
    m_loadPending = false;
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

    int32_t n = 0;
    for (int32_t i = 0; i < m_checkpointCount; ++i)
        n += IsShownKind(m_checkpoints[i]) ? 1 : 0;
    // The icons, kIconSpacing apart, centred on the view.
    const float x0 = width * 0.5f - float(n) * kIconSpacing * 0.5f + kIconSpacing * 0.5f;
    int32_t shown = 0;
    for (int32_t i = 0; i < m_checkpointCount; ++i)
    {
        if (!IsShownKind(m_checkpoints[i]))
            continue;
        const bool last = shown == n - 1;
        KyMenuItemImage* icon =
            new KyMenuItemImage(last ? "hud.objective.cp.nolinesright" : "hud.extraction.checkpoint");
        m_icons[shown] = icon;
        if (KyMovieClipObject* clip = icon->GetClip())
        {
            KyMovieClipRef root(clip->GetClip(), clip);
            root.GotoFrame(uint16_t(m_checkpoints[i] + 1), true);
            for (const char* child : {"extract", "treasure", "cityblockclearclip"})
            {
                root.GetChild(child).Stop();
                root.GetChild(child).SetVisible(false);
            }
        }
        icon->SetScale(kIconScale, kIconScale);
        icon->SetPosition(x0 + float(shown) * kIconSpacing, kIconScale * icon->GetHeight());
        icon->SetVisible(true);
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
    m_iconCount = 0;
    if (m_background.Get() != nullptr)
    {
        RemoveItem(m_background.Get());
        m_background->Destroy();
        m_background = nullptr;
    }
    m_backgroundClipName = "";
    m_loadPending = false;
}

void KyPostLevelBackgroundMenu::OnExit(const char* nextState)
{
    TearDown();
    KyMenuBase::OnExit(nextState);
}

void KyPostLevelBackgroundMenu::OnDestroy()
{
    TearDown();
    KyMenuBase::OnDestroy();
}
