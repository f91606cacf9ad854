// KERNEL services: memory, resources, time, strings, files and profile (INI) files.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <ctime>

#include "platform/types.h"

// ---- Local and global memory --------------------------------------------------------------
// Blocks live on the C heap. A handle is not an address: LocalLock/GlobalLock give the address
// of any block, fixed or movable (a fixed block needs no unlock; an unlock of it is harmless).

constexpr UINT LMEM_FIXED = 0x0000;
constexpr UINT LMEM_MOVEABLE = 0x0002;
constexpr UINT LMEM_NOCOMPACT = 0x0010;
constexpr UINT LMEM_NODISCARD = 0x0020;
constexpr UINT LMEM_ZEROINIT = 0x0040;
constexpr UINT LMEM_MODIFY = 0x0080;
constexpr UINT LMEM_DISCARDABLE = 0x0F00;
constexpr UINT LHND = LMEM_MOVEABLE | LMEM_ZEROINIT;
constexpr UINT LPTR = LMEM_FIXED | LMEM_ZEROINIT;
constexpr UINT NONZEROLHND = LMEM_MOVEABLE;
constexpr UINT NONZEROLPTR = LMEM_FIXED;

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_NOCOMPACT = 0x0010;
constexpr UINT GMEM_NODISCARD = 0x0020;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GMEM_MODIFY = 0x0080;
constexpr UINT GMEM_DISCARDABLE = 0x0100;
constexpr UINT GMEM_NOT_BANKED = 0x1000;
constexpr UINT GMEM_SHARE = 0x2000;
constexpr UINT GMEM_DDESHARE = 0x2000;
constexpr UINT GMEM_NOTIFY = 0x4000;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

HLOCAL LocalAlloc(UINT flags, UINT bytes);
HLOCAL LocalReAlloc(HLOCAL mem, UINT bytes, UINT flags);
void* LocalLock(HLOCAL mem);
BOOL LocalUnlock(HLOCAL mem);
HLOCAL LocalFree(HLOCAL mem);  // 0 on success, the handle when it is not a block
UINT LocalSize(HLOCAL mem);

HGLOBAL GlobalAlloc(UINT flags, DWORD bytes);
HGLOBAL GlobalReAlloc(HGLOBAL mem, DWORD bytes, UINT flags);
void* GlobalLock(HGLOBAL mem);
BOOL GlobalUnlock(HGLOBAL mem);   // nonzero while the block stays locked
HGLOBAL GlobalFree(HGLOBAL mem);  // 0 on success
DWORD GlobalSize(HGLOBAL mem);

// ---- Resources (handed over by the program; see platform/resources.h) ---------------------
// Only integer names and types (MAKEINTRESOURCE) are known.

#define RT_CURSOR MAKEINTRESOURCE(1)
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_FONTDIR MAKEINTRESOURCE(7)
#define RT_FONT MAKEINTRESOURCE(8)
#define RT_ACCELERATOR MAKEINTRESOURCE(9)
#define RT_RCDATA MAKEINTRESOURCE(10)
#define RT_GROUP_CURSOR MAKEINTRESOURCE(12)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)

int LoadString(HINSTANCE instance, UINT id, LPSTR buffer, int bufferSize);
HRSRC FindResource(HINSTANCE instance, LPCSTR name, LPCSTR type);
// The loaded resource is a global block (counted as a memory allocation) over the data.
HGLOBAL LoadResource(HINSTANCE instance, HRSRC resource);
void* LockResource(HGLOBAL loaded);  // unlock with GlobalUnlock
BOOL FreeResource(HGLOBAL loaded);   // 0 on success
DWORD SizeofResource(HINSTANCE instance, HRSRC resource);

// ---- Time ---------------------------------------------------------------------------------
// Milliseconds since the display session began, from the driver's clock.
DWORD GetTickCount();

// The C runtime's time functions on the platform clock, in signed 32-bit seconds since 1970,
// converted with the system's time-zone database ($TZ honoured, read again on every call).
// Kept in their own namespace so that they never meet the C library's.
namespace crt {
using time_t = int32_t;
time_t time(time_t* out);
// Local broken-down time in a static record; null when the time cannot be converted.
::tm* localtime(const time_t* t);
// Normalises the fields (a day beyond the month's end moves on; tm_isdst -1 lets the zone
// decide); -1 when the result does not fit in 32 bits.
time_t mktime(::tm* t);
}  // namespace crt

