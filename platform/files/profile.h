#pragma once

#include <string>

#include "platform/wintypes.h"

// INI files ("config.cfg", "settings.cfg"), shaped like the Win32 profile calls.
//
// Lines are "[section]", "key = value", ";" comments and anything else, which
// is kept but means nothing. Section and key names match ignoring ASCII case;
// blanks around names and values are dropped; keys before the first section
// belong to none. A key given twice reads as its first line, also across two
// sections of the same name. A write replaces only that line (or adds the key
// at the end of its section, or the section at the end of the file) and keeps
// every other byte; the file is replaced through a temporary file.
//
// Only the calls with a section, a key and (for writes) a value are supported;
// the listing and deleting forms with null names give the default or FALSE.

// Copies the value (or the default) into the buffer, cut to size - 1 bytes and
// ended with a NUL; returns the number of bytes copied without the NUL.
DWORD GetPrivateProfileStringA(LPCSTR appName, LPCSTR keyName, LPCSTR defaultValue, LPSTR returnedString, DWORD size,
                               LPCSTR fileName);

// The value's leading integer ("-12" and "+3" included, 0 when it has no
// digits); the default when the key is missing.
UINT GetPrivateProfileIntA(LPCSTR appName, LPCSTR keyName, INT defaultValue, LPCSTR fileName);

// Creates the file, the section or the key as needed. Line breaks in the
// arguments end them. FALSE when the file could not be read or written.
BOOL WritePrivateProfileStringA(LPCSTR appName, LPCSTR keyName, LPCSTR value, LPCSTR fileName);

namespace dvfiles {
// The number (from 1) of the first line of an INI text that is none of the
// lines above: not blank, a comment, a section or a key (a NUL byte makes
// its line such a line); 0 when there is none.
int FirstStrayIniLine(const std::string& text);
}  // namespace dvfiles
