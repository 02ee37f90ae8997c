// Drives the built vesk tool as a separate process, in fresh temporary homes.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/e2e/vesk_process.h"
#include "vesk/message.h"
#include "vesk/test_support.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using vesk::support::Child;
using vesk::support::child_of;
using vesk::support::count_of;
using vesk::support::Frame;
using vesk::support::kHangLimit;
using vesk::support::names_in;
using vesk::support::parse_frames;
using vesk::support::read_file;
using vesk::support::Result;
using vesk::support::ScopedTempDir;
using vesk::support::strace_works;
using vesk::support::tool_under;
using vesk::support::tree_of;
using vesk::support::under_strace;
using vesk::support::whole_frames_in;
using vesk::support::write_file;

// Reads the expected status from `<name>.exitcode` in the golden directory. std::stoi stops at the
// first non-digit, so a trailing newline does no harm, but an empty or non-numeric file throws and
// so fails the calling test.
int golden_exit_code(const std::string& name) {
  return std::stoi(read_file(fs::path(VESK_GOLDEN_DIR) / (name + ".exitcode")));
}

// Gives a test its own home and two ways to run the tool in it: run_vesk() for a command that runs
// to its end, and start() or start_live() for one that must stay up while other commands act on
// the same home. GoogleTest builds a new fixture object per test, so neither the home nor
// extra_env_ carries over.
class VeskE2eTest : public ::testing::Test {
 protected:
  // A child that exits (or is killed) before reading all its input must
  // not take the test down with SIGPIPE.
  static void SetUpTestSuite() { std::signal(SIGPIPE, SIG_IGN); }

  // Starts over in another fresh, empty home.
  void fresh_home() { home_ = std::make_unique<ScopedTempDir>(); }
  // fresh_home() replaces the object this reference comes from, so build paths anew after calling
  // it instead of keeping the reference.
  const fs::path& home() const { return home_->path(); }

  // Built anew at each call, so a child gets the home and extra_env_ as they are when it starts;
  // later changes do not reach a running child.
  std::map<std::string, std::string> env() const {
    const std::string home = home_->path().string();
    std::map<std::string, std::string> vars = {
        {"HOME", home},
        {"USERPROFILE", home},
        {"ZIV_HOME", home + "/.ziv"},
        {"VESK", VESK_TOOL_PATH},
        {"LIVE", std::string(VESK_TOOL_PATH) + " live"}};
    // Applied last, so a test can override even the variables above, as the control-character test
    // does with ZIV_HOME.
    for (const auto& [name, value] : extra_env_)
      vars[name] = value;
    return vars;
  }

  // Runs one command to its end. The input is written from a second thread while this one collects
  // the result: writing it all first could block for good once the pipe is full and the child is
  // itself waiting for its output to be read. `wrapper` is the command line put before the tool's
  // own, for example a shell or strace.
  Result run_vesk(const std::vector<std::string>& args,
                  const std::string& input = "",
                  const std::vector<std::string>& wrapper = {}) {
    Child child(args, env(), wrapper);
    std::thread feeder = child.feed(input);
    Result result = child.finish();
    feeder.join();
    return result;
  }

  // Starts a command with its input already at end of file and returns while it runs. The caller
  // owns the child and collects its status with finish() or wait().
  std::unique_ptr<Child> start(const std::vector<std::string>& args,
                               const std::vector<std::string>& wrapper = {}) {
    auto child = std::make_unique<Child>(args, env(), wrapper);
    child->close_input();
    return child;
  }

  // Starts `live id` and waits until it is online; without `with_out`, its
  // output is never read meanwhile.
  std::unique_ptr<Child> start_live(
      const std::string& id, const std::vector<std::string>& wrapper = {},
      bool with_out = true) {
    auto child = start({"live", id}, wrapper);
    // A fatal assertion cannot be used in a function that returns a value, so a listener that does
    // not come up is recorded as a failure and the child is returned all the same.
    EXPECT_TRUE(child->read_until(
        [&] {
          return child->err.find("listening as " + id) != std::string::npos;
        },
        with_out))
        << child->err;
    return child;
  }

  // Where the tool keeps the perch `id` under the default ZIV_HOME from env(). Tests look straight
  // into its tmp/, new/, cur/ and corrupt/ directories and its `ready` file, so they depend on
  // this layout.
  fs::path perch_path(const std::string& id) const {
    return home() / ".ziv" / "veskloft" / id;
  }

  std::unique_ptr<ScopedTempDir> home_ = std::make_unique<ScopedTempDir>();
  // Laid over the standard variables by env(). An entry stays in force for later commands of the
  // same test until it is erased.
  std::map<std::string, std::string> extra_env_;
};

// Runs each case in an empty home and compares the status with the recorded one. Markers are
// looked for on standard error; standard output is compared in full just for the empty list.
TEST_F(VeskE2eTest, GoldenCommandsGiveTheirMarkersAndStatuses) {
  const struct {
    // Names the `.exitcode` file, and also selects the extra checks further down, so renaming a
    // case can silently drop one of them.
    const char* golden;
    // A command that must succeed first, such as the setup a delivery needs; empty for none.
    std::vector<std::string> before;
    std::vector<std::string> args;
    std::optional<std::string> input;
    // An empty marker matches whatever is on standard error, so for such a case the status and the
    // untouched home are the real checks.
    std::string marker;
  } kCases[] = {
      {"setup", {}, {"setup", "testid"}, std::nullopt, "READY:testid"},
      {"deliver",
       {"setup", "recvr"},
       {"deliver", "recvr", "senderid"},
       "hello world\n",
       "SENT:recvr"},
      {"deliver_no_target",
       {},
       {"deliver", "nosuchid", "fromid"},
       "msg\n",
       "NO_PERCH:nosuchid"},
      {"stop_nonexistent",
       {},
       {"stop", "nosuchid"},
       std::nullopt,
       "STOPPED:nosuchid"},
      {"stop_all", {}, {"stop", "--all"}, std::nullopt, ""},
      {"list_empty",
       {},
       {"list"},
       std::nullopt,
       "No online listeners. Pass --all to include offline."},
      {"unknown_cmd",
       {},
       {"foobar"},
       std::nullopt,
       "vesk: unknown command 'foobar'"},
      {"session_resume_empty", {}, {"session-resume"}, std::nullopt, ""},
      {"cleanup_session_empty", {}, {"cleanup-session"}, std::nullopt, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.golden);
    fresh_home();
    if (!c.before.empty()) {
      ASSERT_EQ(run_vesk(c.before).code, 0);
    }
    Result result = run_vesk(c.args, c.input.value_or(""));
    EXPECT_EQ(result.code, golden_exit_code(c.golden)) << result.err;
    EXPECT_THAT(result.err, HasSubstr(c.marker));
    if (std::string(c.golden) == "unknown_cmd") {
      EXPECT_THAT(result.err, HasSubstr("Usage:"));
    }
    if (std::string(c.golden) == "list_empty") {
      EXPECT_EQ(result.out,
                read_file(fs::path(VESK_GOLDEN_DIR) / "list_empty.stdout"));
    }
    if (std::string(c.golden) == "setup") {
      EXPECT_TRUE(fs::exists(home() / ".ziv/veskloft/testid/ready"));
    }
    // Commands about unknown ids or an empty loft must not create directories as a side effect.
    // Cases that set up a perch are left out, since they do create files.
    if (c.before.empty() && std::string(c.golden) != "setup") {
      EXPECT_TRUE(tree_of(home()).empty()) << "nothing is created";
    }
  }
  // Requested help goes to standard output, while the usage text after an unknown command, checked
  // above, goes to standard error.
  EXPECT_THAT(run_vesk({"--help"}).out, HasSubstr("Usage:"));
}

