/*
 * Converts a dialog's layout to and from a byte image: a 512-byte header, then one fixed-size
 * record per item, item 0 included. The image is read from or written to a file. ItemFields and
 * HeaderFields each keep one field list that serves both directions through the ProcessX_Bytes
 * calls that InitProcs_Bytes binds to a buffer and mode, so writing and reading use the same
 * offsets. Store_IODialog builds the image with MakeLayoutImage_IODialog and writes it through a
 * temporary file that is renamed over the target. Load_IODialog reads the whole file and lets
 * CheckHeader_IODialog and the user settle header conflicts. ApplyLayout_IODialog then works on
 * copies of every record and commits only when all of them are sound.
 */
#include "dialog/IODialog.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/Bytes.h"
#include "base/Decode.h"
#include "base/IOBase.h"
#include "base/IOBytes.h"
#include "base/IOFiles.h"
#include "base/Strings.h"
#include "base/TermIO.h"
#include "dialog/ModDialog.h"
#include "dialog/ModDialogTools.h"
#include "dialog/ModDialogUt.h"
#include "platform/FileSys.h"
#include "shell/Alert.h"
#include "shell/MacEnv.h"

namespace {

// The record bytes that ItemFields covers: its last field, OwnedGroup, is an int16 at 308, so 308
// + 2 = 310. A longer stored record is cut to this many bytes when read.
constexpr int32_t kFieldBytes = 310;
// Larger files are not layouts; reading them whole would only waste memory.
constexpr int32_t kLargestFile = 8 * 1024 * 1024;

// The byte-order flag stored at header offset 96: 1 on a little-endian machine, 0 on a big-endian
// one.
constexpr uint8_t OwnByteOrder() { return std::endian::native == std::endian::little ? 1 : 0; }

// Mode 2 writes into the record; every other mode, such as the 0 the readers here pass, reads from
// it.
bool Reading(ByteProcessMode mode) { return mode != 2; }

// Strings are NUL-terminated when shorter than their field and zero-filled.
void StringField(uint8_t* record, int32_t offset, char* text, int32_t size, bool reading) {
  if (reading) {
    std::memcpy(text, record + offset, std::size_t(size));
    // Forces a terminator into the last byte, so a stored field with no NUL still yields at most
    // size - 1 characters.
    text[size - 1] = '\0';
    return;
  }
  // At most size - 1 characters are copied after the memset, so a written field always ends in at
  // least one zero byte.
  const int32_t n = StrRef(text, size - 1).length();
  std::memset(record + offset, 0, std::size_t(size));
  std::memcpy(record + offset, text, std::size_t(n));
}

// Three 16-bit channels at offset, offset + 2 and offset + 4, six bytes in all, in whatever
// direction InitProcs_Bytes last set.
void ColorFields(int32_t offset, RGBColor& c) {
  ProcessCard16_Bytes(offset, c.red);
  ProcessCard16_Bytes(offset + 2, c.green);
  ProcessCard16_Bytes(offset + 4, c.blue);
}

// File rectangles are left, top, right, bottom.
void SwappedRect(int32_t offset, int16_t& top, int16_t& left, int16_t& bottom, int16_t& right) {
  // The parameters come in top, left, bottom, right order, so callers pass a rectangle's members
  // in its own order while the file keeps left first.
  ProcessInt16_Bytes(offset, left);
  ProcessInt16_Bytes(offset + 2, top);
  ProcessInt16_Bytes(offset + 4, right);
  ProcessInt16_Bytes(offset + 6, bottom);
}

// Kinds whose area from 224 holds a highlight colour; HasBoxes and IsList select the other layouts
// of that area in ItemFields.
bool HasHiliteColor(ItemKind k) {
  return k == ItemKind::Switch || k == ItemKind::FramedBool || k == ItemKind::Offscreen || k == ItemKind::GWindow ||
         k == ItemKind::User || k == ItemKind::Pane;
}
bool HasBoxes(ItemKind k) { return k == ItemKind::CheckBox || k == ItemKind::MultiCheck; }
bool IsList(ItemKind k) { return k == ItemKind::List || k == ItemKind::FramedList; }

// The fields of one item at their record offsets. The same list writes a
// record and reads it back; what a load leaves alone (kind, pane, groups,
// a drag2's bytes) is only written. On reading, the kind area follows the
// item's own kind, not the stored one.
void ItemFields(uint8_t* record, DialogItem& it, ByteProcessMode mode) {
  const bool reading = Reading(mode);
  // Binds the ProcessX_Bytes calls below to this record and direction, so each offset that follows
  // is relative to record.
  InitProcs_Bytes(record, mode);
  StringField(record, 0, it.Name, kNameLength_ModDialog, reading);
  if (!reading) {
    uint8_t kind = uint8_t(it.Kind);
    ProcessByte_Bytes(80, kind);
  }
  ProcessBool_Bytes(81, it.Executable);
  ProcessBool_Bytes(82, it.Visible);
  ProcessBool_Bytes(83, it.Enabled);
  ProcessBool_Bytes(84, it.NoDrag);
  ProcessChar_Bytes(85, it.KeyChar);
  ProcessByte_Bytes(86, it.KeyCode);
  ProcessByte_Bytes(87, it.KeyModifiers);
  StringField(record, 88, it.Text, kNameLength_ModDialog, reading);
  StringField(record, 168, it.Unit, int32_t(sizeof it.Unit), reading);
  ProcessInt16_Bytes(176, it.TextLeft);
  ProcessInt16_Bytes(178, it.TextBase);
  ProcessInt16_Bytes(180, it.Font);
  ProcessInt16_Bytes(182, it.Size);
  ProcessByte_Bytes(185, it.Style);
  ProcessByte_Bytes(186, it.Justify);
  ProcessBool_Bytes(187, it.DarkBack);
  ProcessByte_Bytes(188, it.NumberFormat);
  ProcessByte_Bytes(189, it.ZeroText);
  ProcessBool_Bytes(190, it.KeyFrontOnly);
  ProcessBool_Bytes(191, it.KeyAnyCase);
  const ItemKind k = it.Kind;
  if (!reading) ProcessInt16_Bytes(192, it.Pane);
  // Width at 194 is kept for framed numbers, drags and lists; for Drag2 it is only written, like
  // the rest of a Drag2's bytes.
  const bool width = k == ItemKind::FramedNumber || k == ItemKind::Drag || IsList(k) ||
                     (!reading && k == ItemKind::Drag2);
  if (width) ProcessInt16_Bytes(194, it.Width);
  ProcessInt16_Bytes(196, it.Digits);
  ProcessInt16_Bytes(198, it.LineSpacing);
  ColorFields(200, it.BackColor);
  ProcessLReal_Bytes(208, it.Factor);
  SwappedRect(216, it.Rect.top, it.Rect.left, it.Rect.bottom, it.Rect.right);
  // The bytes from 224 are shared, and the kind picks one layout. A kind with none writes nothing
  // there, so those bytes stay zero in an image from MakeLayoutImage_IODialog, which clears the
  // image first.
  if (HasHiliteColor(k)) {
    ColorFields(224, it.HiliteColor);
  } else if (HasBoxes(k)) {
    // Box rectangles are stored in top, left, bottom, right order, unlike Rect at 216.
    ProcessInt16_Bytes(224, it.BoxRect.top);
    ProcessInt16_Bytes(226, it.BoxRect.left);
    ProcessInt16_Bytes(228, it.BoxRect.bottom);
    ProcessInt16_Bytes(230, it.BoxRect.right);
    ProcessInt16_Bytes(232, it.BoxPitch);
    ProcessInt16_Bytes(234, it.LabelOffset);
    ProcessInt16_Bytes(236, it.FirstLabel);
  } else if (k == ItemKind::FramedNumber) {
    StringField(record, 224, it.Prefix, kNameLength_ModDialog, reading);
  } else if (k == ItemKind::Drag) {
    // A drag item keeps its whole increment state: four doubles at 224 to 255, three int16 at 256
    // to 261, then two bytes.
    ProcessLReal_Bytes(224, it.Incr.Step);
    ProcessLReal_Bytes(232, it.Incr.RelStep);
    ProcessLReal_Bytes(240, it.Incr.RelFactor);
    ProcessLReal_Bytes(248, it.Incr.ReverseFactor);
    ProcessInt16_Bytes(256, it.Incr.RunCount);
    ProcessInt16_Bytes(258, it.Incr.PixelsPerStep);
    ProcessInt16_Bytes(260, it.Incr.RunLength);
    ProcessByte_Bytes(262, it.Incr.DragState);
    ProcessBool_Bytes(263, it.Incr.Reversed);
  } else if (k == ItemKind::Drag2 && !reading) {
    ProcessLReal_Bytes(224, it.Incr.Step);
    ProcessInt16_Bytes(236, it.FirstDrag);
    ProcessInt16_Bytes(238, it.SecondDrag);
  } else if (IsList(k)) {
    ProcessChar_Bytes(224, it.SecondKeyChar);
    ProcessByte_Bytes(225, it.SecondKeyCode);
  }
  // Groups and ownership are only written, so a load never changes them.
  if (!reading) {
    ProcessInt16_Bytes(304, it.Group);
    ProcessInt16_Bytes(306, it.OwnedPane);
    ProcessInt16_Bytes(308, it.OwnedGroup);
  }
}

// Values no item may take: booleans other than 0 and 1, unknown
// justifications and number formats, inverted rectangles, a factor that is
// not a number. Such a record comes from a damaged file.
bool SoundRecord(const uint8_t* record, ItemKind kind) {
  // The offsets of the boolean fields ItemFields uses: Executable, Visible, Enabled, NoDrag,
  // DarkBack, KeyFrontOnly and KeyAnyCase.
  for (const int32_t offset : {81, 82, 83, 84, 187, 190, 191})
    if (record[offset] > 1) return false;
  // Justify at 186 and NumberFormat at 188 accept 0 to 3.
  if (record[186] > 3 || record[188] > 3) return false;
  DialogItem probe;
  probe.Kind = kind;
  // Decodes into a throwaway item of the target's kind with a read, so the checks below see
  // exactly the fields a real load would take.
  ItemFields(const_cast<uint8_t*>(record), probe, 0);
  if (probe.Rect.right < probe.Rect.left || probe.Rect.bottom < probe.Rect.top) return false;
  if (!std::isfinite(probe.Factor)) return false;
  if (HasBoxes(kind) && (probe.BoxRect.right < probe.BoxRect.left || probe.BoxRect.bottom < probe.BoxRect.top))
    return false;
  // Byte 263 is Reversed, the last field of a drag item's increment block.
  if (kind == ItemKind::Drag && (record[263] > 1 || !std::isfinite(probe.Incr.Step) ||
                                 !std::isfinite(probe.Incr.RelStep) || !std::isfinite(probe.Incr.RelFactor) ||
                                 !std::isfinite(probe.Incr.ReverseFactor)))
    return false;
  return true;
}

void HeaderFields(uint8_t* image, DialogRecord& d, ByteProcessMode mode) {
  const bool reading = Reading(mode);
  InitProcs_Bytes(image, mode);
  // Name, the lengths, the byte order, the flags and the item count are only written; a load keeps
  // the dialog's own values.
  if (!reading) {
    StringField(image, 0, d.Name, kNameLength_ModDialog, false);
    int32_t version = d.Version, header = kHeaderLength_IODialog, record = kRecordLength_IODialog;
    ProcessInt32_Bytes(80, version);
    ProcessInt32_Bytes(84, header);
    ProcessInt32_Bytes(88, record);
    int16_t one = 1;
    ProcessInt16_Bytes(94, one);
    uint8_t order = OwnByteOrder(), two = 2;
    ProcessByte_Bytes(96, order);
    ProcessByte_Bytes(97, two);
    ProcessBool_Bytes(99, d.Resizable);
    ProcessBool_Bytes(100, d.FrontOnly);
    ProcessInt16_Bytes(102, d.ItemCount);
  }
  // Read and written: the version as an int16 at 92, the copy CheckHeader_IODialog compares,
  // beside the int32 copy at 80.
  ProcessInt16_Bytes(92, d.Version);
  ProcessBool_Bytes(98, d.Packed);
  SwappedRect(104, d.Bounds.top, d.Bounds.left, d.Bounds.bottom, d.Bounds.right);
  SwappedRect(112, d.PackedBounds.top, d.PackedBounds.left, d.PackedBounds.bottom, d.PackedBounds.right);
}

// Reads four possibly unaligned bytes in native order, byte-reversed when swapped; memcpy avoids a
// misaligned access into the image.
int32_t ReadInt32(const uint8_t* p, bool swapped) {
  uint32_t v = 0;
  std::memcpy(&v, p, 4);
  if (swapped) v = __builtin_bswap32(v);
  return int32_t(v);
}

// Native order only; callers use it after the byte-order check has passed.
int16_t ReadInt16(const uint8_t* p) {
  int16_t v = 0;
  std::memcpy(&v, p, 2);
  return v;
}

// The next item after the last match with this name, wrapping to item 1.
int32_t FindTarget_13(const DialogRecord& d, const char* name, int32_t lastMatch) {
  const StrRef wanted(name, kNameLength_ModDialog - 1);
  // The search starts past the previous match, so records that share a name go to successive items
  // of that name. With items 3 and 7 named "x", lastMatch 3 gives 7, and then lastMatch 7 wraps to
  // 3. Item 0 is never a target, and 0 means no match.
  for (int32_t i = lastMatch + 1; i <= d.ItemCount; ++i)
    if (Equal_Strings(d.Items[i]->Name, wanted)) return i;
  for (int32_t i = 1; i <= lastMatch && i <= d.ItemCount; ++i)
    if (Equal_Strings(d.Items[i]->Name, wanted)) return i;
  return 0;
}

// Keeps what follows the last '/' or ':', so "a/b:c.dia" gives "c.dia"; a path with neither is
// kept whole.
void FileNameOnly(StrRef path, StrVar name) {
  const std::string_view v = path.view();
  const std::size_t slash = v.find_last_of("/:");
  Assign_Strings(name, slash == std::string_view::npos ? v : v.substr(slash + 1));
}

// The conflict question; TRUE when the user chose to load anyway.
bool ErrorAlert_11(StrRef problem, StrRef fileName, bool offerLoad) {
  char name[256] = {};
  FileNameOnly(fileName, name);
  char message[512] = {};
  Assign_Strings(message, problem);
  Concat_Strings(message, " loading \"");
  Concat_Strings(message, name);
  Concat_Strings(message, "\":");
  if (!offerLoad) Concat_Strings(message, "\" loading aborted.");
  Beep_Alert();
  // "Abort" is the first button: the default answer of an unattended alert.
  return Choice_Alert(message, "Abort", offerLoad ? StrRef("Load") : StrRef(), "", 1) == 2;
}

// Builds what + fileName + "':   " + words; callers pass a what that ends in an opening quote,
// such as "Error loading '".
void FileMessage(const char* what, StrRef fileName, StrRef words, StrVar message) {
  Assign_Strings(message, StrRef::FromC(what));
  Concat_Strings(message, fileName);
  Concat_Strings(message, "':   ");
  Concat_Strings(message, words);
}

// Turns the last file result in Result_IOBase into words, so it must run before any other file
// call changes that result.
void ShowError_7(const char* what, StrRef fileName) {
  char words[256] = {};
  Message_IOFiles(Result_IOBase, words);
  char message[600] = {};
  FileMessage(what, fileName, words, message);
  OK_Alert(message);
}

// Reads at most kLargestFile bytes, and a negative length counts as empty. On any failure the
// image is emptied and FALSE returned; an opened file is always closed.
bool ReadWholeFile(StrRef name, std::vector<uint8_t>& image) {
  ByteFile file;
  if (!Open_IOBytes(name, nullptr, kRead_FileOpenMode, file)) return false;
  int32_t length = 0;
  bool ok = GetLength_IOBytes(file, length);
  if (ok) {
    image.resize(std::size_t(std::min(std::max(length, 0), kLargestFile)));
    int32_t count = int32_t(image.size());
    // An empty file skips the read and succeeds with an empty image, which CheckHeader_IODialog
    // then reports as Truncated.
    ok = count == 0 || Read_IOBytes(file, count, image.data());
    image.resize(std::size_t(ok ? count : 0));
  }
  Close_IOBytes(file);
  return ok;
}

}  // namespace

