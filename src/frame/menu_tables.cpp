/*
 * Holds the texts, numbers and columns of the menus as compile-time tables and turns a table into
 * the strings that MenuChoice draws. A table is picked by bar slot with DropDownTable or by link
 * count with PointMenuTable, then passed to ReadMenu, which copies its entries or generates a
 * numbered series. An entry's number steers the menu: 0 or above is returned to the caller of
 * MenuChoice, a negative one opens the next level. Static assertions check label widths and entry
 * counts, so a wrong edit stops the build.
 */
#include "frame/menu_tables.h"

#include "platform/cp437.h"

namespace {

// Bar: slot 0 shows the first entry while a user is logged in, the second
// otherwise; slots 1 to 6 show entries 3 to 8.
constexpr MenuEntry kMainEntries[] = {
    {1, " Abmelden "_cp, "Löschen der Benutzeridentifizierung, um Mißbrauch zu vermeiden"_cp},
    {2, " Anmelden "_cp, "Eingabe der Benutzerkennung für geschützte Programme"_cp},
    {3, "   Mail   "_cp, "Der Velko!-Editor: Lesen, Schreiben usw"_cp},
    {-1, "  Config  "_cp, "Pointdaten, Areas und Weiteres konfigurieren"_cp},
    {-2, "   Poll   "_cp, "Pollen, importieren, exportieren, renumerieren usw"_cp},
    {-3, "  Dateien "_cp, "Arearequest, Filerequest, Dateiversand"_cp},
    {-4, "  Events  "_cp, "Events ausführen"_cp},
    {-5, "  System  "_cp, "Spezielle Systemfunktionen verwalten"_cp},
};
// One entry more than there are slots, because slot 0 has two. BarEntry reads items[slot + 1], so
// slot 6 needs the entry at index 7.
static_assert(std::size(kMainEntries) == kBarSlots + 1);

// BarColumn places the slots 11 columns apart: slot 0 covers columns 3 to 12 and slot 1 starts at
// 14. A shorter label would leave part of its neighbour's old text standing, a longer one would
// run into the next slot.
constexpr bool AllBarLabelsFit() {
  for (const MenuEntry& e : kMainEntries)
    if (e.label.size() != kBarLabelWidth) return false;
  return true;
}
static_assert(AllBarLabelsFit(), "the bar is laid out for labels of exactly 10 characters");

// The first entry is the only negative one here and opens the point sub-menu; the others end the
// menu with their number. Help texts carry no final period because MenuChoice appends one.
constexpr MenuEntry kSettingsEntries[] = {
    {-21, "Point konfigurieren"_cp, "Primärdaten des Points festlegen"_cp},
    {22, "Areas konfigurieren"_cp, "Areas erzeugen, löschen oder ändern"_cp},
    {23, "Events konfigurieren"_cp, "Eventsequenzen definieren"_cp},
    {24, "Adressen-Editor"_cp, "Adressenfile bearbeiten"_cp},
    {25, "Gruppen-Editor"_cp, "Gruppenfile bearbeiten"_cp},
    {26, "Nodelist einbinden"_cp, "Nodelist zum ersten Mal einbinden"_cp},
    {27, "Nodelist Browser"_cp, "Liste der FidoNet-Systeme betrachten und darin suchen"_cp},
    {28, "Area-Statistik"_cp, "Monatliche Nachrichten-Statistik nach Areas geordnet"_cp},
    {29, "DOS Shell"_cp, "Momentaner Ausstieg ins Betriebssystem"_cp},
    {30, "Helpfile-Editor"_cp, "Helpfile bearbeiten"_cp},
};

// Shown with one link or none. The numbers from 34 on mean the same as in the table for several
// links, so those entries must be changed in both.
constexpr MenuEntry kPointFewLinksEntries[] = {
    {32, "Bossnode"_cp, "Name, Adresse, Sysop des Bossnodes"_cp},
    {33, "Point"_cp, "Name, Adresse, Sysop des Points"_cp},
    {34, "System"_cp, "Systemeinstellungen"_cp},
    {35, "Request"_cp, "Dateinamen und Zusatzdaten für Area/File-Requests"_cp},
    {36, "Nodelist"_cp, "Einstellungen für die Nodelist Unterstützung"_cp},
    {37, "AKAs"_cp, "Alternativ-Adressen"_cp},
    {38, "Filelist"_cp, "Filelisten anderer Nodes"_cp},
    {39, "Editor"_cp, "Einstellungen für den Editor"_cp},
};

// Number 32 appears in both point tables under different labels, "Bossnode" there and "Links"
// here, while the second entry has a number of its own, 40 instead of 33.
constexpr MenuEntry kPointManyLinksEntries[] = {
    {32, "Links"_cp, "Parameter regelmäßiger Verbindungen (Up- und Downlinks)"_cp},
    {40, "Netze"_cp, "Netzwerke, an die Sie angeschlossen sind"_cp},
    {34, "System"_cp, "Systemeinstellungen"_cp},
    {35, "Request"_cp, "Dateinamen und Zusatzdaten für Area/File-Requests"_cp},
    {36, "Nodelist"_cp, "Einstellungen für die Nodelist Unterstützung"_cp},
    {37, "AKAs"_cp, "weitere Alternativ-Adressen"_cp},
    {38, "Filelist"_cp, "Filelisten anderer Nodes"_cp},
    {39, "Editor"_cp, "Einstellungen für den Editor"_cp},
};

// The numbers must not be negative: in any drop-down, MenuChoice answers a negative one by opening
// the point sub-menu, whatever the slot.
constexpr MenuEntry kActionsEntries[] = {
    {41, "Exportieren"_cp, "Geschriebene Nachrichten zum Versenden vorbereiten"_cp},
    {42, "Pollen"_cp, "Datenaustausch mit dem BossNode"_cp},
    {43, "Crash-Pollen"_cp, "Versenden von Crashmail und File-Requests"_cp},
    {44, "Disk-Pollen"_cp, "Datenaustausch per Diskette mit dem BossNode"_cp},
    {45, "Importieren"_cp, "Datenpakete importieren"_cp},
    {46, "Renumerieren"_cp, "Löschen von alten Nachrichten, Renumerierung"_cp},
    {47, "Antwortverketten"_cp, "Antwortverkettung durchführen"_cp},
    {48, "Neuimport"_cp, "Reimportierung nicht erkannter Echomail nach der Erstellung der Area"_cp},
    {49, "Nodediff einbinden"_cp, "Einbinden der Nodelist-Differenzdatei"_cp},
    {50, "Log-Datei listen"_cp, "Listen der Anruf-Protokolldatei"_cp},
};

// Several labels may share a first letter, since the hot key search goes on from the next
// position: F steps through positions 2, 3, 4, 5 and 7 and then returns to 2.
constexpr MenuEntry kRequestEntries[] = {
    {61, "Echomail Areas"_cp, "Nachrichten Areas bestellen oder abbestellen"_cp},
    {62, "File-Request (ALLE)"_cp, "Files anfordern aus der kompletten Fileliste"_cp},
    {63, "File-Request (NEUE)"_cp, "Files anfordern aus der NEWFILES-Fileliste"_cp},
    {64, "File-Request (JEDER)"_cp, "Files anfordern mit Direkteingabe"_cp},
    {65, "File-Request (Listen)"_cp, "Files anfordern aus beliebiger Fileliste"_cp},
    {66, "Lösche File-Request"_cp, "Löschen eines aufgegebenen Filerequests"_cp},
    {67, "Files senden"_cp, "Senden von Dateien an andere Nodes/Points"_cp},
};

// One stored entry; the ten event entries are generated from it.
constexpr MenuEntry kEventsEntries[] = {
    {100, ""_cp, "Benutzerdefinierte Ereignis-Sequenz Nr"_cp},
};

// "Ende" has the number 0, which counts as a choice and gives the same result as Esc on the bar.
constexpr MenuEntry kSystemEntries[] = {
    {91, "Kennung ändern"_cp, "Benutzerkennug verändern"_cp},
    {92, "Systemkonfiguration"_cp, "Nur mit SUPERVISOR Benutzerkennung"_cp},
    {93, "Benutzerverwaltung"_cp, "Nur mit SUPERVISOR Benutzerkennung"_cp},
    {94, "DOS Shell"_cp, "Momentaner Ausstieg ins Betriebssystem"_cp},
    {0, "Ende"_cp, "Programm beenden"_cp},
};

// After the title come the entry count and the text column. The frame reaches from two columns
// left of that column to 23 right of it, so the system menu at 56 takes up columns 54 to 79.
constexpr MenuTable kSettingsMenu{"EINSTELLUNGEN"_cp, 10, 26, kSettingsEntries};
constexpr MenuTable kActionsMenu{"ACTIONS"_cp, 10, 37, kActionsEntries};
constexpr MenuTable kRequestMenu{"REQUEST"_cp, 7, 34, kRequestEntries};
// The count of 10 against a single stored entry is what makes ReadMenu generate the series.
constexpr MenuTable kEventsMenu{"EVENTS"_cp, 10, 45, kEventsEntries};
constexpr MenuTable kSystemMenu{"SYSTEM-MENÜ"_cp, 5, 56, kSystemEntries};
// Column 29 sets the sub-menu three columns right of the settings menu at 26, matching its shift
// of three rows down. The title has 19 characters, just what the title field holds; a longer one
// would lose its beginning.
constexpr MenuTable kPointFewLinksMenu{"POINT EINSTELLUNGEN"_cp, 8, 29, kPointFewLinksEntries};
constexpr MenuTable kPointManyLinksMenu{"POINT EINSTELLUNGEN"_cp, 8, 29, kPointManyLinksEntries};

// A table either stores all its entries or one entry for a generated series.
constexpr bool Consistent(const MenuTable& t) {
  // Ten announced but nine stored entries would otherwise be taken for a series and shown as
  // numbered events.
  return t.entries.size() == static_cast<size_t>(t.count) || t.entries.size() == 1;
}
static_assert(Consistent(kSettingsMenu) && Consistent(kActionsMenu) && Consistent(kRequestMenu) &&
              Consistent(kEventsMenu) && Consistent(kSystemMenu) &&
              Consistent(kPointFewLinksMenu) && Consistent(kPointManyLinksMenu));

// Drop-downs by bar slot; slots 0 and 1 choose directly.
constexpr const MenuTable* kDropDowns[kBarSlots] = {
    nullptr, nullptr, &kSettingsMenu, &kActionsMenu, &kRequestMenu, &kEventsMenu, &kSystemMenu,
};

}  // namespace

