// Writes the seed corpus of every fuzz target below the directory given as
// the only argument (one folder per target, named like the target without
// "_fuzz"): well-formed files as Velko and the fixture kit write them, so
// that the fuzzers start from inputs that pass the first checks.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "config/config.h"
#include "export/packet.h"
#include "harness.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/text.h"
#include "storage/areabase.h"
#include "storage/fileopen.h"

namespace {

std::string Root;

void Seed(const std::string& target, const std::vector<std::string>& inputs) {
  const std::string dir = Root + "/" + target;
  std::filesystem::create_directories(dir);
  for (size_t i = 0; i < inputs.size(); ++i)
    WriteHostFile(dir + "/seed-" + std::to_string(i + 1), inputs[i]);
}

// The pick is a raw byte value, not a digit character. Only targets that read their first byte as
// a choice get it; the others take the bare file.
std::string Picked(char pick, std::string_view bytes) {
  return std::string(1, pick) + std::string(bytes);
}

std::string HostFileOf(std::string_view dosPath) {
  std::string host;
  HostPath(dosPath, host);
  return ReadHostFile(host);
}

void Tables() {
  KitInstallation kit = FuzzInstallation(FuzzFresh());
  std::string netDbf, netDbt, echoDbf, echoDbt;
  KitArea net = kit.areas[0];
  KitMessage m = kit.areas[2].messages[0];
  m.destZone = 2, m.destNet = 2410, m.destNode = 208, m.destPoint = 7;
  // Replaces the fixed memo block 1 from FuzzInstallation before the table and memo images are
  // built together.
  m.bodyBlock = -1;
  net.messages = {m, m};
  net.messages[1].deleted = true;
  MessageTableImages(net, netDbf, netDbt);
  KitArea echo = kit.areas[2];
  for (KitMessage& e : echo.messages) e.bodyBlock = -1;
  // 701 bytes do not fit one 512-byte block, so the memo seed holds a text that runs on into the
  // next block.
  echo.messages[1].body = std::string(700, 'x') + "\r";
  MessageTableImages(echo, echoDbf, echoDbt);
  // The picks follow Layout in the dbase target: 0 area table, 1 user list, 2 and 3 message
  // tables. The AKA list goes under pick 0 on purpose unlike its layout, which seeds the mismatch
  // path.
  Seed("dbase", {Picked(0, AreabaseImage(kit.areas)), Picked(1, UserlistImage(kit.users)),
                 Picked(2, netDbf), Picked(3, echoDbf), Picked(0, AkaListImage(kit.akas))});
  Seed("memo", {netDbt, echoDbt});
}

void Configuration() {
  FuzzFresh();
  SaveConfig();
  // Has to be read before the second SaveConfig, which writes the same file name again.
  const std::string plain = HostFileOf("CONFIG.VLK");
  FuzzFresh();
  Config.Networks[0].NetId = 1;
  Config.Networks[0].Domain = FixedText("fidonet", 32);
  Config.Akas[0].AkaId = 1;
  Config.Akas[0].Address = {1, 2, 2410, 208, 7};
  Config.Links[0].Address = {1, 2, 2410, 208, 0};
  Config.Links[0].MainAka = Config.Akas[0].Address;
  Config.Macros[0] = "Gruß"_cp;
  SaveConfig();
  const std::string filled = HostFileOf("CONFIG.VLK");
  // Bit 0 of the pick turns on the companion take-over, so the filled file is seeded both without
  // and with it.
  Seed("config", {Picked(0, plain), Picked(0, filled), Picked(1, filled)});
}

void Companion() {
  std::vector<KeyEntry> entries = DefaultBossnodeEntries();
  // No pick byte here: both companion targets write their whole input to the file.
  Seed("bossnode", {BossnodeKeyImage(entries), BossnodeKeyImage(entries, false),
                    BossnodeKeyImage(entries, true, true)});
  Seed("qxe", {QxeCfgImage()});
}

void AreaCache() {
  KitInstallation kit = FuzzInstallation(FuzzFresh());
  WriteInstallation(kit);
  Config.MessageBaseDir = ".";
  // The target checks its input against the tables of this same FuzzInstallation, so a cache built
  // from them fits and reaches the walks behind the check.
  BuildAreaCache();
  Seed("areacache", {HostFileOf(FilePath(kKindAreabase, kTypeVlk))});
}

std::string PackedMessage(std::string_view text) {
  std::string m;
  // The type word and 32 zero bytes make the 34 fixed bytes in front of the names. The terminators
  // are added as single characters because a zero inside a plain literal would end the string
  // there.
  AppendU16(m, 2);
  m += std::string(32, '\0');
  m += std::string("Petra Sommer") + '\0' + "Jochen Brandt" + '\0' + "Betreff" + '\0';
  return m + std::string(text) + '\0';
}

void Packets() {
  FuzzFresh();
  const std::string header = BuildPacketHeader(kDirectTarget);
  const std::string end(2, '\0');
  const std::string m1 = PackedMessage("AREA:PT.GER\rHallo\r");
  const std::string m2 = PackedMessage("Zweite Nachricht\r--- Velko\r");
  // Two zero bytes close a packet. The last seed is torn: 40 bytes of the second message are the
  // 34 fixed ones and "Petra ", with no terminator and no closing zeros.
  Seed("packet",
       {header + end, header + m1 + end, header + m1 + m2 + end, header + m1 + m2.substr(0, 40)});
}

void Bodies() {
  // The literals are split after a hex escape because a following C or e is itself a hex digit and
  // would be read as part of the escape.
  const std::string utf8 =
      "\x01"
      "CHRS: UTF-8 4\rGr\xC3\xBC\xC3\x9F"
      "e aus K\xC3\xB6ln\r";
  const std::string latin =
      "\x01"
      "CHRS: LATIN-1 2\rGr\xFC\xDF"
      "e\r";
  const std::string kludges =
      "\x01"
      "MSGID: 2:2410/208.7 0badc0de\r\x01"
      "REPLY: 2:2410/208 12345678\rHallo Petra,\r";
  const std::string quotes = " PS> Das war so.\r PS>> Wirklich?\r\rJa.\r";
  const std::string tail =
      "Text\r--- Velko\r * Origin: Sommers Schreibstube (2:2410/208.7)\rSEEN-BY: 2410/208\r";
  std::string paragraph;
  // Gives 410 characters, which still need at least four lines at the 132 columns that pick 8
  // selects.
  for (int i = 0; i < 60; ++i) paragraph += "Wort" + std::to_string(i) + " ";
  paragraph += "\r";
  // The pick is a bit set: 1 folds quotes, 2 shows kludges, 4 shows paragraph ends, 8 sets 132
  // columns. So 6 shows the tail with kludges and paragraph ends, and 5 runs the unbroken 3000
  // characters at 80 columns.
  Seed("msgbody", {Picked(0, "Hallo\r"), Picked(2, utf8), Picked(0, latin), Picked(3, kludges),
                   Picked(1, quotes), Picked(6, tail), Picked(8, paragraph),
                   Picked(5, std::string(3000, 'A'))});
}

void Addresses() {
  std::vector<std::string> texts = {"2:2410/208.7",
                                    "2:2410/208",
                                    "2410/208",
                                    "208.7",
                                    "2:2410/208.7@fidonet",
                                    "3:1/2@othernet",
                                    "0002:02410/0208.0",
                                    "99999:999999/999999.999999",
                                    "-2:-1/-1.-1",
                                    ""};
  std::vector<std::string> inputs;
  // The index also selects the queued answer: text 5, with the unknown domain, gets pick 0
  // (Enter), while texts 4 and 9 get pick 4, which queues no key.
  for (size_t i = 0; i < texts.size(); ++i)
    inputs.push_back(Picked(static_cast<char>(i % 5), texts[i]));
  Seed("address", inputs);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
    return 2;
  }
  // Made absolute before the first generator runs, because FuzzFresh changes the current directory
  // and a relative path would then lead into the temporary one.
  Root = std::filesystem::absolute(argv[1]).string();
  // A program end stops at the failing generator with exit code 1; folders seeded before it stay.
  try {
    Tables();
    Configuration();
    Companion();
    AreaCache();
    Packets();
    Bodies();
    Addresses();
  } catch (const ProgramEnd& end) {
    std::fprintf(stderr, "seed generation ended: %s\n", end.message.c_str());
    return 1;
  }
  return 0;
}
