// Every screen's key table in one list: the manual's and the README's
// "Tasten" tables are made from it, and the tests walk it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/keyhelp.h"

struct KeyHelpScreen {
  std::string_view title;               // as the manual names the screen
  std::vector<KeyHelpLine> (*lines)();  // the screen's table, as its F1 help shows it
};
const std::vector<KeyHelpScreen>& KeyHelpScreens();

// The "Tasten" section of the README (Markdown, UTF-8) and of the manual page
// (roff), made from KeyHelpScreens.
std::string KeyTableMarkdown();
std::string KeyTableRoff();

// The marker lines between which the documents hold the generated table.
inline constexpr std::string_view kKeyTableMarkdownBegin =
    "<!-- Tasten: erzeugt von velko_keytable, nicht von Hand ändern -->";
inline constexpr std::string_view kKeyTableMarkdownEnd = "<!-- Tasten: Ende -->";
inline constexpr std::string_view kKeyTableRoffBegin =
    ".\\\" Tasten: erzeugt von velko_keytable, nicht von Hand \\(:andern";
inline constexpr std::string_view kKeyTableRoffEnd = ".\\\" Tasten: Ende";

// The document with the part between its markers replaced by `table`; false
// when the markers are missing.
bool ReplaceKeyTable(std::string& document, std::string_view begin, std::string_view end,
                     std::string_view table);
