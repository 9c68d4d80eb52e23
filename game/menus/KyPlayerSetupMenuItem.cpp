#include "game/menus/KyPlayerSetupMenuItem.h"

#include <cstring>

#include "engine/anim/KyScreenFontRenderDelegate.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "engine/ui/KyMenuItemImage.h"
#include "engine/ui/KyMenuUtils.h"

KY_DEFINE_TYPE_RECORD(KyPlayerSetupMenuItem, KyMenuItem::GetStaticType())

namespace
{
constexpr uint32_t kPanelTextColour = 0xFFFFFFFFu;
constexpr uint32_t kPanelTextOutline = 0x202020FFu;
constexpr float kPanelNameWidth = 250.0f;
// Menu sounds: accept and back.
constexpr int32_t kPanelSoundSelect = 5;
constexpr int32_t kPanelSoundBack = 6;
}  // namespace

KyPlayerSetupMenuItem::KyPlayerSetupMenuItem(int32_t startMode) : m_startMode(startMode)
{
    SetItemFlag(kItemFocusable, false);
    m_card = new KyMenuItemImage(kClipName);
    AddChild(m_card, 0);
    if (KyMovieClipObject* clip = m_card->GetClip())
        clip->GotoAndStopLabel(kCardLabel, true);
    m_nameText = new KyScreenFontRenderDelegate();
    m_emptyTextDelegate = new KyScreenFontRenderDelegate();
    for (KyScreenFontRenderDelegate* text : {m_nameText, m_emptyTextDelegate})
    {
        text->SetStyle(0, kPanelTextColour, 1.0f, KyScreenFontRenderDelegate::kAlignCentre, kPanelTextOutline, 0.2f);
        text->SetUniformScale(0.7f);
        text->SetMaxWidth(kPanelNameWidth);
    }
    AttachTexts();
    ShowBadge("ready", false);
    ShowBadge("away", false);
    SetEmptyText("none");
}

KyPlayerSetupMenuItem::~KyPlayerSetupMenuItem()
{
    for (KyScreenFontRenderDelegate* text : {m_nameText, m_emptyTextDelegate})
    {
        if (text != nullptr)
            text->SetTarget(nullptr);
        delete text;
    }
}

void KyPlayerSetupMenuItem::Destroy()
{
    for (KyScreenFontRenderDelegate* text : {m_nameText, m_emptyTextDelegate})
        if (text != nullptr)
            text->SetTarget(nullptr);
    m_card = nullptr;
    KyMenuItem::Destroy();
}

void KyPlayerSetupMenuItem::AttachTexts()
{
    KyMovieClipObject* clip = m_card != nullptr ? m_card->GetClip() : nullptr;
    if (clip == nullptr)
        return;
    if (KyMovieClipRef anchor = clip->GetChildByPath("username"); anchor.IsValid())
        m_nameText->SetTarget(anchor.GetClip());
    if (KyMovieClipRef anchor = clip->GetChildByPath("emptytext"); anchor.IsValid())
        m_emptyTextDelegate->SetTarget(anchor.GetClip());
}

void KyPlayerSetupMenuItem::ShowBadge(const char* name, bool shown)
{
    KyMovieClipObject* clip = m_card != nullptr ? m_card->GetClip() : nullptr;
    if (clip == nullptr)
        return;
    if (KyMovieClipRef badge = clip->GetChildByPath(name); badge.IsValid())
        badge.GotoFrame(shown ? 2 : 1, true);
}

void KyPlayerSetupMenuItem::SetUser(int32_t user)
{
    m_user = user < 0 ? -1 : user;
    if (m_user < 0)
    {
        m_userName = "";
        m_nameText->SetText("", false);
        SetAway(false);
        ShowReady(false);
    }
    m_emptyTextDelegate->SetText(m_user < 0 ? EmptyTextKey() : "", m_user < 0);
}

const char* KyPlayerSetupMenuItem::EmptyTextKey() const
{
    return std::strcmp(m_emptyText.CStr(), "standby") == 0 ? "ksiPlayerSetupSlotStandby" : "ksiPlayerSetupSlotNone";
}

void KyPlayerSetupMenuItem::SetUserName(const char* name)
{
    m_userName = name != nullptr ? name : "";
    m_nameText->SetText(m_userName.CStr(), false);
}

void KyPlayerSetupMenuItem::SetAway(bool away)
{
    m_away = away;
    ShowBadge("away", away);
}

void KyPlayerSetupMenuItem::ShowReady(bool ready)
{
    m_readyShown = ready;
    ShowBadge("ready", ready);
}

void KyPlayerSetupMenuItem::SetEmptyText(const char* key)
{
    const char* text = key != nullptr ? key : "";
    if (std::strcmp(m_emptyText.CStr(), text) == 0)
        return;
    m_emptyText = text;
    if (m_user < 0)
        m_emptyTextDelegate->SetText(EmptyTextKey(), true);
}

bool KyPlayerSetupMenuItem::OnInformUserState(const uint8_t* record, uint32_t size)
{
    if (record == nullptr || size < kStateRecordSize || m_user < 0)
        return false;
    ++m_receivedStates;
    return true;
}

bool KyPlayerSetupMenuItem::OnAcceptSelection(int32_t user)
{
    if (m_startMode != kStartSetup || m_user < 0 || user != m_user)
        return false;
    if (!m_readyShown)
    {
        KyMenuUtils::PlayMenuSound(kPanelSoundSelect);
        ShowReady(true);
        m_ready.Invoke(m_user);
    }
    return true;
}

bool KyPlayerSetupMenuItem::OnBack(int32_t user)
{
    if (m_startMode != kStartSetup || m_user < 0 || user != m_user || !m_readyShown)
        return false;
    KyMenuUtils::PlayMenuSound(kPanelSoundBack);
    ShowReady(false);
    m_notReady.Invoke(m_user);
    return true;
}
