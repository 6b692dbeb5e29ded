// Success-or-error values shared by the harness, the platform layer and the live suite.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace harness {

// An error reported by the operating system: its numeric code (errno on POSIX, the system
// error code on Windows), plus an optional custom kind/message for errors the harness makes itself
// (for example "invalid data" from the terminal layer).
class OsError {
 public:
  OsError() = default;
  explicit OsError(int code) : code_(code) {}
  // An error that did not come from the OS: a kind name (e.g. "NotFound") and a message.
  static OsError custom(std::string kind, std::string message);

  int code() const { return code_; }
  bool is_custom() const { return !custom_kind_.empty(); }

  // The kind name, e.g. "NotFound", "PermissionDenied", "Uncategorized".
  std::string kind_name() const;
  // The OS message, e.g. "No such file or directory".
  std::string message() const;
  // The diagnostic form with code, kind and message:
  //   Os { code: 2, kind: NotFound, message: "No such file or directory" }
  //   Custom { kind: NotFound, error: "terminfo file not found" }
  std::string describe() const;
  // The user-facing form: "No such file or directory (os error 2)".
  std::string display() const;

 private:
  int code_ = 0;
  std::string custom_kind_;
  std::string custom_message_;
};

// The calling thread's last OS error (errno, GetLastError) as an OsError.
OsError last_os_error();

// Either a value or an error. Small on purpose: just what the harness and suite need.
template <class T, class E = OsError>
class Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT
  Result(E error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const E& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, E> state_;
};

// Result for operations that yield nothing on success.
struct Done {};
template <class E = OsError>
using Status = Result<Done, E>;

}  // namespace harness
