#include "console/terminal/key_decoder.h"
