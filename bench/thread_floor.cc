// The floor of the harness's own cost per test, with nothing of the harness in it: a thread
// per test, at most N in flight, one result per test sent to the main thread over a
// mutex/condition-variable channel, and the join. The tests are as trivial as many_tests'.
//
// Usage: thread_floor COUNT THREADS   (prints nothing; time it from outside)
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct Result {
  std::size_t id;
  bool passed;
};

class ResultChannel {
 public:
  void send(Result result) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(result);
    }
    ready_.notify_one();
  }

  Result receive() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return !queue_.empty(); });
    const Result result = queue_.front();
    queue_.pop_front();
    return result;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Result> queue_;
};

bool trivial_test() {
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: thread_floor COUNT THREADS\n", stderr);
    return 2;
  }
  const std::size_t count = std::strtoull(argv[1], nullptr, 10);
  const std::size_t threads = std::max<std::size_t>(1, std::strtoull(argv[2], nullptr, 10));
  ResultChannel results;
  std::vector<std::thread> running(count);
  std::size_t next = 0;
  std::size_t in_flight = 0;
  std::size_t passed = 0;
  while (next < count || in_flight > 0) {
    while (in_flight < threads && next < count) {
      const std::size_t id = next++;
      running[id] = std::thread([&results, id] { results.send({id, trivial_test()}); });
      ++in_flight;
    }
    const Result result = results.receive();
    running[result.id].join();
    --in_flight;
    passed += result.passed ? 1 : 0;
  }
  return passed == count ? 0 : 1;
}