// The count is taken from the array, so it needs no check like the ones above. The column is 0
// because the bar places its labels with BarColumn.
const MenuTable kMainMenu{"HAUPTMENÜ"_cp, static_cast<int16_t>(std::size(kMainEntries)), 0,
                          kMainEntries};

// Returns null for slots 0 and 1 and for any slot out of range. MenuChoice dereferences the result
// without a test and relies on having set dropPos to 0 for those two slots.
const MenuTable* DropDownTable(int slot) {
  if (slot < 0 || slot >= kBarSlots) return nullptr;
  return kDropDowns[slot];
}

// Both tables have eight entries at the same column, so the sub-menu's frame is the same for
// either.
const MenuTable& PointMenuTable(int linkCount) {
  return linkCount <= 1 ? kPointFewLinksMenu : kPointManyLinksMenu;
}

// Copies the texts into strings of its own, so callers can keep or change the result without
// touching the tables.
MenuRead ReadMenu(const MenuTable& table) {
  MenuRead menu;
  menu.title = std::string(table.title);
  menu.count = table.count;
  menu.column = table.column;
  // Tested first, so a table announcing one entry and storing one is shown as written, with no
  // number added.
  if (table.entries.size() == static_cast<size_t>(table.count)) {
    for (const MenuEntry& e : table.entries)
      menu.items.push_back({e.number, std::string(e.label), std::string(e.help)});
    return menu;
  }
  // A series (the events): entry i gets the number base + i, the label
  // "Event" and the stored help text, each followed by i with one leading blank.
  const MenuEntry& base = table.entries.front();
  // Counts from 1, so the stored base 100 is itself never used as a number: the events run from
  // 101, "Event 1", to 110, "Event 10". The stored label is not read.
  for (int i = 1; i <= table.count; ++i) {
    std::string suffix = " " + std::to_string(i);
    menu.items.push_back({base.number + i, "Event" + suffix, std::string(base.help) + suffix});
  }
  return menu;
}
