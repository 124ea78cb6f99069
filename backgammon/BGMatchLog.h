#pragma once

// Holds no data; kept as the base of a match log kept elsewhere.
class BGMatchLog
{
public:
    virtual ~BGMatchLog() = default;
};