void CheckDialogFileName_10(const DialogRecord& dialog, StrVar fileName) {
  // A non-empty name from the caller is kept as it is.
  if (StrRef(fileName).length() > 0) return;
  Assign_Strings(fileName, DiaFilesPath_IODialog);
  char name[kNameLength_ModDialog + 1] = {};
  int32_t n = 0;
  for (const char c : StrRef(dialog.Name).view()) {
    if (c == '/' || c == ':' || c == '\\') continue;
    name[n++] = c == ' ' ? '_' : c;
  }
  Concat_Strings(fileName, name);
  Concat_Strings(fileName, ".dia");
}

bool MakeLayoutImage_IODialog(DialogRecord& dialog, uint8_t* image, int32_t size) {
  // size must equal the header plus ItemCount + 1 records, item 0 included: for 3 items that is
  // 512 + 4 * 312 = 1760 bytes.
  if (!dialog.Items || size != kHeaderLength_IODialog + (dialog.ItemCount + 1) * kRecordLength_IODialog) return false;
  std::memset(image, 0, std::size_t(size));
  // Positions are stored divided by the screen factor: with factor 2, a TextLeft of 40 is stored
  // as 20.
  const double f = 1.0 / ScreenFactor_MacEnv;
  const bool scale = ScreenFactor_MacEnv != 1.0;
  // The header fields go through a copy, so scaling never alters the live dialog; each item below
  // is copied for the same reason.
  DialogRecord header;
  std::memcpy(header.Name, dialog.Name, sizeof header.Name);
  header.Version = dialog.Version;
  header.Packed = dialog.Packed;
  header.Resizable = dialog.Resizable;
  header.FrontOnly = dialog.FrontOnly;
  header.ItemCount = dialog.ItemCount;
  header.Bounds = dialog.Bounds;
  header.PackedBounds = dialog.PackedBounds;
  if (scale) {
    ScaleCoords_ModDialogTools(header.Bounds, f);
    ScaleCoords_ModDialogTools(header.PackedBounds, f);
  }
  HeaderFields(image, header, 2);
  for (int32_t i = 0; i <= dialog.ItemCount; ++i) {
    DialogItem it = *dialog.Items[i];
    if (scale) {
      ScaleRect_ModDialogTools(it.Rect, f);
      it.TextLeft = int16_t(Round_ModDialogTools(it.TextLeft * f));
      it.TextBase = int16_t(Round_ModDialogTools(it.TextBase * f));
      if (HasBoxes(it.Kind)) {
        ScaleRect_ModDialogTools(it.BoxRect, f);
        // BoxPitch is truncated, while the other scaled values are rounded.
        it.BoxPitch = int16_t(std::trunc(it.BoxPitch * f));
        it.LabelOffset = int16_t(Round_ModDialogTools(it.LabelOffset * f));
      }
    }
    ItemFields(image + kHeaderLength_IODialog + i * kRecordLength_IODialog, it, 2);
  }
  return true;
}

