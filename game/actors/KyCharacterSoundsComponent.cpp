/*
 * Turns the events of a character into sound requests for its entity. HandleMessage maps each
 * message id to a bank name read from XML or set as a property, and Play passes the name to
 * KySoundMessage with the owner as both sender and target. Ambient loop and screams come from a
 * voice that PostInitialize draws from the voice group, so the group has to be set before that
 * call. Tick keeps both going: it repeats an ambient request that gave no handle and decides what
 * follows a finished scream. Looping tags live in a map keyed by the hash of their id and count
 * their starts.
 */
#include "game/actors/KyCharacterSoundsComponent.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include <tinyxml2.h>

#include "engine/core/KyHash.h"
#include "engine/core/KyLogManager.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/core/KySerialize.h"
#include "engine/core/KyTypeRecord.h"
#include "engine/entity/KyComponentFactory.h"
#include "engine/entity/KyEntity.h"
#include "engine/entity/KyEntityMessage.h"
#include "engine/media/KyAudioControl.h"
#include "game/actors/KyCharacterCombat_local.h"
#include "game/actors/KyHealthComponent.h"
#include "game/online/KySoundMessage.h"
#include "game/data/KyGameDesignData.h"
#include "game/data/KyVoiceLibrary.h"

KY_DEFINE_TYPE_RECORD(KyCharacterSoundsComponent, KyComponentBase::GetStaticType())

namespace
{
namespace SoundsMsg
{
// The ids are hashes of the message names, so a sender reaches this component only by hashing
// exactly the same text.
constexpr uint32_t InformDeath = KyHash::Compute("InformDeath");
constexpr uint32_t PlayJumpSound = KyHash::Compute("PlayJumpSound");
constexpr uint32_t PlayRollSound = KyHash::Compute("PlayRollSound");
constexpr uint32_t InformHurt = KyHash::Compute("Damage.InformHurt");
constexpr uint32_t RideStart = KyHash::Compute("DuvevRideStart");
constexpr uint32_t RideEnd = KyHash::Compute("DuvevRideEnd");
constexpr uint32_t PlayFacePlantSound = KyHash::Compute("PlayFacePlantSound");
constexpr uint32_t PlayLowHealthSound = KyHash::Compute("PlayLowHealthSound");
constexpr uint32_t PlayScreamSound = KyHash::Compute("PlayScreamSound");
constexpr uint32_t SetProperty = KyHash::Compute("SetProperty");
constexpr uint32_t GetProperty = KyHash::Compute("GetProperty");
constexpr uint32_t InformPickedUp = KyHash::Compute("InformPickedUp");
constexpr uint32_t PlaySoundTag = KyHash::Compute("PlaySoundTag");
}  // namespace SoundsMsg

// The string properties in one table: name hash, XML name and the member.
struct SoundField
{
    // Hash the property messages look for; 0 marks a field that can be set from XML alone.
    uint32_t property;
    const char* xml;
    KyStringFixed<64> KyCharacterSoundsComponent::*member;
};

// Null both for a missing child and for one without text, so callers treat an empty element as if
// it were not there.
const char* SoundsText(const tinyxml2::XMLElement* element, const char* name)
{
    const tinyxml2::XMLElement* child = element->FirstChildElement(name);
    return child != nullptr ? child->GetText() : nullptr;
}
}  // namespace

// The fields, kept here to reach the private members.
struct KyCharacterSoundsFields
{
    // Clone, ReadXml, WriteXml and the property calls all loop over this one table, so a new sound
    // string needs just its member and a row here. It is a struct of its own because the header
    // makes it a friend, which lets it form pointers to the private members.
    static const SoundField* Get(size_t& count)
    {
        using C = KyCharacterSoundsComponent;
        static const SoundField kFields[] = {
            {KyHash::Compute("JumpSound"), "jumpsound", &C::m_jumpSound},
            {KyHash::Compute("RollSound"), "rollsound", &C::m_rollSound},
            {0, "rollattacksound", &C::m_rollAttackSound},
            {KyHash::Compute("PainSound"), "painsound", &C::m_painSound},
            {KyHash::Compute("DeathSound"), "deathsound", &C::m_deathSound},
            {KyHash::Compute("DuvevRideSound"), "alienridesound", &C::m_alienRideSound},
            {KyHash::Compute("FacePlantSound"), "faceplantsound", &C::m_facePlantSound},
            {KyHash::Compute("LowHealthSound"), "lowhealthsound", &C::m_lowHealthSound},
            {KyHash::Compute("VoiceGroup"), "voicegroup", &C::m_voiceGroup},
        };
        count = sizeof(kFields) / sizeof(kFields[0]);
        return kFields;
    }
};

