#include "vesk/commands.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <set>
#include <thread>

#include "vesk/format.h"
#include "vesk/fs.h"
#include "vesk/ids.h"
#include "vesk/system.h"
#include "vesk/watcher.h"
#include "vesk/windows_rules.h"

namespace vesk {
namespace {

// The parts of the usage text around the commands' own lines.
constexpr std::string_view kUsageHead =
    "Usage: vesk <command> [arguments]\n"
    "\n"
    "Passes short messages between the programs of one user on this machine.\n"
    "\n"
    "Commands:\n";
constexpr std::string_view kUsageTail =
    "  -h, --help             show this help\n"
    "\n"
    "ID defaults to $VESK_ID. An id is 1 to 64 ASCII letters, digits, '.', "
    "'_'\n"
    "or '-', starting with a letter or digit. Files live in "
    "$ZIV_HOME/veskloft\n"
    "($ZIV_HOME defaults to $HOME/.ziv).\n"
    "Exit status: 0 success, 1 failure, 2 usage error, 3 deliver could not\n"
    "tell whether the message was delivered.\n";

// How long `stop` waits for a listener to go, and how often it looks.
constexpr auto kStopWait = std::chrono::seconds(5);
constexpr auto kStopPoll = std::chrono::milliseconds(20);
// A temporary file untouched for this long, and held by no writer, is left
// over from a crash.
constexpr auto kStaleTmpAge = std::chrono::seconds(60);
// A listener writes at most this much at once after its output said it has
// room: a pipe with any room takes that much without blocking.
constexpr std::size_t kOutputPiece = 4096;
// How many waiting messages the session hook describes one by one.
constexpr std::size_t kResumeShown = 10;

// The parsed arguments of one command.
struct Args {
  std::set<std::string> flags;
  std::vector<std::string> positional;
};

// What a listener answers while it writes: signals and stop requests.
struct Listening {
  Watcher* watcher;
  std::string_view token;
};

// How showing messages ended.
enum class Shown {
  All,      // Everything waiting was shown.
  Failed,   // A failure, already reported.
  Stopped,  // A signal or a stop request came first.
};

class Command;

// One command of the tool: its name, its lines in the usage text, what its
// command line may hold, and what runs it.
struct CommandRow {
  std::string_view name;
  std::string_view usage;
  std::array<std::string_view, 2> flags;
  std::size_t min_positional;
  std::size_t max_positional;
  // A hook must never break its host: its extra words are ignored.
  bool hook;
  int (Command::*run)(const Args& args);
};

class Command {
 public:
  explicit Command(const Io& io) : io_(io) {}

  int dispatch(const std::vector<std::string>& args);

  // Every command, in the order of the usage text.
  static const std::array<CommandRow, 9>& rows();
  static const std::string& usage();

 private:
  int setup(const Args& args);
  int deliver(const Args& args);
  int listen(const Args& args, bool keep_listening);
  int live(const Args& args) { return listen(args, true); }
  int recv(const Args& args) { return listen(args, false); }
  int ack(const Args& args);
  int stop(const Args& args);
  int list(const Args& args);
  int session_resume(const Args& args);
  int cleanup_session(const Args& args);

  // Stops the listeners of the perches `ids`, opening one perch at a time;
  // one STOPPED line for each registered perch that is no longer online,
  // and with `unknown_stopped` for each that is not registered. Failures to
  // open a perch (and a reader that is no listener) are said unless `quiet`.
  // False on a failure, or when a listener did not stop in time.
  bool stop_perches(const Loft& loft, const std::vector<std::string>& ids,
                    bool unknown_stopped, bool quiet);
  // Shows every message of `perch`: first those claimed before, then the new
  // ones in delivery order, each claimed into cur/ before it is read. Unless
  // `keep`, each is removed once shown. A file that is not a readable
  // message is set aside, one that cannot be read just now is left for a
  // later look; each is reported once. A listener (`live` set) answers
  // signals and stop requests while it writes.
  Shown drain(const Perch& perch, bool json, bool keep, const Listening* live);
  // Writes one message's text to standard output.
  Shown show(const Perch& perch, const std::string& name, std::string_view text,
             const Listening* live);
  void set_aside(const Perch& perch, const std::string& name,
                 std::string_view what);
  void left_waiting(const Perch& perch, const std::string& name,
                    std::string_view what);

