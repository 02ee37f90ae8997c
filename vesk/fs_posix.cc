/*
 * Implements the file-system calls on POSIX descriptors, turning failed system calls into errno
 * values for the caller. Functions that open something hand the descriptor to the caller's
 * UniqueFd only on success, so a failure leaves `out` as it was. stat_at() looks at an entry
 * without following a link, and the kind, age and link checks rest on it. Locks belong to the open
 * file description, so a lock lasts as long as a handle to that description stays open.
 */
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vesk/fs.h"

namespace vesk::fs {
namespace {

// The umask can clear more of these bits but never add any.
constexpr mode_t kDirMode = 0700;
constexpr mode_t kFileMode = 0600;

struct flock whole_file_lock(short type) {
  // The zeroed struct matters: the F_OFD_ commands require l_pid to be 0. A zero l_len reaches to
  // the end of the file however far it grows.
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  return lock;
}

// What a call that returns 0 on success and sets errno otherwise gave back.
OsResult result_of(int returned) {
  return returned == 0 ? OsResult::success() : OsResult::failure(errno);
}

OsResult stat_at(int dir, const std::string& name, struct stat* st) {
  return result_of(::fstatat(dir, name.c_str(), st, AT_SYMLINK_NOFOLLOW));
}

}  // namespace

OsResult open_dir(const std::string& path, UniqueFd* out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return OsResult::failure(errno);
  out->reset(fd);
  return OsResult::success();
}

OsResult create_directories(const std::string& path,
                            std::vector<std::string>* made_in) {
  made_in->clear();
  namespace stdfs = std::filesystem;
  std::error_code ec;
  // The levels missing now, innermost first; one that another process makes
  // meanwhile costs no more than a needless flush of its parent.
  std::vector<stdfs::path> missing;
  stdfs::path level = stdfs::path(path);
  // "a/b/" has an empty last part; dropping it keeps "a/b" from being counted twice.
  if (!level.has_filename()) level = level.parent_path();
  while (!level.empty() && !stdfs::exists(level, ec)) {
    missing.push_back(level);
    // The root is its own parent, so the climb would not end without this.
    if (level == level.parent_path()) break;
    level = level.parent_path();
  }
  stdfs::create_directories(path, ec);
  if (ec) return OsResult::failure(ec.value());
  // Reversed to put the outermost first: if only "a" exists, "a/b/c" yields "a" and then "a/b".
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    made_in->push_back(it->has_parent_path() ? it->parent_path().string()
                                             : std::string("."));
  }
  return OsResult::success();
}

OsResult open_dir_at(int dir, const std::string& name, UniqueFd* out) {
  int fd = ::openat(dir, name.c_str(),
                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // Saved first, because stat_at() may overwrite errno.
    int err = errno;
    // The kernel says ENOTDIR for a link to a directory.
    struct stat st {};
    if (err == ENOTDIR && stat_at(dir, name, &st).ok() && S_ISLNK(st.st_mode)) {
      return OsResult::failure(ELOOP);
    }
    return OsResult::failure(err);
  }
  out->reset(fd);
  return OsResult::success();
}

OsResult make_dir_at(int dir, const std::string& name) {
  return result_of(::mkdirat(dir, name.c_str(), kDirMode));
}

OsResult kind_at(int dir, const std::string& name, Kind* kind) {
  struct stat st {};
  if (OsResult err = stat_at(dir, name, &st); !err.ok()) return err;
  *kind = S_ISREG(st.st_mode)   ? Kind::Regular
          : S_ISDIR(st.st_mode) ? Kind::Directory
          : S_ISLNK(st.st_mode) ? Kind::Link
                                : Kind::Other;
  return OsResult::success();
}

OsResult age_at(int dir, const std::string& name, std::int64_t* seconds) {
  struct stat st {};
  // Both times are cut to whole seconds, and a modification time ahead of the clock gives a
  // negative age.
  if (OsResult err = stat_at(dir, name, &st); !err.ok()) return err;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  *seconds = now.tv_sec - st.st_mtim.tv_sec;
  return OsResult::success();
}