KyCharacterSoundsComponent::KyCharacterSoundsComponent(int32_t priority) : KyComponentBase(priority) {}

KyCharacterSoundsComponent::~KyCharacterSoundsComponent() = default;

KyComponentBase* KyCharacterSoundsComponent::Create() { return new (std::nothrow) KyCharacterSoundsComponent(); }

// Copies the configuration and not what is playing: the strings, the scream chance and the tags go
// over, while voice, scream and ambient handles are not copied here.
KyComponentBase* KyCharacterSoundsComponent::Clone(const KyComponentBase* source)
{
    KyComponentBase* copy = KyComponentFactory::CloneBase(source, GetStaticType(), kTypeName);
    if (copy != nullptr)
    {
        const auto* from = static_cast<const KyCharacterSoundsComponent*>(source);
        auto* to = static_cast<KyCharacterSoundsComponent*>(copy);
        size_t count = 0;
        const SoundField* fields = KyCharacterSoundsFields::Get(count);
        for (size_t i = 0; i < count; ++i)
            to->*fields[i].member = from->*fields[i].member;
        to->m_longScreamChance = from->m_longScreamChance;
        to->m_tags = from->m_tags;
        // The map was copied whole, including handles to sounds the source started. They are
        // emptied so that the copy never stops a sound of the source, and its start counts begin
        // at zero.
        for (auto& [id, tag] : to->m_tags)
        {
            tag.playing = KySoundPlayHandle();
            tag.count = 0;
        }
    }
    return copy;
}

// Missing children leave the members at their present values, and a null element counts as
// success. A faulty tag is logged or skipped without failing the read.
bool KyCharacterSoundsComponent::ReadXml(const tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return true;
    KyComponentBase::ReadXml(element);
    size_t count = 0;
    const SoundField* fields = KyCharacterSoundsFields::Get(count);
    for (size_t i = 0; i < count; ++i)
        if (const char* text = SoundsText(element, fields[i].xml))
            this->*fields[i].member = text;
    if (const tinyxml2::XMLElement* chance = element->FirstChildElement("longscreamchance"))
        KySerialize::FromXML(chance, m_longScreamChance);
    for (const tinyxml2::XMLElement* child = element->FirstChildElement("soundtag"); child != nullptr;
         child = child->NextSiblingElement("soundtag"))
    {
        Tag tag;
        const char* sound = SoundsText(child, "sound");
        const char* id = SoundsText(child, "id");
        // When both children are missing, the log names "sound", as that one is tested first.
        if (sound == nullptr || id == nullptr)
        {
            KyLog(kLogError, g_logChannelDefault, "KySerialize::FromXML", "Failed to find tag %s",
                  sound == nullptr ? "sound" : "id");
            continue;
        }
        tag.sound = sound;
        tag.id = id;
        if (const tinyxml2::XMLElement* looping = child->FirstChildElement("looping"))
            KySerialize::FromXML(looping, tag.looping);
        if (tag.sound.IsEmpty() || tag.id.IsEmpty())
            continue;
        m_tags.emplace(KyHash::Compute(tag.id.CStr()), tag);  // the first tag of an id wins
    }
    return true;
}

