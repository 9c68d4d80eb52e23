#pragma once

#include <cstdint>
#include <cstring>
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

// The printf conversions of a text in order, each with its flags and width
// ("%s;% 6u;"; "%%" is none): a translation must take the same values as the
// English text.
inline std::string KyTextConversions(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '%')
        {
            size_t k = i + 1;
            while (k < text.size() && std::strchr("-+ #0123456789.lhz", text[k]) != nullptr)
                ++k;
            if (k < text.size() && text[k] != '%')
                out += text.substr(i, k - i + 1) + ";";
            i = k;
        }
    return out;
}
