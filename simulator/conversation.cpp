#include "simulator/conversation.h"

namespace tarvex::sim {

namespace {
std::atomic<uint64_t> nextConversation{1};
}

Conversation::Conversation(std::string library, Server server)
    : id_(nextConversation.fetch_add(1)),
      library_(std::move(library)),
      server_(std::move(server)),
      faults_(server_.description().faults, server_.directory()),
      trace_(server_.directory(), library_, id_) {}

}  // namespace tarvex::sim
