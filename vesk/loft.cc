#include "vesk/loft.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vesk/ids.h"

namespace vesk {
namespace {

constexpr int kDirMode = 0700;
constexpr int kFileMode = 0600;
constexpr std::string_view kReadyText = "vesk perch 1\n";
constexpr std::size_t kTokenBytes = 16;

Status ok() {
  return {};
}

Status os_failure(std::string_view what, int code) {
  return Status{describe_os_error(what, code)};
}

// The error for a failed open of `path` with O_NOFOLLOW: a planted link gets
// its own words.
Status open_failure(const std::string& path, int code) {
  if (code == ELOOP) {
    return Status{path + " is a symbolic link; refusing to follow it"};
  }
  return os_failure("cannot open " + path, code);
}

// Returns 0 or errno; ELOOP whenever `name` is a symbolic link (the kernel
// says ENOTDIR for a link to a directory).
int open_dir_at(int dirfd, const std::string& name, UniqueFd* out) {
  int fd = ::openat(dirfd, name.c_str(),
                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    struct stat st {};
    if (err == ENOTDIR &&
        ::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode)) {
      return ELOOP;
    }
    return err;
  }
  out->reset(fd);
  return 0;
}

// Opens directory `name` under `dirfd`, creating it first when missing.
Status ensure_dir_at(int dirfd, const std::string& name,
                     const std::string& path, UniqueFd* out, bool* created) {
  *created = false;
  if (::mkdirat(dirfd, name.c_str(), kDirMode) == 0) {
    *created = true;
  } else if (errno != EEXIST) {
    return os_failure("cannot create " + path, errno);
  }
  int err = open_dir_at(dirfd, name, out);
  if (err != 0) return open_failure(path, err);
  return ok();
}

Status sync_fd(int fd, const std::string& path) {
  if (::fsync(fd) != 0) return os_failure("cannot flush " + path, errno);
  return ok();
}

// Opens a file that must be a regular file (never a link, never a FIFO that
// could block us).
int open_regular_at(int dirfd, const std::string& name, int flags,
                    UniqueFd* out) {
  int fd = ::openat(dirfd, name.c_str(),
                    flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, kFileMode);
  if (fd < 0) return errno;
  UniqueFd owned(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return EINVAL;
  *out = std::move(owned);
  return 0;
}

struct flock whole_file_lock(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  return lock;
}

// True when some open file description holds a lock on `fd`'s file.
bool is_locked(int fd) {
  struct flock lock = whole_file_lock(F_WRLCK);
  if (::fcntl(fd, F_OFD_GETLK, &lock) != 0) return false;
  return lock.l_type != F_UNLCK;
}

// Sorted names of the entries in `dirfd`, leaving out those starting with a
// dot.
int list_names(int dirfd, std::vector<std::string>* names) {
  int copy = ::fcntl(dirfd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return errno;
  DIR* dir = ::fdopendir(copy);
  if (dir == nullptr) {
    int err = errno;
    ::close(copy);
    return err;
  }
  // The duplicate shares its offset with `dirfd`: start from the top.
  ::rewinddir(dir);
  names->clear();
  int err = 0;
  while (true) {
    errno = 0;
    // readdir is safe on a stream no other thread uses.
    const dirent* entry = ::readdir(dir);  // NOLINT(concurrency-mt-unsafe)
    if (entry == nullptr) {
      err = errno;
      break;
    }
    if (entry->d_name[0] == '.') continue;
    names->emplace_back(entry->d_name);
  }
  ::closedir(dir);
  std::sort(names->begin(), names->end());
  return err;
}

// Renames without ever replacing an existing file; falls back to link and
// unlink on file systems without RENAME_NOREPLACE. Returns 0 or errno.
int rename_noreplace(int from_dir, const std::string& from, int to_dir,
                     const std::string& to) {
  if (::renameat2(from_dir, from.c_str(), to_dir, to.c_str(),
                  RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::linkat(from_dir, from.c_str(), to_dir, to.c_str(), 0) != 0) {
    return errno;
  }
  ::unlinkat(from_dir, from.c_str(), 0);
  return 0;
}

std::uint64_t random_u64() {
  std::uint64_t value = 0;
  if (::getrandom(&value, sizeof value, 0) == sizeof value) return value;
  // Without the kernel's generator the clock and a counter still make the
  // name unique together with the pid.
  static std::uint64_t counter = 0;
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return (static_cast<std::uint64_t>(now.tv_nsec) << 20) ^ ++counter;
}

std::string random_token() {
  char text[kTokenBytes + 1];
  std::snprintf(text, sizeof text, "%016llx",
                static_cast<unsigned long long>(random_u64()));
  return std::string(text, kTokenBytes);
}

bool is_token(std::string_view text) {
  return text.size() == kTokenBytes &&
         text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Reads at most `limit` bytes from the start of `fd`.
std::string read_prefix(int fd, std::size_t limit) {
  std::string text(limit, '\0');
  ssize_t n = ::pread(fd, text.data(), limit, 0);
  text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return text;
}

int read_whole(int fd, std::size_t limit, std::string* out) {
  out->clear();
  char buffer[65536];
  while (out->size() <= limit) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    out->append(buffer, static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace

std::string unique_name(std::uint64_t* time_ns) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  *time_ns = static_cast<std::uint64_t>(now.tv_sec) * 1000000000U +
             static_cast<std::uint64_t>(now.tv_nsec);
  char name[80];
  std::snprintf(name, sizeof name, "%012lld.%09ld.%ld.%016llx",
                static_cast<long long>(now.tv_sec), now.tv_nsec,
                static_cast<long>(::getpid()),
                static_cast<unsigned long long>(random_u64()));
  return name;
}

Status Loft::open(const std::string& ziv_home, bool create, Loft* out) {
  out->path_ = ziv_home + "/veskloft";
  out->dir_.reset();
  if (create) {
    std::error_code ec;
    std::filesystem::create_directories(ziv_home, ec);
    if (ec) return os_failure("cannot create " + ziv_home, ec.value());
  }
  // The home itself may be a link the user set up; from the loft down
  // nothing is followed.
  UniqueFd home(::open(ziv_home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!home.valid()) {
    if (errno == ENOENT && !create) return ok();
    return os_failure("cannot open " + ziv_home, errno);
  }
  bool created = false;
  if (create) {
    Status status =
        ensure_dir_at(home.get(), "veskloft", out->path_, &out->dir_, &created);
    if (!status.ok()) return status;
    if (created) return sync_fd(home.get(), ziv_home);
    return ok();
  }
  int err = open_dir_at(home.get(), "veskloft", &out->dir_);
  if (err == ENOENT) return ok();
  if (err != 0) return open_failure(out->path_, err);
  return ok();
}

Status Loft::perch_ids(std::vector<std::string>* ids,
                       std::vector<std::string>* refused) const {
  ids->clear();
  refused->clear();
  if (!exists()) return ok();
  std::vector<std::string> names;
  int err = list_names(fd(), &names);
  if (err != 0) return os_failure("cannot list " + path_, err);
  for (const std::string& name : names) {
    if (!is_valid_id(name)) continue;
    struct stat st {};
    if (::fstatat(fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      refused->push_back(name);
    } else if (S_ISDIR(st.st_mode)) {
      ids->push_back(name);
    }
  }
  return ok();
}

Status Perch::setup(const Loft& loft, std::string_view id) {
  const std::string name(id);
  const std::string path = loft.path() + "/" + name;
  UniqueFd dir;
  bool created_perch = false;
  Status status = ensure_dir_at(loft.fd(), name, path, &dir, &created_perch);
  if (!status.ok()) return status;
  bool created_any = false;
  for (const char* sub : {"tmp", "new", "cur", "corrupt"}) {
    UniqueFd sub_dir;
    bool created = false;
    status =
        ensure_dir_at(dir.get(), sub, path + "/" + sub, &sub_dir, &created);
    if (!status.ok()) return status;
    created_any = created_any || created;
  }
  if (created_any) {
    status = sync_fd(dir.get(), path);
    if (!status.ok()) return status;
  }
  if (created_perch) {
    status = sync_fd(loft.fd(), loft.path());
    if (!status.ok()) return status;
  }
  // `ready` comes last, so a perch that has it is complete.
  const std::string ready_path = path + "/ready";
  UniqueFd ready;
  int err = open_regular_at(dir.get(), "ready", O_RDONLY, &ready);
  if (err == 0) return ok();
  if (err == EINVAL) return Status{ready_path + " is not a regular file"};
  if (err != ENOENT) return open_failure(ready_path, err);
  int fd =
      ::openat(dir.get(), "ready",
               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
  if (fd < 0) {
    // Another setup of the same id got there first.
    if (errno == EEXIST) return ok();
    return os_failure("cannot create " + ready_path, errno);
  }
  ready.reset(fd);
  err = write_all(ready.get(), kReadyText);
  if (err == 0 && ::fsync(ready.get()) != 0) err = errno;
  if (err != 0) {
    ::unlinkat(dir.get(), "ready", 0);
    return os_failure("cannot write " + ready_path, err);
  }
  return sync_fd(dir.get(), path);
}

Status Perch::open(const Loft& loft, std::string_view id, bool* registered,
                   Perch* out) {
  *registered = false;
  if (!loft.exists()) return ok();
  out->id_ = std::string(id);
  out->path_ = loft.path() + "/" + out->id_;
  int err = open_dir_at(loft.fd(), out->id_, &out->dir_);
  if (err == ENOENT) return ok();
  if (err == ENOTDIR) return Status{out->path_ + " is not a directory"};
  if (err != 0) return open_failure(out->path_, err);
  struct stat st {};
  if (::fstatat(out->dir_.get(), "ready", &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return ok();
    return os_failure("cannot inspect " + out->path_ + "/ready", errno);
  }
  if (S_ISLNK(st.st_mode)) return open_failure(out->path_ + "/ready", ELOOP);
  if (!S_ISREG(st.st_mode)) {
    return Status{out->path_ + "/ready is not a regular file"};
  }
  const std::pair<const char*, UniqueFd*> subs[] = {
      {"tmp", &out->tmp_},
      {"new", &out->new_},
      {"cur", &out->cur_},
      {"corrupt", &out->corrupt_}};
  for (const auto& [name, fd] : subs) {
    err = open_dir_at(out->dir_.get(), name, fd);
    if (err != 0) {
      Status status = open_failure(out->path_ + "/" + name, err);
      if (err == ENOENT) {
        status.error += " (run `vesk setup " + out->id_ + "` to repair)";
      }
      return status;
    }
  }
  *registered = true;
  return ok();
}

Status Perch::deliver(std::string_view sender, std::string_view body,
                      const WriteFn& write, std::string* message_id) const {
  Message message;
  message.sender = std::string(sender);
  UniqueFd file;
  for (int attempt = 0; attempt < 8 && !file.valid(); ++attempt) {
    message.id = unique_name(&message.time_ns);
    int fd = ::openat(tmp_.get(), message.id.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      kFileMode);
    if (fd >= 0) {
      file.reset(fd);
    } else if (errno != EEXIST) {
      return os_failure("cannot create a file in " + path_ + "/tmp", errno);
    }
  }
  if (!file.valid()) {
    return os_failure("cannot create a file in " + path_ + "/tmp", EEXIST);
  }
  const std::string tmp_path = path_ + "/tmp/" + message.id;
  // The lock tells a sweeper that this file is still being written. It is
  // only advice, so a file system without OFD locks does not stop delivery.
  struct flock lock = whole_file_lock(F_WRLCK);
  ::fcntl(file.get(), F_OFD_SETLK, &lock);

  int err = write(file.get(), encode_header(message, body));
  if (err == 0) err = write(file.get(), body);
  std::string what = "cannot write " + tmp_path;
  if (err == 0 && ::fsync(file.get()) != 0) {
    err = errno;
    what = "cannot flush " + tmp_path;
  }
  if (err == 0) {
    err = rename_noreplace(tmp_.get(), message.id, new_.get(), message.id);
    what = "cannot move " + tmp_path + " into new/";
  }
  if (err != 0) {
    ::unlinkat(tmp_.get(), message.id.c_str(), 0);
    return os_failure(what, err);
  }
  if (::fsync(new_.get()) != 0) {
    return Status{describe_os_error("cannot flush " + path_ + "/new", errno) +
                  "; message " + message.id +
                  " is in new/ but may not survive a crash"};
  }
  *message_id = message.id;
  return ok();
}

Status Perch::probe_online(bool* online) const {
  *online = false;
  UniqueFd lock;
  int err = open_regular_at(dir_.get(), "lock", O_RDONLY, &lock);
  if (err == ENOENT) return ok();
  if (err == EINVAL) return Status{path_ + "/lock is not a regular file"};
  if (err != 0) return open_failure(path_ + "/lock", err);
  *online = is_locked(lock.get());
  return ok();
}

Status Perch::lock_listener(bool with_token, bool* held_elsewhere,
                            ListenerLock* out) const {
  *held_elsewhere = false;
  const std::string lock_path = path_ + "/lock";
  UniqueFd fd;
  int err = open_regular_at(dir_.get(), "lock", O_RDWR | O_CREAT, &fd);
  if (err == EINVAL) return Status{lock_path + " is not a regular file"};
  if (err != 0) return open_failure(lock_path, err);
  struct flock lock = whole_file_lock(F_WRLCK);
  if (::fcntl(fd.get(), F_OFD_SETLK, &lock) != 0) {
    if (errno == EAGAIN || errno == EACCES) {
      *held_elsewhere = true;
      return ok();
    }
    return os_failure("cannot lock " + lock_path, errno);
  }
  // The token names this listener in stop requests; a reader without one
  // leaves the file empty so no request can match it.
  out->token = with_token ? random_token() : std::string();
  if (::ftruncate(fd.get(), 0) != 0) {
    return os_failure("cannot write " + lock_path, errno);
  }
  if (!out->token.empty() &&
      ::pwrite(fd.get(), out->token.data(), out->token.size(), 0) !=
          static_cast<ssize_t>(out->token.size())) {
    return os_failure("cannot write " + lock_path, errno);
  }
  out->fd = std::move(fd);
  return ok();
}

std::string Perch::listener_token() const {
  UniqueFd lock;
  if (open_regular_at(dir_.get(), "lock", O_RDONLY, &lock) != 0) return {};
  std::string token = read_prefix(lock.get(), kTokenBytes + 1);
  return is_token(token) ? token : std::string();
}

Status Perch::request_stop(std::string_view token) const {
  std::uint64_t time_ns = 0;
  const std::string name = "stop." + unique_name(&time_ns);
  int fd =
      ::openat(tmp_.get(), name.c_str(),
               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
  if (fd < 0)
    return os_failure("cannot create a file in " + path_ + "/tmp", errno);
  UniqueFd file(fd);
  int err = write_all(fd, token);
  // Replacing an older request is fine: only the current token counts.
  if (err == 0 &&
      ::renameat(tmp_.get(), name.c_str(), dir_.get(), "stop") != 0) {
    err = errno;
  }
  if (err != 0) {
    ::unlinkat(tmp_.get(), name.c_str(), 0);
    return os_failure("cannot write " + path_ + "/stop", err);
  }
  return ok();
}

bool Perch::stop_requested(std::string_view token) const {
  UniqueFd request;
  if (open_regular_at(dir_.get(), "stop", O_RDONLY, &request) != 0) {
    return false;
  }
  return !token.empty() && read_prefix(request.get(), kTokenBytes + 1) == token;
}

void Perch::clear_stop_request() const {
  ::unlinkat(dir_.get(), "stop", 0);
}

int Perch::queue_fd(Queue queue) const {
  return queue == Queue::New ? new_.get() : cur_.get();
}

Status Perch::waiting(Queue queue, std::vector<std::string>* names) const {
  int err = list_names(queue_fd(queue), names);
  if (err != 0) {
    return os_failure(
        "cannot list " + path_ + (queue == Queue::New ? "/new" : "/cur"), err);
  }
  return ok();
}

Status Perch::claim(const std::string& name, bool* claimed) const {
  *claimed = false;
  // Names are unique, so an existing cur/ entry of the same name can only be
  // an earlier copy of this very message.
  if (::renameat(new_.get(), name.c_str(), cur_.get(), name.c_str()) != 0) {
    if (errno == ENOENT) return ok();
    return os_failure("cannot move " + path_ + "/new/" + name + " into cur/",
                      errno);
  }
  *claimed = true;
  return ok();
}

Status Perch::read(Queue queue, const std::string& name, bool quarantine,
                   Message* message, ReadOutcome* outcome,
                   std::string* reason) const {
  const int dir = queue_fd(queue);
  const std::string path =
      path_ + (queue == Queue::New ? "/new/" : "/cur/") + name;
  *outcome = ReadOutcome::Damaged;
  UniqueFd file;
  int err = open_regular_at(dir, name, O_RDONLY, &file);
  std::string bytes;
  if (err == ENOENT) {
    *outcome = ReadOutcome::Gone;
    return ok();
  }
  if (err == ELOOP || err == EINVAL) {
    *reason = "not a regular file";
  } else if (err != 0) {
    return open_failure(path, err);
  } else {
    err = read_whole(file.get(), kMaxHeaderBytes + kMaxBodyBytes, &bytes);
    if (err != 0) return os_failure("cannot read " + path, err);
    if (parse_message(bytes, message, reason)) {
      if (message->id == name) {
        *outcome = ReadOutcome::Ok;
        return ok();
      }
      *reason = "message id does not match the file name";
    }
  }
  if (!quarantine) return ok();
  err = rename_noreplace(dir, name, corrupt_.get(), name);
  if (err == EEXIST) {
    std::uint64_t time_ns = 0;
    err = rename_noreplace(dir, name, corrupt_.get(),
                           name + "." + unique_name(&time_ns));
  }
  if (err == ENOENT) {
    *outcome = ReadOutcome::Gone;
    return ok();
  }
  if (err != 0) {
    return os_failure("cannot move damaged " + path + " into corrupt/", err);
  }
  return ok();
}

Status Perch::remove_claimed(const std::string& name) const {
  if (::unlinkat(cur_.get(), name.c_str(), 0) != 0 && errno != ENOENT) {
    return os_failure("cannot remove " + path_ + "/cur/" + name, errno);
  }
  return ok();
}

Status Perch::sweep_tmp(std::chrono::seconds min_age, int* removed) const {
  std::vector<std::string> names;
  int err = list_names(tmp_.get(), &names);
  if (err != 0) return os_failure("cannot list " + path_ + "/tmp", err);
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  for (const std::string& name : names) {
    struct stat st {};
    if (::fstatat(tmp_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        S_ISDIR(st.st_mode)) {
      continue;
    }
    if (now.tv_sec - st.st_mtim.tv_sec <= min_age.count()) continue;
    if (S_ISREG(st.st_mode)) {
      UniqueFd file;
      if (open_regular_at(tmp_.get(), name, O_RDONLY, &file) != 0 ||
          is_locked(file.get())) {
        continue;
      }
    }
    if (::unlinkat(tmp_.get(), name.c_str(), 0) == 0) ++*removed;
  }
  return ok();
}

}  // namespace vesk
