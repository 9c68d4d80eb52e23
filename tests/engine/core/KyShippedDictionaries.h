#pragma once

#include <cstdint>
#include <string>

#include "engine/core/KyLocalizationManager.h"
#include "engine/core/KyLocalizationUtils.h"
#include "engine/resource/KyLocalizationResourceReader.h"
#include "engine/resource/KyResourceManager.h"

// The game's shipped data folder scanned as resources, so that the
// localisation manager loads the dictionaries of data/loc; the language id
// and the resources are put back at the end.
class KyShippedDictionaries
{
public:
    KyShippedDictionaries()
    {
        KyLocalizationResourceReader::Install();
        const std::string data = std::string(KY_SOURCE_DIR) + "/data/";
        m_resources->ClearResources();
        m_resources->ScanForResources(data.c_str(), data.c_str(), 0);
    }
    ~KyShippedDictionaries()
    {
        KyLocalizationUtils::SetLanguageId(m_savedLanguage);
        KyLocalizationManager::DestroyInstance();
        m_resources->ClearResources();
    }
    KyShippedDictionaries(const KyShippedDictionaries&) = delete;
    KyShippedDictionaries& operator=(const KyShippedDictionaries&) = delete;

    void Load(uint32_t languageId)
    {
        KyLocalizationUtils::SetLanguageId(languageId);
        KyLocalizationManager::GetInstance()->LoadLanguageTable();
    }

private:
    KyResourceManager* m_resources = KyResourceManager::GetInstance();
    const uint32_t m_savedLanguage = KyLocalizationUtils::GetLanguageId();
};