  bool parse(const std::vector<std::string>& args, std::string_view command,
             const std::array<std::string_view, 2>& flags,
             std::size_t min_positional, std::size_t max_positional, Args* out);
  bool resolve_id(const Args& args, std::string_view command, std::string* id);
  bool check_id(std::string_view id, std::string_view role);
  std::optional<std::string> ziv_home();
  bool open_loft(bool create, Loft* loft);
  // Opens a registered perch; prints why not otherwise. *registered is false
  // when `id` is simply not registered.
  bool open_perch(const Loft& loft, const std::string& id, bool* registered,
                  Perch* perch);
  // Opens the loft and the registered perch `id` for a reader; says why
  // not otherwise (NO_PERCH when it is not registered).
  bool open_registered(const std::string& id, Loft* loft, Perch* perch);
  // The ids of the perches in `loft`; links are left out with a warning.
  bool perch_ids(const Loft& loft, std::vector<std::string>* ids);

  int usage_error(std::string_view message);
  int help();
  void err(std::string_view text) { (void)write_all(io_.err_fd, text); }
  // Every message to people goes through here; whatever it quotes (paths,
  // file names, the system's words) cannot send controls to a terminal.
  void say(std::string_view text) {
    err("vesk: " + escape_controls(text) + "\n");
  }