// ---- Task and system ----------------------------------------------------------------------
HTASK GetCurrentTask();

constexpr UINT WDI_OPTIONS = 0x0001;
constexpr UINT WDI_FILTER = 0x0002;
constexpr UINT WDI_ALLOCBREAK = 0x0004;
struct WINDEBUGINFO {
  UINT flags = 0;
  DWORD dwOptions = 0;
  DWORD dwFilter = 0;
  char achAllocModule[8] = {};
  DWORD dwAllocBreak = 0;
  DWORD dwAllocCount = 0;
};
using LPWINDEBUGINFO = WINDEBUGINFO*;
// This is a retail system: always fails.
BOOL GetWinDebugInfo(LPWINDEBUGINFO info, UINT flags);

// ---- Strings ------------------------------------------------------------------------------
LPSTR lstrcpy(LPSTR dest, LPCSTR src);
// Copies at most n - 1 characters and always ends the text (nothing is written for n <= 0).
LPSTR lstrcpyn(LPSTR dest, LPCSTR src, int n);
LPSTR lstrcat(LPSTR dest, LPCSTR src);
int lstrlen(LPCSTR s);  // 0 for null
int lstrcmp(LPCSTR a, LPCSTR b);
int lstrcmpi(LPCSTR a, LPCSTR b);  // without regard to ASCII case

// Conversions %d %i %u %x %X %c %s (and %ld %li %lu %lx %lX for 32-bit LONG/DWORD arguments),
// with the flags '-' (left alignment), '0' (zero padding), '#' (0x prefix), a width and, for %s,
// a precision; %% writes '%'. At most 1024 bytes are written, the terminating zero included.
// Returns the number of characters written, the zero not counted.
int wsprintf(LPSTR out, LPCSTR format, ...);
int wvsprintf(LPSTR out, LPCSTR format, va_list args);
constexpr int kWsprintfLimit = 1024;

// ---- Files --------------------------------------------------------------------------------
// A file handle is a POSIX file descriptor.

constexpr int OFS_MAXPATHNAME = 128;
// The reopen record: the full path of the file and its modification time at the last open
// (seconds since 1970, low word in reserved1 and high word in reserved2). 136 bytes.
struct OFSTRUCT {
  BYTE cBytes = sizeof(OFSTRUCT) & 0xFF;
  BYTE fFixedDisk = 0;
  WORD nErrCode = 0;
  WORD reserved1 = 0;
  WORD reserved2 = 0;
  char szPathName[OFS_MAXPATHNAME] = {};
};
static_assert(sizeof(OFSTRUCT) == 136);
using LPOFSTRUCT = OFSTRUCT*;

constexpr UINT OF_READ = 0x0000;
constexpr UINT OF_WRITE = 0x0001;
constexpr UINT OF_READWRITE = 0x0002;
constexpr UINT OF_SHARE_COMPAT = 0x0000;
constexpr UINT OF_SHARE_EXCLUSIVE = 0x0010;
constexpr UINT OF_SHARE_DENY_WRITE = 0x0020;
constexpr UINT OF_SHARE_DENY_READ = 0x0030;
constexpr UINT OF_SHARE_DENY_NONE = 0x0040;
constexpr UINT OF_PARSE = 0x0100;
constexpr UINT OF_DELETE = 0x0200;
constexpr UINT OF_VERIFY = 0x0400;  // with OF_REOPEN: fail when the file changed since
constexpr UINT OF_CANCEL = 0x0800;
constexpr UINT OF_CREATE = 0x1000;
constexpr UINT OF_PROMPT = 0x2000;
constexpr UINT OF_EXIST = 0x4000;
constexpr UINT OF_REOPEN = 0x8000;

// nErrCode values (DOS error numbers).
constexpr WORD OFERR_FILE_NOT_FOUND = 2;
constexpr WORD OFERR_PATH_NOT_FOUND = 3;
constexpr WORD OFERR_ACCESS_DENIED = 5;
constexpr WORD OFERR_INVALID_NAME = 0x7B;  // too long, or not a name
constexpr WORD OFERR_FILE_CHANGED = 0x20;  // OF_VERIFY: the date and time differ

