// Where KYV44 units are looked for: the system's mount table (a file in the
// format of /proc/self/mounts, its name settable so tests can point it at a
// fixture) and the mount-point prefixes of unit volumes. A prefix may hold
// '*', which stands for one folder name (e.g. the user's folder in
// "/media/*/VEXA KYV44"); a mount point matches when it begins with the
// prefix, so "VEXA KYV44 1" matches as well.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The mount-on paths of a mount table's text, in table order, with the
// table's octal escapes (\040 for a blank, ...) decoded.
std::vector<std::string> ParseMountTable_Kyv44(std::string_view text);

bool MatchesVolumePrefix_Kyv44(std::string_view mount_path, std::string_view prefix);

void SetMountTablePath_Kyv44(std::string_view path);
void SetVolumePrefixes_Kyv44(const std::vector<std::string>& prefixes);
// Back to "/proc/self/mounts" and the default prefixes.
void ResetDiscovery_Kyv44();

// The mount points of the current table; empty when it cannot be read.
std::vector<std::string> ReadMountPoints_Kyv44();
bool IsUnitVolume_Kyv44(std::string_view mount_path);
