// File-system calls relative to an open directory, the only way the loft is
// touched: nothing is ever followed through a symbolic link below the home.
// OS-neutral; fs_posix.cc implements it (a twin per operating system).
// Every call gives an OsResult: ok, or the errno value of its failure
// (ENOENT, EEXIST, ELOOP, ...).
#ifndef VESK_FS_H_
#define VESK_FS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vesk/fd.h"
#include "vesk/status.h"

namespace vesk::fs {

// Opens the directory at `path`, following links (the home may be one the
// user set up on purpose).
OsResult open_dir(const std::string& path, UniqueFd* out);

// Makes `path` and its missing parents (private to the user). `made_in`
// receives each directory in which a new one was made, outermost first: the
// ones whose entries must be flushed before the new directories are durable.
OsResult create_directories(const std::string& path,
                            std::vector<std::string>* made_in);

// Opens directory `name` under `dir`; ELOOP whenever `name` is a symbolic
// link.
OsResult open_dir_at(int dir, const std::string& name, UniqueFd* out);

// Creates directory `name` under `dir` (private to the user); EEXIST when
// something of that name is there.
OsResult make_dir_at(int dir, const std::string& name);

// What a directory entry is, without following links.
enum class Kind {
  Regular,
  Directory,
  Link,
  Other
};
OsResult kind_at(int dir, const std::string& name, Kind* kind);

// Seconds since `name` under `dir` was last changed.
OsResult age_at(int dir, const std::string& name, std::int64_t* seconds);

enum class Access {
  Read,
  ReadWrite,
  ReadWriteCreate
};
// Opens `name` under `dir`, which must be a regular file: ELOOP for a link,
// EINVAL for anything else that is not a regular file (a device, a socket or
// a pipe is never opened at all).
OsResult open_regular_at(int dir, const std::string& name, Access access,
                         UniqueFd* out);

// Creates `name` under `dir` for writing; EEXIST when it exists.
OsResult create_exclusive_at(int dir, const std::string& name, UniqueFd* out);

// Flushes a file's data, or a directory's entries, to the disk.
OsResult sync(int fd);

// Sorted names of the entries of `dir`, leaving out those starting with a
// dot.
OsResult list_names(int dir, std::vector<std::string>* names);

// Renames without ever replacing an existing entry.
OsResult rename_noreplace(int from_dir, const std::string& from, int to_dir,
                          const std::string& to);
// Renames, replacing what `to` names.
OsResult rename_replace(int from_dir, const std::string& from, int to_dir,
                        const std::string& to);

// Removes file `name` under `dir`.
OsResult remove_at(int dir, const std::string& name);

// Locks on a whole file, held by the open file description (not the
// process): released when the last handle to it closes.
// Takes the lock without waiting; EAGAIN when someone else holds it.
OsResult try_lock(int fd);
// True when some other open file description holds a lock on the file.
bool is_locked(int fd);

// Reads at most `limit` bytes from the start of `fd` ("" on an error).
std::string read_prefix(int fd, std::size_t limit);
// Reads `fd` to its end, or until more than `limit` bytes arrived.
OsResult read_whole(int fd, std::size_t limit, std::string* out);
// Replaces the whole content of `fd` with `text`.
OsResult replace_content(int fd, std::string_view text);

// True where names follow Windows' rules: a file system that ignores case
// (`Alice` and `alice` name one folder) and DOS device names (`CON`, `NUL`)
// that paths cannot hold.
extern const bool kWindowsNames;

// Refuses a directory that another user could change: ok when `dir` belongs
// to the current user and neither its group nor others may write to it,
// otherwise a failure saying why (e.g. "it is writable by others (mode
// 0777)").
Status check_own_dir(int dir);

}  // namespace vesk::fs

#endif  // VESK_FS_H_
