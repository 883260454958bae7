// The file service: DOS paths mapped onto the host, small integer handles,
// share modes between processes, and operating-system errors in the program's
// own error numbering.
//
// Paths: `\` and `/` both separate. A path without drive is relative to the
// current directory (one that starts with a separator is taken from the host's
// root). A drive "X:" is the host directory in the environment variable
// VELKO_DRIVE_X; an unmapped drive is a missing device (68), a mapped drive
// whose directory is gone a disk that is not ready (71). Existing names are
// found without regard to case, one component after the other; new files and
// directories are created in lower case. A caller may name where the exact
// part of a path begins (exactFrom, an offset into the DOS path): from there on
// every name is taken in lower case exactly as given, never matched against
// names that differ in case (a mailer's outbound, where only the lower-case
// name counts). A component that the offset splits keeps the spelling on disk
// of its head, when such an entry exists, and its tail exactly in lower case.
// Of the names that match, the exact one wins when it exists, else the
// smallest (compared as bytes).
//
// A name whose exact spelling is missing is looked up in a listing of its
// directory (POSIX hosts). The listing is read once and kept while the
// directory stays as it was: it is read again after Velko itself created,
// renamed or deleted something there, when the host reports a change of its
// entries (a watch on the directory: every change made on this machine), and
// when the directory's time of last change differs from the one it had (a
// change made by another machine on a network file system). Where no watch
// reports every change (no watch to be had, or a file system that may be
// shared), a listing read within one tick of the file system's clock after the
// last change is not trusted either, since a change later in that tick leaves
// the time as it was: two seconds where whole seconds are kept, 20 ms where
// finer times are.
//
// Sharing: readers hold a shared lock on the whole file, writers an exclusive
// one; neither waits. A refused open reports 70, so the caller can retry; 70
// means only that (another open file holds the lock, or the name of an
// exclusive create is taken). Everything that no retry cures (no right to the
// file, a directory, device or symbolic link at the name) is 75, and the open
// tells which of these it was.
//
// Symbolic links: reads follow a link at the name; an open that can write
// never does (a link at the name is refused, whether its target exists or
// not), so that nothing is written into a file that the link points to.
//
// Every routine that can fail returns an error code: 0 for success, otherwise
// one of the codes below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Error codes of the program's numbering (the ones the file layer produces).
enum : int {
  kErrBadFileNumber = 52,  // "Bad file name or number": handle not open
  kErrFileNotFound = 53,
  kErrDeviceIo = 57,
  kErrFileExists = 58,
  kErrDiskFull = 61,
  kErrBadFileName = 64,
  kErrTooManyFiles = 67,
  kErrDeviceUnavailable = 68,  // unmapped drive
  kErrPermission = 70,         // sharing conflict: held by another open file
  kErrNotReady = 71,           // mapped drive whose directory is missing
  kErrFeatureUnavailable = 73,
  kErrRenameAcrossDisks = 74,
  kErrPathFileAccess = 75,
  kErrPathNotFound = 76,
};

// How a file is opened.
enum class FileMode : uint8_t {
  Read,             // read only, shared lock; the file must exist
  CreateNew,        // write only, exclusive; created, or emptied once the lock is held
  Update,           // read and write, exclusive; created when missing, never shortened
  CreateExclusive,  // write only, exclusive; created now: a file of that name
                    // that exists already is refused with 70
  UpdateExisting,   // read and write, exclusive; the file must exist (53), it is
                    // neither created nor shortened
};

// Why an open failed with a code that no retry cures, where the host tells
// more than the code.
enum class FileRefusal : uint8_t {
  None,
  NoRight,       // the host denies this access to the file or its directory
  ReadOnly,      // the file system or medium is write-protected
  Directory,     // a directory lies at the name
  Device,        // a device, pipe or socket lies at the name
  SymbolicLink,  // a symbolic link (or another reparse point) lies at the name
};

// Everywhere: the path is matched without regard to case.
constexpr size_t kNoExactPart = std::string_view::npos;

