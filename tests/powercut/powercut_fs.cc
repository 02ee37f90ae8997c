// A FUSE file system for crash tests: every operation passes through to a
// backing directory, while a model keeps what a power cut would leave under
// strict durability rules. A file's data survives up to its last fsync or
// fdatasync (a file never flushed comes back empty); a name created,
// renamed or removed in a directory survives only once that directory is
// flushed. Writing anything to /.powercut at the mount's root cuts the
// power: from then on every operation fails with EIO, and the backing
// directory holds exactly the surviving state, ready for a fresh mount.
//
// Usage: powercut_fs BACKING_DIR MOUNT_POINT [fuse options]
// (runs in the foreground, single-threaded, until unmounted).
#define FUSE_USE_VERSION 31

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// getattr, open, truncate and utimens catch this path before they touch the backing directory, so
// the control file exists only as an answer and readdir does not add it.
constexpr const char* kControl = "/.powercut";
// Descriptors are non-negative ints, so this value cannot collide with a real handle.
constexpr std::uint64_t kControlHandle = UINT64_MAX;
// Bounds the recursion of adopt and materialize. The root is depth 0, so directories up to 64
// levels below it are still processed.
constexpr int kMaxDepth = 64;

using Id = std::uint64_t;

// The whole state; FUSE runs single-threaded (-s), so nothing is shared.
struct Model {
  int backing = -1;
  // Set once by cut_power and never cleared; a fresh mount means a new process.
  bool dead = false;
  // Ids are never reused. A new file under an old name gets its own id and cannot pick up the
  // flushed content of the one it replaced.
  Id next_id = 1;
  // Live paths ("/a/b", the root is "/") and what they name.
  std::map<std::string, Id> ids;
  // Entries stay after a name is removed, because materialize must still know the kind of an id
  // that only a durable entry mentions.
  std::map<Id, bool> is_dir;
  // What survives: each directory's entries as of its last flush, each
  // file's content as of its last flush.
  std::map<Id, std::map<std::string, Id>> durable_entries;
  // A file that was never flushed has no entry here; materialize then gets an empty string from
  // operator[].
  std::map<Id, std::string> durable_data;
  // Open files by handle (the backing descriptor).
  std::map<std::uint64_t, Id> open_ids;
};

Model& model() {
  static Model m;
  return m;
}

// The *at calls ignore their directory descriptor when given an absolute path, so the leading
// slash has to go: "/a/b" becomes "a/b" and "/" becomes ".".
std::string relative(const char* path) {
  return path[1] == '\0' ? std::string(".") : std::string(path + 1);
}

