// Placeholder until the layer lands: the headers come first so that callers can build on them.
#include "platform/win32.h"
#include "platform/virtualhid.h"