  const Io& io_;
  // Message files set aside in this run, each reported once.
  std::set<std::string> set_aside_;
  // Message files that could not be read for now, each reported once.
  std::set<std::string> unread_;
  // Whether an entry of the loft named like a perch is not a directory.
  bool stray_entries_ = false;
};

const std::array<CommandRow, 9>& Command::rows() {
  static const std::array<CommandRow, 9> kRows = {{
      {"setup",
       "  setup ID               register perch ID\n",
       {},
       1,
       1,
       false,
       &Command::setup},
      {"deliver",
       "  deliver TARGET SENDER  deliver standard input (at most 1 MiB) to "
       "TARGET\n",
       {},
       2,
       2,
       false,
       &Command::deliver},
      {"live",
       "  live [--json] [ID]     go online as ID and print waiting and "
       "arriving\n"
       "                         messages until stopped\n",
       {"--json"},
       0,
       1,
       false,
       &Command::live},
      {"recv",
       "  recv [--json] [ID]     print the waiting messages of ID, remove "
       "them\n"
       "                         and exit\n"
       "  recv --keep [--json] [ID]\n"
       "                         print them and keep them until "
       "acknowledged\n",
       {"--json", "--keep"},
       0,
       1,
       false,
       &Command::recv},
      {"ack",
       "  ack ID MESSAGE_ID...   remove messages shown by recv --keep\n",
       {},
       2,
       SIZE_MAX,
       false,
       &Command::ack},
      {"stop",
       "  stop ID | --all        ask the listener(s) to exit and wait for it\n",
       {"--all"},
       0,
       1,
       false,
       &Command::stop},
      {"list",
       "  list [--all]           show online perches; --all adds offline "
       "ones\n",
       {"--all"},
       0,
       0,
       false,
       &Command::list},
      {"session-resume",
       "  session-resume         hook: report the waiting messages of "
       "$VESK_ID\n",
       {},
       0,
       0,
       true,
       &Command::session_resume},
      {"cleanup-session",
       "  cleanup-session        hook: stop $VESK_ID, remove stale temporary "
       "files\n",
       {},
       0,
       0,
       true,
       &Command::cleanup_session},
  }};
  return kRows;
}

const std::string& Command::usage() {
  static const std::string kUsage = [] {
    std::string text(kUsageHead);
    for (const CommandRow& row : rows())
      text += row.usage;
    return text + std::string(kUsageTail);
  }();
  return kUsage;
}

int Command::dispatch(const std::vector<std::string>& args) {
  if (args.empty()) return usage_error("no command given");
  const std::string& name = args[0];
  if (name == "-h" || name == "--help") {
    if (args.size() > 1) return usage_error(name + " takes no arguments");
    return help();
  }
  const auto row =
      std::find_if(rows().begin(), rows().end(),
                   [&](const CommandRow& r) { return r.name == name; });
  if (row == rows().end()) {
    return usage_error("unknown command '" + printable_id(name) + "'");
  }
  if (std::find(args.begin() + 1, args.end(), "-h") != args.end() ||
      std::find(args.begin() + 1, args.end(), "--help") != args.end()) {
    return help();
  }
  Args parsed;
  if (!row->hook && !parse(args, name, row->flags, row->min_positional,
                           row->max_positional, &parsed)) {
    return kExitUsage;
  }
  return (this->*row->run)(parsed);
}

int Command::help() {
  if (OsResult error = write_all(io_.out_fd, usage()); !error.ok()) {
    say(describe_os_error("cannot write to standard output", error.code()));
    return kExitFailure;
  }
  return kExitOk;
}

int Command::usage_error(std::string_view message) {
  say(message);
  err(usage());
  return kExitUsage;
}

bool Command::parse(const std::vector<std::string>& args,
                    std::string_view command,
                    const std::array<std::string_view, 2>& flags,
                    std::size_t min_positional, std::size_t max_positional,
                    Args* out) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.size() > 1 && arg[0] == '-') {
      if (std::find(flags.begin(), flags.end(), arg) == flags.end()) {
        usage_error(std::string(command) + ": unknown option '" +
                    printable_id(arg) + "'");
        return false;
      }
      out->flags.insert(arg);
    } else {
      out->positional.push_back(arg);
    }
  }
  if (out->positional.size() < min_positional ||
      out->positional.size() > max_positional) {
    usage_error(std::string(command) + ": wrong number of arguments");
    return false;
  }
  return true;
}

bool Command::check_id(std::string_view id, std::string_view role) {
  if (!is_valid_id(id)) {
    usage_error("invalid " + std::string(role) + " '" + printable_id(id) +
                "': an id is 1 to 64 ASCII letters, digits, '.', '_' or '-', "
                "starting with a letter or digit");
    return false;
  }
  if (const std::string_view reason = winrules::unusable_id_reason(id);
      fs::kWindowsNames && !reason.empty()) {
    usage_error("invalid " + std::string(role) + " '" + printable_id(id) +
                "': " + std::string(reason));
    return false;
  }
  return true;
}

bool Command::resolve_id(const Args& args, std::string_view command,
                         std::string* id) {
  if (!args.positional.empty()) {
    *id = args.positional[0];
  } else if (auto from_env = io_.env("VESK_ID");
             from_env && !from_env->empty()) {
    *id = *from_env;
  } else {
    usage_error(std::string(command) + ": no ID given and VESK_ID is not set");
    return false;
  }
  return check_id(*id, "id");
}

std::optional<std::string> Command::ziv_home() {
  if (auto home = io_.env("ZIV_HOME"); home && !home->empty()) return home;
  // USERPROFILE is where Windows keeps the home; HOME, when set, wins there
  // too, as it does for the other programs of the user.
  for (const char* name : {"HOME", "USERPROFILE"}) {
    if (auto home = io_.env(name); home && !home->empty()) {
      return *home + "/.ziv";
    }
  }
  say("cannot find the home directory: none of ZIV_HOME, HOME and "
      "USERPROFILE is set");
  return std::nullopt;
}

