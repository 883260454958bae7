// The point, system, request, nodelist and editor settings forms.
#include "config/forms.h"

#include <string_view>

#include "config/config.h"
#include "fido/digits.h"
#include "fido/format.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/text.h"
#include "storage/fileopen.h"
#include "ui/form.h"
#include "ui/input.h"
#include "ui/windows.h"

// Runs the five settings dialogs between opening a window and saving Config. Each dialog calls
// NewForm, adds its fields through AddField, opens the form with OpenSettingsForm and hands it to
// EditForm; CheckField judges the entries by the rules kept in SettingsForm. When EditForm returns
// true, the Take functions copy edited fields into Config by index, and SaveOrUndo writes the
// result or puts the old record back. SettingsForm is shared by whichever form is open, so a
// second form must not be started before the first has finished. The index used when copying back
// has to match the order of the AddField calls.
SettingsFormRecord SettingsForm;

void ResetForms() {
  SettingsForm = SettingsFormRecord{};
}

std::string BaudTable(int mailer) {
  // Mailer 1 has its own table; every other number, 0 included, gets the longer one. EditBaud and
  // AllowedRates walk the table in steps of six and read five characters after each colon, so an
  // entry of another width would shift all that follow it.
  if (mailer == 1)
    return ":  300: 1200: 2400: 4800: 9600:12000:14400:16800:19200:38400:56700:64000";
  return ":  300: 1200: 2400: 4800: 7200: 9600:12000:14400:16800:19200:21600:24000:26400:28800:"
         "31200:33600:36000:38400:57600:64000";
}

