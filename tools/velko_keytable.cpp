// Writes or checks the "Tasten" tables of README.md and man/velko.1, made
// from the key tables the screens dispatch on (frame/keytables).
//   velko_keytable --write SOURCE_DIR   renews both tables
//   velko_keytable --check SOURCE_DIR   exit status 1 when a table differs
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "frame/keytables.h"

namespace {

bool ReadText(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  text = all.str();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::string(argv[1]) != "--write" && std::string(argv[1]) != "--check")) {
    std::cerr << "usage: velko_keytable --write|--check SOURCE_DIR\n";
    return 2;
  }
  const bool write = std::string(argv[1]) == "--write";
  const std::string dir = argv[2];
  struct Document {
    std::string path;
    std::string_view begin, end;
    std::string table;
  } documents[] = {
      {dir + "/README.md", kKeyTableMarkdownBegin, kKeyTableMarkdownEnd, KeyTableMarkdown()},
      {dir + "/man/velko.1", kKeyTableRoffBegin, kKeyTableRoffEnd, KeyTableRoff()},
  };
  int status = 0;
  for (const Document& d : documents) {
    std::string text;
    if (!ReadText(d.path, text)) {
      std::cerr << d.path << ": cannot be read\n";
      return 2;
    }
    std::string made = text;
    if (!ReplaceKeyTable(made, d.begin, d.end, d.table)) {
      std::cerr << d.path << ": the markers of the key table are missing\n";
      status = 1;
      continue;
    }
    if (made == text) continue;
    if (write) {
      std::ofstream(d.path, std::ios::binary) << made;
      std::cout << d.path << ": key table renewed\n";
    } else {
      std::cerr << d.path
                << ": the key table differs from the screens' tables; "
                   "renew it with velko_keytable --write\n";
      status = 1;
    }
  }
  return status;
}
