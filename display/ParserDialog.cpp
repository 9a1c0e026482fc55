#include "display/ParserDialog.h"

#include "base/LongMath.h"
#include "base/Strings.h"
#include "base/TermIO.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

void Clear(EquationParts& parts) {
  for (int32_t k = 0; k < kParts_ParserDialog; ++k) {
    parts.Part[k][0] = '\0';
    parts.Value[k] = 0;
  }
  parts.Comment[0] = '\0';
}

void ClearError(EquationParts& parts) {
  parts.Error[0] = '\0';
  parts.ErrorPart = -1;
  parts.ErrorPosition = 0;
}

bool Fail(EquationParts& parts, const char* text, int32_t part, int32_t position) {
  Assign_Strings(parts.Error, StrRef::FromC(text));
  parts.ErrorPart = part;
  parts.ErrorPosition = position;
  return false;
}

void Copy(StrVar into, std::string_view text) {
  const size_t n = std::min<size_t>(text.size(), into.high);
  std::memcpy(into.chars, text.data(), n);
  into.chars[n] = '\0';
}

void Take(StrVar into, std::string_view text) {
  Copy(into, text);
  Trim_ParserProcs(into);
}

bool Append(EquationParts& parts, std::string_view text, int32_t& length, int32_t high, int32_t part) {
  const int32_t before = length;
  length += static_cast<int32_t>(text.size());
  if (length > high) return Fail(parts, "Input string too long", part, high - before);
  Concat_Strings(parts.Total, StrRef(text));
  return true;
}

bool Evaluate(EquationParts& parts, int32_t k, ParserExtensionProc extension, ParserExtensionArgs& args) {
  int32_t position = 0;
  char error[128] = {};
  if (StringToReal_Parser(parts.Part[k], parts.Value[k], error, position, extension, &args)) return true;
  return Fail(parts, error, k, position);
}

}  // namespace

bool Split_ParserDialog(StrRef text, EquationParts& parts) {
  Clear(parts);
  const std::string_view t = text.view();
  size_t b = 0;
  for (int32_t k = 0; k < kParts_ParserDialog; ++k) {
    const size_t c = t.find(k % 2 == 0 ? '{' : '}', b);
    if (c != std::string_view::npos) {
      Take(parts.Part[k], t.substr(b, c - b));
      b = c + 1;
      continue;
    }
    size_t d = t.find(';', b);
    if (d == std::string_view::npos) d = t.size();
    Copy(parts.Comment, t.substr(d));
    Take(parts.Part[k], t.substr(b, d - b));
    return true;
  }
  return Fail(parts, "## Error in Parser: too many ranges! ## ", -1, 0);
}

bool Combine_ParserDialog(EquationParts& parts, int32_t high) {
  ClearError(parts);
  parts.Total[0] = '\0';
  high = std::min(high, kTextHigh_ParserDialog);
  int32_t length = 0;
  bool open = false;
  for (int32_t j = 0; j < kParts_ParserDialog / 2; ++j) {
    const std::string_view e = StrRef(parts.Part[2 * j]).view();
    const std::string_view r = StrRef(parts.Part[2 * j + 1]).view();
    if (!e.empty()) {
      if (open) return Fail(parts, "An empty range string precedes equation string", 2 * j, 0);
      if (!Append(parts, e, length, high, 2 * j)) return false;
      if (r.empty()) {
        open = true;
        continue;
      }
      if (!Append(parts, " {", length, high, 2 * j + 1) || !Append(parts, r, length, high, 2 * j + 1) ||
          !Append(parts, "} ", length, high, 2 * j + 1))
        return false;
    } else if (!r.empty()) {
      return Fail(parts, "A range string must have a valid equation string", 2 * j + 1, 0);
    }
  }
  Concat_Strings(parts.Total, parts.Comment);
  return true;
}

bool Evaluate_ParserDialog(EquationParts& parts, int32_t high, bool all, ParserExtensionProc extension,
                           ParserExtensionArgs& args) {
  if (!Combine_ParserDialog(parts, high)) return false;
  int32_t selected = 5;
  bool found = false;
  args.XInRange = false;
  for (int32_t i = 1; i <= 4; ++i) {
    const int32_t k = 2 * i - 1;
    if (parts.Part[k][0] != '\0') {
      if (!Evaluate(parts, k, extension, args)) return false;
      // A NaN limit never matches.
      if (!found && args.RangeX <= parts.Value[k]) {
        selected = i;
        found = true;
        if (!all) break;
      }
    } else {
      parts.Value[k] = 0;
      if (!found) {
        selected = i;
        found = true;
        if (!all) break;
      }
    }
  }
  args.XInRange = true;
  const int32_t chosen = 2 * (selected - 1);
  for (int32_t k = 0; k < kParts_ParserDialog; k += 2) {
    if ((all || k == chosen) && !Evaluate(parts, k, extension, args)) return false;
  }
  parts.Result = parts.Value[chosen];
  return true;
}

bool ParseString_ParserDialog(StrVar text, StrVar errorText, double& value, ParserExtensionProc extension,
                              ParserExtensionArgs& args) {
  value = NaN_LongMath;
  auto parts = std::make_unique<EquationParts>();
  if (!Split_ParserDialog(text, *parts)) {
    WriteAlertLine_TermIO(parts->Error);
    Assign_Strings(errorText, parts->Error);
    return false;
  }
  if (!Evaluate_ParserDialog(*parts, text.high, false, extension, args)) {
    Assign_Strings(errorText, parts->Error);
    return false;
  }
  Assign_Strings(text, parts->Total);
  Clear_Strings(errorText);
  value = parts->Result;
  return true;
}