// One open file.
struct OpenFile {
  int fd = -1;           // host descriptor; -1 marks a free slot
  int64_t position = 0;  // current position for reads and writes
  std::string dosPath;   // as the program named it (for messages)
  std::string hostPath;  // where it lies on the host
};

// The names in one host directory as the case-insensitive lookup last read
// them, so that a name whose case differs on disk is found without reading the
// directory again while nothing in it changes. (POSIX hosts; Windows finds
// names without regard to case itself.)
struct DirectoryListing {
  uint64_t device = 0, inode = 0;  // which directory
  int64_t modified = 0;            // its modification time when it was read (ns since 1970)
  int64_t readAt = 0;              // when the reading began, by the host's clock (ns)
  std::string names;               // every entry's name, each ended by a zero byte
  // Open addressing by the name in lower case: the hash of that spelling in
  // the upper half, 1 + the offset in names of its smallest entry in the
  // lower half; 0 an empty slot. A power of two long.
  std::vector<uint64_t> index;
  uint64_t lastUse = 0;  // when a lookup last asked it (FilesState::listingUses)
  int watch = -1;        // the host's watch that reports changes of its entries (-1 none)
  bool local = false;    // on a file system of this machine: the watch reports every change
  bool changed = false;  // a change was reported (or made by Velko) since it was read
};

struct FilesState {
  std::vector<OpenFile> open;  // index = handle; slot 0 is never used
  // The directories read for the lookup, a few at most.
  std::vector<DirectoryListing> listings;
  uint64_t listingUses = 0;  // lookups that asked a listing since the reset
  int watchFd = -1;          // the host's channel of directory changes (-1 not yet
                             // opened, -2 not to be had)
  // The test hooks. The file layer acts on them only where it is built with
  // VELKO_TEST_HOOKS (the library the tests link); the shipped program
  // carries the fields, never the hooks.
  int directoryReads = 0;   // directories read for the lookup since the reset
  bool watchesOff = false;  // the listings go without watches (as where none are to be had)
  // The countdown-th counted operation from now fails with faultCode (0: no
  // fault armed). Counted are open, mkdir, delete, rename, read, write,
  // truncate and flush. faultHit tells whether an armed fault was reached.
  int faultCountdown = 0;
  int faultCode = kErrDeviceIo;
  bool faultHit = false;
  int operations = 0;  // counted operations since the reset
  // Called before every counted operation (a test may look at
  // the screen while the program waits on a file, or free a lock).
  std::function<void()> operationHook;
  // Called by a read through a mapping once the mapping is made, before any
  // byte is copied out of it (a test may cut the file short there).
  std::function<void()> mappedReadHook;
};
extern FilesState Files;
// Closes every open file, forgets the directory listings and their watches,
// and disarms the fault.
void ResetFiles();

// Host path of a DOS path, with existing components found without regard to
// case and missing ones in lower case; code 0, or 68/71 for a bad drive.
int HostPath(std::string_view dosPath, std::string& hostPath, size_t exactFrom = kNoExactPart);

// Opens the file; on success handle receives the lowest free handle (from 1).
// ownerOnly: a file created now is readable and writable by its owner only.
// refusal (when given) learns why a failed open was refused, None when the
// code says it all.
int OpenPath(std::string_view dosPath, FileMode mode, bool ownerOnly, int& handle,
             size_t exactFrom = kNoExactPart, FileRefusal* refusal = nullptr);
// Creates a busy flag that holds its contents from the moment its name
// appears: they go into a temporary file beside it (the flag's name +
// "." + ProcessId() + ".tmp"), are flushed, and the file is then linked to
// the flag's name, which fails with 70 when a file of that name exists, as
// the exclusive create does. The temporary name is removed on every path.
// handle receives the flag, held open with the writer's exclusive lock, its
// path the flag's. Where the file system has no hard links the flag is
// created exclusively and written at once instead. Once the flag is made,
// temporary names of it that processes which run no more have left are
// removed.
int CreateFlagFile(std::string_view dosPath, std::string_view contents, int& handle,
                   size_t exactFrom = kNoExactPart, FileRefusal* refusal = nullptr);
