// The environment block a child process starts with on Windows.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace harness::platform {

// The entries of a block as GetEnvironmentStringsW gives it: "NAME=value" strings, each ended
// by a NUL, the block by one more.
std::vector<std::wstring> environment_entries(const wchar_t* block);

// The name of an entry. The current directories of drives ("=C:=C:\work") have names that
// begin with '=', so the name ends at the first '=' after its first character.
std::wstring_view environment_entry_name(std::wstring_view entry);

// The block for CreateProcessW (CREATE_UNICODE_ENVIRONMENT): the inherited entries with the
// additions overriding the variables they name, names compared without regard to case as
// Windows compares them (of repeated additions the last one wins), sorted by name without
// regard to case as Windows expects, and ended by the extra NUL.
std::wstring merged_environment_block(
    const std::vector<std::wstring>& inherited,
    const std::vector<std::pair<std::wstring, std::wstring>>& additions);

}  // namespace harness::platform
