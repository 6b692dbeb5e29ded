// OsError's forms; what a code means comes from the platform.
#include "harness/debug_text.h"
#include "harness/result.h"
#include "platform/os_error.h"

namespace harness {

// A custom error has no platform code: each accessor below returns the stored kind and message
// instead of asking the platform.
OsError OsError::custom(std::string kind, std::string message) {
  OsError error;
  error.custom_kind_ = std::move(kind);
  error.custom_message_ = std::move(message);
  return error;
}

std::string OsError::kind_name() const {
  if (is_custom()) return custom_kind_;
  return platform::error_kind_name(code_);
}

std::string OsError::message() const {
  if (is_custom()) return custom_message_;
  return platform::error_message(code_);
}

std::string OsError::describe() const {
  if (is_custom()) {
    return "Custom { kind: " + custom_kind_ + ", error: " + quoted(custom_message_) + " }";
  }
  return "Os { code: " + std::to_string(code_) + ", kind: " + kind_name() +
         ", message: " + quoted(message()) + " }";
}

// The form shown to users: the platform's text with the code appended, as in "No such file or
// directory (os error N)"; a custom error shows only its message.
std::string OsError::display() const {
  if (is_custom()) return custom_message_;
  return message() + " (os error " + std::to_string(code_) + ")";
}

// Reads the calling thread's last code, so it must be called right after the failing call.
OsError last_os_error() {
  return OsError(platform::last_error_code());
}

}  // namespace harness
