// Waiting for something to happen to a perch while a listener runs: a new
// message, a stop request, a signal, or the reader of our output going away.
#ifndef VESK_WATCHER_H_
#define VESK_WATCHER_H_

#include <memory>

#include "vesk/loft.h"

namespace vesk {

class Watcher {
 public:
  enum class Wake {
    Rescan,        // Something may have changed, or the period passed.
    Signal,        // SIGINT, SIGTERM or SIGHUP arrived.
    OutputClosed,  // Nobody reads standard output any more.
    Writable,      // Standard output has room (or a write would fail).
  };

  Watcher();
  ~Watcher();
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;
  Watcher(Watcher&&) = delete;
  Watcher& operator=(Watcher&&) = delete;

  // Starts watching new/ and the perch directory. Must be called before the
  // first scan, so nothing that arrives in between is missed. Without
  // inotify it falls back to polling. Takes SIGINT, SIGTERM and SIGHUP over
  // (a signal the tool was started with ignored, as under nohup, stays
  // ignored). Fails only when it cannot take the signals.
  Status start(const Perch& perch, int out_fd);

  // Blocks until there is reason to look again. Events are only hints: the
  // caller rescans after every wake, and at least every few seconds.
  Wake wait();

  // Blocks until standard output has room for more, or until something the
  // listener must answer first: Signal, or Rescan when something changed
  // or the period passed (a stop request may have come; the caller looks).
  // A change seen here makes the next wait() return at once.
  Wake wait_writable();

  // True when no change notifications could be had: it looks every 200 ms.
  bool polling() const;

 private:
  // What the system at hand watches with (watcher_posix.cc,
  // watcher_win32.cc).
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vesk

#endif  // VESK_WATCHER_H_
