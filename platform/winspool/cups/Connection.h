// The HTTP connection of one exchange, held to its bounds: each step enters its phase with the
// bound watch, which may shut the socket down under it.
#pragma once

#include "platform/winspool/cups/Bounds.h"
#include "platform/winspool/cups/IppWire.h"
#include "platform/winspool/cups/Library.h"

#include <cstdint>
#include <string>

namespace winspool::cups {

class Connection {
 public:
  // Looks `server` up and connects to it, in Phase::Connecting; `server` is cupsServer()'s,
  // which also set the port that a "host:port" server names.
  Connection(const Library& cups, std::uint64_t id, ExchangeProgress& progress,
             const std::string& server);
  ~Connection() { close(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool connected() const { return http_ != nullptr; }

  // Sends the request and answers the HTTP status of its response.
  http_status_t post(const std::string& resource, const std::string& message);

  // The HTTP status of the last response; 0 before one.
  int lastStatus() const { return lastStatus_; }

  // The body's length as the response's head gives it; 0 or less when it does not.
  off_t length() const { return cups_.httpGetLength2(http_); }

  // Reads the response body into the reader until its attributes end.
  bool read(ipp::ResponseReader& reader);

  // Whether the server offers authentication by a password (Basic or Digest).
  bool asksForPassword() const;

  // Whether this link may carry a password (see winspool::mayCarryPassword).
  bool mayCarryPassword() const;

  // One authentication round after a 401, on a new connection as the server expects.
  bool authenticate(const std::string& resource) {
    return cups_.cupsDoAuthentication(http_, "POST", resource.c_str()) == 0 && reconnect();
  }

  // Encryption after a 426, on a new connection.
  bool upgrade() { return reconnect() && encrypt(HTTP_ENCRYPTION_REQUIRED); }

 private:
  void watch() { BoundWatch::instance().watch(id_, cups_.httpGetFd(http_)); }
  void unwatch() { BoundWatch::instance().watch(id_, -1); }

  bool reconnect();
  bool encrypt(http_encryption_t how);
  void close();

  const Library& cups_;
  const std::uint64_t id_;
  ExchangeProgress& progress_;
  http_t* http_ = nullptr;
  int lastStatus_ = 0;
};

}  // namespace winspool::cups