TEST_F(VeskE2eTest, RoundTripKeepsEveryByteInOrderAndShowsEachOnce) {
  ASSERT_EQ(run_vesk({"setup", "p"}).code, 0);
  std::string binary;
  // Holds each byte value once, from 255 down to 0, so NUL, newline and bytes that are not valid
  // UTF-8 are covered.
  for (int i = 0; i < 256; ++i)
    binary += static_cast<char>(255 - i);
  std::string full(vesk::kMaxBodyBytes, '\0');
  for (std::size_t i = 0; i < full.size(); ++i) {
    // Runs through 251 different values before repeating: 0, 7, 14, ... 245 at i = 35, then 252 %
    // 251 = 1 at i = 36. As 251 is odd, the pattern does not line up with power-of-two blocks, so
    // a lost or swapped block shows.
    full[i] = static_cast<char>(i * 7 % 251);
  }
  // Besides the largest allowed body, these include an empty one and one that looks like the end
  // line of a frame, which must not be taken for the real end.
  const std::vector<std::string> bodies = {"first\n", "", binary, full,
                                           "--- end x\n"};
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    Result sent =
        run_vesk({"deliver", "p", "s" + std::to_string(i)}, bodies[i]);
    ASSERT_EQ(sent.code, 0) << sent.err;
    EXPECT_EQ(sent.err, "SENT:p\n");
  }
  // One byte over the limit. The counts below then show that the refused message left nothing in
  // new/ or in tmp/.
  Result too_large = run_vesk({"deliver", "p", "big"}, full + "x");
  EXPECT_EQ(too_large.code, 1);
  EXPECT_THAT(too_large.err, HasSubstr("vesk: message too large"));
  EXPECT_THAT(too_large.err, Not(HasSubstr("SENT:")));
  EXPECT_EQ(names_in(perch_path("p") / "new").size(), bodies.size());
  EXPECT_TRUE(names_in(perch_path("p") / "tmp").empty());

  Result received = run_vesk({"recv", "p"});
  ASSERT_EQ(received.code, 0) << received.err;
  std::vector<Frame> frames = parse_frames(received.out);
  ASSERT_EQ(frames.size(), bodies.size());
  std::set<std::string> ids;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(frames[i].sender, "s" + std::to_string(i));
    // Compared inside EXPECT_TRUE so that a mismatch does not print two bodies of up to
    // kMaxBodyBytes bytes.
    EXPECT_TRUE(frames[i].body == bodies[i]);
    ids.insert(frames[i].id);
  }
  // The set drops duplicates, so its size equals the number of bodies only if no two messages
  // share an id.
  EXPECT_EQ(ids.size(), bodies.size());
  // A plain recv consumes what it shows, so a second one finds nothing, and that counts as
  // success.
  Result again = run_vesk({"recv", "p"});
  EXPECT_EQ(again.code, 0);
  EXPECT_EQ(again.out, "");
}

TEST_F(VeskE2eTest, LivePrintsArrivalsAndStopEndsIt) {
  ASSERT_EQ(run_vesk({"setup", "p"}).code, 0);
  // Delivered before the listener exists, to show that live prints what is already waiting as well
  // as new arrivals.
  ASSERT_EQ(run_vesk({"deliver", "p", "early"}, "waiting\n").code, 0);
  auto live = start_live("p");
  ASSERT_TRUE(live->read_until([&] {
    // The frame adds its own newline after the body: "waiting\n" is followed by an empty line
    // before the end line, while "one" below, which has no newline, is followed directly by it.
    return live->out.find("\n\nwaiting\n\n--- end") != std::string::npos;
  }));
  for (const char* body : {"one", "two"}) {
    ASSERT_EQ(run_vesk({"deliver", "p", "later"}, body).code, 0);
    const std::string shown = std::string("\n\n") + body + "\n--- end";
    // Waiting for one body to appear before sending the next proves that an arrival is shown while
    // the listener runs, not just when it ends.
    ASSERT_TRUE(live->read_until([&] {
      return live->out.find(shown) != std::string::npos;
    })) << live->out;
  }
  Result listed = run_vesk({"list"});
  EXPECT_EQ(listed.code, 0);
  EXPECT_EQ(listed.out, "p online 0 waiting\n");
  Result second = run_vesk({"live", "p"});
  EXPECT_EQ(second.code, 1);
  EXPECT_THAT(second.err, HasSubstr("p already has a live listener"));

  Result stopped = run_vesk({"stop", "p"});
  EXPECT_EQ(stopped.code, 0);
  EXPECT_EQ(stopped.err, "STOPPED:p\n");
  // stop returns only once the listener is gone.
  EXPECT_EQ(run_vesk({"list"}).out, "");
  Result ended = live->finish();
  EXPECT_EQ(ended.code, 0);
  // The early message plus "one" and "two".
  EXPECT_EQ(parse_frames(ended.out).size(), 3U);
  EXPECT_EQ(run_vesk({"list", "--all"}).out, "p offline 0 waiting\n");
  EXPECT_TRUE(fs::exists(perch_path("p") / "ready")) << "still registered";
}

TEST_F(VeskE2eTest, KilledListenerIsOfflineAtOnceAndCanBeReplaced) {
  ASSERT_EQ(run_vesk({"setup", "p"}).code, 0);
  auto first = start_live("p");
  ASSERT_EQ(run_vesk({"list"}).out, "p online 0 waiting\n");
  ASSERT_EQ(::kill(first->pid(), SIGKILL), 0);
  // wait() gives -1 here because the child died of a signal and has no exit status of its own.
  EXPECT_EQ(first->wait(), -1);
  // Nothing was stopped or cleaned up in between, so the online state must follow the life of the
  // process and not something the listener has to undo on its way out.
  EXPECT_EQ(run_vesk({"list", "--all"}).out, "p offline 0 waiting\n");

  auto second = start_live("p");
  EXPECT_EQ(run_vesk({"list"}).out, "p online 0 waiting\n");
  // The end-of-session hook stops the listener of its own session.
  extra_env_["VESK_ID"] = "p";
  Result cleanup = run_vesk({"cleanup-session"});
  EXPECT_EQ(cleanup.code, 0);
  EXPECT_EQ(cleanup.err, "STOPPED:p\n");
  // The stopped listener must end normally with 0, unlike the killed one.
  EXPECT_EQ(second->finish().code, 0);
}

// A way to end a listener from outside.
struct Ending {
  const char* name;
  // Gets a borrowed pointer and just triggers the end; the caller still owns the child and must
  // collect it with finish().
  std::function<void(Child*)> end;
};

