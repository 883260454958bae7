// The FidoNet peers the interop tests hand Velko's packets to: reading the
// *.MSG message bases a tosser writes and the packets a peer passes on. The
// programs themselves are run through the kit (kit/mailer.h).
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "kit/mailer.h"

// One message of a *.MSG message base (a directory of N.MSG files).
struct StoredMsg {
  int number = 0;
  std::string from, to, subject, date;
  int origZone = 0, origNet = 0, origNode = 0, origPoint = 0;
  int destZone = 0, destNet = 0, destNode = 0, destPoint = 0;
  int attribute = 0;
  std::string text;  // up to the first zero byte
};
// The messages of the directory in the order of their numbers.
std::vector<StoredMsg> ReadMsgArea(const std::string& dir);

// The lines (split at CR, LF removed) of a message text.
std::vector<std::string> TextLines(const std::string& text);

// Names of the files in dir whose name ends with suffix (case-insensitive).
std::vector<std::string> FilesEndingWith(const std::string& dir, const std::string& suffix);

// Every regular file under dir (recursively) by its path relative to dir,
// with its bytes.
std::vector<std::pair<std::string, std::string>> FilesUnder(const std::string& dir);

// One whole packed message of a packet file.
struct PackedMsg {
  std::string to, from, subject, text;  // text without its zero byte
};
// The whole messages of the packet bytes (a torn tail is left out).
std::vector<PackedMsg> PacketMessages(const std::string& packet);
