#include "net/KyNetHexUtils.h"

#include <cstdio>
#include <cstring>
#include <tinyxml2.h>

namespace
{
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
}

bool KyNetHexUtils::ReadId16FromXml(const tinyxml2::XMLElement* element, KyNetId16& out)
{
    out.valid = 0;
    const char* text = element ? element->GetText() : nullptr;
    if (text == nullptr || std::strlen(text) != 32)
        return false;
    for (int i = 0; i < 16; ++i)
    {
        const int high = HexValue(text[2 * i]);
        const int low = HexValue(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        out.bytes[i] = uint8_t(high * 16 + low);
    }
    out.valid = 1;
    return true;
}

bool KyNetHexUtils::WriteId16ToXml(const KyNetId16& id, tinyxml2::XMLElement* element)
{
    if (element == nullptr || element->GetDocument() == nullptr)
        return false;
    if (!id.valid)
        return true;
    char text[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(text + 2 * i, 3, "%02x", id.bytes[i]);
    tinyxml2::XMLText* node = element->GetDocument()->NewText(text);
    return node != nullptr && element->InsertEndChild(node) != nullptr;
}
