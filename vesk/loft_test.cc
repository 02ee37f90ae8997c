/*
 * Runs the loft and its perches against a real temporary home and checks both the returned results
 * and the entries left on disk. A test that works on a registered perch creates it with
 * setup_perch and, to use it, reopens it from disk with open_perch. Messages then go through
 * deliver, waiting, claim, read and remove_claimed, while planted links, damaged files, old files
 * and held locks lead into the refusal and cleanup paths.
 */
#include "vesk/loft.h"

#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "vesk/test_support.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using support::names_in;
using support::ScopedTempDir;
using support::succeeded;
using support::write_file;

class LoftTest : public ::testing::Test {
 protected:
  // The temporary directory exists from the start but .ziv inside it does not, so a test can tell
  // whether Loft::open created anything.
  std::string ziv() const { return (home_.path() / ".ziv").string(); }
  fs::path perch_path(const std::string& id) const {
    return home_.path() / ".ziv" / "veskloft" / id;
  }

  // A failed ASSERT returns from this helper only, and the calling test goes on. The loft opened
  // here is local, so later opens start again from the file system.
  void setup_perch(const std::string& id) {
    Loft loft;
    ASSERT_TRUE(Loft::open(ziv(), true, &loft).ok());
    ASSERT_TRUE(succeeded(Perch::setup(loft, id)));
  }

  // Opens a perch that must be registered.
  void open_perch(const std::string& id, Perch* perch) {
    ASSERT_TRUE(Loft::open(ziv(), false, &loft_).ok());
    bool registered = false;
    ASSERT_TRUE(succeeded(Perch::open(loft_, id, &registered, perch)));
    ASSERT_TRUE(registered);
  }

  // Uses lstat, so a link standing in for a directory would show its own mode. The mask drops the
  // file type and keeps the set-id and sticky bits along with the permissions.
  static mode_t mode_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  }

  ScopedTempDir home_;
  Loft loft_;
};

TEST_F(LoftTest, SetupMakesAPrivateCompletePerchAndIsIdempotent) {
  setup_perch("p1");
  // The second run finds each directory present (EEXIST), checks it again and stops once `ready`
  // opens.
  setup_perch("p1");
  // No `lock` here: lock_listener creates that file on first use, not setup.
  EXPECT_EQ(
      names_in(perch_path("p1")),
      (std::vector<std::string>{"corrupt", "cur", "new", "ready", "tmp"}));
  EXPECT_EQ(mode_of(perch_path("p1").parent_path()), 0700U);
  EXPECT_EQ(mode_of(perch_path("p1")), 0700U);
  for (const char* sub : {"tmp", "new", "cur", "corrupt"}) {
    SCOPED_TRACE(sub);
    EXPECT_EQ(mode_of(perch_path("p1") / sub), 0700U);
  }
  EXPECT_EQ(mode_of(perch_path("p1") / "ready"), 0600U);
}

TEST_F(LoftTest, LookingWithoutCreatingLeavesAnEmptyHomeEmpty) {
  Loft loft;
  ASSERT_TRUE(Loft::open(ziv(), false, &loft).ok());
  EXPECT_FALSE(loft.exists());
  Perch perch;
  // Starts as true, so the check below fails unless open() really writes false.
  bool registered = true;
  ASSERT_TRUE(Perch::open(loft, "p1", &registered, &perch).ok());
  EXPECT_FALSE(registered);
  EXPECT_TRUE(names_in(home_.path()).empty());
}

TEST_F(LoftTest, PerchWithoutReadyIsNotRegistered) {
  setup_perch("p1");
  // Setup creates `ready` last, so removing it leaves what an interrupted setup would: all four
  // directories, but no registered perch.
  fs::remove(perch_path("p1") / "ready");
  Loft loft;
  ASSERT_TRUE(Loft::open(ziv(), false, &loft).ok());
  Perch perch;
  bool registered = true;
  ASSERT_TRUE(Perch::open(loft, "p1", &registered, &perch).ok());
  EXPECT_FALSE(registered);
}