namespace {

constexpr int kValueAttr = 15;
constexpr int kWindowAttr = 23;

// A text as a field shows it after its edit: zero bytes as blanks, no
// trailing blanks.
std::string Settled(std::string_view text) {
  std::string out(text);
  // Zero bytes must become blanks before the trim, so that a buffer padded with zeros and one
  // padded with blanks compare equal: "ABC" plus two zero bytes gives "ABC".
  for (char& c : out)
    if (c == '\0') c = ' ';
  return std::string(TrimRight(out));
}

// What a field's text stands for: as Settled, and without leading blanks.
std::string FieldValue(std::string_view text) {
  return std::string(TrimLeft(Settled(text)));
}

std::string RightAligned(std::string_view text, size_t width) {
  std::string value = FieldValue(text);
  // With width 5, "9600" becomes " 9600", the spelling used in the baud tables. A value that is
  // already wider comes back uncut.
  return value.size() >= width ? value : std::string(width - value.size(), ' ') + value;
}

std::string LastDigit(int16_t value) {
  // The editor form has one column for these numbers, so 15 is shown as "5". Edited compares with
  // that shown text, so an untouched field leaves the stored 15 alone.
  return std::string(1, std::to_string(value).back());
}

// The field rule of the open form for field index.
const SettingsFieldRule& RuleOf(int index) {
  static const SettingsFieldRule kNone;
  // A negative index turns into a very large size_t and so also ends at kNone, the empty rule that
  // lets any entry pass.
  size_t at = static_cast<size_t>(index);
  return at < SettingsForm.rules.size() ? SettingsForm.rules[at] : kNone;
}

bool Edited(const FormRecord& form, size_t index) {
  const std::string& now = form.fields[index].text;
  // Without a remembered text the field is compared with itself and counts as unchanged, so its
  // setting is not overwritten.
  const std::string& then = index < SettingsForm.initial.size() ? SettingsForm.initial[index] : now;
  // For numeric fields " 9600" and "9600" are the same value. In other texts a leading blank is a
  // real change, and only trailing blanks and zero bytes are ignored.
  if (RuleOf(static_cast<int>(index)).numeric) return FieldValue(now) != FieldValue(then);
  return Settled(now) != Settled(then);
}

bool HoldsAreabase(const std::string& dir) {
  std::string kept = Config.MessageBaseDir;
  // FilePath takes no directory, so the candidate is put into Config for this one lookup. The old
  // directory must be back before returning, since the form may still be cancelled.
  Config.MessageBaseDir = dir;
  bool found = PathExists(FilePath(kKindAreabase, kTypeDbf));
  Config.MessageBaseDir = kept;
  return found;
}

// The letters of a rule as the help row names them: each capital once, a
// run of three or more digits as a range ("1 bis 4"), others listed ("J oder N").
std::string AllowedLetters(std::string_view letters) {
  std::string shown;
  // Folding to capitals first makes "jJnN" collapse to "JN", which then reads "J oder N".
  for (char c : letters)
    if (shown.find(UpperAscii(c)) == std::string::npos) shown += UpperAscii(c);
  bool run = shown.size() >= 3;
  // Each character must be a digit and one higher than the one before it. "1234" passes and gives
  // "1 bis 4"; "NWZR" fails at its first letter and is listed as "N, W, Z oder R".
  for (size_t i = 0; i < shown.size() && run; ++i)
    run = shown[i] >= '0' && shown[i] <= '9' && (i == 0 || shown[i] == shown[i - 1] + 1);
  if (run) return std::string(1, shown.front()) + " bis " + shown.back();
  std::string out;
  for (size_t i = 0; i < shown.size(); ++i) {
    if (i > 0) out += i + 1 == shown.size() ? " oder " : ", ";
    out += shown[i];
  }
  return out;
}

std::string AllowedRange(long long low, long long high) {
  return std::to_string(low) + " bis " + std::to_string(high);
}

// The check after every edit: a field that breaks its rule is edited again,
// and the help row says what the field takes.
bool CheckField(FormRecord& form, int index, int) {
  const SettingsFieldRule& rule = RuleOf(index);
  FormField& field = form.fields[static_cast<size_t>(index)];
  if (!rule.letters.empty()) {
    std::string entry = UpperAscii(field.text);
    // The entry is upper-cased but the rule is not, so a rule needs the capital form of each
    // letter it allows. A substring search is enough because the fields with letter rules hold a
    // single character. A blank is refused; an empty entry passes.
    if (!entry.empty() && rule.letters.find(entry) == std::string::npos) {
      ShowAllowed(AllowedLetters(rule.letters));
      return false;
    }
  }
  long long value = DecimalValue(field.text);
  // Both bounds are allowed: with 30 to 99 for the page length, 30 and 99 pass while 29 is
  // refused.
  if (rule.number && (value < rule.low || value > rule.high)) {
    ShowAllowed(AllowedRange(rule.low, rule.high));
    return false;
  }
  // Only a changed directory is looked up, so a stored one that is currently missing does not hold
  // the user in the field.
  if (rule.mailbase && Edited(form, static_cast<size_t>(index)) &&
      !HoldsAreabase(Settled(field.text))) {
    ShowAllowed("ein Verzeichnis mit AREABASE.DBF");
    return false;
  }
  // This repaints the screen only; field.text keeps what was typed, and the Take functions read
  // that text.
  if (!rule.shownAgain.empty())
    PrintAt(field.row, field.col, FormatTemplate(rule.shownAgain, {value}), kValueAttr);
  return true;
}

FormField& AddField(FormRecord& form, int row, int col, std::string text, int width, int maxLength,
                    int type, SettingsFieldRule rule = {}, std::string label = {}) {
  // The field and its rule are appended together, which keeps form.fields and SettingsForm.rules
  // at the same index; RuleOf depends on that. The returned reference points into the vector and
  // holds only until the next AddField, so set attr, edit or masked on it at once.
  FormField field;
  field.row = row;
  field.col = col;
  field.text = std::move(text);
  field.width = width;
  field.maxLength = maxLength;
  field.type = type;
  field.label = std::move(label);
  field.check = CheckField;
  form.fields.push_back(field);
  SettingsForm.rules.push_back(std::move(rule));
  return form.fields.back();
}

SettingsFieldRule Letters(std::string letters) {
  SettingsFieldRule rule;
  rule.letters = std::move(letters);
  return rule;
}

SettingsFieldRule Number(long long low, long long high, std::string shownAgain = {}) {
  SettingsFieldRule rule;
  rule.number = true;
  // The two flags do different work: number turns on the range check in CheckField, numeric makes
  // Edited ignore blanks around the value.
  rule.numeric = true;
  rule.low = low;
  rule.high = high;
  rule.shownAgain = std::move(shownAgain);
  return rule;
}

FormRecord NewForm(std::string title, int top, int bottom, int right, int colonCol,
                   int separatorRow, int questionRow) {
  // Rules of the previous form have to go before the first AddField, or the new fields would be
  // judged by the old rules at the same indexes.
  SettingsForm.rules.clear();
  SettingsForm.initial.clear();
  FormRecord form;
  form.title = std::move(title);
  form.top = top;
  form.left = 6;
  form.bottom = bottom;
  form.right = right;
  form.labelCol = 8;
  form.colonCol = colonCol;
  form.separatorRow = separatorRow;
  form.questionRow = questionRow;
  form.downStaysOnLast = true;
  return form;
}

// Opens the form, shows the values of the fields that edit themselves too,
// and remembers what the fields hold. Returns the SaveScreen handle.
int OpenSettingsForm(FormRecord& form) {
  // The snapshot is the base for Edited, so it must be taken after the last AddField and before
  // EditForm can change a text.
  SettingsForm.initial.clear();
  for (const FormField& field : form.fields) SettingsForm.initial.push_back(field.text);
  int handle = OpenForm(form);
  // The mailer field has its own edit function but width 0, so it is skipped here; ShowMailer
  // paints it instead.
  for (const FormField& field : form.fields)
    if (field.edit != nullptr && field.width > 0)
      PrintAt(field.row, field.col, FormFieldShown(field), kValueAttr);
  return handle;
}

// Copying a field back into its setting; a field that still holds what the
// form filled it with leaves the setting as it was.
void TakeFixed(std::string& setting, const FormRecord& form, size_t index, size_t width) {
  // Settled strips the padding, so the text goes through FixedText again with the width of the
  // setting.
  if (Edited(form, index)) setting = FixedText(Settled(form.fields[index].text), width);
}
void TakeText(std::string& setting, const FormRecord& form, size_t index) {
  if (Edited(form, index)) setting = Settled(form.fields[index].text);
}
void TakeNumber(int16_t& setting, const FormRecord& form, size_t index) {
  // The cast to 16 bits loses nothing with the present rules: the widest range ends at 32767, and
  // the letter rules admit one digit.
  if (Edited(form, index)) setting = static_cast<int16_t>(DecimalValue(form.fields[index].text));
}
bool IsYes(const std::string& text) {
  return UpperAscii(FieldValue(text)) == "J";
}
// yesWhen: the flag is yes when the field holds "J" (true) or when it does not (false).
void TakeFlag(int16_t& setting, const FormRecord& form, size_t index, bool yesWhen = true) {
  // Yes is stored as -1 and no as 0. With yesWhen false the meaning turns round: "J" gives 0, and
  // anything else, an empty field included, gives -1.
  if (Edited(form, index))
    setting = static_cast<int16_t>(IsYes(form.fields[index].text) == yesWhen ? -1 : 0);
}

// Saves; when the file refuses, Config goes back to what it was.
void SaveOrUndo(const ConfigRecord& before) {
  // The whole record is rolled back, so the caller must copy Config before its first Take call.
  if (!SaveConfig()) Config = before;
}

// --- point ---------------------------------------------------------------------

LinkRecord& FirstLink() {
  // An empty list gets one default link so that the point form has a record to show and edit. The
  // reference points into Config.Links and goes stale when that vector is resized.
  if (Config.Links.empty()) Config.Links.resize(1);
  return Config.Links[0];
}

}  // namespace

