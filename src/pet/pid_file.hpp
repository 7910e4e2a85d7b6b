#pragma once
// Moved to the channel library; kept only while the window tests still include it from here.
#include "channel/pid_file.hpp"
