/*
 * Answers by name whether a switch file exists, what its first line says and what number that line
 * starts with; each file found is announced by a highlighted notebook line, and Number reads
 * through FirstLine.
 */
#include "settings/TellTaleFile.h"

#include "base/EncodeNext.h"
#include "base/IOBytes.h"
#include "base/IOFiles.h"
#include "base/Strings.h"
#include "settings/TextFile.h"

bool Exists_TellTaleFile(StrRef name) {
  int64_t size = 0;
  if (!Lookup_IOFiles(name, size)) return false;
  char line[300] = "TellTaleFile: \"";
  Concat_Strings(line, name);
  Concat_Strings(line, "\"");
  WriteNotebookLine_TextFile(line, true);
  return true;
}

bool FirstLine_TellTaleFile(StrRef name, StrVar text) {
  Clear_Strings(text);
  ByteFile file;
  if (!Open_IOBytes(name, nullptr, kRead_FileOpenMode, file)) return false;
  // One char stays for the NUL, so a capacity of 1 reads nothing; a failed read empties the text
  // while TRUE still reports that the file opened.
  int32_t count = text.capacity() - 1;
  if (count > 0 && !ReadLine_IOBytes(file, count, text)) Clear_Strings(text);
  if (count >= 0 && count < text.capacity()) text.chars[count] = '\0';
  Close_IOBytes(file);
  char line[600] = "TellTaleFile: \"";
  Concat_Strings(line, name);
  Concat_Strings(line, "\", \"");
  Concat_Strings(line, text);
  Concat_Strings(line, "\"");
  WriteNotebookLine_TextFile(line, true);
  return true;
}

double Number_TellTaleFile(StrRef name) {
  char text[128] = "";
  if (!FirstLine_TellTaleFile(name, text)) return 0.0;
  double x = 0.0;
  int32_t pos = 0;
  if (!Real_EncodeNext(text, pos, x)) return 0.0;
  return x;
}
