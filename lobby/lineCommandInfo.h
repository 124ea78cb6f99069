#pragma once

// One command of the chat command table: the request it fires and how its arguments are cut.
struct lineCommandInfo {
    int requestType = 0;
    int argKind = 0;
};
