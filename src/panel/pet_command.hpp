#pragma once
// Moved to the channel library; kept only while the end-to-end tests still include it from here.
#include "channel/command_file.hpp"
