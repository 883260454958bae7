// Inside the file service: the pieces that both hosts share (files.cpp) and
// the few questions about the host's file tree that each host answers in its
// own implementation file (files_posix.cpp, files_windows.cpp).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

// A DOS path resolved onto the host.
struct Resolved {
  std::string host;            // host path (missing components in lower case)
  bool parentMissing = false;  // a directory on the way does not exist
  bool exists = false;         // the last component exists (file or directory)
  bool isDirectory = false;    // it is, or a symbolic link leads to, a directory
  bool isLink = false;         // the last component is a symbolic link (whether or
                               // not its target exists)
  bool empty = true;           // the path named no component at all
};

// Resolves a DOS path: the drive through its variable, every existing
// component found without regard to case, missing ones in lower case, the
// exact part from exactFrom on (see files.h). 0, or the error code.
int Resolve(std::string_view dos, Resolved& out, size_t exactFrom = kNoExactPart);

// Counts a file operation; returns the armed fault's code when this is the
// operation it waits for, else 0.
int CountOperation();
// The open file of a handle; nullptr when the handle is not open.
OpenFile* Slot(int handle);
// The lowest free handle, its slot made; 0 when too many files are open.
int LowestFreeHandle();

std::string LowerAscii(std::string_view text);

// One entry of a host directory.
struct HostEntry {
  std::string name;        // as the host spells it
  bool regular = false;    // a plain file, or a symbolic link that leads to one
  bool directory = false;  // a directory, or a symbolic link that leads to one
  bool link = false;       // the entry itself is a symbolic link
};

// --- answered by each host -------------------------------------------------
namespace host {
// The entries of a host directory, "." and ".." left out; 0, or the error code.
int ListDirectory(const std::string& hostDir, std::vector<HostEntry>& entries);
// dir and name joined by the host's separator.
std::string Join(const std::string& dir, std::string_view name);
// The host directory of drive letter (upper case): 0, 68 when unmapped, 71
// when the directory it names is missing.
int DriveDirectory(char letter, std::string& dir);
// Where a path that starts with a separator begins.
std::string Root();
// A component of a DOS path as the host names it.
std::string Name(std::string_view dosName);
// Whether the host refuses a component of that name outright.
bool NameRefused(std::string_view dosName);
// What a lookup learnt of the entry it found, where it looked at it anyway:
// whether it exists and is a directory (following a link), and whether the
// entry itself is a symbolic link. Not known: the caller examines it.
struct EntryFacts {
  bool known = false;
  bool exists = false, isDirectory = false, isLink = false;
};
// The entry in dir that equals name (a host name) without regard to case,
// spelled as on the disk; "" when none matches. Facts, where given, tell what
// the lookup learnt of the entry on the way.
std::string FindEntry(const std::string& dir, const std::string& name, EntryFacts* facts = nullptr);
// Whether something of that host path exists, and whether it is a directory.
void Examine(const std::string& hostPath, bool& exists, bool& isDirectory);
// Whether the host path itself is a symbolic link (or another reparse point).
bool IsLink(const std::string& hostPath);

// Opens the host file (its path resolved, its name free to use in this mode)
// with the share mode of the mode; fd receives the host's descriptor. A mode
// that can write never follows a symbolic link at the name. refusal learns
// why a failure other than a sharing conflict happened, where the host tells.
// The operation is counted by the caller.
int Open(const std::string& hostPath, FileMode mode, bool ownerOnly, int& fd, FileRefusal& refusal);
// Gives the existing file at fromHost the second name toHost: 70 when toHost
// is taken, 73 when the file system has no hard links.
int Link(const std::string& fromHost, const std::string& toHost, FileRefusal& refusal);
// Removes hostPath when it names the file that fd holds open; 53 when not.
int DeleteIfHeld(int fd, const std::string& hostPath);
// Moves the file at replacementHost onto hostPath in one step when hostPath
// names the file that fd holds open (53 when not): the name never stands
// empty meanwhile.
int ReplaceIfHeld(int fd, const std::string& hostPath, const std::string& replacementHost);
// Deletes an existing file.
int Delete(const std::string& hostPath);
// Renames an existing file onto toHost, replacing it when targetExists, so
// that the new name survives a power loss.
int Rename(const std::string& fromHost, const std::string& toHost, bool targetExists);
// Creates the directory (its parent exists, the name is free).
int MakeDir(const std::string& hostPath);
// Reads up to count bytes at the file's position into data (got learns how
// many; fewer at the end of the file) and moves the position behind them.
int ReadAt(OpenFile& f, char* data, size_t count, size_t& got);
// A read-only view of a range of an open file, where the host maps files.
struct FileView {
  const char* bytes = nullptr;  // the range's first byte; nullptr: no view
  void* base = nullptr;         // what was mapped, from the start of a page
  size_t mapped = 0;
};
// Maps the bytes from position to end of an open file for reading, made
// present at once; false (view empty) where the host does not map files or
// plain reads of so few bytes cost less.
bool MapView(OpenFile& f, int64_t position, int64_t end, FileView& view);
void UnmapView(FileView& view);
// Copies count pieces out of a view: piece i is the piece bytes at from +
// i × stride, held bytes from `from` on being in the view. False when the file
// was cut short under the copy (data is not to be used then).
bool CopyViewPieces(const char* from, size_t held, size_t stride, size_t piece, size_t count,
                    char* data);
#ifdef _WIN32
// The host path as the wide-character API takes it at any length.
std::wstring WidePath(const std::string& hostPath);
#endif
}  // namespace host
