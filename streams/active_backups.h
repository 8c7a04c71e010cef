// The process-wide set of live backup providers, which ShutdownExchange aborts. It exists
// from the library's load to its unload and starts no thread.
#pragma once

#include <cstddef>
#include <mutex>

#include "platform/os.h"

namespace tarvex {

class BackupProvider;

class ActiveBackups {
 public:
  static ActiveBackups& Instance();

  ActiveBackups(const ActiveBackups&) = delete;
  ActiveBackups& operator=(const ActiveBackups&) = delete;

  // Adds a fully constructed provider; a member stays where it is. Cannot fail.
  void Join(BackupProvider& provider);
  // Removes the provider if it is a member. Before any of the provider's teardown.
  void Leave(BackupProvider& provider);
  [[nodiscard]] size_t Count();

  // Runs `change` under the lock: for changes to what ShutdownExchange may be reading at
  // the same moment (a stream's component name).
  template <typename Change>
  auto Locked(Change&& change) {
    std::lock_guard<std::mutex> lock(mutex_);
    return change();
  }

  // ShutdownExchange: prints "Shutting down %d\n", then for each member "Closing %ls\n"
  // with its stream's component name, and aborts its stream. Waits for no worker and no
  // library call: each worker ends its conversation as soon as its call in flight returns.
  void Shutdown(Os& os);

 private:
  ActiveBackups() = default;

  std::mutex mutex_;
  BackupProvider* first_ = nullptr;
  BackupProvider* last_ = nullptr;
  size_t count_ = 0;
};

// Aborts every running backup of the process; standard output goes through `os`.
void ShutdownExchange(Os& os);

}  // namespace tarvex
