/*
 * Creates a preview character from an entity template and shows it in one of two ways, fixed by
 * the mode given at construction: under a private node drawn on a movie clip, or in the world
 * layer at the item's place on the screen. CreateCharacter comes first; without a character the
 * setters and the Play methods do nothing. They steer it by entity messages, while Tick keeps its
 * place and visibility in step with the item. Releasing takes it out of its layer or node before
 * it is destroyed.
 */
#include "game/menus/setup/KyPlayerSetupDuvevMenuItem.h"
#include "game/menus/setup/KyPlayerSetupDuvevMenuItem_local.h"

#include <algorithm>
#include <cstring>

#include "engine/core/KyHash.h"
#include "engine/core/KyLog.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/entity/messages/KyStatModifierMessage.h"
#include "engine/render/KyCameraOrthographic.h"
#include "engine/render/KyLayer.h"
#include "engine/render/KyLayerManager.h"
#include "engine/ui/KyDisplayNodeRenderDelegate.h"
#include "engine/ui/KyMenuManager.h"
#include "game/actors/KyEquipmentDisplayData.h"
#include "game/data/KyGameDesignData.h"
#include "game/online/KyGameServices.h"
#include "game/online/KyInformPaletteMessage.h"

KY_DEFINE_TYPE_RECORD(KyPlayerSetupDuvevMenuItem, KyMenuItem::GetStaticType())

namespace
{
// The names are hashed at compile time, so an id reaches its handler only while the spelling stays
// exactly the same.
constexpr uint32_t kMsgAssemble = KyHash::Compute("CharacterControlGotoSetupAssemble");
constexpr uint32_t kMsgDead = KyHash::Compute("CharacterControlGotoSetupDead");
constexpr uint32_t kMsgIdle = KyHash::Compute("CharacterControlGotoSetupIdle");
constexpr uint32_t kMsgEnableShoot = KyHash::Compute("RequestEnableShoot");
constexpr uint32_t kMsgChangeWeapon = KyHash::Compute("CharacterChangeWeapon");
constexpr uint32_t kMsgEquipmentDisplay = KyHash::Compute("SetEquipmentDisplayInfo");
constexpr uint32_t kMsgSetPalette = KyHash::Compute("SetPalette");
constexpr uint32_t kMsgAntennaPhysics = KyHash::Compute("EnableAntennaPhysics");
// One hat is spread over these three clips, and SendHat sets them to the same frame.
constexpr const char* kHatPieces[] = {"duvev.hat0", "duvev.hat1", "duvev.hat2"};
// The menus are laid out for a view this wide.
constexpr float kMenuLayoutWidth = 1280.0f;
}  // namespace

KyPlayerSetupDuvevMenuItem::KyPlayerSetupDuvevMenuItem(int32_t mode) : m_mode(mode)
{
    SetItemFlag(kItemFocusable, false);
}

KyPlayerSetupDuvevMenuItem::~KyPlayerSetupDuvevMenuItem()
{
    // The delegate goes first, because it draws the node the character hangs under.
    ReleaseDelegate();
    ReleaseCharacter();
}

void KyPlayerSetupDuvevMenuItem::ReleaseDelegate()
{
    if (m_delegate == nullptr)
        return;
    m_delegate->SetDisplayNode(nullptr);
    m_delegate->SetTarget(nullptr);
    delete m_delegate;
    m_delegate = nullptr;
}

void KyPlayerSetupDuvevMenuItem::DrawOnClip(KyFlashMovieClip* clip)
{
    if (m_mode != kModeMenu)
        return;
    // A null clip only stops the drawing: the delegate and the node are kept for the next clip.
    if (clip == nullptr)
    {
        if (m_delegate != nullptr)
            m_delegate->SetTarget(nullptr);
        return;
    }
    Attach();
    // Attach makes the node only when there is a character to hang under it. Without one the node
    // is made here, and the character joins it later through Tick or a Play method.
    if (m_privateNode.Get() == nullptr)
        m_privateNode = new KyDisplayNodeObject();
    if (m_delegate == nullptr)
        m_delegate = new KyDisplayNodeRenderDelegate();
    m_delegate->SetDisplayNode(m_privateNode.Get());
    m_delegate->SetTarget(clip);
}