OsResult open_regular_at(int dir, const std::string& name, Access access,
                         UniqueFd* out) {
  Kind kind = Kind::Other;
  OsResult err = kind_at(dir, name, &kind);
  // A missing entry is fine only when it may be created; calling it regular lets it pass the
  // checks below and reach O_CREAT.
  if (err.code() == ENOENT && access == Access::ReadWriteCreate) {
    err = OsResult::success();
    kind = Kind::Regular;
  }
  if (!err.ok()) return err;
  if (kind == Kind::Link) return OsResult::failure(ELOOP);
  if (kind != Kind::Regular) return OsResult::failure(EINVAL);
  // The open below adds O_NONBLOCK so that a FIFO put under this name since the check cannot make
  // it wait for a writer.
  int flags = access == Access::Read ? O_RDONLY : O_RDWR;
  if (access == Access::ReadWriteCreate) flags |= O_CREAT;
  // Checked again on the open file: the entry may have been replaced since.
  int fd = ::openat(dir, name.c_str(),
                    flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, kFileMode);
  if (fd < 0) return OsResult::failure(errno);
  // Closes the descriptor on the early returns below.
  UniqueFd owned(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return OsResult::failure(errno);
  if (!S_ISREG(st.st_mode)) return OsResult::failure(EINVAL);
  *out = std::move(owned);
  return OsResult::success();
}

OsResult create_exclusive_at(int dir, const std::string& name, UniqueFd* out) {
  int fd =
      ::openat(dir, name.c_str(),
               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
  if (fd < 0) return OsResult::failure(errno);
  out->reset(fd);
  return OsResult::success();
}

OsResult sync(int fd) {
  return result_of(::fsync(fd));
}

OsResult list_names(int dir, std::vector<std::string>* names) {
  // closedir() closes the descriptor its stream was built on, so the stream gets a duplicate and
  // `dir` stays open for the caller.
  int copy = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return OsResult::failure(errno);
  DIR* stream = ::fdopendir(copy);
  if (stream == nullptr) {
    int err = errno;
    ::close(copy);
    return OsResult::failure(err);
  }
  // The duplicate shares its offset with `dir`: start from the top.
  ::rewinddir(stream);
  names->clear();
  int err = 0;
  while (true) {
    // readdir() returns null both at the end and on an error; only a cleared errno tells them
    // apart.
    errno = 0;
    // readdir is safe on a stream no other thread uses.
    const dirent* entry = ::readdir(stream);  // NOLINT(concurrency-mt-unsafe)
    if (entry == nullptr) {
      err = errno;
      break;
    }
    if (entry->d_name[0] == '.') continue;
    names->emplace_back(entry->d_name);
  }
  ::closedir(stream);
  std::sort(names->begin(), names->end());
  return err == 0 ? OsResult::success() : OsResult::failure(err);
}

OsResult rename_noreplace(int from_dir, const std::string& from, int to_dir,
                          const std::string& to) {
  if (::renameat2(from_dir, from.c_str(), to_dir, to.c_str(),
                  RENAME_NOREPLACE) == 0) {
    return OsResult::success();
  }
  // File systems without RENAME_NOREPLACE: link and unlink never replace
  // either.
  if (errno != EINVAL && errno != ENOSYS) return OsResult::failure(errno);
  // linkat() fails with EEXIST when `to` is taken. Until the unlink, both names refer to the same
  // file.
  if (::linkat(from_dir, from.c_str(), to_dir, to.c_str(), 0) != 0) {
    return OsResult::failure(errno);
  }
  ::unlinkat(from_dir, from.c_str(), 0);
  return OsResult::success();
}

OsResult rename_replace(int from_dir, const std::string& from, int to_dir,
                        const std::string& to) {
  return result_of(::renameat(from_dir, from.c_str(), to_dir, to.c_str()));
}

OsResult remove_at(int dir, const std::string& name) {
  return result_of(::unlinkat(dir, name.c_str(), 0));
}

OsResult try_lock(int fd) {
  struct flock lock = whole_file_lock(F_WRLCK);
  // A write lock needs a descriptor open for writing; one opened with Access::Read fails with
  // EBADF.
  if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return OsResult::success();
  // A conflict may be reported as either value, so callers need to test only for EAGAIN.
  return OsResult::failure(errno == EACCES ? EAGAIN : errno);
}

bool is_locked(int fd) {
  struct flock lock = whole_file_lock(F_WRLCK);
  // Asks whether a write lock would fit, which a read lock elsewhere also prevents. The kernel
  // sets l_type to F_UNLCK when nothing conflicts; a lock held through this same description does
  // not count.
  if (::fcntl(fd, F_OFD_GETLK, &lock) != 0) return false;
  return lock.l_type != F_UNLCK;
}

std::string read_prefix(int fd, std::size_t limit) {
  std::string text(limit, '\0');
  // pread() leaves the file offset alone, so a later read_whole() on `fd` is not shifted.
  ssize_t n = ::pread(fd, text.data(), limit, 0);
  text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return text;
}

OsResult read_whole(int fd, std::size_t limit, std::string* out) {
  out->clear();
  char buffer[65536];
  // Going on at exactly `limit` lets the caller detect excess by size: with limit 10, a 10-byte
  // file ends at 10, while a 100-byte file arrives whole in one read.
  while (out->size() <= limit) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return OsResult::failure(errno);
    }
    if (n == 0) break;
    out->append(buffer, static_cast<std::size_t>(n));
  }
  return OsResult::success();
}

OsResult replace_content(int fd, std::string_view text) {
  // Cutting first leaves no tail of a longer old text, and writing at offset 0 ignores where
  // earlier reads stopped.
  if (::ftruncate(fd, 0) != 0) return OsResult::failure(errno);
  if (text.empty()) return OsResult::success();
  ssize_t n = ::pwrite(fd, text.data(), text.size(), 0);
  if (n < 0) return OsResult::failure(errno);
  // A short write sets no errno, so EIO stands for it.
  return static_cast<std::size_t>(n) == text.size() ? OsResult::success()
                                                    : OsResult::failure(EIO);
}

Status check_own_dir(int dir) {
  struct stat st {};
  if (::fstat(dir, &st) != 0) {
    return Status::failure("it cannot be inspected", OsResult::failure(errno));
  }
  const uid_t me = ::geteuid();
  if (st.st_uid != me) {
    return Status::failure("it belongs to user id " +
                           std::to_string(st.st_uid) +
                           ", not to you (user id " + std::to_string(me) + ")");
  }
  // Mode 0775 is reported as writable by its group, 0777 by others. The 07777 mask drops the
  // file-type bits from the printed number.
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o",
                  static_cast<unsigned>(st.st_mode & 07777));
    return Status::failure(
        std::string("it is writable by ") +
        ((st.st_mode & S_IWOTH) != 0 ? "others" : "its group") + " (mode " +
        mode + ")");
  }
  return Status::success();
}

const bool kWindowsNames = false;

}  // namespace vesk::fs