void EditPointData() {
  FormRecord form = NewForm("Daten Ihres Points", 9, 17, 64, 28, 15, 16);
  const LinkRecord& link = FirstLink();
  // The second number field edits the point part of the address in 4D mode and the node part
  // otherwise; the save branch below must make the same choice.
  const int16_t number = Config.FourD != 0 ? link.MainAka.Point : link.MainAka.Node;
  AddField(form, 11, 31, std::to_string(Config.PointNet), 5, 5, 10, Number(0, 32767, "#####"),
           "Pointnetz - Nummer")
      .attr = 7;
  AddField(form, 11, 38, std::to_string(number), 5, 5, 10, Number(0, 32767, "#####"));
  AddField(form, 12, 31, Config.PointSystemName, 32, 32, 1, {}, "System Name");
  AddField(form, 13, 31, Config.PointSysopName, 32, 32, 1, {}, "Ihr Name");
  AddField(form, 14, 31, link.SessionPassword, 8, 8, 13, {}, "Session-Password").masked = true;

  int handle = OpenSettingsForm(form);
  if (EditForm(form)) {
    const ConfigRecord before = Config;
    // PointNet has to be taken over first, because without 4D the net of the main address is set
    // from it further down.
    TakeNumber(Config.PointNet, form, 0);
    LinkRecord& first = FirstLink();
    // A copy, not a reference: it is compared with the finished address to see whether the AKA
    // reference must be looked up again.
    const StoredAddress old = first.MainAka;
    int16_t typed = static_cast<int16_t>(DecimalValue(form.fields[1].text));
    if (Config.FourD != 0) {
      first.MainAka.Point = typed;
    } else {
      first.MainAka.Node = typed;
      // Without 4D the point part is cleared even if no number was edited, so a leftover point
      // number alone can make the address differ from the old one.
      first.MainAka.Point = 0;
    }
    // A changed address of the point is completed as the companion import
    // completes it: a 4D point below its boss node, else a node of the point net.
    if (Edited(form, 0) || Edited(form, 1)) {
      if (Config.FourD != 0) {
        first.MainAka.Node = first.Address.Node;
        first.MainAka.Net = first.Address.Net;
      } else {
        first.MainAka.Net = Config.PointNet;
      }
      first.MainAka.Zone = first.Address.Zone;
    }
    if (!(first.MainAka == old)) {
      const StoredAddress& a = first.MainAka;
      // The lookup needs the completed address, so it must stay below the block that fills in
      // zone, net and node.
      first.AkaRef = FindAkaByAddress(a.NetId, a.Zone, a.Net, a.Node, a.Point);
      // Links that name no AKA of their own use the point's address.
      for (size_t i = 1; i < Config.Links.size(); ++i)
        if (Config.Links[i].AkaRef == 0) Config.Links[i].MainAka = first.MainAka;
    }
    TakeFixed(Config.PointSystemName, form, 2, 32);
    TakeFixed(Config.PointSysopName, form, 3, 32);
    TakeFixed(first.SessionPassword, form, 4, 8);
    SaveOrUndo(before);
  }
  // Runs whether the form was saved or cancelled, so the handle from OpenSettingsForm is given
  // back on both paths.
  SaveScreen(handle, 0, 0, 0, 0);
}

