// The subcommands of `kiv live`. Each takes the arguments after its name, writes its output
// to the standard streams and returns the exit status.
#pragma once

#include <string>
#include <vector>

namespace kiv {

using Arguments = std::vector<std::string>;

int live_list(const Arguments& args);
int live_pulse_wait(const Arguments& args);
int live_list_psyches(const Arguments& args);
int live_psyche_download(const Arguments& args);
int live_clear_psyche(const Arguments& args);
int live_fork(const Arguments& args);
int live_pick_spec(const Arguments& args);

}  // namespace kiv