bool Command::open_loft(bool create, Loft* loft) {
  std::optional<std::string> home = ziv_home();
  if (!home) return false;
  Status status = Loft::open(*home, create, loft);
  if (!status.ok()) say(status.message());
  return status.ok();
}

bool Command::open_perch(const Loft& loft, const std::string& id,
                         bool* registered, Perch* perch) {
  Status status = Perch::open(loft, id, registered, perch);
  if (!status.ok()) say(status.message());
  return status.ok();
}

bool Command::open_registered(const std::string& id, Loft* loft, Perch* perch) {
  bool registered = false;
  if (!open_loft(false, loft) || !open_perch(*loft, id, &registered, perch)) {
    return false;
  }
  if (!registered) {
    err("NO_PERCH:" + id + "\n");
    say("no perch '" + id + "' is registered (see `vesk setup`)");
  }
  return registered;
}

bool Command::perch_ids(const Loft& loft, std::vector<std::string>* ids) {
  std::vector<std::string> refused;
  std::vector<std::string> not_dirs;
  Status status = loft.perch_ids(ids, &refused, &not_dirs);
  if (!status.ok()) {
    say(status.message());
    return false;
  }
  for (const std::string& name : refused) {
    say("skipping " + loft.path() + "/" + name + ": it is a symbolic link");
  }
  for (const std::string& name : not_dirs) {
    say(loft.path() + "/" + name + " is not a directory");
    stray_entries_ = true;
  }
  return true;
}

int Command::setup(const Args& args) {
  const std::string& id = args.positional[0];
  if (!check_id(id, "id")) return kExitUsage;
  Loft loft;
  if (!open_loft(true, &loft)) return kExitFailure;
  Status status = Perch::setup(loft, id);
  if (!status.ok()) {
    say("cannot register " + id + ": " + status.message());
    return kExitFailure;
  }
  err("READY:" + id + "\n");
  return kExitOk;
}

int Command::deliver(const Args& args) {
  const std::string& target = args.positional[0];
  const std::string& sender = args.positional[1];
  if (!check_id(target, "target") || !check_id(sender, "sender")) {
    return kExitUsage;
  }
  Loft loft;
  Perch perch;
  bool registered = false;
  if (!open_loft(false, &loft) ||
      !open_perch(loft, target, &registered, &perch)) {
    return kExitFailure;
  }
  if (!registered) {
    err("NO_PERCH:" + target + "\n");
    say("nothing delivered: no perch '" + target + "' is registered");
    return kExitFailure;
  }
  if (io_.in_closed) {
    say("standard input is closed; nothing delivered");
    return kExitFailure;
  }
  // The whole message is read before anything is written.
  std::string body;
  char buffer[65536];
  while (body.size() <= kMaxBodyBytes) {
    int error = 0;
    long n = sys::read_some(io_.in_fd, buffer, sizeof buffer, &error);
    if (n < 0) {
      say(describe_os_error("cannot read standard input", error) +
          "; nothing delivered");
      return kExitFailure;
    }
    if (n == 0) break;
    body.append(buffer, static_cast<std::size_t>(n));
  }
  if (body.size() > kMaxBodyBytes) {
    say("message too large: more than " + std::to_string(kMaxBodyBytes) +
        " bytes (the limit is 1 MiB); nothing delivered");
    return kExitFailure;
  }
  std::string message_id;
  bool uncertain = false;
  Status status =
      perch.deliver(sender, body, io_.write_message, &message_id, &uncertain);
  if (!status.ok()) {
    if (uncertain) {
      say("delivery to " + target + " is in doubt: " + status.message());
      return kExitUncertain;
    }
    say("cannot deliver to " + target + ": " + status.message() +
        "; nothing delivered");
    return kExitFailure;
  }
  err("SENT:" + target + "\n");
  return kExitOk;
}