// The signals a listener ends on.
std::vector<Ending> signal_endings() {
  std::vector<Ending> endings;
  for (const auto& [name, signal] :
       {std::pair{"SIGTERM", SIGTERM}, std::pair{"SIGINT", SIGINT},
        std::pair{"SIGHUP", SIGHUP}}) {
    // Before C++20 a lambda cannot capture a structured binding, hence the copy into a plain
    // variable. `name` needs no copy of its text, as it points to a string literal.
    const int number = signal;
    endings.push_back({name, [number](Child* c) { ::kill(c->pid(), number); }});
  }
  return endings;
}

TEST_F(VeskE2eTest, ListenerEndsOnSignalOrWhenItsReaderGoes) {
  std::vector<Ending> endings = signal_endings();
  // The perch is empty, so the listener has nothing to write at this point and must notice the
  // closed output without a failing write.
  endings.push_back({"reader closed", [](Child* c) { c->close_output(); }});
  ASSERT_EQ(run_vesk({"setup", "p"}).code, 0);
  for (const auto& c : endings) {
    SCOPED_TRACE(c.name);
    // The same perch serves for each ending, so the next start also shows that the previous
    // listener let go of it.
    auto live = start_live("p");
    c.end(live.get());
    EXPECT_EQ(live->finish().code, 0);
    EXPECT_EQ(run_vesk({"list"}).out, "");
  }
}

TEST_F(VeskE2eTest, StopAllStopsEveryListener) {
  for (const char* id : {"a", "b", "c"}) {
    ASSERT_EQ(run_vesk({"setup", id}).code, 0);
  }
  auto a = start_live("a");
  auto c = start_live("c");
  Result stopped = run_vesk({"stop", "--all"});
  EXPECT_EQ(stopped.code, 0);
  // b has no listener and is still reported as stopped, with status 0. The whole text is compared,
  // so the order by id matters too.
  EXPECT_EQ(stopped.err, "STOPPED:a\nSTOPPED:b\nSTOPPED:c\n");
  EXPECT_EQ(a->finish().code, 0);
  EXPECT_EQ(c->finish().code, 0);
}

// Kills deliveries at random moments and then checks the two places a message passes through: what
// reached new/ must be whole, and what stayed in tmp/ must be swept later.
TEST_F(VeskE2eTest, KilledDeliveriesNeverLeaveAPartialMessage) {
  ASSERT_EQ(run_vesk({"setup", "p"}).code, 0);
  // The largest body makes the write long, which gives the kill more chance to land in the middle
  // of it.
  const std::string body(vesk::kMaxBodyBytes, 'b');
  std::mt19937 random(std::random_device{}());
  // Up to 20 ms, so a kill may come before the write, during it or after the delivery is complete.
  std::uniform_int_distribution<int> delay_us(0, 20000);
  for (int round = 0; round < 25; ++round) {
    Child child({"deliver", "p", "s"}, env());
    std::thread feeder = child.feed(body);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ::kill(child.pid(), SIGKILL);
    // The status is not checked, since a delivery may have finished before the kill. Collecting
    // the child comes before the join because the feeder may still be blocked on a pipe that the
    // child no longer reads.
    child.finish();
    feeder.join();
  }
  // new/ may hold from 0 to 25 messages, depending on how the kills fell; the rule is just that
  // each one parses and has its full body.
  for (const std::string& name : names_in(perch_path("p") / "new")) {
    vesk::Message message;
    std::string error;
    EXPECT_TRUE(vesk::parse_message(read_file(perch_path("p") / "new" / name),
                                    &message, &error))
        << name << ": " << error;
    EXPECT_TRUE(message.body == body);
  }
  // Whatever the kills left in tmp/, plus one certain leftover, is swept once
  // it is old enough; a fresh file may still be in use and stays.
  const fs::path tmp = perch_path("p") / "tmp";
  // Makes sure that there is something to sweep even if no kill happened to leave a file in tmp/.
  write_file(tmp / "000000000001.000000000.1.0000000000000000", "vesk-mes");
  for (const std::string& name : names_in(tmp)) {
    // The first entry is the access time, left as it is by UTIME_OMIT; the second sets the
    // modification time to a moment long past, so the files count as old without waiting.
    const timespec old[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (tmp / name).c_str(), old, 0), 0);
  }
  // Written after the loop, so it keeps its present modification time.
  write_file(tmp / "fresh", "in progress");
  Result cleanup = run_vesk({"cleanup-session"});
  EXPECT_EQ(cleanup.code, 0);
  EXPECT_THAT(cleanup.err, HasSubstr("vesk: removed "));
  EXPECT_EQ(names_in(tmp), std::vector<std::string>{"fresh"});
}

