#include "MenuOptions.h"