int CloseHandle(int handle);
bool HandleOpen(int handle);
// The DOS path the handle was opened with ("" when not open).
std::string HandlePath(int handle);

// Reads up to count bytes at the current position (fewer at the end of the
// file) and moves the position behind them.
int ReadHandle(int handle, size_t count, std::string& bytes);
// The same into the caller's buffer of at least count bytes; got learns how
// many were read. A buffer kept from read to read spares filling a new one.
int ReadHandleInto(int handle, char* data, size_t count, size_t& got);
// Reads pieces of a file laid out in fixed strides, such as the heads of the
// records of a table, block by block: piece i is the `piece` bytes at
// position + i × stride (piece <= stride). The pieces of strides first …
// first + n - 1 (n up to perBlock) are placed one after the other into data,
// which has room for perBlock × piece bytes, then each(first, n, covered) is
// called, covered being how many bytes of those n strides the file holds: the
// pieces are right up to there, what data holds beyond is not to be used.
// Every block comes, in order, those beyond the file's end with covered 0.
// The whole range is read in one go where the host maps files, so that only
// the pieces' bytes are copied. The handle's position does not move. Returns
// the first error; no block comes after it.
using PieceBlockVisitor = std::function<void(size_t first, size_t n, int64_t covered)>;
int ReadPiecesByBlock(int handle, int64_t position, size_t stride, size_t piece, size_t count,
                      size_t perBlock, char* data, const PieceBlockVisitor& each);
// Writes all bytes at the current position and moves the position behind them.
int WriteHandle(int handle, std::string_view bytes);
int SeekHandle(int handle, int64_t position);
int TellHandle(int handle, int64_t& position);
int LengthHandle(int handle, int64_t& length);
int TruncateHandle(int handle, int64_t length);
// Data and metadata on the disk before it returns.
int FlushHandle(int handle);
// Starts writing the file's changed data to the disk and returns without
// waiting for it, so that a FlushHandle later has little left to wait for
// while the program works on meanwhile. Where the host cannot start it on
// its own, nothing happens: FlushHandle then writes it all. Promises nothing
// about the disk (not counted as an operation).
int StartFlushHandle(int handle);
// Seconds since the open file was last written, by the host's own clock (0
// for a time in the future).
int AgeHandle(int handle, int64_t& seconds);
// Removes the name the handle was opened with, while the handle keeps the
// file, when that name still leads to the held file; 53 when it is gone or
// names another file by now (which stays).
int DeleteHeldPath(int handle);
// Takes over the busy flag that held is open on (a stale one): a new flag
// with the contents, made as CreateFlagFile makes it, is moved onto the
// flag's name in one step, so that the name never stands without a flag,
// when that name still leads to the held file (53 when not). handle receives
// the new flag as CreateFlagFile gives it. On any failure the old flag stays.
int ReplaceHeldFlag(int held, std::string_view contents, int& handle);

// Whether a file (not a directory) of that name exists.
bool PathExists(std::string_view dosPath, size_t exactFrom = kNoExactPart);
// Whether a directory of that name exists.
bool DirectoryExists(std::string_view dosPath, size_t exactFrom = kNoExactPart);
int DeletePath(std::string_view dosPath, size_t exactFrom = kNoExactPart);
// Replaces `to` atomically when it exists (both on one drive); a symbolic link
// at `to` is replaced itself, its target stays as it is. exactFrom applies to
// both paths (they lie in one directory tree).
int RenamePath(std::string_view from, std::string_view to, size_t exactFrom = kNoExactPart);
// Creates one directory (its parent must exist): 76 when the parent is
// missing, 75 when the name is already taken.
int MakeDirectory(std::string_view dosPath, size_t exactFrom = kNoExactPart);

// The id of the running process (what a busy flag names as its owner).
int ProcessId();
// Whether a process of that id runs on this machine (one of another user
// counts); false for ids below 1.
bool ProcessAlive(int pid);