// Writes only what differs from a fresh component: empty strings are left out, and so is a chance
// of exactly 0.5, the member's default. Reading the result back therefore gives the same values.
bool KyCharacterSoundsComponent::WriteXml(tinyxml2::XMLElement* element)
{
    if (element == nullptr)
        return false;
    tinyxml2::XMLElement* own = element->InsertNewChildElement(kTypeName);
    if (own == nullptr)
        return false;
    KyComponentBase::WriteXml(own);  // the serial attribute
    size_t count = 0;
    const SoundField* fields = KyCharacterSoundsFields::Get(count);
    for (size_t i = 0; i < count; ++i)
    {
        const KyStringFixed<64>& value = this->*fields[i].member;
        if (value.IsEmpty())
            continue;
        tinyxml2::XMLElement* child = own->InsertNewChildElement(fields[i].xml);
        if (child == nullptr)
            return false;
        child->SetText(value.CStr());
    }
    if (m_longScreamChance != 0.5f)
        if (tinyxml2::XMLElement* chance = own->InsertNewChildElement("longscreamchance"))
            chance->SetText(m_longScreamChance);
    for (const auto& [id, tag] : m_tags)
    {
        tinyxml2::XMLElement* child = own->InsertNewChildElement("soundtag");
        if (child == nullptr)
            return false;
        child->InsertNewChildElement("sound")->SetText(tag.sound.CStr());
        child->InsertNewChildElement("id")->SetText(tag.id.CStr());
        if (tag.looping)
            child->InsertNewChildElement("looping")->SetText("true");
    }
    return true;
}

// The voice is drawn once per entity, so characters of the same group can sound different. The
// health component is told about the low health sound only when a bank is set for it.
void KyCharacterSoundsComponent::PostInitialize()
{
    if (!m_voiceGroup.IsEmpty())
        if (const KyGameDesignData* design = KyGameDesignData::PeekInstance())
            if (const KyVoiceLibrary* voices = const_cast<KyGameDesignData*>(design)->GetVoiceLibrary())
                SetVoice(voices->GetRandomVoice(KyHash::Compute(m_voiceGroup.CStr())));
    if (!m_lowHealthSound.IsEmpty())
    {
        const KyEntity* entity = m_owner.IsValid() ? m_owner.Get() : nullptr;
        if (auto* health = entity != nullptr ? entity->GetComponent<KyHealthComponent>() : nullptr)
            health->SetLowHealthSoundEnabled(true);
    }
}

// Only the pointer is kept, so the voice data has to outlive this component. A null voice is
// accepted: ambient and screams then do nothing.
void KyCharacterSoundsComponent::SetVoice(const KyVoiceData* voice)
{
    m_voice = voice;
    StartAmbient();
}

// Only looping tags ever store a handle, so these are the ones stopped here. Clearing handle and
// count leaves the tag ready for a first start.
void KyCharacterSoundsComponent::RemoveEntity()
{
    for (auto& [id, tag] : m_tags)
    {
        if (!tag.playing.IsEmpty())
            KyAudioControl::StopSound(tag.playing);
        tag.playing = KySoundPlayHandle();
        tag.count = 0;
    }
    KyComponentBase::RemoveEntity();
}

// --- playing ------------------------------------------------------------------------

void KyCharacterSoundsComponent::Play(const KyStringFixed<64>& sound, bool tracked, KySoundPlayHandle* out)
{
    KySoundPlayHandle handle;
    // Without a bank name nothing is requested, yet the caller's handle is still overwritten with
    // an empty one, so it never keeps pointing at an earlier sound.
    if (!sound.IsEmpty())
        KySoundMessage::RequestPlaySound(handle, m_owner, m_owner, sound.CStr(), true, false, tracked);
    if (out != nullptr)
        *out = handle;
}

void KyCharacterSoundsComponent::StartAmbient()
{
    if (m_voice == nullptr || m_voice->ambient.IsEmpty())
        return;
    KySoundMessage::RequestPlaySound(m_ambient, m_owner, m_owner, m_voice->ambient.CStr(), true, true, true);
    // An empty handle means the request was not served, for instance when it came too early. Tick
    // then asks again every frame until a handle comes back or StopAmbient clears the flag.
    m_ambientRetry = m_ambient.IsEmpty();
}

