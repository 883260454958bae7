// Writers of the companion's files: host file helpers, dBASE table and memo
// images, the boss-node key file, the editor settings and the installation.
#include "kit/companion.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "frame/users.h"
#include "platform/files.h"
#include "platform/text.h"

namespace fs = std::filesystem;

// --- files -------------------------------------------------------------------

namespace {
// Directories made by this process, removed when it ends (unless
// VELKO_KEEP_TEMP is set, to look at a fixture after a failure).
std::vector<fs::path>& MadeDirs() {
  static std::vector<fs::path> dirs;
  return dirs;
}

void RemoveMadeDirs() {
  if (std::getenv("VELKO_KEEP_TEMP") != nullptr) return;
  // Files a test left open (one that ended the program) are closed first:
  // Windows removes no file while it is held.
  ResetFiles();
  std::error_code ec;
  // The working directory may be inside one of the directories, and Windows won't remove a current
  // directory, so the process moves out first.
  fs::current_path(fs::temp_directory_path(), ec);
  for (const fs::path& dir : MadeDirs()) fs::remove_all(dir, ec);
}
}  // namespace

std::string MakeTempDir(std::string_view name) {
  static int serial = 0;
  // The call to MadeDirs builds its static vector before the handler is registered. Exit work runs
  // in reverse order, so RemoveMadeDirs still finds the vector alive.
  if (MadeDirs().empty()) std::atexit(RemoveMadeDirs);
  // A directory of that name may be left from an earlier process with the
  // same id (Wine hands out small ids again and again) whose files could not
  // be removed; a fresh name is taken instead of fighting over it.
  const fs::path base = fs::temp_directory_path();
  fs::path dir;
  for (;;) {
    dir = base / ("velko-" + std::string(name) + "-" + std::to_string(ProcessId()) + "-" +
                  std::to_string(++serial));
    // False means the directory exists already, and the next serial is tried; other failures
    // throw, so the loop can't spin on a missing or read-only temp directory.
    if (fs::create_directory(dir)) break;
  }
  MadeDirs().push_back(dir);
  return dir.string();
}

// Missing parent directories are created and an old file is replaced. Binary mode matters on
// Windows, where text mode would turn each LF byte into CR LF.
void WriteHostFile(const std::string& path, std::string_view bytes) {
  fs::path p(path);
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream all;
  // For an empty file this insertion sets the fail state of all, but str() still returns the empty
  // string.
  all << in.rdbuf();
  return all.str();
}

bool HostFileExists(const std::string& path) {
  return fs::exists(path);
}

void ChangeDir(const std::string& path) {
  fs::current_path(path);
}

// --- dBASE images --------------------------------------------------------------

namespace {

// A value in its field: numbers and memo block numbers right-aligned, the rest
// left-aligned; both padded with blanks or cut to the field's length.
std::string FieldValue(const KitField& field, std::string_view value) {
  // In a number field of length 5, 240 becomes two blanks and 240. A value that already fills the
  // field or is too long goes through FixedText, which keeps its first characters.
  size_t width = static_cast<size_t>(field.length);
  if ((field.type == 'N' || field.type == 'M') && value.size() < width)
    return std::string(width - value.size(), ' ') + std::string(value);
  return FixedText(value, width);
}

// A name of eleven characters fills the space with no zero after it; a longer one is cut.
void AppendName11(std::string& out, std::string_view name) {
  std::string n(name.substr(0, 11));
  n.resize(11, '\0');
  out += n;
}

}  // namespace