// The root is a special case because "//a" would not match the key "/a" in Model::ids.
std::string child_path(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

// Works on a duplicate because closedir closes the descriptor it was given, while the caller still
// needs its own. Both share one read position, hence the rewind before reading. Names are appended
// to the vector, and since they are complete before the caller acts, it can delete entries without
// disturbing the scan.
int list_dir(int dir_fd, std::vector<std::string>* names) {
  int copy = ::dup(dir_fd);
  if (copy < 0) return -errno;
  DIR* dir = ::fdopendir(copy);
  if (dir == nullptr) {
    ::close(copy);
    return -errno;
  }
  ::rewinddir(dir);
  // The stream is this call's own; readdir is safe on distinct streams.
  // NOLINTNEXTLINE(concurrency-mt-unsafe)
  while (const dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names->push_back(name);
  }
  ::closedir(dir);
  return 0;
}

int open_backing_dir(const std::string& rel) {
  return ::openat(model().backing, rel.c_str(),
                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// pread with its own offset leaves the descriptor's position alone. End of file and a read error
// both end the loop, and the caller gets what was read up to then.
std::string read_all(int fd) {
  std::string data;
  char buffer[65536];
  off_t at = 0;
  while (true) {
    ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
    if (n <= 0) break;
    data.append(buffer, static_cast<std::size_t>(n));
    at += n;
  }
  return data;
}

// The names in the live directory `path`; 0 or a negative errno.
int list_live_dir(const char* path, std::vector<std::string>* names) {
  int fd = open_backing_dir(relative(path));
  if (fd < 0) return -errno;
  int err = list_dir(fd, names);
  ::close(fd);
  return err;
}

// Records the kind together with the id but binds no path; that is left to the caller.
Id new_id(bool dir) {
  Id id = model().next_id++;
  model().is_dir[id] = dir;
  return id;
}

// At mount time everything in the backing directory counts as durable.
void adopt(const std::string& path, int depth) {
  Model& m = model();
  // The path must already have its id: main binds "/" first, and each recursion follows the
  // binding of the subdirectory. With a single file /a/f the ids are "/" = 1, "/a" = 2 and "/a/f"
  // = 3, durable_entries[1] holds a = 2, and durable_entries[2] holds f = 3.
  const Id id = m.ids[path];
  int fd = open_backing_dir(relative(path.c_str()));
  if (fd < 0 || depth > kMaxDepth) return;
  std::vector<std::string> names;
  list_dir(fd, &names);
  for (const std::string& name : names) {
    struct stat st {};
    // A symbolic link is judged as itself, so one that points to a directory is not descended into
    // and cannot lead the walk in a circle.
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const std::string sub = child_path(path, name);
    const Id sub_id = new_id(S_ISDIR(st.st_mode));
    m.ids[sub] = sub_id;
    m.durable_entries[id][name] = sub_id;
    if (S_ISDIR(st.st_mode)) {
      adopt(sub, depth + 1);
    } else if (S_ISREG(st.st_mode)) {
      // Content is read for regular files only; opening a FIFO for reading, for example, could
      // block the mount.
      int file = ::openat(fd, name.c_str(), O_RDONLY | O_CLOEXEC);
      if (file >= 0) {
        m.durable_data[sub_id] = read_all(file);
        ::close(file);
      }
    }
  }
  ::close(fd);
}

// Empties the directory but keeps it. Each name is tried as a directory first; a file or a
// symbolic link fails that open and is unlinked instead. Subdirectories are emptied before their
// removal, since AT_REMOVEDIR takes only empty ones.
void remove_tree(int dir_fd) {
  std::vector<std::string> names;
  list_dir(dir_fd, &names);
  for (const std::string& name : names) {
    int sub = ::openat(dir_fd, name.c_str(),
                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub >= 0) {
      remove_tree(sub);
      ::close(sub);
      ::unlinkat(dir_fd, name.c_str(), AT_REMOVEDIR);
    } else {
      ::unlinkat(dir_fd, name.c_str(), 0);
    }
  }
}

// Rebuilds a directory from its durable entries alone, without looking at live paths. A file moved
// from /a to /b with only /b flushed therefore comes back in both, because the entries of /a still
// list it. Modes are not modelled: directories return as 0700 and files as 0600.
void materialize(int dir_fd, Id dir, int depth) {
  Model& m = model();
  if (depth > kMaxDepth) return;
  // A directory that was never flushed has no entries yet, so it comes back empty. The recursion
  // may insert into durable_entries during this loop; std::map keeps references to its other
  // elements valid.
  for (const auto& [name, id] : m.durable_entries[dir]) {
    if (m.is_dir[id]) {
      ::mkdirat(dir_fd, name.c_str(), 0700);
      int sub = ::openat(dir_fd, name.c_str(),
                         O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0) {
        materialize(sub, id, depth + 1);
        ::close(sub);
      }
      continue;
    }
    int file = ::openat(dir_fd, name.c_str(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0) continue;
    // Content is found by id, so two hard links to one file come back as two separate files with
    // equal content.
    const std::string& data = m.durable_data[id];
    std::size_t done = 0;
    // write may take less than it was offered: if 4 of 10 bytes go out, the next round starts at
    // byte 4 with 6 left.
    while (done < data.size()) {
      ssize_t n = ::write(file, data.data() + done, data.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(file);
  }
}

// Drops everything that was never flushed.
void cut_power() {
  Model& m = model();
  if (m.dead) return;
  m.dead = true;
  for (const auto& [handle, id] : m.open_ids) {
    ::close(static_cast<int>(handle));
  }
  // With the handles forgotten, a later fs_release closes nothing. Their descriptor numbers are
  // free again and may be reused by the steps below.
  m.open_ids.clear();
  // The old tree has to go before the rebuild, or names that were never flushed would remain
  // beside the restored ones.
  remove_tree(m.backing);
  materialize(m.backing, m.ids["/"], 0);
  std::fprintf(stderr, "powercut_fs: power cut\n");
}

// Touches live names only. The durable entries keep the id, so a removed file returns after a
// power cut until its directory is flushed.
void forget(const std::string& path) {
  Model& m = model();
  auto it = m.ids.lower_bound(path);
  while (it != m.ids.end() &&
         (it->first == path || it->first.rfind(path + "/", 0) == 0)) {
    it = m.ids.erase(it);
  }
}

// Ids travel with the names, so content flushed before a rename still belongs to the file
// afterwards. The pairs are copied first because forget erases them, and the target's old binding
// goes before the new one is made. For a move from /a to /b, "/a/x" becomes "/b" plus "/x".
void moved(const std::string& from, const std::string& to) {
  Model& m = model();
  std::vector<std::pair<std::string, Id>> moving;
  for (auto it = m.ids.lower_bound(from);
       it != m.ids.end() &&
       (it->first == from || it->first.rfind(from + "/", 0) == 0);
       ++it) {
    moving.emplace_back(it->first, it->second);
  }
  forget(from);
  forget(to);
  for (const auto& [path, id] : moving) {
    m.ids[to + path.substr(from.size())] = id;
  }
}

// A macro rather than a function, so that the return leaves the calling handler.
#define CHECK_ALIVE()              \
  do {                             \
    if (model().dead) return -EIO; \
  } while (0)

void* fs_init(fuse_conn_info*, fuse_config* cfg) {
  // Every lookup goes to the backing directory, and an unlinked open file
  // is really gone, as on a disk.
  cfg->entry_timeout = 0;
  // Without cached attributes, a stat after the power cut reaches fs_getattr and gets EIO instead
  // of a remembered answer.
  cfg->attr_timeout = 0;
  cfg->negative_timeout = 0;
  // Otherwise the library would rename a removed but open file to a hidden name, which would then
  // show up in listings and directory flushes.
  cfg->hard_remove = 1;
  return nullptr;
}

int fs_getattr(const char* path, struct stat* st, fuse_file_info* fi) {
  CHECK_ALIVE();
  if (path != nullptr && std::strcmp(path, kControl) == 0) {
    // Reports an empty regular file that its owner may read and write, so that opening it for
    // writing is possible although the backing directory has no such file.
    std::memset(st, 0, sizeof *st);
    st->st_mode = S_IFREG | 0600;
    st->st_nlink = 1;
    st->st_uid = ::getuid();
    st->st_gid = ::getgid();
    return 0;
  }
  // Without a path the open descriptor answers, which also works for a file whose name is already
  // gone.
  if (fi != nullptr && fi->fh != kControlHandle && path == nullptr) {
    return ::fstat(static_cast<int>(fi->fh), st) == 0 ? 0 : -errno;
  }
  if (path == nullptr) return -EIO;
  return ::fstatat(model().backing, relative(path).c_str(), st,
                   AT_SYMLINK_NOFOLLOW) == 0
             ? 0
             : -errno;
}

int fs_readdir(const char* path, void* buf, fuse_fill_dir_t filler, off_t,
               fuse_file_info*, fuse_readdir_flags) {
  CHECK_ALIVE();
  std::vector<std::string> names;
  if (int err = list_live_dir(path, &names); err != 0) return err;
  // An offset of 0 makes the library collect the whole listing from one call, which is why the
  // offset parameter is ignored.
  filler(buf, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  filler(buf, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  for (const std::string& name : names) {
    filler(buf, name.c_str(), nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  }
  return 0;
}

int fs_mkdir(const char* path, mode_t mode) {
  CHECK_ALIVE();
  if (::mkdirat(model().backing, relative(path).c_str(), mode) != 0) {
    return -errno;
  }
  // Only the live name is bound here. For /a/b to survive, /a must be flushed to keep the name b,
  // and the root to keep the name a.
  model().ids[path] = new_id(true);
  return 0;
}

int fs_create(const char* path, mode_t mode, fuse_file_info* fi) {
  CHECK_ALIVE();
  Model& m = model();
  int fd = ::openat(m.backing, relative(path).c_str(),
                    fi->flags | O_CREAT | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return -errno;
  // An existing name keeps its id, and with it the content of its last flush.
  if (m.ids.count(path) == 0) m.ids[path] = new_id(false);
  fi->fh = static_cast<std::uint64_t>(fd);
  m.open_ids[fi->fh] = m.ids[path];
  return 0;
}

int fs_open(const char* path, fuse_file_info* fi) {
  CHECK_ALIVE();
  if (std::strcmp(path, kControl) == 0) {
    fi->fh = kControlHandle;
    // Bypasses the page cache, so a write to the control file reaches fs_write at once instead of
    // waiting for writeback.
    fi->direct_io = 1;
    return 0;
  }
  Model& m = model();
  int fd = ::openat(m.backing, relative(path).c_str(),
                    (fi->flags & ~O_CREAT) | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -errno;
  // Covers a file that has no id yet, such as one deeper than adopt descends.
  if (m.ids.count(path) == 0) m.ids[path] = new_id(false);
  fi->fh = static_cast<std::uint64_t>(fd);
  m.open_ids[fi->fh] = m.ids[path];
  return 0;
}

int fs_read(const char*, char* buf, size_t size, off_t offset,
            fuse_file_info* fi) {
  CHECK_ALIVE();
  if (fi->fh == kControlHandle) return 0;
  ssize_t n = ::pread(static_cast<int>(fi->fh), buf, size, offset);
  return n < 0 ? -errno : static_cast<int>(n);
}

int fs_write(const char*, const char* buf, size_t size, off_t offset,
             fuse_file_info* fi) {
  CHECK_ALIVE();
  if (fi->fh == kControlHandle) {
    cut_power();
    // The triggering write itself reports full success whatever it contained; EIO starts with the
    // next operation.
    return static_cast<int>(size);
  }
  // Changes the live file only; durable_data keeps the old content until fs_fsync.
  ssize_t n = ::pwrite(static_cast<int>(fi->fh), buf, size, offset);
  return n < 0 ? -errno : static_cast<int>(n);
}

// Does not check for the power cut, since handles opened before it are still released afterwards.
// Closing only what open_ids still held prevents a second close of the same number.
int fs_release(const char*, fuse_file_info* fi) {
  Model& m = model();
  if (fi->fh == kControlHandle) return 0;
  if (m.open_ids.erase(fi->fh) > 0) ::close(static_cast<int>(fi->fh));
  return 0;
}

int fs_fsync(const char*, int, fuse_file_info* fi) {
  CHECK_ALIVE();
  Model& m = model();
  if (fi->fh == kControlHandle) return 0;
  // The id comes from the handle, not the path, so a file renamed or unlinked while open is still
  // flushed under its own id.
  auto it = m.open_ids.find(fi->fh);
  if (it == m.open_ids.end()) return -EBADF;
  // Only the model matters: the backing directory is scratch space. The
  // handle may be write-only, so the file is read through a fresh one.
  const std::string self = "/proc/self/fd/" + std::to_string(fi->fh);
  const int reader = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
  if (reader < 0) return -errno;
  // Replaces the whole snapshot: after writing "abc", flushing and appending "def", a power cut
  // leaves "abc". The name is not covered; without a flush of its directory the stored content
  // stays unreachable.
  m.durable_data[it->second] = read_all(reader);
  ::close(reader);
  return 0;
}

// Flushes one directory's names, neither the content of its files nor the entries of its
// subdirectories.
int fs_fsyncdir(const char* path, int, fuse_file_info*) {
  CHECK_ALIVE();
  Model& m = model();
  if (path == nullptr) return -EIO;
  auto dir = m.ids.find(path);
  if (dir == m.ids.end()) return -ENOENT;
  std::vector<std::string> names;
  if (int err = list_live_dir(path, &names); err != 0) return err;
  std::map<std::string, Id> entries;
  for (const std::string& name : names) {
    auto known = m.ids.find(child_path(path, name));
    if (known != m.ids.end()) entries[name] = known->second;
  }
  // The new set replaces the old one, so removals become durable together with additions. After a
  // rename between directories, each of the two needs its own flush.
  m.durable_entries[dir->second] = std::move(entries);
  return 0;
}

int fs_unlink(const char* path) {
  CHECK_ALIVE();
  if (::unlinkat(model().backing, relative(path).c_str(), 0) != 0) {
    return -errno;
  }
  forget(path);
  return 0;
}

int fs_rmdir(const char* path) {
  CHECK_ALIVE();
  if (::unlinkat(model().backing, relative(path).c_str(), AT_REMOVEDIR) != 0) {
    return -errno;
  }
  forget(path);
  return 0;
}

int fs_rename(const char* from, const char* to, unsigned int flags) {
  CHECK_ALIVE();
  if (::renameat2(model().backing, relative(from).c_str(), model().backing,
                  relative(to).c_str(), flags) != 0) {
    return -errno;
  }
  // The model follows only after the backing directory accepted the rename, so a failed call
  // changes neither.
  moved(from, to);
  return 0;
}

int fs_link(const char* from, const char* to) {
  CHECK_ALIVE();
  Model& m = model();
  if (::linkat(m.backing, relative(from).c_str(), m.backing,
               relative(to).c_str(), 0) != 0) {
    return -errno;
  }
  // Both names share one id, so a flush through either updates the content restored for both.
  m.ids[to] = m.ids.count(from) > 0 ? m.ids[from] : new_id(false);
  return 0;
}

// Shortens or extends the live file only; a power cut before the next fsync brings back the
// content from before.
int fs_truncate(const char* path, off_t size, fuse_file_info* fi) {
  CHECK_ALIVE();
  // A shell redirection truncates its target before writing, so this must succeed for the
  // triggering write to follow.
  if (fi != nullptr && fi->fh == kControlHandle) return 0;
  if (path != nullptr && std::strcmp(path, kControl) == 0) return 0;
  if (fi != nullptr) {
    return ::ftruncate(static_cast<int>(fi->fh), size) == 0 ? 0 : -errno;
  }
  if (path == nullptr) return -EIO;
  int fd = ::openat(model().backing, relative(path).c_str(),
                    O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -errno;
  // The result is taken before close, which may change errno.
  int rc = ::ftruncate(fd, size) == 0 ? 0 : -errno;
  ::close(fd);
  return rc;
}

int fs_utimens(const char* path, const struct timespec tv[2],
               fuse_file_info* fi) {
  CHECK_ALIVE();
  // Timestamps are not part of the model, so there is nothing to record, and touching the control
  // file simply succeeds.
  if (path == nullptr || std::strcmp(path, kControl) == 0) return 0;
  (void)fi;
  return ::utimensat(model().backing, relative(path).c_str(), tv,
                     AT_SYMLINK_NOFOLLOW) == 0
             ? 0
             : -errno;
}

int fs_chmod(const char* path, mode_t mode, fuse_file_info*) {
  CHECK_ALIVE();
  return ::fchmodat(model().backing, relative(path).c_str(), mode, 0) == 0
             ? 0
             : -errno;
}

int fs_statfs(const char*, struct statvfs* st) {
  CHECK_ALIVE();
  return ::fstatvfs(model().backing, st) == 0 ? 0 : -errno;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: powercut_fs BACKING_DIR MOUNT_POINT [fuse options]\n");
    return 2;
  }
  Model& m = model();
  m.backing = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (m.backing < 0) {
    std::perror(argv[1]);
    return 1;
  }
  // Must precede adopt, which looks up the root's id; cut_power later starts its rebuild from the
  // same id.
  m.ids["/"] = new_id(true);
  adopt("/", 0);

  // Operations left null, such as symlink and readlink, are refused by the library.
  fuse_operations ops{};
  ops.init = fs_init;
  ops.getattr = fs_getattr;
  ops.readdir = fs_readdir;
  ops.mkdir = fs_mkdir;
  ops.create = fs_create;
  ops.open = fs_open;
  ops.read = fs_read;
  ops.write = fs_write;
  ops.release = fs_release;
  ops.fsync = fs_fsync;
  ops.fsyncdir = fs_fsyncdir;
  ops.unlink = fs_unlink;
  ops.rmdir = fs_rmdir;
  ops.rename = fs_rename;
  ops.link = fs_link;
  ops.truncate = fs_truncate;
  ops.utimens = fs_utimens;
  ops.chmod = fs_chmod;
  ops.statfs = fs_statfs;

  // Foreground, single-threaded: the model needs no locks.
  std::vector<char*> args = {argv[0], argv[2], const_cast<char*>("-f"),
                             const_cast<char*>("-s")};
  // argv[1] is left out above because the library expects only the mount point and options; the
  // caller's own options come last.
  for (int i = 3; i < argc; ++i)
    args.push_back(argv[i]);
  return fuse_main(static_cast<int>(args.size()), args.data(), &ops, nullptr);
}
