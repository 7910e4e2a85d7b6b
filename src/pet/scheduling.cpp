#include "pet/pet_controller.hpp"
