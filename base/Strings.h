// Copying, joining, searching, comparing and cutting texts held in fixed
// character arrays. A text ends at its first NUL or at the end of its array;
// no procedure writes outside element 0..HIGH of an array it is given.
// Characters are Mac OS Roman bytes, compared as unsigned values; only
// 'a'..'z' fold to upper case.
#pragma once

#include "base/BaseTypes.h"

#include <cstdint>

int32_t Length_Strings(StrRef s);
void Clear_Strings(StrVar s);

// Keeps at most HIGH(dst) characters and a NUL; an array of HIGH 3 takes four
// characters without a NUL so that four-character codes assign from literals.
void Assign_Strings(StrVar dst, StrRef src);
void Concat_Strings(StrVar dst, StrRef src);
void Insert_Strings(StrVar dst, StrRef src, int32_t pos);
// A range that runs past the end of the string deletes nothing.
void DelString_Strings(StrVar s, int32_t pos, int32_t count);
void Substring_Strings(StrVar dst, StrRef src, int32_t pos, int32_t count);
void Extract_Strings(StrVar dst, StrVar src, int32_t pos, int32_t count);

int32_t Search_Strings(StrRef s, StrRef pattern, int32_t start);
int32_t SearchCap_Strings(StrRef s, StrRef pattern, int32_t start);
int32_t Count_Strings(StrRef s, StrRef pattern);

// Compares a[aPos..aEnd) with b[bPos..bEnd), each part also ending at its
// first NUL; -1, 0 or 1. Ends beyond an array are held at its end.
int32_t Comp_Strings(StrRef a, StrRef b, int32_t aPos, int32_t bPos, int32_t aEnd, int32_t bEnd,
                     bool ignoreCase);
int32_t Compare_Strings(StrRef a, StrRef b);
bool Equal_Strings(StrRef a, StrRef b);
bool EqualCap_Strings(StrRef a, StrRef b);

// Both may fill the whole destination without a NUL.
void Capitalize_Strings(StrRef src, StrVar dst);
void Replace_Strings(StrVar dst, StrRef src, char oldChar, char newChar);

void Trim_Strings(StrVar s, char ch);
void TrimLeading_Strings(StrVar s, char ch);
void TrimTrailing_Strings(StrVar s, char ch);

// src and dst may be the same array.
void ToPascal_Strings(StrRef src, Str255& dst);
void FromPascal_Strings(const Str255& src, StrVar dst);