// --- system --------------------------------------------------------------------

namespace {

std::string MailerName(int mailer) {
  // The numbers follow the order of the buttons in EditMailer, whose choice is stored unchanged,
  // and 1 also picks the shorter table in BaudTable. Reordering one place means changing the
  // others.
  switch (mailer) {
    case 1:
      return "BT-QRX";
    case 2:
      return "BinkleyTerm XE Rev. 5";
    case 3:
      return "BinkleyTerm 2.59";
    case 4:
      return "BinkleyTerm 2.60";
    default:
      return "Unbekannt";
  }
}

void ShowMailer() {
  // All 32 columns are blanked first, so a shorter name or the button row leaves nothing of the
  // earlier text behind.
  PrintAt(8, 38, Repeat(' ', 32), kWindowAttr);
  PrintAt(8, 38, MailerName(SettingsForm.mailer), kValueAttr);
}

int EditMailer(FormRecord&, int) {
  PrintAt(8, 38, Repeat(' ', 32), kWindowAttr);
  int chosen = ChooseButton({"QRX", "XR5", "2.59", "2.60"}, 8, 38, 14, kWindowAttr,
                            SettingsForm.mailer, -1, nullptr);
  if (chosen == -1) return 27;
  // The choice goes into SettingsForm, not Config: EditBaud uses the matching table at once, while
  // the setting itself waits for the form to be saved.
  SettingsForm.mailer = chosen;
  ShowMailer();
  return 13;
}

// The rates of a table as the help row names them: all of them where the
// row holds them, else their range.
std::string AllowedRates(const std::string& table) {
  std::string all;
  for (size_t i = 0; i + 6 <= table.size(); i += 6) {
    if (!all.empty()) all += ' ';
    all += TrimLeft(std::string_view(table).substr(i + 1, 5));
  }
  // The 12 rates of mailer 1 take 65 characters, which with the 10 spare columns fits an 80-column
  // screen. The 20 rates of the other table take 112, so there the text becomes "300 bis 64000"
  // with a hint at the keys.
  if (static_cast<int>(all.size()) + 10 <= Console.cols) return all;
  const std::string first = all.substr(0, all.find(' ')), last = all.substr(all.rfind(' ') + 1);
  return first + " bis " + last + " in den Stufen des Mailers (Strg+Bild auf/ab)";
}

// The baud rate: valid when it is an entry of the chosen mailer's table;
// Ctrl+PgUp and Ctrl+PgDn step through the table.
int EditBaud(FormRecord& form, int index) {
  FormField& field = form.fields[static_cast<size_t>(index)];
  for (;;) {
    const std::string table = BaudTable(SettingsForm.mailer);
    // The text is aligned like a table entry before each pass, since the comparison below covers
    // all five characters, blanks included.
    field.text = RightAligned(field.text, 5);
    int result = EditField(field.row, field.col, field.text, field.attr, field.width,
                           field.maxLength, field.exitSet, field.type, field.masked);
    const std::string value = RightAligned(field.text, 5);
    size_t at = std::string::npos;
    // The position at is the offset of the entry's colon, so the rate itself starts at at + 1 and
    // the neighbours lie six characters away.
    for (size_t i = 0; i + 6 <= table.size(); i += 6)
      if (table.compare(i + 1, 5, value) == 0) at = i;
    if (at == std::string::npos) {
      ShowAllowed(AllowedRates(table));
      continue;
    }
    // Result 99 moves to the next higher rate and 33 to the next lower one. From 2400 at offset 12
    // in the table of mailer 1, 99 leads to offset 18, which is 4800. At either end of the table
    // it beeps and the rate stays.
    if (result == 99 || result == 33) {
      if (result == 99 && at + 6 < table.size())
        at += 6;
      else if (result == 33 && at >= 6)
        at -= 6;
      else
        Beep(2);
      field.text = table.substr(at + 1, 5);
      continue;
    }
    // The rate leaves the field left-aligned, though the form was filled right-aligned. The
    // numeric rule keeps this shift from counting as a change.
    field.text = FixedText(FieldValue(value), 5);
    PrintAt(field.row, field.col, field.text, kValueAttr);
    return result;
  }
}

}  // namespace

