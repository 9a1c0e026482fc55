// The file funnel's confinement: while one is in force, the files are named
// by a remote partner, who may have planted pipes and links in the folders it
// is allowed to use. Files are then opened without blocking and served only
// when they are regular files, so a pipe or a device never stalls the
// program; nothing is written, created, renamed, removed or made outside the
// confinement's folders, with every link of the path resolved; and a name
// that is written or created is never followed through a link in its last
// place. A confinement holds for the thread that set it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// --- life cycle ---
// Folders as RealFolder_FileConfine gives them. Confinements nest: the
// innermost one is in force.
class Confinement_FileConfine {
 public:
  explicit Confinement_FileConfine(std::vector<std::string> folders);
  ~Confinement_FileConfine();
  Confinement_FileConfine(const Confinement_FileConfine&) = delete;
  Confinement_FileConfine& operator=(const Confinement_FileConfine&) = delete;

  const std::vector<std::string>& Folders() const { return folders_; }

 private:
  std::vector<std::string> folders_;
  const Confinement_FileConfine* outer_;
};

// --- queries ---
bool Active_FileConfine();
// The folder a name stands for with every link resolved: the name itself when
// it is a folder, else the folder holding it. Empty when it cannot be found.
std::string RealFolder_FileConfine(std::string_view name);
// TRUE when the item the name stands for, every link in it resolved, lies in
// one of the folders (or below). A link that leads nowhere answers FALSE;
// folders on the way that do not exist yet are taken as they are named.
bool Inside_FileConfine(std::string_view name, const std::vector<std::string>& folders);

// --- the funnel's side (names in the system's encoding) ---
// Opens under the confinement in force: `oflags` as for open(2). Answers
// errno (0 on success) or -1 when the confinement refused the file.
int OpenConfined_FileConfine(const std::string& path, int oflags, int& fd);
// FALSE when the confinement in force refuses to change the folder holding
// the item (rename, remove, make or remove a folder).
bool MayChange_FileConfine(const std::string& path);