// Replaces one part of the layout at a time with a link to an outside directory. Each command must
// then fail with the same refusal, and the outside directory must stay empty.
TEST_F(VeskE2eTest, PlantedSymlinksAreRefusedAndNothingIsWrittenOutside) {
  const struct {
    const char* name;
    // True when the link takes the place of something inside a perch that setup made; false when
    // the perch must not exist yet.
    bool set_up_first;
    const char* replaced;  // Under the loft, replaced by a link to outside.
    std::vector<std::vector<std::string>> commands;
  } kCases[] = {
      {"loft", false, "", {{"setup", "p"}, {"deliver", "p", "s"}}},
      {"perch", false, "p", {{"setup", "p"}, {"deliver", "p", "s"}}},
      {"tmp", true, "p/tmp", {{"deliver", "p", "s"}, {"setup", "p"}}},
      {"new", true, "p/new", {{"deliver", "p", "s"}, {"recv", "p"}}},
      {"lock", true, "p/lock", {{"live", "p"}, {"recv", "p"}, {"list"}}},
      {"ready", true, "p/ready", {{"deliver", "p", "s"}, {"setup", "p"}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    fresh_home();
    ScopedTempDir outside;
    const fs::path loft = home() / ".ziv" / "veskloft";
    if (c.set_up_first) {
      ASSERT_EQ(run_vesk({"setup", "p"}).code, 0);
    } else {
      fs::create_directories(home() / ".ziv");
    }
    fs::path victim = loft / c.replaced;
    // Appending an empty path leaves a trailing slash, as in "veskloft/", and a link cannot be
    // created under such a name, so the plain loft path is used.
    if (std::string(c.replaced).empty()) victim = loft;
    fs::remove_all(victim);
    // The "perch" case needs a loft to hold the link, and nothing has made one yet. For the loft
    // case it must stay absent, since the link itself goes there.
    if (!std::string(c.replaced).empty()) fs::create_directories(loft);
    // `lock` and `ready` are replaced by a link to a directory as well, so the refusal has to come
    // from the link itself and not from what it points to.
    fs::create_directory_symlink(outside.path(), victim);
    for (const auto& args : c.commands) {
      SCOPED_TRACE(args[0]);
      Result result = run_vesk(args, "payload");
      EXPECT_EQ(result.code, 1);
      EXPECT_THAT(result.err,
                  HasSubstr("is a symbolic link; refusing to follow it"));
    }
    EXPECT_TRUE(tree_of(outside.path()).empty());
  }
}

// ---- Hostile conditions
// ------------------------------------------------------

bool running_as_root() {
  // Permission checks go by the effective user id. Root passes them, so a file of mode 000 would
  // still be readable and the cases built on that would not test anything.
  return ::geteuid() == 0;
}

// Spoils the oldest of three messages in different ways. A reader must report it once, show the
// other two in order, and not be held up by it later.
TEST_F(VeskE2eTest, UnreadableMessageFilesAreSetAsideAndTheRestIsShown) {
  const struct {
    const char* name;
    bool needs_unprivileged;  // root reads and moves anything
    // The queue that holds the spoilt file when recv runs. Messages arrive in new/; a reader moves
    // them to cur/ when it claims them.
    const char* queue;
    std::function<void(const fs::path& file, const fs::path& perch)> spoil;
  } kCases[] = {
      {"mode 000 in new/", true, "new",
       [](const fs::path& file, const fs::path&) { ::chmod(file.c_str(), 0); }},
      {"mode 000 in cur/", true, "cur",
       [](const fs::path& file, const fs::path&) { ::chmod(file.c_str(), 0); }},
      {"mode 000 and corrupt/ closed", true, "new",
       [](const fs::path& file, const fs::path& perch) {
         ::chmod(file.c_str(), 0);
         ::chmod((perch / "corrupt").c_str(), 0500);
       }},
      {"a socket in new/", false, "new",
       [](const fs::path& file, const fs::path&) {
         fs::remove(file);
         // Bound by its short relative name: the full path may be too long
         // for a socket address.
         const int here = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
         // The working directory belongs to the whole process and is inherited by children, so it
         // is changed just for the bind and put back before another command is run.
         ASSERT_EQ(::chdir(file.parent_path().c_str()), 0);
         const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         // The address was zeroed and one byte is held back, so the copied name stays terminated.
         std::strncpy(address.sun_path, file.filename().c_str(),
                      sizeof address.sun_path - 1);
         const int bound =
             ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
         // Saved at once, because close() may overwrite errno before the message is made.
         const int err = errno;
         ::close(fd);
         // Going back comes before the check of `bound`, since a failed assertion returns from
         // here and would otherwise leave the process inside the perch.
         ASSERT_EQ(::fchdir(here), 0);
         ::close(here);
         ASSERT_EQ(bound, 0) << std::generic_category().message(err);
       }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.needs_unprivileged && running_as_root()) continue;
    fresh_home();
    ASSERT_EQ(run_vesk({"setup", "p"}).code, 0);
    for (const char* body : {"first", "second", "third"}) {
      ASSERT_EQ(run_vesk({"deliver", "p", "s"}, body).code, 0);
    }
    const fs::path perch = perch_path("p");
    // The name of the message "first": names come in delivery order, as the frames "second" and
    // "third" expected below confirm.
    const std::string spoilt = names_in(perch / "new").front();
    if (std::string(c.queue) == "cur") {
      // Moved by hand to stand for a message that an earlier reader claimed and did not finish.
      fs::rename(perch / "new" / spoilt, perch / "cur" / spoilt);
    }
    c.spoil(perch / c.queue / spoilt, perch);

    Result received = run_vesk({"recv", "p"});
    // The status is 1 even though two messages were shown properly, so a caller can tell that
    // something was left out.
    EXPECT_EQ(received.code, 1) << "something was set aside";
    std::vector<Frame> frames = parse_frames(received.out);
    ASSERT_EQ(frames.size(), 2U) << received.err;
    EXPECT_EQ(frames[0].body, "second");
    EXPECT_EQ(frames[1].body, "third");
    EXPECT_EQ(count_of(received.err,
                       "vesk: set aside message file " + spoilt + " of p: "),
              1U)
        << received.err;
    // Set aside for good when it could be moved; otherwise only skipped,
    // and it never blocks what arrives later.
    ASSERT_EQ(run_vesk({"deliver", "p", "s"}, "fourth").code, 0);
    Result later = run_vesk({"recv", "p"});
    frames = parse_frames(later.out);
    ASSERT_EQ(frames.size(), 1U) << later.err;
    EXPECT_EQ(frames[0].body, "fourth");
    ::chmod((perch / "corrupt").c_str(), 0700);
  }
}

TEST_F(VeskE2eTest, ListenerReportsASetAsideFileOnceAndKeepsShowing) {
  // Each arrival makes the listener look at its queues again; a file that
  // could not be moved into corrupt/ is met again at every look.
  const struct {
    const char* name;
    // Done by making renameat2 fail under strace, so it works for root too, where closing the
    // directory by mode would not.
    bool corrupt_closed;  // every move into corrupt/ fails
    const char* report;
    // What must be in cur/ at the end. The failed move leaves the file there, since it had already
    // been claimed out of new/.
    std::vector<std::string> left_in_cur;
    std::vector<std::string> in_corrupt;
  } kCases[] = {
      {"moved", false, "moved to corrupt/: ", {}, {"0-damaged"}},
      {"cannot be moved", true, "skipped: ", {"0-damaged"}, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.corrupt_closed && !strace_works()) continue;
    fresh_home();
    ASSERT_EQ(run_vesk({"setup", "p"}).code, 0);
    const fs::path perch = perch_path("p");
    // Put straight into new/ before the listener starts, so it is met at the first look.
    write_file(perch / "new" / "0-damaged", "not a message");
    // Only the moves into corrupt/ never replace what is there.
    auto live =
        start_live("p", c.corrupt_closed ? under_strace("renameat2:error=EIO")
                                         : std::vector<std::string>{});
    // Three arrivals make the listener look at its queues at least three more times, yet the count
    // below expects a single report.
    for (const char* body : {"one", "two", "three"}) {
      ASSERT_EQ(run_vesk({"deliver", "p", "s"}, body).code, 0);
      const std::string shown = std::string("\n\n") + body + "\n--- end";
      ASSERT_TRUE(live->read_until([&] {
        return live->out.find(shown) != std::string::npos;
      })) << live->out;
    }
    ASSERT_EQ(run_vesk({"stop", "p"}).code, 0);
    Result ended = live->finish();
    // The listener remembers the trouble until it ends: the stop was orderly, but the status is
    // still 1.
    EXPECT_EQ(ended.code, 1) << "something was set aside";
    EXPECT_EQ(count_of(ended.err, "set aside message file 0-damaged of p: "),
              1U)
        << ended.err;
    EXPECT_THAT(ended.err,
                HasSubstr("0-damaged of p: " + std::string(c.report)));
    EXPECT_EQ(names_in(perch / "cur"), c.left_in_cur);
    EXPECT_EQ(names_in(perch / "corrupt"), c.in_corrupt);
  }
}

// Follows a delivery whose final flush fails through three outcomes: taken back cleanly gives
// status 1, not removable gives 3, and removed without a flushed removal gives 3 as well.
TEST_F(VeskE2eTest, DeliveryWhoseQueueCannotBeFlushedIsTakenBack) {
  SKIP_WITHOUT_STRACE();
  ASSERT_EQ(run_vesk({"setup", "p"}).code, 0);
  // The second fsync of a delivery is the one of new/ after the move.
  Result failed = run_vesk({"deliver", "p", "s"}, "maybe",
                           under_strace("fsync:error=EIO:when=2"));
  EXPECT_EQ(failed.code, 1) << failed.err;
  EXPECT_THAT(failed.err, Not(HasSubstr("SENT:")));
  EXPECT_THAT(failed.err, HasSubstr("cannot flush "));
  EXPECT_THAT(failed.err, HasSubstr("nothing delivered"));
  // The message had already been moved into new/ when the flush failed, so an empty queue shows
  // that it was removed again.
  EXPECT_TRUE(names_in(perch_path("p") / "new").empty());
  EXPECT_TRUE(names_in(perch_path("p") / "tmp").empty());
  Result received = run_vesk({"recv", "p"});
  EXPECT_EQ(received.code, 0);
  EXPECT_EQ(received.out, "") << "status 1 means not delivered";

  // When it can be neither flushed nor taken back, the status says so.
  std::vector<std::string> stubborn = under_strace("fsync:error=EIO:when=2");
  for (const char* more :
       {"inject=unlinkat:error=EIO", "inject=renameat2:error=EIO:when=2"}) {
    // Each further injection needs its own -e. Here unlinkat fails at every call, while renameat2
    // lets the first call through and fails the second, so both ways of getting the message out of
    // new/ are closed.
    stubborn.insert(stubborn.end(), {"-e", more});
  }
  Result doubtful = run_vesk({"deliver", "p", "s"}, "maybe", stubborn);
  // Status 3 is kept apart from 1 because the message may still be read: a sender who resends
  // after 3 risks a duplicate, after 1 not.
  EXPECT_EQ(doubtful.code, 3) << doubtful.err;
  EXPECT_THAT(doubtful.err, Not(HasSubstr("SENT:")));
  EXPECT_THAT(doubtful.err, HasSubstr("in doubt"));
  // Also takes the doubtful message out of the perch, so the next part starts with an empty queue.
  ASSERT_EQ(run_vesk({"recv", "p"}).code, 0);

  // Taken back, but the removal cannot be flushed either: a crash could
  // still bring the message back, so that is in doubt too.
  Result unflushed = run_vesk({"deliver", "p", "s"}, "maybe",
                              under_strace("fsync:error=EIO:when=2+"));
  EXPECT_EQ(unflushed.code, 3) << unflushed.err;
  EXPECT_THAT(unflushed.err, HasSubstr("was taken back, but that could not "
                                       "be flushed either"));
  // The file is gone from new/ as far as can be seen; the doubt is just about what a crash would
  // bring back.
  EXPECT_TRUE(names_in(perch_path("p") / "new").empty());
}

TEST_F(VeskE2eTest, KeptMessagesSurviveAReaderThatStopsEarlyUntilAcknowledged) {
  ASSERT_EQ(run_vesk({"setup", "p"}).code, 0);
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(run_vesk({"deliver", "p", "s"}, "m" + std::to_string(i)).code, 0);
  }
  // The reader takes the first frame and goes away.
  const std::vector<std::string> first_frame = {"bash", "-c",
                                                "\"$0\" \"$@\" | head -n 7"};
  // Seven lines make up one frame here, which the check for a single frame confirms. Without
  // pipefail the shell returns the status of head, so the 0 below is that of the pipeline's last
  // command.
  Result cut = run_vesk({"recv", "--keep", "p"}, "", first_frame);
  EXPECT_EQ(cut.code, 0) << cut.err;
  ASSERT_EQ(parse_frames(cut.out).size(), 1U);

  Result all = run_vesk({"recv", "--keep", "--json", "p"});
  ASSERT_EQ(all.code, 0) << all.err;
  // With --json a message takes one line, so counting newlines counts messages.
  EXPECT_EQ(count_of(all.out, "\n"), 5U) << "every message is still there";
  Result framed = run_vesk({"recv", "--keep", "p"});
  std::vector<Frame> frames = parse_frames(framed.out);
  ASSERT_EQ(frames.size(), 5U);
  EXPECT_EQ(frames[0].body, "m0");

  // The id printed in a frame is what ack takes. Removing m0 and m1 leaves three messages, the
  // first of them m2.
  Result acked = run_vesk({"ack", "p", frames[0].id, frames[1].id});
  EXPECT_EQ(acked.code, 0) << acked.err;
  EXPECT_EQ(acked.err, "");
  // Acknowledging twice is harmless, but an id that is not waiting (as a
  // mistyped one, or one of another perch) is pointed out.
  for (const std::string& gone : {frames[0].id, std::string("0-mistyped")}) {
    Result again = run_vesk({"ack", "p", gone});
    EXPECT_EQ(again.code, 0);
    EXPECT_EQ(again.err, "vesk: ack: no message " + gone +
                             " is waiting for p (acknowledged before, or not "
                             "a message of p)\n");
  }
  // Seen from a queue directory, this id would lead to the perch's own `ready` file. It is
  // rejected as a usage error, status 2, and the file must survive.
  EXPECT_EQ(run_vesk({"ack", "p", "../ready"}).code, 2);
  EXPECT_TRUE(fs::exists(perch_path("p") / "ready"));
  frames = parse_frames(run_vesk({"recv", "p"}).out);
  ASSERT_EQ(frames.size(), 3U);
  EXPECT_EQ(frames[0].body, "m2");
}

// Loosens one directory at a time after a message has been delivered. Reading and writing commands
// alike must be refused, and the message must still be there once the directory is put right.
TEST_F(VeskE2eTest, LoftThatOthersCanChangeIsRefused) {
  const struct {
    const char* name;
    const char* dir;  // under the home
    mode_t mode;      // 0: given to another user instead (needs root)
    // Where both the group and others may write, as with 0777 and 0733, the expected report names
    // the others; the group is named when it alone has the right, as with 0770.
    const char* reason;
  } kCases[] = {
      {"home writable by others", ".ziv", 0777,
       "it is writable by others (mode 0777)"},
      {"loft writable by its group", ".ziv/veskloft", 0770,
       "it is writable by its group (mode 0770)"},
      {"perch writable by others", ".ziv/veskloft/p", 0703,
       "it is writable by others (mode 0703)"},
      {"new/ writable by others", ".ziv/veskloft/p/new", 0733,
       "it is writable by others (mode 0733)"},
      {"perch of another user", ".ziv/veskloft/p", 0,
       "it belongs to user id 4242, not to you"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    fresh_home();
    ASSERT_EQ(run_vesk({"setup", "p"}).code, 0);
    ASSERT_EQ(run_vesk({"deliver", "p", "s"}, "private").code, 0);
    const fs::path dir = home() / c.dir;
    // Giving a directory to another user id takes root, so without it this case is left out.
    if (c.mode == 0 && !running_as_root()) continue;
    ASSERT_EQ(c.mode != 0 ? ::chmod(dir.c_str(), c.mode)
                          : ::chown(dir.c_str(), 4242, 4242),
              0);
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"setup", "p"},
                                               {"deliver", "p", "boss"},
                                               {"recv", "p"},
                                               {"list", "--all"}}) {
      SCOPED_TRACE(args[0]);
      Result result = run_vesk(args, "planted");
      EXPECT_EQ(result.code, 1);
      // The refusal names the loosened directory itself, which may lie above or inside the perch
      // the command asked for.
      EXPECT_THAT(result.err, HasSubstr("refusing to use " + dir.string() +
                                        ": " + c.reason));
      EXPECT_THAT(result.err, Not(HasSubstr("SENT:")));
      EXPECT_EQ(result.out, "");
    }
    ::chmod(dir.c_str(), 0700);
    // Takes the directory back after the chown case; for the others it sets the owner that is
    // already there.
    if (::chown(dir.c_str(), ::geteuid(), ::getegid()) != 0) {
      ADD_FAILURE() << "cannot take " << dir << " back";
    }
    // Finding just "private" shows two things: the refused deliveries of "planted" left nothing,
    // and the refused recv did not consume the message.
    std::vector<Frame> frames = parse_frames(run_vesk({"recv", "p"}).out);
    ASSERT_EQ(frames.size(), 1U);
    EXPECT_EQ(frames[0].body, "private");
  }
}