void EditSystemConfig() {
  FormRecord form = NewForm("System-Konfiguration", 7, 23, 72, 35, 21, 22);
  SettingsForm.mailer = Config.MailerType;
  const bool named = Config.LinkCount > 1;
  AddField(form, 8, 38, "", 0, 0, 1, {}, "Mailer").edit = EditMailer;
  if (named) AddField(form, 9, 38, Config.PointSystemName, 32, 32, 1, {}, "System-Name");
  // The system name is asked for only with more than one link, and its field moves all later ones
  // by one: the COM port has index 2 with it and 1 without it.
  const size_t first = named ? 2 : 1;  // index of the COM port
  AddField(form, 10, 38, std::to_string(Config.ComPort), 1, 1, 4, Letters("1234"),
           "COM-Port / Baudrate");
  FormField& baud = AddField(form, 10, 45, RightAligned(Config.BaudRate, 5), 5, 5, 10);
  baud.exitSet = "8293ECUD";
  baud.edit = EditBaud;
  // EditBaud validates the rate itself before it returns, so the common check is switched off. The
  // rule stays in the list to keep the indexes aligned, and its numeric flag is set just below.
  baud.check = nullptr;
  SettingsForm.rules.back().numeric = true;
  AddField(form, 11, 38, Config.ModemInit, 32, 32, 1, {}, "Modem Init");
  AddField(form, 12, 38, Config.DialPrefix, 10, 10, 1, {}, "Wähl-Präfix / Poll-Abstand"_cp);
  AddField(form, 12, 55, FormatTemplate("###", {static_cast<long long>(Config.PollInterval)}), 3, 3,
           10, Number(0, 999, "###"));
  AddField(form, 13, 38, Config.ArcCommand, 15, 15, 1, {}, "ARC / UNARC Kommando");
  AddField(form, 13, 55, Config.UnarcCommand, 15, 15, 1);
  AddField(form, 14, 38, std::to_string(Config.LogLevel), 1, 1, 5, Letters("12345"), "LogLevel");
  SettingsFieldRule mailbase;
  mailbase.mailbase = true;
  AddField(form, 15, 38, Config.MessageBaseDir, 32, 32, 13, mailbase, "MessageBase-Verzeichnis");
  AddField(form, 16, 38, Config.DiskPollInbound, 32, 70, 13, {}, "DiskPoll Inbound");
  AddField(form, 17, 38, Config.DiskPollOutbound, 32, 70, 13, {}, "DiskPoll Outbound");
  AddField(form, 19, 38, std::to_string(Config.PrinterPageLength), 2, 2, 10, Number(30, 99),
           "Seitenlänge des Druckers"_cp);
  AddField(form, 20, 38, YesNoLetter(Config.ReplyChainFts9), 1, 1, 11, Letters("jJnN"),
           "Verkettung nach FTS 9");
  AddField(form, 20, 61, YesNoLetter(Config.DeleteDupes), 1, 1, 11, Letters("jJnN"));

  int handle = OpenSettingsForm(form);
  // The second field of row 20 has no label in the form, so its text is printed by hand once the
  // window is open.
  PrintAt(20, 44, "Dupes löschen :"_cp, kWindowAttr);
  ShowMailer();
  if (EditForm(form)) {
    const ConfigRecord before = Config;
    bool saved = true;
    // A changed mailer is written on its own first. If that fails, Config is restored and none of
    // the other fields are copied.
    if (SettingsForm.mailer != Config.MailerType) {
      Config.MailerType = static_cast<int16_t>(SettingsForm.mailer);
      saved = SaveConfig();
      if (!saved) Config = before;
    }
    if (saved) {
      // This second snapshot already contains the new mailer, so a failure of the later save
      // undoes the other settings but keeps Config in step with the mailer already written.
      const ConfigRecord mailerSaved = Config;
      if (named) TakeFixed(Config.PointSystemName, form, 1, 32);
      // The counter must step through the fields in the order in which they were added. With a
      // system name the COM port is 2 and the baud rate 3; without one they are 1 and 2.
      size_t i = first;
      TakeNumber(Config.ComPort, form, i++);
      TakeFixed(Config.BaudRate, form, i++, 5);
      TakeFixed(Config.ModemInit, form, i++, 32);
      TakeFixed(Config.DialPrefix, form, i++, 10);
      TakeNumber(Config.PollInterval, form, i++);
      TakeText(Config.ArcCommand, form, i++);
      TakeText(Config.UnarcCommand, form, i++);
      TakeNumber(Config.LogLevel, form, i++);
      TakeText(Config.MessageBaseDir, form, i++);
      TakeText(Config.DiskPollInbound, form, i++);
      TakeText(Config.DiskPollOutbound, form, i++);
      TakeNumber(Config.PrinterPageLength, form, i++);
      TakeFlag(Config.ReplyChainFts9, form, i++);
      TakeFlag(Config.DeleteDupes, form, i++);
      SaveOrUndo(mailerSaved);
    }
  }
  SaveScreen(handle, 0, 0, 0, 0);
}

