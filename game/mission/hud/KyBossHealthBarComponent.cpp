/*
 * Shows a boss's health, icon and name on the HUD layer. The icon frame, read from XML or copied
 * by Clone, has to be set before PostInitialize, which makes the clip, picks the icon's frame and
 * ties the name text to the icon's "text" child. Tick then lowers the shown fraction and moves the
 * bar, while a message switches the visibility. RemoveEntity and the destructor both detach the
 * text and release the clip.
 */
#include "game/mission/hud/KyBossHealthBarComponent.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/core/KyHash.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/render/KyMovieClipObject.h"
#include "engine/render/KyMovieClipRef.h"
#include "game/online/KyHealthUtils.h"
#include "game/mission/hud/KyLevelHudComponent_local.h"

namespace
{
constexpr uint32_t kMsgShowHealthBar = KyHash::Compute("ShowHealthBar");

struct BossNameKey
{
    const char* iconFrame;
    const char* textId;
};
constexpr BossNameKey kBossNames[] = {
    {"megabot", "ksiBossHealthBarMegabot"},       {"installball", "ksiBossHealthBarInstallball"},
    {"wasp", "ksiBossHealthBarWASP"},             {"bustletron", "ksiBossHealthBarBustletron"},
    {"juiceman", "ksiBossHealthBarJuiceman"},     {"mothership", "ksiBossHealthBarMothership"},
};

// The name is drawn dark on the icon, squeezed to the icon's width.
constexpr uint32_t kNameColour = 0x2E2E2EFFu;
constexpr float kNameScale = 0.5293262f;
constexpr float kNameExtraScale = 0.7f;
constexpr float kNameMaxWidth = 360.0f;
constexpr int32_t kNameAlignment = 1;
}  // namespace

KY_DEFINE_TYPE_RECORD(KyBossHealthBarComponent, KyComponentBase::GetStaticType())

KyBossHealthBarComponent::KyBossHealthBarComponent(int32_t priority) : KyComponentBase(priority)
{
    m_nameText.SetStyle(0, kNameColour, kNameScale, kNameAlignment, 0xFFFFFFFFu, 0.0f);
    m_nameText.SetUniformScale(kNameScale * kNameExtraScale);
    m_nameText.SetMaxWidth(kNameMaxWidth);
    // A placeholder, which PostInitialize replaces once the clip's text child is found.
    m_nameText.SetText("ksiInvalid", true);
}

KyBossHealthBarComponent::~KyBossHealthBarComponent()
{
    m_nameText.SetTarget(nullptr);
    m_clip.RemoveFromParentAndRelease();
}

KyComponentBase* KyBossHealthBarComponent::Create() { return new (std::nothrow) KyBossHealthBarComponent(); }

// Of this class's own fields just the icon frame is copied here; the clone makes its own clip and
// name text in PostInitialize. The casts rely on source being of this type.
KyComponentBase* KyBossHealthBarComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* created = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (created == nullptr)
        return nullptr;
    static_cast<KyBossHealthBarComponent*>(created)->m_iconFrame =
        static_cast<const KyBossHealthBarComponent*>(source)->m_iconFrame;
    return created;
}

bool KyBossHealthBarComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    KyComponentBase::ReadXml(element);
    // Without the attribute a new component keeps an empty name, which leads to the icon's frame 1
    // and the text "ksiInvalid".
    KySerialize::FromXMLOptional(element, "iconframe", m_iconFrame);
    return true;
}

// An id of 0 means no clip was made, so callers have to check for null.
KyMovieClipObject* KyBossHealthBarComponent::GetClip() const { return m_clip.GetId() != 0 ? m_clip.Get() : nullptr; }

// The match is case-sensitive: "wasp" is found, "WASP" is not.
const char* KyBossHealthBarComponent::NameTextId(const char* iconFrame)
{
    if (iconFrame != nullptr)
        for (const BossNameKey& key : kBossNames)
            if (std::strcmp(key.iconFrame, iconFrame) == 0)
                return key.textId;
    return "ksiInvalid";
}

uint16_t KyBossHealthBarComponent::BarFrame(float shownFraction, uint16_t frameCount)
{
    // The fraction is cut down to a whole frame: with 100 frames, 0.25 gives 0.75 * 100 + 1 = 76,
    // and 0.995 gives 1.5, so frame 1. The shown fraction starts at 1 and only falls, so the
    // result does not drop below 1.
    const float frame = (1.0f - shownFraction) * float(frameCount) + 1.0f;
    return uint16_t(int32_t(frame));
}

void KyBossHealthBarComponent::PostInitialize()
{
    if (KyMovieClipHandle::IsExportedClip(kClipName))
        KyMovieClipHandle::NewMovieClip(m_clip, kClipName);
    KyMovieClipObject* clip = GetClip();
    if (clip == nullptr)
        return;
    KyLevelHudLocal::AddToHudLayer(clip, kHudDepth);
    clip->GotoAndPlay(1);
    clip->SetPositionXYZ(
        Math::KyVector3(KyLevelHudLocal::ScreenWidth() * 0.5f, KyLevelHudLocal::ScreenHeight() * 0.5f, 0.0f));
    if (KyMovieClipRef icon = clip->GetChildByName("bossIcon"); icon.IsValid())
    {
        // The icon clip holds one frame per boss: it stays on the boss's own
        // (playing on, it would show every boss's icon in turn), while what
        // that frame holds goes on playing.
        if (m_iconFrame.IsEmpty())
            icon.GotoFrame(1, false);
        else
            icon.GotoLabel(m_iconFrame.CStr(), false);
        if (KyMovieClipRef text = icon.GetChild("text"); text.IsValid())
        {
            m_nameText.SetTextKey(KyHash(NameTextId(m_iconFrame.CStr())));
            m_nameText.SetTarget(text.GetClip());
        }
    }
    // A "ShowHealthBar" message may have come before the clip existed; its stored answer takes
    // effect here.
    if (!m_visible)
        clip->SetVisible(false);
}

void KyBossHealthBarComponent::Tick(float /*dt*/)
{
    KyMovieClipObject* clip = GetClip();
    if (clip == nullptr)
        return;
    KyMovieClipRef bar = clip->GetChildByName("bar");
    float health = 0.0f, maxHealth = 0.0f;
    // The negated comparison also turns away a NaN maximum, and keeps zero out of the division
    // below.
    if (!KyHealthUtils::QueryOwnHealth(GetEntityHandle(), health, maxHealth) || !(maxHealth > 0.0f))
        return;
    // After 80 of 100 the fraction is 0.8; healing to 95 leaves it there, and a drop to 60 makes
    // it 0.6.
    m_shownFraction = std::min(m_shownFraction, health / maxHealth);
    if (bar.IsValid())
        bar.GotoAndPlay(BarFrame(m_shownFraction, bar.GetTotalFrames()));
}

int32_t KyBossHealthBarComponent::HandleMessage(KyEntityMessage& message)
{
    if (message.GetId() == kMsgShowHealthBar)
    {
        message.SetFlag(KyEntityMessage::kFlagHandled);
        // Stored even without a clip, so that PostInitialize can apply it.
        m_visible = message.GetArgument<bool>();
        if (KyMovieClipObject* clip = GetClip())
            clip->SetVisible(m_visible);
        return kMsgResultHandled;
    }
    return KyComponentBase::HandleMessage(message);
}

void KyBossHealthBarComponent::RemoveEntity()
{
    m_clip.RemoveFromParentAndRelease();
    m_nameText.SetTarget(nullptr);
    KyComponentBase::RemoveEntity();
}
