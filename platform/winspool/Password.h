// A server that asks for the user's password. The application layer installs the asker (a
// dialog); without one nothing is asked. What the user answers is kept in memory for the run,
// per server, and wiped when the program ends; it is never written anywhere.
#pragma once

#include <functional>
#include <optional>
#include <string>

struct sockaddr;

namespace winspool {

// What the user is asked, in the server's words: the caller puts them in the user's.
struct PasswordQuestion {
  std::string server;     // as the trace shows it: a host (and port), or a socket's path
  std::string user;       // the name to offer: the last one given for this server, or the login
  std::string operation;  // the IPP operation: "Pause-Printer", "CUPS-Get-Printers", ...
  std::string queue;      // the printer's name; empty for a listing
  int attempt = 1;        // 1 for the first question of a call, up to kPasswordQuestions
};

struct PasswordAnswer {
  std::string user;
  std::string password;
};

// How many times one call asks, a refused password included.
inline constexpr int kPasswordQuestions = 3;

// Called on the thread that made the call, outside the exchange's bounds; nullopt: the user
// declined.
using PasswordAsker = std::function<std::optional<PasswordAnswer>(const PasswordQuestion&)>;

// Installs the asker of every later call (empty: nothing is asked); returns the previous one.
PasswordAsker setPasswordAsker(PasswordAsker asker);
const PasswordAsker& passwordAsker();

// The answer kept for `server`, if any.
std::optional<PasswordAnswer> keptPassword(const std::string& server);
// Keeps `answer` for `server` in place of any earlier one.
void keepPassword(const std::string& server, PasswordAnswer answer);
// Forgets what is kept for `server`, as after the server refused it.
void forgetPassword(const std::string& server);
// Overwrites and forgets everything kept; also done when the program ends.
void wipePasswords();

// Overwrites a string's characters before it is dropped.
void wipe(std::string& secret);

// Whether a link may carry a password: an encrypted one, or one that does not leave this machine
// (a domain socket, a loopback address). Anything else over plain TCP may be read on the way.
bool mayCarryPassword(const sockaddr* peer, bool encrypted);

}  // namespace winspool