// A failure says which path and why, and keeps the errno value of the call
// that failed; what the tool refuses on its own carries none.
TEST_F(LoftTest, OpenFailuresNameThePathAndKeepTheErrno) {
  const struct {
    const char* label;
    std::function<void(const fs::path& queue)> plant;
    int os_error;
    const char* before;  // The message is before + the path of new/ + after.
    const char* after;
  } kCases[] = {
      {"missing", [](const fs::path& queue) { fs::remove(queue); }, ENOENT,
       "cannot open ",
       ": No such file or directory (os error 2) (run `vesk setup p` to "
       "repair)"},
      {"a link",
       [](const fs::path& queue) {
         // The link leads to cur/, a private directory that would pass the ownership check, so the
         // refusal can come only from the link itself.
         fs::remove(queue);
         fs::create_directory_symlink(queue.parent_path() / "cur", queue);
       },
       ELOOP, "", " is a symbolic link; refusing to follow it"},
      {"writable by others",
       [](const fs::path& queue) { fs::permissions(queue, fs::perms::all); }, 0,
       "refusing to use ", ": it is writable by others (mode 0777)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    // Start from nothing each time: setup itself refuses a perch whose new/ is still a link or
    // writable by others from the case before.
    fs::remove_all(perch_path("p"));
    setup_perch("p");
    const fs::path queue = perch_path("p") / "new";
    c.plant(queue);
    ASSERT_TRUE(Loft::open(ziv(), false, &loft_).ok());
    Perch perch;
    bool registered = true;
    const Status status = Perch::open(loft_, "p", &registered, &perch);
    EXPECT_FALSE(status.ok());
    EXPECT_FALSE(registered);
    EXPECT_EQ(status.os_error(), c.os_error);
    EXPECT_EQ(status.message(), c.before + queue.string() + c.after);
  }
}

TEST_F(LoftTest, AFailedWriteDeliversNothingAndKeepsTheErrno) {
  setup_perch("p1");
  Perch perch;
  open_perch("p1", &perch);
  std::string id;
  const Status status = perch.deliver(
      "s", "body",
      [](int, std::string_view) { return OsResult::failure(ENOSPC); }, &id);
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(status.os_error(), ENOSPC);
  // The file in tmp/ already existed when the writer was called, so an empty directory shows that
  // deliver removed it again.
  EXPECT_TRUE(names_in(perch_path("p1") / "tmp").empty());
  EXPECT_TRUE(names_in(perch_path("p1") / "new").empty());
}

TEST_F(LoftTest, MessagesAreReadInDeliveryOrderAndClaimedOnce) {
  setup_perch("p1");
  Perch perch;
  open_perch("p1", &perch);
  std::vector<std::string> ids;
  for (const char* body : {"first", "", "third"}) {
    std::string id;
    ASSERT_TRUE(perch.deliver("s", body, write_all, &id).ok());
    ids.push_back(id);
  }
  EXPECT_TRUE(names_in(perch_path("p1") / "tmp").empty());
  std::vector<std::string> names;
  ASSERT_TRUE(perch.waiting(Queue::New, &names).ok());
  // File names are the message ids and begin with the delivery time, so the sorted listing must
  // match the order of the deliver calls.
  ASSERT_EQ(names, ids);

  std::vector<std::string> bodies;
  for (const std::string& name : names) {
    bool claimed = false;
    ASSERT_TRUE(perch.claim(name, &claimed).ok());
    ASSERT_TRUE(claimed);
    // The file now sits in cur/, so the rename out of new/ fails with ENOENT, which claim reports
    // as success with nothing claimed.
    ASSERT_TRUE(perch.claim(name, &claimed).ok());
    EXPECT_FALSE(claimed) << "a message is claimed only once";
    Message message;
    ReadOutcome outcome = ReadOutcome::Gone;
    std::string reason;
    perch.read(Queue::Cur, name, true, &message, &outcome, &reason);
    ASSERT_EQ(outcome, ReadOutcome::Ok) << reason;
    EXPECT_EQ(message.id, name);
    EXPECT_EQ(message.sender, "s");
    bodies.push_back(message.body);
    ASSERT_TRUE(perch.remove_claimed(name).ok());
  }
  EXPECT_EQ(bodies, (std::vector<std::string>{"first", "", "third"}));
  EXPECT_TRUE(names_in(perch_path("p1") / "new").empty());
  EXPECT_TRUE(names_in(perch_path("p1") / "cur").empty());
}

TEST_F(LoftTest, DamagedFilesAreQuarantinedNeverShown) {
  setup_perch("p1");
  Perch perch;
  open_perch("p1", &perch);
  std::string good_id;
  ASSERT_TRUE(perch.deliver("s", "good", write_all, &good_id).ok());
  // The bytes of a really delivered message, so the cases below differ from a valid file in one
  // respect only.
  const std::string good =
      support::read_file(perch_path("p1") / "new" / good_id);
  const fs::path cur = perch_path("p1") / "cur";
  // The renamed copy parses well and fails only because its id differs from the file name. The
  // fifo has no writer, so an open that waited for one would hang the test.
  const struct {
    const char* name;
    std::function<void(const fs::path&)> plant;
  } kCases[] = {
      {"garbage", [](const fs::path& p) { write_file(p, "not a message"); }},
      {"truncated",
       [&](const fs::path& p) {
         // Drops just the final "d" of the body; the header was made for all four bytes.
         write_file(p, good.substr(0, good.size() - 1));
       }},
      {"renamed copy", [&](const fs::path& p) { write_file(p, good); }},
      {"symlink",
       [&](const fs::path& p) {
         // Quarantine must move the link itself: `ready`, its target, is compared after the loop.
         fs::create_symlink(perch_path("p1") / "ready", p);
       }},
      {"fifo",
       [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"directory", [](const fs::path& p) { fs::create_directory(p); }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // "garbage" becomes "xga" and "fifo" becomes "xfi". The names must differ between cases,
    // because corrupt/ keeps earlier files and read() adds a suffix when a name is taken there.
    const std::string name = std::string("x") + c.name[0] + c.name[1];
    c.plant(cur / name);
    Message message;
    ReadOutcome outcome = ReadOutcome::Ok;
    std::string reason;
    perch.read(Queue::Cur, name, true, &message, &outcome, &reason);
    EXPECT_EQ(outcome, ReadOutcome::Damaged);
    EXPECT_FALSE(reason.empty());
    // symlink_status does not follow links, so the planted link is looked for as an entry of its
    // own.
    EXPECT_FALSE(fs::exists(fs::symlink_status(cur / name)));
    EXPECT_TRUE(
        fs::exists(fs::symlink_status(perch_path("p1") / "corrupt" / name)));
  }
  // What the links pointed at is untouched.
  EXPECT_EQ(support::read_file(perch_path("p1") / "ready"), "vesk perch 1\n");
}

TEST_F(LoftTest, ListenerLockMakesThePerchOnlineUntilReleased) {
  setup_perch("p1");
  Perch perch;
  open_perch("p1", &perch);
  bool online = true;
  ASSERT_TRUE(perch.probe_online(&online).ok());
  EXPECT_FALSE(online);
  {
    // Lives only in this block: closing its descriptor at the end releases the lock, which the
    // last probe depends on.
    ListenerLock lock;
    bool held = true;
    ASSERT_TRUE(perch.lock_listener(true, &held, &lock).ok());
    ASSERT_FALSE(held);
    ASSERT_TRUE(perch.probe_online(&online).ok());
    EXPECT_TRUE(online);
    EXPECT_EQ(perch.listener_token(), lock.token);

    // This second attempt comes from the same process, so the lock must conflict between separate
    // opens of the file. It fails before the file is rewritten, and the first token stays in
    // place.
    ListenerLock second;
    ASSERT_TRUE(perch.lock_listener(true, &held, &second).ok());
    EXPECT_TRUE(held);

    EXPECT_FALSE(perch.stop_requested(lock.token));
    // A well-formed token of 16 hex digits, so only the comparison with the listener's own token
    // can reject it.
    ASSERT_TRUE(perch.request_stop("0123456789abcdef").ok());
    EXPECT_FALSE(perch.stop_requested(lock.token)) << "another listener's";
    // Replaces the foreign request, since there is a single `stop` file per perch.
    ASSERT_TRUE(perch.request_stop(lock.token).ok());
    EXPECT_TRUE(perch.stop_requested(lock.token));
    perch.clear_stop_request();
    EXPECT_FALSE(perch.stop_requested(lock.token));
  }
  // The file still holds the old token, so the perch must count as offline because the lock is
  // free, not because the content changed.
  ASSERT_TRUE(perch.probe_online(&online).ok());
  EXPECT_FALSE(online);
  EXPECT_TRUE(names_in(perch_path("p1") / "tmp").empty());
}

TEST_F(LoftTest, SweepRemovesOnlyAbandonedOldTemporaryFiles) {
  setup_perch("p1");
  Perch perch;
  open_perch("p1", &perch);
  const fs::path tmp = perch_path("p1") / "tmp";
  // Sets the modification time to 1000000000 seconds after the epoch, far beyond the 60-second
  // limit, and leaves the access time alone. Not following links matters for "old-link", whose
  // target does not exist.
  auto age = [&](const std::string& name) {
    const timespec old[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    ASSERT_EQ(
        ::utimensat(AT_FDCWD, (tmp / name).c_str(), old, AT_SYMLINK_NOFOLLOW),
        0);
  };
  write_file(tmp / "old", "partial");
  age("old");
  write_file(tmp / "fresh", "partial");
  write_file(tmp / "old-in-use", "partial");
  age("old-in-use");
  // A link is never opened or tested for a lock; its age alone decides.
  fs::create_symlink("/nonexistent", tmp / "old-link");
  age("old-link");
  // A writer that is still at work holds a lock on its file.
  const int writer = ::open((tmp / "old-in-use").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  // Zeroed start and length cover the whole file, and an open file description lock requires l_pid
  // to be 0.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // This kind of lock belongs to the open file, not the process, so the sweep sees it through its
  // own descriptor. A classic F_SETLK lock would not conflict within one process.
  ASSERT_EQ(::fcntl(writer, F_OFD_SETLK, &lock), 0);

  int removed = 0;
  ASSERT_TRUE(perch.sweep_tmp(std::chrono::seconds(60), &removed).ok());
  ::close(writer);
  // "old" and "old-link" go; "fresh" is too young and "old-in-use" is locked.
  EXPECT_EQ(removed, 2);
  EXPECT_EQ(names_in(tmp), (std::vector<std::string>{"fresh", "old-in-use"}));
}

TEST_F(LoftTest, ConcurrentDeliveriesFromManyProcessesAllArrive) {
  constexpr int kWriters = 8;
  constexpr int kEach = 50;
  setup_perch("p");
  Perch perch;
  open_perch("p", &perch);
  // The writers start together once the parent closes the gate.
  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);
  std::vector<pid_t> writers;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // Each child closes its copy of the write end, because the read below returns only at end of
    // file, when no process has that end open. The perch's directory descriptors are inherited
    // through the fork.
    if (pid == 0) {
      ::close(gate[1]);
      char byte;
      (void)!::read(gate[0], &byte, 1);
      // Becomes the exit status, which keeps only 8 bits; at most 50 failures fit, so a bad count
      // cannot wrap round to 0.
      int failures = 0;
      for (int i = 0; i < kEach; ++i) {
        std::string id;
        const std::string body = std::to_string(w) + ":" + std::to_string(i);
        if (!perch.deliver("w" + std::to_string(w), body, write_all, &id)
                 .ok()) {
          ++failures;
        }
      }
      ::_exit(failures);
    }
    writers.push_back(pid);
  }
  ::close(gate[0]);
  ::close(gate[1]);
  for (pid_t pid : writers) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  // A set, so a message stored twice would leave fewer bodies than names; both must come to 8 * 50
  // = 400.
  std::set<std::string> bodies;
  std::vector<std::string> names;
  ASSERT_TRUE(perch.waiting(Queue::New, &names).ok());
  for (const std::string& name : names) {
    Message message;
    ReadOutcome outcome = ReadOutcome::Gone;
    std::string reason;
    // Reads straight from new/ without a claim and without quarantine, so a bad file would stay
    // where it is.
    perch.read(Queue::New, name, false, &message, &outcome, &reason);
    ASSERT_EQ(outcome, ReadOutcome::Ok) << name << ": " << reason;
    // Body "3:17" must come from sender "w3", which shows that header and body were written by the
    // same process.
    EXPECT_EQ(message.sender,
              "w" + message.body.substr(0, message.body.find(':')));
    bodies.insert(message.body);
  }
  EXPECT_EQ(names.size(), static_cast<std::size_t>(kWriters * kEach));
  EXPECT_EQ(bodies.size(), static_cast<std::size_t>(kWriters * kEach));
  EXPECT_TRUE(names_in(perch_path("p") / "tmp").empty());
}

TEST_F(LoftTest, UniqueNamesSortInTimeOrderAndAreValidIds) {
  std::uint64_t first_ns = 0;
  std::uint64_t second_ns = 0;
  const std::string first = unique_name(&first_ns);
  const std::string second = unique_name(&second_ns);
  EXPECT_NE(first, second);
  EXPECT_LE(first_ns, second_ns);
  // With equal times the order falls to the random part, so it is checked only when the clock
  // moved on.
  if (first_ns < second_ns) {
    EXPECT_LT(first, second);
  }
  // Twelve digits of seconds, nine of nanoseconds, sixteen of random and three dots make 40 bytes,
  // which leaves 24 for the process id.
  EXPECT_LE(first.size(), 64U);
}

}  // namespace
}  // namespace vesk