KyFlashMovieClip* KyPlayerSetupDuvevMenuItem::GetDrawClip() const
{
    return m_delegate != nullptr ? m_delegate->GetOwnerClip() : nullptr;
}

void KyPlayerSetupDuvevMenuItem::ReleaseCharacter()
{
    // The local pointer keeps the entity alive while the layer and the parent let go of it, and
    // the member is already null should anything look at it meanwhile.
    KySmartPointer<KyEntity> character = m_character;
    m_character = nullptr;
    if (character.Get() == nullptr)
        return;
    if (m_mode == kModeWorld)
        if (KyLayerManager* layers = KyGameServices::Get().m_layerManager)
            layers->RemoveFromLayer(kWorldLayer, character.Get());
    if (KyDisplayNodeObject* parent = character->GetParent())
        parent->RemoveChild(character.Get());
    character->Destroy();
}

bool KyPlayerSetupDuvevMenuItem::CreateCharacter(KyEntityTemplateSource* templates, const char* templateName)
{
    static constexpr const char* kFunction = "KyPlayerSetupDuvevMenuItem::CreateCharacter";
    // The old character goes before the new template is even looked up, so after a false return
    // there is no character at all.
    ReleaseCharacter();
    // The gun name and modifiers described the old character. Were the name kept, SetGun would
    // take the same gun for already sent and the new character would never get it.
    m_gunName = "";
    m_statModifiers.clear();
    if (templates == nullptr || templateName == nullptr || templateName[0] == '\0')
        return false;
    const KyEntityTemplate* found = templates->FindTemplate(templateName);
    if (found == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to find %s in entity library", templateName);
        return false;
    }
    KySmartPointer<KyEntity> character = new KyEntity();
    if (!found->PopulateEntity(character.Get()))
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "Failed to populate entity from template '%s'", templateName);
        character->Destroy();
        return false;
    }
    // A preview stays out of the game's registry of player characters and
    // plays on a fixed control word of its own instead of a pad.
    KyPlayerControlComponent* control = character->GetComponent<KyPlayerControlComponent>();
    // The flag is set before InitializeComponents, so that the components find it when they start;
    // the control word follows once they are initialised. A word of 0 has no control flag set.
    if (control != nullptr)
        control->SetPreviewCharacter(true);
    character->InitializeComponents();
    if (control != nullptr)
        control->PushOverrideControlFlags(0);
    // No part in the physics: the body is out of the simulation and the
    // entity's position is not handed to it.
    if (KyComponentCollision* collision = character->GetComponent<KyComponentCollision>())
    {
        collision->GetInterface().SetBodyActive(false);
        collision->UpdateGravityScale();
        collision->SetStepSyncEnabled(false);
    }
    // Stored only now, so that a failed attempt never leaves a half-built character in the member.
    m_character = character;
    KyEntityMessage antenna(kMsgAntennaPhysics);
    antenna.SetArgument(false);
    m_character->HandleMessage(antenna);
    m_character->SetDepth(0);
    m_character->SetPosition(0.0f, 0.0f);
    // Hidden until the first Tick, which places it and then copies the item's visibility, so it
    // does not flash up at the origin.
    m_character->SetVisible(false);
    return true;
}

void KyPlayerSetupDuvevMenuItem::PutInWorld()
{
    KyLayerManager* layers = KyGameServices::Get().m_layerManager;
    if (m_mode != kModeWorld || m_character.Get() == nullptr || layers == nullptr)
        return;
    // Removing it first keeps the character from being in the layer twice and lets a repeated call
    // apply a changed depth. Until it is in a layer, PlaceInWorld has no camera to work with and
    // returns.
    layers->RemoveFromLayer(kWorldLayer, m_character.Get());
    layers->AddToLayer(kWorldLayer, m_character.Get(), m_character->GetDepth());
}

