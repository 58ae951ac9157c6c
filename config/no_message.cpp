/*
 * Gives a global flag its storage and starting value, false.
 */
#include "config/data_control.h"

bool NoMessage = false;
