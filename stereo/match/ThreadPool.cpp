#include "match/ThreadPool.h"

#include <algorithm>
#include <chrono>
#include <exception>

namespace {

// How long a caller watches for its helpers to end, and an idle worker for
// new tasks, before they sleep.
constexpr std::chrono::microseconds kWatchTime(250);

}  // namespace

// A task of submit: the entry owns the function and ends with its run.
struct ThreadPool::OwnedTask final : Task {
  explicit OwnedTask(std::function<void()> function) : function(std::move(function)) {}
  void run() override
  {
    const std::unique_ptr<OwnedTask> self(this);
    function();
  }
  void discard() override { delete this; }

  std::function<void()> function;
};

// Indices handed out one at a time to whichever thread asks first. The entry
// lives on the stack of the forEach call, which returns only once every
// worker that took it has left run() and the entry is out of the queue.
struct ThreadPool::Loop final : Task {
  Loop(unsigned count, void (*call)(const void*, unsigned), const void* context)
      : count(count), call(call), context(context)
  {}

  void runAvailable()
  {
    for (unsigned i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
      try {
        call(context, i);
      } catch (...) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!failure)
          failure = std::current_exception();
      }
      std::lock_guard<std::mutex> lock(mutex);
      if (++finished == count)
        changed.notify_all();
    }
  }

  void run() override
  {
    runAvailable();
    // Notified under the mutex: once the caller sees the count, this worker
    // touches the entry no more.
    std::lock_guard<std::mutex> lock(mutex);
    ++helpersDone;
    changed.notify_all();
  }
  // A forEach call always unlinks its entry before it returns.
  void discard() override {}

  const unsigned count;
  void (*const call)(const void*, unsigned);
  const void* const context;
  std::atomic<unsigned> next{0};
  std::mutex mutex;
  std::condition_variable changed;  // an index finished or a helper left
  // Changed under mutex; read without it while the caller watches them.
  std::atomic<unsigned> finished{0};
  std::atomic<unsigned> helpersDone{0};
  std::exception_ptr failure;  // guarded by mutex
};

ThreadPool::Shared::~Shared()
{
  while (head != nullptr) {
    Task* task = head;
    head = task->next;
    task->discard();
  }
}

void ThreadPool::Shared::push(Task& task)
{
  task.next = nullptr;
  if (tail != nullptr)
    tail->next = &task;
  else
    head = &task;
  tail = &task;
  queued.store(true);
}

void ThreadPool::Shared::unlink(Task& task)
{
  Task* previous = nullptr;
  for (Task* entry = head; entry != nullptr; previous = entry, entry = entry->next) {
    if (entry != &task)
      continue;
    (previous != nullptr ? previous->next : head) = entry->next;
    if (tail == entry)
      tail = previous;
    entry->next = nullptr;
    queued.store(head != nullptr);
    return;
  }
}

ThreadPool::ThreadPool(unsigned workers) : m_shared(std::make_shared<Shared>())
{
  resize(workers);
}

ThreadPool::~ThreadPool()
{
  {
    std::lock_guard<std::mutex> lock(m_shared->queueMutex);
    m_shared->stopping.store(true);
  }
  m_shared->wakeUp.notify_all();
  for (auto& worker : m_workers) {
    if (!worker->joinable())
      continue;
    // A task that destroys its own pool: that worker cannot wait for itself;
    // it finishes on its own and the shared state outlives it.
    if (worker->get_id() == std::this_thread::get_id())
      worker->detach();
    else
      worker->join();
  }
}

void ThreadPool::submit(std::function<void()> task)
{
  if (m_shared->stopping.load())
    return;
  auto entry = std::make_unique<OwnedTask>(std::move(task));
  {
    std::lock_guard<std::mutex> lock(m_shared->queueMutex);
    m_shared->push(*entry.release());
  }
  m_shared->wakeUp.notify_one();
}

