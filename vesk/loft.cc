#include "vesk/loft.h"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <vector>

#include "vesk/fs.h"
#include "vesk/ids.h"
#include "vesk/system.h"
#include "vesk/windows_rules.h"

namespace vesk {
namespace {

constexpr std::string_view kReadyText = "vesk perch 1\n";

// Only a copy of the tool built for the power-cut test leaves out the flush
// of new/ after a delivery, to show that the test catches a missing flush.
#ifdef VESK_TEST_SKIP_QUEUE_FLUSH
constexpr bool kFlushQueue = false;
#else
constexpr bool kFlushQueue = true;
#endif
constexpr std::size_t kTokenBytes = 16;

// The error for a failed open of `path`: a planted link gets its own words.
Status open_failure(const std::string& path, OsResult err) {
  if (err.code() == ELOOP) {
    return Status::failure(path + " is a symbolic link; refusing to follow it",
                           err);
  }
  return Status::os_failure("cannot open " + path, err);
}

// Refuses a directory that someone else could change: they could plant
// messages in it, or read or remove ours.
Status check_private(int dir, const std::string& path) {
  return fs::check_own_dir(dir).with_context("refusing to use " + path);
}

// Opens directory `name` under `dir`, which must be private.
Status open_private_dir_at(int dir, const std::string& name,
                           const std::string& path, UniqueFd* out) {
  if (OsResult err = fs::open_dir_at(dir, name, out); !err.ok()) {
    return open_failure(path, err);
  }
  return check_private(out->get(), path);
}

// Opens directory `name` under `dir`, creating it first when missing.
Status ensure_dir_at(int dir, const std::string& name, const std::string& path,
                     UniqueFd* out, bool* created) {
  *created = false;
  if (OsResult err = fs::make_dir_at(dir, name); err.ok()) {
    *created = true;
  } else if (err.code() != EEXIST) {
    return Status::os_failure("cannot create " + path, err);
  }
  return open_private_dir_at(dir, name, path, out);
}

// Where names ignore case, `Alice` and `alice` would share one folder: an id
// uses a perch only when the loft holds its very name.
Status check_case(int loft, const std::string& loft_path,
                  const std::string& id) {
  if (!fs::kWindowsNames) return Status::success();
  std::vector<std::string> names;
  if (OsResult err = fs::list_names(loft, &names); !err.ok()) {
    return Status::os_failure("cannot list " + loft_path, err);
  }
  if (std::optional<std::string> twin = winrules::case_twin(names, id)) {
    return Status::failure(
        id + " and the existing perch " + *twin +
        " would share one folder (ids that differ only in case "
        "name the same folder here)");
  }
  return Status::success();
}

Status sync_fd(int fd, const std::string& path) {
  if (OsResult err = fs::sync(fd); !err.ok()) {
    return Status::os_failure("cannot flush " + path, err);
  }
  return Status::success();
}

std::string random_token() {
  char text[kTokenBytes + 1];
  std::snprintf(text, sizeof text, "%016llx",
                static_cast<unsigned long long>(sys::random_u64()));
  return std::string(text, kTokenBytes);
}

// Whether a failed open or read says that the file itself is not for us.
// Other errors (no descriptors or memory left, an interrupted call, an I/O
// error) say nothing about the file and may be gone on the next try.
bool refused_access(OsResult err) {
  return err.code() == EACCES || err.code() == EPERM;
}

bool is_token(std::string_view text) {
  return text.size() == kTokenBytes &&
         text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace

std::string unique_name(std::uint64_t* time_ns) {
  *time_ns = sys::now_ns();
  char name[80];
  std::snprintf(name, sizeof name, "%012llu.%09llu.%ld.%016llx",
                static_cast<unsigned long long>(*time_ns / 1000000000U),
                static_cast<unsigned long long>(*time_ns % 1000000000U),
                sys::process_id(),
                static_cast<unsigned long long>(sys::random_u64()));
  return name;
}

Status Loft::open(const std::string& ziv_home, bool create, Loft* out) {
  out->path_ = ziv_home + "/veskloft";
  out->dir_.reset();
  out->unflushed_.clear();
  if (create) {
    if (OsResult err = fs::create_directories(ziv_home, &out->unflushed_);
        !err.ok()) {
      return Status::os_failure("cannot create " + ziv_home, err);
    }
  }
  // The home itself may be a link the user set up; from the loft down
  // nothing is followed.
  UniqueFd home;
  if (OsResult err = fs::open_dir(ziv_home, &home); !err.ok()) {
    if (err.code() == ENOENT && !create) return Status::success();
    return Status::os_failure("cannot open " + ziv_home, err);
  }
  if (Status status = check_private(home.get(), ziv_home); !status.ok()) {
    return status;
  }
  bool created = false;
  if (create) {
    Status status =
        ensure_dir_at(home.get(), "veskloft", out->path_, &out->dir_, &created);
    if (!status.ok()) return status;
    if (created) out->unflushed_.push_back(ziv_home);
    return Status::success();
  }
  fs::Kind kind = fs::Kind::Other;
  if (fs::kind_at(home.get(), "veskloft", &kind).code() == ENOENT) {
    return Status::success();
  }
  return open_private_dir_at(home.get(), "veskloft", out->path_, &out->dir_);
}

Status Loft::flush_created() const {
  for (const std::string& path : unflushed_) {
    UniqueFd dir;
    if (OsResult err = fs::open_dir(path, &dir); !err.ok()) {
      return Status::os_failure("cannot open " + path, err);
    }
    if (Status status = sync_fd(dir.get(), path); !status.ok()) return status;
  }
  return Status::success();
}

Status Loft::perch_ids(std::vector<std::string>* ids,
                       std::vector<std::string>* refused,
                       std::vector<std::string>* not_dirs) const {
  ids->clear();
  refused->clear();
  not_dirs->clear();
  if (!exists()) return Status::success();
  std::vector<std::string> names;
  OsResult err = fs::list_names(fd(), &names);
  if (!err.ok()) return Status::os_failure("cannot list " + path_, err);
  for (const std::string& name : names) {
    if (!is_valid_id(name)) continue;
    fs::Kind kind = fs::Kind::Other;
    if (!fs::kind_at(fd(), name, &kind).ok()) continue;
    if (kind == fs::Kind::Link) {
      refused->push_back(name);
    } else if (kind == fs::Kind::Directory) {
      ids->push_back(name);
    } else {
      not_dirs->push_back(name);
    }
  }
  return Status::success();
}

Status Perch::setup(const Loft& loft, std::string_view id) {
  const std::string name(id);
  const std::string path = loft.path() + "/" + name;
  UniqueFd dir;
  bool created_perch = false;
  Status status = ensure_dir_at(loft.fd(), name, path, &dir, &created_perch);
  if (status.ok()) status = check_case(loft.fd(), loft.path(), name);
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
  status = loft.flush_created();
  if (!status.ok()) return status;
  // `ready` comes last, so a perch that has it is complete.
  const std::string ready_path = path + "/ready";
  UniqueFd ready;
  OsResult err =
      fs::open_regular_at(dir.get(), "ready", fs::Access::Read, &ready);
  if (err.ok()) return Status::success();
  if (err.code() == EINVAL) {
    return Status::failure(ready_path + " is not a regular file", err);
  }
  if (err.code() != ENOENT) return open_failure(ready_path, err);
  err = fs::create_exclusive_at(dir.get(), "ready", &ready);
  // EEXIST: another setup of the same id got there first.
  if (err.code() == EEXIST) return Status::success();
  if (!err.ok()) return Status::os_failure("cannot create " + ready_path, err);
  err = write_all(ready.get(), kReadyText);
  if (err.ok()) err = fs::sync(ready.get());
  if (!err.ok()) {
    (void)fs::remove_at(dir.get(), "ready");
    return Status::os_failure("cannot write " + ready_path, err);
  }
  return sync_fd(dir.get(), path);
}

Status Perch::open(const Loft& loft, std::string_view id, bool* registered,
                   Perch* out) {
  *registered = false;
  if (!loft.exists()) return Status::success();
  out->id_ = std::string(id);
  out->path_ = loft.path() + "/" + out->id_;
  OsResult err = fs::open_dir_at(loft.fd(), out->id_, &out->dir_);
  if (err.code() == ENOENT) return Status::success();
  if (err.code() == ENOTDIR) {
    return Status::failure(out->path_ + " is not a directory", err);
  }
  if (!err.ok()) return open_failure(out->path_, err);
  if (Status status = check_private(out->dir_.get(), out->path_);
      !status.ok()) {
    return status;
  }
  if (Status status = check_case(loft.fd(), loft.path(), out->id_);
      !status.ok()) {
    return status;
  }
  fs::Kind kind = fs::Kind::Other;
  err = fs::kind_at(out->dir_.get(), "ready", &kind);
  if (err.code() == ENOENT) return Status::success();
  if (!err.ok()) {
    return Status::os_failure("cannot inspect " + out->path_ + "/ready", err);
  }
  if (kind == fs::Kind::Link) {
    return open_failure(out->path_ + "/ready", OsResult::failure(ELOOP));
  }
  if (kind != fs::Kind::Regular) {
    return Status::failure(out->path_ + "/ready is not a regular file");
  }
  const std::pair<const char*, UniqueFd*> subs[] = {
      {"tmp", &out->tmp_},
      {"new", &out->new_},
      {"cur", &out->cur_},
      {"corrupt", &out->corrupt_}};
  for (const auto& [name, fd] : subs) {
    const std::string path = out->path_ + "/" + name;
    err = fs::open_dir_at(out->dir_.get(), name, fd);
    if (err.code() == ENOENT) {
      return Status::failure(describe_os_error("cannot open " + path, ENOENT) +
                                 " (run `vesk setup " + out->id_ +
                                 "` to repair)",
                             err);
    }
    if (!err.ok()) return open_failure(path, err);
    if (Status status = check_private(fd->get(), path); !status.ok()) {
      return status;
    }
  }
  *registered = true;
  return Status::success();
}

Status Perch::deliver(std::string_view sender, std::string_view body,
                      const WriteFn& write, std::string* message_id,
                      bool* uncertain) const {
  if (uncertain != nullptr) *uncertain = false;
  Message message;
  message.sender = std::string(sender);
  UniqueFd file;
  for (int attempt = 0; attempt < 8 && !file.valid(); ++attempt) {
    message.id = unique_name(&message.time_ns);
    OsResult err = fs::create_exclusive_at(tmp_.get(), message.id, &file);
    if (!err.ok() && err.code() != EEXIST) {
      return Status::os_failure("cannot create a file in " + path_ + "/tmp",
                                err);
    }
  }
  if (!file.valid()) {
    return Status::os_failure("cannot create a file in " + path_ + "/tmp",
                              OsResult::failure(EEXIST));
  }
  const std::string tmp_path = path_ + "/tmp/" + message.id;
  // The lock tells a sweeper that this file is still being written. It is
  // only advice, so a file system without such locks does not stop delivery.
  (void)fs::try_lock(file.get());

  OsResult err = write(file.get(), encode_header(message, body));
  if (err.ok()) err = write(file.get(), body);
  std::string what = "cannot write " + tmp_path;
  if (err.ok()) {
    err = fs::sync(file.get());
    if (!err.ok()) what = "cannot flush " + tmp_path;
  }
  if (err.ok()) {
    err = fs::rename_noreplace(tmp_.get(), message.id, new_.get(), message.id);
    what = "cannot move " + tmp_path + " into new/";
  }
  if (!err.ok()) {
    (void)fs::remove_at(tmp_.get(), message.id);
    return Status::os_failure(what, err);
  }
  if (const OsResult flush =
          kFlushQueue ? fs::sync(new_.get()) : OsResult::success();
      !flush.ok()) {
    // Not durable, so not delivered: take it back. Every reader, `recv
    // --keep` included, claims a file by moving it out of new/ before it
    // reads it, so either we remove it here, before anyone saw it, or it is
    // gone because a reader has it already.
    Status failure =
        Status::os_failure("cannot flush " + path_ + "/new", flush);
    err = fs::remove_at(new_.get(), message.id);
    if (!err.ok() && err.code() != ENOENT) {
      err =
          fs::rename_noreplace(new_.get(), message.id, tmp_.get(), message.id);
      if (err.ok()) (void)fs::remove_at(tmp_.get(), message.id);
    }
    if (err.code() == ENOENT) {
      *message_id = message.id;
      return Status::success();
    }
    if (!err.ok()) {
      if (uncertain != nullptr) *uncertain = true;
      return Status::failure(failure.message() + "; message " + message.id +
                                 " could not be taken back (" +
                                 os_error_text(err.code()) +
                                 ") and may still be shown",
                             flush);
    }
    // The removal must last too: a crash that kept the move into new/ but
    // not the removal would bring back a message reported as not delivered.
    if (err = fs::sync(new_.get()); !err.ok()) {
      if (uncertain != nullptr) *uncertain = true;
      return Status::failure(
          failure.message() + "; message " + message.id +
              " was taken back, but that could not be flushed either (" +
              os_error_text(err.code()) + "): it may come back after a crash",
          flush);
    }
    return failure;
  }
  *message_id = message.id;
  return Status::success();
}

Status Perch::probe_online(bool* online, bool* reading) const {
  *online = false;
  if (reading != nullptr) *reading = false;
  UniqueFd lock;
  OsResult err =
      fs::open_regular_at(dir_.get(), "lock", fs::Access::Read, &lock);
  if (err.code() == ENOENT) return Status::success();
  if (err.code() == EINVAL) {
    return Status::failure(path_ + "/lock is not a regular file", err);
  }
  if (!err.ok()) return open_failure(path_ + "/lock", err);
  if (!fs::is_locked(lock.get())) return Status::success();
  // A listener writes its token before it says it is listening; a plain
  // reader holds the lock with none.
  *online = is_token(fs::read_prefix(lock.get(), kTokenBytes + 1));
  if (reading != nullptr) *reading = !*online;
  return Status::success();
}

Status Perch::lock_listener(bool with_token, bool* held_elsewhere,
                            ListenerLock* out) const {
  *held_elsewhere = false;
  const std::string lock_path = path_ + "/lock";
  UniqueFd fd;
  OsResult err =
      fs::open_regular_at(dir_.get(), "lock", fs::Access::ReadWriteCreate, &fd);
  if (err.code() == EINVAL) {
    return Status::failure(lock_path + " is not a regular file", err);
  }
  if (!err.ok()) return open_failure(lock_path, err);
  if (err = fs::try_lock(fd.get()); !err.ok()) {
    if (err.code() == EAGAIN) {
      *held_elsewhere = true;
      return Status::success();
    }
    return Status::os_failure("cannot lock " + lock_path, err);
  }
  // The token names this listener in stop requests; a reader without one
  // leaves the file empty so no request can match it.
  out->token = with_token ? random_token() : std::string();
  if (err = fs::replace_content(fd.get(), out->token); !err.ok()) {
    return Status::os_failure("cannot write " + lock_path, err);
  }
  out->fd = std::move(fd);
  return Status::success();
}

std::string Perch::listener_token() const {
  UniqueFd lock;
  if (!fs::open_regular_at(dir_.get(), "lock", fs::Access::Read, &lock).ok()) {
    return {};
  }
  std::string token = fs::read_prefix(lock.get(), kTokenBytes + 1);
  return is_token(token) ? token : std::string();
}

Status Perch::request_stop(std::string_view token) const {
  std::uint64_t time_ns = 0;
  const std::string name = "stop." + unique_name(&time_ns);
  UniqueFd file;
  if (OsResult err = fs::create_exclusive_at(tmp_.get(), name, &file);
      !err.ok()) {
    return Status::os_failure("cannot create a file in " + path_ + "/tmp", err);
  }
  OsResult err = write_all(file.get(), token);
  // Replacing an older request is fine: only the current token counts.
  if (err.ok()) err = fs::rename_replace(tmp_.get(), name, dir_.get(), "stop");
  if (!err.ok()) {
    (void)fs::remove_at(tmp_.get(), name);
    return Status::os_failure("cannot write " + path_ + "/stop", err);
  }
  return Status::success();
}

bool Perch::stop_requested(std::string_view token) const {
  UniqueFd request;
  if (!fs::open_regular_at(dir_.get(), "stop", fs::Access::Read, &request)
           .ok()) {
    return false;
  }
  return !token.empty() &&
         fs::read_prefix(request.get(), kTokenBytes + 1) == token;
}

void Perch::clear_stop_request() const {
  (void)fs::remove_at(dir_.get(), "stop");
}

int Perch::queue_fd(Queue queue) const {
  return queue == Queue::New ? new_.get() : cur_.get();
}

Status Perch::waiting(Queue queue, std::vector<std::string>* names) const {
  OsResult err = fs::list_names(queue_fd(queue), names);
  if (!err.ok()) {
    return Status::os_failure(
        "cannot list " + path_ + (queue == Queue::New ? "/new" : "/cur"), err);
  }
  return Status::success();
}

Status Perch::claim(const std::string& name, bool* claimed) const {
  *claimed = false;
  // Names are unique, so an existing cur/ entry of the same name can only be
  // an earlier copy of this very message.
  OsResult err = fs::rename_replace(new_.get(), name, cur_.get(), name);
  if (err.code() == ENOENT) return Status::success();
  if (!err.ok()) {
    return Status::os_failure(
        "cannot move " + path_ + "/new/" + name + " into cur/", err);
  }
  *claimed = true;
  return Status::success();
}

void Perch::read(Queue queue, const std::string& name, bool quarantine,
                 Message* message, ReadOutcome* outcome,
                 std::string* reason) const {
  const int dir = queue_fd(queue);
  *outcome = ReadOutcome::Damaged;
  UniqueFd file;
  OsResult err = fs::open_regular_at(dir, name, fs::Access::Read, &file);
  std::string bytes;
  if (err.code() == ENOENT) {
    *outcome = ReadOutcome::Gone;
    return;
  }
  if (err.code() == ELOOP || err.code() == EINVAL) {
    *reason = "not a regular file";
  } else if (!err.ok()) {
    *reason = describe_os_error("cannot open it", err.code());
    // A file we may not read (of another user, mode 000) must not hold up
    // the messages behind it; anything else is a failure of the moment.
    if (!refused_access(err)) {
      *outcome = ReadOutcome::Failed;
      return;
    }
  } else if (err = fs::read_whole(file.get(), kMaxHeaderBytes + kMaxBodyBytes,
                                  &bytes);
             !err.ok()) {
    *reason = describe_os_error("cannot read it", err.code());
    if (!refused_access(err)) {
      *outcome = ReadOutcome::Failed;
      return;
    }
  } else if (parse_message(bytes, message, reason)) {
    if (message->id == name) {
      *outcome = ReadOutcome::Ok;
      return;
    }
    *reason = "message id does not match the file name";
  }
  if (!quarantine) return;
  err = fs::rename_noreplace(dir, name, corrupt_.get(), name);
  if (err.code() == EEXIST) {
    std::uint64_t time_ns = 0;
    err = fs::rename_noreplace(dir, name, corrupt_.get(),
                               name + "." + unique_name(&time_ns));
  }
  if (err.code() == ENOENT) {
    *outcome = ReadOutcome::Gone;
  } else if (!err.ok()) {
    *outcome = ReadOutcome::Stuck;
    *reason += "; " + describe_os_error("cannot move it into corrupt/ either",
                                        err.code());
  }
}

Status Perch::remove_claimed(const std::string& name) const {
  if (OsResult err = fs::remove_at(cur_.get(), name);
      !err.ok() && err.code() != ENOENT) {
    return Status::os_failure("cannot remove " + path_ + "/cur/" + name, err);
  }
  return Status::success();
}

Status Perch::remove_waiting(const std::string& name, bool* found) const {
  *found = false;
  // new/ first: a claim only ever moves a file from new/ to cur/, so a
  // message claimed between the two looks is still found in cur/.
  for (Queue queue : {Queue::New, Queue::Cur}) {
    OsResult err = fs::remove_at(queue_fd(queue), name);
    if (err.ok()) {
      *found = true;
      return Status::success();
    }
    if (err.code() != ENOENT) {
      return Status::os_failure("cannot remove " + path_ +
                                    (queue == Queue::New ? "/new/" : "/cur/") +
                                    name,
                                err);
    }
  }
  return Status::success();
}

Status Perch::flush_queues() const {
  Status status = sync_fd(cur_.get(), path_ + "/cur");
  if (status.ok()) status = sync_fd(new_.get(), path_ + "/new");
  return status;
}

Status Perch::sweep_tmp(std::chrono::seconds min_age, int* removed) const {
  std::vector<std::string> names;
  OsResult err = fs::list_names(tmp_.get(), &names);
  if (!err.ok())
    return Status::os_failure("cannot list " + path_ + "/tmp", err);
  for (const std::string& name : names) {
    fs::Kind kind = fs::Kind::Other;
    std::int64_t age = 0;
    if (!fs::kind_at(tmp_.get(), name, &kind).ok() ||
        kind == fs::Kind::Directory ||
        !fs::age_at(tmp_.get(), name, &age).ok() || age <= min_age.count()) {
      continue;
    }
    if (kind == fs::Kind::Regular) {
      UniqueFd file;
      if (!fs::open_regular_at(tmp_.get(), name, fs::Access::Read, &file)
               .ok() ||
          fs::is_locked(file.get())) {
        continue;
      }
    }
    if (fs::remove_at(tmp_.get(), name).ok()) ++*removed;
  }
  return Status::success();
}

}  // namespace vesk
