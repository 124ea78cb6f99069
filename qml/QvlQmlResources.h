#pragma once

// Registers the bundled pages (":/qml/..."). They live in a static library, so the linker keeps
// them only when something calls this; safe to call any number of times.
void qvlInitQmlResources();