void Command::set_aside(const Perch& perch, const std::string& name,
                        std::string_view what) {
  if (set_aside_.insert(name).second) {
    say("set aside message file " + printable_id(name) + " of " + perch.id() +
        ": " + std::string(what));
  }
}

void Command::left_waiting(const Perch& perch, const std::string& name,
                           std::string_view what) {
  if (unread_.insert(name).second) {
    say("cannot show message file " + printable_id(name) + " of " + perch.id() +
        " now (" + std::string(what) + "); it stays for a later reader");
  }
}

Shown Command::show(const Perch& perch, const std::string& name,
                    std::string_view text, const Listening* live) {
  auto failed = [&](OsResult error) {
    say(describe_os_error("cannot write to standard output", error.code()));
    return Shown::Failed;
  };
  if (live == nullptr) {
    const OsResult error = write_all(io_.out_fd, text);
    return error.ok() ? Shown::All : failed(error);
  }
  // A listener whose reader stops reading must still end on a signal or a
  // stop request: it writes only what the output has room for, and looks
  // at both whenever it has to wait.
  bool started = false;
  while (!text.empty()) {
    Watcher::Wake wake = live->watcher->wait_writable();
    if (wake == Watcher::Wake::Rescan && perch.stop_requested(live->token)) {
      wake = Watcher::Wake::Signal;
    }
    if (wake == Watcher::Wake::Signal) {
      if (started) {
        say("stopped while showing message " + name + " of " + perch.id() +
            "; it is shown again, whole, by the next reader");
        unread_.insert(name);
      }
      return Shown::Stopped;
    }
    if (wake == Watcher::Wake::Rescan) continue;
    const std::string_view piece = text.substr(0, kOutputPiece);
    if (OsResult error = write_all(io_.out_fd, piece); !error.ok()) {
      return failed(error);
    }
    started = true;
    text.remove_prefix(piece.size());
  }
  return Shown::All;
}

Shown Command::drain(const Perch& perch, bool json, bool keep,
                     const Listening* live) {
  const bool for_terminal = !json && sys::is_terminal(io_.out_fd);
  for (Queue queue : {Queue::Cur, Queue::New}) {
    std::vector<std::string> names;
    Status status = perch.waiting(queue, &names);
    if (!status.ok()) {
      say(status.message());
      return Shown::Failed;
    }
    for (const std::string& name : names) {
      // Every reader claims before it reads, `recv --keep` too: a message
      // still in new/ has been seen by nobody, so a delivery may take it
      // back.
      if (queue == Queue::New) {
        bool claimed = false;
        status = perch.claim(name, &claimed);
        if (!status.ok()) {
          set_aside(perch, name, "left in new/: " + status.message());
          continue;
        }
        if (!claimed) continue;
      }
      Message message;
      ReadOutcome outcome = ReadOutcome::Gone;
      std::string reason;
      perch.read(Queue::Cur, name, true, &message, &outcome, &reason);
      if (outcome == ReadOutcome::Damaged) {
        set_aside(perch, name, "moved to corrupt/: " + reason);
      } else if (outcome == ReadOutcome::Stuck) {
        set_aside(perch, name, "skipped: " + reason);
      } else if (outcome == ReadOutcome::Failed) {
        left_waiting(perch, name, reason);
      }
      if (outcome != ReadOutcome::Ok) continue;
      const std::string text =
          json ? json_message(message) : frame_message(message, for_terminal);
      // Shown before removed: a crash in between shows it again, with the
      // same id, rather than losing it.
      if (Shown shown = show(perch, name, text, live); shown != Shown::All) {
        return shown;
      }
      if (keep) continue;
      status = perch.remove_claimed(name);
      if (!status.ok()) {
        say(status.message());
        return Shown::Failed;
      }
    }
  }
  return Shown::All;
}