// --- request -------------------------------------------------------------------

void EditRequestConfig() {
  FormRecord form = NewForm("Request-Konfiguration", 9, 23, 74, 35, 21, 22);
  AddField(form, 11, 37, Config.AreaMgrName, 35, 35, 1, {}, "Name des Area-Managers");
  AddField(form, 12, 37, Config.AreaMgrPassword, 20, 20, 13, {}, "Password des Area-Managers")
      .masked = true;
  AddField(form, 13, 37, Config.AreaListFile, 12, 12, 1, {}, "Dateiname der Arealiste");
  AddField(form, 14, 37, YesNoLetter(Config.AreaMgr4D), 1, 1, 11, Letters("jJnN"),
           "4D Area-Manager-Requests?");
  AddField(form, 15, 37, YesNoLetter(Config.AreaMgrPlus), 1, 1, 11, Letters("jJnN"),
           "+ vor Area-Bestellung");
  AddField(form, 16, 37, Config.FilelistUnarc, 30, 30, 1, {}, "UnARCer für Filelisten"_cp);
  AddField(form, 17, 37, Config.AllfilesArchive, 12, 12, 13, {}, "Name der ALLFILES geARCt");
  AddField(form, 18, 37, Config.AllfilesText, 12, 12, 13, {}, "Name der ALLFILES ungeARCt");
  AddField(form, 19, 37, Config.NewfilesArchive, 12, 12, 13, {}, "Name der NEWFILES geARCt");
  AddField(form, 20, 37, Config.NewfilesText, 12, 12, 13, {}, "Name der NEWFILES ungeARCt");

  int handle = OpenSettingsForm(form);
  if (EditForm(form)) {
    const ConfigRecord before = Config;
    // The indexes 0 to 9 are the order of the AddField calls above; a field inserted there shifts
    // every later number here.
    TakeFixed(Config.AreaMgrName, form, 0, 35);
    TakeFixed(Config.AreaMgrPassword, form, 1, 20);
    TakeFixed(Config.AreaListFile, form, 2, 12);
    TakeFlag(Config.AreaMgr4D, form, 3);
    TakeFlag(Config.AreaMgrPlus, form, 4);
    TakeText(Config.FilelistUnarc, form, 5);
    TakeFixed(Config.AllfilesArchive, form, 6, 12);
    TakeFixed(Config.AllfilesText, form, 7, 12);
    TakeFixed(Config.NewfilesArchive, form, 8, 12);
    TakeFixed(Config.NewfilesText, form, 9, 12);
    SaveOrUndo(before);
  }
  SaveScreen(handle, 0, 0, 0, 0);
}

