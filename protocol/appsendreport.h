#pragma once

#include "protocol/appreplyreport.h"

// A request in the limiter's frame: the distinct type marks what the tool sends.
class CAppSendReport : public CAppReplyReport
{
public:
    CAppSendReport() = default;
    ~CAppSendReport() override;
    using CAppReplyReport::operator=;
};