void KyCharacterSoundsComponent::StopAmbient()
{
    if (!m_ambient.IsEmpty())
        KySoundMessage::RequestStopSound(m_owner, m_owner, m_ambient);
    m_ambient = KySoundPlayHandle();
    // The retry has to be dropped as well, or the next Tick would start the loop again after a
    // death or pickup.
    m_ambientRetry = false;
}

// Moves the scream on by one step, both when a ride starts and when a scream has finished. From
// none it picks long or short; from short it goes back to none and plays nothing; long stays long
// and is played again. A ride thus gives either one short scream or long screams repeated until
// the ride ends.
void KyCharacterSoundsComponent::StepScream(bool allowLong)
{
    if (m_voice == nullptr)
        return;
    if (m_screamState == kScreamNone)
    {
        // A cosmetic draw: ride messages can arrive on job threads, so the
        // shared seeded generator of the game's simulation is not used.
        if (allowLong && !m_voice->longScream.IsEmpty() &&
            KyRandNonDetNumManager::GetInstance()->RandUnit() <= 0.5f)
            m_screamState = kScreamLong;
        else if (!m_voice->shortScream.IsEmpty())
            m_screamState = kScreamShort;
    }
    else if (m_screamState == kScreamShort)
        m_screamState = kScreamNone;
    if (m_screamState == kScreamLong)
        Play(m_voice->longScream, true, &m_scream);
    else if (m_screamState == kScreamShort)
        Play(m_voice->shortScream, true, &m_scream);
}

// The scream asked for by message, without a random draw. The first call plays the short scream; a
// call while the state is still short only resets it to none, and one during a long scream plays
// the long one again.
void KyCharacterSoundsComponent::PlayScream()
{
    if (m_voice == nullptr)
        return;
    if (m_screamState == kScreamNone)
    {
        if (m_voice->shortScream.IsEmpty())
            return;
        m_screamState = kScreamShort;
        Play(m_voice->shortScream, true, &m_scream);
    }
    else if (m_screamState == kScreamShort)
        m_screamState = kScreamNone;
    else
        Play(m_voice->longScream, true, &m_scream);
}

void KyCharacterSoundsComponent::Tick(float dt)
{
    (void)dt;
    if (!m_scream.IsEmpty())
    {
        // Without audio the playing state is not asked for, so the handle and the scream state
        // stay as they are.
        if (KyAudioControl::HasAudio() && !KyAudioControl::IsSoundPlaying(m_scream))
        {
            // Emptied before the step, because StepScream may store a new handle, which clearing
            // afterwards would lose.
            m_scream = KySoundPlayHandle();
            if (m_screamState == kScreamShort || m_screamState == kScreamLong)
                StepScream(true);
        }
    }
    if (m_ambientRetry)
        StartAmbient();
}

// Starts of a looping tag are counted so that several users can share one sound. Three starts
// request it once and bring the count to 3; the first two stops only lower it to 1, and the third
// stops the sound. A tag that does not loop is requested on every start and keeps no handle, so
// stopping it does nothing. Unknown ids are ignored.
void KyCharacterSoundsComponent::PlaySoundTag(uint32_t id, bool start)
{
    auto found = m_tags.find(id);
    if (found == m_tags.end())
        return;
    Tag& tag = found->second;
    if (start)
    {
        if (tag.looping && !tag.playing.IsEmpty())
        {
            ++tag.count;
            return;
        }
        KySoundPlayHandle handle;
        KySoundMessage::RequestPlaySound(handle, m_owner, m_owner, tag.sound.CStr(), true, tag.looping, false);
        if (tag.looping)
        {
            tag.playing = handle;
            tag.count = 1;
        }
        return;
    }
    // Also catches surplus stops, so the count cannot fall below zero.
    if (tag.playing.IsEmpty())
        return;
    if (--tag.count <= 0)
    {
        KySoundMessage::RequestStopSound(m_owner, m_owner, tag.playing);
        tag.playing = KySoundPlayHandle();
        tag.count = 0;
    }
}

// --- messages -----------------------------------------------------------------------