// --- nodelist ------------------------------------------------------------------

namespace {

// The path and the SaveMail flag are asked for only while nodelist support
// is switched on; otherwise the form goes on to its question.
int EditWhenSupported(FormRecord& form, int index) {
  // The current text of the first field decides, not the saved setting, so a switch to "N" takes
  // effect within the same form. Any other text, an empty one included, lets the field be edited.
  if (UpperAscii(FieldValue(form.fields[0].text)) == "N") return 3;
  FormField& field = form.fields[static_cast<size_t>(index)];
  return EditField(field.row, field.col, field.text, field.attr, field.width, field.maxLength,
                   field.exitSet, field.type, field.masked);
}

}  // namespace

void EditNodelistConfig() {
  FormRecord form = NewForm("Nodelisten-Konfiguration", 11, 19, 68, 34, 17, 18);
  AddField(form, 13, 36, Config.NodelistSupport, 1, 1, 7, Letters("NWZR"),
           "Nodelisten-Unterstützung"_cp);
  AddField(form, 15, 36, Config.NodelistPath, 30, 100, 6, {}, "Pfad zu V7 Nodex-Dateien").edit =
      EditWhenSupported;
  AddField(form, 16, 36, YesNoLetter(Config.SaveMailSupport), 1, 1, 11, Letters("jJnN"),
           "SaveMail Support")
      .edit = EditWhenSupported;

  int handle = OpenSettingsForm(form);
  if (EditForm(form)) {
    const ConfigRecord before = Config;
    // The check accepts small letters without changing the text, so the letter is upper-cased here
    // before it is stored.
    if (Edited(form, 0))
      Config.NodelistSupport = FixedText(UpperAscii(Settled(form.fields[0].text)), 1);
    TakeText(Config.NodelistPath, form, 1);
    TakeFlag(Config.SaveMailSupport, form, 2);
    SaveOrUndo(before);
  }
  SaveScreen(handle, 0, 0, 0, 0);
}

// --- editor --------------------------------------------------------------------

