// The list of the key tables and the documents made from them.
#include "frame/keytables.h"

#include "frame/logview.h"
#include "frame/menu.h"
#include "frame/statistics.h"
#include "platform/cp437.h"
#include "reader/msglist.h"
#include "reader/reader.h"
#include "storage/areabase.h"
#include "ui/input.h"

namespace {

// This function and the next two fix the arguments of the shared help functions, because the
// screen table calls its entries without arguments.
std::vector<KeyHelpLine> FormFieldKeys() {
  return EditFieldKeyHelp("8293EC", 9);
}
std::vector<KeyHelpLine> FormButtonKeys() {
  return ChooseButtonKeyHelp(false);
}
std::vector<KeyHelpLine> ListEditorKeys() {
  return PickListKeyHelp("\rE0,\x1b");
}

// Code page 437 text as roff: umlauts and the sharp s as their escapes, the
// minus sign escaped.
std::string Roff(std::string_view cp437) {
  std::string out;
  for (char c : cp437) {
    // The cast matters where char is signed: 0x84 would arrive as a negative number and match no
    // case, leaving the umlaut unescaped.
    switch (static_cast<unsigned char>(c)) {
      case 0x84:
        out += "\\(:a";
        break;
      case 0x94:
        out += "\\(:o";
        break;
      case 0x81:
        out += "\\(:u";
        break;
      case 0x8E:
        out += "\\(:A";
        break;
      case 0x99:
        out += "\\(:O";
        break;
      case 0x9A:
        out += "\\(:U";
        break;
      case 0xE1:
        out += "\\(ss";
        break;
      case '-':
        out += "\\-";
        break;
      // A bare backslash would start a roff escape and swallow the characters after it.
      case '\\':
        out += "\\e";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

// The titles are those of the documents (UTF-8), not screen texts.
const std::vector<KeyHelpScreen>& KeyHelpScreens() {
  // Built on the first call and kept for the whole run. The entries hold functions, not finished
  // lines, so the key lines are fetched anew whenever a document is made. The order here is the
  // order of the sections in both documents.
  static const std::vector<KeyHelpScreen> screens = {
      {"Hauptmenü", MenuKeyHelp},
      {"Reader", ReaderKeyHelp},
      {"Nachrichtenliste", MessageListKeyHelp},
      {"Auswahl einer Area", ChooserKeyHelp},
      {"Listen der Links, Netze, AKAs und Areas", ListEditorKeys},
      {"Eingabefelder der Formulare", FormFieldKeys},
      {"Knöpfe (\"Und nun?\", Ja/Nein)", FormButtonKeys},
      {"Area-Statistik", AreaStatisticsKeyHelp},
      {"Log-Datei", LogViewKeyHelp},
  };
  return screens;
}

std::string KeyTableMarkdown() {
  std::string out;
  out += "Every screen lists its keys on F1; Esc or F1 closes the list again.\n";
  for (const KeyHelpScreen& s : KeyHelpScreens()) {
    out += "\n### " + std::string(s.title) + "\n\n| Taste | Wirkung |\n|---|---|\n";
    // Only the key lines need converting to UTF-8; the title above already is.
    for (const KeyHelpLine& l : s.lines())
      out += "| " + Cp437ToUtf8(l.name) + " | " + Cp437ToUtf8(l.text) + " |\n";
  }
  return out;
}

std::string KeyTableRoff() {
  std::string out;
  out +=
      "Jeder Bildschirm zeigt seine Tasten mit\n.BR F1 ;\nEsc oder F1 schlie\\(sst die "
      "Liste wieder.\n";
  for (const KeyHelpScreen& s : KeyHelpScreens()) {
    // Roff knows the umlauts only as single code page 437 bytes, so the UTF-8 title is converted
    // first: the "ü" of "Hauptmenü" becomes 0x81 and then its escape. The introduction above is
    // already written as roff and must not pass through Roff, which would escape its backslashes
    // again.
    out += ".PP\n\\fB" + Roff(Utf8ToCp437(s.title)) + "\\fP\n";
    for (const KeyHelpLine& l : s.lines())
      out += ".TP\n\\fI" + Roff(l.name) + "\\fP\n" + Roff(l.text) + "\n";
  }
  return out;
}

// Swaps the lines between two markers and keeps the markers, so it can be run again on its own
// result. The rest of the line holding begin stays too. The table should end with a line break, or
// the end marker joins its last line. On false the document is unchanged.
bool ReplaceKeyTable(std::string& document, std::string_view begin, std::string_view end,
                     std::string_view table) {
  const size_t from = document.find(begin);
  if (from == std::string::npos) return false;
  const size_t inner = document.find('\n', from);
  // When no line break follows begin, inner is npos; this search then finds nothing, and the test
  // below catches both cases.
  const size_t to = document.find(end, inner);
  if (inner == std::string::npos || to == std::string::npos) return false;
  // For "A\nold\nZ" with the markers A and Z, inner is 1 and to is 6, so the four characters
  // "old\n" from position 2 are replaced.
  document.replace(inner + 1, to - inner - 1, table);
  return true;
}
