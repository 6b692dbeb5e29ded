// Temporary directories that an interrupted run removes too, on every platform.
#include "platform/interrupt.h"
#include "platform/platform.h"

namespace harness::platform {

Result<std::string> create_temporary_dir(const std::string& parent, std::string_view prefix,
                                         int random_chars) {
  std::optional<CleanupRegistry::Window> window = cleanup_registry().open_window();
  if (!window) return interrupted_error();
  Result<std::string> made = create_unique_dir(parent, prefix, random_chars);
  if (made.ok()) window->register_dir(made.value());
  return made;
}

Status<> remove_temporary_dir(const std::string& path) {
  Status<> removed = remove_tree(path);
  // Only now: an interruption during the removal must still find the directory listed.
  cleanup_registry().forget_dir(path);
  return removed;
}

}  // namespace harness::platform