TEST_F(VeskE2eTest, NoRawControlCharacterReachesTheScreen) {
  // A home whose name holds an escape sequence, a C1 control and DEL.
  const fs::path odd = home() / "x\x1b[31m\xc2\x9by\x7f";
  fs::create_directories(odd);
  ::chmod(odd.c_str(), 0777);
  // Makes the odd directory the tool's home, so that its name ends up in the refusal text.
  extra_env_["ZIV_HOME"] = odd.string();
  Result result = run_vesk({"setup", "p"});
  EXPECT_EQ(result.code, 1);
  EXPECT_THAT(result.err, HasSubstr("x\\x1b[31m\\u{9b}y\\x7f: it is writable"));
  extra_env_.erase("ZIV_HOME");
  ASSERT_EQ(run_vesk({"setup", "p"}).code, 0);
  // A file name with controls set aside, and a body with DEL and C1.
  write_file(perch_path("p") / "new" / "0-\x1b]0;owned\x07", "junk");
  // The space after \x1b is needed: a hex escape takes in as many hex digits as follow, so the
  // letter b would become part of it.
  ASSERT_EQ(run_vesk({"deliver", "p", "s"}, "a\x7f\xc2\x9b\x1b b").code, 0);
  Result json = run_vesk({"recv", "--json", "p"});
  EXPECT_EQ(json.code, 1);
  EXPECT_THAT(json.out, HasSubstr("\"body\":\"a\\u007f\\u009b\\u001b b\""));
  EXPECT_THAT(json.err, HasSubstr("0-\\x1b]0;owned\\x07"));
  for (const std::string& text : {json.out, json.err, result.err}) {
    for (char c : text) {
      // Plain char may be signed, and a byte such as 0xc2 would then be negative and wrongly count
      // as below 0x20.
      const auto byte = static_cast<unsigned char>(c);
      EXPECT_FALSE((byte < 0x20 && byte != '\n') || byte == 0x7f) << text;
    }
    // Both bytes of a C1 control are above 0x7f and pass the loop above, so the pair is looked for
    // separately.
    EXPECT_EQ(text.find("\xc2\x9b"), std::string::npos) << text;
  }
}

