// Path text of the data-file procedures: a data set is one path whose
// extension is switched between ".dat" and the sub-file extensions as each
// file is touched; these helpers do that on std::string and copy results into
// the fixed character arrays of the records.
#pragma once

#include "base/BaseTypes.h"

#include <string>
#include <string_view>

std::string Text_FilePaths(StrRef text);
// Copies as much as fits and ends with NUL.
void Put_FilePaths(StrVar target, std::string_view text);
// The part after the last "/" (the whole text when there is none).
std::string NamePart_FilePaths(std::string_view path);
// Up to and including the last "/"; empty when there is none.
std::string FolderPart_FilePaths(std::string_view path);
// The path without the extension of its name part.
std::string StripExtension_FilePaths(std::string_view path);
// extension starts with "." (or is empty to remove it).
std::string WithExtension_FilePaths(std::string_view path, std::string_view extension);
// The extension of the name part with its ".", or empty.
std::string Extension_FilePaths(std::string_view path);
bool EqualNoCase_FilePaths(std::string_view a, std::string_view b);
// Whether two paths name the same file once made absolute and normalised by
// their text ("./", "..", doubled "/"); links are not followed.
bool SamePath_FilePaths(std::string_view a, std::string_view b);
bool Exists_FilePaths(const std::string& path);