// In menu mode the character hangs under the item's private node.
void KyPlayerSetupDuvevMenuItem::Attach()
{
    // A character that already has a parent is left where it is, so callers may run this as often
    // as they like.
    if (m_mode != kModeMenu || m_character.Get() == nullptr || m_character->GetParent() != nullptr)
        return;
    if (m_privateNode.Get() == nullptr)
        m_privateNode = new KyDisplayNodeObject();
    m_privateNode->AddChild(m_character.Get(), 0);
}

// Sends a message without arguments. The callers have to check m_character first, as it is used
// here unchecked.
int32_t KyPlayerSetupDuvevMenuItem::Send(uint32_t messageId)
{
    KyEntityMessage message(messageId);
    return m_character->HandleMessage(message);
}

void KyPlayerSetupDuvevMenuItem::PlayAssemble()
{
    if (m_character.Get() == nullptr)
        return;
    Attach();
    Send(kMsgAssemble);
}

bool KyPlayerSetupDuvevMenuItem::PlayDead()
{
    if (m_character.Get() == nullptr)
        return false;
    // The character is hung into the node before the message, so that it is already in place when
    // its new state begins.
    Attach();
    // The result tells whether the character took the message, unlike PlayAssemble and PlayIdle,
    // which report nothing.
    return Send(kMsgDead) == kMsgResultHandled;
}

void KyPlayerSetupDuvevMenuItem::PlayIdle(int32_t value)
{
    if (m_character.Get() == nullptr)
        return;
    Attach();
    KyEntityMessage message(kMsgIdle);
    message.SetArgument(value);
    m_character->HandleMessage(message);
}

void KyPlayerSetupDuvevMenuItem::SetShootEnabled(bool enabled)
{
    if (m_character.Get() == nullptr)
        return;
    // Sent every time: only the set-up idle the character reaches later takes it.
    m_shootEnabled = enabled;
    KyEntityMessage message(kMsgEnableShoot);
    message.SetArgument(enabled);
    m_character->HandleMessage(message);
}

void KyPlayerSetupDuvevMenuItem::SetGun(const char* gunName)
{
    const char* name = gunName != nullptr ? gunName : "";
    // A null name counts as empty, which is also the state after CreateCharacter, so clearing the
    // gun of a new character sends nothing.
    if (m_character.Get() == nullptr || std::strcmp(name, m_gunName.CStr()) == 0)
        return;
    m_gunName = name;
    KyEntityMessage message(kMsgChangeWeapon);
    // The message carries a pointer, so it points at the member's copy, which stays valid after
    // the caller's string is gone.
    message.SetArgument<const char*>(m_gunName.CStr());
    m_character->HandleMessage(message);
}

void KyPlayerSetupDuvevMenuItem::SetHat(uint32_t hatId)
{
    if (m_character.Get() != nullptr)
        SendHat(*m_character, hatId);
}

bool KyPlayerSetupDuvevMenuItem::SendHat(KyEntity& character, uint32_t hatId)
{
    KyGameDesignData* design = KyGameDesignData::PeekInstance();
    const KyArmoryLibrary* armory = design != nullptr ? design->GetArmoryLibrary() : nullptr;
    KyHatData hat;
    // Nothing has been sent yet at this point, so an unknown id leaves the present hat as it is.
    if (armory == nullptr || !armory->GetHatData(hatId, hat))
        return false;
    KyEquipmentDisplayData info;
    info.useNamedClip = 1;
    // Capped because the field has eight bits: a plain cast would turn frame 300 into 44, and this
    // gives 255.
    info.frame = uint8_t(std::min<uint32_t>(hat.frame, 255u));
    for (const char* piece : kHatPieces)
    {
        // The same local info is passed by address for each piece and then changed for the next,
        // so a handler must read it during the call and not keep the pointer.
        info.attachmentName = piece;
        KyEntityMessage message(kMsgEquipmentDisplay);
        message.SetArgument<const KyEquipmentDisplayData*>(&info);
        character.HandleMessage(message);
    }
    return true;
}