int Command::listen(const Args& args, bool keep_listening) {
  const std::string_view command = keep_listening ? "live" : "recv";
  std::string id;
  if (!resolve_id(args, command, &id)) return kExitUsage;
  const bool json = args.flags.count("--json") > 0;
  const bool keep = args.flags.count("--keep") > 0;
  Loft loft;
  Perch perch;
  if (!open_registered(id, &loft, &perch)) return kExitFailure;
  ListenerLock lock;
  bool held_elsewhere = false;
  Status status = perch.lock_listener(keep_listening, &held_elsewhere, &lock);
  if (!status.ok()) {
    say(status.message());
    return kExitFailure;
  }
  if (held_elsewhere) {
    if (perch.listener_token().empty()) {
      say(id + " is being read by another reader; try again when it is done");
    } else {
      say(id + " already has a live listener" +
          (keep_listening ? "" : "; its messages are shown there"));
    }
    return kExitFailure;
  }
  // Something set aside or left unread fails the command, though all else
  // was shown.
  auto status_of = [&](Shown shown) {
    return shown != Shown::Failed && set_aside_.empty() && unread_.empty()
               ? kExitOk
               : kExitFailure;
  };
  if (!keep_listening) return status_of(drain(perch, json, keep, nullptr));
  // A request left for an earlier listener must not stop this one.
  if (!perch.stop_requested(lock.token)) perch.clear_stop_request();
  Watcher watcher;
  if (Status started = watcher.start(perch, io_.out_fd); !started.ok()) {
    say(started.message());
    return kExitFailure;
  }
  say("listening as " + id + (watcher.polling() ? " (polling)" : "") +
      "; stop with: vesk stop " + id);
  const Listening live{&watcher, lock.token};
  while (true) {
    const Shown shown = drain(perch, json, false, &live);
    if (shown == Shown::Failed) return kExitFailure;
    if (shown == Shown::Stopped || perch.stop_requested(lock.token)) {
      if (perch.stop_requested(lock.token)) perch.clear_stop_request();
      return status_of(shown);
    }
    switch (watcher.wait()) {
      case Watcher::Wake::Rescan:
      case Watcher::Wake::Writable:
        break;
      case Watcher::Wake::Signal:
      case Watcher::Wake::OutputClosed:
        return status_of(shown);
    }
  }
}

int Command::ack(const Args& args) {
  const std::string& id = args.positional[0];
  if (!check_id(id, "id")) return kExitUsage;
  for (std::size_t i = 1; i < args.positional.size(); ++i) {
    if (!check_id(args.positional[i], "message id")) return kExitUsage;
  }
  Loft loft;
  Perch perch;
  if (!open_registered(id, &loft, &perch)) return kExitFailure;
  bool failed = false;
  for (std::size_t i = 1; i < args.positional.size(); ++i) {
    // A message acknowledged twice (a consumer that died after its ack) is
    // simply gone: that is no failure.
    bool found = false;
    Status status = perch.remove_waiting(args.positional[i], &found);
    if (!status.ok()) {
      say(status.message());
      failed = true;
    } else if (!found) {
      // Nothing tells an id acknowledged before from one that was never a
      // message of this perch (mistyped, or of another perch): say so, but
      // an ack repeated after a crash must still succeed.
      std::string text = "ack: no message ";
      text.append(args.positional[i]).append(" is waiting for ").append(id);
      text.append(" (acknowledged before, or not a message of ")
          .append(id)
          .append(")");
      say(text);
    }
  }
  // Acknowledged means gone for good, also after a crash.
  if (Status status = perch.flush_queues(); !status.ok()) {
    say(status.message());
    failed = true;
  }
  return failed ? kExitFailure : kExitOk;
}

