// File names, the default directory and the last file result.
//
// Every file name in the program uses "/" between folders; a bare name or one
// starting with "./", "../" or "::" lives in the default directory, which
// starts as the application's folder. The byte files and file operations
// build on these rules and leave their outcome in Result_IOBase.
#pragma once

#include "base/BaseTypes.h"

#include <cstdint>
#include <string>

// 0 success, negative the file system's or the program's failure code.
using FileResultCode = int16_t;
// 1 CR LF, 2 LF, anything else CR.
using LineEndMode = int32_t;

extern char DirCharacter_IOBase;
extern char Separator_IOBase[2];
extern char DefaultDir_IOBase[256];
extern LineEndMode LineEndMode_IOBase;
extern FileResultCode Result_IOBase;

// --- life cycle ---
// Directory character "/", line ends LF, default directory the application's
// folder; returns the result of finding that folder.
FileResultCode Initialize_IOBase();

// --- name rules ---
bool CheckName_IOBase(StrRef name, StrVar message);
int32_t ExtractNameFromPath_IOBase(StrRef path, StrVar name);
int32_t ExtractPathAndName_IOBase(StrRef path, StrVar directory, StrVar name);
int32_t ExtractPath_IOBase(StrRef path, StrVar directory);
int32_t StripExtension_IOBase(StrVar name);
int32_t ExtractExtensionFromName_IOBase(StrRef name, StrVar extension);
int32_t ExtensionType_IOBase(StrRef name, StrRef pattern, bool caseSensitive);
int32_t ReplaceColonBySlash_IOBase(StrVar name, bool& changed);
void ExtendFileName_IOBase(StrRef name, StrVar fullName);
// Extended names are at most kNameLimit_IOBase characters. FullName_IOBase
// extends like ExtendFileName_IOBase but never cuts: a name that does not fit
// (or whose extension does not) gives FALSE with -37 in Result_IOBase, so a
// file operation never reaches a different file than the one named.
inline constexpr int32_t kNameLimit_IOBase = 255;
bool FullName_IOBase(StrRef name, std::string& full);
void ExtendToOS_FileName_IOBase(StrRef name, Str255& platformName);
bool GetMacOS9DirectoryName_IOBase(StrRef directory, StrVar classicName);

// --- default directory and line ends ---
FileResultCode SetDirectory_IOBase(StrRef directory);
// chars gets the line-end characters and a NUL (room for 3).
void LineEndMode_To_LineEndChars_IOBase(StrVar chars, int32_t& count);

// --- lookups ---
// TRUE when the file exists, with its true length (files pass 2 GiB).
bool Lookup_IOBase(StrRef name, int64_t& length);
bool DoDelete_IOBase(StrRef name);
bool DoRename_IOBase(StrRef oldName, StrRef newName);
using ForAllProc_IOBase = void (*)(StrRef name, bool isFolder);
void ForAllDo_IOBase(ForAllProc_IOBase proc);
