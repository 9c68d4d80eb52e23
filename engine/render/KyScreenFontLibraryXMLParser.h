#pragma once

namespace tinyxml2
{
class XMLElement;
}

// Reads the screen-font library ("design\global\screenfont.xml"): its
// "library" element holds a "colortable" of "color" entries {"index" 0-31,
// "value" hexadecimal 0xRRGGBBAA} that fill the text colour table
// (KyFlashTextColors). A bad entry is logged and skipped.
class KyScreenFontLibraryXMLParser
{
public:
    // False (logged, table unchanged) when the file or its sections are missing.
    static bool Load(const char* fileName);
    // The "library" element of a parsed document.
    static bool ParseLibrary(const tinyxml2::XMLElement* library);

private:
    static bool ParseColorTable(const tinyxml2::XMLElement* library);
    static bool ParseColorTableEntry(const tinyxml2::XMLElement* entry);
};
