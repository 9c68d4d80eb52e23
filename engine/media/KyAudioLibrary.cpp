/*
 * Parses the audio design files and picks random sounds from banks. Each loader opens one
 * document, walks its entries in order and hands each to a parse method, which logs a bad entry
 * and skips it without ending the load. Studio groups and sounds pass straight to the audio
 * manager, while banks are kept in m_banks. LoadFromFile has to run before LoadBanks, since a
 * bank's instance limit is attached only to labels the manager has already registered. The
 * KyAudioUtils functions at the end reach the manager through PeekInstance and answer an empty or
 * false result when there is none.
 */
#include "engine/media/KyAudioLibrary.h"

#include <strings.h>
#include <tinyxml2.h>

#include <algorithm>

#include "engine/core/KyLog.h"
#include "engine/core/KyRandNumManager.h"
#include "engine/media/KyAudioManager.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/KyXMLDocument.h"

namespace
{
// The position is the channel index used throughout the audio code: "music" is 1, "dialog" 2,
// "narrator" 5. Reordering the names would reroute sounds and change which channels duck others by
// default.
const char* const kChannelNames[8] = {"sfx", "music", "dialog", "ui", "voicechat", "narrator", "video", "engine7"};

// Loads a design file and finds its root; logs and answers null on failure.
const tinyxml2::XMLElement* LoadRoot(KyXMLDocument& document, const char* function, const char* fileName,
                                     const char* rootName)
{
    // The root returned below belongs to the document, so the caller owns the document and must
    // keep it alive while it walks the elements.
    if (document.LoadFromResource(KyResourceManager::CalculateResourceNameHash(fileName)) != tinyxml2::XML_SUCCESS)
    {
        KyLog(kLogError, g_logChannelDefault, function, "failed to load file '%s'", fileName ? fileName : "");
        return nullptr;
    }
    const tinyxml2::XMLElement* root = document.FirstChildElement(rootName);
    if (root == nullptr)
        KyLog(kLogError, g_logChannelDefault, function, "could not find '%s' in file '%s'", rootName, fileName);
    return root;
}

// The "label" and "filename" every entry needs; false, with an error naming
// the entry's index, when one is missing.
bool ReadLabelAndFileName(const tinyxml2::XMLElement* element, int32_t index, const char* function,
                          const char*& label, const char*& fileName)
{
    label = element->Attribute("label");
    fileName = element->Attribute("filename");
    if (label == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, function, "%d does not have a label", index);
        return false;
    }
    if (fileName == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, function, "%d does not have a file name", index);
        return false;
    }
    return true;
}
}  // namespace

// Compares without regard to case, so "Dialog" gives 2. A null or unknown name gives -1.
int32_t KyAudioLibrary::ChannelFromName(const char* name)
{
    if (name == nullptr)
        return -1;
    for (int32_t i = 0; i < 8; ++i)
        if (strcasecmp(name, kChannelNames[i]) == 0)
            return i;
    return -1;
}

void KyAudioLibrary::LoadHighLevelSounds(const char* fileName)
{
    KyXMLDocument document;
    const tinyxml2::XMLElement* root =
        LoadRoot(document, "KyAudioLibrary::LoadHighLevelSounds", fileName, "soundgroups");
    if (root == nullptr)
        return;
    int32_t index = 0;
    // The index advances for skipped entries too, so the number in an error message is the entry's
    // zero-based position among its siblings in the file.
    for (const tinyxml2::XMLElement* group = root->FirstChildElement("soundgroup"); group != nullptr;
         group = group->NextSiblingElement("soundgroup"), ++index)
        ParseHighLevelSoundGroup(group, index);
}

// The label serves only the error message here; the manager is given nothing but the file name.
void KyAudioLibrary::ParseHighLevelSoundGroup(const tinyxml2::XMLElement* element, int32_t index)
{
    static const char* const kFunction = "KyAudioLibrary::ParseHighLevelSoundGroup";
    const char* label = nullptr;
    const char* fileName = nullptr;
    if (!ReadLabelAndFileName(element, index, kFunction, label, fileName))
        return;
    if (!KyAudioManager::GetInstance()->LoadHighLevelSoundGroup(fileName))
        KyLog(kLogError, g_logChannelDefault, kFunction, "failed to load high level sound group %s (%s)", label,
              fileName);
}

void KyAudioLibrary::LoadFromFile(const char* fileName)
{
    KyXMLDocument document;
    const tinyxml2::XMLElement* root = LoadRoot(document, "KyAudioLibrary::LoadFromFile", fileName, "audio");
    if (root == nullptr)
        return;
    int32_t index = 0;
    for (const tinyxml2::XMLElement* sound = root->FirstChildElement("sound"); sound != nullptr;
         sound = sound->NextSiblingElement("sound"), ++index)
        ParseLibrarySound(sound, index);
}