LayoutCheck_IODialog CheckHeader_IODialog(const uint8_t* image, int32_t size, const DialogRecord& dialog) {
  if (size < kHeaderLength_IODialog) return LayoutCheck_IODialog::Truncated;
  // A file of the other byte order shows its header length swapped: that is
  // the wrong CPU, not a wrong header.
  const int32_t plain = ReadInt32(image + 84, false);
  const int32_t swapped = ReadInt32(image + 84, true);
  if (plain != kHeaderLength_IODialog && swapped != kHeaderLength_IODialog) return LayoutCheck_IODialog::HeaderLength;
  // Both a foreign byte-order flag and a length that matches only when swapped are reported as
  // WrongCpu.
  if (image[96] != OwnByteOrder() || plain != kHeaderLength_IODialog) return LayoutCheck_IODialog::WrongCpu;
  // A dialog version of 0 accepts any stored version.
  if (dialog.Version != 0 && ReadInt16(image + 92) != dialog.Version) return LayoutCheck_IODialog::Version;
  return LayoutCheck_IODialog::Ok;
}

LayoutCheck_IODialog ApplyLayout_IODialog(const uint8_t* image, int32_t size, DialogRecord& dialog,
                                          bool ignoreVersion, int32_t& badRecord) {
  // -1 means no single record is to blame.
  badRecord = -1;
  const LayoutCheck_IODialog header = CheckHeader_IODialog(image, size, dialog);
  // Only a version conflict can be overridden by the caller.
  if (header != LayoutCheck_IODialog::Ok && !(ignoreVersion && header == LayoutCheck_IODialog::Version))
    return header;
  // The stored record length is honoured, so a file whose records are longer or shorter than
  // kRecordLength_IODialog still loads: a body of 3 * 400 bytes gives three 400-byte records.
  const int32_t recordLength = ReadInt32(image + 88, false);
  // A record must at least hold the name it is matched by.
  if (recordLength < kNameLength_ModDialog || recordLength > kLargestFile) return LayoutCheck_IODialog::Damaged;
  const int32_t body = size - kHeaderLength_IODialog;
  // The body must be a whole number of records, and at least one.
  if (body < recordLength || body % recordLength != 0) return LayoutCheck_IODialog::Truncated;
  const int32_t records = body / recordLength;
  if (!dialog.Items) return LayoutCheck_IODialog::Damaged;

  // Everything goes to copies first, so a damaged record anywhere leaves
  // the dialog untouched.
  DialogRecord staged;
  std::vector<DialogItem> items;
  for (int32_t i = 0; i <= dialog.ItemCount; ++i) items.push_back(*dialog.Items[i]);
  // staged starts from the dialog's current values, and only the header fields that are read
  // replace them.
  staged.Version = dialog.Version;
  staged.Packed = dialog.Packed;
  staged.Bounds = dialog.Bounds;
  staged.PackedBounds = dialog.PackedBounds;
  HeaderFields(const_cast<uint8_t*>(image), staged, 0);
  // Byte 98 is Packed, which must be a boolean.
  if (staged.Bounds.right < staged.Bounds.left || staged.Bounds.bottom < staged.Bounds.top ||
      image[98] > 1)
    return LayoutCheck_IODialog::Damaged;

  int32_t lastMatch = 0;
  uint8_t record[kRecordLength_IODialog];
  for (int32_t r = 0; r < records; ++r) {
    const uint8_t* stored = image + kHeaderLength_IODialog + std::size_t(r) * std::size_t(recordLength);
    char name[kNameLength_ModDialog] = {};
    std::memcpy(name, stored, sizeof name - 1);
    // Record 0 always goes to item 0, the dialog itself, without a name match; later records with
    // no matching item are skipped.
    const int32_t target = r == 0 ? 0 : FindTarget_13(dialog, name, lastMatch);
    if (r > 0 && target == 0) continue;
    DialogItem& it = items[std::size_t(target)];
    // A short record only covers the front of the fields: the rest keeps
    // the target's own values, never those of the record before.
    ItemFields(record, it, 2);
    // At most kFieldBytes are copied, even from longer records. A 200-byte record replaces bytes 0
    // to 199, and the rest keeps what was written from the target.
    std::memcpy(record, stored, std::size_t(std::min(recordLength, kFieldBytes)));
    // A bad record returns before anything is committed, with its index in badRecord.
    if (!SoundRecord(record, it.Kind)) {
      badRecord = r;
      return LayoutCheck_IODialog::Damaged;
    }
    ItemFields(record, it, 0);
    // Record 0 does not move the name search forward.
    if (r > 0) lastMatch = target;
  }

  // Commit point: reached only after every record has passed SoundRecord.
  dialog.Version = staged.Version;
  dialog.Packed = staged.Packed;
  dialog.Bounds = staged.Bounds;
  dialog.PackedBounds = staged.PackedBounds;
  for (int32_t i = 0; i <= dialog.ItemCount; ++i) *dialog.Items[i] = items[std::size_t(i)];
  return LayoutCheck_IODialog::Ok;
}