// Lays out a header of 32 bytes, a descriptor of 32 bytes per field, the 0x0D mark, the records
// and a final 0x1A. Records needn't be complete: missing values become blanks, surplus ones are
// ignored, and records beyond the end of deleted count as not deleted.
std::string DbfImage(uint8_t version, const std::vector<KitField>& fields,
                     const std::vector<std::vector<std::string>>& records,
                     const std::vector<bool>& deleted) {
  // Starts at 1 for the deletion flag in front of each record.
  int recordLength = 1;
  for (const KitField& f : fields) recordLength += f.length;
  std::string out;
  out += static_cast<char>(version);
  out += static_cast<char>(97);  // last change 1997-05-05
  out += static_cast<char>(5);
  out += static_cast<char>(5);
  AppendU32(out, static_cast<uint32_t>(records.size()));
  // Header length up to the first record. The four fields of the user list give 32 + 128 + 1 =
  // 161, and their record length is 1 + 40 + 90 + 30 + 1 = 162.
  AppendU16(out, static_cast<uint16_t>(32 + 32 * fields.size() + 1));
  AppendU16(out, static_cast<uint16_t>(recordLength));
  out.resize(32, '\0');
  for (const KitField& f : fields) {
    AppendName11(out, f.name);
    out += f.type;
    out.append(4, '\0');  // field address in memory
    out += static_cast<char>(static_cast<uint8_t>(f.length));
    out.append(15, '\0');  // decimals and reserved bytes
  }
  out += '\x0D';
  for (size_t r = 0; r < records.size(); ++r) {
    out += (r < deleted.size() && deleted[r]) ? '*' : ' ';
    for (size_t i = 0; i < fields.size(); ++i)
      out += FieldValue(fields[i], i < records[r].size() ? std::string_view(records[r][i]) : "");
  }
  out += '\x1A';
  return out;
}

// Fills blocks with one number per text, in the same order. An empty text takes no space and gets
// 0, which can't be a real body because block 0 is the header.
std::string DbtImage(const std::vector<std::string>& texts, std::vector<int32_t>& blocks) {
  std::string out(512, '\0');  // block 0: the header with the next free block
  blocks.clear();
  for (const std::string& text : texts) {
    if (text.empty()) {
      blocks.push_back(0);
      continue;
    }
    blocks.push_back(static_cast<int32_t>(out.size() / 512));
    out += text;
    // The two end bytes count towards the size: a first text of 511 bytes brings out to 512 + 513
    // = 1025, rounded up to 1536, so it holds blocks 1 and 2 and the next text starts at 3.
    out += "\x1A\x1A";
    out.resize((out.size() + 511) / 512 * 512, '\0');
  }
  // The next free block is known only after the texts are placed.
  PutU32(out, 0, static_cast<uint32_t>(out.size() / 512));
  out[16] = '\x03';
  return out;
}

// --- BOSSNODE.KEY ----------------------------------------------------------------

std::vector<KeyEntry> DefaultBossnodeEntries() {
  // The type bytes are the dBASE letters C, N and L with the top bit set, such as 0x43 becoming
  // 0xC3; BossnodeKeyImage picks the value's encoding by them.
  auto text = [](const char* name, std::string value) {
    return KeyEntry{name, 0xC3, std::move(value), 0, false};
  };
  auto number = [](const char* name, double value) {
    return KeyEntry{name, 0xCE, "", value, false};
  };
  auto logical = [](const char* name, bool value) { return KeyEntry{name, 0xCC, "", 0, value}; };
  return {
      number("KEY_BNET", 2410),
      number("KEY_BNODE", 208),
      number("KEY_BZONE", 2),
      text("KEY_BNAME", "Mailbox am Stadtpark"),
      text("KEY_BSYSOP", "Klaus Reinhardt"),
      text("KEY_BPHONE", "49-221-5550123"),
      text("KEY_4D", "J"),
      number("KEY_PNET", 24100),
      number("KEY_PNODE", 7),
      text("KEY_PNAME", "Sommers Schreibstube"),
      text("KEY_PSYSOP", "Petra Sommer"),
      text("KEY_BPWD", "LINDE"),
      text("KEY_PORT", "2"),
      text("KEY_BBAUD", "19200"),
      text("KEY_MINIT", "ATZ|AT&C1&D2|"),
      text("KEY_MPREFI", "ATDT"),
      number("KEY_POLLDL", 30),
      text("KEY_ARCCMD", "PACKER a"),
      text("KEY_UNARCC", "PACKER x"),
      text("KEY_LOGLEV", "2"),
      text("KEY_DATA", "."),
      text("KEY_INBOUN", "INBOUND"),
      text("KEY_OUTBOU", "OUTBOUND"),
      number("KEY_PAGELE", 66),
      logical("KEY_MREPL", true),
      logical("KEY_DELDUP", false),
      text("KEY_AREAMG", "Areamanager"),
      text("KEY_AREAPW", "ECHOLINDE"),
      text("KEY_AREAFI", "AREAS.LST"),
      text("KEY_AREA4D", "J"),
      text("KEY_AREAPL", "N"),
      text("KEY_FARC", "PACKER x"),
      text("KEY_AFILE", "ALLFILES.PAK"),
      text("KEY_TFILE", "ALLFILES.TXT"),
      text("KEY_ANFILE", "NEWFILES.PAK"),
      text("KEY_TNFILE", "NEWFILES.TXT"),
      text("KEY_NLSUPT", "J"),
      number("KEY_NLLIM", 500),
      text("KEY_NLFILE", "NODELIST\\NODELIST"),
      text("KEY_NLEXT", "A"),
      text("KEY_NLARC", "PACKER x"),
      logical("KEY_NLSAM", false),
      text("KEY_NLICOD", "00"),
      text("KEY_NLACOD", "0221"),
      number("KEY_EDTCOL", 30),
      text("KEY_ID", "PS"),
      text("KEY_KLUDGE", "N"),
      text("KEY_MAKROS", ""),
      text("KEY_PBAUD", "19200"),
      text("KEY_SCAN", ""),
  };
}