bool Command::stop_perches(const Loft& loft,
                           const std::vector<std::string>& ids,
                           bool unknown_stopped, bool quiet) {
  enum class State {
    Failed,   // Could not be looked at.
    Unknown,  // Not registered.
    Online,   // A listener has not stopped yet.
    Offline,  // Registered, and nobody listens.
  };
  std::vector<State> states(ids.size(), State::Failed);
  bool reported = false;  // One line per failure kind, not one per round.
  // One perch is open at a time: a loft may hold more perches than this
  // process may have files open.
  auto look = [&](std::size_t i, bool first) {
    Perch perch;
    bool registered = false;
    bool online = false;
    bool reading = false;
    Status status = Perch::open(loft, ids[i], &registered, &perch);
    if (status.ok() && registered) {
      status = perch.probe_online(&online, &reading);
    }
    if (!status.ok()) {
      if (!quiet) say(status.message());
      // A perch that cannot be looked at any more is taken as gone.
      states[i] = first ? State::Failed : State::Offline;
      return;
    }
    if (!registered) {
      states[i] = first ? State::Unknown : State::Offline;
      return;
    }
    if (first && reading && !quiet) {
      say(ids[i] + " has no live listener: `vesk recv` is reading it and " +
          "ends by itself");
    }
    states[i] = online ? State::Online : State::Offline;
    if (!online) return;
    // The token is read afresh each round: the listener may have started
    // since, and its predecessor's request does not reach it.
    std::string token = perch.listener_token();
    if (!token.empty() && !perch.stop_requested(token)) {
      status = perch.request_stop(token);
      if (!status.ok() && !reported) {
        say(status.message());
        reported = true;
      }
    }
  };
  for (std::size_t i = 0; i < ids.size(); ++i)
    look(i, true);
  const auto deadline = std::chrono::steady_clock::now() + kStopWait;
  bool all_stopped = true;
  while (std::find(states.begin(), states.end(), State::Online) !=
         states.end()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      for (std::size_t i = 0; i < ids.size(); ++i) {
        if (states[i] != State::Online) continue;
        say("the listener of " + ids[i] + " did not stop within " +
            std::to_string(kStopWait.count()) + " seconds");
      }
      all_stopped = false;
      break;
    }
    std::this_thread::sleep_for(kStopPoll);
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (states[i] == State::Online) look(i, false);
    }
  }
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (states[i] == State::Offline ||
        (states[i] == State::Unknown && unknown_stopped)) {
      err("STOPPED:" + ids[i] + "\n");
    }
    if (states[i] == State::Failed) all_stopped = false;
  }
  return all_stopped;
}

int Command::stop(const Args& args) {
  const bool all = args.flags.count("--all") > 0;
  if (all == !args.positional.empty()) {
    return usage_error("stop: give either one ID or --all");
  }
  std::vector<std::string> ids;
  if (!all) {
    if (!check_id(args.positional[0], "id")) return kExitUsage;
    ids.push_back(args.positional[0]);
  }
  Loft loft;
  if (!open_loft(false, &loft)) return kExitFailure;
  if (all && !perch_ids(loft, &ids)) return kExitFailure;
  // Stopping is idempotent: an unknown perch has nothing to stop.
  const bool stopped = stop_perches(loft, ids, !all, false);
  return stopped && !stray_entries_ ? kExitOk : kExitFailure;
}

int Command::list(const Args& args) {
  const bool all = args.flags.count("--all") > 0;
  Loft loft;
  if (!open_loft(false, &loft)) return kExitFailure;
  std::vector<std::string> ids;
  if (!perch_ids(loft, &ids)) return kExitFailure;
  Status status = Status::success();
  std::string out;
  bool any_online = false;
  bool failed = false;
  for (const std::string& id : ids) {
    Perch perch;
    bool registered = false;
    bool online = false;
    if (!open_perch(loft, id, &registered, &perch)) {
      failed = true;
      continue;
    }
    if (!registered) continue;
    std::size_t count = 0;
    status = perch.probe_online(&online);
    for (Queue queue : {Queue::New, Queue::Cur}) {
      std::vector<std::string> names;
      if (status.ok()) status = perch.waiting(queue, &names);
      count += names.size();
    }
    if (!status.ok()) {
      say(status.message());
      failed = true;
      continue;
    }
    any_online = any_online || online;
    if (online || all) {
      out += id + (online ? " online " : " offline ") + std::to_string(count) +
             " waiting\n";
    }
  }
  if (OsResult error = write_all(io_.out_fd, out); !error.ok()) {
    say(describe_os_error("cannot write to standard output", error.code()));
    return kExitFailure;
  }
  if (!any_online && !all) {
    err("No online listeners. Pass --all to include offline.\n");
  } else if (all && out.empty() && !failed && !stray_entries_) {
    say("no perches are registered");
  }
  if (stray_entries_) failed = true;
  return failed ? kExitFailure : kExitOk;
}

