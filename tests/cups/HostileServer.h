// A fake IPP server on a domain socket that answers every request as a test tells it to: with
// any HTTP status, broken or oversized IPP, or slowly. Ours, for the cases no real daemon shows.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace cupstest {

// IPP message bytes, written field by field, also in ways no encoder would.
class IppBytes {
 public:
  explicit IppBytes(std::uint16_t status = 0);
  IppBytes& group(std::uint8_t tag);
  IppBytes& value(std::uint8_t tag, std::string_view name, std::string_view value);
  IppBytes& integer(std::uint8_t tag, std::string_view name, std::int32_t n);
  IppBytes& raw(std::string_view bytes);
  IppBytes& end();
  // A printer group with a name, as cupsd sends one.
  IppBytes& printer(std::string_view name);
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// Writes to the client. false once the client has gone or the server is stopping.
class Reply {
 public:
  Reply(int fd, const std::atomic<bool>& stopping, std::uint16_t operation = 0,
        std::string authorization = {})
      : fd_(fd),
        stopping_(stopping),
        operation_(operation),
        authorization_(std::move(authorization)) {}
  bool send(std::string_view bytes);
  // An HTTP response head with this status and, unless negative, this content length.
  bool head(int status, long long length, std::string_view extraFields = {});
  // A whole HTTP 200 response carrying `ipp`.
  bool ipp(const std::string& ipp);
  bool stopping() const { return stopping_; }
  // The IPP operation of the request answered; 0 when it had none.
  std::uint16_t operation() const { return operation_; }
  // The value of the request's Authorization field; empty when it had none.
  const std::string& authorization() const { return authorization_; }

 private:
  int fd_;
  const std::atomic<bool>& stopping_;
  std::uint16_t operation_;
  std::string authorization_;
};

class HostileServer {
 public:
  // Called for every request; `index` counts from 0. The connection is closed after it.
  using Behaviour = std::function<void(Reply&, int index)>;

  enum class Listen { Socket, Tcp };
  // Listens on a domain socket, or on 127.0.0.1 at a free port.
  explicit HostileServer(Behaviour behaviour, Listen on = Listen::Socket);
  ~HostileServer();
  HostileServer(const HostileServer&) = delete;
  HostileServer& operator=(const HostileServer&) = delete;

  // The socket, or "127.0.0.1:PORT", for CUPS_SERVER.
  const std::string& socket() const { return socket_; }
  // The TCP port; 0 on a domain socket.
  int port() const { return port_; }
  // The request lines received so far ("POST / HTTP/1.1", ...).
  std::vector<std::string> requests() const;
  // The Authorization field of each request so far, empty where it had none.
  std::vector<std::string> authorizations() const;

  // A server that asks for Basic authentication: a request without `user` and `password` in
  // its Authorization field is answered 401, one with them as `then` answers it.
  static Behaviour askingForPassword(const std::string& user, const std::string& password,
                                     Behaviour then);

 private:
  void serve();
  void answer(int fd);

  Behaviour behaviour_;
  std::string folder_;
  std::string socket_;
  int port_ = 0;
  int listener_ = -1;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::vector<std::string> authorizations_;
  std::thread thread_;
};

}  // namespace cupstest
