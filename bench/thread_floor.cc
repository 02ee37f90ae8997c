// The floor of per-test overhead: a thread per test, created and joined one
// after the other, doing nothing else.
#include <thread>

int main() {
  constexpr int kThreads = 10000;
  for (int i = 0; i < kThreads; ++i) {
    std::thread thread([] {});
    thread.join();
  }
  return 0;
}