void ThreadPool::runLoop(unsigned count, void (*call)(const void*, unsigned), const void* context)
{
  if (count == 0)
    return;
  Loop loop(count, call, context);
  const unsigned helpers = m_shared->stopping.load() ? 0 : std::min(count - 1, size());
  if (helpers > 0) {
    loop.claims = helpers;
    {
      std::lock_guard<std::mutex> lock(m_shared->queueMutex);
      m_shared->push(loop);
    }
    const unsigned watching = m_shared->watching.load();
    if (helpers == 1 && watching == 0)
      m_shared->wakeUp.notify_one();
    else if (helpers > watching)
      m_shared->wakeUp.notify_all();
  }
  loop.runAvailable();
  // Every index is taken: workers that have not taken the entry yet have
  // nothing left to do, so it leaves the queue; those that took it are waited
  // for, as they still read it.
  unsigned helpersStarted = 0;
  if (helpers > 0) {
    std::lock_guard<std::mutex> lock(m_shared->queueMutex);
    if (loop.claims > 0)
      m_shared->unlink(loop);
    helpersStarted = helpers - loop.claims;
  }
  const auto done = [&] { return loop.finished.load() == count && loop.helpersDone.load() == helpersStarted; };
  // The helpers mostly end within microseconds of the caller, which
  // watches for them before it sleeps; the lock below still waits for a
  // helper to let go of the entry.
  const auto watchUntil = std::chrono::steady_clock::now() + kWatchTime;
  while (helpersStarted > 0 && !done() && std::chrono::steady_clock::now() < watchUntil)
    std::this_thread::yield();
  std::unique_lock<std::mutex> lock(loop.mutex);
  loop.changed.wait(lock, done);
  if (loop.failure)
    std::rethrow_exception(loop.failure);
}

void ThreadPool::resize(unsigned n)
{
  if (m_shared->stopping.load() || n == 0 || n == size())
    return;
  const unsigned current = size();
  if (n > current) {
    for (unsigned i = current; i < n; ++i) {
      auto stop = std::make_shared<std::atomic<bool>>(false);
      m_stopFlags.push_back(stop);
      m_workers.push_back(std::make_shared<std::thread>(&ThreadPool::workerThread, m_shared, stop));
    }
    return;
  }
  for (unsigned i = current; i-- > n;) {
    {
      std::lock_guard<std::mutex> lock(m_shared->queueMutex);
      m_stopFlags[i]->store(true);
    }
    m_workers[i]->detach();
  }
  m_shared->wakeUp.notify_all();
  m_workers.resize(n);
  m_stopFlags.resize(n);
}

void ThreadPool::waitUntilIdle(unsigned n) const
{
  std::unique_lock<std::mutex> lock(m_shared->idleMutex);
  m_shared->idle.wait(lock, [&] { return m_shared->idleCount.load() >= n; });
}

void ThreadPool::workerThread(std::shared_ptr<Shared> shared, std::shared_ptr<std::atomic<bool>> stop)
{
  for (;;) {
    for (;;) {
      Task* task = nullptr;
      {
        std::lock_guard<std::mutex> lock(shared->queueMutex);
        task = shared->head;
        if (task == nullptr)
          break;
        if (--task->claims == 0) {
          shared->head = task->next;
          if (shared->head == nullptr)
            shared->tail = nullptr;
          task->next = nullptr;
          shared->queued.store(shared->head != nullptr);
        }
      }
      try {
        task->run();
      } catch (...) {
        // Only tasks without result get here; nobody waits for their outcome.
      }
      if (stop->load())
        return;
    }
    {
      std::lock_guard<std::mutex> lock(shared->idleMutex);
      ++shared->idleCount;
    }
    shared->idle.notify_all();
    // Watches the queue before sleeping: a caller that sees this worker
    // watching queues its loop without a wake-up call.
    ++shared->watching;
    const auto watchUntil = std::chrono::steady_clock::now() + kWatchTime;
    while (!shared->queued.load() && !shared->stopping.load() && !stop->load() &&
           std::chrono::steady_clock::now() < watchUntil)
      std::this_thread::yield();
    // A caller that queues a task from here on does not count this worker
    // and wakes it; it looks at the queue under the mutex before it sleeps.
    --shared->watching;
    std::unique_lock<std::mutex> lock(shared->queueMutex);
    shared->wakeUp.wait(lock, [&] { return shared->head != nullptr || shared->stopping.load() || stop->load(); });
    --shared->idleCount;
    if (shared->head == nullptr)
      return;
  }
}
