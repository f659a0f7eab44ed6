/*
 * Holds the password answers of the run in one map keyed by server, behind a mutex, and decides
 * whether a link may carry a password. The free functions forward to a single static store, whose
 * destructor overwrites what is left. Replaced or forgotten passwords go through wipe() before
 * their strings are released.
 */
#include "platform/winspool/Password.h"

#include <cstring>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <utility>

namespace winspool {
namespace {

// The answers of the run, wiped as the program ends.
class Kept {
 public:
  ~Kept() { wipeAll(); }

  std::optional<PasswordAnswer> find(const std::string& server) {
    std::lock_guard lock(mutex_);
    const auto it = answers_.find(server);
    if (it == answers_.end()) return std::nullopt;
    return it->second;
  }
  // For a new server, operator[] first makes an empty answer, so one path serves both cases. The
  // old password is overwritten before the move, which may release its storage.
  void keep(const std::string& server, PasswordAnswer answer) {
    std::lock_guard lock(mutex_);
    PasswordAnswer& kept = answers_[server];
    wipe(kept.password);
    kept = std::move(answer);
  }
  void forget(const std::string& server) {
    std::lock_guard lock(mutex_);
    if (const auto it = answers_.find(server); it != answers_.end()) {
      wipe(it->second.password);
      answers_.erase(it);
    }
  }
  void wipeAll() {
    std::lock_guard lock(mutex_);
    for (auto& [server, answer] : answers_) wipe(answer.password);
    answers_.clear();
  }

 private:
  std::mutex mutex_;
  std::map<std::string, PasswordAnswer> answers_;
};

Kept& kept() {
  static Kept answers;
  return answers;
}

PasswordAsker& installed() {
  static PasswordAsker current;
  return current;
}

}  // namespace

PasswordAsker setPasswordAsker(PasswordAsker asker) {
  PasswordAsker previous = std::move(installed());
  installed() = std::move(asker);
  return previous;
}

const PasswordAsker& passwordAsker() { return installed(); }

std::optional<PasswordAnswer> keptPassword(const std::string& server) {
  return kept().find(server);
}

void keepPassword(const std::string& server, PasswordAnswer answer) {
  kept().keep(server, std::move(answer));
}

void forgetPassword(const std::string& server) { kept().forget(server); }

void wipePasswords() { kept().wipeAll(); }

void wipe(std::string& secret) {
  // explicit_bzero is not optimised away as a store to memory about to be freed may be.
  explicit_bzero(secret.data(), secret.size());
  secret.clear();
}

bool mayCarryPassword(const sockaddr* peer, bool encrypted) {
  if (encrypted) return true;
  if (peer == nullptr) return false;
  switch (peer->sa_family) {
    case AF_UNIX:
      return true;
    case AF_INET: {
      sockaddr_in in{};
      std::memcpy(&in, peer, sizeof in);
      return (ntohl(in.sin_addr.s_addr) >> 24) == 127;
    }
    case AF_INET6: {
      sockaddr_in6 in6{};
      std::memcpy(&in6, peer, sizeof in6);
      const in6_addr& a = in6.sin6_addr;
      if (IN6_IS_ADDR_LOOPBACK(&a)) return true;
      return IN6_IS_ADDR_V4MAPPED(&a) && a.s6_addr[12] == 127;
    }
    default:
      return false;
  }
}

}  // namespace winspool
