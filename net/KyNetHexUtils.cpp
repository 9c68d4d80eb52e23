/*
 * Converts a KyNetId16 to and from hexadecimal element text, with the valid flag deciding whether
 * there is anything to write.
 */
#include "net/KyNetHexUtils.h"

#include <tinyxml2.h>

#include "engine/core/KyStringUtils.h"

bool KyNetHexUtils::ReadId16FromXml(const tinyxml2::XMLElement* element, KyNetId16& out)
{
    // Cleared first, so that a failed decode leaves the id invalid.
    out.valid = 0;
    const char* text = element ? element->GetText() : nullptr;
    if (!KyStringUtils::HexDecode(text, out.bytes, sizeof(out.bytes)))
        return false;
    out.valid = 1;
    return true;
}

bool KyNetHexUtils::WriteId16ToXml(const KyNetId16& id, tinyxml2::XMLElement* element)
{
    if (element == nullptr || element->GetDocument() == nullptr)
        return false;
    // An invalid id leaves the element untouched and counts as success.
    if (!id.valid)
        return true;
    KyStringFixed<64> text;
    KyStringUtils::HexEncode(id.bytes, int32_t(sizeof(id.bytes)), text);
    tinyxml2::XMLText* node = element->GetDocument()->NewText(text.CStr());
    return node != nullptr && element->InsertEndChild(node) != nullptr;
}