void KyAudioLibrary::ParseLibrarySound(const tinyxml2::XMLElement* element, int32_t index)
{
    static const char* const kFunction = "KyAudioLibrary::ParseLibrarySound";
    const char* label = nullptr;
    const char* fileName = nullptr;
    if (!ReadLabelAndFileName(element, index, kFunction, label, fileName))
        return;
    // The Query calls leave their target unchanged when the attribute is missing or not a boolean,
    // so these initial values are the defaults.
    bool stream = false, music = false, subtitles = false, pause = false;
    element->QueryBoolAttribute("stream", &stream);
    element->QueryBoolAttribute("music", &music);
    element->QueryBoolAttribute("subtitles", &subtitles);
    element->QueryBoolAttribute("pause", &pause);
    const char* channelName = element->Attribute("channel");
    // Without a channel attribute the music flag decides: music goes to channel 1, anything else
    // to channel 0. A misspelt name does not fall back to these; it is passed on as -1.
    const int32_t channel = ChannelFromName(channelName != nullptr ? channelName : (music ? "music" : "sfx"));
    // Dialog (2) and narrator (5) duck other sounds unless the entry says otherwise:
    // channel="dialog" alone gives true, and adding duckothers="false" turns it off. The default
    // must be set before the query and after the channel is known.
    bool duck = channel == 2 || channel == 5;
    element->QueryBoolAttribute("duckothers", &duck);
    KyAudioManager* audio = KyAudioManager::GetInstance();
    if (music)
        audio->RegisterMusic(label, fileName, channel, stream, subtitles, duck, pause);
    else
        audio->RegisterSound(label, fileName, channel, stream, subtitles, duck, pause);
}

void KyAudioLibrary::LoadBanks(const char* fileName)
{
    KyXMLDocument document;
    const tinyxml2::XMLElement* root = LoadRoot(document, "KyAudioLibrary::LoadBanks", fileName, "audio");
    if (root == nullptr)
        return;
    int32_t index = 0;
    for (const tinyxml2::XMLElement* bank = root->FirstChildElement("soundbank"); bank != nullptr;
         bank = bank->NextSiblingElement("soundbank"), ++index)
        ParseSoundBank(bank, index);
}

// Counts the usable labels and logs the others. It runs ahead of the bank's creation so that
// ParseSoundBank can reject a bank before m_banks changes; the later filling loop repeats the same
// label test silently.
int32_t KyAudioLibrary::CountSoundBankEntries(const tinyxml2::XMLElement* element, const char* bankName) const
{
    int32_t count = 0, index = 0;
    for (const tinyxml2::XMLElement* sound = element->FirstChildElement("sound"); sound != nullptr;
         sound = sound->NextSiblingElement("sound"), ++index)
    {
        const char* label = sound->Attribute("label");
        if (label != nullptr && label[0] != '\0')
            ++count;
        else
            KyLog(kLogError, g_logChannelDefault, "KyAudioLibrary::CountSoundBankEntries",
                  "invalid label in entry %d of bank '%s'", index, bankName);
    }
    return count;
}

void KyAudioLibrary::ParseSoundBank(const tinyxml2::XMLElement* element, int32_t index)
{
    static const char* const kFunction = "KyAudioLibrary::ParseSoundBank";
    const char* name = element->Attribute("name");
    if (name == nullptr || name[0] == '\0')
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "missing attribute '%s' in bank %d", "name", index);
        return;
    }
    // The first bank of a name wins; a later one is dropped whole, and its labels are not merged
    // in.
    if (m_banks.count(name) != 0)
    {
        KyLog(kLogWarning, g_logChannelDefault, kFunction, "bank '%s' already loaded", name);
        return;
    }
    const int32_t count = CountSoundBankEntries(element, name);
    int32_t emptySlots = 0;
    element->QueryIntAttribute("emptyslots", &emptySlots);
    if (count == 0 && emptySlots == 0)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "no valid '%s' entries in bank '%s'", "sound", name);
        return;
    }
    // operator[] creates the entry, which is why the checks come first: a rejected bank leaves
    // nothing behind, and HasBank stays false for it.
    KySoundBank& bank = m_banks[name];
    // PickSoundInBank converts this count to unsigned, where -1 would turn into 4294967295 silent
    // picks; hence the floor of zero.
    bank.m_emptySlots = std::max(0, emptySlots);
    for (const tinyxml2::XMLElement* sound = element->FirstChildElement("sound"); sound != nullptr;
         sound = sound->NextSiblingElement("sound"))
    {
        const char* label = sound->Attribute("label");
        if (label != nullptr && label[0] != '\0')
            bank.m_labels.emplace_back(label);
    }
    ParseMaxInstance(element, bank);
}