TEST_F(VeskE2eTest, ListenerHonoursSignalsWithoutASignalDescriptor) {
  SKIP_WITHOUT_STRACE();
  ASSERT_EQ(run_vesk({"setup", "p"}).code, 0);
  // Makes signalfd4 fail as if there were no descriptors left, which forces the listener to take
  // signals in another way.
  const std::vector<std::string> no_signalfd =
      under_strace("signalfd4:error=EMFILE");
  const struct {
    const char* name;
    bool traced;  // the tool runs under strace, as its child
    bool nohup;
  } kCases[] = {
      {"signal descriptor", false, false},
      {"fallback", true, false},
      {"signal descriptor under nohup", false, true},
      {"fallback under nohup", true, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> wrapper;
    // An ignored signal stays ignored across exec, which is how nohup works too. The last word,
    // "sh", fills $0, so "$@" starts with the real command.
    if (c.nohup) wrapper = {"bash", "-c", "trap '' HUP; exec \"$@\"", "sh"};
    if (c.traced) {
      wrapper.insert(wrapper.end(), no_signalfd.begin(), no_signalfd.end());
    }
    auto live = start_live("p", wrapper);
    // Under strace the started process is strace itself and the signal has to go to its child.
    // Without it, the shell's exec keeps the process id, so live->pid() is already the tool.
    const pid_t tool = c.traced ? child_of(live->pid()) : live->pid();
    ASSERT_GT(tool, 0);
    ASSERT_EQ(::kill(tool, SIGHUP), 0);
    if (c.nohup) {
      // Ignored as its parent asked: the listener stays online.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      EXPECT_EQ(run_vesk({"list"}).out, "p online 0 waiting\n");
      // SIGTERM was not ignored, so it must still end a listener that SIGHUP left running.
      ASSERT_EQ(::kill(tool, SIGTERM), 0);
    }
    Result ended = live->finish();
    EXPECT_EQ(ended.code, 0) << ended.err;
    EXPECT_EQ(run_vesk({"list"}).out, "");
  }
}

TEST_F(VeskE2eTest, SmallCommandLinePoints) {
  ASSERT_EQ(run_vesk({"setup", "p"}).code, 0);
  // `<&-` closes standard input entirely, which differs from an empty input: the golden and
  // round-trip tests show that an empty body is a valid message.
  const std::vector<std::string> shell = {"bash", "-c", "\"$0\" \"$@\" <&-"};
  Result closed = run_vesk({"deliver", "p", "s"}, "", shell);
  EXPECT_EQ(closed.code, 1);
  EXPECT_THAT(closed.err,
              HasSubstr("vesk: standard input is closed; nothing delivered"));
  EXPECT_TRUE(names_in(perch_path("p") / "new").empty());
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{
           {"setup", "--help"}, {"deliver", "-h"}, {"recv", "--help"}}) {
    Result help = run_vesk(args);
    EXPECT_EQ(help.code, 0) << args[0];
    EXPECT_THAT(help.out, HasSubstr("Usage:"));
  }
  // Help that cannot be written is a failure, not a silent success.
  for (const char* help : {"--help", "recv --help"}) {
    // The arguments are part of the shell text, so "recv --help" is split into two words there.
    // Writing to /dev/full fails with "no space left on device".
    Result full = run_vesk(
        {}, "", {"bash", "-c", std::string("\"$0\" ") + help + " > /dev/full"});
    EXPECT_EQ(full.code, 1) << help;
    EXPECT_THAT(full.err, HasSubstr("vesk: cannot write to standard output: "));
  }
  Result extra = run_vesk({"-h", "extra"});
  EXPECT_EQ(extra.code, 2);
  EXPECT_THAT(extra.err, HasSubstr("Usage:"));
}