// The share modes are accepted and not enforced. OF_EXIST, OF_DELETE and OF_PARSE do not
// leave the file open; they return a value other than HFILE_ERROR on success.
HFILE OpenFile(LPCSTR fileName, LPOFSTRUCT record, UINT style);

constexpr int READ = 0;
constexpr int WRITE = 1;
constexpr int READ_WRITE = 2;

HFILE _lcreat(LPCSTR path, int attribute);  // created or truncated, read-write
HFILE _lopen(LPCSTR path, int readWrite);
UINT _lread(HFILE file, void* buffer, UINT bytes);         // (UINT)HFILE_ERROR on error
UINT _lwrite(HFILE file, const void* buffer, UINT bytes);  // (UINT)HFILE_ERROR on error
LONG _llseek(HFILE file, LONG offset, int origin);         // origin 0 start, 1 here, 2 end
HFILE _lclose(HFILE file);                                 // 0 on success

// drive 0: the directory for temporary files ($TMPDIR, else /tmp). unique 0: the file is made
// (mkstemp, owner-only) with a fresh name; else only the name with that number is formed.
// The name is "~" + up to three letters of the prefix + six characters + ".TMP".
// `tempFile` holds at least 144 bytes; a name that OpenFile could not take (OFS_MAXPATHNAME
// characters or more) is not made. Returns the number in the name, 0 on failure.
UINT GetTempFileName(BYTE drive, LPCSTR prefix, UINT unique, LPSTR tempFile);

// The program's Windows-directory variable, else $XDG_CONFIG_HOME/NAME, else ~/.config/NAME,
// with the variable and NAME from its ProgramIdentity (not created here).
// Returns the length, or the size needed when the buffer is too small.
UINT GetWindowsDirectory(LPSTR buffer, UINT size);

// ---- Profile (INI) files ------------------------------------------------------------------
// A plain file name is taken in the Windows directory; a name with a '/' is used as given.
// Sections and keys match without regard to case. Comments, blank lines, unknown keys, their
// order, the file's line endings (LF or CRLF) and a leading UTF-8 byte-order mark survive a
// write. A write takes the lock file beside the file (NAME.lock), reads, edits and replaces it
// atomically (NAME.tmp beside it, flushed, renamed), so concurrent writers lose nothing; a
// failed write leaves the old file. A link is followed to the regular file it names; what is
// not a regular file, a read-only file (even for root) and a file over 16 MB are never
// written, and read as if absent. A file that cannot be read or written is reported once on
// stderr with its path and the reason.
// Reading never creates a file; the Windows directory is made (owner-only) on the first write.
//
// A null key reads the section's key names, a null section the section names, each ended by a
// zero, with one more zero at the end.
int GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer,
                            int bufferSize, LPCSTR fileName);
UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR fileName);
// A null value removes the key, a null key removes the section.
BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);

// On WIN.INI in the Windows directory. While a display driver is set, [Desktop] WallPaper,
// Pattern and TileWallPaper are answered from the driver's view of the desktop, not the file.
int GetProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer, int bufferSize);
UINT GetProfileInt(LPCSTR section, LPCSTR key, int defaultValue);
BOOL WriteProfileString(LPCSTR section, LPCSTR key, LPCSTR value);

namespace platform {
// From now on the profile writes of this thread are held (reads see them) until
// FlushProfileWrites replaces each file once with all of them: the message loop holds the
// writes made while one message is handled and flushes them before it takes the next, so what
// one handler writes reaches the file together or not at all. A failed flush is reported on
// stderr with the file and the reason.
void HoldProfileWrites();
void FlushProfileWrites();
}  // namespace platform

// ---- Test hooks ---------------------------------------------------------------------------
namespace platform {

// The nth memory allocation or drawing-object creation from now fails (1: the next one) and
// no other; 0 turns the switch off. Counting starts again at every call.
void FailNthResourceCreation(uint32_t n);
// Allocations and drawing-object creations counted since the last FailNthResourceCreation.
uint32_t ResourceCreationCount();

// The next profile write fails at this step, leaving the old file.
enum class ProfileWriteFault { None, Write, Flush, Rename };
void FailNextProfileWrite(ProfileWriteFault fault);

}  // namespace platform
