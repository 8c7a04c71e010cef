// What every conversation of either library has: its server, its faults, its trace (open
// for the conversation's life), and one mutex that each call on it holds, so that an end
// from another thread waits for a running call and every later call finds it ended.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "simulator/faults.h"
#include "simulator/handles.h"
#include "simulator/server.h"
#include "simulator/trace.h"

namespace tarvex::sim {

class Conversation {
 public:
  Conversation(std::string library, Server server);
  virtual ~Conversation() = default;
  Conversation(const Conversation&) = delete;
  Conversation& operator=(const Conversation&) = delete;

  uint64_t id() const { return id_; }
  const std::string& library() const { return library_; }
  const Server& server() const { return server_; }
  const ServerDescription& description() const { return server_.description(); }
  const FaultPlan& faults() const { return faults_; }
  Trace& trace() { return trace_; }

  // Held by each call on the conversation. `ended` is read and set under it.
  std::mutex mutex;
  bool ended = false;

 private:
  uint64_t id_;
  std::string library_;
  Server server_;
  FaultPlan faults_;
  Trace trace_;
};

struct ConversationCodes {
  int32_t unknownContext;  // a handle that the library never handed out
  int32_t endedContext;    // a conversation that has ended
};

// Runs `body(conversation, callFaults)` for a call on the conversation `handle`: looks it up,
// meets the call's faults (slow ones sleep before the conversation is locked), locks it, and
// refuses an ended one as a client fault. A fail fault answers before `body` runs (with
// `injected` when the fault names no code), traced by `traceFailure(conversation, code)`.
template <class C, class Body, class TraceFailure>
int32_t OnConversation(HandleTable<C>& table, const void* handle, std::string_view call,
                       const ConversationCodes& codes, int32_t injected,
                       TraceFailure&& traceFailure, Body&& body) {
  std::shared_ptr<C> conversation = table.Find(handle);
  if (!conversation) return codes.unknownContext;
  CallFaults faults = conversation->faults().Enter(call);
  std::lock_guard<std::mutex> lock(conversation->mutex);
  if (conversation->ended) {
    conversation->trace().ClientFault(client_fault::kEndedContext, call);
    return codes.endedContext;
  }
  if (faults.fail) {
    int32_t code = faults.code ? static_cast<int32_t>(faults.code) : injected;
    traceFailure(*conversation, code);
    return code;
  }
  return body(*conversation, faults);
}

}  // namespace tarvex::sim