// Makes one system call fail once for the oldest message, at each step of reading and for each
// kind of reader. The message must be reported, left in place and shown by a later look, not set
// aside as damaged.
TEST_F(VeskE2eTest, AReaderThatCannotReadForNowLeavesTheMessageWaiting) {
  SKIP_WITHOUT_STRACE();
  // Errors that say nothing about the file itself, at each step of reading
  // it: opening, inspecting (by name, then the open file) and reading.
  const struct {
    const char* step;
    const char* inject;
    // A second injection: a sanitizer's runtime inspects an open file with
    // the fstat call itself, where the C library uses newfstatat.
    const char* also = nullptr;
  } kFaults[] = {
      {"open", "openat:error=EMFILE:when=1"},
      {"interrupted open", "openat:error=EINTR:when=1"},
      {"inspect by name", "newfstatat:error=ENFILE:when=1"},
      {"inspect the open file", "newfstatat:error=ENOMEM:when=2",
       "fstat:error=ENOMEM:when=1"},
      {"read", "read:error=EIO:when=1"},
  };
  const std::vector<std::vector<std::string>> kReaders = {
      {"recv", "p"}, {"recv", "--keep", "p"}, {"live", "p"}};
  for (const auto& fault : kFaults) {
    for (const auto& reader : kReaders) {
      SCOPED_TRACE(std::string(fault.step) + " in " + reader[0] + " " +
                   reader[1]);
      fresh_home();
      ASSERT_EQ(run_vesk({"setup", "p"}).code, 0);
      ASSERT_EQ(run_vesk({"deliver", "p", "s"}, "troubled").code, 0);
      ASSERT_EQ(run_vesk({"deliver", "p", "s"}, "fine").code, 0);
      // Symbolic links are resolved first because the path of an open file is reported in resolved
      // form, and -P has to match it.
      const fs::path perch = fs::canonical(perch_path("p"));
      // The file of "troubled", which was delivered first.
      const std::string name = names_in(perch / "new").front();
      // Only the calls on this one message file fail: by its name, or by
      // the path of the open file in either queue.
      std::vector<std::string> wrapper = under_strace(fault.inject);
      // Adds the second injection where there is one; which of the two takes effect depends on the
      // call the running build makes.
      if (fault.also != nullptr) {
        wrapper.insert(wrapper.end(),
                       {"-e", std::string("inject=") + fault.also});
      }
      for (const std::string& path : {name, (perch / "new" / name).string(),
                                      (perch / "cur" / name).string()}) {
        wrapper.insert(wrapper.end(), {"-P", path});
      }
      Result first;
      if (reader[0] == "live") {
        auto live = start_live("p", wrapper);
        ASSERT_TRUE(live->read_until([&] {
          // "fine" was delivered after the troubled message, so showing it proves that the failure
          // did not stop the reader.
          return live->out.find("\n\nfine\n--- end") != std::string::npos;
        })) << live->err;
        // The listener looks again at its next rescan, here on an arrival.
        ASSERT_EQ(run_vesk({"deliver", "p", "s"}, "later").code, 0);
        ASSERT_TRUE(live->read_until([&] {
          return live->out.find("\n\ntroubled\n--- end") != std::string::npos &&
                 live->out.find("\n\nlater\n--- end") != std::string::npos;
        })) << live->err;
        ASSERT_EQ(run_vesk({"stop", "p"}).code, 0);
        first = live->finish();
      } else {
        first = run_vesk(reader, "", wrapper);
        std::vector<Frame> frames = parse_frames(first.out);
        ASSERT_EQ(frames.size(), 1U) << first.err;
        EXPECT_EQ(frames[0].body, "fine");
      }
      // Holds for the listener as well, although it did show the message on its second look.
      EXPECT_EQ(first.code, 1) << "the failure is reported";
      EXPECT_EQ(count_of(first.err, "vesk: cannot show message file " + name +
                                        " of p now ("),
                1U)
          << first.err;
      EXPECT_THAT(first.err, HasSubstr("; it stays for a later reader"));
      EXPECT_THAT(first.err, Not(HasSubstr("set aside")));
      EXPECT_TRUE(names_in(perch / "corrupt").empty());
      // The listener has shown all three messages by now, so nothing is left for a later reader.
      if (reader[0] == "live") continue;
      Result later = run_vesk({"recv", "p"});
      EXPECT_EQ(later.code, 0) << later.err;
      std::vector<Frame> frames = parse_frames(later.out);
      ASSERT_FALSE(frames.empty()) << later.err;
      // After recv --keep this reader also gets "fine", so just the first frame is checked. It
      // must be the troubled message, still in its old place in the order, and the id in a frame
      // equals the file name.
      EXPECT_EQ(frames[0].id, name);
      EXPECT_EQ(frames[0].body, "troubled");
    }
  }
}

