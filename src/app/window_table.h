#pragma once
#include "shell/display_window.h"

// The command window behind each row of the main menu.
WindowFactories MakeWindowFactories();