// The reference points into entries, so changes through it reach the list, but it goes stale when
// the vector grows. An unknown name throws, so a misspelt one isn't passed over.
KeyEntry& FindEntry(std::vector<KeyEntry>& entries, std::string_view name) {
  for (KeyEntry& e : entries)
    if (e.name == name) return e;
  throw std::invalid_argument("no BOSSNODE.KEY entry " + std::string(name));
}

// Each entry is a descriptor of 32 bytes followed directly by its value. The word at offset 16 is
// the value's length for text, but for a number it holds the width and decimals while the value is
// 8 bytes long.
std::string BossnodeKeyImage(const std::vector<KeyEntry>& entries, bool eofByte, bool stirred) {
  std::string out;
  for (size_t i = 0; i < entries.size(); ++i) {
    const KeyEntry& e = entries[i];
    std::string d;
    AppendName11(d, e.name);
    d += static_cast<char>(e.type);
    d.append(4, '\0');
    // Bytes 12 and 13 lie in the four bytes after name and type that are zero otherwise; stirred
    // changes them in the second entry only.
    if (stirred && i == 1) {
      d[12] = '\x5A';
      d[13] = '\x17';
    }
    std::string value;
    if (e.type == 0xC3) {
      // The length includes the zero byte: LINDE is stored with length 6.
      value = e.text + '\0';
      AppendU16(d, static_cast<uint16_t>(value.size()));
    } else if (e.type == 0xCE) {
      uint64_t bits = std::bit_cast<uint64_t>(e.number);
      AppendU32(value, static_cast<uint32_t>(bits & 0xFFFFFFFFu));
      AppendU32(value, static_cast<uint32_t>(bits >> 32));
      AppendU16(d, 0x000A);  // width 10, no decimals
    } else if (e.type == 0xCC) {
      value = std::string(1, e.logical ? '\x01' : '\x00');
      AppendU16(d, 0x0001);
    } else {
      // Another type gets its descriptor with length 0 and no value.
      AppendU16(d, 0);
    }
    d.resize(32, '\0');
    out += d;
    out += value;
  }
  if (eofByte) out += '\x1A';
  return out;
}

// --- QXE.CFG -----------------------------------------------------------------------

std::string QxeCfgImage() {
  // Settings are told apart by position alone, fifteen bytes in all, so the order must stay as it
  // is.
  std::string out;
  out += '\x01';             // editor code
  out += '\xFF';             // fold quotes
  out += '\x00';             // show control lines
  out += '\x00';             // mouse
  out += '\x00';             // logo blinks
  out += '\x00';             // show paragraph ends
  out += '\x00';             // reader status line off
  out += '\xFF';             // insert mode at start
  out += '\xFF';             // auto play off
  // The timer runs at about 18.2 ticks a second, which makes 1092 a minute and 5460 here.
  AppendU16(out, 5 * 1092);  // screen saver after five minutes, in timer ticks
  out += '\x00';             // ignorer
  out += '\x01';             // ignore mode
  out += '\x02';             // highlight mode
  out += '\x00';             // auto correction
  return out;
}

// --- tables of the installation ----------------------------------------------------

