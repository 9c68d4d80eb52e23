/*
 * Holds the game's display texts as tables and turns them into the bytes of one dictionary per
 * language. Languages() and HudLanguages() give texts by position, matched to Keys() and
 * HudTexts(), while the other tables pair each text with its key. BuildDictionary() collects what
 * belongs to one language's file name, fills the keys still absent with English and passes it all
 * through a KyDictionaryWriter. TranslatedTexts() walks the same language tables but gathers the
 * texts alone. The tables defined here are constants built on first call, so nothing has to be set
 * up beforehand and the functions can be called in any order.
 */
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tools/KyDictionaryWriter.h"
#include "tools/KyGameHudTexts.h"
#include "tools/KyGameMenuTexts.h"
#include "tools/KyGameResultsTexts.h"
#include "tools/KyGameSetupTexts.h"
#include "tools/KyGameTextsTranslated.h"

// The game's shipped texts, one dictionary per language file of data/loc.
namespace KyGameTexts
{
// One row of Languages(). The texts carry no keys: m_texts[i] belongs to Keys()[i], and that
// position is the only link between them. A row may be shorter than Keys(), since
// BuildDictionary() stops at its end and gives the keys after it English. So a text can be left
// out at the tail only. Leaving one out in the middle moves each later text onto the wrong key,
// and nothing reports it.
struct Language
{
    // Name of the dictionary file, which also serves as the language's identity: BuildDictionary()
    // compares it with the m_file of the other language tables and with "en.dct". Those
    // comparisons go through std::string, so they compare characters instead of addresses, and
    // upper and lower case count as different. The pointer must not be null, because a std::string
    // cannot be built from a null pointer.
    const char* m_file;
    // Texts of the keys below, in the same order (UTF-8).
    std::vector<std::string> m_texts;
};

// Gives the keys that the rows of Languages() are matched to by index. Adding, removing or moving
// a key here means doing the same in each row long enough to reach that position. For example,
// index 2 is "ksiYes", so the third text of every row is that language's word for it. Keys that
// come with their own text belong in one of the pair lists further down, where order does not tie
// a text to its key.
inline const std::vector<std::string>& Keys()
{
    // The 22 keys fall into three runs by how many rows of Languages() reach them. The first 12,
    // up to "ksiQuitToMainMenu", have a text in every row. The next 6, the controller
    // recommendation and the hints, have one in the rows of 18 or more texts. The last 4, the rich
    // presence formats, have one in the English row alone. This order is what lets shorter rows
    // simply end early, so a key that few languages translate has to stand behind those that more
    // of them do.
    static const std::vector<std::string> kKeys = {
        "ksiTestString", "ksiFontCharacters", "ksiYes",          "ksiNo",       "ksiOK",
        "ksiSelect",     "ksiCancel",         "ksiJoinCoOpLocal", "ksiResume",   "ksiOptions",
        "ksiDropOut",    "ksiQuitToMainMenu",
        // The start-up screen's controller recommendation and the loading
        // screen's hints (languages whose font lacks the characters leave them out).
        "ksiWeRecommendAController1", "ksiWeRecommendAController2", "ksiHint0", "ksiHint1", "ksiHint2", "ksiHint3",
        // Rich presence: formats of one text, the mission prefix (English only so far).
        "ksiRichPresenceVideo", "ksiRichPresencePlayerSetup", "ksiRichPresenceNodeMap", "ksiRichPresenceBonusLevel",
    };
    // The reference stays valid for the rest of the program, because the vector is a static local.
    // BuildDictionary() depends on that in its fallback, where it calls Keys() again for each
    // index instead of holding a copy. As the function is inline, all source files that include
    // this header share the one vector.
    return kKeys;
}

// Gives one row for each language that gets a dictionary from this table. The English row has to
// stay first: BuildDictionary() takes Languages().front() as the source of the fallback texts for
// Keys() without looking at its name. The order of the other rows has no effect on a dictionary,
// since a row is matched to the other tables by file name. It does decide the order of the texts
// in TranslatedTexts().
inline const std::vector<Language>& Languages()
{
    // Characters outside ASCII are written as the hex escapes of their UTF-8 bytes. A hex escape
    // takes in every hex digit that follows it, so a text that goes on with a letter from a to f
    // has to be cut into two literals there. In "pi\xC3\xA8" "ces" the cut stops the c and e from
    // being read as part of the escape; the compiler joins the pieces again. Writing the next
    // letter as an escape too, as in "\xB5\x65s", has the same effect. Letters such as r or s need
    // no cut.
    static const std::vector<Language> kLanguages = {
        {"en.dct",
         {"Test", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", "Yes", "No", "OK", "Select", "Cancel", "Join Co-op",
          "Resume", "Options", "Drop Out", "Quit to Main Menu",
          "We recommend a controller",
          "for the best experience.",
          "Pick up coins to buy new weapons between missions.",
          "Stand together: a fallen friend can be revived before the timer runs out.",
          "Pressing jump again in the air lets you float a little longer.",
          "Each district on the map hides a different mission. Choose your route well.",
          "%s Watching a video", "%s Getting ready", "%s On the world map", "%s In a bonus level"}},
        {"fr.dct",
         {"Essai", "ABCDEFGHIJKLMNOPQRSTUVWXYZ\xC3\x89\xC3\x80\xC3\x87", "Oui", "Non", "OK", "Choisir", "Annuler",
          "Rejoindre", "Reprendre", "Options", "Quitter la partie", "Menu principal",
          "Nous recommandons une manette",
          "pour une meilleure exp\xC3\xA9rience.",
          "Ramassez des pi\xC3\xA8" "ces pour acheter des armes entre les missions.",
          "Restez group\xC3\xA9s : un ami tomb\xC3\xA9 peut \xC3\xAAtre ranim\xC3\xA9 avant la fin du compte \xC3\xA0 rebours.",
          "Appuyez encore sur saut en l'air pour planer un peu plus longtemps.",
          "Chaque quartier de la carte cache une mission diff\xC3\xA9rente. Choisissez bien votre route."}},
        {"de.dct",
         {"Test", "ABCDEFGHIJKLMNOPQRSTUVWXYZ\xC3\x84\xC3\x96\xC3\x9C\xC3\x9F", "Ja", "Nein", "OK", "Ausw\xC3\xA4hlen",
          "Abbrechen", "Koop beitreten", "Fortsetzen", "Optionen", "Aussteigen", "Zum Hauptmen\xC3\xBC",
          "Wir empfehlen einen Controller",
          "f\xC3\xBCr das beste Spielerlebnis.",
          "Sammle M\xC3\xBCnzen, um zwischen den Missionen neue Waffen zu kaufen.",
          "Bleibt zusammen: Ein gefallener Freund kann wiederbelebt werden, bevor die Zeit abl\xC3\xA4uft.",
          "Dr\xC3\xBC" "cke in der Luft erneut Springen, um etwas l\xC3\xA4nger zu schweben.",
          "Jedes Viertel der Karte verbirgt eine andere Mission. W\xC3\xA4hle deinen Weg gut."}},
        {"ja.dct",
         {"\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88", "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86", "\xE3\x81\xAF\xE3\x81\x84",
          "\xE3\x81\x84\xE3\x81\x84\xE3\x81\x88", "OK", "\xE9\x81\xB8\xE6\x8A\x9E",
          "\xE3\x82\xAD\xE3\x83\xA3\xE3\x83\xB3\xE3\x82\xBB\xE3\x83\xAB", "\xE5\x8D\x94\xE5\x8A\x9B",
          "\xE5\x86\x8D\xE9\x96\x8B", "\xE3\x82\xAA\xE3\x83\x97\xE3\x82\xB7\xE3\x83\xA7\xE3\x83\xB3",
          "\xE9\x9B\xA2\xE8\x84\xB1", "\xE3\x83\xA1\xE3\x82\xA4\xE3\x83\xB3\xE3\x83\xA1\xE3\x83\x8B\xE3\x83\xA5\xE3\x83\xBC"}},
        {"it.dct",
         {"Prova", "ABCDEFGHIJKLMNOPQRSTUVWXYZ\xC3\x88", "S\xC3\xAC", "No", "OK", "Seleziona", "Annulla",
          "Unisciti", "Riprendi", "Opzioni", "Abbandona", "Menu principale",
          "Consigliamo un controller",
          "per un'esperienza migliore.",
          "Raccogli monete per comprare nuove armi tra una missione e l'altra.",
          "Restate uniti: un amico caduto pu\xC3\xB2 essere rianimato prima che scada il tempo.",
          "Premi di nuovo salto in aria per planare un po' pi\xC3\xB9 a lungo.",
          "Ogni quartiere della mappa nasconde una missione diversa. Scegli bene il percorso."}},
        {"es.dct",
         {"Prueba", "ABCDEFGHIJKLMNOPQRSTUVWXYZ\xC3\x91", "S\xC3\xAD", "No", "Aceptar", "Seleccionar", "Cancelar",
          "Unirse", "Reanudar", "Opciones", "Abandonar", "Men\xC3\xBA principal",
          "Recomendamos un mando",
          "para una mejor experiencia.",
          "Recoge monedas para comprar armas nuevas entre misiones.",
          "Manteneos juntos: un amigo ca\xC3\xAD" "do puede ser reanimado antes de que acabe el tiempo.",
          "Pulsa saltar otra vez en el aire para flotar un poco m\xC3\xA1s.",
          "Cada barrio del mapa esconde una misi\xC3\xB3n distinta. Elige bien tu ruta."}},
        {"pt.dct",
         {"Teste", "ABCDEFGHIJKLMNOPQRSTUVWXYZ\xC3\x83\xC3\x87", "Sim", "N\xC3\xA3o", "OK", "Selecionar", "Cancelar",
          "Entrar", "Continuar", "Op\xC3\xA7\xC3\xB5\x65s", "Sair", "Menu principal",
          "Recomendamos um controle",
          "para uma experi\xC3\xAAncia melhor.",
          "Pegue moedas para comprar armas novas entre as miss\xC3\xB5" "es.",
          "Fiquem juntos: um amigo ca\xC3\xAD" "do pode ser reanimado antes que o tempo acabe.",
          "Aperte pular de novo no ar para flutuar um pouco mais.",
          "Cada bairro do mapa esconde uma miss\xC3\xA3o diferente. Escolha bem o seu caminho."}},
        {"ko.dct",
         {"\xED\x85\x8C\xEC\x8A\xA4\xED\x8A\xB8", "\xEA\xB0\x80\xEB\x82\x98\xEB\x8B\xA4", "\xEC\x98\x88",
          "\xEC\x95\x84\xEB\x8B\x88\xEC\x98\xA4", "\xED\x99\x95\xEC\x9D\xB8", "\xEC\x84\xA0\xED\x83\x9D",
          "\xEC\xB7\xA8\xEC\x86\x8C", "\xED\x98\x91\xEB\xA0\xA5", "\xEA\xB3\x84\xEC\x86\x8D",
          "\xEC\x98\xB5\xEC\x85\x98", "\xEB\x82\x98\xEA\xB0\x80\xEA\xB8\xB0", "\xEB\xA9\x94\xEC\x9D\xB8 \xEB\xA9\x94\xEB\x89\xB4"}},
        {"zhs.dct",
         {"\xE6\xB5\x8B\xE8\xAF\x95", "\xE4\xB8\x80\xE4\xBA\x8C\xE4\xB8\x89", "\xE6\x98\xAF", "\xE5\x90\xA6",
          "\xE7\xA1\xAE\xE5\xAE\x9A", "\xE9\x80\x89\xE6\x8B\xA9", "\xE5\x8F\x96\xE6\xB6\x88",
          "\xE5\x8A\xA0\xE5\x85\xA5", "\xE7\xBB\xA7\xE7\xBB\xAD", "\xE9\x80\x89\xE9\xA1\xB9",
          "\xE9\x80\x80\xE5\x87\xBA", "\xE4\xB8\xBB\xE8\x8F\x9C\xE5\x8D\x95"}},
        {"zht.dct",
         {"\xE6\xB8\xAC\xE8\xA9\xA6", "\xE4\xB8\x80\xE4\xBA\x8C\xE4\xB8\x89", "\xE6\x98\xAF", "\xE5\x90\xA6",
          "\xE7\xA2\xBA\xE5\xAE\x9A", "\xE9\x81\xB8\xE6\x93\x87", "\xE5\x8F\x96\xE6\xB6\x88",
          "\xE5\x8A\xA0\xE5\x85\xA5", "\xE7\xB9\xBC\xE7\xBA\x8C", "\xE9\x81\xB8\xE9\xA0\x85",
          "\xE9\x80\x80\xE5\x87\xBA", "\xE4\xB8\xBB\xE9\x81\xB8\xE5\x96\xAE"}},
        {"ru.dct",
         {"\xD0\xA2\xD0\xB5\xD1\x81\xD1\x82", "\xD0\x90\xD0\x91\xD0\x92\xD0\x93\xD0\x94", "\xD0\x94\xD0\xB0",
          "\xD0\x9D\xD0\xB5\xD1\x82", "OK", "\xD0\x92\xD1\x8B\xD0\xB1\xD1\x80\xD0\xB0\xD1\x82\xD1\x8C",
          "\xD0\x9E\xD1\x82\xD0\xBC\xD0\xB5\xD0\xBD\xD0\xB0", "\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0\xD1\x82\xD1\x8C",
          "\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB4\xD0\xBE\xD0\xBB\xD0\xB6\xD0\xB8\xD1\x82\xD1\x8C",
          "\xD0\x9D\xD0\xB0\xD1\x81\xD1\x82\xD1\x80\xD0\xBE\xD0\xB9\xD0\xBA\xD0\xB8",
          "\xD0\x92\xD1\x8B\xD0\xB9\xD1\x82\xD0\xB8", "\xD0\x93\xD0\xBB\xD0\xB0\xD0\xB2\xD0\xBD\xD0\xBE\xD0\xB5 \xD0\xBC\xD0\xB5\xD0\xBD\xD1\x8E",
          "\xD0\x9C\xD1\x8B \xD1\x80\xD0\xB5\xD0\xBA\xD0\xBE\xD0\xBC\xD0\xB5\xD0\xBD\xD0\xB4\xD1\x83\xD0\xB5\xD0\xBC \xD0\xB3\xD0\xB5\xD0\xB9\xD0\xBC\xD0\xBF\xD0\xB0\xD0\xB4",
          "\xD0\xB4\xD0\xBB\xD1\x8F \xD0\xBB\xD1\x83\xD1\x87\xD1\x88\xD0\xB5\xD0\xB9 \xD0\xB8\xD0\xB3\xD1\x80\xD1\x8B.",
          "\xD0\xA1\xD0\xBE\xD0\xB1\xD0\xB8\xD1\x80\xD0\xB0\xD0\xB9\xD1\x82\xD0\xB5 \xD0\xBC\xD0\xBE\xD0\xBD\xD0\xB5\xD1\x82\xD1\x8B, \xD1\x87\xD1\x82\xD0\xBE\xD0\xB1\xD1\x8B \xD0\xBF\xD0\xBE\xD0\xBA\xD1\x83\xD0\xBF\xD0\xB0\xD1\x82\xD1\x8C \xD0\xBD\xD0\xBE\xD0\xB2\xD0\xBE\xD0\xB5 \xD0\xBE\xD1\x80\xD1\x83\xD0\xB6\xD0\xB8\xD0\xB5 \xD0\xBC\xD0\xB5\xD0\xB6\xD0\xB4\xD1\x83 \xD0\xBC\xD0\xB8\xD1\x81\xD1\x81\xD0\xB8\xD1\x8F\xD0\xBC\xD0\xB8.",
          "\xD0\x94\xD0\xB5\xD1\x80\xD0\xB6\xD0\xB8\xD1\x82\xD0\xB5\xD1\x81\xD1\x8C \xD0\xB2\xD0\xBC\xD0\xB5\xD1\x81\xD1\x82\xD0\xB5: \xD0\xBF\xD0\xB0\xD0\xB2\xD1\x88\xD0\xB5\xD0\xB3\xD0\xBE \xD0\xB4\xD1\x80\xD1\x83\xD0\xB3\xD0\xB0 \xD0\xBC\xD0\xBE\xD0\xB6\xD0\xBD\xD0\xBE \xD0\xBE\xD0\xB6\xD0\xB8\xD0\xB2\xD0\xB8\xD1\x82\xD1\x8C, \xD0\xBF\xD0\xBE\xD0\xBA\xD0\xB0 \xD0\xBD\xD0\xB5 \xD0\xB2\xD1\x8B\xD1\x88\xD0\xBB\xD0\xBE \xD0\xB2\xD1\x80\xD0\xB5\xD0\xBC\xD1\x8F.",
          "\xD0\x9D\xD0\xB0\xD0\xB6\xD0\xBC\xD0\xB8\xD1\x82\xD0\xB5 \xD0\xBF\xD1\x80\xD1\x8B\xD0\xB6\xD0\xBE\xD0\xBA \xD0\xB2 \xD0\xB2\xD0\xBE\xD0\xB7\xD0\xB4\xD1\x83\xD1\x85\xD0\xB5, \xD1\x87\xD1\x82\xD0\xBE\xD0\xB1\xD1\x8B \xD0\xBF\xD0\xB0\xD1\x80\xD0\xB8\xD1\x82\xD1\x8C \xD1\x87\xD1\x83\xD1\x82\xD1\x8C \xD0\xB4\xD0\xBE\xD0\xBB\xD1\x8C\xD1\x88\xD0\xB5.",
          "\xD0\x9A\xD0\xB0\xD0\xB6\xD0\xB4\xD1\x8B\xD0\xB9 \xD1\x80\xD0\xB0\xD0\xB9\xD0\xBE\xD0\xBD \xD0\xBD\xD0\xB0 \xD0\xBA\xD0\xB0\xD1\x80\xD1\x82\xD0\xB5 \xD1\x81\xD0\xBA\xD1\x80\xD1\x8B\xD0\xB2\xD0\xB0\xD0\xB5\xD1\x82 \xD1\x81\xD0\xB2\xD0\xBE\xD1\x8E \xD0\xBC\xD0\xB8\xD1\x81\xD1\x81\xD0\xB8\xD1\x8E. \xD0\x92\xD1\x8B\xD0\xB1\xD0\xB8\xD1\x80\xD0\xB0\xD0\xB9\xD1\x82\xD0\xB5 \xD0\xBF\xD1\x83\xD1\x82\xD1\x8C \xD1\x81 \xD1\x83\xD0\xBC\xD0\xBE\xD0\xBC."}},
    };
    // A row's length tells how much of Keys() its language covers here. English has 22 texts;
    // French, German, Italian, Spanish, Portuguese and Russian have 18; Japanese, Korean and the
    // two Chinese rows have 12. A new language starts with a row in this table. Its file name must
    // be spelled exactly as in the HUD and keyed tables, or BuildDictionary() finds no match there
    // and puts English in place of those translations.
    return kLanguages;
}

// The keyboard's key names that the button glyphs print on their caps and
// the controls pages list (engine/input/KyInputUtils.cpp looks them up when
// the start-up names the keys); the number pad's keys are the prefix and the
// digit or sign ("Num 0", "Num Enter"). The other languages' names are in
// KeyedLanguages(): the key's own name where a language keeps it.
inline const std::vector<std::pair<std::string, std::string>>& KeyNameTexts()
{
    // These are pairs, so an entry can be moved or added anywhere in the list without touching
    // another language. The key strings are the contract with the code that looks them up: a
    // changed key here has to change there and in the translations as well. The number pad's
    // prefix is stored without a space at its end, so the space in a name like "Num 0" has to come
    // from whoever joins the two parts.
    static const std::vector<std::pair<std::string, std::string>> kTexts = {
        {"ksiSpaceKey", "Space"},
        {"ksiBackspaceKey", "Backspace"},
        {"ksiTabKey", "Tab"},
        {"ksiCapsLockKey", "Caps Lock"},
        {"ksiLeftShiftKey", "Left Shift"},
        {"ksiRightShiftKey", "Right Shift"},
        {"ksiLeftControlKey", "Left Ctrl"},
        {"ksiRightControlKey", "Right Ctrl"},
        {"ksiLeftAltKey", "Left Alt"},
        {"ksiRightAltKey", "Right Alt"},
        {"ksiNumLockKey", "Num Lock"},
        {"ksiScrollLockKey", "Scroll Lock"},
        {"ksiPrintScreenKey", "Print Screen"},
        {"ksiPauseKey", "Pause"},
        {"ksiEnterKey", "Enter"},
        {"ksiEscapeKey", "Esc"},
        {"ksiInsertKey", "Insert"},
        {"ksiDeleteKey", "Delete"},
        {"ksiHomeKey", "Home"},
        {"ksiEndKey", "End"},
        {"ksiPageUpKey", "Page Up"},
        {"ksiPageDownKey", "Page Down"},
        {"ksiUpArrowKey", "Up Arrow"},
        {"ksiDownArrowKey", "Down Arrow"},
        {"ksiLeftArrowKey", "Left Arrow"},
        {"ksiRightArrowKey", "Right Arrow"},
        {"ksiMouseLeftButtonName", "Left button"},
        {"ksiMouseMiddleButtonName", "Middle button"},
        {"ksiMouseRightButtonName", "Right button"},
        {"ksiNumberPadPrefix", "Num"},
    };
    // A reference, not a copy, is needed here: the fallback in BuildDictionary() takes the address
    // of this and each other English list, and the address of a temporary cannot be taken. An
    // English list added to this header needs the same return type, because all those addresses go
    // into one braced list whose elements must share a type.
    return kTexts;
}

// The achievements' names and descriptions, their guide texts and the
// guide's progress format (the other languages' in KeyedLanguages()).
inline const std::vector<std::pair<std::string, std::string>>& AchievementTexts()
{
    // An achievement normally has four entries: its name, its description, and a name and a
    // shorter description for the guide. Each guide name repeats the achievement's name, so
    // renaming one means changing two texts here and their translations. Two achievements,
    // "ksiAchTriggeringTheAlarms" and "ksiAchLOLEZ", have a second description line under a key
    // that ends in "Description2". The long description of "ksiAchIsThatAllYouveGot" has a key
    // ending in "Desc", so a key cannot be derived from the pattern without checking it here.
    static const std::vector<std::pair<std::string, std::string>> kTexts = {
        {"ksiAchFirstContactName", "First Contact"},
        {"ksiAchFirstContactDescription", "Defeat your first enemy outside the tutorial."},
        {"ksiAchGuideFirstContactName", "First Contact"},
        {"ksiAchGuideFirstContactDesc", "Defeat one enemy."},
        {"ksiAchMauveName", "Alert Level Mauve"},
        {"ksiAchMauveDescription", "Defeat 510 enemies outside the tutorial."},
        {"ksiAchGuideMauveName", "Alert Level Mauve"},
        {"ksiAchGuideMauveDesc", "Defeat 510 enemies."},
        {"ksiAchVioletName", "Alert Level Violet"},
        {"ksiAchVioletDescription", "Defeat 2,500 enemies outside the tutorial."},
        {"ksiAchGuideVioletName", "Alert Level Violet"},
        {"ksiAchGuideVioletDesc", "Defeat 2,500 enemies."},
        {"ksiAchPurpleName", "Alert Level Purple"},
        {"ksiAchPurpleDescription", "Defeat 5,000 enemies outside the tutorial."},
        {"ksiAchGuidePurpleName", "Alert Level Purple"},
        {"ksiAchGuidePurpleDesc", "Defeat 5,000 enemies."},
        {"ksiAchSafeKeepingName", "Safe Keeping"},
        {"ksiAchSafeKeepingDescription", "Open 5 lockboxes."},
        {"ksiAchGuideSafeKeepingName", "Safe Keeping"},
        {"ksiAchGuideSafeKeepingDesc", "Open lockboxes."},
        {"ksiAchSuperPoweredName", "Super Powered"},
        {"ksiAchSuperPoweredDescription", "Use abilities 100 times."},
        {"ksiAchGuideSuperPoweredName", "Super Powered"},
        {"ksiAchGuideSuperPoweredDesc", "Use your abilities."},
        {"ksiAchBeefyName", "Headquarters Down"},
        {"ksiAchBeefyDescription", "Complete a mission."},
        {"ksiAchGuideBeefyName", "Headquarters Down"},
        {"ksiAchGuideBeefyDesc", "Complete one mission."},
        {"ksiAchTalkName", "Three for Three"},
        {"ksiAchTalkDescription", "Complete 3 missions."},
        {"ksiAchGuideTalkName", "Three for Three"},
        {"ksiAchGuideTalkDesc", "Complete three missions."},
        {"ksiAchThatsItName", "Full Sweep"},
        {"ksiAchThatsItDescription", "Complete 12 missions."},
        {"ksiAchGuideThatsItName", "Full Sweep"},
        {"ksiAchGuideThatsItDesc", "Complete twelve missions."},
        {"ksiAchNewLifeformName", "Rising Star"},
        {"ksiAchNewLifeformDescription", "Reach performance level 5."},
        {"ksiAchGuideNewLifeformName", "Rising Star"},
        {"ksiAchGuideNewLifeformDesc", "Reach performance level 5."},
        {"ksiAchSurvivingLifeformName", "Steady Climber"},
        {"ksiAchSurvivingLifeformDescription", "Reach performance level 25."},
        {"ksiAchGuideSurvivingLifeformName", "Steady Climber"},
        {"ksiAchGuideSurvivingLifeformDesc", "Reach performance level 25."},
        {"ksiAchStrongLifeformName", "High Flyer"},
        {"ksiAchStrongLifeformDescription", "Reach performance level 50."},
        {"ksiAchGuideStrongLifeformName", "High Flyer"},
        {"ksiAchGuideStrongLifeformDesc", "Reach performance level 50."},
        {"ksiAchLifeformFindsAWayName", "Top of the Charts"},
        {"ksiAchLifeformFindsAWayDescription", "Reach performance level 75."},
        {"ksiAchGuideLifeformFindsAWayName", "Top of the Charts"},
        {"ksiAchGuideLifeformFindsAWayDesc", "Reach performance level 75."},
        {"ksiAchLotsOnTheLineName", "Nothing Held Back"},
        {"ksiAchLotsOnTheLineDescription", "Complete a mission without opening a lockbox."},
        {"ksiAchGuideLotsOnTheLineName", "Nothing Held Back"},
        {"ksiAchGuideLotsOnTheLineDesc", "Finish a mission with no lockboxes."},
        {"ksiAchJustLikeMyAncestorName", "Untouchable"},
        {"ksiAchJustLikeMyAncestorDescription", "Complete a mission without being defeated."},
        {"ksiAchGuideJustLikeMyAncestorName", "Untouchable"},
        {"ksiAchGuideJustLikeMyAncestorDesc", "Finish a mission without a defeat."},
        {"ksiAchTriggeringTheAlarmsName", "Long Haul"},
        {"ksiAchTriggeringTheAlarmsDescription", "Complete 9 levels in one mission."},
        {"ksiAchTriggeringTheAlarmsDescription2", "Levels of one mission count together."},
        {"ksiAchGuideTriggeringTheAlarmsName", "Long Haul"},
        {"ksiAchGuideTriggeringTheAlarmsDesc", "Complete nine levels in one mission."},
        {"ksiAchLOLEZName", "Barely a Scratch"},
        {"ksiAchLOLEZDescription", "Complete a level taking almost no damage."},
        {"ksiAchLOLEZDescription2", "Damage taken in the level counts."},
        {"ksiAchGuideLOLEZName", "Barely a Scratch"},
        {"ksiAchGuideLOLEZDesc", "Finish a level nearly unharmed."},
        {"ksiAchILikeItHereName", "Making Myself at Home"},
        {"ksiAchILikeItHereDescription", "Spend 10 minutes in one level."},
        {"ksiAchGuideILikeItHereName", "Making Myself at Home"},
        {"ksiAchGuideILikeItHereDesc", "Stay ten minutes in one level."},
        {"ksiAchDidntNeedThatButtonName", "Feet on the Ground"},
        {"ksiAchDidntNeedThatButtonDescription", "Complete a level without jumping."},
        {"ksiAchGuideDidntNeedThatButtonName", "Feet on the Ground"},
        {"ksiAchGuideDidntNeedThatButtonDesc", "Finish a level without a jump."},
        {"ksiAchSoulsLikeName", "Dodge Master"},
        {"ksiAchSoulsLikeDescription", "Dodge 500 bullets."},
        {"ksiAchGuideSoulsLikeName", "Dodge Master"},
        {"ksiAchGuideSoulsLikeDesc", "Dodge bullets."},
        {"ksiAchSpectrumName", "Full Spectrum"},
        {"ksiAchSpectrumDescription", "Own 20 palettes."},
        {"ksiAchGuideSpectrumName", "Full Spectrum"},
        {"ksiAchGuideSpectrumDesc", "Collect palettes."},
        {"ksiAchExtraterrestrialExchangeName", "First Sale"},
        {"ksiAchExtraterrestrialExchangeDescription", "Sell an item."},
        {"ksiAchGuideExtraterrestrialExchangeName", "First Sale"},
        {"ksiAchGuideExtraterrestrialExchangeDesc", "Sell one item."},
        {"ksiAchEconomistName", "Trader"},
        {"ksiAchEconomistDescription", "Sell 30 items."},
        {"ksiAchGuideEconomistName", "Trader"},
        {"ksiAchGuideEconomistDesc", "Sell thirty items."},
        {"ksiAchChunkOfChangeName", "Savings"},
        {"ksiAchChunkOfChangeDescription", "Hold 2,000 coins at once."},
        {"ksiAchGuideChunkOfChangeName", "Savings"},
        {"ksiAchGuideChunkOfChangeDesc", "Save up coins."},
        {"ksiAchRobbinGoodName", "Good Haul"},
        {"ksiAchRobbinGoodDescription", "Collect 111 coins in one level."},
        {"ksiAchGuideRobbinGoodName", "Good Haul"},
        {"ksiAchGuideRobbinGoodDesc", "Collect coins in one level."},
        {"ksiAchLunchtasticName", "Great Haul"},
        {"ksiAchLunchtasticDescription", "Collect 221 coins in one level."},
        {"ksiAchGuideLunchtasticName", "Great Haul"},
        {"ksiAchGuideLunchtasticDesc", "Collect more coins in one level."},
        {"ksiAchAlleyOopsName", "Rocket Landing"},
        {"ksiAchAlleyOopsDescription", "Defeat 20 enemies with jetpack explosions."},
        {"ksiAchGuideAlleyOopsName", "Rocket Landing"},
        {"ksiAchGuideAlleyOopsDesc", "Defeat enemies with jetpack explosions."},
        {"ksiAchTastesLikeHumanName", "Second Wind"},
        {"ksiAchTastesLikeHumanDescription", "Recover 5,000 health by draining enemies."},
        {"ksiAchGuideTastesLikeHumanName", "Second Wind"},
        {"ksiAchGuideTastesLikeHumanDesc", "Recover health from enemies."},
        {"ksiAchQuitHittingYourselfName", "Return to Sender"},
        {"ksiAchQuitHittingYourselfDescription", "Deflect 10,000 damage."},
        {"ksiAchGuideQuitHittingYourselfName", "Return to Sender"},
        {"ksiAchGuideQuitHittingYourselfDesc", "Deflect damage."},
        {"ksiAchBeamNotName", "Beam Breaker"},
        {"ksiAchBeamNotDescription", "Defeat 30 large robots."},
        {"ksiAchGuideBeamNotName", "Beam Breaker"},
        {"ksiAchGuideBeamNotDesc", "Defeat large robots."},
        {"ksiAchFrogNotName", "Frog Hunter"},
        {"ksiAchFrogNotDescription", "Defeat 20 frogs."},
        {"ksiAchGuideFrogNotName", "Frog Hunter"},
        {"ksiAchGuideFrogNotDesc", "Defeat frogs."},
        {"ksiAchAntiAirName", "Anti Air"},
        {"ksiAchAntiAirDescription", "Defeat 10 sky vans."},
        {"ksiAchGuideAntiAirName", "Anti Air"},
        {"ksiAchGuideAntiAirDesc", "Defeat sky vans."},
        {"ksiAchVantStopMeName", "Roadblock"},
        {"ksiAchVantStopMeDescription", "Defeat 10 vans."},
        {"ksiAchGuideVantStopMeName", "Roadblock"},
        {"ksiAchGuideVantStopMeDesc", "Defeat vans."},
        {"ksiAchGrenatearsName", "Grenadier Down"},
        {"ksiAchGrenatearsDescription", "Defeat 50 grenadiers."},
        {"ksiAchGuideGrenatearsName", "Grenadier Down"},
        {"ksiAchGuideGrenatearsDesc", "Defeat grenadiers."},
        {"ksiAchFlySwatterName", "Fly Swatter"},
        {"ksiAchFlySwatterDescription", "Defeat 50 robots."},
        {"ksiAchGuideFlySwatterName", "Fly Swatter"},
        {"ksiAchGuideFlySwatterDesc", "Defeat robots."},
        {"ksiAchBestDefenseName", "Best Defense"},
        {"ksiAchBestDefenseDescription", "Defeat 20 stoppers."},
        {"ksiAchGuideBestDefenseName", "Best Defense"},
        {"ksiAchGuideBestDefenseDesc", "Defeat stoppers."},
        {"ksiAchMoreWhereThatCameFromName", "Try Again"},
        {"ksiAchMoreWhereThatCameFromDescription", "Be defeated once."},
        {"ksiAchGuideMoreWhereThatCameFromName", "Try Again"},
        {"ksiAchGuideMoreWhereThatCameFromDesc", "Be defeated once."},
        {"ksiAchDieHarderName", "Back Again"},
        {"ksiAchDieHarderDescription", "Be defeated 10 times."},
        {"ksiAchGuideDieHarderName", "Back Again"},
        {"ksiAchGuideDieHarderDesc", "Be defeated ten times."},
        {"ksiAchWontStayDownName", "Still Standing"},
        {"ksiAchWontStayDownDescription", "Be defeated 33 times."},
        {"ksiAchGuideWontStayDownName", "Still Standing"},
        {"ksiAchGuideWontStayDownDesc", "Be defeated thirty-three times."},
        {"ksiAchIfItBleedsName", "Tough Hide"},
        {"ksiAchIfItBleedsDescription", "Take 15,000 damage."},
        {"ksiAchGuideIfItBleedsName", "Tough Hide"},
        {"ksiAchGuideIfItBleedsDesc", "Take damage."},
        {"ksiAchInsaneInTheEyestrainName", "Boss Slayer"},
        {"ksiAchInsaneInTheEyestrainDescription", "Defeat every boss on the hardest difficulty."},
        {"ksiAchGuideInsaneInTheEyestrainName", "Boss Slayer"},
        {"ksiAchGuideInsaneInTheEyestrainDesc", "Defeat every boss on insane."},
        {"ksiAchStoryToldName", "Story Told"},
        {"ksiAchStoryToldDescription", "Complete the story."},
        {"ksiAchGuideStoryToldName", "Story Told"},
        {"ksiAchGuideStoryToldDesc", "Complete the story."},
        {"ksiAchIsThatAllYouveGotName", "Wave Breaker"},
        {"ksiAchIsThatAllYouveGotDesc", "Complete 5 bonus waves."},
        {"ksiAchGuideIsThatAllYouveGotName", "Wave Breaker"},
        {"ksiAchGuideIsThatAllYouveGotDesc", "Complete bonus waves."},
        {"ksiGuideAchievementProgressValue", "%u/%u"},
    };
    // The figures in these texts are plain words to this code and decide nothing about when an
    // achievement is earned. Many stand in two texts, such as "Be defeated 33 times." and the
    // guide's "Be defeated thirty-three times.", so a changed target has to be followed in both.
    // The progress format takes two unsigned numbers, for example 3 and 5 for "3/5". Thousands
    // separators like the one in "2,500" are typed into the description, while "%u" prints 2500
    // without one.
    return kTexts;
}

// What the online popup shows while a session operation runs (the other
// languages' texts are in KeyedLanguages()).
inline const std::vector<std::pair<std::string, std::string>>& SessionStatusTexts()
{
    // The texts for work still going on end in three dots, and the two settled states, "Not
    // connected" and "Connected", do not. A text added for a new step should follow that, as the
    // dots are the only thing in the wording that sets the two kinds apart. Following a party has
    // texts of its own next to those for an ordinary join, so a change in the wording of joining
    // usually concerns both.
    static const std::vector<std::pair<std::string, std::string>> kTexts = {
        {"ksiSessionIdle", "Not connected"},
        {"ksiSessionStartingSearch", "Starting the search..."},
        {"ksiSessionSearching", "Searching for a game..."},
        {"ksiSessionStartingHost", "Starting a game..."},
        {"ksiSessionHosting", "Hosting a game..."},
        {"ksiSessionStartingJoin", "Starting to join..."},
        {"ksiSessionStartingRemoteJoin", "Following your party..."},
        {"ksiSessionJoining", "Joining the game..."},
        {"ksiSessionRemoteJoining", "Joining your party's game..."},
        {"ksiSessionConnected", "Connected"},
        {"ksiSessionLeaveBeforeStarting", "Leaving the game..."},
        {"ksiSessionWaitOnHold", "Waiting for the other players..."},
        {"ksiJoiningInvitedSession", "Joining your friend's game..."},
        {"ksiModifyingSession", "Changing the game's settings..."},
        {"ksiInviting", "Inviting friends..."},
    };
    // None of these texts holds a placeholder, so they can be shown exactly as they are stored.
    // Putting a "%s" or a "%d" into one would need the code that shows it to pass a matching
    // value, and the translations of that key to carry the same placeholder. The last three keys
    // do not begin with "ksiSession", so searching by that prefix misses part of the list.
    return kTexts;
}

// The error prompts of the game's error handler (the other languages' texts
// are in KeyedLanguages()). The signed-out prompt's first line takes the
// user's name through its one "%s".
inline const std::vector<std::pair<std::string, std::string>>& ErrorTexts()
{
    static const std::vector<std::pair<std::string, std::string>> kTexts = {
        {"ksiErrorFailedLoadProfile1", "Your profile could not be loaded."},
        {"ksiErrorFailedLoadProfile2", "This game's progress is kept under a new profile."},
        {"ksiErrorFailedSaveProfile1", "Your profile could not be saved."},
        {"ksiErrorLostNetConnection", "The connection to the other players was lost."},
        {"ksiErrorChoseExistingUser1", "That player is already playing."},
        {"ksiErrorChoseExistingUser2", "Each player can join once."},
        {"ksiErrorChoseExistingUser3", "Choose another player"},
        {"ksiErrorChoseExistingUser4", "or another controller."},
        {"ksiErrorSwitchedToExistingUserPC1", "That controller is already in use."},
        {"ksiErrorSwitchedToExistingUserPC2", "Each player needs"},
        {"ksiErrorSwitchedToExistingUserPC3", "a controller of their own."},
        {"ksiErrorSwitchedToExistingUserPC4", "Pick another one to go on."},
        {"ksiErrorSignedOut1", "%s has signed out."},
        {"ksiErrorSignedOut2", "Sign in again to keep playing,"},
        {"ksiErrorSignedOut3", "or go on without this player."},
        {"ksiErrorSignedOut4", ""},
        {"ksiErrorSignOutReturnToFrontEnd1", "Every player has signed out."},
        {"ksiErrorSignOutReturnToFrontEnd2", "The game returns to the main menu."},
        {"ksiErrorSignOutReturnToFrontEnd3", ""},
        {"ksiErrorSignOutReturnToFrontEnd4", ""},
    };
    // The "ksiError" prefix does not tell which list a text is in. Errors about joining, hosting
    // and searching are in ShownTexts() and FrontEndMenuTexts(), an incorrect join code is in
    // SaveSlotTexts(), and the shops' refusals are in SetupStagingTexts(). Search the whole header
    // for a key before adding it, so that one key does not end up with two English texts.
    return kTexts;
}

// The level HUD's texts: the banners' and the launch pod's lines, the level
// modifiers' lines of the modifiers strip, the level intro, the HUD's
// prompts, the reminders and the text chat's caption. The other languages
// have theirs in HudLanguages() (tools/KyGameHudTexts.h), in this order.
inline const std::vector<std::pair<std::string, std::string>>& HudTexts()
{
    // HudLanguages() refers to this list by index, so an entry's place is as binding as its text.
    // Put between two others, a new entry moves all later translations to the wrong key unless
    // each HUD language gets a text at the same index. Among the pop-quiz texts, neighbouring
    // literals are joined into one: 4 and 4 phrases make the 8 of "8x", and 3 and 3 make the 6 of
    // "6x". The space that ends the first literal keeps the two phrases at the seam apart.
    static const std::vector<std::pair<std::string, std::string>> kTexts = {
        {"ksiHUDMissionComplete", "Mission Complete"},
        // The tutorial's task panel: each task's title, progress (a format of
        // the count and the target) and completion.
        {"ksiTutTask_DodgeTitle", "Dodge the bullets"},
        {"ksiTutTask_DodgeProgress", "Dodged %d of %d"},
        {"ksiTutTask_DodgeComplete", "Nice dodging!"},
        {"ksiTutTask_RelicTitle", "Grenade the agents"},
        {"ksiTutTask_RelicProgress", "Grenaded %d of %d"},
        {"ksiTutTask_RelicComplete", "Well thrown!"},
        // The tutorial screen's pop-quiz warnings and task lines.
        {"ksiTutorialPopQuiz1", "POP QUIZ!"},
        {"ksiTutorialPopQuiz2", "Show Mama what you have learned"},
        {"ksiTutorialPopQuiznVavoViZudEzez8x",
         "NVAVO VI ZUD EZEZ NVAVO VI ZUD EZEZ NVAVO VI ZUD EZEZ NVAVO VI ZUD EZEZ "
         "NVAVO VI ZUD EZEZ NVAVO VI ZUD EZEZ NVAVO VI ZUD EZEZ NVAVO VI ZUD EZEZ"},
        {"ksiTutorialPopQuizDodgeItForMama6x",
         "DODGE IT FOR MAMA DODGE IT FOR MAMA DODGE IT FOR MAMA "
         "DODGE IT FOR MAMA DODGE IT FOR MAMA DODGE IT FOR MAMA"},
        {"ksiTutorialPopQuizGrenadeItForMama6x",
         "GRENADE IT FOR MAMA GRENADE IT FOR MAMA GRENADE IT FOR MAMA "
         "GRENADE IT FOR MAMA GRENADE IT FOR MAMA GRENADE IT FOR MAMA"},
        // The tutorial's intro sign (laid over the sign's art in languages
        // other than English).
        {"ksiIntroTutorialSign1", "Welcome, recruit"},
        {"ksiIntroTutorialSign1a", "Mama needs you ready before the first mission."},
        {"ksiIntroTutorialSign2", "Basic training"},
        {"ksiIntroTutorialSign3", "Move"},
        {"ksiIntroTutorialSign4", "Jump"},
        {"ksiIntroTutorialSign5", "Roll through the bullets to dodge them"},
        {"ksiIntroTutorialSign6", "Grenade the agents"},
        {"ksiIntroTutorialSign7", "Training area"},
        {"ksiIntroTutorialSign8", "Shoot"},
        {"ksiIntroTutorialSign9", "Dodge"},
        {"ksiIntroTutorialSign10", "Go right to begin"},
        {"ksiMutationUnlocked", "Mutation Unlocked"},
        {"ksiYouDidntRollEnough", "You didn't roll enough!"},
        {"ksiHUDStrongerAgents", "Stronger agents"},
        {"ksiHUDIncomingOrganism", "Incoming organism"},
        {"ksiHUDLevelModArmorCommon", "Armored enemies"},
        {"ksiHUDLevelModSwarms", "Swarms"},
        {"ksiHUDLevelModBetterLootDrops", "Better loot drops"},
        {"ksiHUDLevelModFlameSwarms", "Flame trooper swarms"},
        {"ksiHUDLevelModJetpackSwarms", "Jetpack swarms"},
        {"ksiHUDLevelModElectrobotSwarms", "Electrobot swarms"},
        {"ksiHUDLevelModAgentSwarms", "Agent swarms"},
        {"ksiHUDLevelModBeambotSwarms", "Beambot swarms"},
        {"ksiHUDLevelModBulldogzerSwarms", "Bulldozer swarms"},
        {"ksiHUDLevelModFrogbotSwarms", "Frogbot swarms"},
        {"ksiHUDLevelModSniperSwarms", "Sniper swarms"},
        {"ksiHUDLevelModMissileSwarms", "Missile swarms"},
        {"ksiHUDLevelModUziSwarms", "Uzi swarms"},
        {"ksiHUDLevelMod2xCoins", "Double coins"},
        {"ksiHUDLevelModHazardFire", "Fire hazards"},
        {"ksiHUDLevelModHazardLandmine", "Landmines"},
        {"ksiHUDLevelModHazardBombardment", "Bombardment"},
        {"ksiHUDLevelModHazardSpinners", "Laser spinners"},
        {"ksiHUDLevelModHazardLadders", "Ladders"},
        {"ksiHUDLevelModHazardTurrets", "Turrets"},
        {"ksiHUDLevelModHazardAirmines", "Air mines"},
        {"ksiHUDLevelModHazardGas", "Gas"},
        {"ksiHUDLevelModCrabwalkerSwarms", "Crabwalker swarms"},
        {"ksiHUDLevelModMothershipMemory", "Mothership memory"},
        {"ksiHUDLevelModBigCrabSwarms", "Big crab swarms"},
        {"ksiHUDLevelModInchwormSwarms", "Inchworm swarms"},
        {"ksiHUDLevelModSkyvanSwarms", "Sky van swarms"},
        {"ksiHUDLevelModHazardBounder", "Bounders"},
        {"ksiHUDLevelModSweeperSwarms", "Sweeper swarms"},
        {"ksiHUDLevelModHazardSpikebot", "Spikebots"},
        // The level intro's title and danger note.
        {"ksiLevelIntroText0", "Mission Start"},
        {"ksiLevelIntroText1Normal", "Standard threat"},
        {"ksiLevelIntroText1Danger", "Danger: modified level"},
        // The begin-level how-to prompt (two pages) and the join-error prompt.
        {"ksiTutorialBeginLevelPrompt1", "Complete the objectives shown at the top of the screen."},
        {"ksiTutorialBeginLevelPrompt2", "Each objective you complete fills the bar."},
        {"ksiTutorialBeginLevelPrompt3", "Once enough are done, the extraction opens."},
        {"ksiTutorialBeginLevelPrompt4", ""},
        {"ksiTutorialBeginLevelPromptA1", "Reach the extraction beam to leave the level."},
        {"ksiTutorialBeginLevelPromptA2", "Bonus objectives after it earn extra rewards."},
        {"ksiTutorialBeginLevelPromptA3", "Stay together: fallen friends can be revived."},
        {"ksiTutorialBeginLevelPromptA4", ""},
        {"ksiJoinErrorLoadingLevel1", "The level could not be joined."},
        {"ksiJoinErrorLoadingLevel2", "Returning to the main menu."},
        {"ksiJoinErrorLoadingLevel3", ""},
        {"ksiJoinErrorLoadingLevel4", ""},
        // The mother hints of intel missions, in the order they come.
        {"ksiMotherHint1", "Bring the intel back to the fax machine!"},
        {"ksiMotherHint2", "The fax machine is the other way!"},
        {"ksiMotherHint3", "Turn around: the intel goes to the fax machine."},
        // The reminders of the roll, the dig and the charged shot: two lines,
        // then the texts before and after the button's glyph.
        {"ksiReminderRoll0", "Roll through bullets to dodge them."},
        {"ksiReminderRoll1", "Nothing can hurt you while you roll."},
        {"ksiReminderRollHoldLeft", "Press"},
        {"ksiReminderRollHoldRight", "to roll"},
        {"ksiReminderDig0", "Roll on soft ground to dig in."},
        {"ksiReminderDig1", "Underground, shots cannot reach you."},
        {"ksiReminderDigHoldLeft", "Press"},
        {"ksiReminderDigHoldRight", "to dig"},
        {"ksiReminderChargeShot0", "Hold shoot to charge your shot."},
        {"ksiReminderChargeShot1", "Let go to fire a stronger shot."},
        {"ksiReminderChargeShotHoldLeft", "Hold"},
        {"ksiReminderChargeShotHoldRight", "to charge"},
        // The text chat's caption in front of its input line.
        {"ksiTextChatInput", "Say:"},
        // The objectives' titles on the objective panel (a "%d" takes the
        // count still to go).
        {"ksiObjectiveKillEnemies", "Kill %d agents"},
        {"ksiObjectiveKillEnemiesSingular", "Kill the last agent"},
        {"ksiObjectiveKillEnemyGroup", "Wipe out %d squads"},
        {"ksiObjectiveKillEnemyGroupSingular", "Wipe out the last squad"},
        {"ksiObjectivePickupObjectsPlural", "Collect %d pieces of intel"},
        {"ksiObjectivePickupObjectsSingular", "Collect the last piece of intel"},
        {"ksiObjectiveDestroyPropPlural", "Destroy %d targets"},
        {"ksiObjectiveDestroyPropSingular", "Destroy the last target"},
        {"ksiObjectiveCarryObject", "Carry the supplies to the drop point"},
        {"ksiObjectiveCarryObjectDefend", "Hold the drop point"},
        {"ksiObjectiveDefendObject", "Defend the beacon"},
        {"ksiObjectiveDefendObjectPreActivate", "Switch on the beacon"},
        {"ksiObjectiveDefendCharacter", "Protect your friend"},
        {"ksiSurvivalSingular", "Survive!"},
        // A boss's own objective title, in place of the squads' count.
        {"ksiObjectiveKillMegabot", "Destroy the Megabot"},
    };
    // Texts with "%d" depend on how many numbers they are given and in what order. The tutorial's
    // progress takes the count and then the target, so 3 and 10 give "Dodged 3 of 10". An
    // objective's title takes the one number still to go, so 5 gives "Kill 5 agents", and its
    // singular form has no placeholder at all. BuildDictionary() calls this function several times
    // in each pass of its HUD loop, which costs little because a reference comes back and not a
    // copy of the list.
    return kTexts;
}

// The texts the game shows from its own defaults rather than its design
// data (the objectives' titles are with the HUD's texts above): the bosses'
// health bar names, the join and sign-in prompts, the online errors,
// the session notifications and the inventory's empty slots (the other languages'
// texts are in KeyedLanguages()).
inline const std::vector<std::pair<std::string, std::string>>& ShownTexts()
{
    static const std::vector<std::pair<std::string, std::string>> kTexts = {
        // Bosses' health bars.
        {"ksiBossHealthBarMegabot", "Megabot"},
        {"ksiBossHealthBarInstallball", "Installball"},
        {"ksiBossHealthBarWASP", "W.A.S.P."},
        {"ksiBossHealthBarBustletron", "Bustletron"},
        {"ksiBossHealthBarJuiceman", "Juiceman"},
        {"ksiBossHealthBarMothership", "The Mothership"},
        {"ksiInvalid", ""},
        // Joining players: choosing a device, signing in, profile labels.
        {"ksiChooseInputDevicePrompt1", "Press a button on the controller"},
        {"ksiChooseInputDevicePrompt2", "you want to play with."},
        {"ksiSignInWithSecondaryController1", "This player is not signed in."},
        {"ksiSignInWithSecondaryController2", "Sign in to save your progress,"},
        {"ksiSignInWithSecondaryController3", "or play on as a guest"},
        {"ksiSignInWithSecondaryController4", "without saving."},
        {"ksiWarnGuestSmall1", "You are playing as a guest."},
        {"ksiWarnGuestSmall2", "Your progress will not be saved"},
        {"ksiWarnGuestSmall3", "when you leave the game."},
        {"ksiWarnJoinMissionSmall1", "A mission is under way."},
        {"ksiWarnJoinMissionSmall2", "You will join the other players"},
        {"ksiWarnJoinMissionSmall3", "at the next checkpoint."},
        {"ksiWarnJoinMissionSmall4", "Join now?"},
        {"ksiInviteIncorrectUser1", "This invitation is for %s."},
        {"ksiInviteIncorrectUser2", "Sign in as that user"},
        {"ksiInviteIncorrectUser3", "to accept it,"},
        {"ksiInviteIncorrectUser4", "or decline it."},
        {"ksiDefaultUserLabel", "Player %u"},
        {"ksiEnterUserLabel", "Name your profile"},
        {"ksiEnterUserLabelLine1", "Type a name for this profile"},
        {"ksiEnterUserLabelLine2", "and confirm."},
        {"ksiUnknownUser", "Unknown player"},
        {"ksiNotifyLocalJoinFailed", "Could not join"},
        // Session notifications and the pause menu's extra choice.
        {"ksiNotificationPlayerJoin", "joined the game"},
        {"ksiNotificationPlayerLeft", "left the game"},
        {"ksiExitToMap", "Exit to Map"},
        // Online errors.
        {"ksiErrorJoin", "Could not join the game."},
        {"ksiErrorJoinAndWait0", "The game is full. Please try again later."},
        {"ksiErrorJoinOnDeck0", "Your friends are on the mothership deck."},
        {"ksiErrorJoinOnDeck1", "You can join once they are back on the map."},
        {"ksiErrorJoinVersionMismatch1", "That game runs a different version."},
        {"ksiErrorHost", "Could not host a game."},
        {"ksiErrorSearch", "Could not search for games."},
        {"ksiErrorFailModifySession", "Could not change the game's settings."},
        // Inventory: empty slots.
        {"ksiEmptyBoost", "No boost"},
        {"ksiEmptyRelic", "No relic"},
        // Rich presence of the city level and of the lockbox blocks' hideout.
        {"ksiRichPresenceCity", "%s In the city"},
        {"ksiRichPresenceLevel_hideout", "%s At the kid's hideout"},
        // Prompts the menus show: an invitation, joining a mission under way,
        // the offer of the tutorial.
        {"ksiAcceptGameInvite1", "You have been invited to a game."},
        {"ksiAcceptGameInvite2", "Joining it leaves the game"},
        {"ksiAcceptGameInvite3", "you are playing now."},
        {"ksiAcceptGameInvite4", "Join the game?"},
        {"ksiWarnJoinMission1", "Your friends are on a mission."},
        {"ksiWarnJoinMission2", "Joining it replaces the mission"},
        {"ksiWarnJoinMission3", "you have under way."},
        {"ksiWarnJoinMission4", "Join their mission?"},
        {"ksiPlayTutorialPrompt1", "New to the game?"},
        {"ksiPlayTutorialPrompt2", "The tutorial shows you how to"},
        {"ksiPlayTutorialPrompt3", "run, roll, shoot and throw."},
        {"ksiPlayTutorialPrompt4", "Play the tutorial first?"},
        // The words under the HUD's numbers and beside its meters.
        {"ksiHUDScoreLabel", "Score"},
        {"ksiHUDTimeLabel", "Time"},
        {"ksiHUDCoinsLabel", "Coins"},
        {"ksiHUDHealthLabel", "Health"},
        {"ksiHUDAmmoLabel", "Ammo"},
        {"ksiHUDGrenadesLabel", "Grenades"},
        {"ksiHUDLivesLabel", "Lives"},
        // The general's band: his name and his words ahead of a boss, over
        // the players his ambush beat, and calling his own retreat.
        {"ksiHUDGeneralName", "The General"},
        {"ksiHUDGeneralBossIncoming", "My best agent is coming for you!"},
        {"ksiHUDGeneralVictory", "Ha! That taught you. Fall back, men!"},
        {"ksiHUDGeneralRetreat", "Retreat! Everybody fall back!"},
    };
    // The labels and the general's lines have keys beginning with "ksiHUD", yet they belong to
    // this list of pairs and not to HudTexts(). Their translations are therefore found by key and
    // not by position. Moving one of them into HudTexts() would make it subject to the order that
    // HudLanguages() follows. The placeholders differ by text: "Player %u" takes a number, so 2
    // gives "Player 2", while the invitation's first line and the rich presence texts take a
    // string.
    return kTexts;
}

// The pause menu's buttons and the questions of its ways out, with the
// penalty wording when leaving the level costs heart items, and the main
// menu's exit question (the pause menu asks its own, "ksiConfirmExitInLevel";
// the other languages' texts are in KeyedLanguages()).
inline const std::vector<std::pair<std::string, std::string>>& PauseMenuTexts()
{
    static const std::vector<std::pair<std::string, std::string>> kTexts = {
        {"ksiGuideButton", "Guide"},
        {"ksiChangeEquipment", "Change equipment"},
        {"ksiInvite", "Invite"},
        {"ksiLeave", "Leave"},
        {"ksiExitToDesktop", "Exit to Desktop"},
        {"ksiConfirmDropOut1", "Drop out of the game?"},
        {"ksiConfirmDropOut2", "The others play on without you."},
        {"ksiConfirmDropOut3", "You can join again later."},
        {"ksiConfirmDropOut4", ""},
        {"ksiConfirmDropOutRequiredUser1", "Drop out of the game?"},
        {"ksiConfirmDropOutRequiredUser2", "The session needs you to go on."},
        {"ksiConfirmDropOutRequiredUser3", "Everybody on this machine leaves with you."},
        {"ksiConfirmDropOutRequiredUser4", ""},
        {"ksiConfirmExit1", "Exit the game?"},
        {"ksiConfirmExit2", "Nothing is lost: your progress is saved."},
        {"ksiConfirmExit3", ""},
        {"ksiConfirmExit4", ""},
        {"ksiConfirmExitInLevel1", "Exit the game?"},
        {"ksiConfirmExitInLevel2", "Progress in this level is lost."},
        {"ksiConfirmExitInLevel3", ""},
        {"ksiConfirmExitInLevel4", ""},
        {"ksiConfirmExitToMainMenu1", "Quit to the main menu?"},
        {"ksiConfirmExitToMainMenu2", "Progress in this level is lost."},
        {"ksiConfirmExitToMainMenu3", ""},
        {"ksiConfirmExitToMainMenu4", ""},
        {"ksiConfirmExitLevelPenalty1", "Leave the level now?"},
        {"ksiConfirmExitLevelPenalty2", "Leaving costs you a heart item."},
        {"ksiConfirmExitLevelPenalty3", "Heart items keep your alien alive."},
        {"ksiConfirmExitLevelPenalty4", "The level's loot is lost."},
        {"ksiConfirmExitLevelPenalty5", "Are you sure?"},
        {"ksiConfirmExitLevelPenaltyRejoin1", "Leave the level now?"},
        {"ksiConfirmExitLevelPenaltyRejoin2", "Leaving costs you a heart item."},
        {"ksiConfirmExitLevelPenaltyRejoin3", "Your friends play on without you."},
        {"ksiConfirmExitLevelPenaltyRejoin4", "You can rejoin them later."},
        {"ksiConfirmExitLevelPenaltyRejoin5", "Are you sure?"},
        {"ksiConfirmExitLevelPenaltyRejoinLocalEmpty1", "Leave the level now?"},
        {"ksiConfirmExitLevelPenaltyRejoinLocalEmpty2", "You have no heart items left."},
        {"ksiConfirmExitLevelPenaltyRejoinLocalEmpty3", "Your alien dies for good."},
        {"ksiConfirmExitLevelPenaltyRejoinLocalEmpty4", "Your friends here play on without you."},
        {"ksiConfirmExitLevelPenaltyRejoinLocalEmpty5", "Are you sure?"},
        {"ksiConfirmExitLevelPenaltyRejoinOnlineEmpty1", "Leave the level now?"},
        {"ksiConfirmExitLevelPenaltyRejoinOnlineEmpty2", "You have no heart items left."},
        {"ksiConfirmExitLevelPenaltyRejoinOnlineEmpty3", "Your alien dies for good."},
        {"ksiConfirmExitLevelPenaltyRejoinOnlineEmpty4", "Your friends online play on without you."},
        {"ksiConfirmExitLevelPenaltyRejoinOnlineEmpty5", "Are you sure?"},
        {"ksiConfirmExitLevelPenaltyNoRejoin1", "Leave the level now?"},
        {"ksiConfirmExitLevelPenaltyNoRejoin2", "Leaving costs you a heart item."},
        {"ksiConfirmExitLevelPenaltyNoRejoin3", "Nobody is left to play on."},
        {"ksiConfirmExitLevelPenaltyNoRejoin4", "The mission ends here."},
        {"ksiConfirmExitLevelPenaltyNoRejoin5", "Are you sure?"},
        {"ksiConfirmExitLevelPenaltyNoRejoinEmpty1", "Leave the level now?"},
        {"ksiConfirmExitLevelPenaltyNoRejoinEmpty2", "You have no heart items left."},
        {"ksiConfirmExitLevelPenaltyNoRejoinEmpty3", "Your alien dies for good."},
        {"ksiConfirmExitLevelPenaltyNoRejoinEmpty4", "The mission ends here."},
        {"ksiConfirmExitLevelPenaltyNoRejoinEmpty5", "Are you sure?"},
        {"ksiConfirmExitLevelPenaltyGeneralPermadeathEmpty1", "Leave the level now?"},
        {"ksiConfirmExitLevelPenaltyGeneralPermadeathEmpty2", "A player here has no heart items left."},
        {"ksiConfirmExitLevelPenaltyGeneralPermadeathEmpty3", "That player's alien dies for good."},
        {"ksiConfirmExitLevelPenaltyGeneralPermadeathEmpty4", "The mission ends here."},
        {"ksiConfirmExitLevelPenaltyGeneralPermadeathEmpty5", "Are you sure?"},
    };
    // Changing what leaving a level costs means going through the variants one by one, because no
    // text is shared between them. The sentence "Leaving costs you a heart item." stands in three
    // of them: the plain one, "Rejoin" and "NoRejoin". A variant that lacks a line in some
    // language gets that line in English from BuildDictionary(), which would show a question in
    // two languages, so the five lines are best translated together.
    return kTexts;
}

// The front end's menus: the main menu and its leaderboards, the online
// popup with its choices and error prompts, the join-code entry, the
// notification banners and the controller prompt (English only so far).
inline const std::vector<std::pair<std::string, std::string>>& FrontEndMenuTexts()
{
    // With no translation under a key, BuildDictionary() copies the English text into the other
    // languages' files, so a key added here is at once present in every dictionary. The line
    // numbers in a prompt's keys need not start at 1 or run without a gap: the waiting status of
    // an invitation has 1, 3 and 4 in this list. The join-code prompt spells out the code's length
    // as six characters, so the words have to follow if that length changes.
    static const std::vector<std::pair<std::string, std::string>> kTexts = {
        {"ksiMainMenuOnlinePlay", "Online Play"},
        {"ksiMainMenuLocalPlay", "Local Play"},
        {"ksiMainMenuOptions", "Options"},
        {"ksiLeaderboard0Header", "Best Level Scores"},
        {"ksiLeaderboard1Header", "Top Scores Today"},
        // A leaderboard whose query failed (offline): what it needs.
        {"ksiErrorMustBeOnlineLeaderboards1", "Scores need the online service."},
        {"ksiErrorMustBeOnlineLeaderboards2", "Go online to see them."},
        {"ksiHostPublic", "Host Public Game"},
        {"ksiHostPrivate", "Host Private Game"},
        {"ksiSearch", "Find a Game"},
        {"ksiSearchJoinCode", "Join with Code"},
        {"ksiGoOffline", "Go Offline"},
        {"ksiOpenToPublic", "Open to Public"},
        {"ksiMakePrivate", "Make Private"},
        {"ksiEnterJoinCode", "Enter the six-character join code"},
        {"ksiBuildModeNormal", "Normal"},
        {"ksiBuildModeTradeshow", "Trade Show"},
        {"ksiBuildModeBeta", "Beta"},
        {"ksiErrorJoinCode", "That join code is not valid."},
        {"ksiErrorJoinVersionMismatch2", "Both players need the"},
        {"ksiErrorJoinVersionMismatch3", "same version of the game"},
        {"ksiErrorJoinVersionMismatch4", "to play together."},
        {"ksiErrorJoinAndWait1", "You can join once a place is free."},
        {"ksiNotificationGameSessionReady", "The game is ready"},
        {"ksiErrorEstablishController1", "%s lost their controller."},
        {"ksiErrorEstablishController2", "Press a button on the controller"},
        {"ksiErrorEstablishController3", "you want to use,"},
        {"ksiErrorEstablishController4", "or drop the player from the game."},
        {"ksiUseThisController", "Use This Controller"},
        {"ksiKickUser", "Drop Player"},
        {"ksiEstablishControllerConfirmDropUser1", "Drop %s from the game?"},
        {"ksiEstablishControllerConfirmDropUser2", "%s can join again later"},
        {"ksiEstablishControllerConfirmDropUser3", "with a press on a free controller."},
        {"ksiEstablishControllerConfirmDropUser4", ""},
        {"ksiErrorKeyboardUserAddGamePad2", "Press a button on the controller"},
        {"ksiErrorKeyboardUserAddGamePad3", "you want to play with,"},
        {"ksiErrorKeyboardUserAddGamePad4", "or cancel to keep the keyboard."},
        // The first screen: its press-a-button line, the invitation's status
        // box, the invitation's errors and the clock warning.
        {"ksiInitialInteractiveScreenPressButtons", "Press Enter or Start"},
        {"ksiInviteStatusGetting1", "Getting the invitation..."},
        {"ksiInviteStatusGetting2", "Looking up the game"},
        {"ksiInviteStatusGetting3", "you were invited to."},
        {"ksiInviteStatusWaiting1", "Joining the game of"},
        {"ksiInviteStatusWaiting3", "Press OK to join"},
        {"ksiInviteStatusWaiting4", "or Cancel to stay here."},
        {"ksiErrorInviteSessionData1", "The invitation could not be read."},
        {"ksiErrorInviteSessionData2", "The game may have ended"},
        {"ksiErrorInviteSessionData3", "or the connection was lost."},
        {"ksiErrorInviteSessionData4", "Ask your friend to invite you again."},
        {"ksiErrorInviteVersionMismatch1", "You cannot join this game."},
        {"ksiErrorInviteVersionMismatch2", "Both players need the"},
        {"ksiErrorInviteVersionMismatch3", "same version of the game"},
        {"ksiErrorInviteVersionMismatch4", "to play together."},
        {"ksiWarningTimeSkew1", "Your computer's clock is wrong."},
        {"ksiWarningTimeSkew2", "The latest game data could not be fetched."},
        {"ksiWarningTimeSkew3", "Set the date and time correctly"},
        {"ksiWarningTimeSkew4", "and start the game again."},
        // The report form: its leave question, the upload's outcomes and the
        // category names the pull-down shows.
        {"ksiConfirmExitFeedback1", "Leave the report form?"},
        {"ksiConfirmExitFeedback2", "What you have written"},
        {"ksiConfirmExitFeedback3", "will not be sent."},
        {"ksiConfirmExitFeedback4", "Leave anyway?"},
        {"ksiFeedbackSubmitted1", "Thank you!"},
        {"ksiFeedbackSubmitted2", "Your report has been sent."},
        {"ksiFeedbackSubmitted3", "We read every one of them."},
        {"ksiFeedbackSubmitted4", ""},
        {"ksiFeedbackFail1", "Your report could not be sent."},
        {"ksiFeedbackFail2", "Check your connection"},
        {"ksiFeedbackFail3", "and try again later."},
        {"ksiFeedbackFail4", ""},
        {"ksiFeedbackCategoryGameplay", "Gameplay"},
        {"ksiFeedbackCategoryAudio", "Audio"},
        {"ksiFeedbackCategoryVisual", "Visual"},
        {"ksiFeedbackCategoryMenus", "Menus"},
        {"ksiFeedbackCategoryHardware", "Hardware"},
        {"ksiFeedbackCategoryOther", "Other"},
        // The report form's own words: the two report types under their
        // signs, the boxes' hints while they are empty and the send bar.
        {"ksiFeedbackTypeBug", "Bug"},
        {"ksiFeedbackTypeFeedback", "Feedback"},
        {"ksiFeedbackCategoryHint", "Choose a category"},
        {"ksiFeedbackSummaryHint", "A short summary"},
        {"ksiFeedbackDetailsHint", "What happened, and what did you expect?"},
        {"ksiFeedbackContactHint", "Your e-mail (optional)"},
        {"ksiFeedbackSend", "Send report"},
        // The video menu's skip prompt and the thanks-for-playing screen's confirmation.
        {"ksiExitVideoPrompt", "Hold to skip"},
        {"ksiContinue", "Continue"},
    };
    return kTexts;
}

// The save-slot chooser, its delete prompt and the new profile's permadeath
// and difficulty choosers (English only so far).
inline const std::vector<std::pair<std::string, std::string>>& SaveSlotTexts()
{
    // The two choices about permadeath are told apart by the number in the key: Box0 is the one
    // where the save is lost on death and Box1 the one where the player tries again. A title and
    // its two lines have to stay under the same number, or a choice would be described by the
    // other one's words. The lines inside a box count from 0, while the confirmation prompts in
    // this list count from 1.
    static const std::vector<std::pair<std::string, std::string>> kTexts = {
        {"ksiSaveSlotPlaytimeFormat", "Played %s"},
        {"ksiRenameButtonHelp", "Rename"},
        {"ksiDeleteButtonHelp", "Delete"},
        {"ksiConfirmDeleteProgress1", "Delete this save?"},
        {"ksiConfirmDeleteProgress2", "Its alien, items and progress"},
        {"ksiConfirmDeleteProgress3", "are gone for good."},
        {"ksiConfirmDeleteProgress4", "Hold to delete."},
        {"ksiChoosePermadeathTitle", "Choose Your Fate"},
        {"ksiChoosePermadeathSubtitle", "This cannot be changed later"},
        {"ksiChoosePermadeathBox0Title", "Permadeath"},
        {"ksiChoosePermadeathBox0Line0", "One life, more reward."},
        {"ksiChoosePermadeathBox0Line1", "Die and the save is lost."},
        {"ksiChoosePermadeathBox1Title", "Permakeep"},
        {"ksiChoosePermadeathBox1Line0", "Play it safe."},
        {"ksiChoosePermadeathBox1Line1", "Die and try again."},
        {"ksiChooseDiffLabel", "Difficulty"},
        {"ksiChooseDiffInsane", "Insane"},
        {"ksiChooseDiffInsaneLine0", "Enemies hit hard and often."},
        {"ksiChooseDiffNormal", "Normal"},
        {"ksiChooseDiffNormalLine0", "The game as it is meant."},
        {"ksiChooseDiffFriendly", "Friendly"},
        {"ksiChooseDiffFriendlyLine0", "More hearts to start with."},
        {"ksiConfirmReduceHeartCap1", "This difficulty holds fewer hearts."},
        {"ksiConfirmReduceHeartCap2", "Hearts above its cap are lost"},
        {"ksiConfirmReduceHeartCap3", "and do not come back."},
        {"ksiConfirmReduceHeartCap4", "Change the difficulty anyway?"},
        {"ksiConfirmDropOutSmall1", "Drop out?"},
        {"ksiConfirmDropOutSmall2", "Your alien leaves the group;"},
        {"ksiConfirmDropOutSmall3", "your save stays as it is."},
        {"ksiConfirmDropOutSmall4", "Press join to come back."},
        {"ksiConfirmDropOutLastOnlineSmall1", "Drop out?"},
        {"ksiConfirmDropOutLastOnlineSmall2", "You are the last player here:"},
        {"ksiConfirmDropOutLastOnlineSmall3", "this machine leaves the"},
        {"ksiConfirmDropOutLastOnlineSmall4", "online session."},
        {"ksiChooseDiffFriendlyLine1", "For a relaxed run."},
        {"ksiConfirmMissingInvitedUser1", "The invitation to %s"},
        {"ksiConfirmMissingInvitedUser2", "was sent to a player who is not here."},
        {"ksiConfirmMissingInvitedUser3", "That player joins first,"},
        {"ksiConfirmMissingInvitedUser4", "then the group can follow it."},
        {"ksiErrorIncorrectJoinCode", "That join code does not open this session."},
        {"ksiWarningCancelInviteAfterCancelJoinCode1", "Without the join code"},
        {"ksiWarningCancelInviteAfterCancelJoinCode2", "the invitation cannot be taken."},
        {"ksiWarningCancelInviteAfterCancelJoinCode3", "Give the invitation up"},
        {"ksiWarningCancelInviteAfterCancelJoinCode4", "and go back?"},
    };
    // Entries of one group need not stand together, since each is found by its key: the second
    // line of the friendly difficulty comes well after the first one. The playtime format takes a
    // string, so the time has to be written out before it is put in, for example "2:15" for
    // "Played 2:15". The words for the difficulties appear once more in SetupStagingTexts() under
    // "ksiDifficultyCategory" keys, and both places have to change for the names to agree.
    return kTexts;
}

// A player's licence status panel at the terminal, translated in every language.
inline const std::vector<std::pair<std::string, std::string>>& LicenceStatusTexts()
{
    // The first two texts take one unsigned number each, so a progress of 3 reads "Reward
    // progress: 3". The other three hold no placeholder. The boost slot has a text of its own as
    // the next reward, without a number, so the code that shows the panel has to pick between the
    // two forms of the "next reward" line.
    static const std::vector<std::pair<std::string, std::string>> kTexts = {
        {"ksiMothershipLicenseRewardProgress", "Reward progress: %u"},
        {"ksiMothershipLicenseNextRewardAt", "Next reward at: %u"},
        {"ksiMothershipLicenseNextRewardBoostSlot", "Next reward: a boost slot"},
        {"ksiMothershipLicenseRewardEarned", "You earned a reward!"},
        {"ksiMothershipLicenseBoostSlotUnlocked", "2nd boost slot unlocked!"},
    };
    // Further keys that begin with "ksiMothershipLicense" are in SetupStagingTexts(), and no key
    // is in both lists. The two are handed to the writer one after the other, both for en.dct and
    // for the fallback. Keep a key in one of them only, so that its English has a single source.
    return kTexts;
}

// The player setup and staging screens: their panels' texts and prompts (the
// terminal's and staging's in every language: KyGameMenuTexts.h; the setup
// card's, its item cards' and the lifetime statistics': KyGameSetupTexts.h).
inline const std::vector<std::pair<std::string, std::string>>& SetupStagingTexts()
{
    // Not every key here starts with "ksi": the licence names use "ui_coinshop_" and the lunch
    // money prompt uses "ksTutorial". Keys are compared letter by letter, so they have to be
    // copied as they stand. The map tutorial's second line holds two "%s", first what moves the
    // pin and then what votes. With "Arrow keys" and "Enter" it reads "Move your pin with Arrow
    // keys, press Enter to vote." A translation has to keep that order, because plain "%s"
    // placeholders are filled from left to right.
    static const std::vector<std::pair<std::string, std::string>> kTexts = {
        // Why the train shop's slot cannot be bought.
        {"ksiFull", "Full"},
        {"ksiLocked", "Locked"},
        {"ksiOwned", "Owned"},
        // The mothership licence terminal.
        {"ksiMothershipLicenseV3MissionSetup", "Mission setup"},
        {"ksiMothershipLicenseV3MissionStarting", "Mission starting"},
        {"ksiMothershipLicenseV3PurchasePrompt", "Buy a licence for one mothership coin"},
        {"ksiMothershipLicenseV3Unkown", "Unknown licence"},
        {"ksiMothershipLicenseV3NeedCoin", "A licence costs one mothership coin"},
        {"ksiMothershipLicenseV3AllBought", "Every licence is bought"},
        {"ksiMothershipLicenseV3RowBought", "This licence is bought: choose the next"},
        {"ksiMothershipLicenseV3InOrder", "Licences are bought in order"},
        // What Interact does where the player stands at the terminal.
        {"ksiMothershipLicenseV3UseTerminal", "Use the terminal"},
        {"ksiMothershipLicenseV3BuyPrompt", "Buy the next licence"},
        {"ksiMothershipLicenseV3StartPrompt", "Start the mission"},
        // The licences' names on their cards.
        {"ui_coinshop_lunchmoney", "Lunch money"},
        {"ui_coinshop_nodemapmodifier", "Map bonus"},
        {"ui_coinshop_weapons", "Weapons"},
        {"ui_coinshop_boostslot", "Boost slot"},
        {"ksiMothershipLicenseNextMission", "Next mission"},
        {"ksiMothershipLicenseReady", "Ready"},
        {"ksiLicenseMenuAddingCurrency", "Adding currency"},
        {"ksiLicenseMenuUnlockingBoostSlot", "Unlocking a boost slot"},
        {"ksiPlayerSetupSlotNone", "Empty"},
        {"ksiPlayerSetupSlotStandby", "Standing by"},
        {"ksiConfirmPlayerSetupToMainMenu1", "Leave for the main menu?"},
        {"ksiConfirmPlayerSetupToMainMenu2", "Your gear and progress"},
        {"ksiConfirmPlayerSetupToMainMenu3", "are saved."},
        {"ksiConfirmPlayerSetupToMainMenu4", ""},
        {"ksiPlayerStagingJoin", "Press to join"},
        // An empty panel with no pad to join on, and the join question then.
        {"ksiPlayerStagingJoinNeedsPad1", "A second player needs"},
        {"ksiPlayerStagingJoinNeedsPad2", "a controller of his own."},
        {"ksiChooseInputDeviceNoPad", "Plug one in, then press a button on it."},
        {"ksiPlayerStagingReady", "Ready!"},
        {"ksiPlayerStagingReadyUp", "Ready up"},
        {"ksiPlayerStagingJoinSession", "Join the game"},
        {"ksiOnlineOptions", "Online Options"},
        // The online status bar of the pause menu and the staging lobby.
        {"ksiOnlineStatusBarDisconnected", "Offline"},
        {"ksiOnlineStatusBarConnecting", "Connecting..."},
        {"ksiOnlineStatusBarConnected", "Online"},
        {"ksiOnlineStatusBarHosting", "Hosting"},
        {"ksiPrivate", "Private"},
        {"ksiPublic", "Public"},
        {"ksiJoinCodeLabel", "Join code"},
        {"ksiCopyJoinCode", "Click the code to copy it"},
        {"ksiCopiedJoinCode", "Code copied!"},
        {"ksiRevealJoinCode", "Hold to show the code"},
        // The player information card of the pause menu and the staging lobby.
        {"ksiPlayerStagingChallengeLevel", "Challenge"},
        {"ksiDifficultyCategory", "Difficulty"},
        {"ksiDifficultyCategoryEasy", "Friendly"},
        {"ksiDifficultyCategoryDefault", "Normal"},
        {"ksiDifficultyCategoryInsane", "Insane"},
        {"ksiStats", "Statistics"},
        {"ksiShowStats", "Stats"},
        {"ksiShowLoadout", "Loadout"},
        {"ksiHideStats", "Alien"},
        {"ksiStatsInvalidProfile", "No statistics to show"},
        // The rows of a player's lifetime statistics on the staging card.
        {"ksiProfileStatLifetimeKills", "Kills"},
        {"ksiProfileStatLifetimeAvgKillsPerLevel", "Kills per level"},
        {"ksiProfileStatLifetimeObjectivesCompleted", "Objectives done"},
        {"ksiProfileStatLifetimeAvgDamageDealtPerLevel", "Damage dealt per level"},
        {"ksiProfileStatLifetimeAvgDamageTakenPerLevel", "Damage taken per level"},
        {"ksiProfileStatLifetimeDpm", "Damage a minute"},
        {"ksiProfileStatLifetimeApm", "Actions a minute"},
        {"ksiProfileStatLifetimeCityBlocksDestroyed", "City blocks cleared"},
        {"ksiProfileStatLifetimeHqsDestroyed", "HQs destroyed"},
        {"ksiProfileStatLifetimeLockboxes", "Lockboxes"},
        {"ksiProfileStatLifetimeCurrency", "Money earned"},
        {"ksiProfileStatLifetimeMothershipCoins", "Mothership coins"},
        {"ksiProfileStatLifetimeLootSecured", "Loot secured"},
        {"ksiProfileStatLifetimeSpecialLootSecured", "Special loot secured"},
        {"ksiProfileStatLifetimeMutationAbilities", "Mutations used"},
        {"ksiProfileStatLifetimeBulletsDodged", "Bullets dodged"},
        {"ksiProfileStatLifetimeRolls", "Rolls"},
        {"ksiProfileStatLifetimeLifeSteal", "Life stolen"},
        {"ksiProfileStatLifetimeDamageDeflected", "Damage deflected"},
        {"ksiProfileStatLifetimeDamageDefended", "Damage resisted"},
        {"ksiProfileStatLifetimeDeaths", "Deaths"},
        {"ksiProfileStatLifetimeAvgDeathsPerLevel", "Deaths per level"},
        {"ksiProfileStatLifetimeItemsBought", "Items bought"},
        {"ksiProfileStatLifetimeItemsSold", "Items sold"},
        // The node map's start prompt and the lettering of its HQ row.
        {"ksiNodeMapPickStart", "Pick a block to start in"},
        {"ksiNodeMapHQLabel", "HQ"},
        // The node map's entrance cinematic and the screen's panels.
        {"ksiEntranceCinematicIntro", "A new city to take, block by block!"},
        {"ksiEntranceCinematicCycle", "On to the next city!"},
        {"ksiNodeMapAggressionLabel", "City alert"},
        {"ksiNodeMapLegend1", "To take"},
        {"ksiNodeMapLegend2", "Cleared"},
        {"ksiNodeMapLegend3", "Lockbox"},
        {"ksiNodeMapSetupPrompt", "Player setup"},
        {"ksiNodeMapGuidePrompt", "Guide"},
        // The loot panel's warning (the first language's panel draws its own).
        {"ksiLostOnDeath1", "Lost on death"},
        {"ksiLostOnDeath2", "Loot not yet secured"},
        // The node map's prompts before the map runs.
        {"ksiLevelMismatchNodeMapPrompt1", "Your map differs from the host's."},
        {"ksiLevelMismatchNodeMapPrompt2", "Your game may be out of date,"},
        {"ksiLevelMismatchNodeMapPrompt3", "so the blocks you see may not be"},
        {"ksiLevelMismatchNodeMapPrompt4", "where the group will go."},
        {"ksiPostPermadeathPrompt1", "%s was lost for good."},
        {"ksiPostPermadeathPrompt2", "With permadeath on, a fallen alien"},
        {"ksiPostPermadeathPrompt3", "starts again with a fresh profile:"},
        {"ksiPostPermadeathPrompt4", "new gear, new run, same city."},
        // The node map's first-visit tutorial and the mothership reminders.
        {"ksiTutorialNodeMapPrompt1", "This is the city: pick the block to hit next."},
        {"ksiTutorialNodeMapPrompt2", "Move your pin with %s, press %s to vote."},
        // The keys that move, when they are the arrow keys.
        {"ksiArrowKeysName", "Arrow keys"},
        {"ksiTutorialNodeMapPrompt3", "The group goes where most of you vote."},
        {"ksiTutorialNodeMapPrompt4", "Fight your way up the rows to the HQ."},
        {"ksTutorialLunchMoneyPrompt1", "You carry loot: spend it at a lockbox block,"},
        {"ksTutorialLunchMoneyPrompt2", "the gold safes on the map."},
        {"ksiTutorialMothershipCoinPrompt1", "You hold mothership coins:"},
        {"ksiTutorialMothershipCoinPrompt2", "trade them for licences aboard the mothership."},
        // The mission synopsis: its titles, figure lines, per-level rows and
        // the nullified-damage total.
        {"ksiTotalResultsMission", "Mission results"},
        {"ksiTotalResultsMissionFailed", "Mission failed"},
        {"ksiTotalResultsSession", "Session results"},
        {"ksiDamageDealtText", "Damage dealt"},
        {"ksiDamageReceivedText", "Damage taken"},
        {"ksiKillsText", "Kills"},
        {"ksiDeathsText", "Deaths"},
        {"ksiLootLost", "Loot lost"},
        {"ksiLootGained", "Loot secured"},
        {"ksiObjCompleted", "Objectives done"},
        {"ksiObjFailed", "Objectives failed"},
        {"ksiCurrencyGained", "Money earned"},
        {"ksiCurrencyLost", "Money lost"},
        {"ksiLifeStolen", "Life stolen"},
        {"ksiDamageDefended", "Damage resisted"},
        {"ksiDamageDeflected", "Damage deflected"},
        {"ksiRegen", "Health regenerated"},
        {"ksiDamageAbsorbed", "Damage absorbed"},
        {"ksiTotalDamageNullified", "Damage nullified"},
        {"ksiSynopsisNumLevels", "Levels played"},
        {"ksiSynopsisDpsPerLevel", "Damage a minute, per level"},
        {"ksiSynopsisCurrencyPerLevel", "Money per level"},
        {"ksiSynopsisRelicUsesPerLevel", "Relic uses per level"},
        {"ksiSynopsisBulletsDodgedPerLevel", "Bullets dodged per level"},
        {"ksiSynopsisRollsPerLevel", "Rolls per level"},
        {"ksiSynopsisDigTimePerLevel", "Dig time per level"},
        // The end of the story: each user's progress card.
        {"ksiProgressTitle", "Your progress"},
        {"ksiProfileStatPercentGunsUnlocked", "Guns unlocked"},
        {"ksiProfileStatPercentPalettesUnlocked", "Colours unlocked"},
        {"ksiProfileStatPercentHatsFound", "Hats found"},
        {"ksiProfileStatPercentRelicsUnlocked", "Relics unlocked"},
        // The player setup panel: its ready line and warnings, gear slot
        // names and the lockbox's capacity warning.
        {"ksiReadyUp", "Ready up"},
        {"ksiWarningNoBoost", "No boost equipped!"},
        {"ksiWarningNoRelic", "No relic equipped!"},
        {"ksiWarningNoBoostNoRelic", "No boost or relic equipped!"},
        // The editor's prompts and the buy label.
        {"ksiBuy", "Buy"},
        {"ksiToggleFavorite", "Favourite"},
        {"ksiToggleMarkForSell", "Mark for sale"},
        {"ksiHat", "Hat"},
        {"ksiWeapon", "Weapon"},
        {"ksiPalette", "Colours"},
        {"ksiBoost1", "Boost 1"},
        {"ksiBoost2", "Boost 2"},
        {"ksiMutation", "Relic"},
        {"ksiSecondaryWeapon", "Second weapon"},
        {"ksiLockboxNear1", "Inventory nearly full"},
        {"ksiLockboxNear2", "%d / %d items"},
        {"ksiLockboxFull1", "Inventory full!"},
        {"ksiLockboxFull2", "%d / %d items"},
        // The item cards, the shops' compare panel and selling.
        {"ksiColorLabel", "Colour"},
        {"ksiReroll", "Reroll"},
        {"ksiRestock", "Restock"},
        {"ksiHeart", "Heart"},
        {"ksiBoost", "Boost"},
        {"ksiErrorInsufficientCurrency", "Not enough coins"},
        {"ksiErrorInventoryAtCapacity", "Inventory full"},
        {"ksiErrorHeartsAtCap", "Hearts at their limit"},
        {"ksiErrorPaletteIsLocked", "Colour locked"},
        {"ksiErrorPaletteIsOwned", "Colour already owned"},
        {"ksiErrorOutOfStock", "Out of stock"},
        {"ksiErrorControlledByAnotherUser", "Another player is shopping here"},
        {"ksiMutationActiveLabel", "Active"},
        {"ksiPlayerSetupBaseModel", "Base model"},
        {"ksiGuideLabelMothershipCoins", "Mothership coins"},
        {"ksiConfirmSellItemsFormat", "Sell %d items for %u"},
        {"ksiConfirmSellItemsSingularFormat", "Sell %d item for %u"},
    };
    // The selling question takes the number of items and then the price: 3 and 450 give "Sell 3
    // items for 450". Its singular form still contains "%d", so both forms can be filled with the
    // same two values, and 1 and 450 give "Sell 1 item for 450". The number of items is signed and
    // the price is unsigned, and a translation has to keep both the types and their order. The
    // capacity lines likewise take two numbers, as in "48 / 50 items".
    return kTexts;
}

// The results screens after a level: their labels, the award titles ("quirks")
// with their lines (%d is the title's value) and the backdrops' captions.
inline const std::vector<std::pair<std::string, std::string>>& PostLevelTexts()
{
    static const std::vector<std::pair<std::string, std::string>> kTexts = {
        {"ksiPostGameScore", "Team score"},
        {"ksiPostGameLevelFailed", "Level failed"},
        {"ksiPostGameLevelComplete", "Level complete"},
        {"ksiPostGameBestScore", "New best!"},
        {"ksiPostGameGlobalRank", "World rank"},
        {"ksiPostGameRewards", "Rewards"},
        {"ksiPostGameLootBoxes", "Loot boxes"},
        {"ksiPostGameMothershipCoins", "Mothership coins"},
        {"ksiPostGameHideoutLabel", "Open your loot boxes at the kid's hideout"},
        {"ksiPostGameContinue", "Continue"},
        {"ksiPostGameXpReward", "Performance"},
        {"ksiPostGameMoreStats", "More stats"},
        {"ksiPostGameShowXp", "Show performance"},
        {"ksiPostGameLocked", "Locked"},
        {"ksiPostGameReward", "Reward"},
        {"ksiPostGameUnlocked", "Unlocked!"},
        {"ksiPostGameStats", "Stats"},
        {"ksiPostGameDetailedStats", "Damage nullified"},
        {"ksiPostGameKills", "Kills"},
        {"ksiPostGameDamageDealt", "Damage dealt"},
        {"ksiPostGameDamageReceived", "Damage taken"},
        {"ksiPostGameWaves", "Waves"},
        {"ksiLifeStolen", "Life stolen"},
        {"ksiDamageDefended", "Resisted"},
        {"ksiDamageDeflected", "Deflected"},
        {"ksiRegen", "Regenerated"},
        {"ksiDamageAbsorbed", "Absorbed"},
        {"ksiTotalDamageNullified", "Total nullified"},
        {"ui.postgame.bg", "Level complete"},
        {"ui.postgame.bg.city", "The city is safe for now"},
        {"ui.postgame.bg.gameover", "Game over"},
        {"ui.postgame.bg.gameover.grandma", "Grandma wins this time"},
        {"ksiQuirkLabelEarlyRiser", "Early Riser"},
        {"ksiQuirkTextEarlyRiser1", "First to the beam,"},
        {"ksiQuirkTextEarlyRiser2", "%d seconds to spare."},
        {"ksiQuirkLabelLateRiser", "Late Riser"},
        {"ksiQuirkTextLateRiser1", "Last one on the beam."},
        {"ksiQuirkTextLateRiser2", "Took your time!"},
        {"ksiQuirkLabelJustTheFaxPlz", "Just The Fax"},
        {"ksiQuirkTextJustTheFaxPlz1", "Grabbed %d%% of"},
        {"ksiQuirkTextJustTheFaxPlz2", "the team's intel."},
        {"ksiQuirkLabelArmorBuster", "Armor Buster"},
        {"ksiQuirkTextArmorBuster1", "Cracked %d"},
        {"ksiQuirkTextArmorBuster2", "suits of armor."},
        {"ksiQuirkLabelDiveCaptain", "Dive Captain"},
        {"ksiQuirkTextDiveCaptain1", "Dived %d times."},
        {"ksiQuirkTextDiveCaptain2", "Head first!"},
        {"ksiQuirkLabelHolyMoley", "Holy Moley"},
        {"ksiQuirkTextHolyMoley1", "Dug in %d times."},
        {"ksiQuirkTextHolyMoley2", "Underground hero."},
        {"ksiQuirkLabelUrbanReplanner", "Urban Replanner"},
        {"ksiQuirkTextUrbanReplanner1", "Knocked down %d"},
        {"ksiQuirkTextUrbanReplanner2", "pieces of the city."},
        {"ksiQuirkLabelCoinCollector", "Coin Collector"},
        {"ksiQuirkTextCoinCollector1", "Picked up %d coins."},
        {"ksiQuirkTextCoinCollector2", "Every penny counts."},
        {"ksiQuirkLabelGremlin", "Gremlin"},
        {"ksiQuirkTextGremlin1", "Brought down %d"},
        {"ksiQuirkTextGremlin2", "flying machines."},
        {"ksiQuirkLabelTumblingTumbleweed", "Tumbleweed"},
        {"ksiQuirkTextTumblingTumbleweed1", "Rolled %d times."},
        {"ksiQuirkTextTumblingTumbleweed2", "Dizzy yet?"},
        {"ksiQuirkLabelTechnoTerror", "Techno Terror"},
        {"ksiQuirkTextTechnoTerror1", "Scrapped %d robots."},
        {"ksiQuirkTextTechnoTerror2", "Beep boop, no more."},
        {"ksiQuirkLabelMOMGenes", "Mom Genes"},
        {"ksiQuirkTextMOMGenes1", "Used %d abilities."},
        {"ksiQuirkTextMOMGenes2", "Got it from"},
        {"ksiQuirkTextMOMGenes3", "your mother."},
        {"ksiQuirkLabelTheOne", "The One"},
        {"ksiQuirkTextTheOne1", "Dodged %d bullets."},
        {"ksiQuirkTextTheOne2", "Whoa."},
        {"ksiQuirkLabelNecroFancy", "Necro Fancy"},
        {"ksiQuirkTextNecroFancy1", "Brought back"},
        {"ksiQuirkTextNecroFancy2", "%d times."},
        {"ksiQuirkLabelBloodyBuddy", "Bloody Buddy"},
        {"ksiQuirkTextBloodyBuddy1", "Spent %d%% of the level"},
        {"ksiQuirkTextBloodyBuddy2", "hanging on by"},
        {"ksiQuirkTextBloodyBuddy3", "a thread."},
        {"ksiQuirkLabelRideOrDie", "Ride Or Die"},
        {"ksiQuirkTextRideOrDie1", "Rode on a friend"},
        {"ksiQuirkTextRideOrDie2", "for %d seconds."},
        {"ksiQuirkTextRideOrDie3", "Free taxi!"},
        {"ksiQuirkLabelNeedALift", "Need A Lift?"},
        {"ksiQuirkTextNeedALift1", "Carried a friend"},
        {"ksiQuirkTextNeedALift2", "for %d seconds."},
        {"ksiQuirkTextNeedALift3", "Strong back!"},
        // The relic choice screen.
        {"ksiChooseAReward", "Choose a reward"},
        {"ksiChooseRelicPrompt", "Choose one relic to keep"},
        {"ksiChooseBonusPrompt", "Choose a relic or a bonus item"},
        {"ksiAllMutationsUnlocked", "Every relic is yours: choose a bonus item"},
        {"ksiReplacesGrenade", "A relic's power replaces your grenade"},
        {"ksiGun", "Gun"},
        {"relic_jetpack", "Jetpack"},
        {"relic_stomper", "Stomper"},
        {"relic_default_assault", "Assault"},
        // The metrics comparison screen.
        {"ksiTotalKills", "Kills: %d"},
        {"ksiTotalKillsHq", "HQ kills: %d"},
        {"ksiDmg", "Damage: %.0f"},
        {"ksiDmgToBoss", "Boss damage: %.0f"},
        {"ksiDmgReceived", "Damage taken: %.0f"},
        {"ksiBonusWaveHeader", "Bonus wave: %.0f"},
    };
    // The damage lines of the comparison screen and the bonus wave's header use "%.0f", which
    // takes a floating-point number and prints it rounded to a whole one: 1234.6 gives "Damage:
    // 1235". The kill counts beside them use "%d" and take an integer. Changing a placeholder from
    // one kind to the other without changing the value passed for it makes the output undefined.
    // The keys in this list also come in several styles, with dots in "ui.postgame.bg" and
    // underscores in "relic_jetpack".
    return kTexts;
}

// The options pages: every row's label and its "<key>ToolTip", the hub's
// entries, the list values and the reset question.
inline const std::vector<std::pair<std::string, std::string>>& OptionsTexts()
{
    // A row's help text is found by adding "ToolTip" to the key of its label, as in "ksiGore" and
    // "ksiGoreToolTip", so renaming a label's key means renaming the other too. The two need not
    // be in the same list: "ksiCancelToolTip" is here, while "ksiCancel" is in Keys(). The values
    // a row can take, such as "ksiSubtitlesOff", have no help text. Switches with worded values
    // use the row's key followed by "Disabled" or "Enabled".
    static const std::vector<std::pair<std::string, std::string>> kTexts = {
        {"ksiBack", "Back"},
        {"ksiGameplaySettings", "Gameplay"},
        {"ksiGameplaySettingsToolTip", "Gore, glow, mounts, the cursor and the player HUD."},
        {"ksiDisplaySettings", "Display"},
        {"ksiDisplaySettingsToolTip", "Resolution, window and picture."},
        {"ksiAudioSettings", "Audio"},
        {"ksiAudioSettingsToolTip", "Output device, volumes and subtitles."},
        {"ksiControllerSettings", "Controls"},
        {"ksiControllerSettingsToolTip", "Pads, vibration and key bindings."},
        {"ksiOnlineSettings", "Online"},
        {"ksiOnlineSettingsToolTip", "Text chat and voice chat."},
        {"ksiStreamerSettings", "Streaming"},
        {"ksiStreamerSettingsToolTip", "Settings for playing on a stream."},
        {"ksiPlayersSettings", "Players"},
        {"ksiPlayersSettingsToolTip", "Mute the other players or view their profiles."},
        {"ksiCredits", "Credits"},
        {"ksiCreditsToolTip", "The people who made the game."},
        {"ksiAttribution", "Attributions"},
        {"ksiAttributionToolTip", "The software and fonts the game uses."},
        {"ksiResetToDefaults", "Reset to defaults"},
        {"ksiResetToDefaultsPrompt1", "Reset this page's settings"},
        {"ksiResetToDefaultsPrompt2", "to their defaults?"},
        {"ksiGore", "Gore"},
        {"ksiGoreToolTip", "Show blood and gore."},
        {"ksiGlowIgnoresZoom", "Glow and zoom"},
        {"ksiGlowIgnoresZoomToolTip", "Whether the glow keeps its size when the camera zooms."},
        {"ksiGlowIgnoresZoomDisabled", "Glow follows the zoom"},
        {"ksiGlowIgnoresZoomEnabled", "Glow ignores the zoom"},
        {"ksiStationaryMount", "Mounted guns"},
        {"ksiStationaryMountToolTip", "Whether you stand still while firing a mounted gun."},
        {"ksiStationaryMountDisabled", "Move while firing"},
        {"ksiStationaryMountEnabled", "Stand still"},
        {"ksiLockCursorToWindow", "Lock the cursor"},
        {"ksiLockCursorToWindowToolTip", "Keep the mouse cursor inside the game window."},
        {"ksiUseMovingPlayerHud", "Moving player HUD"},
        {"ksiUseMovingPlayerHudToolTip", "The player's HUD follows the character."},
        {"ksiAudioOutputDevice", "Output device"},
        {"ksiAudioOutputDeviceToolTip", "Where the game's sound plays."},
        {"ksiAudioOutputDeviceDefault", "System default"},
        {"ksiMasterVol", "Master volume"},
        {"ksiMasterVolToolTip", "The volume of everything."},
        {"ksiSFXVol", "Effects volume"},
        {"ksiSFXVolToolTip", "Shots, blasts and screams."},
        {"ksiUiVolume", "Interface volume"},
        {"ksiUiVolumeToolTip", "The menus' clicks and chimes."},
        {"ksiVideoVolume", "Video volume"},
        {"ksiVideoVolumeToolTip", "The sound of the videos."},
        {"ksiMusicVol", "Music volume"},
        {"ksiMusicVolToolTip", "The soundtrack."},
        {"ksiMuteWhenOutOfFocus", "Mute in the background"},
        {"ksiMuteWhenOutOfFocusToolTip", "Silence the game while its window is not in front."},
        {"ksiSubtitles", "Subtitles"},
        {"ksiSubtitlesToolTip", "Subtitles for speech, or captions for every sound."},
        {"ksiSubtitlesOff", "Off"},
        {"ksiSubtitlesOn", "On"},
        {"ksiSubtitlesClosedCaptioning", "Closed captions"},
        {"ksiTextChat", "Text chat"},
        {"ksiTextChatToolTip", "Show and send text chat in online games."},
        {"ksiVoiceChat", "Voice chat"},
        {"ksiVoiceChatToolTip", "Talk with the other players in online games."},
        {"ksiVoiceChatVol", "Voice chat volume"},
        {"ksiVoiceChatVolToolTip", "The volume of the other players' voices."},
        {"ksiPushToTalk", "Push to talk"},
        {"ksiPushToTalkToolTip", "Send your voice only while the talk key is held."},
        {"ksiHideJoinCode", "Hide the join code"},
        {"ksiHideJoinCodeToolTip", "Keep the session's join code off the screen."},
        {"ksiMute", "Mute"},
        {"ksiMuteToolTip", "Stop hearing this player's voice."},
        {"ksiViewProfile", "View profile"},
        {"ksiViewProfileToolTip", "Open this player's profile."},
        {"ksiControllerMapping", "Pad layout"},
        {"ksiControllerMappingToolTip", "Which pad buttons jump, shoot and reload."},
        {"ksiControllerMappingDefault", "Standard"},
        {"ksiControllerMappingAlternate1", "Bumpers"},
        {"ksiVibration", "Vibration"},
        {"ksiVibrationToolTip", "Let the pad rumble."},
        {"ksiAllowAutoShoot", "Automatic shooting"},
        {"ksiAllowAutoShootToolTip", "Allow the button that keeps your gun firing."},
        {"ksiKeyboardBindings", "Key bindings"},
        {"ksiKeyboardBindingsToolTip", "Choose the keys and mouse buttons of every action."},
        {"ksiLoadFromFactoryDefault", "Factory controls"},
        {"ksiLoadFromFactoryDefaultToolTip", "Put the pad layout, vibration and keys back as shipped."},
        {"ksiLoadFactoryDefaultBindings", "Factory keys"},
        {"ksiLoadFactoryDefaultBindingsToolTip", "Put every key and mouse button back as shipped."},
        {"ksiBindingMoveUp", "Move up"},
        {"ksiBindingMoveUpToolTip", "Climb and aim up."},
        {"ksiBindingMoveDown", "Move down"},
        {"ksiBindingMoveDownToolTip", "Crouch, drop and aim down."},
        {"ksiBindingMoveLeft", "Move left"},
        {"ksiBindingMoveLeftToolTip", "Walk to the left."},
        {"ksiBindingMoveRight", "Move right"},
        {"ksiBindingMoveRightToolTip", "Walk to the right."},
        {"ksiBindingJump", "Jump"},
        {"ksiBindingJumpToolTip", "Jump, and jump again in the air."},
        {"ksiBindingShoot", "Shoot"},
        {"ksiBindingShootToolTip", "Fire your gun."},
        {"ksiBindingAutoShoot", "Keep shooting"},
        {"ksiBindingAutoShootToolTip", "Keep your gun firing without holding a key."},
        {"ksiBindingUseMutation", "Grenade"},
        {"ksiBindingUseMutationToolTip", "Throw a grenade."},
        {"ksiBindingDodge", "Dodge"},
        {"ksiBindingDodgeToolTip", "Roll out of harm's way."},
        {"ksiBindingReloadGun", "Reload"},
        {"ksiBindingReloadGunToolTip", "Reload your gun."},
        {"ksiBindingInteract", "Use"},
        {"ksiBindingInteractToolTip", "Open doors, pick up and talk."},
        {"ksiBindingTextChat", "Text chat"},
        {"ksiBindingTextChatToolTip", "Write to the other players."},
        {"ksiBindingPushToTalk", "Talk"},
        {"ksiBindingPushToTalkToolTip", "Hold to send your voice."},
        {"ksiWindowMode", "Window mode"},
        {"ksiWindowModeToolTip", "A window, the whole screen, or a window without borders over the whole screen."},
        {"ksiWindow", "Window"},
        {"ksiFullscreen", "Full screen"},
        {"ksiBorderless", "Borderless"},
        {"ksiFullscreenResolution", "Resolution"},
        {"ksiFullscreenResolutionToolTip", "The screen mode used in full screen."},
        {"ksiResolutionFormat", "%u x %u (%u Hz)"},
        {"ksiResolutionSizeFormat", "%u x %u"},
        {"ksiVerticalSync", "Vertical sync"},
        {"ksiVerticalSyncToolTip", "Wait for the screen between frames, so no frame tears."},
        {"ksiAntiAliasing", "Anti-aliasing"},
        {"ksiAntiAliasingToolTip", "Smooth the edges of shapes."},
        {"ksiMSAAOff", "Off"},
        {"ksiMSAAFormat", "%ux"},
        {"ksiMaxFramerate", "Frame-rate limit"},
        {"ksiMaxFramerateToolTip", "The most frames a second the game draws."},
        {"ksiAdjustScreenPosition", "Adjust the picture"},
        {"ksiAdjustScreenPositionToolTip", "Shrink and move the picture when the screen cuts its edges."},
        {"ksiAdjustScreenZoom", "Size"},
        {"ksiAdjustScreenText1", "Make the picture smaller until the corner marks show."},
        {"ksiAdjustScreenText2", "Move it until every edge is inside the screen."},
        {"ksiAdjustScreenText3", "Accept to keep it, go back to leave it as it was."},
        {"ksiConfirmVideoSettingsChange", "Keep this display mode?"},
        {"ksiAcceptChanges", "Keep"},
        {"ksiAcceptChangesToolTip", "Keep the new display mode."},
        {"ksiCancelToolTip", "Go back to the display mode you had."},
    };
    // The resolution format takes width, height and refresh rate, so 1920, 1080 and 60 give "1920
    // x 1080 (60 Hz)"; the shorter one leaves the rate out. In the anti-aliasing format "%ux" the
    // placeholder ends at the u and the x is printed as it is, so 4 gives "4x". The wording of the
    // cancel help text is about display modes, which matters if its key is to be used for a cancel
    // button elsewhere.
    return kTexts;
}

// The guide's tabs, pages, rewards and the boost entries of the guide settings.
inline const std::vector<std::pair<std::string, std::string>>& GuideTexts()
{
    // Entries for single boosts and enemies build on the key of the thing itself: "boost_haste" is
    // the name and "boost_haste_desc" its text, while "guide_grunts" is a name and
    // "guide_grunts_0" its first line. The security cards are numbered from 0 to 3, lowest
    // clearance first. The page and card counters take the current number and then the total, so 2
    // and 7 give "Page 2 of 7".
    static const std::vector<std::pair<std::string, std::string>> kTexts = {
        {"ksiGuideTitleWeapons", "Weapons"},
        {"ksiGuideTitleBoosts", "Boosts"},
        {"ksiGuideTitleSecurity", "Security clearance"},
        {"ksiGuideTitleEnemies", "Enemies"},
        {"ksiGuideTitleAchievements", "Achievements"},
        {"ksiGuideTitleHeads", "Heads"},
        {"ksiGuideTitlePalettes", "Palettes"},
        {"ksiGuideTotalProgress", "Total progress"},
        {"ksiGuidePageCount", "Page %d of %d"},
        {"ksiGuideCardCount", "Card %d of %d"},
        {"ksiGuidePageProgress", "%d of %d claimed: claim them all for the page reward"},
        {"ksiGuidePageComplete", "Page complete!"},
        {"ksiGuidePageReward", "Page reward"},
        {"ksiGuideItemClaim", "Claim"},
        {"ksiGuideProgress", "Progress"},
        {"ksiGuideComplete", "Complete"},
        {"boost_haste", "Haste"},
        {"boost_haste_desc", "Run and shoot faster for a while."},
        {"ksiGuideTotalKills", "Total kills: %d"},
        {"ksiGuideEnemySeen", "Seen: %d"},
        {"ksiGuideSecurityCard0", "Clearance: recruit"},
        {"ksiGuideSecurityCard1", "Clearance: operative"},
        {"ksiGuideSecurityCard2", "Clearance: agent"},
        {"ksiGuideSecurityCard3", "Clearance: director"},
        {"ksiGuideSecurityLevelDisplay", "Level %d"},
        {"guide_grunts", "Grunts"},
        {"guide_grunts_0", "Foot soldiers of the invasion. Weak alone, dangerous in numbers."},
    };
    // The page progress line takes the number claimed and then the number on the page, and both
    // have to come before the colon in that order: 4 and 12 give "4 of 12 claimed", followed by
    // the promise of the page reward. "Total kills: %d" and "Seen: %d" take one number each. The
    // tabs' titles hold no placeholder.
    return kTexts;
}

// The dictionary file of one language: its own texts, and for every key it
// has no text of its own the English text, so that no screen ever shows a
// key.
inline std::vector<uint8_t> BuildDictionary(const Language& language)
{
    // Collects the keys and texts of this one call, so building one language leaves no trace in
    // the next. The texts go in by stages: the language's row, then for English the pair lists,
    // then the HUD and keyed translations, and for the other languages the English fallback last.
    // The fallback has to stay last, since it works out what is still absent from what the writer
    // already holds.
    KyDictionaryWriter writer;
    // Bound by reference, so the loop below indexes the shared table itself. Inside it, i has to
    // mean the same entry in this table and in the language's row.
    const std::vector<std::string>& keys = Keys();
    // The second bound lets a row end before the keys do, and the first one ignores texts beyond
    // the last key. For "fr.dct" the loop adds 18 texts, indices 0 to 17, and stops; indices 18 to
    // 21, the rich presence formats, are left to the later stages. For "ja.dct" it stops after 12.
    // Without the second bound a short row would be read past its end.
    for (size_t i = 0; i < keys.size() && i < language.m_texts.size(); ++i)
        writer.Add(keys[i], language.m_texts[i]);
    // The same name is tested with != further down, so a language takes exactly one of the two
    // branches: English gets the full lists here, and the others get whatever they lack there. The
    // name has to match the first row of Languages(). Building the std::string makes this a
    // comparison of characters; comparing the two char pointers with == would compare addresses.
    if (std::string(language.m_file) == "en.dct")
    {
        // From here on each English pair list is handed over whole, one loop per list. The same
        // lists stand in the same order in the fallback for the other languages, and the two
        // places have to be kept in step. A list named only here would leave its keys out of the
        // other dictionaries unless they were translated, and one named only there would leave
        // them out of en.dct.
        for (const auto& text : KeyNameTexts())
            writer.Add(text.first, text.second);
        for (const auto& text : AchievementTexts())
            writer.Add(text.first, text.second);
        for (const auto& text : SessionStatusTexts())
            writer.Add(text.first, text.second);
        for (const auto& text : ErrorTexts())
            writer.Add(text.first, text.second);
        // For English the HUD's keys and texts come from the same pairs, so the order of this list
        // plays no part here. It matters in the HUD loop below, where the other languages reach
        // the same keys by index.
        for (const auto& text : HudTexts())
            writer.Add(text.first, text.second);
        for (const auto& text : ShownTexts())
            writer.Add(text.first, text.second);
        for (const auto& text : PauseMenuTexts())
            writer.Add(text.first, text.second);
        for (const auto& text : FrontEndMenuTexts())
            writer.Add(text.first, text.second);
        for (const auto& text : SaveSlotTexts())
            writer.Add(text.first, text.second);
        for (const auto& text : SetupStagingTexts())
            writer.Add(text.first, text.second);
        // The licence panel's texts go in for English like the others, although they are
        // translated in every language. The translations arrive through the language tables
        // further down, and the English is still needed for en.dct itself and for a key that a
        // table might lack.
        for (const auto& text : LicenceStatusTexts())
            writer.Add(text.first, text.second);
        // Six keys of the damage figures, among them "ksiLifeStolen" and "ksiRegen", are in
        // SetupStagingTexts() as well, whose loop runs earlier. The writer is given those keys
        // twice, with the wording of this list second: "Health regenerated" first and then
        // "Regenerated". The fallback follows the same order, so keep the two lists in this
        // sequence in both places when moving loops around.
        for (const auto& text : PostLevelTexts())
            writer.Add(text.first, text.second);
        // The options pages rely on keys from more than one source, as their cancel button's label
        // was already added from the language's row at the top. That is why this list alone does
        // not show every key the pages use.
        for (const auto& text : OptionsTexts())
            writer.Add(text.first, text.second);
        for (const auto& text : GuideTexts())
            writer.Add(text.first, text.second);
        // This list is not defined in this header but comes from one of those it includes. It has
        // to stay a list of key and text pairs of the same type as the ones above, because the
        // fallback puts its address in one braced list with theirs.
        for (const auto& text : SetupDesignTexts())
            writer.Add(text.first, text.second);
    }
    // Turns the HUD translations, which are stored by position, back into pairs: the key comes
    // from HudTexts() and the text from the language's table at the same index. Index 0 is
    // "ksiHUDMissionComplete" and index 1 is "ksiTutTask_DodgeTitle". The two bounds allow a
    // translation shorter than the list, whose remaining keys then get English. The search goes on
    // after a match, so if several rows name the same file they are all added.
    for (const HudLanguage& hud : HudLanguages())
        if (std::string(hud.m_file) == language.m_file)
            for (size_t i = 0; i < HudTexts().size() && i < hud.m_texts.size(); ++i)
                writer.Add(HudTexts()[i].first, hud.m_texts[i]);
    // Five tables share one layout, a file name with pairs of key and text, so one set of loops
    // serves them all. Going over their addresses avoids copying the tables; the braces make a
    // list of pointers, which works only while all five functions return the same type. A new
    // table of this layout has to be named here and in TranslatedTexts() too, or its characters
    // are not among the texts collected there.
    for (const auto* languages :
         {&KeyedLanguages(), &ResultsOutcomeLanguages(), &ResultsLabelLanguages(), &MenuLabelLanguages(),
          &SetupLabelLanguages()})
        for (const KeyedLanguage& keyed : *languages)
            if (std::string(keyed.m_file) == language.m_file)
                for (const auto& text : keyed.m_texts)
                    writer.Add(text.first, text.second);
    // Completes every language but English. This must come after the translations above, because a
    // key counts as absent if nothing has been added for it up to this point. Run earlier, it
    // would also add English for keys whose translation is still to come. English needs no such
    // step, as its branch above has already added all the lists used here.
    if (std::string(language.m_file) != "en.dct")
    {
        // A copy of the keys as they are now, taken once before the first English text goes in.
        // Because the additions below do not reach the copy, it keeps meaning "keys the language
        // has itself". A key that stands in two English lists, like "ksiLifeStolen", passes the
        // test both times and is added in the same order as for en.dct. Testing against the
        // writer's growing keys instead would drop the second one and let the files differ.
        const std::set<std::string> own = writer.Keys();
        // Adds one English text unless the language has its own. It captures the writer and the
        // copied keys by reference, which is sound because it is used only inside this block,
        // while both still exist. Both loops below go through it, so the rule for what counts as
        // translated is written in one place.
        const auto english = [&](const std::string& key, const std::string& text) {
            // The test is on the key alone and not on the text. For French, "ksiYes" is already
            // there, so "Yes" is passed over; "ksiRichPresenceVideo" is not in the French row, so
            // the English format goes in unless a keyed table supplied one. A translation that
            // happens to be the same as the English, such as "OK", counts as the language's own.
            if (own.count(key) == 0)
                writer.Add(key, text);
        };
        // Relies on English being the first row of Languages(), which no check confirms. With
        // another language in front, its words would be used as the fallback for these keys. The
        // call to front() needs a table that is not empty, and the fixed list above sees to that.
        const Language& en = Languages().front();
        // The rows of Languages() hold texts without keys, so this part of the fallback has to
        // pair them by index, as the first loop of the function does. The English row has a text
        // for each of the 22 keys, so no key of this group stays without one. For Korean, whose
        // row ends after 12, up to 10 keys are filled here.
        for (size_t i = 0; i < Keys().size() && i < en.m_texts.size(); ++i)
            english(Keys()[i], en.m_texts[i]);
        // The lists of pairs, which the English branch adds one loop at a time, are gone through
        // here by address. HudTexts() is among them, so a HUD translation that ends early is
        // completed here key by key. As each translated key is skipped, a list can be named here
        // whether or not it has been translated; for one in English only, all its texts go in.
        for (const auto* list : {&KeyNameTexts(), &AchievementTexts(), &SessionStatusTexts(), &ErrorTexts(), &HudTexts(), &ShownTexts(), &PauseMenuTexts(),
                                  &FrontEndMenuTexts(), &SaveSlotTexts(), &SetupStagingTexts(), &LicenceStatusTexts(), &PostLevelTexts(),
                                  &OptionsTexts(), &GuideTexts(), &SetupDesignTexts()})
            for (const auto& text : *list)
                english(text.first, text.second);
    }
    // Has to come after the last addition, since the bytes returned are made from what the writer
    // holds at this moment. The writer itself ends with the function, and the caller gets a buffer
    // of its own.
    return writer.Build();
}

// Every text of the languages other than English that the game font must be
// able to draw.
inline std::vector<std::string> TranslatedTexts()
{
    // Starts empty and grows table by table, with nothing sorted or filtered. A text used by
    // several languages, such as "OK", appears once for each of them, and the result does not say
    // which language or key a text came from. That is enough for a check of which characters
    // occur, but not for tracing a character back to its dictionary.
    std::vector<std::string> texts;
    // Takes the rows whole, the English one included, so the English texts for Keys() are among
    // the results as well. The other English lists, such as OptionsTexts(), are not gathered by
    // this function, although their texts do reach the other dictionaries as the fallback. The
    // test texts and the font's sample characters at the start of each row are included too.
    for (const Language& language : Languages())
        texts.insert(texts.end(), language.m_texts.begin(), language.m_texts.end());
    // The HUD tables are a source of their own, and leaving them out would let a character that
    // occurs only in a HUD translation go unnoticed. Keys are of no use here, so the texts are
    // appended as they stand, without matching them to HudTexts(). For that reason texts beyond
    // the end of that list would be collected too, although BuildDictionary() ignores them.
    for (const HudLanguage& hud : HudLanguages())
        texts.insert(texts.end(), hud.m_texts.begin(), hud.m_texts.end());
    // Names the same five tables as BuildDictionary(), and the two lists have to stay the same. A
    // table named only there would put texts into the dictionaries whose characters this function
    // does not report. Of each pair only the second half, the text, is taken; the key is used for
    // looking up and is not collected.
    for (const auto* languages :
         {&KeyedLanguages(), &ResultsOutcomeLanguages(), &ResultsLabelLanguages(), &MenuLabelLanguages(),
          &SetupLabelLanguages()})
        for (const KeyedLanguage& keyed : *languages)
            for (const auto& text : keyed.m_texts)
                texts.push_back(text.second);
    // The strings are copies, so the caller may sort them, remove repeats or change them without
    // touching the shared tables. Each call gathers everything again, so a caller that needs the
    // result more than once does better to keep it.
    return texts;
}
}  // namespace KyGameTexts