bool Store_IODialog(DialogPtr dialog, StrVar fileName) {
  if (!dialog) return false;
  // The name is settled first, so fileName holds it even when the checks below fail.
  CheckDialogFileName_10(*dialog, fileName);
  if (!dialog->ItemBuffer) {
    OK_Alert("Error: no buffer allocated!");
    return false;
  }
  if (!dialog->Storable) {
    OK_Alert("Error: this dialog cannot be stored!");
    return false;
  }
  UpdateWindowPosition_ModDialogUt(dialog);
  std::vector<uint8_t> image(
      std::size_t(kHeaderLength_IODialog + (dialog->ItemCount + 1) * kRecordLength_IODialog));
  MakeLayoutImage_IODialog(*dialog, image.data(), int32_t(image.size()));

  // The new file is written beside the old one and renamed over it, so a
  // failed write never leaves a broken layout behind.
  char temporary[300] = {};
  Assign_Strings(temporary, fileName);
  Concat_Strings(temporary, ".tmp");
  bool ok = false;
  {
    ByteFile file;
    if (Open_IOBytes(temporary, nullptr, kWrite_FileOpenMode | kCreate_FileOpenMode | kTruncate_FileOpenMode, file)) {
      // Sync runs before the close so the data is on disk before the rename makes it the layout.
      ok = Write_IOBytes(file, int32_t(image.size()), image.data()) && Sync_IOBytes(file);
      // Close runs even after a failed write, and a failed close also fails the store.
      ok = Close_IOBytes(file) && ok;
    }
  }
  if (ok) {
    char from[600] = {}, to[600] = {};
    ExtendFileName_IOBase(temporary, from);
    ExtendFileName_IOBase(fileName, to);
    const int16_t rc = Rename_FileSys(StrRef(from).view(), StrRef(to).view());
    // A rename error is put into Result_IOBase so ShowError_7 reports it.
    if (rc != 0) Result_IOBase = rc;
    ok = rc == 0;
  }
  if (!ok) {
    // Deleting the temporary file may change Result_IOBase, so the failure's result is saved and
    // restored for the message.
    const FileResultCode result = Result_IOBase;
    Delete_IOFiles(temporary);
    Result_IOBase = result;
    ShowError_7("Error storing '", fileName);
  }
  return ok;
}