void EditEditorConfig() {
  // The fields stand two to a row and carry no labels, so the form gets colon column 0 and the
  // texts are printed from kLabels after opening.
  FormRecord form = NewForm("Editorkonfiguration", 9, 20, 72, 0, 18, 19);
  constexpr int kLeft = 36, kRight = 69;
  SettingsFieldRule digits = Letters("0123456789");
  digits.numeric = true;
  SettingsFieldRule modes = Letters("0123");
  modes.numeric = true;
  SettingsFieldRule highlight = Letters("012");
  highlight.numeric = true;
  // Capitals are enough here, because CheckField upper-cases the entry before looking it up.
  const SettingsFieldRule yesNo = Letters("JN");
  const ConfigRecord& c = Config;
  AddField(form, 11, kLeft, LastDigit(c.ScreenSaverMinutes), 1, 1, 10, digits);
  AddField(form, 11, kRight, YesNoLetter(c.MouseEnabled), 1, 1, 11, yesNo);
  AddField(form, 12, kLeft, YesNoLetter(c.ShowKludges), 1, 1, 11, yesNo);
  AddField(form, 12, kRight, YesNoLetter(c.FoldQuotes), 1, 1, 11, yesNo);
  AddField(form, 13, kLeft, YesNoLetter(c.LogoBlink), 1, 1, 11, yesNo);
  AddField(form, 13, kRight, YesNoLetter(c.ShowParagraphEnds), 1, 1, 11, yesNo);
  // The setting records that the line is off while the form asks whether it is on, so the value is
  // inverted for display: 0 is shown as yes. TakeFlag with yesWhen false turns it back when
  // saving; both places must change together.
  AddField(form, 14, kLeft, YesNoLetter(c.ReaderStatusLineOff == 0 ? -1 : 0), 1, 1, 11, yesNo);
  AddField(form, 14, kRight, YesNoLetter(c.InsertModeAtStart), 1, 1, 11, yesNo);
  AddField(form, 15, kLeft, YesNoLetter(c.IgnorerEnabled), 1, 1, 11, yesNo);
  AddField(form, 15, kRight, LastDigit(c.IgnoreMode), 1, 1, 3, modes);
  AddField(form, 16, kLeft, YesNoLetter(c.AutoPlayOff == 0 ? -1 : 0), 1, 1, 11, yesNo);
  AddField(form, 16, kRight, LastDigit(c.HighlightMode), 1, 1, 10, highlight);
  AddField(form, 17, kLeft, YesNoLetter(c.AutoCorrect), 1, 1, 11, yesNo);

  int handle = OpenSettingsForm(form);
  struct Label {
    int row;
    bool right;
    std::string_view text;
  };
  static const Label kLabels[] = {
      {11, false, "BildschirmSchonzeit [Min]"},
      {11, true, "Maus einschalten"},
      {12, false, "Kludges anzeigen"},
      {12, true, "Quotes wegfalten"},
      {13, false, "Velko-Blinken"},
      {13, true, "Absatzende anzeigen"},
      {14, false, "Reader-Statuszeile"},
      {14, true, "Einfügemodus beim Start"_cp},
      {15, false, "Ignorer aktivieren"},
      {15, true, "Ignoriermodus [0-3]"},
      {16, false, "AutoPlay im Reader"},
      {16, true, "Hervorhebungsmodus [0-2]"},
      {17, false, "AutoCorrect-Features"},
  };
  // Left labels start in column 8 with their colon in 33, right ones in 40 and 66, which leaves
  // the field columns 36 and 69 free.
  for (const Label& label : kLabels) {
    PrintAt(label.row, label.right ? 40 : 8, label.text, kWindowAttr);
    PrintAt(label.row, label.right ? 66 : 33, ":", kWindowAttr);
  }

  if (EditForm(form)) {
    const ConfigRecord before = Config;
    ConfigRecord& s = Config;
    // The numbers count the fields row by row, left before right, as they were added above: 0 and
    // 1 are row 11, and 12 is the single field in row 17.
    TakeNumber(s.ScreenSaverMinutes, form, 0);
    TakeFlag(s.MouseEnabled, form, 1);
    TakeFlag(s.ShowKludges, form, 2);
    TakeFlag(s.FoldQuotes, form, 3);
    TakeFlag(s.LogoBlink, form, 4);
    TakeFlag(s.ShowParagraphEnds, form, 5);
    TakeFlag(s.ReaderStatusLineOff, form, 6, false);
    TakeFlag(s.InsertModeAtStart, form, 7);
    TakeFlag(s.IgnorerEnabled, form, 8);
    TakeNumber(s.IgnoreMode, form, 9);
    TakeFlag(s.AutoPlayOff, form, 10, false);
    TakeNumber(s.HighlightMode, form, 11);
    TakeFlag(s.AutoCorrect, form, 12);
    // Kept in Config and written at once, like every other form's settings.
    SaveOrUndo(before);
  }
  SaveScreen(handle, 0, 0, 0, 0);
}