std::string UserlistImage(const std::vector<KitUser>& users) {
  static const std::vector<KitField> fields = {
      {"ACCESSLOG", 'C', 40}, {"COMBINED", 'C', 90}, {"NAME", 'C', 30}, {"PRIVBEEP", 'C', 1}};
  std::vector<std::vector<std::string>> records;
  std::vector<bool> deleted;
  for (const KitUser& u : users) {
    records.push_back({ScrambleAccessCode(u.code), u.combined, u.name, u.privBeep ? "T" : "F"});
    deleted.push_back(u.deleted);
  }
  return DbfImage(0x03, fields, records, deleted);
}

std::string AkaListImage(const std::vector<KitAka>& akas) {
  static const std::vector<KitField> fields = {{"AKAZONE", 'N', 5},
                                               {"AKANET", 'N', 5},
                                               {"AKANODE", 'N', 5},
                                               {"AKAPOINT", 'N', 5},
                                               {"COMMENT", 'C', 20}};
  std::vector<std::vector<std::string>> records;
  std::vector<bool> deleted;
  for (const KitAka& a : akas) {
    records.push_back({std::to_string(a.zone), std::to_string(a.net), std::to_string(a.node),
                       std::to_string(a.point), a.comment});
    deleted.push_back(a.deleted);
  }
  return DbfImage(0x03, fields, records, deleted);
}

// The result ends in a slash, so callers append file names directly. With ECHO\MSG it is
// homeDir/ECHO/MSG/MAILBASE/; an empty value or a single dot means homeDir itself.
std::string MailbaseHostDir(const KitInstallation& kit) {
  std::string dir = kit.messageBaseDir;
  // Appending an absolute path to an fs::path replaces what was there, so such a directory would
  // take the files out of homeDir.
  if (dir.size() >= 2 && dir[1] == ':')
    throw std::invalid_argument("the kit places mailbases below the home directory only: " + dir);
  if (!dir.empty() && (dir[0] == '\\' || dir[0] == '/'))
    throw std::invalid_argument("the kit places mailbases below the home directory only: " + dir);
  for (char& c : dir)
    if (c == '\\') c = '/';
  fs::path base(kit.homeDir);
  if (!dir.empty() && dir != ".") base /= dir;
  return (base / "MAILBASE").string() + "/";
}

std::string AreaTableName(int area) {
  if (area == 1) return "NET-MAIL";
  if (area == 2) return "CLIPMAIL";
  char name[16];
  std::snprintf(name, sizeof name, "AREA%04d", area);
  return name;
}

void WriteInstallation(const KitInstallation& kit) {
  const std::string home = kit.homeDir + "/";
  if (kit.writeBossnode) {
    // A copy, so kit stays as it was. KEY_DATA is overwritten with messageBaseDir to make the key
    // file name the place the tables are written to; a KEY_DATA that isn't text is left alone.
    std::vector<KeyEntry> entries = kit.bossnode;
    for (KeyEntry& e : entries)
      if (e.name == "KEY_DATA" && e.type == 0xC3) e.text = kit.messageBaseDir;
    WriteHostFile(home + "BOSSNODE.KEY", BossnodeKeyImage(entries));
  }
  if (kit.writeQxe) WriteHostFile(home + "QXE.CFG", QxeCfgImage());
  if (kit.writeUserlist) WriteHostFile(home + "USERLIST.DBF", UserlistImage(kit.users));
  const std::string mailbase = MailbaseHostDir(kit);
  fs::create_directories(mailbase);
  if (kit.makeIncomingDir) fs::create_directories(mailbase + "INCOMING");
  if (kit.writeAkaList) WriteHostFile(mailbase + "AKA-LIST.DBF", AkaListImage(kit.akas));
  if (kit.writeAreabase) WriteHostFile(mailbase + "AREABASE.DBF", AreabaseImage(kit.areas));
  for (size_t i = 0; i < kit.areas.size(); ++i) {
    // Skipped areas keep their number, since i counts them too: the table names still match the
    // record positions in AREABASE.DBF.
    if (!kit.areas[i].writeTable) continue;
    std::string dbf, dbt;
    MessageTableImages(kit.areas[i], dbf, dbt);
    const std::string name = mailbase + AreaTableName(static_cast<int>(i) + 1);
    WriteHostFile(name + ".DBF", dbf);
    WriteHostFile(name + ".DBT", dbt);
  }
}