bool Load_IODialog(DialogPtr dialog, StrVar fileName, bool showMessages) {
  if (!dialog || WriteAllDialogs_ModDialog) return false;
  if (!dialog->ItemBuffer) {
    if (showMessages) OK_Alert("Error: no buffer allocated!");
    return false;
  }
  CheckDialogFileName_10(*dialog, fileName);
  if (!dialog->Storable) {
    if (showMessages) OK_Alert("Error: dialog not setup to be read!");
    return false;
  }
  std::vector<uint8_t> image;
  if (!ReadWholeFile(fileName, image)) {
    // In quiet mode an unreadable or missing file is not an error: the dialog keeps its built-in
    // layout and TRUE is returned.
    if (!showMessages) return true;
    ShowError_7("Error loading '", fileName);
    return false;
  }
  bool ignoreVersion = false;
  // The header is checked here only to ask the user; ApplyLayout_IODialog checks it again and is
  // told of an accepted version conflict.
  switch (CheckHeader_IODialog(image.data(), int32_t(image.size()), *dialog)) {
    case LayoutCheck_IODialog::HeaderLength:
      ErrorAlert_11("Header Length conflict", fileName, false);
      return false;
    case LayoutCheck_IODialog::WrongCpu:
      ErrorAlert_11("Version conflict (wrong CPU)", fileName, false);
      return false;
    case LayoutCheck_IODialog::Version:
      if (!ErrorAlert_11("Version conflict", fileName, true)) return false;
      ignoreVersion = true;
      // After an accepted conflict, later faults go only to the terminal line, not to an alert.
      showMessages = false;
      break;
    default:
      break;
  }
  int32_t bad = -1;
  const LayoutCheck_IODialog result =
      ApplyLayout_IODialog(image.data(), int32_t(image.size()), *dialog, ignoreVersion, bad);
  if (result != LayoutCheck_IODialog::Ok) {
    char words[64] = {};
    if (result == LayoutCheck_IODialog::Truncated) {
      Assign_Strings(words, "the file is truncated");
    } else {
      Assign_Strings(words, "damaged item record");
      if (bad >= 0) {
        Concat_Strings(words, " ");
        Integer_Decode(bad, words, 0);
      }
    }
    char message[600] = {};
    FileMessage("Error loading '", fileName, words, message);
    WriteAlertLine_TermIO(message);
    if (showMessages) OK_Alert(message);
    return false;
  }
  SetPackState_ModDialog(dialog);
  char line[400] = "Dialog file loaded: \"";
  Concat_Strings(line, fileName);
  Concat_Strings(line, "\".");
  WriteAlertLine_TermIO(line);
  return true;
}

// An empty name makes Load_IODialog use the dialog's own file quietly.
bool LoadLayoutHook_IODialog(DialogPtr dialog) {
  char fileName[300] = {};
  return Load_IODialog(dialog, fileName, false);
}

bool StoreLayoutHook_IODialog(DialogPtr dialog, StrRef fileName) {
  // A writable copy, since Store_IODialog may write the chosen name back into it.
  char name[300] = {};
  Assign_Strings(name, fileName);
  return Store_IODialog(dialog, name);
}
