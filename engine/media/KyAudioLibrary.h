#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/core/KySingleton.h"
#include "engine/core/KyStringFixed.h"
#include "engine/media/KyAudioUtils.h"
#include "engine/media/KySoundTypes.h"

namespace tinyxml2
{
class XMLElement;
}

// Labels from which a random sound is picked; empty slots are picks that
// answer no sound.
struct KySoundBank
{
    std::vector<KyStringFixed<64>> m_labels;
    int32_t m_emptySlots = 0;
};

// Reads the three audio design files: the Studio banks ("soundgroups") and the
// sounds ("audio") go to the audio manager, the sound banks ("audio" with
// "soundbank" entries) stay here. The loaders run one after another on a
// worker of the resource creator at start-up; picks run on the game thread
// after that.
class KyAudioLibrary : public KySingleton<KyAudioLibrary>
{
public:
    KyAudioLibrary() = default;
    virtual ~KyAudioLibrary() = default;
    KyAudioLibrary(const KyAudioLibrary&) = delete;
    KyAudioLibrary& operator=(const KyAudioLibrary&) = delete;

    void LoadHighLevelSounds(const char* fileName);
    void LoadFromFile(const char* fileName);
    void LoadBanks(const char* fileName);

    // A label of the bank, or null for no sound (and for an unknown bank).
    const char* PickSoundInBank(const char* bankName);
    bool HasBank(const char* bankName) const;
    const KySoundBank* FindBank(const char* bankName) const;

    // Channel index of a channel name (any case), -1 for none of the eight.
    static int32_t ChannelFromName(const char* name);

private:
    void ParseHighLevelSoundGroup(const tinyxml2::XMLElement* element, int32_t index);
    void ParseLibrarySound(const tinyxml2::XMLElement* element, int32_t index);
    void ParseSoundBank(const tinyxml2::XMLElement* element, int32_t index);
    int32_t CountSoundBankEntries(const tinyxml2::XMLElement* element, const char* bankName) const;
    void ParseMaxInstance(const tinyxml2::XMLElement* element, const KySoundBank& bank) const;

    // Ordered by the bank name's bytes.
    std::map<std::string, KySoundBank, std::less<>> m_banks;  // found by a name's text, no string made
};

// The audio helpers (KyAudioUtils) are declared in their own light header.