// Reads the optional "max" child. With a value of 1 or more, the bank's sounds are limited to that
// many instances. With only a key, maximum stays 0 and the sounds join the key's group without
// raising its limit, since the manager keeps the larger maximum. With neither, nothing is limited.
void KyAudioLibrary::ParseMaxInstance(const tinyxml2::XMLElement* element, const KySoundBank& bank) const
{
    const tinyxml2::XMLElement* max = element->FirstChildElement("max");
    if (max == nullptr)
        return;
    const char* key = max->Attribute("key");
    int32_t value = 0;
    int32_t maximum = 0;
    // A value that is present but not an integer also fails this query, and is then treated like a
    // missing one.
    if (max->QueryIntAttribute("value", &value) == tinyxml2::XML_SUCCESS)
    {
        if (value < 1)
        {
            KyLog(kLogError, g_logChannelDefault, "KyAudioLibrary::ParseMaxInstance", "invalid max value %d", value);
            return;
        }
        maximum = value;
    }
    else if (key == nullptr)
    {
        return;
    }
    std::vector<const char*> labels;
    // These pointers refer to the strings inside the bank, so the bank must not change until
    // SetInstanceLimit has returned.
    for (const KyStringFixed<64>& label : bank.m_labels)
        labels.push_back(label.CStr());
    KyAudioManager::GetInstance()->SetInstanceLimit(key, maximum, labels.data(), uint32_t(labels.size()));
}

// The pointer goes into m_banks. Map entries do not move when other banks are added, so it stays
// valid as long as its own bank does.
const KySoundBank* KyAudioLibrary::FindBank(const char* bankName) const
{
    if (bankName == nullptr)
        return nullptr;
    auto found = m_banks.find(bankName);
    return found != m_banks.end() ? &found->second : nullptr;
}

bool KyAudioLibrary::HasBank(const char* bankName) const
{
    return bankName != nullptr && bankName[0] != '\0' && FindBank(bankName) != nullptr;
}

const char* KyAudioLibrary::PickSoundInBank(const char* bankName)
{
    static const char* const kFunction = "KyAudioLibrary::PickSoundInBank";
    if (bankName == nullptr || bankName[0] == '\0')
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "invalid bank name");
        return nullptr;
    }
    const KySoundBank* bank = FindBank(bankName);
    if (bank == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, kFunction, "bank '%s' not loaded", bankName);
        return nullptr;
    }
    // Labels take the low picks and empty slots the high ones. With 3 labels and 1 empty slot the
    // total is 4: picks 0 to 2 give a label, pick 3 gives null, so one play in four is silent. The
    // returned text is the bank's own storage.
    const uint32_t total = uint32_t(bank->m_labels.size()) + uint32_t(bank->m_emptySlots);
    // One masked draw modulo the total; none for a bank of one pick.
    const uint32_t pick = uint32_t(KyRandNonDetNumManager::GetInstance()->RandIndex(int32_t(total)));
    return pick < bank->m_labels.size() ? bank->m_labels[pick].CStr() : nullptr;
}

// Joins the two halves: the library chooses a label, and the manager plays it as a registered key.
// An empty handle can therefore mean a silent pick as well as an error.
KySoundPlayHandle KyAudioUtils::PlaySoundByName(const char* bankName)
{
    KyAudioLibrary* library = KyAudioLibrary::PeekInstance();
    if (library == nullptr)
        return KySoundPlayHandle();
    const char* label = library->PickSoundInBank(bankName);
    KyAudioManager* audio = KyAudioManager::PeekInstance();
    if (label == nullptr || audio == nullptr)
        return KySoundPlayHandle();
    return audio->PlaySnd(label);
}

bool KyAudioUtils::HasAudioManager() { return KyAudioManager::PeekInstance() != nullptr; }

KySoundPlayHandle KyAudioUtils::PlaySound(const char* key, const KySoundParams& params)
{
    KyAudioManager* audio = KyAudioManager::PeekInstance();
    return audio != nullptr ? audio->PlaySnd(key, &params) : KySoundPlayHandle();
}

// Filters out empty handles before asking the manager.
bool KyAudioUtils::IsSoundPlaying(const KySoundPlayHandle& handle)
{
    const KyAudioManager* audio = KyAudioManager::PeekInstance();
    return audio != nullptr && !handle.IsEmpty() && audio->IsSoundPlaying(handle);
}

void KyAudioUtils::SetSoundVolumeAndPan(const KySoundPlayHandle& handle, float volume, float pan)
{
    if (KyAudioManager* audio = KyAudioManager::PeekInstance())
        audio->SetSoundVolumeAndPan(handle, volume, pan);
}

bool KyAudioUtils::SetMusicParameter(const char* name, float value, bool remember)
{
    KyAudioManager* audio = KyAudioManager::PeekInstance();
    return audio != nullptr && audio->SetMusicParameter(name, value, remember);
}
