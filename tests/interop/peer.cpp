/*
 * Reads what a FidoNet peer left on disk, or the bytes of a packet, into plain lists. File bytes
 * come in whole through ReadHostFile; message headers are then decoded at fixed offsets, with Word
 * for numbers and Zstr for zero-ended text. The functions that walk a directory return an empty
 * list when it doesn't exist and sort what they found, because directory iteration has no defined
 * order.
 */
#include "interop/peer.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "kit/companion.h"

namespace fs = std::filesystem;

namespace {

// Low byte first: F0 00 gives 240. The casts keep bytes of 128 and above from going negative; at +
// 1 must lie inside b.
int Word(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8);
}
std::string Zstr(const std::string& b, size_t at, size_t width) {
  std::string s = b.substr(at, width);
  size_t z = s.find('\0');
  return z == std::string::npos ? s : s.substr(0, z);
}
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::vector<StoredMsg> ReadMsgArea(const std::string& dir) {
  std::vector<StoredMsg> result;
  if (!fs::is_directory(dir)) return result;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    // The length test runs first, so size() - 4 can't wrap below zero on short names.
    if (Lower(name).size() < 5 || Lower(name).substr(name.size() - 4) != ".msg") continue;
    std::string stem = name.substr(0, name.size() - 4);
    if (stem.empty() || !std::all_of(stem.begin(), stem.end(), ::isdigit)) continue;
    std::string b = ReadHostFile(entry.path().string());
    // The header fields read below end before offset 190, so this one test covers them all; a file
    // of exactly 190 bytes has an empty text.
    if (b.size() < 190) continue;
    StoredMsg m;
    m.number = std::stoi(stem);
    m.from = Zstr(b, 0, 36);
    m.to = Zstr(b, 36, 36);
    m.subject = Zstr(b, 72, 72);
    m.date = Zstr(b, 144, 20);
    m.destNode = Word(b, 166);
    m.origNode = Word(b, 168);
    m.origNet = Word(b, 172);
    m.destNet = Word(b, 174);
    m.destZone = Word(b, 176);
    m.origZone = Word(b, 178);
    m.destPoint = Word(b, 180);
    m.origPoint = Word(b, 182);
    m.attribute = Word(b, 186);
    m.text = Zstr(b, 190, b.size() - 190);
    result.push_back(m);
  }
  // By value, so 2.msg comes before 10.msg.
  std::sort(result.begin(), result.end(),
            [](const StoredMsg& a, const StoredMsg& b) { return a.number < b.number; });
  return result;
}

std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\r') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\n') {
      line += c;
    }
  }
  // A last line without CR still counts, while a final CR adds no empty line.
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::vector<std::string> FilesEndingWith(const std::string& dir, const std::string& suffix) {
  std::vector<std::string> names;
  if (!fs::is_directory(dir)) return names;
  std::string s = Lower(suffix);
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::string name = Lower(entry.path().filename().string());
    if (name.size() >= s.size() && name.substr(name.size() - s.size()) == s)
      names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::pair<std::string, std::string>> FilesUnder(const std::string& dir) {
  std::vector<std::pair<std::string, std::string>> files;
  if (!fs::is_directory(dir)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    files.emplace_back(fs::relative(entry.path(), dir).string(),
                       ReadHostFile(entry.path().string()));
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<PackedMsg> PacketMessages(const std::string& b) {
  std::vector<PackedMsg> out;
  size_t pos = 58;
  // A message starts with the word 2 and a header of 34 bytes; another word, such as a closing
  // zero, ends the walk.
  while (pos + 34 <= b.size() && Word(b, pos) == 2) {
    PackedMsg m;
    size_t p = pos + 34;
    std::string* fields[] = {&m.to, &m.from, &m.subject, &m.text};
    for (std::string* f : fields) {
      size_t z = b.find('\0', p);
      // A string without its zero byte means a torn message: m is dropped and the whole ones
      // before it are returned.
      if (z == std::string::npos) return out;
      *f = b.substr(p, z - p);
      p = z + 1;
    }
    out.push_back(m);
    pos = p;
  }
  return out;
}
