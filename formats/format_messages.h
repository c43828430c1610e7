#pragma once

// The readers' own message texts live beside the core's (messages.h), which gives every message
// its identity: "%s" is the reason, the library's own text for PNG and JPEG files, one of the
// Netpbm reasons for Netpbm files.

#include "messages.h"