void KyPlayerSetupDuvevMenuItem::SetPalette(uint32_t groupHash, uint32_t paletteHash)
{
    if (m_character.Get() == nullptr)
        return;
    // Neither the palette nor the hat is remembered here, so both have to be sent again after
    // CreateCharacter.
    KyEntityMessage message(kMsgSetPalette);
    message.SetArgument(KyPaletteHandle{groupHash, paletteHash});
    m_character->HandleMessage(message);
}

void KyPlayerSetupDuvevMenuItem::SetStatModifiers(const std::vector<KyStatModifier>& modifiers)
{
    if (m_character.Get() == nullptr)
        return;
    const KyEntityHandle& handle = m_character->GetHandle();
    // The old set is taken back before the new one is added, otherwise the modifiers would pile up
    // with each call. The copy kept in m_statModifiers is what makes this removal possible next
    // time.
    for (const KyStatModifier& modifier : m_statModifiers)
        KyStatModifierMessage::Remove(handle, modifier);
    m_statModifiers = modifiers;
    for (const KyStatModifier& modifier : m_statModifiers)
        KyStatModifierMessage::Add(handle, modifier);
}

void KyPlayerSetupDuvevMenuItem::PlaceInWorld()
{
    // In menu mode the parent is the private node and not a layer, so the method ends here and the
    // character stays at its place in the node.
    KyLayer* layer = m_character.Get() != nullptr ? KyDynamicCast<KyLayer>(m_character->GetParent()) : nullptr;
    auto* world = layer != nullptr ? KyDynamicCast<KyCameraOrthographic>(layer->GetCamera()) : nullptr;
    if (world == nullptr)
        return;
    UpdateTransformIfDirty();
    const Math::KyVector3& at = GetWorldPosition();
    Math::KyVector3 screen(at.x, at.y, 0.0f);
    float factor = 1.0f;
    const KyMenuManager* menus = KyMenuManager::PeekInstance();
    if (const KyCameraOrthographic* menuCamera = menus != nullptr ? menus->GetCamera() : nullptr)
    {
        // The menu camera is only read here, so when its matrices are out of date a copy is
        // updated and used in its place.
        if (menuCamera->IsDirty())
        {
            KyCameraOrthographic current(*menuCamera);
            current.UpdateMatrices();
            screen = current.WorldToScreen(screen);
        }
        else
            screen = menuCamera->WorldToScreen(screen);
        // Makes up for a menu view of another width: a view 640 wide gives 1280 / 640 = 2, one
        // 1280 wide gives 1. Without a usable width the factor stays 1.
        if (menuCamera->GetViewWidth() > 0.0f)
            factor = kMenuLayoutWidth / menuCamera->GetViewWidth();
    }
    if (world->IsDirty())
        world->UpdateMatrices();
    // The screen point is the link between the two cameras: the menu camera has turned the item's
    // position into it, and the world camera turns it back into a position in its own space.
    const Math::KyVector3 point = world->ScreenToWorld(screen);
    m_character->SetPosition(point.x, point.y);
    const Math::KyVector3& scale = GetScale();
    // The item's own scale is applied on top, so a factor of 2 and a scale of 1.5 give 3.
    m_character->SetScale(factor * scale.x, factor * scale.y);
}

void KyPlayerSetupDuvevMenuItem::Tick(float dt)
{
    KyMenuItem::Tick(dt);
    if (m_character.Get() == nullptr)
        return;
    if (m_mode == kModeMenu)
    {
        // Repeated each frame, so a character created after DrawOnClip is picked up here without
        // another call. Only menu mode ticks the character from this method.
        Attach();
        m_character->Tick(dt);
    }
    // The character is placed before it is made visible, so the first frame it is seen in already
    // has the right position.
    PlaceInWorld();
    // The character is seen exactly while the item is.
    m_character->SetVisible(IsVisible());
}

void KyPlayerSetupDuvevMenuItem::Destroy()
{
    ReleaseDelegate();
    ReleaseCharacter();
    // The node is let go after the character has been taken out of it. The destructor repeats the
    // two releases above, which then find nothing left to do.
    m_privateNode = nullptr;
    KyMenuItem::Destroy();
}
