#pragma once

#include <cstdint>

#include "engine/core/KySingleton.h"

class KyDictionary;

// The dictionary of the game's current language. Created on first use; has no
// dictionary until LoadLanguageTable runs (at game initialisation). Filled at
// start-up and read afterwards from the game thread without locks; reloading
// invalidates the texts handed out before.
class KyLocalizationManager : public KySingleton<KyLocalizationManager>
{
public:
    KyLocalizationManager();
    virtual ~KyLocalizationManager();

    KyLocalizationManager(const KyLocalizationManager&) = delete;
    KyLocalizationManager& operator=(const KyLocalizationManager&) = delete;

    // The ".dct" file of a language id ("fr.dct" for 1, "en.dct" for any id
    // without a file of its own).
    static const char* GetLanguageFileName(uint32_t languageId);

    // Replaces the dictionary with the file of the current language id.
    void LoadLanguageTable();
    // The text of a key, or null (length 0) without a dictionary or entry; the
    // length out receives the entry's universal length.
    const char* GetString(const char* key, uint32_t* length = nullptr) const;
    const char* GetString(uint32_t keyHash, uint32_t* length = nullptr) const;

    const KyDictionary* GetDictionary() const { return m_dictionary; }

private:
    // Owned; null until LoadLanguageTable.
    KyDictionary* m_dictionary;
};