int Command::session_resume(const Args& /*args*/) {
  auto id = io_.env("VESK_ID");
  if (!id || id->empty() || !is_valid_id(*id)) return kExitOk;
  std::optional<std::string> home = ziv_home();
  if (!home) return kExitOk;
  Loft loft;
  Perch perch;
  bool registered = false;
  if (!Loft::open(*home, false, &loft).ok() ||
      !Perch::open(loft, *id, &registered, &perch).ok() || !registered) {
    return kExitOk;
  }
  std::string report;
  std::size_t count = 0;
  // A hook's output is bounded: the first few messages, then a count.
  std::size_t unlisted = 0;
  for (Queue queue : {Queue::Cur, Queue::New}) {
    std::vector<std::string> names;
    if (!perch.waiting(queue, &names).ok()) continue;
    for (const std::string& name : names) {
      if (count >= kResumeShown) {
        ++unlisted;
        continue;
      }
      Message message;
      ReadOutcome outcome = ReadOutcome::Gone;
      std::string reason;
      // Only a look: the messages stay for `live` or `recv`.
      perch.read(queue, name, false, &message, &outcome, &reason);
      if (outcome != ReadOutcome::Ok) continue;
      ++count;
      std::string_view preview = message.body;
      preview =
          preview.substr(0, std::min(preview.find('\n'), std::size_t{80}));
      report += "vesk:   " + format_time(message.time_ns) + " from " +
                message.sender + " (" + std::to_string(message.body.size()) +
                " bytes): " + escape_for_terminal(preview) + "\n";
    }
  }
  if (count == 0) return kExitOk;
  if (unlisted > 0) {
    report += "vesk:   ... and " + std::to_string(unlisted) + " more\n";
  }
  count += unlisted;
  err("vesk: " + std::to_string(count) + " message" + (count == 1 ? "" : "s") +
      " waiting for " + *id + ":\n" + report +
      "vesk: read them with: vesk recv " + *id + "\n");
  return kExitOk;
}

int Command::cleanup_session(const Args& /*args*/) {
  std::optional<std::string> home = ziv_home();
  if (!home) return kExitOk;
  Loft loft;
  Status status = Loft::open(*home, false, &loft);
  if (!status.ok()) {
    say(status.message());
    return kExitOk;
  }
  if (auto id = io_.env("VESK_ID"); id && is_valid_id(*id)) {
    (void)stop_perches(loft, {*id}, false, true);
  }
  std::vector<std::string> ids;
  if (!perch_ids(loft, &ids)) return kExitOk;
  int removed = 0;
  for (const std::string& id : ids) {
    Perch perch;
    bool registered = false;
    if (!Perch::open(loft, id, &registered, &perch).ok() || !registered) {
      continue;
    }
    status = perch.sweep_tmp(kStaleTmpAge, &removed);
    if (!status.ok()) say(status.message());
  }
  if (removed > 0) {
    say("removed " + std::to_string(removed) + " stale temporary file" +
        (removed == 1 ? "" : "s"));
  }
  return kExitOk;
}

}  // namespace

int run(const std::vector<std::string>& args, const Io& io) {
  return Command(io).dispatch(args);
}

std::string_view usage_text() {
  return Command::usage();
}

}  // namespace vesk
