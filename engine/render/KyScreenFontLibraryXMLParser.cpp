/*
 * Fills the text colour table from an XML resource. Load turns the file name into a resource hash
 * and parses the document, then control narrows from the library element to its colour table and
 * on to single entries. A missing section ends the load with false, while a bad entry costs only
 * itself. The methods keep nothing between calls; accepted colours go straight into
 * KyFlashTextColors.
 */
#include "engine/render/KyScreenFontLibraryXMLParser.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "engine/core/KyFlashTextColors.h"
#include "engine/core/KyLog.h"
#include "engine/resource/KyResourceManager.h"
#include "engine/resource/KyXMLDocument.h"

namespace
{
// A whole unsigned decimal number.
bool ParseUnsigned(const char* text, unsigned long& value)
{
    // The first character must be a digit because strtoul itself would accept blanks and a sign,
    // and turn "-1" into a huge value. Null covers an absent attribute.
    if (text == nullptr || *text < '0' || *text > '9')
        return false;
    char* end = nullptr;
    // strtoul sets errno on overflow but does not clear it on success, so an old error would
    // reject a good number.
    errno = 0;
    value = std::strtoul(text, &end, 10);
    return errno == 0 && end != text && *end == '\0';
}

// A hexadecimal number as "%x" reads it: leading blanks, an optional "0x",
// then at least one hex digit; what follows the digits is ignored.
bool ParseHex(const char* text, uint32_t& value)
{
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r')
        ++text;
    const char* digits = text;
    // The prefix is skipped only when a hex digit follows it; "0xg" therefore reads as the number
    // 0 and stops at the x.
    if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X') && std::isxdigit(static_cast<unsigned char>(digits[2])))
        digits += 2;
    if (!std::isxdigit(static_cast<unsigned char>(*digits)))
        return false;
    uint32_t result = 0;
    for (; std::isxdigit(static_cast<unsigned char>(*digits)); ++digits)
    {
        const char c = *digits;
        // Setting bit 0x20 folds upper case to lower, so 'F' and 'f' both give 15.
        const uint32_t digit = c <= '9' ? uint32_t(c - '0') : uint32_t((c | 0x20) - 'a' + 10);
        // "1A" gives 1, then 16 + 10 = 26. Past eight digits the oldest ones shift out, so the
        // last eight remain.
        result = (result << 4) | digit;
    }
    value = result;
    return true;
}
}  // namespace

bool KyScreenFontLibraryXMLParser::Load(const char* fileName)
{
    const char* function = "KyScreenFontLibraryXMLParser::Load";
    const char* shown = fileName != nullptr ? fileName : "";
    KyXMLDocument document;
    if (document.LoadFromResource(KyResourceManager::CalculateResourceNameHash(shown)) != tinyxml2::XML_SUCCESS)
    {
        KyLog(kLogError, g_logChannelDefault, function, "failed to load '%s'", shown);
        return false;
    }
    const tinyxml2::XMLElement* library = document.FirstChildElement("library");
    if (library == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, function, "failed to find '%s' section", "library");
        return false;
    }
    // The element belongs to document, so parsing has to finish before this function returns.
    return ParseLibrary(library);
}

bool KyScreenFontLibraryXMLParser::ParseLibrary(const tinyxml2::XMLElement* library)
{
    return library != nullptr && ParseColorTable(library);
}

bool KyScreenFontLibraryXMLParser::ParseColorTable(const tinyxml2::XMLElement* library)
{
    const tinyxml2::XMLElement* table = library->FirstChildElement("colortable");
    if (table == nullptr)
    {
        KyLog(kLogError, g_logChannelDefault, "KyScreenFontLibraryXMLParser::ParseColorTable",
              "failed to find '%s' section", "colortable");
        return false;
    }
    // Counts rejected entries too, so the logged position is the zero-based place among the color
    // elements.
    int32_t position = 0;
    for (const tinyxml2::XMLElement* entry = table->FirstChildElement("color"); entry != nullptr;
         entry = entry->NextSiblingElement("color"), ++position)
    {
        if (!ParseColorTableEntry(entry))
            KyLog(kLogError, g_logChannelDefault, "KyScreenFontLibraryXMLParser::ParseColorTable",
                  "failed to parse entry %d", position);
    }
    // Runs once after the loop, even when some entries were rejected.
    KyFlashTextColors::UpdateCount();
    return true;
}

bool KyScreenFontLibraryXMLParser::ParseColorTableEntry(const tinyxml2::XMLElement* entry)
{
    const char* function = "KyScreenFontLibraryXMLParser::ParseColorTableEntry";
    unsigned long index = 0;
    if (!ParseUnsigned(entry->Attribute("index"), index))
    {
        KyLog(kLogError, g_logChannelDefault, function, "failed to find '%s' param", "index");
        return false;
    }
    // Compared at full width, before the cast to uint32_t below could wrap a large index into
    // range.
    if (index >= unsigned(KyFlashTextColors::kColorCount))
    {
        KyLog(kLogError, g_logChannelDefault, function, "failed invalid index %d",
              index > 0x7FFFFFFFul ? -1 : int32_t(index));
        return false;
    }
    const char* value = entry->Attribute("value");
    if (value == nullptr || *value == '\0')
    {
        KyLog(kLogError, g_logChannelDefault, function, "failed to find '%s' param in index %d", "value", int32_t(index));
        return false;
    }
    uint32_t colour = 0;
    if (!ParseHex(value, colour))
    {
        KyLog(kLogError, g_logChannelDefault, function, "failed to find a hex number in '%s' param for index %d",
              "value", int32_t(index));
        return false;
    }
    KyFlashTextColors::SetColor(uint32_t(index), colour);
    return true;
}
