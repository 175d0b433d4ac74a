#pragma once
// A thread that wakes a wait elsewhere when a descriptor has something to read: for a wait that
// no descriptor and no signal can end (a window's, at its window system), which then reads the
// descriptor itself.
#include <array>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace host::posix {

class ReadableWaker final {
 public:
  // Waits at fd in a thread of its own, which takes no signals (they stay the main thread's):
  // once fd has something to read or has hung up, it calls wake (from that thread), then waits
  // until Read before it looks at fd again. After a hang-up it looks no more.
  ReadableWaker(int fd, std::function<void()> wake);
  ~ReadableWaker() { Stop(); }
  ReadableWaker(const ReadableWaker&) = delete;
  ReadableWaker& operator=(const ReadableWaker&) = delete;

  // The waiting side has read fd (or found nothing there): the thread may look at it again.
  void Read();
  // Ends the thread. Idempotent.
  void Stop();

 private:
  void Run();

  int fd_;
  std::function<void()> wake_;
  std::array<int, 2> stop_{-1, -1};  // a byte here ends the thread
  std::mutex mutex_;
  std::condition_variable changed_;
  bool woke_ = false;      // wake was called for what has not been read yet
  bool stopping_ = false;  // the thread is to end
  std::thread thread_;
};

}  // namespace host::posix
