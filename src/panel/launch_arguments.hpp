#pragma once
// The arguments the panel's launchers (the start button, the start-at-login entry) give the pet.

#include "channel/state_paths.hpp"

#include <string>
#include <vector>

namespace velquin::panel
{

/// `--renderer tavi` (the built-in character's pose renderer) unless the configuration sets PREFERRED_RENDERER,
/// which the pet follows on its own when no renderer is given. A configuration that cannot be read counts as
/// unset: the pet reports the problem itself when it starts.
std::vector<std::string> pet_renderer_arguments(const StatePaths& paths);

} // namespace velquin::panel