bool KyCharacterSoundsComponent::SetProperty(uint32_t name, const char* text)
{
    // This property carries a number and not a bank name, so it is handled ahead of the table.
    // Text that is null or does not begin with a number gives 0.
    if (name == KyHash::Compute("LongScreamSound"))
    {
        m_longScreamChance = text != nullptr ? std::strtof(text, nullptr) : 0.0f;
        return true;
    }
    size_t count = 0;
    const SoundField* fields = KyCharacterSoundsFields::Get(count);
    // The test against 0 keeps the XML-only row from answering to a name of 0. Null text clears
    // the field, which silences that sound.
    for (size_t i = 0; i < count; ++i)
        if (fields[i].property != 0 && fields[i].property == name)
        {
            this->*fields[i].member = text != nullptr ? text : "";
            return true;
        }
    return false;
}

bool KyCharacterSoundsComponent::GetProperty(uint32_t name, KyStringFixed<64>& out) const
{
    if (name == KyHash::Compute("LongScreamSound"))
    {
        char text[64];
        std::snprintf(text, sizeof(text), "%f", double(m_longScreamChance));
        out = text;
        return true;
    }
    size_t count = 0;
    const SoundField* fields = KyCharacterSoundsFields::Get(count);
    for (size_t i = 0; i < count; ++i)
        if (fields[i].property != 0 && fields[i].property == name)
        {
            out = this->*fields[i].member;
            return true;
        }
    return false;
}

// A known event counts as handled even if its bank is empty and nothing plays; only the property
// messages report failure. Any other id goes on to the base class.
int32_t KyCharacterSoundsComponent::HandleMessage(KyEntityMessage& message)
{
    const uint32_t id = message.GetId();
    if (id == SoundsMsg::InformDeath)
    {
        StopAmbient();
        Play(m_deathSound, true);
    }
    else if (id == SoundsMsg::PlayJumpSound)
        Play(m_jumpSound, true);
    else if (id == SoundsMsg::PlayRollSound)
        Play(message.GetArgument<bool>() && !m_rollAttackSound.IsEmpty() ? m_rollAttackSound : m_rollSound, true);
    else if (id == SoundsMsg::InformHurt)
    {
        const auto* hit = message.GetPointerArgument<KyDamageMessage::tApplyDamageInfo>();
        // Hits that take no health stay silent, as does a message without hit data.
        if (hit != nullptr && hit->damage > 0.0f)
            Play(m_painSound, false);
    }
    else if (id == SoundsMsg::RideStart)
        StepScream(true);
    else if (id == SoundsMsg::RideEnd)
    {
        if (!m_scream.IsEmpty())
        {
            // Back to none, so that Tick does not chain another long scream and the next ride
            // draws afresh.
            m_screamState = kScreamNone;
            KySoundMessage::RequestStopSound(m_owner, m_owner, m_scream);
            m_scream = KySoundPlayHandle();
        }
    }
    else if (id == SoundsMsg::PlayFacePlantSound)
        Play(m_facePlantSound, true);
    else if (id == SoundsMsg::PlayLowHealthSound)
        Play(m_lowHealthSound, true);
    else if (id == SoundsMsg::PlayScreamSound)
        PlayScream();
    else if (id == SoundsMsg::SetProperty)
        return SetProperty(message.GetArgument<uint32_t>(), message.GetResult<const char*>()) ? kMsgResultHandled
                                                                                               : kMsgResultNotHandled;
    else if (id == SoundsMsg::GetProperty)
    {
        auto* out = message.GetResult<KyStringFixed<64>*>();
        return out != nullptr && GetProperty(message.GetArgument<uint32_t>(), *out) ? kMsgResultHandled
                                                                                     : kMsgResultNotHandled;
    }
    else if (id == SoundsMsg::InformPickedUp)
        StopAmbient();
    else if (id == SoundsMsg::PlaySoundTag)
        PlaySoundTag(message.GetArgument<unsigned int>(), message.GetResult<bool>());
    else
        return KyComponentBase::HandleMessage(message);
    return kMsgResultHandled;
}
