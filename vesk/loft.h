// The loft on disk: one perch directory per listener id, each with its
// `ready` mark, its `lock`, and the mailbox directories tmp/, new/, cur/ and
// corrupt/. Every path is opened relative to an open directory with no
// symbolic link followed; a link where a perch, a mailbox directory or a
// perch file belongs is refused, and so is a home, loft, perch or mailbox
// directory that another user could change.
#ifndef VESK_LOFT_H_
#define VESK_LOFT_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk/fd.h"
#include "vesk/message.h"
#include "vesk/status.h"

namespace vesk {

// Writes all of `bytes` to `fd`. The delivery path writes message files only
// through this, so tests can make it fail.
using WriteFn = std::function<OsResult(int fd, std::string_view bytes)>;

// The open loft directory ($ZIV_HOME/veskloft).
class Loft {
 public:
  // Opens the loft under `ziv_home`. With `create`, makes the missing
  // directories (0700), whose names are durable only after
  // flush_created(); without, a missing loft is not an error: the result
  // has no directory and holds no perches.
  static Status open(const std::string& ziv_home, bool create, Loft* out);

  // Flushes the directories in which open() made new ones. Done together
  // with the perch's own flushes, so that one commit of the file system's
  // journal can cover them all.
  Status flush_created() const;

  bool exists() const { return dir_.valid(); }
  int fd() const { return dir_.get(); }
  // The loft's path, for messages.
  const std::string& path() const { return path_; }

  // The names of the entries that look like perches (valid ids), sorted.
  // Entries that are symbolic links are left out and named in *refused,
  // other entries that are not directories in *not_dirs.
  Status perch_ids(std::vector<std::string>* ids,
                   std::vector<std::string>* refused,
                   std::vector<std::string>* not_dirs) const;

 private:
  std::string path_;
  UniqueFd dir_;
  // Where open() made a directory: the home's parents, and the home itself
  // when the loft is new.
  std::vector<std::string> unflushed_;
};

// What a listener holds while it is online: the lock on `lock` and the token
// that stop requests must name.
struct ListenerLock {
  UniqueFd fd;
  std::string token;
};

// Where a message file sits while it waits.
enum class Queue {
  New,
  Cur
};

enum class ReadOutcome {
  Ok,       // *message holds it.
  Damaged,  // Unreadable, not a regular file or not a valid message; moved
            // to corrupt/ when asked to.
  Stuck,    // Like Damaged, but it could not be moved: it stays where it is.
  Gone,     // Removed or claimed by someone else meanwhile.
  Failed,   // Could not be read for a reason that says nothing about the
            // file (no descriptors or memory left, an I/O error): it stays
            // where it is, for this reader's next look or a later reader.
};

// One registered perch with its directories open.
class Perch {
 public:
  // Registers perch `id` (idempotent): creates the directories and, last,
  // `ready`, each flushed to disk.
  static Status setup(const Loft& loft, std::string_view id);

  // Opens perch `id`. *registered is false (and the status ok) when there is
  // no such perch or it has no `ready`.
  static Status open(const Loft& loft, std::string_view id, bool* registered,
                     Perch* out);

  const std::string& id() const { return id_; }

  // Stores `body` from `sender` as a new message: written under tmp/, flushed,
  // renamed into new/ without replacing anything, and new/ flushed. On
  // failure nothing is left behind in tmp/ or new/: a message whose new/
  // could not be flushed is taken back, unless a reader claimed it already,
  // in which case it counts as delivered. Only when it can be neither
  // flushed nor taken back is the status an error with *uncertain set: the
  // message may still be shown.
  Status deliver(std::string_view sender, std::string_view body,
                 const WriteFn& write, std::string* message_id,
                 bool* uncertain = nullptr) const;

  // *online is true when a listener holds the lock; *reading when a reader
  // that does not listen (`recv`) holds it.
  Status probe_online(bool* online, bool* reading = nullptr) const;

  // Takes the listener lock. *held_elsewhere is true (status ok) when another
  // listener has it.
  Status lock_listener(bool with_token, bool* held_elsewhere,
                       ListenerLock* out) const;

  // The token of the listener holding the lock ("" when none can be read).
  std::string listener_token() const;

  // Asks the listener with `token` to exit; it watches for this request.
  Status request_stop(std::string_view token) const;
  bool stop_requested(std::string_view token) const;
  void clear_stop_request() const;

  // Names of the message files waiting in `queue`, in delivery order.
  Status waiting(Queue queue, std::vector<std::string>* names) const;

  // Claims message `name` by renaming it from new/ into cur/. *claimed is
  // false when it has gone meanwhile.
  Status claim(const std::string& name, bool* claimed) const;

  // Reads message `name` from `queue`. A file that is not a regular file,
  // may not be read by us or is not a valid message is moved to corrupt/
  // when `quarantine` is set; *reason then says what was wrong with it (and
  // why it could not be moved). Any other failure to read it leaves it
  // where it is (ReadOutcome::Failed, *reason set).
  void read(Queue queue, const std::string& name, bool quarantine,
            Message* message, ReadOutcome* outcome, std::string* reason) const;

  // Removes a message from cur/ once it has been shown.
  Status remove_claimed(const std::string& name) const;

  // Removes message `name` from whichever queue holds it, looking in new/
  // and then in cur/. *found is false when it is in neither.
  Status remove_waiting(const std::string& name, bool* found) const;

  // Flushes new/ and cur/, so that removals (and the claims before them)
  // survive a crash.
  Status flush_queues() const;

  // Removes files in tmp/ that no writer holds and that were last changed
  // more than `min_age` ago. Adds the number removed to *removed.
  Status sweep_tmp(std::chrono::seconds min_age, int* removed) const;

  // Watchable handles for a listener.
  int dir_fd() const { return dir_.get(); }
  int new_fd() const { return new_.get(); }

 private:
  int queue_fd(Queue queue) const;

  std::string id_;
  std::string path_;  // For messages.
  UniqueFd dir_;
  UniqueFd tmp_;
  UniqueFd new_;
  UniqueFd cur_;
  UniqueFd corrupt_;
};

// A fresh unique name for a file in tmp/ (and the id of a message):
// "<seconds>.<nanoseconds>.<pid>.<random>", ordered by time when sorted.
std::string unique_name(std::uint64_t* time_ns);

}  // namespace vesk

#endif  // VESK_LOFT_H_
