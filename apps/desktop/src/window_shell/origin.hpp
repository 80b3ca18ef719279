#pragma once

namespace talvern::window_shell {

// Where a call comes from: the shell's embedded pages, or a page elsewhere.
enum class Origin { local, remote };

}  // namespace talvern::window_shell
