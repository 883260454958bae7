// Writers of companion installations for tests and the demo point: the
// boss-node key file, the editor settings file, the user table and, in the
// mailbase, the area table, the AKA table and the message tables with their
// memo files. A test describes only what its fixture needs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// --- files -------------------------------------------------------------------
std::string MakeTempDir(std::string_view name);  // fresh, empty directory under the temp dir
void WriteHostFile(const std::string& path, std::string_view bytes);  // creates parent dirs
std::string ReadHostFile(const std::string& path);
bool HostFileExists(const std::string& path);
void ChangeDir(const std::string& path);

// --- dBASE images --------------------------------------------------------------
struct KitField {
  std::string name;
  char type = 'C';  // C, N, D, L, M
  int length = 1;
};
// A table image: header, descriptors, terminator 0x0D, records, end mark 0x1A.
// Values are padded or cut to their field's length (numbers right-aligned).
std::string DbfImage(uint8_t version, const std::vector<KitField>& fields,
                     const std::vector<std::vector<std::string>>& records,
                     const std::vector<bool>& deleted = {});
// A memo file image holding the texts; blocks receives each text's first block number.
std::string DbtImage(const std::vector<std::string>& texts, std::vector<int32_t>& blocks);

// --- BOSSNODE.KEY ----------------------------------------------------------------
struct KeyEntry {
  std::string name;
  uint8_t type = 0xC3;  // 0xC3 character, 0xCE numeric, 0xCC logical
  std::string text;     // character value
  double number = 0;    // numeric value
  bool logical = false; // logical value
};
// All 50 names with plausible values of a German point (zone 2).
std::vector<KeyEntry> DefaultBossnodeEntries();
KeyEntry& FindEntry(std::vector<KeyEntry>& entries, std::string_view name);
// The file image; stirBytes changes descriptor bytes 12-15 of the second entry.
std::string BossnodeKeyImage(const std::vector<KeyEntry>& entries, bool eofByte = true,
                             bool stirred = false);

// --- QXE.CFG (15 bytes) -----------------------------------------------------------
std::string QxeCfgImage();  // plausible editor settings

// --- the installation --------------------------------------------------------------
struct KitUser {
  std::string name;
  std::string code;  // identification as typed; stored scrambled
  bool deleted = false;
  std::string combined;
  bool privBeep = false;
};
struct KitAka {
  int zone = 2, net = 0, node = 0, point = 0;
  std::string comment;
  bool deleted = false;
};

struct KitInstallation {
  std::string homeDir;              // host directory of the home directory
  std::string messageBaseDir = ".";  // KEY_DATA (DOS path); "." = the home directory itself
  std::vector<KeyEntry> bossnode = DefaultBossnodeEntries();
  std::vector<KitUser> users = {{"Petra Sommer", "GEHEIM"}};
  std::vector<KitAka> akas;
  bool writeBossnode = true, writeQxe = true, writeUserlist = true, writeAkaList = true,
       writeAreabase = true;
};
// Writes the installation's files below homeDir (the companion's upper-case names).
void WriteInstallation(const KitInstallation& kit);
