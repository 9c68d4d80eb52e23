#include "game/actors/KyCharacterTemplates.h"

#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <tinyxml2.h>

#include "engine/core/KyLog.h"
#include "engine/entity/KyComponentBase.h"
#include "engine/entity/KyEntityTemplate.h"
#include "engine/resource/KyResourceManager.h"
#include "game/data/KyDesignFile.h"

namespace KyCharacterTemplatesLocal
{
constexpr size_t kMaxNameLength = 48;

// Names become file paths: only plain names may, so that no name can reach
// outside the characters folder.
bool IsPlainName(const char* name)
{
    if (name == nullptr || *name == '\0' || std::strlen(name) > kMaxNameLength)
        return false;
    for (const char* c = name; *c != '\0'; ++c)
        if (!std::isalnum(static_cast<unsigned char>(*c)) && *c != '_')
            return false;
    return true;
}

// The enemies of a kind whose memory is made ready as its template loads,
// all alive at once.
constexpr int32_t kReservedEntities = 2;

// Loaded templates by name; a name that failed to load is kept as null so the
// file is not read again.
std::map<std::string, std::unique_ptr<KyEntityTemplate>>& Loaded()
{
    static std::map<std::string, std::unique_ptr<KyEntityTemplate>> s_loaded;
    return s_loaded;
}
}  // namespace KyCharacterTemplatesLocal

namespace KyCharacterTemplates
{
using namespace KyCharacterTemplatesLocal;

KyEntityTemplate* Find(const char* name)
{
    if (!IsPlainName(name))
        return nullptr;
    auto found = Loaded().find(name);
    if (found != Loaded().end())
        return found->second.get();
    KyResourceManager* resources = KyResourceManager::PeekInstance();
    if (resources == nullptr)
        return nullptr;
    const std::string path = std::string("design\\character\\") + name + ".xml";
    tinyxml2::XMLDocument document;
    std::unique_ptr<KyEntityTemplate> loaded;
    if (KyDesignFile::Load(*resources, path.c_str(), document) == KyDesignFile::Result::kOk)
    {
        tinyxml2::XMLPrinter printer;
        document.Print(&printer);
        loaded = std::make_unique<KyEntityTemplate>(name);
        loaded->CopyData(printer.CStr(), size_t(printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0));
        if (!loaded->HasPrototype())
        {
            KyLog(kLogError, g_logChannelDefault, "KyCharacterTemplates::Find", "No entity in '%s'", path.c_str());
            loaded.reset();
        }
        else
            KyEntityTemplate::ReserveClones({loaded.get()}, kReservedEntities);
    }
    KyEntityTemplate* result = loaded.get();
    Loaded()[name] = std::move(loaded);
    return result;
}

void Clear() { Loaded().clear(); }
}  // namespace KyCharacterTemplates