TEST_F(VeskE2eTest, AKeepingReaderClaimsSoATakeBackNeverContradictsIt) {
  SKIP_WITHOUT_STRACE();
  ASSERT_EQ(run_vesk({"setup", "p"}).code, 0);
  // The flush of new/ fails, late: a keeping reader comes in between.
  Child deliver({"deliver", "p", "s"}, env(),
                under_strace("fsync:error=EIO:delay_enter=2000000:when=2"));
  std::thread feeder = deliver.feed("takeback-me");
  const fs::path fresh = perch_path("p") / "new";
  const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
  // The message becomes visible in new/ before the delayed flush. The delay of 2000000
  // microseconds leaves two seconds for the reader to come in; the deadline keeps a failed
  // delivery from hanging the test.
  while (names_in(fresh).empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Even with --keep the reader claims the message by moving it out of new/, so the deliverer can
  // no longer take it back there.
  Result seen = run_vesk({"recv", "--keep", "--json", "p"});
  Result delivered = deliver.finish();
  feeder.join();
  ASSERT_THAT(seen.out, HasSubstr("\"body\":\"takeback-me\"")) << seen.err;
  // A reader has it, so it is delivered: status 1 would invite a resend.
  EXPECT_EQ(delivered.code, 0) << delivered.err;
  EXPECT_THAT(delivered.err, HasSubstr("SENT:p"));
  EXPECT_EQ(
      count_of(run_vesk({"recv", "--keep", "--json", "p"}).out, "takeback-me"),
      1U)
      << "kept until acknowledged";
}

// Covers a message that moves from new/ to cur/ between the steps of an ack. An ack that looked
// through the two queues just once could miss it and still report success.
TEST_F(VeskE2eTest, AnAckNeverMissesAMessageClaimedMeanwhile) {
  SKIP_WITHOUT_STRACE();
  ASSERT_EQ(run_vesk({"setup", "p"}).code, 0);
  ASSERT_EQ(run_vesk({"deliver", "p", "s"}, "order-X").code, 0);
  const fs::path perch = perch_path("p");
  const std::string name = names_in(perch / "new").front();
  // The ack pauses after its first removal; meanwhile a reader claims the
  // message into cur/ and dies before removing it.
  Child ack({"ack", "p", name}, env(),
            under_strace("unlinkat:delay_exit=1000000:when=1"));
  ack.close_input();
  const pid_t tool = tool_under(&ack);
  ASSERT_GT(tool, 0);
  // /proc/<pid>/syscall starts with the number of the call in which the process is blocked. The
  // space keeps a number from matching a longer one that begins with the same digits.
  const std::string in_unlinkat = std::to_string(SYS_unlinkat) + " ";
  std::string syscall;
  const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
  // rfind with position 0 tests whether the line starts with the number. The loop waits until the
  // ack is held in its first removal, for which strace adds a second's pause on the way out.
  while (syscall.rfind(in_unlinkat, 0) != 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::ifstream file("/proc/" + std::to_string(tool) + "/syscall");
    // Empties the line when the file cannot be read, so that an old value is not mistaken for the
    // present state.
    if (!std::getline(file, syscall)) syscall.clear();
  }
  ASSERT_EQ(syscall.rfind(in_unlinkat, 0), 0U) << syscall;
  std::error_code ignored;  // gone already when the ack came first
  // If the ack's first removal has already deleted the file from new/, this rename just fails. If
  // it looked elsewhere first, the message now sits in cur/ and the ack must find it there.
  fs::rename(perch / "new" / name, perch / "cur" / name, ignored);
  Result acked = ack.finish();
  EXPECT_EQ(acked.code, 0) << acked.err;
  EXPECT_TRUE(names_in(perch / "cur").empty()) << "acknowledged is gone";
  EXPECT_TRUE(names_in(perch / "new").empty());
  EXPECT_EQ(run_vesk({"recv", "--keep", "p"}).out, "");
}

TEST_F(VeskE2eTest, AListenerWithAFullOutputStillEndsWhenAsked) {
  ASSERT_EQ(run_vesk({"setup", "p"}).code, 0);
  std::vector<Ending> endings = signal_endings();
  // Here the end comes through a second vesk process and not a signal, and stop itself has to
  // return while the listener is stuck on its full output.
  endings.push_back({"stop", [this](Child*) {
                       Result stopped = run_vesk({"stop", "p"});
                       EXPECT_EQ(stopped.code, 0) << stopped.err;
                       EXPECT_EQ(stopped.err, "STOPPED:p\n");
                     }});
  // Three of these make about 900000 bytes, far more than the usual Linux pipe of 65536, so the
  // listener gets stuck within the first frame.
  const std::string big(300000, 'a');
  for (const auto& c : endings) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(run_vesk({"deliver", "p", "s"}, big).code, 0);
    }
    // File names serve as message ids, so these can be compared with the ids in the frames shown.
    std::vector<std::string> ids = names_in(perch_path("p") / "new");
    // Its reader never reads: the listener fills the pipe and waits.
    auto live = start_live("p", {}, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    c.end(live.get());
    // A listener that hangs is killed after ten seconds, so the finish() below can still collect
    // it and the test goes on.
    if (!live->ends_within(std::chrono::seconds(10))) {
      ADD_FAILURE() << "the listener did not end";
      ::kill(live->pid(), SIGKILL);
    }
    Result ended = live->finish();
    // Both outcomes are allowed, but a failing status must come with the promise that the cut-off
    // message is shown again.
    if (ended.code != 0) {
      EXPECT_EQ(ended.code, 1);
      EXPECT_THAT(ended.err, HasSubstr("is shown again, whole, by the next "
                                       "reader"));
    }
    // What was cut off is shown whole by the next reader; nothing is lost
    // and nothing is shown whole twice.
    std::set<std::string> seen = whole_frames_in(ended.out, ids);
    // At least one message must have been cut off or not begun; otherwise the output was not full
    // and the case proved nothing.
    EXPECT_LT(seen.size(), ids.size());
    Result rest = run_vesk({"recv", "p"});
    EXPECT_EQ(rest.code, 0) << rest.err;
    for (const Frame& frame : parse_frames(rest.out)) {
      // insert() reports false for an id already in the set, which would mean that a message was
      // shown whole twice. This recv also empties the perch for the next ending.
      EXPECT_TRUE(seen.insert(frame.id).second) << frame.id;
      EXPECT_TRUE(frame.body == big);
    }
    EXPECT_EQ(seen, std::set<std::string>(ids.begin(), ids.end()));
  }

  // A plain reader holds the perch too, but is no listener: stop says so
  // at once, and nothing calls it online.
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(run_vesk({"deliver", "p", "s"}, big).code, 0);
  }
  // Its output is not read until finish(), so recv blocks on the full pipe and goes on holding the
  // perch.
  auto reader = start({"recv", "p"});
  Result stopped;
  const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
  // The first stop may run before recv has taken the perch, so it is repeated until it reports the
  // reader or the time is up.
  do {
    stopped = run_vesk({"stop", "p"});
  } while (stopped.err.find("is reading it") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline);
  EXPECT_EQ(stopped.code, 0);
  EXPECT_THAT(stopped.err, HasSubstr("STOPPED:p\n"));
  EXPECT_THAT(stopped.err, HasSubstr("vesk: p has no live listener: `vesk "
                                     "recv` is reading it"));
  EXPECT_EQ(run_vesk({"list"}).out, "");
  Result second = run_vesk({"recv", "p"});
  EXPECT_EQ(second.code, 1);
  EXPECT_THAT(second.err, HasSubstr("p is being read by another reader"));
  Result read = reader->finish();
  EXPECT_EQ(read.code, 0) << read.err;
  EXPECT_EQ(parse_frames(read.out).size(), 3U);
}

TEST_F(VeskE2eTest, NonBlockingStreamsAreWaitedOn) {
  ASSERT_EQ(run_vesk({"setup", "p"}).code, 0);
  // The last argument gives the child non-blocking streams, where a read without data or a write
  // to a full pipe fails at once instead of waiting.
  Child deliver({"deliver", "p", "s"}, env(), {}, true);
  // Nothing to read at first: the deliverer waits for its input.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::thread feeder = deliver.feed(std::string(50000, 'x'));
  Result sent = deliver.finish();
  feeder.join();
  EXPECT_EQ(sent.code, 0) << sent.err;
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(run_vesk({"deliver", "p", "s"}, std::string(50000, 'x')).code, 0);
  }
  // More than the pipe holds, and its reader comes late.
  Child reader({"recv", "--json", "p"}, env(), {}, true);
  reader.close_input();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Result read = reader.finish();
  EXPECT_EQ(read.code, 0) << read.err;
  EXPECT_EQ(count_of(read.out, "\n"), 3U);
  // Counts lines that end with a closing brace; together with the newline count above this shows
  // that the three lines are complete.
  EXPECT_EQ(count_of(read.out, "}\n"), 3U) << "no line is cut";
}

TEST_F(VeskE2eTest, StopAllCopesWithMorePerchesThanOpenFiles) {
  // Made by hand, as setup would: 300 perches take long to set up one by
  // one.
  const fs::path loft = home() / ".ziv" / "veskloft";
  const int kPerches = 300;
  for (int i = 0; i < kPerches; ++i) {
    // Starting at 1000 keeps the names equally long, p1000 to p1299, so sorting by name gives the
    // same order as counting.
    const fs::path perch = loft / ("p" + std::to_string(1000 + i));
    for (const char* sub : {"tmp", "new", "cur", "corrupt"}) {
      fs::create_directories(perch / sub);
    }
    write_file(perch / "ready", "vesk perch 1\n");
  }
  for (const fs::path& dir : {home() / ".ziv", loft}) {
    // New directories take their mode from the umask, and a umask that lets the group write would
    // make the tool refuse them, so the mode is set to 0700 here and for the directories below.
    fs::permissions(dir, fs::perms::owner_all);
  }
  for (const auto& entry : fs::recursive_directory_iterator(loft)) {
    if (entry.is_directory()) {
      fs::permissions(entry.path(), fs::perms::owner_all);
    }
  }
  // p1299 comes last by name, so a run that gave up partway through the perches would not reach
  // its listener.
  const std::string last = "p" + std::to_string(1000 + kPerches - 1);
  auto live = start_live(last);
  Result stopped =
      run_vesk({"stop", "--all"}, "",
               {"bash", "-c", "ulimit -n 256 && exec \"$@\"", "sh"});
  EXPECT_EQ(stopped.code, 0) << stopped.err.substr(0, 400);
  EXPECT_EQ(count_of(stopped.err, "STOPPED:"), std::size_t{kPerches});
  EXPECT_THAT(stopped.err, HasSubstr("STOPPED:" + last + "\n"));
  // Left running, it is ended when the test ends.
  EXPECT_TRUE(live->ends_within(std::chrono::seconds(10)));
}

}  // namespace
