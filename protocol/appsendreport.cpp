#include "protocol/appsendreport.h"

// Anchors the type's vtable in this library.
CAppSendReport::~CAppSendReport() = default;
